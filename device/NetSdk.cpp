/*
 * Forwards calls to one net library module. The constructor looks up the exports by name into m_fn
 * and initialises the library; each method then passes its arguments on through CallOr, CallVoid
 * or CallPrinted, which check for a missing export first. The table is filled before InitSDK is
 * called through it and is only read afterwards. The class neither opens nor closes the module and
 * does not call UnInitSDK by itself, so its user must keep the module loaded while the object is
 * in use.
 */
#include "device/NetSdk.h"
#include "app/LogCategories.h"
#include "OvrelSDKLog.h"

#include <cstdio>
#include <dlfcn.h>

namespace {
// Calls an export when the library has it, otherwise gives the default result.
template <typename R, typename Fn, typename... Args> R CallOr(R fallback, Fn fn, Args... args)
{
    // A name the library does not export leaves its field null, and calling through it would
    // crash.
    if (!fn)
        return fallback;
    // R comes from the fallback, not from the export: with false as fallback the result is a bool,
    // so an export answering 2 would give true.
    return static_cast<R>(fn(args...));
}

// For exports without a result. The caller cannot tell a skipped call from one that was made.
template <typename Fn, typename... Args> void CallVoid(Fn fn, Args... args)
{
    if (fn)
        fn(args...);
}

// The same, and the library's answer goes to the device log.
template <typename Fn, typename... Args> int CallPrinted(Fn fn, Args... args)
{
    // Returns before the log line, so a logged 0 came from the library and not from a missing
    // export.
    if (!fn)
        return 0;
    const int result = fn(args...);
    qCDebug(lcDevice, "--------%d", result);
    return result;
}

// Any adapter thread; Qt's logging may be called from any thread.
void AdapterLog(int level, const char *line, void *)
{
    // Smaller levels are graver, so the error test must come first: the warning test would also
    // match errors.
    if (level <= OVREL_LOG_ERROR)
        qCCritical(lcAdapter).noquote() << line;
    else if (level <= OVREL_LOG_WARNING)
        qCWarning(lcAdapter).noquote() << line;
    else
        qCDebug(lcAdapter).noquote() << line;
}
} // namespace

void *CNetSdk::ResolveExport(void *module, const char *name)
{
    // On Linux a null handle is RTLD_DEFAULT: dlsym would then search the whole program and could
    // bind an export of some other library.
    if (!module || !name)
        return nullptr;
    // An unknown name gives null, which is how the table marks an export as missing; dlerror() is
    // not asked.
    return dlsym(module, name);
}

CNetSdk::CNetSdk(int fac, void *module) : m_module(module), m_fac(fac)
{
    // Without a module the table keeps its null defaults, and every call gives its fallback.
    if (m_module) {
// The cast takes its type from the field, so the PFN_ type in the Exports table alone fixes the
// signature. dlsym checks the name only: a wrong type there compiles and resolves, and goes wrong
// at the call.
#define CORVANE_RESOLVE(field, exportName)                                                         \
    m_fn.field = reinterpret_cast<decltype(m_fn.field)>(ResolveExport(m_module, exportName))
        CORVANE_RESOLVE(InitSDK, "Ovrel_InitSDK");
        CORVANE_RESOLVE(UnInitSDK, "Ovrel_UnInitSDK");
        CORVANE_RESOLVE(LoginDevice, "Ovrel_LoginDevice");
        CORVANE_RESOLVE(Logout, "Ovrel_Logout");
        CORVANE_RESOLVE(StartRealPlay, "Ovrel_StartRealPlay");
        CORVANE_RESOLVE(StopRealPlay, "Ovrel_StopRealPlay");
        CORVANE_RESOLVE(StartTalk, "Ovrel_StartTalk");
        CORVANE_RESOLVE(StopTalk, "Ovrel_StopTalk");
        CORVANE_RESOLVE(SendTalkData, "Ovrel_SendTalkData");
        CORVANE_RESOLVE(GetDevConfig, "Ovrel_GetDevConfig");
        CORVANE_RESOLVE(SetDevConfig, "Ovrel_SetDevConfig");
        CORVANE_RESOLVE(MakeKeyFrame, "Ovrel_MakeKeyFrame");
        CORVANE_RESOLVE(SendPtzCtrl, "Ovrel_SendPtzCtrl");
        // Names are matched letter by letter, so correcting this spelling would ask for a
        // different export.
        CORVANE_RESOLVE(QueryRecrodFile, "Ovrel_QueryRecrodFile");
        CORVANE_RESOLVE(PlaybackByRecordFile, "Ovrel_PlaybackByRecordFile");
        CORVANE_RESOLVE(DownLoadByRecordFile, "Ovrel_DownLoadByRecordFile");
        CORVANE_RESOLVE(PlaybackByTime, "Ovrel_PlaybackByTime");
        CORVANE_RESOLVE(PlaybackControl, "Ovrel_PlaybackControl");
        CORVANE_RESOLVE(PausePlayback, "Ovrel_PausePlayback");
        CORVANE_RESOLVE(StopPlayback, "Ovrel_StopPlayback");
        CORVANE_RESOLVE(StopDownLoad, "Ovrel_StopDownLoad");
        CORVANE_RESOLVE(SeekPlayBack, "Ovrel_SeekPlayBack");
        CORVANE_RESOLVE(SearchDevice, "Ovrel_SearchDevice");
        CORVANE_RESOLVE(SetMessageCallback, "Ovrel_SetMessageCallback");
        CORVANE_RESOLVE(SynDeviceTime, "Ovrel_SynDeviceTime");
        CORVANE_RESOLVE(IoControl, "Ovrel_IoControl");
        // From here the prefix is in capitals; dlsym tells OVREL_ from Ovrel_.
        CORVANE_RESOLVE(InitP2PServerAddress, "OVREL_InitP2PServerAddress");
        CORVANE_RESOLVE(SetConfigOverNet, "OVREL_SetConfigOverNet");
        CORVANE_RESOLVE(AudioEnableSend, "OVREL_AudioEnableSend");
        CORVANE_RESOLVE(CancelLogins, "OVREL_CancelLogins");
        CORVANE_RESOLVE(GetLastError, "OVREL_GetLastError");
#undef CORVANE_RESOLVE
        // The adapter's own lines join the program's log (corvane.device.adapter).
        if (auto setLog = reinterpret_cast<PFN_OVREL_SetLogCallBack>(
                ResolveExport(m_module, "OVREL_SetLogCallBack")))
            setLog(&AdapterLog, nullptr);
    }
    // Needs the filled table, as it calls through m_fn. The log callback is set by now, so lines
    // the adapter writes while initialising can reach the log.
    InitSDK(m_fac);
    // Set also after InitSDK gave false and for a null module, so IsInitialised() does not tell
    // whether the library accepted the factory code.
    m_initialised = true;
}

bool CNetSdk::InitSDK(int fac) const
{
    return CallOr(false, m_fn.InitSDK, fac);
}
// Changes neither the table nor IsInitialised(), so later calls still go to the library; keeping
// the right order is up to the caller.
void CNetSdk::UnInitSDK() const
{
    CallVoid(m_fn.UnInitSDK);
}

// A missing export gives 0 and leaves *result as it was. The playback model reads a login handle
// of 0 as not logged in.
int CNetSdk::LoginDevice(const char *address, int port, const char *user, const char *password,
                         DEVICE_LOGIN_RESULT *result, int loginType) const
{
    return CallPrinted(m_fn.LoginDevice, address, port, user, password, result, loginType);
}

void CNetSdk::Logout(int loginHandle) const
{
    CallVoid(m_fn.Logout, loginHandle);
}

// When the export is missing *error is not written, so a caller that reads it has to set it
// beforehand.
int CNetSdk::StartRealPlay(int loginHandle, int channel, int streamType, int reserved,
                           STREAM_DATA_CALLBACK callback, void *user, int *error) const
{
    return CallPrinted(m_fn.StartRealPlay, loginHandle, channel, streamType, reserved, callback,
                       user, error);
}

int CNetSdk::StopRealPlay(int realHandle, int loginHandle, int channel) const
{
    return CallPrinted(m_fn.StopRealPlay, realHandle, loginHandle, channel);
}

int CNetSdk::StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *format,
                       TALK_DATA_CALLBACK callback, void *user) const
{
    return CallPrinted(m_fn.StartTalk, loginHandle, format, callback, user);
}

bool CNetSdk::StopTalk(int talkHandle, int reserved) const
{
    return CallOr(false, m_fn.StopTalk, talkHandle, reserved);
}

int CNetSdk::SendTalkData(int talkHandle, const char *packet, int length) const
{
    return CallPrinted(m_fn.SendTalkData, talkHandle, packet, length);
}

// No buffer size is passed, so outBuffer must be large enough for what the command returns. A
// missing export leaves it untouched.
bool CNetSdk::GetDevConfig(int loginHandle, int command, int channel, void *inParam,
                           void *outBuffer, int waitMs, int subIndex, bool raw) const
{
    return CallOr(false, m_fn.GetDevConfig, loginHandle, command, channel, inParam, outBuffer,
                  waitMs, subIndex, raw);
}

bool CNetSdk::SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer,
                           int subIndex, bool raw) const
{
    return CallOr(false, m_fn.SetDevConfig, loginHandle, command, channel, inBuffer, subIndex, raw);
}

bool CNetSdk::MakeKeyFrame(int loginHandle, int channel, int streamType) const
{
    return CallOr(false, m_fn.MakeKeyFrame, loginHandle, channel, streamType);
}

bool CNetSdk::SendPtzCtrl(int loginHandle, int channel, int ptzCommand, const PTZ_PARAM *param,
                          void *out, int mode, bool flag) const
{
    return CallOr(false, m_fn.SendPtzCtrl, loginHandle, channel, ptzCommand, param, out, mode,
                  flag);
}

int CNetSdk::QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK callback,
                             void *user) const
{
    return CallPrinted(m_fn.QueryRecrodFile, query, callback, user);
}

int CNetSdk::PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                                  PLAYBACK_POS_CALLBACK posCallback,
                                  STREAM_DATA_CALLBACK dataCallback, void *user) const
{
    return CallPrinted(m_fn.PlaybackByRecordFile, loginHandle, channel, file, posCallback,
                       dataCallback, user);
}

int CNetSdk::DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                                  const char *saveFile, PLAYBACK_POS_CALLBACK posCallback,
                                  void *user) const
{
    return CallPrinted(m_fn.DownLoadByRecordFile, loginHandle, channel, file, saveFile, posCallback,
                       user);
}

int CNetSdk::PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                            PLAYBACK_POS_CALLBACK posCallback, STREAM_DATA_CALLBACK dataCallback,
                            void *user, int reserved) const
{
    return CallPrinted(m_fn.PlaybackByTime, loginHandle, channel, start, end, posCallback,
                       dataCallback, user, reserved);
}

bool CNetSdk::PlaybackControl(int playHandle, int kind, int value, int reserved1,
                              int reserved2) const
{
    return CallOr(false, m_fn.PlaybackControl, playHandle, kind, value, reserved1, reserved2);
}

bool CNetSdk::PausePlayback(int playHandle, int reserved1, int reserved2, bool pause) const
{
    return CallOr(false, m_fn.PausePlayback, playHandle, reserved1, reserved2, pause);
}

bool CNetSdk::StopPlayback(int playHandle, int reserved1, int reserved2) const
{
    return CallOr(false, m_fn.StopPlayback, playHandle, reserved1, reserved2);
}

bool CNetSdk::StopDownLoad(int downloadHandle, int reserved1, int reserved2) const
{
    return CallOr(false, m_fn.StopDownLoad, downloadHandle, reserved1, reserved2);
}

bool CNetSdk::SeekPlayBack(int playHandle, int offset, int position, int reserved1,
                           int reserved2) const
{
    return CallOr(false, m_fn.SeekPlayBack, playHandle, offset, position, reserved1, reserved2);
}

// A missing export gives false without writing *count, so the caller should set it before the
// call.
bool CNetSdk::SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs) const
{
    return CallOr(false, m_fn.SearchDevice, out, count, waitMs);
}

// The callback travels as void *, so the compiler cannot check that its signature suits the kind;
// a mismatch shows only when the library calls it.
void CNetSdk::SetMessageCallback(int kind, void *callback, void *user) const
{
    CallVoid(m_fn.SetMessageCallback, kind, callback, user);
}

bool CNetSdk::SynDeviceTime(int loginHandle) const
{
    return CallOr(false, m_fn.SynDeviceTime, loginHandle);
}

bool CNetSdk::IoControl(int loginHandle, int kind, void *param, int size) const
{
    return CallOr(false, m_fn.IoControl, loginHandle, kind, param, size);
}

bool CNetSdk::InitP2PServerAddress(const char *server, int port, const char *user,
                                   const char *second, int kind) const
{
    return CallOr(false, m_fn.InitP2PServerAddress, server, port, user, second, kind);
}

int CNetSdk::SetConfigOverNet(int kind, int channel, const void *buffer, int size, int waitMs) const
{
    return CallPrinted(m_fn.SetConfigOverNet, kind, channel, buffer, size, waitMs);
}

void CNetSdk::CancelLogins(bool cancel) const
{
    CallVoid(m_fn.CancelLogins, cancel);
}

// The one call whose fallback is not 0 or false, so a missing export stays distinct from a library
// that answered 0.
int CNetSdk::LastStartFailure() const
{
    return CallOr(kStartFailureUnknown, m_fn.GetLastError);
}

bool CNetSdk::AudioEnableSend(int realHandle, bool enable) const
{
    return CallOr(false, m_fn.AudioEnableSend, realHandle, enable);
}
