/*
 * Keeps a column of buttons and tracks which one is current. A button's own pressed signal and the
 * index form of setCurrentItem both end in the pointer form, which does the switch and emits the
 * signals. Positions follow the order of the AddItem calls.
 */
#include "widgets/ItemButtonBox.h"

#include "app/ThreadCheck.h"

#include <algorithm>

#include "widgets/ItemButton.h"

#include <QVBoxLayout>

CItemButtonBox::CItemButtonBox(QWidget *parent) : QFrame(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

CItemButton *CItemButtonBox::AddItem(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Made without a parent; adding it to the layout makes the box its parent.
    auto *button = new CItemButton(text);
    AddItem(static_cast<QWidget *>(button));
    return button;
}

void CItemButtonBox::AddItem(QWidget *widget)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *button = qobject_cast<CItemButton *>(widget);
    // Any other kind of widget, or null, is ignored and stays with the caller.
    if (!button)
        return;
    m_layout->addWidget(button);
    m_buttons.append(button);
    connect(button, qOverload<QWidget *>(&CItemButton::pressed), this,
            qOverload<QWidget *>(&CItemButtonBox::setCurrentItem));
}

int CItemButtonBox::CurrentIndex() const
{
    CORVANE_ASSERT_GUI_THREAD();
    return m_currentButton ? int(m_buttons.indexOf(m_currentButton)) : -1;
}

CItemButton *CItemButtonBox::Item(int index) const
{
    CORVANE_ASSERT_GUI_THREAD();
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void CItemButtonBox::setCurrentItem(QWidget *widget)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only this box's own buttons count.
    const auto found = std::find(m_buttons.cbegin(), m_buttons.cend(), widget);
    if (found == m_buttons.cend())
        return;
    const int index = int(found - m_buttons.cbegin());
    // Sent before m_currentButton changes, so it carries the old position: going from the first
    // button to the third emits changing(0), then changed(2). The first selection emits
    // changing(-1), and pressing the current button again emits both signals too.
    emit currentItemChanging(CurrentIndex());
    if (m_currentButton)
        m_currentButton->setChecked(false);
    m_currentButton = m_buttons.at(index);
    m_currentButton->setChecked(true);
    emit currentItemChanged(index);
}

void CItemButtonBox::setCurrentItem(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (index < 0) {
        if (m_currentButton)
            m_currentButton->setChecked(false);
        return;
    }
    if (index >= m_buttons.size())
        return;
    setCurrentItem(static_cast<QWidget *>(m_buttons.at(index)));
}
