#pragma once
// A table made of widgets: a header of column labels in a splitter above a scrolling column
// of rows (CMyTableItem) whose cells follow the header's column sizes. Rows are kept by an id
// that the table hands out and never reuses until Clear. GUI thread only.
#include <QFrame>
#include <QList>
#include <QMap>
#include <QStringList>

class CMyTableItem;
class CSplitter;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class CMyCtrlTable : public QFrame
{
    Q_OBJECT
public:
    explicit CMyCtrlTable(QWidget *parent = nullptr);
    ~CMyCtrlTable() override;

    // Appends one column label per text (earlier labels stay).
    void SetHeaderLabels(const QStringList &texts);
    // Takes the row, gives it the next id, its cells and the header's column sizes; returns the id.
    int AddItem(CMyTableItem *row);
    // The row stored under the id, null when none.
    CMyTableItem *Item(int id) const;
    QMap<int, CMyTableItem *> &Items() { return m_rows; }
    void SetItemVisible(int id, bool visible);
    // Detail view (true) or cell view for every row.
    void SetContentVisible(bool detail);
    // Deletes every row; ids start again at 0.
    void Clear();
    // The drag format of Qt's item views, accepted by drops on derived tables.
    QStringList MimeTypes() const;
    CSplitter *HeaderSplitter() const { return m_headerSplitter; }

signals:
    // The column sizes for the rows (first and last 3 pixels narrower than the header's).
    void splitterMoved(QList<int> &sizes);

public slots:
    void moveSplitter(QList<int> &sizes);
    void moveSplitter(int pos, int index);
    // Deletes the row of that id. False (ok false) for an id below 0 or above the next id;
    // true (ok true) otherwise, also when no row has that id. The row leaves the table at once
    // and is destroyed from the event loop, so a row's own delete button may call this.
    bool remove(int id, bool &ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<int> AdjustedSizes() const;
    static void Adjust(QList<int> &sizes);

    CSplitter *m_headerSplitter = nullptr;
    QList<QLabel *> m_headerLabels;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_rowsWidget = nullptr;
    QMap<int, CMyTableItem *> m_rows;
    QVBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    int m_nextId = 0;
};
