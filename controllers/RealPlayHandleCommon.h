#pragma once
// What the live-view handle's two halves share (RealPlayHandle.cpp: its requests and operations;
// RealPlayHandleEvents.cpp: its replies and events): the application context, the store, the
// window records its sequences reach under CPlayWindows::Hold, and the program's clock. Only
// those two files include it. Threads: any (the records only under CPlayWindows::Hold).
#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "store/DataCenter.h"

namespace RealPlayHandleCommon {

inline CGlobalContext *Context()
{
    return CGlobalContext::GetInstance();
}

inline CDataCenter *Store()
{
    return CDataCenter::GetInstance();
}

inline CPlayWndInfo *LiveRecord(int window)
{
    return Context()->PlayWindows()->Record(CPlayWindows::LIVE, window);
}

inline CPlayWndInfo *AlarmRecord(int window)
{
    return Context()->PlayWindows()->Record(CPlayWindows::ALARM, window);
}

inline bool IsLive(const CPlayWndInfo *info)
{
    return info && info->m_nPlayMode == CPlayWndInfo::PLAY_LIVE;
}

inline qint64 Now()
{
    return Clock().NowSecsSinceEpoch();
}

} // namespace RealPlayHandleCommon
