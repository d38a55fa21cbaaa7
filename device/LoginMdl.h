#pragma once
// The login model: keeps the managed devices logged in.
//
// It logs a device in on request (CMD_LOGIN_DEVICE), keeps a retry queue of devices that are
// not logged in and works one entry of it per second on its own thread, logs devices out,
// follows devices being added, changed and deleted, receives the device libraries' messages
// and disconnections, turns per-channel alarm states into alarm start and end events, ends
// motion alarms that the device does not end itself, and reports login states to the GUI.
//
// Retry schedule: one queue entry is visited per second. An entry is tried on its first three
// visits; after three failures it is tried on its 6th visit and then on every 5th (11th, 16th
// ...), so a lost device costs the queue little while the others keep their turns.
//
// Alarms: a start is sent for every change to a non-zero state. Motion alarms end 10 s after
// their last start: an earlier end from the device is held back and the expiry thread sends it
// once the 10 s have passed. Every other kind ends when the device reports it ended. Every end
// is sent once.
//
// The retry and expiry schedules run on the process clock (Clock()), so tests can move them.
//
// Threads: the model's own thread (requests and notifications), the retry thread, the message
// thread, the expiry thread, and the libraries' callback threads. Lock order: the retry mutex
// may be held while the status mutex is taken, never the other way; the message mutex is never
// held together with another of these. Notifications only append to the hub's queue.
#include "OvrelSDK.h"
#include "device/ProcessBase.h"

#include <QMutex>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

class CMyThread;
class CNetSdk;
class CSdkManager;
struct DDNS_QUERY_RESULT;

// One device waiting for a login.
struct LOGIN_RETRY_ENTRY
{
    int nDevId = 0;
    int nTries = 0; // failed attempts, counted up to 3 and kept there
    int nTick = 0;  // 0 for a new entry, then 1..5, 1..5 ... once per visit without a login
};

// Alarm kinds of a device message (DEVICE_MESSAGE_TYPE), equal to the alarm type of the events.
enum {
    ALARM_TYPE_INPUT = 0,
    ALARM_TYPE_MOTION = 1,
    ALARM_TYPE_VIDEO_SHELTER = 2,
    ALARM_TYPE_VIDEO_LOSS = 3,
    ALARM_TYPE_DISK_FULL = 4,
    ALARM_TYPE_DISK_ERROR = 5
};

// One queued device message.
struct DEVICE_MESSAGE_RECORD
{
    int nDevId = 0;
    int nLoginHandle = 0;
    int nType = 0;
    char states[256] = {}; // one state byte per channel; the first nLength are set
    int nLength = 0;
};

enum { ALARM_CHANNELS = 32 };

// The alarm state of one kind, per channel.
struct ALARM_STATE_GROUP
{
    uint8_t state[ALARM_CHANNELS];
    uint32_t startTime[ALARM_CHANNELS]; // time_t of the last start
    uint8_t endReported[ALARM_CHANNELS];
};

// The alarm state of one logged-in device.
struct DEVICE_ALARM_STATUS
{
    ALARM_STATE_GROUP alarmIn;      // type 0
    ALARM_STATE_GROUP motion;       // type 1 (its end-reported flags are not used)
    ALARM_STATE_GROUP videoLoss;    // type 3
    ALARM_STATE_GROUP videoShelter; // type 2
    ALARM_STATE_GROUP diskError;    // type 5
    uint32_t diskFullState;         // type 4, one value for the device
    uint32_t diskFullStartTime;
    uint8_t diskFullEndReported;
    int nDevId;
};

class CLoginDeviceMdl : public CProcessBase
{
public:
    // sdk: the libraries to work with (null: CSdkManager::GetInstance()). Registers the
    // callbacks on every loaded net library and starts the retry, message and expiry threads.
    explicit CLoginDeviceMdl(CProcessBase *hub, CSdkManager *sdk = nullptr);
    // Takes the callbacks back, stops the three threads and the model's own thread, and logs
    // every device with a login handle out through its library.
    ~CLoginDeviceMdl() override;

    int DealWithOneRequest(MODEL_MESSAGE *message) override;
    int HandleNotify(MODEL_MESSAGE *message) override;

    // 0 logged in now, 1 was already online, -1 nothing to log in with (no record, no
    // library), -2 the login failed. *changed: the channel counts differ from the stored ones.
    int Login(long deviceId, bool *changed);
    // loginHandle 0: a normal logout. Else third value 13: log out to log in again (state 3,
    // queued for a retry); any other third value: the device was deleted and the third value
    // is its factory code. 0, or -1 when there was nothing to work with.
    int Logout(long deviceId, int loginHandle, int third);
    // Logs out every device of the store that has a login handle (handles and states stay).
    void LogoutAll();

    void OnDeviceDisconnected(int loginHandle);
    void OnDeviceMessage(int loginHandle, int type, const char *states, int length);

    // Posts an event head from the login model to destination.
    void SendEvent(const MODEL_MESSAGE_HEAD &event, int destination);
    void SendDeviceState(long deviceId, int destination, int value);
    void SendAlarm(long deviceId, int type, int channel, int64_t time, int state);

    static void GetAlarmHoldTime(long deviceId, int alarmType, int *seconds);
    static int LoginTypeToSdk(int storeLoginType);
    static void RecordFailure(LOGIN_RETRY_ENTRY *entry);
    // Whether a visit tries the entry (else it only counts the visit).
    static bool IsDueForTry(const LOGIN_RETRY_ENTRY &entry);

    // --- for tests ---
    // Completed visits of the retry loop and passes of the expiry loop. A count is raised once
    // the loop has chosen the clock time of its next round, so a test that saw count n and then
    // moves the clock by a second gets round n + 1.
    int RetryVisitCount() const { return m_nRetryVisits.load(); }
    int ExpiryPassCount() const { return m_nExpiryPasses.load(); }
    // Waits (real time, bounded) until the count reaches n.
    bool WaitForRetryVisits(int n, int timeoutMs) const;
    bool WaitForExpiryPasses(int n, int timeoutMs) const;
    // Waits until every queued device message has been handled.
    bool WaitForMessagesHandled(int timeoutMs) const;
    // Device ids of the retry queue, front first.
    std::deque<LOGIN_RETRY_ENTRY> RetryQueue() const;
    bool HasAlarmStatus(long deviceId) const;

private:
    static int RetryThreadMain(void *self);
    static int MessageThreadMain(void *self);
    static int ExpiryThreadMain(void *self);
    static void DisconnectCallback(int loginHandle, int a, int b, void *user);
    static void MessageCallback(int loginHandle, int type, const char *states, int length,
                                void *user);

    void RetryLoop();
    void RetryVisit();
    void MessageLoop();
    // One message: false when the queue was empty.
    bool MessagePass();
    void ExpiryLoop();
    void ExpiryPass();
    void MergeAlarmStates(long deviceId, int type, const DEVICE_MESSAGE_RECORD &record,
                          uint8_t *state, uint32_t *startTime, uint8_t *endReported, int count);
    int HandelLoginDevice(MODEL_MESSAGE *message);

    // Waits until the process clock has moved ms past the time of the call, or stop is set.
    void SleepOnClock(int ms, const std::atomic<bool> &stop, std::atomic<int> &roundCounter);
    bool WaitForCount(const std::atomic<int> &counter, int n, int timeoutMs) const;
    // The retry entry of a device; the caller holds the retry mutex.
    std::deque<LOGIN_RETRY_ENTRY>::iterator FindRetryEntry(long deviceId);
    // Appends a new entry for the device unless it has one; takes the retry mutex.
    void QueueForRetry(long deviceId);
    void ResetAlarmStatus(long deviceId);
    void SetCallbacks(bool on);
    // Waits for a worker thread that was told to stop.
    void JoinThread(CMyThread *thread);
    CNetSdk *NetSdk(int fac) const;

    CSdkManager *m_pSdk;

    CMyThread *m_pRetryThread;
    std::deque<LOGIN_RETRY_ENTRY> m_retryQueue;
    mutable QMutex m_retryMutex;
    std::atomic<bool> m_bRetryStop{false};

    CMyThread *m_pMessageThread;
    std::deque<DEVICE_MESSAGE_RECORD> m_messageQueue;
    mutable std::mutex m_messageMutex;
    mutable std::condition_variable m_messageCond;
    int m_nMessagesInHand = 0; // taken from the queue and not yet handled (message mutex)
    std::atomic<bool> m_bMessageStop{false};

    mutable QMutex m_statusMutex;
    std::map<long, DEVICE_ALARM_STATUS> m_statusMap;

    std::atomic<bool> m_bExpiryStop{false};
    CMyThread *m_pExpiryThread;

    // Wakes the retry and expiry loops early when they are to stop.
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;

    std::mutex m_exitMutex;

    std::atomic<int> m_nRetryVisits{0};
    std::atomic<int> m_nExpiryPasses{0};
    mutable std::mutex m_countMutex;
    mutable std::condition_variable m_countCond;
};
