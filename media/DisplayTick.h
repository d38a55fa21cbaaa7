#pragma once
// Hands new pictures to the video windows at the display's rate, all windows in one pass.
//
// Repainting each window as its picture arrives would wake the GUI thread for every picture of
// every window, 1,600 times a second in a 64-window grid, each time paying the event loop's
// wake-up, Qt's repaint and the flush to the display (and, with OpenGL widgets, the composition
// of the whole top-level window). A display shows no more than its refresh rate anyway, so a
// renderer with a new picture asks for the next tick instead; at each tick every window that
// asked is given its picture and repainted, and Qt paints and flushes them together.
//
// The first request after an idle spell is served at once (a single picture or a step gets no
// added delay); the clock then ticks while requests keep coming and stops after a tick that found
// none, so an idle program is not woken.
#include <QObject>
#include <QTimer>
#include <mutex>
#include <vector>

class DisplayTickClient
{
public:
    // GUI thread, at a tick after the client's request.
    virtual void OnDisplayTick() = 0;

protected:
    ~DisplayTickClient() = default;
};

class CDisplayTick : public QObject
{
    Q_OBJECT
public:
    // The application's clock, made on first use (GUI thread) and never deleted. Null without an
    // application object.
    static CDisplayTick *Instance();

    // Any thread: client->OnDisplayTick() runs on the GUI thread at the next tick. A client asks
    // once until it is served (it keeps its own flag); asking twice serves it twice.
    void Request(DisplayTickClient *client);
    // GUI thread: forgets a client's requests (it is going away).
    void Cancel(DisplayTickClient *client);

    // The time between ticks: one refresh of the primary screen (60 Hz without a screen's
    // answer), at least 8 ms, at most 40.
    int IntervalMs() const { return m_timer.interval(); }
    // Any thread: whether the clock runs or a start is queued (false once a tick found nothing).
    bool IsRunning();

private:
    explicit CDisplayTick(QObject *parent);
    void Start();
    void Tick();

    std::mutex m_mutex;                         // guards the fields below
    std::vector<DisplayTickClient *> m_pending; // asked for the next tick
    std::vector<DisplayTickClient *> m_serving; // taken by the tick under way, not served yet
    bool m_armed = false;                       // a start is queued or the timer runs
    QTimer m_timer;
};
