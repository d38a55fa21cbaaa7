#pragma once
// The function table over one loaded net library (the Ovrel_ family). The models, the LAN
// search and the stream sessions call a device library only through this class, so one client
// works with any library of the family, also one that lacks some exports: a missing export
// behaves like a call that failed (0 or false) and nothing is called.
//
// Every export is resolved once, when the object is built; after that the object is never
// changed, so its methods may be called from any thread without a lock. Arguments go to the
// library exactly as given: handles, pointers and sizes are the caller's affair.
//
// Calls whose result the operator may want to see when something goes wrong (login, streams,
// talk, playback, record query, network change) write "--------<result>" to the standard
// output after the library answered.
#include "OvrelSDK.h"
#include "OvrelSDKCancel.h"
#include "OvrelSDKError.h"

class CNetSdk
{
public:
    // Stores the factory code and the module, resolves the exports and initialises the library
    // with its factory code (the result does not matter: a library that fails or lacks its
    // init is still used as far as its other exports allow).
    CNetSdk(int fac, void *module);
    CNetSdk(const CNetSdk &) = delete;
    CNetSdk &operator=(const CNetSdk &) = delete;

    // The address of an export of a loaded library, or null (also for a null module).
    static void *ResolveExport(void *module, const char *name);

    int GetFac() const { return m_fac; }
    void *GetModule() const { return m_module; }
    bool IsInitialised() const { return m_initialised; }

    bool InitSDK(int fac) const;
    void UnInitSDK() const;
    int LoginDevice(const char *address, int port, const char *user, const char *password,
                    DEVICE_LOGIN_RESULT *result, int loginType) const;
    void Logout(int loginHandle) const;
    int StartRealPlay(int loginHandle, int channel, int streamType, int reserved,
                      STREAM_DATA_CALLBACK callback, void *user, int *error) const;
    int StopRealPlay(int realHandle, int loginHandle, int channel) const;
    int StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *format, TALK_DATA_CALLBACK callback,
                  void *user) const;
    bool StopTalk(int talkHandle, int reserved) const;
    int SendTalkData(int talkHandle, const char *packet, int length) const;
    bool GetDevConfig(int loginHandle, int command, int channel, void *inParam, void *outBuffer,
                      int waitMs, int subIndex, bool raw) const;
    bool SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer, int subIndex,
                      bool raw) const;
    bool MakeKeyFrame(int loginHandle, int channel, int streamType) const;
    bool SendPtzCtrl(int loginHandle, int channel, int ptzCommand, const PTZ_PARAM *param,
                     void *out, int mode, bool flag) const;
    int QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK callback,
                        void *user) const;
    int PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                             PLAYBACK_POS_CALLBACK posCallback, STREAM_DATA_CALLBACK dataCallback,
                             void *user) const;
    int DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                             const char *saveFile, PLAYBACK_POS_CALLBACK posCallback,
                             void *user) const;
    int PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                       PLAYBACK_POS_CALLBACK posCallback, STREAM_DATA_CALLBACK dataCallback,
                       void *user, int reserved) const;
    bool PlaybackControl(int playHandle, int kind, int value, int reserved1, int reserved2) const;
    bool PausePlayback(int playHandle, int reserved1, int reserved2, bool pause) const;
    bool StopPlayback(int playHandle, int reserved1, int reserved2) const;
    bool StopDownLoad(int downloadHandle, int reserved1, int reserved2) const;
    bool SeekPlayBack(int playHandle, int offset, int position, int reserved1, int reserved2) const;
    bool SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs) const;
    void SetMessageCallback(int kind, void *callback, void *user) const;
    // True when the device took the time.
    bool SynDeviceTime(int loginHandle) const;
    bool IoControl(int loginHandle, int kind, void *param, int size) const;
    bool InitP2PServerAddress(const char *server, int port, const char *user, const char *second,
                              int kind) const;
    int SetConfigOverNet(int kind, int channel, const void *buffer, int size, int waitMs) const;
    bool AudioEnableSend(int realHandle, bool enable) const;
    // While cancel is true the library's logins under way give up and new ones fail (a library
    // without the export ignores it): a shut-down does not wait for devices that never answer.
    void CancelLogins(bool cancel) const;
    // Why the calling thread's last start of a playback or download failed (OVREL_ERR_), asked
    // right after the start on the same thread; kStartFailureUnknown from a library that does not
    // tell.
    static constexpr int kStartFailureUnknown = -1;
    int LastStartFailure() const;

private:
    struct Exports
    {
        PFN_Ovrel_InitSDK InitSDK = nullptr;
        PFN_Ovrel_UnInitSDK UnInitSDK = nullptr;
        PFN_Ovrel_LoginDevice LoginDevice = nullptr;
        PFN_Ovrel_Logout Logout = nullptr;
        PFN_Ovrel_StartRealPlay StartRealPlay = nullptr;
        PFN_Ovrel_StopRealPlay StopRealPlay = nullptr;
        PFN_Ovrel_StartTalk StartTalk = nullptr;
        PFN_Ovrel_StopTalk StopTalk = nullptr;
        PFN_Ovrel_SendTalkData SendTalkData = nullptr;
        PFN_Ovrel_GetDevConfig GetDevConfig = nullptr;
        PFN_Ovrel_SetDevConfig SetDevConfig = nullptr;
        PFN_Ovrel_MakeKeyFrame MakeKeyFrame = nullptr;
        PFN_Ovrel_SendPtzCtrl SendPtzCtrl = nullptr;
        PFN_Ovrel_QueryRecrodFile QueryRecrodFile = nullptr;
        PFN_Ovrel_PlaybackByRecordFile PlaybackByRecordFile = nullptr;
        PFN_Ovrel_DownLoadByRecordFile DownLoadByRecordFile = nullptr;
        PFN_Ovrel_PlaybackByTime PlaybackByTime = nullptr;
        PFN_Ovrel_PlaybackControl PlaybackControl = nullptr;
        PFN_Ovrel_PausePlayback PausePlayback = nullptr;
        PFN_Ovrel_StopPlayback StopPlayback = nullptr;
        PFN_Ovrel_StopDownLoad StopDownLoad = nullptr;
        PFN_Ovrel_SeekPlayBack SeekPlayBack = nullptr;
        PFN_Ovrel_SearchDevice SearchDevice = nullptr;
        PFN_Ovrel_SetMessageCallback SetMessageCallback = nullptr;
        PFN_Ovrel_SynDeviceTime SynDeviceTime = nullptr;
        PFN_Ovrel_IoControl IoControl = nullptr;
        PFN_OVREL_InitP2PServerAddress InitP2PServerAddress = nullptr;
        PFN_OVREL_SetConfigOverNet SetConfigOverNet = nullptr;
        PFN_OVREL_AudioEnableSend AudioEnableSend = nullptr;
        PFN_OVREL_CancelLogins CancelLogins = nullptr;
        PFN_OVREL_GetLastError GetLastError = nullptr;
    };

    void *m_module;
    int m_fac;
    bool m_initialised = false;
    Exports m_fn;
};
