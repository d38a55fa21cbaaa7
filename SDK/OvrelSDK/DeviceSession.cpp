/*
 * Keeps the device session of the process: it logs devices in and out, finds a route to them, and
 * passes the vendor layer's events to the client's callbacks. InitSDK registers static thunks with
 * the session as their user pointer, and the thunks turn each event back into a member call.
 * LoginDevice picks the route by login type, has AddMappedPort or ResolveP2PAddress prepare a
 * local port where one is needed, and then makes the vendor login. Login records are kept by
 * device ID, so a routed device that is already logged in gives back its existing handle. Separate
 * locks guard the instance pointer, the callbacks, the login records and the channel states.
 */
#include "DeviceSession.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Conversions.h"
#include "TunnelCalls.h"
#include "VendorTable.h"
#include "durvel.h"

namespace {

std::mutex g_instanceLock;
CDeviceSession *g_instance = nullptr;

constexpr int kConnectTimeoutMs = 5000;
constexpr int kCloudLoginWaitMs = 20000;
constexpr int kPortMapLoginWaitMs = 15000;
constexpr int kMapWaitMs = 20000;
// A device count with this value is taken as not reported, and the matching result field keeps
// what the caller had in it.
constexpr int kUnknownCount = 255;
constexpr const char *kQebMarker = "Qeb";

// A type-2 login given an IPv4 address is already a tunnel port's address; anything else is a
// device ID to resolve.
bool IsDottedAddress(const char *text)
{
    in_addr a;
    // inet_pton takes only the full four-part form, so a short form such as "10.1" is treated as a
    // device ID.
    return inet_pton(AF_INET, text, &a) == 1;
}

} // namespace

// A route counts as usable while routeState is 0 to 2. Zeroing alone would make a new record look
// usable with port 0, so the state starts outside that range.
LOGIN_RECORD NewLoginRecord()
{
    LOGIN_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.routeState = -24;
    return r;
}

// Creates the session on first use, and again after ReleaseInstance. The pointer is not counted,
// so it must not be used once ReleaseInstance has been called.
CDeviceSession *CDeviceSession::GetInstance()
{
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (!g_instance)
        g_instance = new CDeviceSession;
    return g_instance;
}

void CDeviceSession::ReleaseInstance()
{
    CDeviceSession *s;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        s = g_instance;
        g_instance = nullptr;
    }
    // Deleted after the lock is released, so the destructor does not run while GetInstance is
    // blocked. The pointer was cleared first, so two releases cannot delete the same session.
    delete s;
}

// Stops at the first step that fails, so true means all three took effect. The vendor layer is
// handed `this`, which must stay alive as long as callbacks can arrive. The factory code is only
// stored, for SearchDevice to put in its results.
bool CDeviceSession::InitSDK(int fac)
{
    m_factoryCode = fac;
    if (vendor::Init(&CDeviceSession::DisconnectThunk, this) < 1)
        return false;
    if (!vendor::SetMessageCallback(&CDeviceSession::MessageThunk, this))
        return false;
    return vendor::SetConnectTime(kConnectTimeoutMs, 1);
}

void CDeviceSession::UnInitSDK()
{
    vendor::Cleanup();
}

// The callback and its user pointer change together under the lock, so a thunk never pairs one
// callback with another's user data. A null callback turns delivery off; an unknown kind is
// ignored.
void CDeviceSession::SetMessageCallback(int kind, void *callback, void *user)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    if (kind == MESSAGE_CALLBACK_DEVICE_MESSAGE) {
        m_messageCallback = reinterpret_cast<DEVICE_MESSAGE_CALLBACK>(callback);
        m_messageUser = user;
    } else if (kind == MESSAGE_CALLBACK_DISCONNECT) {
        m_disconnectCallback = reinterpret_cast<DEVICE_DISCONNECT_CALLBACK>(callback);
        m_disconnectUser = user;
    }
}

void CDeviceSession::DisconnectThunk(int loginHandle, int a, int b, void *session)
{
    CDeviceSession *s = static_cast<CDeviceSession *>(session);
    if (!s)
        return;
    DEVICE_DISCONNECT_CALLBACK cb;
    void *user;
    {
        // Copies the pair under the lock and calls outside it. The client may then call
        // SetMessageCallback from its own callback, which would deadlock if the mutex were still
        // held.
        std::lock_guard<std::mutex> g(s->m_callbackLock);
        cb = s->m_disconnectCallback;
        user = s->m_disconnectUser;
    }
    if (cb)
        cb(loginHandle, a, b, user);
}

int CDeviceSession::MessageThunk(int loginHandle, const NET_ALARM_MSG *msg, int length,
                                 void *session)
{
    CDeviceSession *s = static_cast<CDeviceSession *>(session);
    if (!s)
        return 1;
    // A message shorter than the structure is dropped, since OnDeviceMessage reads its fields
    // directly. The vendor layer gets 1 either way.
    if (msg && length >= static_cast<int>(sizeof(NET_ALARM_MSG)))
        s->OnDeviceMessage(loginHandle, msg);
    return 1;
}

int CDeviceSession::StreamDataThunk(int realHandle, const NET_FRAME *frame, void *session)
{
    CDeviceSession *s = static_cast<CDeviceSession *>(session);
    if (!s)
        return 1;
    if (frame)
        s->OnStreamData(realHandle, frame->dataType, frame->data, frame->length);
    return 1;
}

// ---- login records ----

int CDeviceSession::FindLoginByName(const std::string &deviceId, LOGIN_RECORD *out)
{
    std::lock_guard<std::mutex> g(m_loginLock);
    // When nothing is found *out is left as it was. LoginDevice depends on this: it fills a fresh
    // record with a login type first and lets a stored one replace it.
    auto it = m_logins.find(deviceId);
    if (it == m_logins.end())
        return -1;
    *out = it->second;
    return 0;
}

// Searches every record, because the map is keyed by device ID. Records of logged-out devices hold
// handle 0, so a caller must not search for 0.
int CDeviceSession::FindLoginByHandle(int loginHandle, LOGIN_RECORD *out)
{
    std::lock_guard<std::mutex> g(m_loginLock);
    for (auto &kv : m_logins) {
        if (kv.second.loginHandle == loginHandle) {
            *out = kv.second;
            return 0;
        }
    }
    return -1;
}

void CDeviceSession::StoreLogin(const std::string &deviceId, const LOGIN_RECORD &record)
{
    // The map holds copies. Changes made to a record while logging in or out take effect only when
    // it is stored again here.
    std::lock_guard<std::mutex> g(m_loginLock);
    m_logins[deviceId] = record;
}

// ---- login and logout ----

int CDeviceSession::LoginDevice(const char *address, int port, const char *user,
                                const char *password, DEVICE_LOGIN_RESULT *result, int loginType)
{
    // Returns the vendor handle, or 0 on failure. When the device already has a login on its
    // route, that handle comes back early and `result` is not filled.
    LOGIN_RECORD record = NewLoginRecord();
    char target[64] = {};
    int mode = KESTRIN_LOGIN_TCP;
    int wait = 0;
    int flag = 0;
    const char *addr = address ? address : "";
    if (loginType == SDK_LOGIN_BY_CLOUD_ID) {
        mode = KESTRIN_LOGIN_CLOUD;
        wait = kCloudLoginWaitMs;
        int status = vendor::GetCloudIdStatus(addr);
        // The reset does not continue into a login: this attempt returns 0 and the caller has to
        // try again.
        if (status == KESTRIN_CLOUD_NEEDS_RESET) {
            vendor::ResetCloudId(addr);
            return 0;
        }
        if (status < 0)
            return 0;
        std::strncpy(target, addr, sizeof target - 1);
    } else if (loginType == SDK_LOGIN_BY_PORT_MAP) {
        record.loginType = 3;
        FindLoginByName(addr, &record);
        int mappedPort = port;
        // Takes the port by pointer: on success mappedPort holds the local port of the mapping,
        // and the login below goes to that port on the loopback address.
        int mapped = AddMappedPort(addr, &mappedPort, &record);
        wait = kPortMapLoginWaitMs;
        flag = 1;
        if (mapped == 1)
            return 0;
        if (mapped > 1)
            return mapped; // the device is logged in already
        std::strncpy(target, "127.0.0.1", sizeof target - 1);
        port = mappedPort;
    } else if (loginType == SDK_LOGIN_BY_TUNNEL && m_p2pStarted && !IsDottedAddress(addr)) {
        // A device ID: reached through a port of the tunnel client (or the address it published).
        record.loginType = 2;
        FindLoginByName(addr, &record);
        bool direct = false;
        int resolved = ResolveP2PAddress(addr, target, &port, &direct, &record);
        if (resolved == 1) {
            StoreLogin(addr, record);
            return 0;
        }
        if (resolved > 1)
            return resolved; // the device is logged in already
    } else {
        // Plain TCP logins come here, and so do tunnel logins given an IPv4 address or made before
        // the tunnel client has started. Address and port are used as given.
        std::strncpy(target, addr, sizeof target - 1);
    }

    NET_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    const char *userText = user ? user : "";
    // Twice the length plus two is the buffer size Utf8ToAnsi asks for. Bytes that are not valid
    // UTF-8 vanish from the user name, while the password is passed on unchanged.
    std::string userAnsi(2 * std::strlen(userText) + 2, '\0');
    Utf8ToAnsi(userText, &userAnsi[0]);
    int error = 0;
    int handle = vendor::Login(target, static_cast<uint16_t>(port), userAnsi.c_str(),
                               password ? password : "", &info, mode, &error, wait, flag);
    if (handle == 0) {
        if (loginType == SDK_LOGIN_BY_TUNNEL) {
            P2PTunnel_CloseTunnel(static_cast<unsigned short>(port));
            if (record.loginType == 2) {
                // Takes the route out of the usable range, so the next login resolves the device
                // afresh and does not rely on a closed port.
                record.routeState = -24;
                record.localPort = 0;
            }
            StoreLogin(addr, record);
        } else if (loginType == SDK_LOGIN_BY_PORT_MAP) {
            // The port is saved before the record is cleared, because the mapping module needs it
            // to remove the mapping.
            unsigned short given = static_cast<unsigned short>(record.localPort);
            record.routeState = -1;
            record.localPort = 0;
            if (m_mapHandle && given)
                Durvel_DelPort(m_mapHandle, given);
            StoreLogin(addr, record);
        }
        return 0;
    }
    if (result) {
        result->devType = -1;
        if (info.analogChannels != kUnknownCount) {
            // Both counts are the device's: summed without overflow, held to the field's range.
            const int64_t total = static_cast<int64_t>(info.analogChannels) + info.digitalChannels;
            result->totalChannel =
                static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
            result->digitChannel = info.digitalChannels;
        }
        if (info.alarmInputs != kUnknownCount)
            result->alarmChannel = info.alarmInputs;
        if (info.alarmOutputs != kUnknownCount)
            result->countB = info.alarmOutputs;
        result->countC = info.extChannels;
        result->countD = info.talkChannels;
    }
    vendor::StartListen(handle);
    if (result) {
        result->devType = LoginDeviceType(info.deviceKind);
        // For this type countC carries the digital channels, replacing the extension count set
        // above. The marker check below can still change the type afterwards, but not this count.
        if (result->devType == DEVICE_TYPE_NVR)
            result->countC = info.digitalChannels;
        // The model field may fill all its bytes without a NUL, so it is copied into a buffer one
        // byte longer before strstr reads it.
        char model[sizeof info.model + 1] = {};
        std::memcpy(model, info.model, sizeof info.model);
        if (std::strstr(model, kQebMarker))
            result->devType = DEVICE_TYPE_QEB;
    }
    if (loginType == SDK_LOGIN_BY_TUNNEL || loginType == SDK_LOGIN_BY_PORT_MAP) {
        // Storing the handle lets a later login for the same device return it, and lets Logout
        // find the local port to close. TCP and cloud logins are not recorded, so Logout has no
        // route to clean up for them.
        record.loginHandle = handle;
        StoreLogin(record.deviceId, record);
    }
    return handle;
}

// Returns the existing handle if there is one and leaves the outputs alone. A 0 means either that
// no route is usable, with the outputs untouched, or that they now hold the loopback address and
// local port. `address` needs at least 10 bytes.
int CDeviceSession::GetMappedAddress(const char *, char *address, int *port,
                                     const LOGIN_RECORD *record)
{
    if (!record || record->routeState < 0 || record->routeState > 2)
        return 0;
    if (record->loginHandle != 0)
        return record->loginHandle;
    if (address)
        std::strcpy(address, "127.0.0.1");
    if (port)
        *port = record->localPort;
    return 0;
}

// Returns 0 with a new local port, 1 on failure, or the handle of a login that is already open.
// The mapping server is created on first need from the session's stored settings.
int CDeviceSession::AddMappedPort(const char *deviceId, int *port, LOGIN_RECORD *record)
{
    if (!m_mapHandle &&
        CreatePortMappingServer(m_mapServer, m_mapPort, m_mapUser, m_mapPassword) != 0)
        return 1;
    if (record->routeState >= 0 && record->routeState <= 2 && record->loginHandle != 0)
        return record->loginHandle;
    unsigned short local = 0;
    if (Durvel_AddPortByChNo(m_mapHandle, deviceId, 1, &local, kMapWaitMs) != 0)
        return 1;
    *port = local;
    record->localPort = local;
    // 0 is within the usable range. The ID is written as well because LoginDevice and Logout store
    // the record under record->deviceId.
    record->routeState = 0;
    std::memset(record->deviceId, 0, sizeof record->deviceId);
    std::strncpy(record->deviceId, deviceId, sizeof record->deviceId - 1);
    return 0;
}

// The result tells only whether listening stopped; the logout and the clean-up go ahead
// regardless. The login record is kept with handle 0, so a later login can start from it.
bool CDeviceSession::Logout(int loginHandle)
{
    bool closed = vendor::StopListen(loginHandle);
    vendor::Logout(loginHandle);
    LOGIN_RECORD record;
    // Handle 0 is excluded because every logged-out record holds 0, and the search would return
    // some unrelated device.
    if (loginHandle != 0 && FindLoginByHandle(loginHandle, &record) == 0) {
        record.loginHandle = 0;
        if (record.loginType == 3 && record.localPort != 0) {
            if (m_mapHandle)
                Durvel_DelPort(m_mapHandle, static_cast<unsigned short>(record.localPort));
            record.localPort = 0;
        }
        if (record.loginType == 2 && record.localPort != 0) {
            P2PTunnel_CloseTunnel(static_cast<unsigned short>(record.localPort));
            record.localPort = 0;
            record.routeState = -24;
        }
        StoreLogin(record.deviceId, record);
    }
    {
        std::lock_guard<std::mutex> g(m_stateLock);
        // Drops the channel states so that a later login given the same handle number does not
        // inherit them.
        m_states.erase(loginHandle);
    }
    return closed;
}

// Returns 0 when `address` is filled, 1 on failure, or the handle of a login that is already open.
// `address` must hold 64 bytes. A published address is tried first and a tunnel second, and the
// wait for the tunnel blocks the caller for up to about 15 seconds.
int CDeviceSession::ResolveP2PAddress(const char *deviceId, char *address, int *port, bool *direct,
                                      LOGIN_RECORD *record)
{
    if (record->routeState >= 0 && record->routeState <= 2 && record->loginHandle != 0)
        return record->loginHandle;
    if (!m_p2pStarted || P2PTunnel_GetServerState() != 1 || P2PTunnel_IsDeviceOnline(deviceId) != 1)
        return 1;
    auto resolved = [&](int via) {
        record->routeState = 1;
        record->retry = 0;
        record->via = via;
        std::memset(record->deviceId, 0, sizeof record->deviceId);
        std::strncpy(record->deviceId, deviceId, sizeof record->deviceId - 1);
    };
    if (record->via == 0 || record->retry == 0) {
        std::vector<char> data(1024);
        char published[64] = {};
        const int answer = P2PTunnel_QueryDevice(
            deviceId, data.data(), static_cast<int>(data.size()), published, sizeof published);
        uint32_t word = 0;
        std::memcpy(&word, data.data() + 8, sizeof word);
        // All these conditions must hold for the published address to be used; otherwise control
        // falls through to the tunnel. On the direct route *port is left alone, so the login uses
        // the port the caller passed.
        if (answer == 1 && (data[0] || data[1]) && word != 0 && published[0]) {
            std::memset(address, 0, 64);
            std::memcpy(address, published, strnlen(published, 63));
            *direct = true;
            resolved(1);
            return 0;
        }
    }
    const int local = P2PTunnel_OpenTunnel(deviceId, static_cast<uint16_t>(*port), 0);
    if (local <= 0)
        return 1;
    const auto localPort = static_cast<uint16_t>(local);
    // A steady clock keeps the deadline right if the system time is changed during the wait.
    const std::chrono::steady_clock::time_point until =
        std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (P2PTunnel_GetTunnelState(localPort, nullptr) != 1) {
        if (std::chrono::steady_clock::now() >= until) {
            // The port is already open at this point and is not yet in the record, so nothing else
            // would close it after this return.
            P2PTunnel_CloseTunnel(localPort);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::memset(address, 0, 64);
    std::strcpy(address, "127.0.0.1");
    *port = local;
    // Logout closes whatever tunnel port the record names, so it has to be noted here. The direct
    // route opens no tunnel and does not set this field.
    record->localPort = local;
    resolved(0);
    return 0;
}

// Returns true even when the tunnel client does not start; m_p2pStarted holds the real outcome,
// and LoginDevice checks it before resolving a device ID. An empty server name leaves the earlier
// settings as they are.
bool CDeviceSession::InitP2PServer(const char *server, int port, const char *second)
{
    if (!server || !*server)
        return true;
    std::strncpy(m_p2pServer, server, sizeof m_p2pServer - 1);
    std::strncpy(m_p2pSecond, second ? second : "", sizeof m_p2pSecond - 1);
    m_p2pPort = port;
    // The tunnel client is started once per session; later calls only replace the settings.
    if (!m_p2pStarted && P2PTunnel_Init(m_p2pServer, static_cast<uint16_t>(port), m_p2pSecond) == 0)
        m_p2pStarted = true;
    return true;
}

int CDeviceSession::CreatePortMappingServer(const char *server, int port, const char *user,
                                            const char *password)
{
    // Copies through temporaries: the arguments may be the session's own fields.
    std::string s = server ? server : "", u = user ? user : "", p = password ? password : "";
    // Clearing the fields first is why the temporaries are needed: AddMappedPort passes these same
    // fields as arguments, and they would be empty by the time they were copied.
    std::memset(m_mapServer, 0, sizeof m_mapServer);
    std::memset(m_mapUser, 0, sizeof m_mapUser);
    std::memset(m_mapPassword, 0, sizeof m_mapPassword);
    std::strncpy(m_mapServer, s.c_str(), sizeof m_mapServer - 1);
    std::strncpy(m_mapUser, u.c_str(), sizeof m_mapUser - 1);
    std::strncpy(m_mapPassword, p.c_str(), sizeof m_mapPassword - 1);
    m_mapPort = port;
    // The module's servers live to the end of the process; a new one replaces the old settings.
    void *handle = Durvel_CreateDevNetPortServer(m_mapServer, static_cast<unsigned short>(port),
                                                 m_mapUser, m_mapPassword);
    // Stored even when null. AddMappedPort then sees no handle and tries to create the server
    // again on the next login.
    m_mapHandle = handle;
    return handle ? 0 : -1;
}

// ---- device messages ----

void CDeviceSession::OnDeviceMessage(int loginHandle, const NET_ALARM_MSG *msg)
{
    // Returns before touching the channel states when no callback is set, so changes that arrive
    // without a listener are not remembered.
    DEVICE_MESSAGE_CALLBACK cb;
    void *user;
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        cb = m_messageCallback;
        user = m_messageUser;
    }
    if (!cb)
        return;
    int row;
    int type;
    // Picks the row of the state block and the client's message type. Types 1 and 2 share the
    // alarm-input row, and other types are ignored.
    switch (msg->type) {
    case 1:
    case 2:
        row = 1;
        type = DEVICE_MESSAGE_ALARM_INPUT;
        break;
    case 4:
        row = 0;
        type = DEVICE_MESSAGE_MOTION;
        break;
    case 5:
        row = 2;
        type = DEVICE_MESSAGE_VIDEO_LOSS;
        break;
    case 6:
        row = 3;
        type = DEVICE_MESSAGE_VIDEO_SHELTER;
        break;
    default:
        return;
    }
    // The block has room for channels 0 to 31; a message for any other channel is ignored.
    if (msg->channel < 0 || msg->channel >= 32)
        return;
    // Status 0 is stored as 1 and any other status as 0. Type 5 on channel 3 with status 0 sets
    // rows[2][3] to 1.
    uint8_t state = msg->status == 0 ? 1 : 0;
    CHANNEL_STATE_BLOCK block;
    std::memset(&block, 0, sizeof block);
    // The result can be ignored: for a handle without stored states the block stays all zero,
    // which is the right starting point.
    GetChannelStates(loginHandle, &block);
    block.rows[row][msg->channel] = state;
    char copy[32];
    // The client gets the whole row of 32 channels, not just the one that changed. The copy lives
    // on this stack frame, so a callback that needs it later must copy it.
    std::memcpy(copy, block.rows[row], sizeof copy);
    SetChannelStates(loginHandle, block);
    cb(loginHandle, type, copy, static_cast<int>(sizeof copy), user);
}

bool CDeviceSession::GetChannelStates(int loginHandle, CHANNEL_STATE_BLOCK *out)
{
    std::lock_guard<std::mutex> g(m_stateLock);
    auto it = m_states.find(loginHandle);
    if (it == m_states.end())
        return false;
    *out = it->second;
    return true;
}

void CDeviceSession::SetChannelStates(int loginHandle, const CHANNEL_STATE_BLOCK &block)
{
    std::lock_guard<std::mutex> g(m_stateLock);
    m_states[loginHandle] = block;
}

// Live streams, key frame, talk and audio sending: DeviceSessionStream.cpp.

// Record query, playback and download: DeviceSessionRecord.cpp.

// ---- PTZ, search, time, I/O, settings over the LAN ----

// PTZ: DeviceSessionPtz.cpp.

bool CDeviceSession::SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs)
{
    // `out` must have room for OVREL_SEARCH_MAX entries, since the count is known only afterwards.
    // When the search fails or finds nothing, the result is false and *count is not written.
    constexpr int kEntries = OVREL_SEARCH_MAX;
    constexpr int kEntrySize = static_cast<int>(sizeof(NET_SEARCH_ENTRY));
    if (!out || !count)
        return false;
    static_assert(kEntrySize == 312, "vendor search entry");
    std::vector<NET_SEARCH_ENTRY> entries(kEntries);
    int bytes = 0;
    bool ok = vendor::SearchDevice(entries.data(), kEntries * kEntrySize, &bytes, waitMs);
    if (!ok || bytes <= 0)
        return false;
    // The vendor reports bytes, not entries: 936 bytes make 936 / 312 = 3 devices. An incomplete
    // last entry is dropped, and the cap keeps the loop inside both arrays.
    int n = bytes / kEntrySize;
    if (n > kEntries)
        n = kEntries;
    *count = n;
    for (int i = 0; i < n; ++i) {
        const NET_SEARCH_ENTRY &e = entries[i];
        DEVICE_SEARCH_INFO &d = out[i];
        // The result is ignored, so a device of unknown kind keeps whatever devType the caller's
        // array held.
        SearchDeviceType(e.deviceKind, &d.devType);
        d.devFac = m_factoryCode;
        char ip[32] = {};
        IpIntToText(e.net.ip, ip, sizeof ip);
        // The text buffer starts zeroed, so the bytes after the address are zero in the client's
        // field as well.
        std::memcpy(d.ip, ip, sizeof d.ip);
        std::memcpy(d.mac, e.net.mac, sizeof e.net.mac);
        d.port = e.net.port;
        std::memset(d.user, 0, sizeof d.user);
        std::strncpy(d.user, "admin", sizeof d.user - 1);
        std::memset(d.password, 0, sizeof d.password);
        std::memcpy(&d.netConfig, &e.net, sizeof d.netConfig);
    }
    return true;
}

bool CDeviceSession::SynDeviceTime(int loginHandle)
{
    // The record sent is a full 32 bytes, of which the time fills only the start; zeroing keeps
    // stack contents out of the rest. The time is the host's local time.
    uint8_t record[32] = {};
    // The conversion leaves the weekday alone: start from zero so that nothing unset goes out.
    NET_TIME_EX now{};
    TimeToNetTimeEx(&now, std::time(nullptr));
    std::memcpy(record, &now, sizeof now);
    return vendor::SetConfig(loginHandle, 45, -1, record, sizeof record, 2000) > 0;
}

bool CDeviceSession::IoControl(int, int, void *, int)
{
    return false;
}

// Takes no login handle, unlike the other settings calls here, and passes the vendor's result back
// unchanged. The call may wait up to 10000 ms.
int CDeviceSession::SetConfigOverNet(const void *buffer, int size)
{
    return vendor::SetConfigOverNet(20, -1, buffer, size, 10000);
}
