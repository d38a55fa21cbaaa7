/*
 * Draws a checkable header button and keeps the page it heads in step with it. A left press only
 * emits pressed; the state changes when setChecked is called, which sets page visibility, bold
 * font and check mark together. The constructor's skin lookup comes first, because paintEvent uses
 * its text offset and colours.
 */
#include "widgets/ToolBoxItem.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"

#include <QMouseEvent>
#include <QPainter>

CToolBoxItem::CToolBoxItem(const QString &title, QWidget *page, int type)
    : QToolButton(nullptr), m_page(page), m_type(type), m_title(title)
{
    CORVANE_ASSERT_GUI_THREAD();
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);

    const QString group =
        CInitLanguage::GetInstance()->Translate(QStringLiteral("ItemTitle_type%1")).arg(type);
    int textX = 10;
    setStyleSheet(CGlobalContext::GetInstance()->GetToolBoxItemStyle(
        group, textX, m_colour, m_checkedColour, QStringLiteral("PicSetting.Conf")));
    m_textX = textX;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CToolBoxItem::setWidget(QWidget *page)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_page = page;
    if (m_page)
        m_page->hide();
}

// QAbstractButton::setChecked is not virtual, so a call through a base pointer changes the check
// mark but neither page nor font.
void CToolBoxItem::setChecked(bool open)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_page)
        m_page->setVisible(open);
    QFont f = font();
    f.setBold(open);
    setFont(f);
    QAbstractButton::setChecked(open);
}

void CToolBoxItem::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The box decides what opens; the button never toggles itself.
    if (event->button() == Qt::LeftButton) {
        // Returning without the base handler means the button never goes down, so no click or
        // toggle follows.
        emit pressed(this);
        return;
    }
    QToolButton::mousePressEvent(event);
}

void CToolBoxItem::enterEvent(QEnterEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_hover = true;
    QToolButton::enterEvent(event);
}

void CToolBoxItem::leaveEvent(QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_hover = false;
    QToolButton::leaveEvent(event);
}

void CToolBoxItem::paintEvent(QPaintEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The base class paints the background first; the title has to be drawn over it.
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(QColor::fromRgb((isChecked() || m_hover) ? m_checkedColour : m_colour));
    painter.drawText(QRect(m_textX, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
}
