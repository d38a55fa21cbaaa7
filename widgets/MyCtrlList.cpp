/*
 * Keeps rows in step across three places: the list that gives their order, the layout that shows
 * them and the button group that tracks the checked one. AddItem enters a row in all three and
 * Detach takes it out of all three, so other methods should go through them. The current row is
 * known both as the group's checked button, read by CurrentIndex, and as m_currentIndex, which
 * SetCurrentItem updates. User clicks arrive through buttonClicked, and a row's close signal
 * through removeItem.
 */
#include "widgets/MyCtrlList.h"

#include "app/ThreadCheck.h"

#include "widgets/MyListItem.h"

#include <QButtonGroup>
#include <QVBoxLayout>

CMyCtrlList::CMyCtrlList(QWidget *parent) : QScrollArea(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("widget"));
    content->setStyleSheet(
        QStringLiteral("QWidget#widget{border:0px;background-color:transparent;}"));
    setWidget(content);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_itemLayout = new QVBoxLayout(content);
    m_itemLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_itemLayout->setSizeConstraint(QLayout::SetMaximumSize);
    m_itemLayout->setContentsMargins(0, 0, 0, 0);
    m_itemLayout->setSpacing(1);

    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(true);
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &CMyCtrlList::buttonClicked);
}

CMyListItem *CMyCtrlList::AddItem(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *item = new CMyListItem(text, widget());
    AddItem(item);
    return item;
}

int CMyCtrlList::AddItem(CMyListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_itemLayout->addWidget(item);
    m_items.append(item);
    // The group assigns the id itself; it is not the row's position, so buttonClicked maps it back
    // to a row first.
    m_buttonGroup->addButton(item);
    // Detach leaves this connection in place, so a row that was taken out and added again would
    // otherwise be connected twice.
    connect(item, &CMyListItem::close, this, &CMyCtrlList::removeItem, Qt::UniqueConnection);
    return Count() - 1;
}

bool CMyCtrlList::Detach(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (index < 0 || index >= m_items.size())
        return false;
    CMyListItem *item = m_items.takeAt(index);
    m_itemLayout->removeWidget(item);
    m_buttonGroup->removeButton(item);
    return true;
}

void CMyCtrlList::RemoveItemAt(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyListItem *item = Item(index);
    if (!item)
        return;
    // Must be read before Detach: once the row has left the group, the group no longer reports it
    // as checked.
    const bool wasCurrent = index == CurrentIndex();
    Detach(index);
    // The call may come from the row's own release handler (its close cross): the row is
    // hidden and cut off now and destroyed once that handler has returned.
    item->hide();
    disconnect(item, nullptr, this, nullptr);
    item->deleteLater();
    if (wasCurrent)
        emit currentItemRemoved(index);
    emit itemRemoved(index);
    // Of 3 rows, removing the last gives index 2 with Count() 2, so row 1 becomes current.
    // Removing the only row passes -1, and the empty list then reports null and -1.
    SetCurrentItem(index < Count() ? index : index - 1);
}

CMyCtrlList::Iterator CMyCtrlList::EraseItem(Iterator position)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The position must come from this list's m_items; one outside it returns end() and changes
    // nothing.
    const int index = int(position - m_items.begin());
    if (index < 0 || index >= m_items.size())
        return m_items.end();
    const bool wasCurrent = index == CurrentIndex();
    Detach(index);
    if (wasCurrent)
        emit currentItemRemoved(index);
    SetCurrentItem(index < Count() ? index : index - 1);
    // A fresh iterator, since taking the row out may invalidate the old one. After the last row is
    // erased, index equals Count() and this is end().
    return m_items.begin() + qMin(index, Count());
}

CMyListItem *CMyCtrlList::TakeItem(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyListItem *item = Item(index);
    // The row leaves the layout but remains a child of the content widget until it is given
    // another parent.
    if (item)
        Detach(index);
    return item;
}

void CMyCtrlList::Clear()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The copy keeps the pointers, because Detach empties m_items. Going backwards means no
    // remaining row shifts position.
    const QList<CMyListItem *> items = m_items;
    for (int i = Count() - 1; i >= 0; --i)
        Detach(i);
    for (CMyListItem *item : items) {
        item->hide();
        disconnect(item, nullptr, this, nullptr);
        item->deleteLater();
    }
    m_currentIndex = -1;
}

void CMyCtrlList::SetCurrentItem(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_items.isEmpty()) {
        m_currentIndex = -1;
        emit currentItemChanged(static_cast<CMyListItem *>(nullptr));
        emit currentItemChanged(-1);
        return;
    }
    // With 3 rows, -1 becomes 0 and 7 becomes 2.
    index = qBound(0, index, Count() - 1);
    if (CMyListItem *previous = Item(m_currentIndex))
        previous->setChecked(false);
    CMyListItem *item = m_items.at(index);
    item->setChecked(true);
    m_currentIndex = index;
    emit currentItemChanged(item);
    emit currentItemChanged(index);
}

void CMyCtrlList::SetCurrentItem(CMyListItem *item, bool notify)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (item) {
        if (CMyListItem *previous = Item(m_currentIndex))
            previous->setChecked(false);
        item->setChecked(true);
        // Read back from the group after the check, so it follows the button the group holds as
        // checked. With notify false the change is silent.
        m_currentIndex = CurrentIndex();
    }
    if (notify) {
        emit currentItemChanged(item);
        emit currentItemChanged(m_currentIndex);
    }
}

CMyListItem *CMyCtrlList::CurrentItem() const
{
    CORVANE_ASSERT_GUI_THREAD();
    // The cast relies on the group holding only CMyListItem rows, which is all AddItem puts in it.
    return static_cast<CMyListItem *>(m_buttonGroup->checkedButton());
}

int CMyCtrlList::CurrentIndex() const
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyListItem *item = CurrentItem();
    return item ? IndexOf(item) : -1;
}

CMyListItem *CMyCtrlList::Item(int index) const
{
    CORVANE_ASSERT_GUI_THREAD();
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

void CMyCtrlList::removeItem(CMyListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A row that was taken out may still send close; it gives -1 here and is ignored. Listed rows
    // go through the virtual RemoveItemAt, so overrides apply.
    const int index = IndexOf(item);
    if (index >= 0)
        RemoveItemAt(index);
}

void CMyCtrlList::buttonClicked(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *item = static_cast<CMyListItem *>(m_buttonGroup->button(id));
    const int index = IndexOf(item);
    // Compared with m_currentIndex, not CurrentIndex(): the group has already updated its checked
    // button when the click arrives, so CurrentIndex() could name the clicked row itself. A click
    // on the current row emits nothing.
    if (index < 0 || index == m_currentIndex)
        return;
    emit itemClicked(item);
    emit itemClicked(index);
    SetCurrentItem(index);
}
