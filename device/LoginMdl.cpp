/*
 * Keeps devices logged in and turns what the network libraries report into events for the GUI.
 * Devices waiting for a login stand in a retry queue that one thread visits about once a second; a
 * login request, handled on the model's own thread, can jump that queue. Library callbacks mark a
 * lost device or queue its alarm states. A second thread merges those states into one status entry
 * per device, and a third ends motion alarms whose hold time is over. Logins run under the retry
 * mutex, while the alarm status has a mutex of its own.
 */
#include "device/LoginMdl.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "app/Clock.h"
#include "device/AdapterLoginType.h"
#include "device/DDNSClient.h"
#include "store/DataCenter.h"
#include "app/MyThread.h"
#include "device/NetSdk.h"
#include "device/RecordLogin.h"
#include "device/SdkManager.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/DeviceMessages.h"
#include "store/StoreText.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <shared_mutex>
#include <vector>

namespace {

constexpr int kRoundMs = 1000;   // one retry visit, one expiry pass per second
constexpr int kClockPollMs = 10; // how often a waiting loop looks at the clock
constexpr int kMessageIdleWaitMs = 1000;
constexpr int kAlarmHoldSeconds = 10;
constexpr int kMaxRetryTries = 3;
constexpr int kRetryTickCycle = 5;
constexpr int kInheritPriority = static_cast<int>(QThread::InheritPriority);

// Models whose callbacks may run. A library may already be inside a callback when the model
// takes its callbacks back, so a callback runs only under the shared lock and only for a model
// still listed; the destructor unlists the model under the exclusive lock, which waits for the
// callbacks in progress.
std::shared_mutex g_liveLock;
// The pointers are compared, not followed, so a callback can look up a user value whose model is
// already gone.
std::set<const void *> g_liveModels;

// strnlen stops at the end of the field, so text that fills it to the last byte without a
// terminator is not read past its end.
QString FieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

} // namespace

// The model is listed before the libraries learn of it; otherwise a callback arriving at once
// would find it unlisted and be dropped. Alarm states that come in before the message thread runs
// wait in m_messageQueue.
CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase *hub, CSdkManager *sdk)
    : CProcessBase(hub, false), m_pSdk(sdk ? sdk : CSdkManager::GetInstance()),
      m_pRetryThread(new CMyThread), m_pMessageThread(new CMyThread), m_pExpiryThread(new CMyThread)
{
    {
        std::unique_lock<std::shared_mutex> lock(g_liveLock);
        g_liveModels.insert(this);
    }
    SetCallbacks(true);
    m_pRetryThread->SetThreadFunction(&CLoginDeviceMdl::RetryThreadMain, this);
    m_pMessageThread->SetThreadFunction(&CLoginDeviceMdl::MessageThreadMain, this);
    m_pExpiryThread->SetThreadFunction(&CLoginDeviceMdl::ExpiryThreadMain, this);
    m_pRetryThread->start(static_cast<QThread::Priority>(kInheritPriority));
    m_pMessageThread->start(static_cast<QThread::Priority>(kInheritPriority));
    m_pExpiryThread->start(static_cast<QThread::Priority>(kInheritPriority));
}

// Callbacks go first, so that the libraries add nothing new. Each helper thread is then told to
// stop and waited for in turn, and the model's own thread follows. The remaining logins are closed
// last, when none of these threads is left to open another.
CLoginDeviceMdl::~CLoginDeviceMdl()
{
    SetCallbacks(false);
    {
        std::unique_lock<std::shared_mutex> lock(g_liveLock);
        g_liveModels.erase(this);
    }
    {
        // SleepOnClock holds this mutex between testing the flag and waiting. A flag set without
        // it could fall into that gap, and the notification would be missed until the wait runs
        // out.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_bRetryStop = true;
    }
    m_sleepCond.notify_all();
    JoinThread(m_pRetryThread);
    {
        std::lock_guard<std::mutex> lock(m_messageMutex);
        m_bMessageStop = true;
    }
    m_messageCond.notify_all();
    JoinThread(m_pMessageThread);
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_bExpiryStop = true;
    }
    m_sleepCond.notify_all();
    JoinThread(m_pExpiryThread);
    // The model's own thread runs the handlers that use everything below.
    StopProcess(-1);
    LogoutAll();
    delete m_pRetryThread;
    delete m_pMessageThread;
    delete m_pExpiryThread;
}

// Null when there is no manager or no library for the factory code; callers test for it.
CNetSdk *CLoginDeviceMdl::NetSdk(int fac) const
{
    return m_pSdk ? m_pSdk->GetNetSdk(fac) : nullptr;
}

// Registers both callbacks with each library the manager supplies, or clears them with a null
// function and user value. The user value is this model, which the static callbacks look up in
// g_liveModels before using it.
void CLoginDeviceMdl::SetCallbacks(bool on)
{
    if (!m_pSdk)
        return;
    // By the factory list rather than the manager's cursor: another thread may be iterating.
    for (const auto &entry : m_pSdk->GetNetSdkInfos()) {
        CNetSdk *sdk = m_pSdk->GetNetSdk(entry.first);
        if (!sdk)
            continue;
        sdk->SetMessageCallback(MESSAGE_CALLBACK_DISCONNECT,
                                on ? reinterpret_cast<void *>(&CLoginDeviceMdl::DisconnectCallback)
                                   : nullptr,
                                on ? this : nullptr);
        sdk->SetMessageCallback(MESSAGE_CALLBACK_DEVICE_MESSAGE,
                                on ? reinterpret_cast<void *>(&CLoginDeviceMdl::MessageCallback)
                                   : nullptr,
                                on ? this : nullptr);
    }
}

// ------------------------------------------------------------------------------------------
// Small helpers
// ------------------------------------------------------------------------------------------

void CLoginDeviceMdl::GetAlarmHoldTime(long, int, int *seconds)
{
    // The hold is the same for all devices and alarm types. MergeAlarmStates and ExpiryPass both
    // ask here, so they agree on when a motion alarm may end.
    if (seconds)
        *seconds = kAlarmHoldSeconds;
}

int CLoginDeviceMdl::LoginTypeToSdk(int storeLoginType)
{
    return AdapterLoginType(storeLoginType);
}

// Counts a visit that left the device logged out, including one skipped as not due. nTries stops
// at 3, while nTick runs up to 5 and then starts again at 1.
void CLoginDeviceMdl::RecordFailure(LOGIN_RETRY_ENTRY *entry)
{
    entry->nTries = std::min(entry->nTries + 1, kMaxRetryTries);
    entry->nTick += 1;
    if (entry->nTick > kRetryTickCycle)
        entry->nTick = 1;
}

// An entry starting at 0 and 0 is tried on visits 1, 2 and 3, which leaves nTries at 3 and nTick
// at 3. Visits 4 and 5 only move nTick to 5, visit 6 tries again, and a failure there wraps nTick
// to 1. The next try is visit 11, so a device that stays unreachable costs a login attempt on
// every fifth visit.
bool CLoginDeviceMdl::IsDueForTry(const LOGIN_RETRY_ENTRY &entry)
{
    return entry.nTries < kMaxRetryTries || entry.nTick % kRetryTickCycle == 0;
}

// The caller holds m_retryMutex, and for as long as it uses the iterator.
std::deque<LOGIN_RETRY_ENTRY>::iterator CLoginDeviceMdl::FindRetryEntry(long deviceId)
{
    return std::find_if(m_retryQueue.begin(), m_retryQueue.end(),
                        [deviceId](const LOGIN_RETRY_ENTRY &e) { return e.nDevId == deviceId; });
}

// Takes the retry mutex itself, so it must not be called from Login, which runs with that mutex
// held.
void CLoginDeviceMdl::QueueForRetry(long deviceId)
{
    QMutexLocker lock(&m_retryMutex);
    // A device is in the queue at most once.
    if (FindRetryEntry(deviceId) != m_retryQueue.end())
        return;
    LOGIN_RETRY_ENTRY entry;
    entry.nDevId = static_cast<int>(deviceId);
    m_retryQueue.push_back(entry);
}

// Clears the states without sending alarm ends. The entry stays in the map, zeroed, and a device
// without one does not get one here.
void CLoginDeviceMdl::ResetAlarmStatus(long deviceId)
{
    QMutexLocker lock(&m_statusMutex);
    auto it = m_statusMap.find(deviceId);
    if (it == m_statusMap.end())
        return;
    std::memset(&it->second, 0, sizeof it->second);
    it->second.nDevId = static_cast<int>(deviceId);
}

void CLoginDeviceMdl::SendEvent(const MODEL_MESSAGE_HEAD &event, int destination)
{
    MODEL_MESSAGE m{};
    static_cast<MODEL_MESSAGE_HEAD &>(m) = event;
    m.source = MODULE_LOGIN;
    m.destination = destination;
    PostMessage(&m);
}

// The value travels as lostLoginHandle: 0 after a login or logout, and the old handle when a
// connection was lost or the device's settings changed.
void CLoginDeviceMdl::SendDeviceState(long deviceId, int destination, int value)
{
    DeviceStateEvent ev;
    ev.deviceId = static_cast<int>(deviceId);
    ev.lostLoginHandle = value;
    SendEvent(ev.Encode(), destination);
}

// State 1 reports the start of an alarm and 0 its end; time is in seconds since the epoch.
void CLoginDeviceMdl::SendAlarm(long deviceId, int type, int channel, int64_t time, int state)
{
    DeviceAlarmEvent ev;
    ev.deviceId = static_cast<int>(deviceId);
    ev.alarmType = type;
    ev.channel = channel;
    ev.time = time;
    ev.state = state;
    SendEvent(ev.Encode(), MODULE_GUI);
}

// ------------------------------------------------------------------------------------------
// Login and logout
// ------------------------------------------------------------------------------------------

int CLoginDeviceMdl::Login(long deviceId, bool *changed)
{
    // Returns 0 after a new login, 1 if the device was online already, -1 without a record or net
    // library, and -2 if the address query or the login failed. RetryVisit drops a device on -1
    // but keeps it on -2, so the two must stay distinct. Both callers hold the retry mutex
    // throughout, which also keeps logins from overlapping.
    CORVANE_ASSERT_NOT_GUI_THREAD();
    bool changedCounts = false;
    if (changed)
        *changed = false;
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef record = store ? store->GetDevice(deviceId) : CDeviceRef();
    if (!record)
        return -1;
    // Other threads update the shared record (the device page, the lookups): its fields are
    // read and written under the store lock, the network work runs on a copy.
    DEVICE_INFO device;
    {
        CDeviceInfoLocker lock(store);
        device.Assign(*record);
    }
    const int sdkLoginType = LoginTypeToSdk(device.bIp);

    // A device known by its serial has no fixed address, so the current one is queried before each
    // login.
    if (device.bIp == LOGIN_TYPE_SERIAL) {
        DDNS_QUERY_RESULT answer;
        std::memset(&answer, 0, sizeof answer);
        int error = 0;
        // The extra zero byte ends the string even if the field is filled completely; the address
        // buffer below does the same.
        char serial[sizeof device.MAC + 1] = {};
        std::memcpy(serial, device.MAC, sizeof device.MAC);
        if (!CDDNSClient::GetInstance()->QueryDeviceAddress(serial, &answer, &error)) {
            return -2;
        }
        char address[sizeof answer.address + 1] = {};
        std::memcpy(address, answer.address, sizeof answer.address);
        // The default port applies only when the answer names no port at all. Ports 0, 0, 0 with
        // default 9000 give 9000; web 80 with device 9001 gives 9001.
        const int port = (answer.webPort == 0 && answer.devicePort == 0 && answer.mediaPort == 0)
                             ? answer.defaultPort
                             : answer.devicePort;
        // The address goes into the local copy, which this login uses, and into the shared record,
        // which other threads read. The store lock is taken only for the second and is not held
        // during the query.
        StoreSetText(device.Adress, address);
        device.Port = port;
        CDeviceInfoLocker lock(store);
        StoreSetText(record->Adress, address);
        record->Port = port;
    }

    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk) {
        qCWarning(lcLogin) << "no net library for factory code" << device.DevFac;
        return -1;
    }
    // A second login would overwrite the handle in the record, and the first session could then no
    // longer be logged out.
    if (store->GetDeviceState(deviceId) == DEVICE_STATE_ONLINE) {
        return 1;
    }

    DEVICE_LOGIN_RESULT result;
    const int handle = LoginWithRecord(sdk, device, sdkLoginType, &result);
    if (handle == 0) {
        return -2;
    }

    // Compared with the copy taken at the start, because the record is overwritten next. Only
    // these two counts raise the change event; the other fields are updated silently.
    changedCounts =
        result.totalChannel != device.TotalChannel || result.alarmChannel != device.AlarmChannel;
    {
        CDeviceInfoLocker lock(store);
        record->TotalChannel = result.totalChannel;
        record->AlarmChannel = result.alarmChannel;
        record->AlarmOutChannel = result.countB;
        record->ExtChannel = result.countC;
        record->DigitChannel = result.digitChannel;
        record->TalkChannel = result.countD;
        record->DevType = result.devType;
        record->LoginByte32 = result.byte32;
        record->LoginByte33 = result.byte33;
    }

    // Names and talk formats are a convenience: the login stands without them.
    auto *names = new CHANNEL_NAME_TABLE;
    // Zeroed first, so entries the library leaves untouched are stored as empty.
    std::memset(names, 0, sizeof *names);
    if (sdk->GetDevConfig(handle, DEV_CONFIG_CHANNEL_NAME, -1, nullptr, names, -1, 0, false))
        store->SetChannelNameTable(deviceId, names);
    delete names;
    auto *formats = new TALK_AUDIO_FORMATS;
    std::memset(formats, 0, sizeof *formats);
    if (sdk->GetDevConfig(handle, DEV_CONFIG_TALK_FORMATS, -1, nullptr, formats, 1000, 0, false))
        store->SetTalkAudioFormats(deviceId, formats);
    delete formats;

    {
        // The handle is stored before the state turns online, so whoever sees an online device
        // also finds its handle.
        CDeviceInfoLocker lock(store);
        record->LoginHandle = handle;
    }
    store->SetDeviceState(deviceId, DEVICE_STATE_ONLINE);
    {
        // Each login starts with a clean status entry, so an alarm still active on the device is
        // reported as a new start. The retry mutex is already held here: a path that needs both
        // mutexes must take the retry mutex first.
        QMutexLocker lock(&m_statusMutex);
        DEVICE_ALARM_STATUS status;
        std::memset(&status, 0, sizeof status);
        status.nDevId = static_cast<int>(deviceId);
        m_statusMap[deviceId] = status;
    }
    if (changedCounts) {
        if (changed)
            *changed = true;
        DeviceInfoChangedEvent ev;
        ev.deviceId = static_cast<int>(deviceId);
        SendEvent(ev.Encode(), MODULE_GUI);
    }
    return 0;
}

// The arguments select one of three cases. A non-zero handle with a factory code closes the
// session of a deleted device, handle 0 logs a device out until further notice, and a non-zero
// handle with kForNewLogin closes the session and queues the device for another login.
int CLoginDeviceMdl::Logout(long deviceId, int loginHandle, int third)
{
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store)
        return -1;

    if (loginHandle != 0 && third != LogoutDeviceNotice::kForNewLogin) {
        // The device was deleted; the third value is its factory code.
        if (CNetSdk *sdk = NetSdk(third)) {
            // Works from the message alone, since the store may no longer have the record.
            sdk->Logout(loginHandle);
            qCDebug(lcLogin) << "deleted device logged out, handle" << loginHandle;
        }
        // Without the entry, MessagePass ignores alarm states of this device that are still
        // queued.
        QMutexLocker lock(&m_statusMutex);
        m_statusMap.erase(deviceId);
        return 0;
    }

    const CDeviceRef record = store->GetDevice(deviceId);
    if (!record)
        return -1;
    if (store->GetDeviceState(deviceId) == DEVICE_STATE_LOGGED_OUT) {
        return 0;
    }
    int fac;
    int recordHandle;
    QString address;
    {
        CDeviceInfoLocker lock(store);
        fac = record->DevFac;
        recordHandle = record->LoginHandle;
        address = FieldText(record->Adress, sizeof record->Adress);
    }
    CNetSdk *sdk = NetSdk(fac);

    if (loginHandle == 0) {
        if (sdk) {
            // A device that never got a handle has nothing to close, but it is still marked as
            // logged out and reported.
            if (recordHandle != 0)
                sdk->Logout(recordHandle);
            qCDebug(lcLogin).noquote()
                << QStringLiteral("device logged out, handle %1, %2").arg(loginHandle).arg(address);
            {
                CDeviceInfoLocker lock(store);
                record->LoginHandle = 0;
            }
            store->SetDeviceState(deviceId, DEVICE_STATE_LOGGED_OUT);
            SendDeviceState(deviceId, MODULE_GUI, 0);
            ResetAlarmStatus(deviceId);
        }
        return 0;
    }

    // Log out to log in again with the device's current settings.
    if (sdk && recordHandle != 0) {
        sdk->Logout(loginHandle);
        {
            CDeviceInfoLocker lock(store);
            record->LoginHandle = 0;
        }
        // The state has to leave online before the device is queued, because Login returns 1 for
        // an online device without logging in.
        store->SetDeviceState(deviceId, DEVICE_STATE_RECONNECT);
        store->SetDeviceChannelStates(deviceId, 0, 0, 0, 1);
        QueueForRetry(deviceId);
        ResetAlarmStatus(deviceId);
    }
    return 0;
}

// Closes the sessions only; handles and states in the store stay as they are. The destructor calls
// it once the model's threads have stopped.
void CLoginDeviceMdl::LogoutAll()
{
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store)
        return;
    // Collected under the store lock, logged out without it: a logout may take a while.
    std::vector<std::pair<int, int>> logins; // handle, factory code
    {
        CDeviceInfoLocker lock(store);
        for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice()) {
            if (d->LoginHandle != 0)
                logins.emplace_back(d->LoginHandle, d->DevFac);
        }
    }
    for (const auto &login : logins) {
        if (CNetSdk *sdk = NetSdk(login.second))
            sdk->Logout(login.first);
    }
}

// ------------------------------------------------------------------------------------------
// Requests and notifications
// ------------------------------------------------------------------------------------------

int CLoginDeviceMdl::DealWithOneRequest(MODEL_MESSAGE *message)
{
    // Other commands are refused with -1.
    if (message->command == CMD_LOGIN_DEVICE)
        return HandelLoginDevice(message);
    return -1;
}

int CLoginDeviceMdl::HandelLoginDevice(MODEL_MESSAGE *message)
{
    const long deviceId = LoginDeviceRequest::Decode(*message).deviceId;
    qCDebug(lcLogin) << "login asked for device" << deviceId;
    int result;
    {
        // Held through the whole login, so the retry thread cannot work on the same device
        // meanwhile. The entry is tried at once, without asking IsDueForTry, and a failure puts it
        // at the back of the queue with its counters moved on. A device that is not queued is not
        // logged in here: the result is 1 if it is online and -1 otherwise.
        QMutexLocker lock(&m_retryMutex);
        auto it = FindRetryEntry(deviceId);
        if (it != m_retryQueue.end()) {
            LOGIN_RETRY_ENTRY entry = *it;
            m_retryQueue.erase(it);
            bool changed = false;
            result = Login(deviceId, &changed);
            if (result < 0) {
                RecordFailure(&entry);
                m_retryQueue.push_back(entry);
            }
        } else {
            CDataCenter *store = CDataCenter::GetInstance();
            result = store && store->GetDeviceState(deviceId) == DEVICE_STATE_ONLINE ? 1 : -1;
        }
    }
    // A failed login returns its negative code and posts neither reply nor state from here.
    if (result != 0 && result != 1)
        return result;
    MODEL_MESSAGE reply{};
    MakeReply(message, &reply, 0);
    reply.result = result;
    PostMessage(&reply);
    SendDeviceState(deviceId, MODULE_GUI, 0);
    return 0;
}

int CLoginDeviceMdl::HandleNotify(MODEL_MESSAGE *message)
{
    switch (message->command) {
    case CMD_LOGOUT_DEVICE: {
        const LogoutDeviceNotice logout = LogoutDeviceNotice::Decode(*message);
        Logout(logout.deviceId, logout.loginHandle, logout.factoryCode);
        break;
    }
    case CMD_DEVICE_ADDED:
        // Only queues the device; the login happens on the retry thread, so this handler does not
        // wait for the network.
        QueueForRetry(DeviceAddedNotice::Decode(*message).deviceId);
        break;
    case CMD_DEVICE_DELETED: {
        const long deviceId = DeviceDeletedNotice::Decode(*message).deviceId;
        // Waits for a login in progress, which may put the device back in the queue when it fails.
        // Erasing after that leaves no entry behind.
        QMutexLocker lock(&m_retryMutex);
        auto it = FindRetryEntry(deviceId);
        if (it != m_retryQueue.end())
            m_retryQueue.erase(it);
        break;
    }
    case CMD_DEVICE_MODIFIED: {
        const long deviceId = DeviceModifiedNotice::Decode(*message).deviceId;
        QMutexLocker lock(&m_retryMutex);
        if (FindRetryEntry(deviceId) != m_retryQueue.end())
            break; // its next attempt uses the changed record
        CDataCenter *store = CDataCenter::GetInstance();
        DEVICE_INFO device;
        // A connected device is marked for reconnection and its present handle goes to the GUI.
        // The session is not closed here; that is done by Logout.
        if (store && store->CopyDeviceInfo(deviceId, &device) && device.LoginHandle != 0) {
            store->SetDeviceState(deviceId, DEVICE_STATE_RECONNECT);
            SendDeviceState(deviceId, MODULE_GUI, device.LoginHandle);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// ------------------------------------------------------------------------------------------
// Library callbacks
// ------------------------------------------------------------------------------------------

void CLoginDeviceMdl::DisconnectCallback(int loginHandle, int, int, void *user)
{
    if (!user)
        return;
    // Held during the whole handler, and the model's destructor waits for it. Handlers therefore
    // only update the store, post events and queue data, and must never destroy the model.
    std::shared_lock<std::shared_mutex> lock(g_liveLock);
    if (g_liveModels.count(user))
        static_cast<CLoginDeviceMdl *>(user)->OnDeviceDisconnected(loginHandle);
}

void CLoginDeviceMdl::MessageCallback(int loginHandle, int type, const char *states, int length,
                                      void *user)
{
    if (!user)
        return;
    std::shared_lock<std::shared_mutex> lock(g_liveLock);
    if (g_liveModels.count(user))
        static_cast<CLoginDeviceMdl *>(user)->OnDeviceMessage(loginHandle, type, states, length);
}

// Runs on the library's thread. It marks the device and tells the GUI which handle was lost, but
// neither logs out nor queues a retry: that is the kForNewLogin case of Logout.
void CLoginDeviceMdl::OnDeviceDisconnected(int loginHandle)
{
    // 0 is never a login handle; in the store it marks every device that is not logged in.
    if (loginHandle == 0)
        return;
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef record = store ? store->GetDeviceByLoginHandle(loginHandle) : CDeviceRef();
    if (!record)
        return;
    long deviceId;
    QString address;
    {
        CDeviceInfoLocker lock(store);
        deviceId = record->ID;
        address = FieldText(record->Adress, sizeof record->Adress);
    }
    qCDebug(lcLogin).noquote()
        << QStringLiteral("device disconnected, handle %1, %2").arg(loginHandle).arg(address);
    store->SetDeviceState(deviceId, DEVICE_STATE_RECONNECT);
    SendDeviceState(deviceId, MODULE_GUI, loginHandle);
}

void CLoginDeviceMdl::OnDeviceMessage(int loginHandle, int type, const char *states, int length)
{
    if (loginHandle == 0)
        return;
    DEVICE_MESSAGE_RECORD message;
    message.nLoginHandle = loginHandle;
    message.nType = type;
    // Keeps the length between 0 and the size of the buffer: -5 becomes 0, and a longer message is
    // cut to what fits. A null pointer counts as an empty message.
    message.nLength = std::max(0, std::min(length, static_cast<int>(sizeof message.states)));
    if (!states)
        message.nLength = 0;
    if (message.nLength > 0)
        std::memcpy(message.states, states, static_cast<size_t>(message.nLength));
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef record = store ? store->GetDeviceByLoginHandle(loginHandle) : CDeviceRef();
    if (!record)
        return;
    {
        // The device id is looked up now, while the record still carries the handle. By the time
        // the message thread gets to it, a logout may have set the handle to 0.
        CDeviceInfoLocker lock(store);
        message.nDevId = static_cast<int>(record->ID);
    }
    {
        std::lock_guard<std::mutex> lock(m_messageMutex);
        m_messageQueue.push_back(message);
    }
    // MessageLoop and WaitForMessagesHandled wait on the same condition with different predicates,
    // so waking a single waiter could pick the wrong one.
    m_messageCond.notify_all();
}

// ------------------------------------------------------------------------------------------
// Threads
// ------------------------------------------------------------------------------------------

// Each loop ends by taking the exit mutex; the destructor takes it after waiting for the
// thread, which orders everything the loop did before the members go away, also for thread
// checkers that do not see inside QThread::wait.
int CLoginDeviceMdl::RetryThreadMain(void *self)
{
    auto *model = static_cast<CLoginDeviceMdl *>(self);
    model->RetryLoop();
    std::lock_guard<std::mutex> lock(model->m_exitMutex);
    return 0;
}

int CLoginDeviceMdl::MessageThreadMain(void *self)
{
    auto *model = static_cast<CLoginDeviceMdl *>(self);
    model->MessageLoop();
    std::lock_guard<std::mutex> lock(model->m_exitMutex);
    return 0;
}

int CLoginDeviceMdl::ExpiryThreadMain(void *self)
{
    auto *model = static_cast<CLoginDeviceMdl *>(self);
    model->ExpiryLoop();
    std::lock_guard<std::mutex> lock(model->m_exitMutex);
    return 0;
}

// Returns only after the thread has ended, so its stop flag must be set and its condition notified
// beforehand.
void CLoginDeviceMdl::JoinThread(CMyThread *thread)
{
    thread->wait();
    std::lock_guard<std::mutex> lock(m_exitMutex);
}

// Counts the finished round and then waits until ms have passed on Clock() or stop is set.
// Counting comes before the wait, so a waiter learns of a round as soon as its work is done, even
// if the clock is standing still.
void CLoginDeviceMdl::SleepOnClock(int ms, const std::atomic<bool> &stop,
                                   std::atomic<int> &roundCounter)
{
    const qint64 due = Clock().MonotonicMSecs() + ms;
    {
        // The counter is atomic, yet it is raised under the mutex of WaitForCount. Otherwise a
        // waiter could read the old value, miss the notification and sleep until its timeout.
        std::lock_guard<std::mutex> lock(m_countMutex);
        ++roundCounter;
    }
    m_countCond.notify_all();
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    while (!stop.load()) {
        // Worked out anew after each wake-up, because both sleeping loops share the condition and
        // one may be woken by the other's stop. Due at 6000 and woken at 5400, a loop waits for
        // the remaining 600 ms.
        const qint64 left = due - Clock().MonotonicMSecs();
        if (left <= 0)
            return;
        // The system clock runs on by itself, so the wait lasts until the round is due (a stop
        // notifies the condition); a clock a test moves by hand has to be looked at every
        // kClockPollMs. An idle loop then wakes once a round instead of every few milliseconds.
        const qint64 step = ClockIsSystem() ? left : std::min<qint64>(left, kClockPollMs);
        m_sleepCond.wait_for(lock, std::chrono::milliseconds(step));
    }
}

// The counter is a running total, so waiting for one more round means passing the current total
// plus one. The timeout is real time and does not follow Clock().
bool CLoginDeviceMdl::WaitForCount(const std::atomic<int> &counter, int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_countMutex);
    return m_countCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return counter.load() >= n; });
}

bool CLoginDeviceMdl::WaitForRetryVisits(int n, int timeoutMs) const
{
    return WaitForCount(m_nRetryVisits, n, timeoutMs);
}

bool CLoginDeviceMdl::WaitForExpiryPasses(int n, int timeoutMs) const
{
    return WaitForCount(m_nExpiryPasses, n, timeoutMs);
}

// An empty queue is not enough: the last record may have been taken out and still be merging.
// m_nMessagesInHand is 1 during that time and keeps the wait going.
bool CLoginDeviceMdl::WaitForMessagesHandled(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_messageMutex);
    return m_messageCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return m_messageQueue.empty() && m_nMessagesInHand == 0;
    });
}

// Returns a copy, and may block for as long as a login under the retry mutex takes.
std::deque<LOGIN_RETRY_ENTRY> CLoginDeviceMdl::RetryQueue() const
{
    QMutexLocker lock(&m_retryMutex);
    return m_retryQueue;
}

bool CLoginDeviceMdl::HasAlarmStatus(long deviceId) const
{
    QMutexLocker lock(&m_statusMutex);
    return m_statusMap.count(deviceId) != 0;
}

// Handles one device per round, so with four devices queued each gets a visit about every four
// seconds, plus the time the logins take.
void CLoginDeviceMdl::RetryLoop()
{
    while (!m_bRetryStop.load()) {
        RetryVisit();
        SleepOnClock(kRoundMs, m_bRetryStop, m_nRetryVisits);
    }
}

// Takes the first entry and puts it at the back if the device is still to be logged in, so one
// unreachable device does not keep the others waiting for their turn. Results 0, 1 and -1 take the
// device out of the queue.
void CLoginDeviceMdl::RetryVisit()
{
    QMutexLocker lock(&m_retryMutex);
    if (m_retryQueue.empty())
        return;
    LOGIN_RETRY_ENTRY entry = m_retryQueue.front();
    m_retryQueue.pop_front();
    if (!IsDueForTry(entry)) {
        // A skipped visit has to advance nTick too; without this an entry at tick 3 would never
        // reach 5 and never be tried again.
        RecordFailure(&entry);
        m_retryQueue.push_back(entry);
        return;
    }
    bool changed = false;
    const int result = Login(entry.nDevId, &changed);
    if (result == 0 || result == 1) {
        // Also sent when the device was online already, so the GUI hears of it either way.
        SendDeviceState(entry.nDevId, MODULE_GUI, 0);
    } else if (result != -1) {
        RecordFailure(&entry);
        m_retryQueue.push_back(entry);
    }
}

// Works through the queue without pausing and waits only once MessagePass finds it empty.
void CLoginDeviceMdl::MessageLoop()
{
    while (!m_bMessageStop.load()) {
        if (MessagePass())
            continue;
        std::unique_lock<std::mutex> lock(m_messageMutex);
        // The predicate is tested under the message mutex, so a record queued after the empty pass
        // is seen before the thread sleeps.
        m_messageCond.wait_for(lock, std::chrono::milliseconds(kMessageIdleWaitMs),
                               [this] { return !m_messageQueue.empty() || m_bMessageStop.load(); });
    }
}

// Handles one record and returns false if there was none. The record is copied out, so callbacks
// can go on queuing while it is merged.
bool CLoginDeviceMdl::MessagePass()
{
    DEVICE_MESSAGE_RECORD record;
    {
        std::lock_guard<std::mutex> lock(m_messageMutex);
        if (m_messageQueue.empty())
            return false;
        record = m_messageQueue.front();
        m_messageQueue.pop_front();
        // Raised in the same locked section as the pop, so no waiter can see an empty queue with
        // nothing in hand before the merge is done.
        ++m_nMessagesInHand;
    }
    {
        // The message mutex is released before the status mutex is taken.
        QMutexLocker lock(&m_statusMutex);
        // Only devices that have logged in have an entry; states for any other id are dropped.
        auto it = m_statusMap.find(record.nDevId);
        if (it != m_statusMap.end()) {
            DEVICE_ALARM_STATUS &s = it->second;
            const long dev = record.nDevId;
            // Each alarm group has 32 channels; states beyond them are not alarms of this device.
            const int count = std::min(record.nLength, static_cast<int>(ALARM_CHANNELS));
            // Stands in for the end flags that motion lacks. It is zero again for each record, so
            // it never holds an end back.
            uint8_t noEndFlags[ALARM_CHANNELS] = {};
            switch (record.nType) {
            case ALARM_TYPE_INPUT:
                MergeAlarmStates(dev, record.nType, record, s.alarmIn.state, s.alarmIn.startTime,
                                 s.alarmIn.endReported, count);
                break;
            case ALARM_TYPE_MOTION:
                // Motion keeps no end flags: its end is sent whenever its state leaves non-zero.
                MergeAlarmStates(dev, record.nType, record, s.motion.state, s.motion.startTime,
                                 noEndFlags, count);
                break;
            case ALARM_TYPE_VIDEO_SHELTER:
                MergeAlarmStates(dev, record.nType, record, s.videoShelter.state,
                                 s.videoShelter.startTime, s.videoShelter.endReported, count);
                break;
            case ALARM_TYPE_VIDEO_LOSS:
                MergeAlarmStates(dev, record.nType, record, s.videoLoss.state,
                                 s.videoLoss.startTime, s.videoLoss.endReported, count);
                break;
            case ALARM_TYPE_DISK_ERROR:
                MergeAlarmStates(dev, record.nType, record, s.diskError.state,
                                 s.diskError.startTime, s.diskError.endReported, count);
                break;
            case ALARM_TYPE_DISK_FULL:
                // The disk-full alarm has one state per device instead of one per channel, so only
                // a message of length 1 fits. The state passes through a byte because
                // MergeAlarmStates works on byte arrays, and its events carry channel 0.
                if (record.nLength == 1) {
                    uint8_t state = static_cast<uint8_t>(s.diskFullState);
                    MergeAlarmStates(dev, record.nType, record, &state, &s.diskFullStartTime,
                                     &s.diskFullEndReported, 1);
                    s.diskFullState = state;
                }
                break;
            default:
                break;
            }
        }
    }
    {
        // Lowered only after the alarms of this record have been sent, so WaitForMessagesHandled
        // returns when their events are posted.
        std::lock_guard<std::mutex> lock(m_messageMutex);
        --m_nMessagesInHand;
    }
    m_messageCond.notify_all();
    return true;
}

// Sends an event only where a channel's state changes. From state 0, the inputs 1, 1, 0 give a
// start, nothing and an end. The caller holds the status mutex and passes a count that fits both
// the record and the arrays; channels beyond it keep their state.
void CLoginDeviceMdl::MergeAlarmStates(long deviceId, int type, const DEVICE_MESSAGE_RECORD &record,
                                       uint8_t *state, uint32_t *startTime, uint8_t *endReported,
                                       int count)
{
    const int64_t now = Clock().NowSecsSinceEpoch();
    int hold = 0;
    GetAlarmHoldTime(deviceId, type, &hold);
    for (int i = 0; i < count; ++i) {
        const uint8_t incoming = static_cast<uint8_t>(record.states[i]);
        if (incoming == state[i])
            continue;
        // A change from one non-zero value to another also counts as a new start, with a new start
        // time.
        if (incoming != 0) {
            state[i] = incoming;
            startTime[i] = static_cast<uint32_t>(now);
            SendAlarm(deviceId, type, i, now, 1);
            endReported[i] = 0;
            continue;
        }
        // Motion that began at 100 and clears at 104 has lasted 4 seconds, less than the hold of
        // 10, so its state stays set. If it clears at 112 before an expiry pass has ended it, the
        // end is sent here.
        if (type == ALARM_TYPE_MOTION && now - static_cast<int64_t>(startTime[i]) < hold)
            continue; // held: the expiry loop ends it
        state[i] = 0;
        if (endReported[i] == 0) {
            SendAlarm(deviceId, type, i, now, 0);
            endReported[i] = 1;
        }
    }
}

void CLoginDeviceMdl::ExpiryLoop()
{
    while (!m_bExpiryStop.load()) {
        ExpiryPass();
        SleepOnClock(kRoundMs, m_bExpiryStop, m_nExpiryPasses);
    }
}

// Ends motion alarms by age alone: one that began at 100 ends in the first pass at 110 or later,
// even if the device has not cleared it. If the device then reports motion again, MergeAlarmStates
// sends a new start.
void CLoginDeviceMdl::ExpiryPass()
{
    const int64_t now = Clock().NowSecsSinceEpoch();
    QMutexLocker lock(&m_statusMutex);
    for (auto &entry : m_statusMap) {
        DEVICE_ALARM_STATUS &s = entry.second;
        int hold = 0;
        GetAlarmHoldTime(entry.first, ALARM_TYPE_MOTION, &hold);
        for (int i = 0; i < ALARM_CHANNELS; ++i) {
            // Signed differences: a start time in the future never expires.
            if (s.motion.state[i] && now - static_cast<int64_t>(s.motion.startTime[i]) >= hold) {
                // Cleared under the status mutex, which MergeAlarmStates also runs under.
                // Whichever of the two clears the state first sends the end, and the other finds 0
                // and stays silent.
                s.motion.state[i] = 0;
                SendAlarm(entry.first, ALARM_TYPE_MOTION, i, now, 0);
            }
        }
    }
}
