// The Ovrel_ export family: each export fetches the session and calls its operation of the same
// name. Nothing here throws across the boundary.
#include "OvrelSDK.h"
#include "OvrelSDKCancel.h"
#include "OvrelSDKError.h"
#include "OvrelSDKLog.h"

#include "DeviceSession.h"
#include "VendorTable.h"
#include "P2PLog.h"

namespace {
// The pointer is fetched anew for each export and never kept in this file, so no call here can
// hold on to an instance that Ovrel_UnInitSDK has released.
CDeviceSession *S()
{
    return CDeviceSession::GetInstance();
}
} // namespace

extern "C" {

bool Ovrel_InitSDK(int fac)
{
    return S()->InitSDK(fac);
}

// The session shuts down first, while its instance still exists, and is released afterwards. In
// the opposite order S() would ask for the instance again after its release.
void Ovrel_UnInitSDK(void)
{
    S()->UnInitSDK();
    CDeviceSession::ReleaseInstance();
}

int Ovrel_LoginDevice(const char *address, int port, const char *user, const char *password,
                      DEVICE_LOGIN_RESULT *result, int loginType)
{
    return S()->LoginDevice(address, port, user, password, result, loginType);
}

bool Ovrel_Logout(int loginHandle)
{
    return S()->Logout(loginHandle);
}

// The handle decides success: error is written only when 0 is returned, and only if the pointer is
// not null. The reserved value has no effect. User must not be null, because OnStreamData drops
// blocks for a target without one.
int Ovrel_StartRealPlay(int loginHandle, int channel, int streamType, int reserved,
                        STREAM_DATA_CALLBACK cb, void *user, int *error)
{
    return S()->StartRealPlay(loginHandle, channel, streamType, reserved, cb, user, error);
}

// The real-play handle alone names the stream. The unnamed ints stay because clients call through
// PFN_Ovrel_StopRealPlay, and both sides must agree on the argument list.
int Ovrel_StopRealPlay(int realHandle, int, int)
{
    return S()->StopRealPlay(realHandle);
}

int Ovrel_StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *format, TALK_DATA_CALLBACK cb,
                    void *user)
{
    return S()->StartTalk(loginHandle, format, cb, user);
}

bool Ovrel_StopTalk(int talkHandle, int)
{
    return S()->StopTalk(talkHandle);
}

// Returns 1 or 0, not a byte count. The length covers the 8-byte head as well, so 320 payload
// bytes are sent with length 328.
int Ovrel_SendTalkData(int talkHandle, const char *packet, int length)
{
    return S()->SendTalkData(talkHandle, packet, length);
}

bool Ovrel_GetDevConfig(int loginHandle, int command, int channel, void *inParam, void *outBuffer,
                        int waitMs, int subIndex, bool raw)
{
    return S()->GetDevConfig(loginHandle, command, channel, inParam, outBuffer, waitMs, subIndex,
                             raw);
}

bool Ovrel_SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer,
                        int subIndex, bool raw)
{
    return S()->SetDevConfig(loginHandle, command, channel, inBuffer, subIndex, raw);
}

bool Ovrel_MakeKeyFrame(int loginHandle, int channel, int streamType)
{
    return S()->MakeKeyFrame(loginHandle, channel, streamType);
}

// Channel and command change places on the way to the session: channel 3 with command 10 arrives
// as (login, 10, 3, param). Both are ints, so a mix-up would still compile.
bool Ovrel_SendPtzCtrl(int loginHandle, int channel, int ptzCommand, const PTZ_PARAM *param, void *,
                       int, bool)
{
    return S()->SendPtzCtrl(loginHandle, ptzCommand, channel, param);
}

// The spelling is part of the interface: clients look the export up by this name at run time.
int Ovrel_QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK cb, void *user)
{
    return S()->QueryRecrodFile(query, cb, user);
}

// Both callbacks share the one user pointer.
int Ovrel_PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                               PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb, void *user)
{
    return S()->PlaybackByRecordFile(loginHandle, channel, file, posCb, dataCb, user);
}

int Ovrel_DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                               const char *saveFile, PLAYBACK_POS_CALLBACK posCb, void *user)
{
    return S()->DownLoadByRecordFile(loginHandle, channel, file, saveFile, posCb, user);
}

int Ovrel_PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                         PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb, void *user, int)
{
    return S()->PlaybackByTime(loginHandle, channel, start, end, posCb, dataCb, user);
}

bool Ovrel_PlaybackControl(int playHandle, int kind, int value, int, int)
{
    return S()->PlaybackControl(playHandle, kind, value);
}

bool Ovrel_PausePlayback(int playHandle, int, int, bool pause)
{
    return S()->PausePlayback(playHandle, pause);
}

bool Ovrel_StopPlayback(int playHandle, int, int)
{
    return S()->StopPlayback(playHandle);
}

bool Ovrel_StopDownLoad(int downloadHandle, int, int)
{
    return S()->StopDownLoad(downloadHandle);
}

bool Ovrel_SeekPlayBack(int playHandle, int offset, int position, int, int)
{
    return S()->SeekPlayBack(playHandle, offset, position);
}

// The caller's array must have room for OVREL_SEARCH_MAX records, 100 times 420 or 42000 bytes.
bool Ovrel_SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs)
{
    return S()->SearchDevice(out, count, waitMs);
}

// The callback travels as void * because its real type depends on kind, so the compiler cannot
// catch a function registered under the wrong one.
void Ovrel_SetMessageCallback(int kind, void *callback, void *user)
{
    S()->SetMessageCallback(kind, callback, user);
}

bool Ovrel_SynDeviceTime(int loginHandle)
{
    return S()->SynDeviceTime(loginHandle);
}

bool Ovrel_IoControl(int loginHandle, int kind, void *param, int size)
{
    return S()->IoControl(loginHandle, kind, param, size);
}

// Kind 2 uses second but not user, kind 3 uses both. True for another kind only means that there
// was nothing to do.
bool OVREL_InitP2PServerAddress(const char *server, int port, const char *user, const char *second,
                                int kind)
{
    CDeviceSession *s = S();
    if (kind == 2)
        return s->InitP2PServer(server, port, second);
    // This call reports success as 0, hence the comparison that turns it into the export's true.
    if (kind == 3)
        return s->CreatePortMappingServer(server, port, user, second) == 0;
    return true;
}

bool OVREL_AudioEnableSend(int realHandle, bool enable)
{
    return S()->AudioEnableSend(realHandle, enable);
}

// Goes to the vendor module directly and fetches no session. The module is loaded first if that
// has not been tried yet.
void OVREL_CancelLogins(bool cancel)
{
    VendorCancelLogins(cancel);
}

// Needs no instance, so asking for the error does not fetch a session.
int OVREL_GetLastError(void)
{
    return CDeviceSession::LastStartFailure();
}

int OVREL_SetConfigOverNet(int kind, int channel, const void *buffer, int size, int waitMs)
{
    (void)channel;
    (void)waitMs;
    if (kind == 1)
        kind = 20;
    (void)kind;
    return S()->SetConfigOverNet(buffer, size);
}

void OVREL_SetLogCallBack(OVREL_LOG_CALLBACK callback, void *user)
{
    // The adapter's log lines are its tunnel client's; the levels are the same numbers.
    static_assert(OVREL_LOG_ERROR == P2P_LOG_ERROR && OVREL_LOG_WARNING == P2P_LOG_WARNING &&
                      OVREL_LOG_DEBUG == P2P_LOG_DEBUG,
                  "one set of log levels");
    // Levels reach the client's callback untranslated, which is why the assertion above must stop
    // the build if the two sets of numbers drift apart.
    P2P_SetLogHook(callback, user);
}

} // extern "C"
