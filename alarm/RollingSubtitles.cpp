#include "alarm/RollingSubtitles.h"

#include "app/ThreadCheck.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QPixmap>
#include <QStyle>
#include <QTimerEvent>

namespace {

// The moving label: its text drawn once into a picture when it changes, each step then only
// copies that picture, on the ticker's own background (opaque, so that a step moves the pixels
// already drawn instead of drawing the text again).
class CTickerLabel : public QLabel
{
public:
    CTickerLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const qreal dpr = devicePixelRatioF();
        if (m_picture.isNull() || m_text != text() || m_size != size() || m_dpr != dpr) {
            m_text = text();
            m_size = size();
            m_dpr = dpr;
            m_picture = QPixmap(size() * dpr);
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(palette().color(backgroundRole()));
            QPainter painter(&m_picture);
            drawFrame(&painter);
            style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), text(),
                                  foregroundRole());
        }
        QPainter painter(this);
        painter.drawPixmap(event->rect(), m_picture, QRectF(QPointF(event->rect().topLeft()) * dpr,
                                                            QSizeF(event->rect().size()) * dpr));
    }

private:
    QPixmap m_picture;
    QString m_text;
    QSize m_size;
    qreal m_dpr = 1;
};

} // namespace

CRollingSubtitles::CRollingSubtitles(QWidget *parent)
    : QWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pLabel = new CTickerLabel(QString(112, QLatin1Char(' ')), this);
    m_pLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLabel->adjustSize();
    m_pAnimation = new QPropertyAnimation(m_pLabel, "geometry", this);
    connect(this, &CRollingSubtitles::sig_nextItem, this, &CRollingSubtitles::slot_nextItem);
    UpdateAnimation();
}

CRollingSubtitles::~CRollingSubtitles()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_nTimerId != 0)
        StopRolling();
}

void CRollingSubtitles::slot_nextItem() {}

void CRollingSubtitles::UpdateAnimation()
{
    CORVANE_ASSERT_GUI_THREAD();
    const int w = m_pLabel->width();
    const int h = m_pLabel->height();
    m_nTravel = width() + w;
    m_pAnimation->setDuration(m_nTravel * 10);
    const QRect start(width(), (height() - h) / 2, w, h);
    m_pAnimation->setStartValue(start);
    m_pAnimation->setEndValue(start.translated(-m_nTravel, 0));
    if (m_nTimerId != 0) {
        StopRolling();
        StartRolling();
    }
}

void CRollingSubtitles::StartRolling()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pAnimation->stop();
    m_pAnimation->start();
    // A zero travel (nothing laid out yet) would make a busy timer.
    m_nTimerId = startTimer(qMax(1, m_nTravel * 12));
}

void CRollingSubtitles::StopRolling()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pAnimation->stop();
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

void CRollingSubtitles::Rest()
{
    CORVANE_ASSERT_GUI_THREAD();
    StopRolling();
    m_pLabel->setGeometry(m_pAnimation->startValue().toRect());
}

void CRollingSubtitles::paintEvent(QPaintEvent *event)
{
    // The background the widgets behind show: the style sheet gives every widget's palette the
    // same window colour.
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(backgroundRole()));
}

void CRollingSubtitles::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_nTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    emit sig_nextItem();
    if (m_nTimerId == 0)
        return;  // resting: nothing to show
    m_pAnimation->stop();
    m_pAnimation->start();
}

void CRollingSubtitles::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton)
        emit sig_mousePress();
    QWidget::mousePressEvent(event);
}

void CRollingSubtitles::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateAnimation();
}
