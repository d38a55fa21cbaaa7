#pragma once
// The accordion of the option columns: a vertical stack of header buttons (CToolBoxItem),
// each followed by its page; opening a header closes the page that was open. GUI thread only.
#include <QFrame>
#include <QList>

class CToolBoxItem;
class QVBoxLayout;

class CMyToolBox : public QFrame
{
    Q_OBJECT
public:
    explicit CMyToolBox(QWidget *parent = nullptr);

    // Adds a header for the page (the page hidden); opens nothing.
    void AddItem(const QString &title, QWidget *page, int type);
    // Position of the current header, -1 when none.
    int CurrentIndex() const;
    // The page of the current header, null when none.
    QWidget *CurrentWidget() const;
    CToolBoxItem *Header(int index) const;
    int Count() const { return int(m_headers.size()); }

signals:
    void currentItemChanging(QWidget *page);
    void currentItemChanging(int index);
    void currentItemChanged(QWidget *page);
    void currentItemChanged(int index);

public slots:
    // Opens that header (one of this box's; others are ignored). Pressing the open header
    // emits all four signals again and leaves it open.
    void setCurrentItem(QWidget *header);
    // 0 or more: as above with the header at that position (past the end: ignored); negative:
    // closes the open page without a signal, the header staying current.
    void setCurrentItem(int index);

private:
    QVBoxLayout *m_layout = nullptr;
    QList<CToolBoxItem *> m_headers;
    QList<QWidget *> m_pages;
    CToolBoxItem *m_currentHeader = nullptr;
    QWidget *m_currentPage = nullptr;
};
