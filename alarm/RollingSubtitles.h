#pragma once
// The scrolling area of the alarm ticker: one label moved from the right edge to beyond the
// left edge by a geometry animation. A repeating timer ends each pass (the animation takes
// travel x 10 ms, the timer travel x 12 ms, so the label rests off-screen for the rest); at
// every tick it asks for the next text (sig_nextItem) and starts the next pass, unless the
// receiver stopped the rolling meanwhile (nothing left to show).
//
// The area paints its own background, so each step of the label repaints this area alone:
// the widgets behind it (status bar, main window) are not painted again 60 times a second.
//
// Threads: GUI thread only.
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
    QLabel *m_pLabel = nullptr;
    QPropertyAnimation *m_pAnimation = nullptr;
    int m_nTravel = 0;
    int m_nTimerId = 0;
};
