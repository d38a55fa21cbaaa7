#include "plans/ProjectCommandHandler.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "device/RealPlayHandle.h"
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

CProjectCommandHandler::CProjectCommandHandler()
    : m_project(this)
{
}

CProjectCommandHandler::~CProjectCommandHandler()
{
    // The thread calls this object: it ends while the object is whole.
    m_project.Halt();
}

bool CProjectCommandHandler::IsWndOccupied(int window)
{
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot)
        return true;
    if (slot->m_nPlayMode == CPlayWndInfo::PLAY_IDLE)
        return false;
    if (slot->m_nPlayMode == CPlayWndInfo::PLAY_LIVE && slot->m_nPlayKind == CPlayWndInfo::KIND_MONITOR_PLAN)
        return false;
    return true;
}

int CProjectCommandHandler::CloseWnds(int count)
{
    for (int i = 0; i < count; ++i)
        CRealPlayHandle::GetInstance()->CloseVideoInWindow(i, kLiveWindowSet);
    return 0;
}

std::string CProjectCommandHandler::GetWndChannel(int window)
{
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot)
        return std::string();
    return std::to_string(slot->m_nDeviceId) + ':' + std::to_string(slot->m_nChannel);
}

int CProjectCommandHandler::OpenChannel(XMLChannel *channel, int window)
{
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot || !channel)
        return -1;
    if (slot->m_nDeviceId != channel->id || slot->m_nChannel != channel->no)
        CRealPlayHandle::GetInstance()->OpenVideo(channel->id, channel->no, channel->subStream, slot->m_nWndNo,
                                                  CRealPlayHandle::OPEN_KIND_PLAN);
    return 0;
}

int CProjectCommandHandler::ReservedCommand(int, int, int, int)
{
    return 0;
}

int CProjectCommandHandler::StopWndChannel(int deviceId, int channel, int window)
{
    const CPlayWndInfo *slot = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!slot)
        return 0;
    // Someone else's live video of that very channel stays.
    if (slot->m_nPlayMode == CPlayWndInfo::PLAY_LIVE && slot->m_nPlayKind != CPlayWndInfo::KIND_MONITOR_PLAN
        && slot->m_nDeviceId == deviceId && slot->m_nChannel == channel)
        return 0;
    CRealPlayHandle::GetInstance()->CloseVideoInWindow(window, kLiveWindowSet);
    return 0;
}
