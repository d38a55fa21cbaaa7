// CDeviceSession: the adapter's single process-wide object behind the Ovrel_ exports. It drives
// the vendor network module, keeps the live-stream callbacks, the channel-state blocks and the
// login records of relayed logins, and forwards device messages and disconnections.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "AdapterThread.h"
#include "OvrelSDK.h"
#include "kestrin.h"

// Six rows of 32 channel state bytes: 0 motion, 1 alarm input, 2 video loss, 3 tamper, 4-5 unused.
struct CHANNEL_STATE_BLOCK
{
    uint8_t rows[6][32];
};
static_assert(sizeof(CHANNEL_STATE_BLOCK) == 192, "CHANNEL_STATE_BLOCK size");

// The record of a relayed (tunnel or port-mapped) login, kept per device ID text.
struct LOGIN_RECORD
{
    char deviceId[64];
    int32_t loginHandle;
    int32_t localPort;
    int32_t routeState; // -24 nothing resolved, -1 mapping failed, 0 port mapped, 1 resolved
    int32_t loginType;  // 3 for a port-mapped login, 2 for one through a tunnel port, else 0
    int32_t via;        // 1 the device's published address, 0 a tunnel port
    int32_t retry;
};
static_assert(sizeof(LOGIN_RECORD) == 88, "LOGIN_RECORD size");

// A fresh login record: empty ID, no handle, no port, nothing resolved.
LOGIN_RECORD NewLoginRecord();

class CDeviceSession
{
public:
    static CDeviceSession *GetInstance();
    static void ReleaseInstance();

    bool InitSDK(int fac);
    void UnInitSDK();
    void SetMessageCallback(int kind, void *callback, void *user);

    // Login and logout.
    int LoginDevice(const char *address, int port, const char *user, const char *password,
                    DEVICE_LOGIN_RESULT *result, int loginType);
    bool Logout(int loginHandle);
    bool InitP2PServer(const char *server, int port, const char *second);
    int CreatePortMappingServer(const char *server, int port, const char *user,
                                const char *password);
    // Maps a local port to the device (0, the port in *port), returns the record's login handle
    // when the device is logged in already, 1 on failure.
    int AddMappedPort(const char *deviceId, int *port, LOGIN_RECORD *record);
    // For a resolved record: its login handle when it has one, else 127.0.0.1 and its local port
    // written out and 0. An unresolved record gives 0 and writes nothing. address holds 64 bytes.
    int GetMappedAddress(const char *deviceId, char *address, int *port,
                         const LOGIN_RECORD *record);
    // Maps a device ID to an address through the tunnel client: 0 with the address (64 bytes) and
    // port written (the device's published address, *direct true, or 127.0.0.1 and a tunnel port),
    // the record's login handle when it is logged in already, 1 on failure.
    int ResolveP2PAddress(const char *deviceId, char *address, int *port, bool *direct,
                          LOGIN_RECORD *record);

    // Login records.
    int FindLoginByName(const std::string &deviceId, LOGIN_RECORD *out);
    int FindLoginByHandle(int loginHandle, LOGIN_RECORD *out);
    void StoreLogin(const std::string &deviceId, const LOGIN_RECORD &record);

    // Live streams, key frame, talk and audio sending.
    int StartRealPlay(int loginHandle, int channel, int streamType, int reserved,
                      STREAM_DATA_CALLBACK cb, void *user, int *error);
    int StopRealPlay(int realHandle);
    void OnStreamData(int realHandle, int dataType, const char *data, int length);
    bool MakeKeyFrame(int loginHandle, int channel, int streamType);
    int StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *format, TALK_DATA_CALLBACK cb,
                  void *user);
    bool StopTalk(int talkHandle);
    int SendTalkData(int talkHandle, const char *packet, int length);
    bool AudioEnableSend(int realHandle, bool enable);

    // Device messages.
    void OnDeviceMessage(int loginHandle, const NET_ALARM_MSG *msg);
    bool GetChannelStates(int loginHandle, CHANNEL_STATE_BLOCK *out);
    void SetChannelStates(int loginHandle, const CHANNEL_STATE_BLOCK &block);

    // Configuration records.
    bool GetDevConfig(int loginHandle, int command, int channel, void *inParam, void *outBuffer,
                      int waitMs, int subIndex, bool raw);
    bool SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer, int subIndex,
                      bool raw);

    // Record query, playback and download.
    int QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK cb, void *user);
    int PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                             PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb, void *user);
    int PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                       PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb, void *user);
    int DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                             const char *saveFile, PLAYBACK_POS_CALLBACK posCb, void *user);
    // Why the calling thread's last start of the three above failed (OVREL_ERR_; none after one
    // that succeeded).
    static int LastStartFailure();
    bool PlaybackControl(int playHandle, int kind, int value);
    bool PausePlayback(int playHandle, bool pause);
    bool SeekPlayBack(int playHandle, int offset, int position);
    bool StopPlayback(int playHandle);
    bool StopDownLoad(int downloadHandle);

    // PTZ, device search, time sync, I/O control, settings over the LAN.
    bool SendPtzCtrl(int loginHandle, int ptzCommand, int channel, const PTZ_PARAM *param);
    bool SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs);
    bool SynDeviceTime(int loginHandle);
    bool IoControl(int loginHandle, int kind, void *param, int size);
    int SetConfigOverNet(const void *buffer, int size);

    int FactoryCode() const { return m_factoryCode; }

    // The record-query thread's work (user = a query copy the thread owns).
    static int RecordQueryThread(void *query);

    // Vendor callbacks; user = the session.
    static void DisconnectThunk(int loginHandle, int a, int b, void *session);
    static int MessageThunk(int loginHandle, const NET_ALARM_MSG *msg, int length, void *session);
    static int StreamDataThunk(int realHandle, const NET_FRAME *frame, void *session);

private:
    struct StreamTarget
    {
        STREAM_DATA_CALLBACK callback;
        void *user;
    };

    CDeviceSession() = default;
    ~CDeviceSession() = default;
    CDeviceSession(const CDeviceSession &) = delete;
    CDeviceSession &operator=(const CDeviceSession &) = delete;

    std::mutex m_streamLock;
    DEVICE_MESSAGE_CALLBACK m_messageCallback = nullptr;
    void *m_messageUser = nullptr;
    std::map<int, StreamTarget> m_streams;
    std::mutex m_stateLock;
    std::map<int, CHANNEL_STATE_BLOCK> m_states;
    std::mutex m_loginLock;
    std::map<std::string, LOGIN_RECORD> m_logins;
    CMyThread m_queryThread;
    DEVICE_DISCONNECT_CALLBACK m_disconnectCallback = nullptr;
    void *m_disconnectUser = nullptr;
    int m_factoryCode = 0;
    std::atomic<int> m_firmwareFlag{-1}; // configuration command 50: set once per session
    char m_p2pServer[256] = {};
    int m_p2pPort = 0;
    char m_p2pSecond[256] = {};
    bool m_p2pStarted = false;
    char m_mapServer[256] = {};
    int m_mapPort = 0;
    char m_mapUser[64] = {};
    char m_mapPassword[64] = {};
    void *m_mapHandle = nullptr;

    // The two client callback pairs are read on vendor threads while the client may replace them.
    std::mutex m_callbackLock;
};
