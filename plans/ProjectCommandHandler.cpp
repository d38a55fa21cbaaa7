#include "plans/ProjectCommandHandler.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "device/WndInfoLocker.h"
#include "store/XMLMonitorScheme.h"

namespace {
// The live-view window set of the handle's window operations.
constexpr int kLiveWindowSet = 1;

CProjectCommandHandler *g_pHandler = nullptr;
} // namespace

CProjectCommandHandler *CProjectCommandHandler::GetInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_pHandler)
        g_pHandler = new CProjectCommandHandler;
    return g_pHandler;
}

void CProjectCommandHandler::ReleaseInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete g_pHandler;
    g_pHandler = nullptr;
}

CProjectCommandHandler::CProjectCommandHandler() : m_project(this)
{}

CProjectCommandHandler::~CProjectCommandHandler()
{
    // The thread calls this object: it ends while the object is whole.
    m_project.Halt();
}

namespace {
// The caller holds the window lock.
bool Occupied(const CPlayWndInfo *slot)
{
    if (!slot)
        return true;
    if (slot->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
        return false;
    if (slot->m_nPlayMode == CPlayWndInfo::PLAY_LIVE &&
        slot->m_nPlayKind == CPlayWndInfo::KIND_MONITOR_PLAN)
        return false;
    return true;
}
} // namespace

// The window records change on the GUI and message threads while the runner steps: every
// operation reads them under their lock, and one that acts decides under the same hold, so
// a window the user fills between the runner's look and its open is never taken over.

bool CProjectCommandHandler::IsWndOccupied(int window)
{
    CWndInfoLocker lock;
    return Occupied(CGlobalContext::GetInstance()->GetLiveWndInfo(window));
}

int CProjectCommandHandler::CloseWnds(int count)
{
    for (int i = 0; i < count; ++i)
        CRealPlayHandle::GetInstance()->CloseVideoInWindow(i, kLiveWindowSet);
    return 0;
}

std::string CProjectCommandHandler::GetWndChannel(int window)
{
    CWndInfoLocker lock;
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot)
        return std::string();
    return std::to_string(slot->m_nDeviceId) + ':' + std::to_string(slot->m_nChannel);
}

int CProjectCommandHandler::OpenChannel(XMLChannel *channel, int window)
{
    CWndInfoLocker lock;
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot || !channel)
        return -1;
    // Taken by the user or an alarm since the runner looked: it stays theirs.
    if (Occupied(slot))
        return 0;
    if (slot->m_nDeviceId != channel->id || slot->m_nChannel != channel->no)
        CRealPlayHandle::GetInstance()->OpenVideo(channel->id, channel->no, channel->subStream,
                                                  slot->m_nWndNo, CRealPlayHandle::OPEN_KIND_PLAN);
    return 0;
}

int CProjectCommandHandler::ReservedCommand(int, int, int, int)
{
    return 0;
}

int CProjectCommandHandler::StopWndChannel(int deviceId, int channel, int window)
{
    CWndInfoLocker lock;
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot)
        return 0;
    // Someone else's live video of that very channel stays.
    if (slot->m_nPlayMode == CPlayWndInfo::PLAY_LIVE &&
        slot->m_nPlayKind != CPlayWndInfo::KIND_MONITOR_PLAN && slot->m_nDeviceId == deviceId &&
        slot->m_nChannel == channel)
        return 0;
    CRealPlayHandle::GetInstance()->CloseVideoInWindow(window, kLiveWindowSet);
    return 0;
}
