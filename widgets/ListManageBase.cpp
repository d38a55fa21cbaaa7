/*
 * Adds a floating add button to the control list and keeps its position in step with the rows. A
 * click runs newItem, which creates a row through the virtual CreateItem and makes it current.
 * Removals reach listItemRemoved through the itemRemoved signal, and a resize works out the
 * capacity and the button's place afresh. The button is a child of the list itself, not of the
 * scrolled content, so it is moved by hand.
 */
#include "widgets/ListManageBase.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"

CListManageBase::CListManageBase(QWidget *parent) : CMyCtrlList(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    setObjectName(QStringLiteral("listmanage"));
    setStyleSheet(QStringLiteral("QWidget#listmanage{border:-5px solid #cccccc;%1}")
                      .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"),
                                                  QStringLiteral("OEMStyle.conf"))));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_addButton = new CPushButton(this);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    int width = 0;
    int height = 0;
    m_addButton->setStyleSheet(context->GetToolButtonStyle(QStringLiteral("Bus_addTourItem"), width,
                                                           height, false, false,
                                                           QStringLiteral("PicSetting.Conf")));
    // Both start at 0, so without a usable size from the style call the button keeps its natural
    // size and m_buttonWidth comes from the size hint.
    if (width > 0 && height > 0)
        m_addButton->setFixedSize(width, height);
    m_buttonWidth = width > 0 ? width : m_addButton->sizeHint().width();
    // The button shows a picture only; the lists that know what a row is say it more exactly.
    m_addButton->setToolTip(CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Add")));
    connect(m_addButton, &QAbstractButton::clicked, this, &CListManageBase::newItem);
    connect(this, &CMyCtrlList::itemRemoved, this, &CListManageBase::listItemRemoved);
}

CMyListItem *CListManageBase::CreateItem(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyListItem *item = AddItem(text);
    // One row down, but no lower than 30 pixels above the bottom edge: in a list 300 high, 243
    // goes to 270 and then stays there.
    const int y = qMin(m_addButton->y() + kRowStep, height() - 30);
    m_addButton->move(m_addButton->x(), y);
    return item;
}

void CListManageBase::newItem()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Listeners hear this before the row exists, so Count() does not include it yet.
    emit itemCreated();
    CMyListItem *item =
        CreateItem(CInitLanguage::GetInstance()->Translate(QStringLiteral("List.new Item")));
    SetCurrentItem(item, true);
}

void CListManageBase::listItemRemoved(int)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The row has already left the list when this runs, so with 3 rows remaining the button goes
    // to 81. With the list still at capacity it stays put.
    if (Count() < m_capacity)
        m_addButton->move(m_addButton->x(), Count() * kRowStep);
}

void CListManageBase::Clear()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Clear is not virtual: a call through a CMyCtrlList pointer runs only the base part and
    // leaves the button where it was.
    CMyCtrlList::Clear();
    m_addButton->move(m_buttonX, 0);
}

void CListManageBase::SetAddButtonText(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_addButton->setText(text);
}

void CListManageBase::resizeEvent(QResizeEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyCtrlList::resizeEvent(event);
    // Integer division: a viewport 520 high gives 20 - 1 = 19 rows.
    m_capacity = maximumViewportSize().height() / 26 - 1;
    // Computed while still 0 and then kept: a width of 200 with a button 40 wide gives 80.
    if (m_buttonX == 0)
        m_buttonX = (width() - m_buttonWidth) / 2;
    int y = 0;
    if (Count() >= m_capacity)
        y = height() - 30;
    else if (Count() > 0)
        y = qMax(Item(Count() - 1)->y() + kRowStep, 0);
    m_addButton->move(m_buttonX, y);
}
