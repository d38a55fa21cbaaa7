#pragma once
// A vertical column of CItemButtons of which one is current; the tool box without pages.
// GUI thread only.
#include <QFrame>
#include <QList>

class CItemButton;
class QVBoxLayout;

class CItemButtonBox : public QFrame
{
    Q_OBJECT
public:
    explicit CItemButtonBox(QWidget *parent = nullptr);

    // Appends a new button with the text.
    CItemButton *AddItem(const QString &text);
    // Appends a button made by the caller (a CItemButton).
    void AddItem(QWidget *button);
    // Position of the current button, -1 when none.
    int CurrentIndex() const;
    CItemButton *Item(int index) const;
    int Count() const { return int(m_buttons.size()); }

signals:
    // The QWidget* forms are declared for symmetry with CMyToolBox and never emitted.
    void currentItemChanging(QWidget *button);
    void currentItemChanging(int index);
    void currentItemChanged(QWidget *button);
    void currentItemChanged(int index);

public slots:
    void setCurrentItem(QWidget *button);
    void setCurrentItem(int index);

private:
    QVBoxLayout *m_layout = nullptr;
    QList<CItemButton *> m_buttons;
    CItemButton *m_currentButton = nullptr;
};
