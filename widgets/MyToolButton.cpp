#include "widgets/MyToolButton.h"

#include "app/GlobalContext.h"

#include <QColor>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

namespace {
QString RgbText(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}
}  // namespace

CMyToolButton::CMyToolButton(QWidget *parent)
    : QToolButton(parent)
{
    Init();
}

CMyToolButton::CMyToolButton(const QString &label, QWidget *attached)
    : QToolButton(nullptr)
    , m_strLabel(label)
    , m_pWidget(attached)
{
    Init();
}

void CMyToolButton::Init()
{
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
    m_strLabel = label;
    update();
}

void CMyToolButton::setChecked(bool checked)
{
    if (m_pWidget)
        m_pWidget->setVisible(checked);
    QFont f = font();
    f.setBold(checked);
    setFont(f);
    QAbstractButton::setChecked(checked);
}

void CMyToolButton::setWidget(QWidget *widget)
{
    m_pWidget = widget;
    if (m_pWidget)
        m_pWidget->hide();
}

void CMyToolButton::setStyleSheetParam(int width, QRgb border, QRgb text)
{
    setStyleSheet(QStringLiteral("QToolButton{border:%1px solid %2;color:%3;}")
                      .arg(width)
                      .arg(RgbText(border), RgbText(text)));
}

void CMyToolButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(this);
}

void CMyToolButton::enterEvent(QEnterEvent *event)
{
    m_bHover = true;
    update();
    event->accept();
}

void CMyToolButton::leaveEvent(QEvent *event)
{
    m_bHover = false;
    update();
    event->accept();
}

void CMyToolButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen((isChecked() || m_bHover) ? QColor(m_highlightColor)
                                             : palette().color(foregroundRole()));
    painter.drawText(QRect(10, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_strLabel);
}
