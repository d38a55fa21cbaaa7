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
// copies that picture onto the ticker's background. The label is opaque, so that a step moves
// the pixels already on screen and paints only the strip it uncovers, instead of painting the
// label's whole area again from the top-level window down.
//
// The application's style sheet gives labels a transparent background, and a style sheet with
// a background clears WA_OpaquePaintEvent when it polishes the label; the label sets it again
// after every polish, since it paints every pixel itself: the ticker's colour (what showed
// through the transparent background) under its own background and text.
class CTickerLabel : public QLabel
{
public:
    CTickerLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { UpdateOpaque(); }

protected:
    bool event(QEvent *event) override
    {
        const bool result = QLabel::event(event);
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::ParentChange:
            UpdateOpaque();
            break;
        default:
            break;
        }
        return result;
    }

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
            style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(),
                                  isEnabled(), text(), foregroundRole());
        }
        QPainter painter(this);
        if (QWidget *area = parentWidget())
            painter.fillRect(event->rect(), area->palette().color(area->backgroundRole()));
        painter.drawPixmap(
            event->rect(), m_picture,
            QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
    }

private:
    // Opaque when the colours under the text cover every pixel: the ticker's or the label's own.
    void UpdateOpaque()
    {
        QWidget *area = parentWidget();
        const bool covered = palette().color(backgroundRole()).alpha() == 255 ||
                             (area && area->palette().color(area->backgroundRole()).alpha() == 255);
        if (testAttribute(Qt::WA_OpaquePaintEvent) != covered)
            setAttribute(Qt::WA_OpaquePaintEvent, covered);
    }

    QPixmap m_picture;
    QString m_text;
    QSize m_size;
    qreal m_dpr = 1;
};

} // namespace

CRollingSubtitles::CRollingSubtitles(QWidget *parent) : QWidget(parent)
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

void CRollingSubtitles::slot_nextItem()
{}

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
    StartPass();
    // A zero travel (nothing laid out yet) would make a busy timer.
    m_nTimerId = startTimer(qMax(1, m_nTravel * 12));
}

void CRollingSubtitles::StopRolling()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_frameTimer.stop();
    m_pAnimation->stop();
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

void CRollingSubtitles::StartPass()
{
    // Started, the animation puts the label at its start value; paused, it leaves Qt's
    // animation timer, and the frame clock sets its time from here on.
    m_pAnimation->stop();
    m_pAnimation->start();
    m_pAnimation->pause();
    m_passClock.start();
    m_frameTimer.start(FramePeriodMs, Qt::PreciseTimer, this);
}

void CRollingSubtitles::Step()
{
    const int duration = m_pAnimation->duration();
    const qint64 elapsed = m_passClock.elapsed();
    if (elapsed < duration) {
        m_pAnimation->setCurrentTime(int(elapsed));
        return;
    }
    // The end of the pass: the label at its end value, out of sight, until the next pass.
    m_frameTimer.stop();
    m_pAnimation->setCurrentTime(duration);
    m_pAnimation->stop();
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
    if (event->timerId() == m_frameTimer.timerId()) {
        Step();
        return;
    }
    if (event->timerId() != m_nTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    emit sig_nextItem();
    if (m_nTimerId == 0)
        return; // resting: nothing to show
    StartPass();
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
