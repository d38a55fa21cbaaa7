/*
 * Stacks header and page pairs in one vertical layout and tracks which pair is current. m_headers
 * and m_pages are parallel lists, so a header's position also finds its page. Presses and calls by
 * index both end in setCurrentItem(QWidget *), where the current pair is changed and the signals
 * are emitted.
 */
#include "widgets/MyToolBox.h"

#include "app/ThreadCheck.h"

#include <algorithm>

#include "widgets/ToolBoxItem.h"

#include <QVBoxLayout>

CMyToolBox::CMyToolBox(QWidget *parent) : QFrame(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void CMyToolBox::AddItem(const QString &title, QWidget *page, int type)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *header = new CToolBoxItem(title, page, type);
    if (page)
        page->hide();
    m_layout->addWidget(header);
    if (page)
        m_layout->addWidget(page);
    m_headers.append(header);
    // Appended even when null, so that an index names the same pair in both lists.
    m_pages.append(page);
    connect(header, qOverload<QWidget *>(&CToolBoxItem::pressed), this,
            qOverload<QWidget *>(&CMyToolBox::setCurrentItem));
}

int CMyToolBox::CurrentIndex() const
{
    CORVANE_ASSERT_GUI_THREAD();
    return m_currentHeader ? int(m_headers.indexOf(m_currentHeader)) : -1;
}

QWidget *CMyToolBox::CurrentWidget() const
{
    CORVANE_ASSERT_GUI_THREAD();
    return m_currentHeader ? m_currentPage : nullptr;
}

CToolBoxItem *CMyToolBox::Header(int index) const
{
    CORVANE_ASSERT_GUI_THREAD();
    return index >= 0 && index < m_headers.size() ? m_headers.at(index) : nullptr;
}

void CMyToolBox::setCurrentItem(QWidget *header)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only this box's own buttons count.
    const auto found = std::find(m_headers.cbegin(), m_headers.cend(), header);
    if (found == m_headers.cend())
        return;
    const int index = int(found - m_headers.cbegin());
    // Emitted before any state moves, so both carry what is being left: null and -1 on the first
    // opening.
    emit currentItemChanging(CurrentWidget());
    emit currentItemChanging(CurrentIndex());
    if (m_currentHeader)
        m_currentHeader->setChecked(false);
    m_currentHeader = m_headers.at(index);
    m_currentPage = m_pages.at(index);
    m_currentHeader->setChecked(true);
    emit currentItemChanged(m_currentPage);
    emit currentItemChanged(index);
}

void CMyToolBox::setCurrentItem(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    // m_currentHeader is kept, so CurrentIndex and CurrentWidget go on naming the closed pair.
    if (index < 0) {
        if (m_currentHeader)
            m_currentHeader->setChecked(false);
        return;
    }
    if (index >= m_headers.size())
        return;
    setCurrentItem(static_cast<QWidget *>(m_headers.at(index)));
}
