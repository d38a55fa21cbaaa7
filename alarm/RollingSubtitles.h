#pragma once
// The scrolling area of the alarm ticker: one label moved from the right edge to beyond the
// left edge by a geometry animation. A repeating timer ends each pass (the animation takes
// travel x 10 ms, the timer travel x 12 ms, so the label rests off-screen for the rest); at
// every tick it asks for the next text (sig_nextItem) and starts the next pass, unless the
// receiver stopped the rolling meanwhile (nothing left to show).
//
// The area paints its own background, so each step of the label repaints this area alone:
// the widgets behind it (status bar, main window) are not painted again at every step.
//
// The steps come from the area's own frame clock, not from Qt's animation timer: the animation
// is held paused (out of that timer's 16 ms ticks) and set to the time elapsed since the pass
// began every FramePeriodMs. The label thus stands where the animation puts it at that time, as
// before, but moves by whole steps of two pixels 50 times a second instead of by one or two
// pixels 62 times a second: each frame costs the program a wake-up, a repaint and a write to
// the display server, and most of an idle window's cost is in those frames.
//
// Threads: GUI thread only.
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

class CRollingSubtitles : public QWidget
{
    Q_OBJECT

public:
    explicit CRollingSubtitles(QWidget *parent = nullptr);
    ~CRollingSubtitles() override;

    void StartRolling();
    void StopRolling();
    // Stops the rolling with the label out of sight at the start of a pass: nothing moves, no
    // timer runs, until StartRolling.
    void Rest();
    // Freezes the label's current size into the animation and, while rolling, restarts the
    // timer and the animation with the new travel.
    void UpdateAnimation();

    QLabel *Label() const { return m_pLabel; }
    QPropertyAnimation *Animation() const { return m_pAnimation; }
    int Travel() const { return m_nTravel; }
    bool IsRolling() const { return m_nTimerId != 0; }
    int TimerId() const { return m_nTimerId; }
    // Whether the label is on its way through a pass (the frame clock runs).
    bool IsMoving() const { return m_frameTimer.isActive(); }

    // One frame of the pass: at 100 pixels a second, two pixels.
    static constexpr int FramePeriodMs = 20;

signals:
    void sig_nextItem();
    void sig_mousePress();

public slots:
    virtual void slot_nextItem();

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void StartPass();
    void Step();

    QLabel *m_pLabel = nullptr;
    QPropertyAnimation *m_pAnimation = nullptr;
    int m_nTravel = 0;
    int m_nTimerId = 0;
    QBasicTimer m_frameTimer;
    QElapsedTimer m_passClock;
};
