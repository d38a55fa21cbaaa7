#include "widgets/MyListItem.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>

CMyListItem::CMyListItem(QWidget *parent) : CMyToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setCheckable(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

CMyListItem::CMyListItem(const QString &text, QWidget *parent) : CMyListItem(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    SetText(text);
    CGlobalContext *context = CGlobalContext::GetInstance();
    const QString picture =
        context->GetIconPath(QStringLiteral("bus_subitem"), QStringLiteral("subItem"));
    const QPixmap pixmap(picture);
    setMaximumWidth(pixmap.width());
    setFixedHeight(pixmap.height());
    // The row look of a light list (dark text, white text on the row picture) turned to the
    // skin: its sub-side item colours take the place of black and white.
    const QColor normal(context->GetSubSideItemColor());
    const QColor selected(context->GetSubSideItemSelColor());
    setStyleSheet(
        QStringLiteral("QToolButton{border:0px;background:rgba(255,255,255,0);text-align:left;"
                       "padding-left:22px;color:%1;}")
            .arg(normal.name()) +
        QStringLiteral("\t\t\t\t\t\t\t\t") +
        QStringLiteral(" QToolButton:hover{background-image:url(%1);color:%2;}")
            .arg(picture, selected.name()) +
        QStringLiteral("\t\t\t\t\t\t\t\t") +
        QStringLiteral("  QToolButton:checked{background-image:url(%1);color:%2;}")
            .arg(picture, selected.name()));
}

void CMyListItem::SetData(int role, const QVariant &value)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_data.insert(role, value);
}

QRect CMyListItem::LabelRect() const
{
    QRect place = CMyToolButton::LabelRect();
    // Clear of the cross and of its hover mark (3 pixels wider on the left).
    if (m_crossRect.isValid())
        place.setRight(std::min(place.right(), m_crossRect.left() - 6));
    return place;
}

bool CMyListItem::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_crossRect.isValid()) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The cross and the few pixels of its hover mark around it.
        if (m_crossRect.adjusted(-3, -3, 2, 2).contains(help->pos())) {
            QToolTip::showText(
                help->globalPos(),
                CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Remove")), this);
            return true;
        }
    }
    return CMyToolButton::event(event);
}

void CMyListItem::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_crossRect.contains(event->position().toPoint())) {
        m_crossPressed = true;
        update();
        return;
    }
    // Straight to the tool button: a row is toggled by its click, unlike its base.
    QToolButton::mousePressEvent(event);
}

void CMyListItem::mouseReleaseEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_crossPressed && m_crossHovered) {
        // The list takes the row out and destroys it later, from the event loop.
        emit close(this);
        return;
    }
    m_crossPressed = false;
    update();
    QToolButton::mouseReleaseEvent(event);
}

void CMyListItem::mouseMoveEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_crossHovered = m_crossRect.contains(event->position().toPoint());
    update();
}

void CMyListItem::paintEvent(QPaintEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cross in the row's text colour, so it shows on the skin's dark rows.
    QPen pen(palette().color(foregroundRole()));
    pen.setWidth(m_crossPressed ? 2 : 1);
    painter.setPen(pen);
    painter.drawLine(m_crossRect.topLeft(), m_crossRect.bottomRight());
    painter.drawLine(m_crossRect.topRight(), m_crossRect.bottomLeft());
    if (m_crossHovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 190, 0, 70));
        painter.drawRoundedRect(m_crossRect.adjusted(-3, -3, 2, 2), 3, 3);
    }
}

void CMyListItem::resizeEvent(QResizeEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    CMyToolButton::resizeEvent(event);
    m_crossRect = QRect(width() - 20, 8, 10, 10);
}
