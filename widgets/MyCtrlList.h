#pragma once
// The single-selection list of button rows (CMyListItem) in a vertical scroll area: one
// current row, a close cross on every row, signals for clicks, changes of the current row and
// removals. Subclasses (tour plans, downloads, alarm sources, monitor tasks) rely on the
// virtual operations and signals. The list owns its rows. GUI thread only.
#include <QList>
#include <QScrollArea>

class CMyListItem;
class QButtonGroup;
class QVBoxLayout;

class CMyCtrlList : public QScrollArea
{
    Q_OBJECT
public:
    using Iterator = QList<CMyListItem *>::iterator;

    explicit CMyCtrlList(QWidget *parent = nullptr);

    // Appends a new row with the text; the current row does not change.
    CMyListItem *AddItem(const QString &text);
    // Appends a row made by the caller; returns its position.
    int AddItem(CMyListItem *item);
    // Removes the row, emits currentItemRemoved (when it was current) and itemRemoved, then
    // makes the row now at that position (or the new last row) current. The row leaves the
    // list at once and is destroyed from the event loop, so its own close cross may call this.
    virtual void RemoveItemAt(int index);
    // Takes the row out (not deleted, no itemRemoved); returns the position after it.
    Iterator EraseItem(Iterator position);
    // Takes the row out and hands it back; no signal, the current row unchanged.
    CMyListItem *TakeItem(int index);
    // Removes and deletes every row; current index -1; no signal.
    void Clear();
    // Makes the row at the index (clamped into the list) current and emits both
    // currentItemChanged signals, also for an unchanged index; null and -1 for an empty list.
    void SetCurrentItem(int index);
    void SetCurrentItem(CMyListItem *item, bool notify);

    // The checked row, null when none; its position, -1 when none.
    CMyListItem *CurrentItem() const;
    int CurrentIndex() const;
    // Null outside 0..count-1.
    CMyListItem *Item(int index) const;
    int IndexOf(CMyListItem *item) const { return int(m_items.indexOf(item)); }
    int Count() const { return int(m_items.size()); }

signals:
    void itemClicked(int index);
    void itemClicked(CMyListItem *item);
    void currentItemChanged(int index);
    void currentItemChanged(CMyListItem *item);
    void itemRemoved(int index);
    void currentItemRemoved(int index);

public slots:
    // Removes one of the list's rows through RemoveItemAt; other rows are ignored.
    void removeItem(CMyListItem *item);
    void buttonClicked(int id);

protected:
    // Takes the row out of layout, group and list; false outside the list.
    bool Detach(int index);

    QVBoxLayout *m_itemLayout = nullptr;
    QList<CMyListItem *> m_items;
    QButtonGroup *m_buttonGroup = nullptr;
    int m_currentIndex = -1;
};
