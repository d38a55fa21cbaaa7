/*
 * Paints a button's label by hand over the styled frame and ties an attached widget's visibility
 * to the checked state. A left press only reports the button; the receiver calls setChecked, which
 * shows or hides the widget and switches the bold font. Painting and the elision test both use
 * that font and LabelRect, so they agree on when the label is cut.
 */
#include "widgets/MyToolButton.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"

#include <QColor>
#include <QDebug>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// Alpha is dropped: 0xffff8000 gives "rgb(255,128,0)".
QString RgbText(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}
} // namespace

CMyToolButton::CMyToolButton(QWidget *parent) : QToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    Init();
}

CMyToolButton::CMyToolButton(const QString &label, QWidget *attached)
    : QToolButton(nullptr), m_strLabel(label), m_pWidget(attached)
{
    CORVANE_ASSERT_GUI_THREAD();
    Init();
}

void CMyToolButton::Init()
{
    CORVANE_ASSERT_GUI_THREAD();
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    CGlobalContext *ctx = CGlobalContext::GetInstance();
    m_textColor = ctx->GetSubSideItemColor();
    m_highlightColor = ctx->GetSubSideItemSelColor();
    // The skin gives the sub-side item border width but no colour of its own: the skin's
    // border colour (OEMStyle.conf, BOLDER) goes with it.
    setStyleSheet(QStringLiteral("QToolButton{border:%1px solid %2;color:%3;}")
                      .arg(ctx->GetSubSideItemBorder())
                      .arg(RgbText(ctx->GetBorderColor()), RgbText(m_textColor)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFixedHeight(30);
}

void CMyToolButton::SetText(const QString &label)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_strLabel = label;
    update();
}

// QAbstractButton::setChecked is not virtual, so this one only hides it: a call through a base
// class pointer would change the state but leave the attached widget and the font as they were.
void CMyToolButton::setChecked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pWidget)
        m_pWidget->setVisible(checked);
    QFont f = font();
    f.setBold(checked);
    setFont(f);
    QAbstractButton::setChecked(checked);
}

void CMyToolButton::setWidget(QWidget *widget)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pWidget = widget;
    // The widget starts hidden and appears at the next setChecked(true).
    if (m_pWidget)
        m_pWidget->hide();
}

void CMyToolButton::setStyleSheetParam(int width, QRgb border, QRgb text)
{
    CORVANE_ASSERT_GUI_THREAD();
    setStyleSheet(QStringLiteral("QToolButton{border:%1px solid %2;color:%3;}")
                      .arg(width)
                      .arg(RgbText(border), RgbText(text)));
}

// The base class is not called, so a press does not put the button down and no click or toggle
// follows from it.
void CMyToolButton::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CMyToolButton::enterEvent(QEnterEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bHover = true;
    update();
    event->accept();
}

void CMyToolButton::leaveEvent(QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bHover = false;
    update();
    event->accept();
}

void CMyToolButton::paintEvent(QPaintEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The base paints the frame first; the label must come after it or it would be covered.
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen((isChecked() || m_bHover) ? QColor(m_highlightColor)
                                             : palette().color(foregroundRole()));
    const QRect place = LabelRect();
    painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_strLabel, Qt::ElideRight, place.width()));
}

// Leaves 10 pixels free on each side: a button 200 wide gives the label 180, starting at x = 10.
QRect CMyToolButton::LabelRect() const
{
    return QRect(10, 0, width() - 20, height());
}

// Bold text is wider, so checking the button can make a label that fitted count as cut.
bool CMyToolButton::IsLabelElided() const
{
    return fontMetrics().horizontalAdvance(m_strLabel) > LabelRect().width();
}

bool CMyToolButton::event(QEvent *event)
{
    // A cut label shows whole on hover, unless the button has a tooltip of its own.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && IsLabelElided()) {
        // A ToolTip event is a QHelpEvent, which makes the cast valid. Returning true ends the
        // handling here, before the base looks at the empty tooltip.
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_strLabel, this);
        return true;
    }
    return QToolButton::event(event);
}
