#include "plans/ProjectCommandHandler.h"

#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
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
bool Occupied(const PlayWndState &slot)
{
    if (slot.m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
        return false;
    if (slot.m_nPlayMode == CPlayWndInfo::PLAY_LIVE &&
        slot.m_nPlayKind == CPlayWndInfo::KIND_MONITOR_PLAN)
        return false;
    return true;
}

CPlayWindows *Windows()
{
    return CGlobalContext::GetInstance()->PlayWindows();
}
} // namespace

// The window records change on the GUI and message threads while the runner steps: every
// operation reads a snapshot of them, and one that acts decides inside the same operation on
// the record, so a window the user fills between the runner's look and its open is never
// taken over.

bool CProjectCommandHandler::IsWndOccupied(int window)
{
    PlayWndState slot;
    return !Windows()->Snapshot(CPlayWindows::LIVE, window, &slot) || Occupied(slot);
}

int CProjectCommandHandler::CloseWnds(int count)
{
    for (int i = 0; i < count; ++i)
        CRealPlayHandle::GetInstance()->CloseVideoInWindow(i, kLiveWindowSet);
    return 0;
}

std::string CProjectCommandHandler::GetWndChannel(int window)
{
    PlayWndState slot;
    if (!Windows()->Snapshot(CPlayWindows::LIVE, window, &slot))
        return std::string();
    return std::to_string(slot.m_nDeviceId) + ':' + std::to_string(slot.m_nChannel);
}

int CProjectCommandHandler::OpenChannel(XMLChannel *channel, int window)
{
    if (!channel)
        return -1;
    const bool known =
        Windows()->Update(CPlayWindows::LIVE, window, [channel](const CPlayWndInfo &slot) {
            // Taken by the user or an alarm since the runner looked: it stays theirs.
            if (Occupied(slot))
                return;
            if (slot.m_nDeviceId != channel->id || slot.m_nChannel != channel->no)
                CRealPlayHandle::GetInstance()->OpenVideo(channel->id, channel->no,
                                                          channel->subStream, slot.m_nWndNo,
                                                          CRealPlayHandle::OPEN_KIND_PLAN);
        });
    return known ? 0 : -1;
}

int CProjectCommandHandler::ReservedCommand(int, int, int, int)
{
    return 0;
}

int CProjectCommandHandler::StopWndChannel(int deviceId, int channel, int window)
{
    Windows()->Update(CPlayWindows::LIVE, window, [&](const CPlayWndInfo &slot) {
        // Someone else's live video of that very channel stays.
        if (slot.m_nPlayMode == CPlayWndInfo::PLAY_LIVE &&
            slot.m_nPlayKind != CPlayWndInfo::KIND_MONITOR_PLAN && slot.m_nDeviceId == deviceId &&
            slot.m_nChannel == channel)
            return;
        CRealPlayHandle::GetInstance()->CloseVideoInWindow(window, kLiveWindowSet);
    });
    return 0;
}
