/*
 * Folds and unfolds a panel's content from presses that an event filter catches on its title. A
 * press goes from eventFilter to isExpanding, whose result becomes the new m_expanded, while
 * SetExpanded sets the same state from code without a signal. Title and content can be set in
 * either order, and either may be null.
 */
#include "widgets/ElasticWnd.h"

#include "app/ThreadCheck.h"

#include "widgets/EladticTitle.h"

#include <QDebug>
#include <QMouseEvent>
#include <QVBoxLayout>

CElasticWnd::CElasticWnd(QWidget *parent) : QWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 0, 1, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
}

CElasticWnd::~CElasticWnd()
{
    CORVANE_ASSERT_GUI_THREAD();
}

void CElasticWnd::SetTitleWidget(QWidget *title, bool isElasticTitle)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_title) {
        m_layout->removeWidget(m_title);
        delete m_title;
    }
    m_title = title;
    // The flag stays set only if the cast succeeds, so the later static_casts to CEladticTitle
    // hold.
    m_elasticTitle = isElasticTitle && qobject_cast<CEladticTitle *>(title);
    if (m_title) {
        m_title->installEventFilter(this);
        // Index 0 keeps the title on top even when the content was set first.
        m_layout->insertWidget(0, m_title);
    }
}

void CElasticWnd::SetContentWidget(QWidget *content)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

bool CElasticWnd::isExpanding(bool expand)
{
    CORVANE_ASSERT_GUI_THREAD();
    // With m_alwaysShown set, isExpanding(false) still shows the content, emits expanded and
    // returns true.
    const bool shown = expand || m_alwaysShown;
    if (m_content)
        m_content->setVisible(shown);
    if (shown)
        emit expanded(this);
    return shown;
}

void CElasticWnd::SetExpanded(bool expand)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_content)
        m_content->setVisible(expand);
    if (m_elasticTitle)
        static_cast<CEladticTitle *>(m_title)->setChecked(expand);
    m_expanded = expand;
}

void CElasticWnd::SetAlwaysExpanded(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_alwaysExpanded = on;
    if (!on)
        return;
    SetExpanded(true);
    if (m_elasticTitle) {
        auto *title = static_cast<CEladticTitle *>(m_title);
        title->setChecked(true);
        title->SetClickable(false);
    }
}

void CElasticWnd::SetSpacing(int spacing)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_layout->setSpacing(spacing);
}

void CElasticWnd::SetMargin(int margin)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

bool CElasticWnd::eventFilter(QObject *watched, QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (watched == m_title && m_title &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Qt sends a double click as a press and then a double-click event, so a collapsible panel
        // toggles twice and ends as it began. With m_alwaysExpanded set the state is left alone,
        // but sig_activeWidget still goes out.
        if (!m_alwaysExpanded)
            m_expanded = isExpanding(!m_expanded);
        emit sig_activeWidget();
    }
    return QWidget::eventFilter(watched, event);
}
