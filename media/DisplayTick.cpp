#include "media/DisplayTick.h"

#include "app/ThreadCheck.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
// Never deleted: windows may be torn down after the application object at exit, and each still
// takes its requests back.
CDisplayTick *g_tick = nullptr;

int RefreshIntervalMs()
{
    double rate = 60.0;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            if (screen->refreshRate() > 1.0)
                rate = screen->refreshRate();
    return std::clamp(int(std::lround(1000.0 / rate)), 8, 40);
}
} // namespace

CDisplayTick *CDisplayTick::Instance()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_tick && QCoreApplication::instance())
        g_tick = new CDisplayTick(nullptr);
    return g_tick;
}

CDisplayTick::CDisplayTick(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(RefreshIntervalMs());
    connect(&m_timer, &QTimer::timeout, this, &CDisplayTick::Tick);
}

void CDisplayTick::Request(DisplayTickClient *client)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(client);
        if (!m_armed) {
            m_armed = true;
            start = true;
        }
    }
    if (start)
        QMetaObject::invokeMethod(this, &CDisplayTick::Start, Qt::QueuedConnection);
}

void CDisplayTick::Cancel(DisplayTickClient *client)
{
    CORVANE_ASSERT_GUI_THREAD();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), client), m_pending.end());
    m_serving.erase(std::remove(m_serving.begin(), m_serving.end(), client), m_serving.end());
}

bool CDisplayTick::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_armed;
}

void CDisplayTick::Start()
{
    Tick();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_armed && !m_timer.isActive())
        m_timer.start();
}

void CDisplayTick::Tick()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.empty()) {
            m_armed = false;
            m_timer.stop();
            return;
        }
        m_serving.swap(m_pending);
    }
    // One at a time, each taken under the lock: a client served here may make another go away,
    // which takes it out of m_serving first. Requests made meanwhile wait for the next tick.
    for (;;) {
        DisplayTickClient *client;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_serving.empty())
                break;
            client = m_serving.back();
            m_serving.pop_back();
        }
        client->OnDisplayTick();
    }
}
