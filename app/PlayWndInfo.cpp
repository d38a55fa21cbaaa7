/*
 * Implements the play state of one window: clearing it, moving it to another window, comparing
 * streams and looking up the device name. Reset defines the idle state and is also run by the
 * constructor, while CopyState transfers what belongs to the stream and leaves what belongs to the
 * window. The record owns its time-bar array, which SetTimeBarData allocates and Reset or the
 * destructor frees. Nothing here locks the record; only the name look-up pointer, shared by all
 * records, is atomic.
 */
#include "app/PlayWndInfo.h"
#include "app/LogCategories.h"

#include "app/InitLanguage.h"

#include <QDebug>

#include <atomic>
#include <cstring>

CPlayWndInfo::CPlayWndInfo(int windowNumber)
{
    m_nWndNo = windowNumber;
    // The member initialisers have already run, so Reset finds a null time bar and zero device and
    // status, and logs nothing. It leaves the window number set above alone.
    Reset();
}

CPlayWndInfo::~CPlayWndInfo()
{
    delete[] m_pTimeBar;
}

void CPlayWndInfo::SetWindow(QWidget *widget, WId handle)
{
    m_pWnd = widget;
    m_hWnd = handle;
}

void CPlayWndInfo::Reset()
{
    // Only a window that showed something is worth a line: every grid change resets them all.
    if (m_nDeviceId != 0 || m_nPlayStatus != 0)
        qCDebug(lcMedia) << "window" << m_nWndNo << "reset, was device" << m_nDeviceId << "channel"
                         << m_nChannel;
    m_nPlayStatus = 0;
    m_nPlayMode = PLAY_IDLE;
    m_nPlayKind = KIND_NONE;
    m_nStreamType = 0;
    m_byLost = 0;
    m_nPlaybackInt1 = 0;
    m_nDeviceId = 0;
    m_nChannel = 0;
    m_nStreamSerial = 0;
    // Idle means normal speed, 1024, not zero.
    m_nSpeed = kNormalSpeed;
    m_nEntryLocal = 0;
    m_nFileSize = 0;
    m_nPlaybackInt2 = 0;
    m_nPlaybackInt3 = 0;
    m_nSessionId = 0;
    m_nTimeStart = 0;
    m_nTimeEnd = 0;
    m_nCurrentTime = 0;
    m_byByTime = 0;
    m_byStarted = 0;
    m_byRecording = 0;
    m_bySound = 0;
    m_byChannelCount = 0;
    m_bySoundButton = 0;
    m_nMouseFunction = MOUSE_UNSET;
    m_byStartPending = 0;
    m_nAlarmOpenTime = 0;
    m_nAlarmStayTime = 0;
    m_pPartner = nullptr;
    m_byPrimary = 0;
    delete[] m_pTimeBar;
    // Without this the destructor would free the array again, and SetTimeBarData would write into
    // freed memory instead of allocating.
    m_pTimeBar = nullptr;
    m_strCaption = QString();
}

void CPlayWndInfo::CopyState(const CPlayWndInfo &other)
{
    if (&other == this)
        return;
    // Copied field by field, since assigning the whole base would also overwrite this window's
    // widget, handle, number and partner. A new field that travels with the stream must be added
    // here, and to Reset if idle should clear it.
    m_nPlayStatus = other.m_nPlayStatus;
    m_nPlayMode = other.m_nPlayMode;
    m_nPlayKind = other.m_nPlayKind;
    m_nStreamType = other.m_nStreamType;
    m_byLost = other.m_byLost;
    m_nDeviceId = other.m_nDeviceId;
    m_nChannel = other.m_nChannel;
    m_nStreamSerial = other.m_nStreamSerial;
    m_nSpeed = other.m_nSpeed;
    m_nPlaybackInt1 = other.m_nPlaybackInt1;
    m_nEntryLocal = other.m_nEntryLocal;
    m_nFileSize = other.m_nFileSize;
    m_nPlaybackInt2 = other.m_nPlaybackInt2;
    m_nPlaybackInt3 = other.m_nPlaybackInt3;
    m_nCurrentTime = other.m_nCurrentTime;
    m_nSessionId = other.m_nSessionId;
    m_nTimeStart = other.m_nTimeStart;
    m_nTimeEnd = other.m_nTimeEnd;
    m_byByTime = other.m_byByTime;
    m_byStarted = other.m_byStarted;
    m_nAlarmOpenTime = other.m_nAlarmOpenTime;
    m_nAlarmStayTime = other.m_nAlarmStayTime;
    m_byChannelCount = other.m_byChannelCount;
    m_byRecording = other.m_byRecording;
    m_strCaption = other.m_strCaption;
    m_bySoundButton = other.m_bySoundButton;
}

bool PlayWndState::IsSameStream(const PlayWndState &other) const
{
    return m_nDeviceId == other.m_nDeviceId && m_nChannel == other.m_nChannel &&
           m_nStreamType == other.m_nStreamType;
}

bool PlayWndState::IsChannel(int deviceId, int channel) const
{
    return m_nDeviceId == deviceId && m_nChannel == channel;
}

namespace {
std::atomic<CPlayWndInfo::DeviceNameLookup> g_nameLookup{nullptr};
}

void CPlayWndInfo::SetDeviceNameLookup(DeviceNameLookup lookup)
{
    g_nameLookup.store(lookup);
}

bool PlayWndState::GetDeviceName(QString *out) const
{
    // Loaded once, so the pointer tested is the pointer called even if another thread removes the
    // look-up in between.
    CPlayWndInfo::DeviceNameLookup lookup = g_nameLookup.load();
    QString text;
    if (!lookup || !lookup(m_nDeviceId, &text))
        return false;
    // With a null out the call only tells whether the device is known, and nothing is translated.
    if (out)
        *out = CInitLanguage::GetInstance()->Translate(text);
    return true;
}

void CPlayWndInfo::SetTimeBarData(const QRgb *colours)
{
    if (!colours)
        return;
    // An array already there is overwritten in place. The caller must supply all 86400 colours,
    // because the copy below reads that many.
    if (!m_pTimeBar)
        m_pTimeBar = new QRgb[kTimeBarSeconds];
    std::memcpy(m_pTimeBar, colours, sizeof(QRgb) * kTimeBarSeconds);
}
