#pragma once
// Helpers shared by the playback window's source files: the translated text of a key, the
// context, the playback handle, and the window-record reads the window's commands work from.
// Any thread, as the callers.
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWndInfo.h"
#include "controllers/PlaybackHandle.h"

#include <QString>

#include <vector>

namespace PlayBackDlgDetail {

inline QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

inline CGlobalContext *Context()
{
    return CGlobalContext::GetInstance();
}

inline CPlayWindows *Windows()
{
    return Context()->PlayWindows();
}

// What the commands read of a window record, copied in one read of the record.
struct WndState
{
    bool exists = false;
    int mode = CPlayWndInfo::PLAY_IDLE;
    int playStatus = 0;
    int speed = CPlayWndInfo::kNormalSpeed;
    bool byTime = false;
    bool recording = false;
    bool sound = false;
    bool tool = false;
    bool startPending = false;
    int sessionId = 0;
    int deviceId = 0;
    int channel = 0;
    int partner = -1;
    bool primary = false;
    std::vector<quint32> dayBar;
};

inline WndState ReadWnd(int window, bool withDayBar = false)
{
    WndState s;
    Windows()->Read(CPlayWindows::PLAYBACK, window, [&](const CPlayWndInfo &info) {
        s.exists = true;
        s.mode = info.m_nPlayMode;
        s.playStatus = info.m_nPlayStatus;
        s.speed = info.m_nSpeed;
        s.byTime = info.m_byByTime != 0;
        s.recording = info.m_byRecording != 0;
        s.sound = info.m_bySound != 0;
        s.tool = info.m_byChannelCount != 0;
        s.startPending = info.m_byStartPending != 0;
        s.sessionId = info.m_nSessionId;
        s.deviceId = info.m_nDeviceId;
        s.channel = info.m_nChannel;
        s.partner = info.m_pPartner ? info.m_pPartner->m_nWndNo : -1;
        s.primary = info.m_byPrimary != 0;
        if (withDayBar && info.TimeBarData())
            s.dayBar.assign(info.TimeBarData(), info.TimeBarData() + CPlayWndInfo::kTimeBarSeconds);
    });
    return s;
}

inline bool IsPlaying(const WndState &s)
{
    return s.exists &&
           (s.mode == CPlayWndInfo::PLAY_REMOTE || s.mode == CPlayWndInfo::PLAY_LOCAL_FILE);
}

} // namespace PlayBackDlgDetail
