// The server conversation: start and stop, the server thread, the messages it sends and the
// dispatch of what arrives on the main socket.
#include "P2PSession.h"

#include <arpa/inet.h>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

#include "P2PNet.h"
#include "P2PSessionSlots.h"
#include "P2PSessionState.h"
#include "P2PText.h"

// Zero would be a valid descriptor, so the socket needs its explicit "none" value before the first
// start. The default port survives P2PSession_Start, which saves it across its reset.
P2PServerState g_p2pServer = [] {
    P2PServerState s{};
    s.mainSocket = NET_NO_SOCKET;
    s.registrationPort = 8000;
    return s;
}();
// Initialised statically, so setters can take it before any start. Being recursive, it may be
// taken again by a function whose caller already holds it.
OsLock g_p2pServerLock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
// Filled by P2PSession_Start before the server thread exists; Dispatch reads it outside the lock.
P2PSessionCallbacks g_p2pCallbacks = {};

namespace {

// The loops poll this without the state lock. The running field of the state is a separate copy
// that P2PServer_Snapshot hands out.
std::atomic<int> s_running{0};
// How long one pass of the server thread waits for a datagram.
std::atomic<int> s_passWaitMs{2000};
// Created by P2PSession_Start, joined and cleared by P2PSession_Stop.
OsThread s_serverThread = nullptr;

constexpr int kResolveRetrySeconds = 2;
// Pause of the server thread after a registration answer whose checked number does not match.
constexpr int kFailedCheckPenaltyMs = 2000;

// Locks the state for the scope.
struct StateLock
{
    StateLock() { Os_Lock(&g_p2pServerLock); }
    ~StateLock() { Os_Unlock(&g_p2pServerLock); }
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;
};

// Sleeps up to ms in short slices, returning early once the layer stops.
void SleepWhileRunning(int ms)
{
    // The flag is tested before every slice, so 2000 ms is up to 20 sleeps and a stop is noticed
    // after about 100 ms.
    while (ms > 0 && s_running.load()) {
        const int slice = ms < 100 ? ms : 100;
        Os_SleepMicroseconds(slice * 1000);
        ms -= slice;
    }
}

// Null becomes the empty string; a text that is too long is cut to size - 1 characters.
void CopyText(char *out, int size, const char *text)
{
    Os_Format(out, size, "%s", text ? text : "");
}

// Copies a text field of a datagram: at most fieldSize bytes and never past the datagram's end.
void CopyField(char *out, int outSize, const unsigned char *datagram, int length, int offset,
               int fieldSize)
{
    // Terminated first, so a field that lies wholly behind the datagram's end reads as empty.
    out[0] = '\0';
    if (offset >= length)
        return;
    // The shorter of field and remaining bytes: a 110-byte datagram leaves 2 bytes for a 36-byte
    // field at 108.
    int n = length - offset < fieldSize ? length - offset : fieldSize;
    // The sender need not terminate a field that is completely full, hence the bounded length.
    n = static_cast<int>(strnlen(reinterpret_cast<const char *>(datagram + offset), n));
    if (n > outSize - 1)
        n = outSize - 1;
    std::memcpy(out, datagram + offset, static_cast<size_t>(n));
    out[n] = '\0';
}

// Fills bytes 0 to 15. Callers pass this header to Tea_Encrypt as its third argument, so it has to
// be complete before they encrypt anything behind it.
void WriteHeader(unsigned char *buf, uint16_t command, uint32_t w1, uint32_t w2, uint32_t w3)
{
    Os_WriteLe16(buf, P2P_MAGIC);
    Os_WriteLe16(buf + 2, command);
    Os_WriteLe32(buf + 4, w1);
    Os_WriteLe32(buf + 8, w2);
    Os_WriteLe32(buf + 12, w3);
}

// Never 0, because the range starts at 1.
uint32_t RandomWord()
{
    return static_cast<uint32_t>(Os_Random(1, INT_MAX));
}

// With the lock held.
int SendToServer(const void *data, int length)
{
    // Socket and address both come from the shared state, which is why the lock is needed.
    return Net_SendTo(g_p2pServer.mainSocket, data, length, &g_p2pServer.serverAddress);
}

// P2PSession_Start zeroes the address, so the family is AF_INET only once an address has been
// stored.
bool HasServerAddress()
{
    return g_p2pServer.serverAddress.sin_family == AF_INET;
}

// Until an address is known no sender counts as the server, so the messages checked with this are
// ignored.
bool FromServer(const sockaddr_in *from)
{
    return HasServerAddress() && Net_SameEndpoint(from, &g_p2pServer.serverAddress);
}

// Resolves the configured server when due (or forced); 1 when an address was taken.
int ResolveServer(bool force)
{
    // Host and port are copied under the lock and the lookup runs without it, so a slow name
    // server does not block the other users of the state.
    char host[100];
    uint16_t port;
    {
        StateLock lock;
        const int64_t now = Os_Time();
        if (!force) {
            // An unforced refresh is due only after ten keep-alives without an answer.
            if (g_p2pServer.missedReplies < 10)
                return 0;
            // At most one refresh per 60 seconds. A last lookup that lies in the future, after the
            // clock was set back, does not count as recent.
            if (g_p2pServer.lastResolve <= now && now - g_p2pServer.lastResolve < 60)
                return 0;
        }
        CopyText(host, sizeof host, g_p2pServer.serverHost);
        port = g_p2pServer.serverPort;
    }
    sockaddr_in address;
    const int ok = Net_Resolve(host, port, &address);
    StateLock lock;
    if (ok) {
        g_p2pServer.serverAddress = address;
        // What was learned through the old address is dropped. A server count of 0 makes SendDue
        // ask for a list again, which restarts the probes and the NAT test.
        g_p2pServer.serverCount = 0;
        g_p2pServer.natType = 0;
        g_p2pServer.probeAnswers = 0;
        g_p2pServer.publicAddresses[0] = '\0';
    }
    // Set after a failed lookup too, so that failures are spaced by the same 60 seconds.
    g_p2pServer.lastResolve = Os_Time();
    return ok;
}

// --- Messages sent by the server thread (lock held) ---

void SendListRequest(int64_t now)
{
    // Shorter than the common header. SendDue repeats it on each pass until a list has been taken;
    // the last field carries the limit at which TakeList stops.
    unsigned char buf[12];
    Os_WriteLe16(buf, P2P_MAGIC);
    Os_WriteLe16(buf + 2, P2P_LIST_REQUEST);
    Os_WriteLe32(buf + 4, static_cast<uint32_t>(now));
    Os_WriteLe16(buf + 8, 1);
    Os_WriteLe16(buf + 10, P2P_MAX_SERVERS);
    SendToServer(buf, sizeof buf);
}

void SendProbe(const P2PServerEntry &entry)
{
    // The probe carries its sending time, and TakeProbeAnswer computes the delay from the time
    // found in the answer.
    OsTimeValue tv;
    Os_GetTimeOfDay(&tv);
    unsigned char buf[12];
    Os_WriteLe16(buf, P2P_MAGIC);
    Os_WriteLe16(buf + 2, P2P_PROBE);
    Os_WriteLe32(buf + 4, static_cast<uint32_t>(tv.seconds));
    Os_WriteLe32(buf + 8, static_cast<uint32_t>(tv.microseconds));
    // Goes to the listed server itself, since the server to talk to is chosen by the first answer.
    Net_SendToHost(g_p2pServer.mainSocket, buf, sizeof buf, entry.address, entry.port);
}

// The next keep-alive of a form waits 5 s plus one per unanswered one.
bool KeepAlivePaced(int64_t lastSent, int64_t now)
{
    // True means too early. Sent at 1000 with 3 unanswered, the next may go at 1008. A time of 0
    // (never sent) or in the future does not hold it back.
    return lastSent != 0 && lastSent <= now && now < lastSent + 5 + g_p2pServer.missedReplies;
}

// Sends one of two forms: with an account name the account form, else the plain one. Each form has
// its own sending time, but both raise the same count of unanswered messages, which
// TakeKeepAliveAnswer resets. A call that returns early leaves the count alone.
void SendKeepAlive(int64_t now)
{
    P2PServerState &s = g_p2pServer;
    const int idLength = static_cast<int>(std::strlen(s.ownId)) + 1;
    if (s.account[0]) {
        if (s.accountRefused || KeepAlivePaced(s.lastKeepAliveAccount, now))
            return;
        unsigned char buf[48 + sizeof s.ownId];
        WriteHeader(buf, P2P_KEEPALIVE_ACCOUNT, static_cast<uint32_t>(now), RandomWord(),
                    RandomWord());
        // The name is padded with zeros to the full 32 bytes. The answer carries a field of the
        // same size, which Dispatch decrypts and compares with the account.
        std::memset(buf + 16, 0, 32);
        std::memcpy(buf + 16, s.account, std::strlen(s.account));
        Tea_Encrypt(buf + 16, 32, buf);
        std::memcpy(buf + 48, s.ownId, static_cast<size_t>(idLength));
        SendToServer(buf, 48 + idLength);
        s.lastKeepAliveAccount = now;
    } else {
        if (KeepAlivePaced(s.lastKeepAlivePlain, now))
            return;
        // The eight extra bytes leave room for the padding of the last cipher block.
        unsigned char buf[20 + sizeof s.ownId + 8];
        WriteHeader(buf, P2P_KEEPALIVE_PLAIN, static_cast<uint32_t>(now), P2P_VERSION,
                    static_cast<uint32_t>(s.natType));
        std::memcpy(buf + 20, s.ownId, static_cast<size_t>(idLength));
        const int n = Tea_Encrypt(buf + 20, idLength, buf);
        // Known only after encryption, because padding can make the block longer than the id.
        // Offset 16 lies behind the header used for encrypting, so writing it now does not disturb
        // that.
        Os_WriteLe32(buf + 16, static_cast<uint32_t>(n));
        SendToServer(buf, 20 + n);
        s.lastKeepAlivePlain = now;
    }
    ++s.missedReplies;
}

void SendRegister(int64_t now)
{
    P2PServerState &s = g_p2pServer;
    // SendDue calls this on each pass while registration is due; this limits it to one message per
    // 10 seconds. A sending time in the future does not block.
    if (s.lastRegisterRequest != 0 && s.lastRegisterRequest <= now &&
        now < s.lastRegisterRequest + 10)
        return;
    s.lastRegisterRequest = now;
    const uint32_t nonce = static_cast<uint32_t>(Os_Random(1, 16777215));
    s.registerNonce = nonce;
    unsigned char buf[36 + sizeof s.ownId];
    WriteHeader(buf, P2P_REGISTER, static_cast<uint32_t>(now), P2P_VERSION, nonce);
    // The number goes out as decimal text in a zeroed 20-byte field. It has at most 8 digits, 9
    // bytes with the terminator, so even padded to 16 it ends before the id at 36.
    std::memset(buf + 16, 0, 20);
    const int textLength = Os_Format(reinterpret_cast<char *>(buf + 16), 20, "%u", nonce) + 1;
    Tea_Encrypt(buf + 16, textLength, buf);
    const int idLength = static_cast<int>(std::strlen(s.ownId)) + 1;
    std::memcpy(buf + 36, s.ownId, static_cast<size_t>(idLength));
    SendToServer(buf, 36 + idLength);
}

void SendReport(int64_t now)
{
    P2PServerState &s = g_p2pServer;
    // Set before the checks below, so a missing host or a failed lookup waits a whole report
    // period for the next try.
    s.lastReport = now;
    if (!s.registrationHost[0])
        return;
    sockaddr_in to;
    if (!Net_Resolve(s.registrationHost, s.registrationPort, &to))
        return;
    char server[16];
    Net_AddressText(&s.serverAddress, server);
    // 232 bytes of text at most, plus eight for the cipher's padding.
    unsigned char buf[16 + 240];
    WriteHeader(buf, P2P_REPORT, static_cast<uint32_t>(now), P2P_VERSION, RandomWord());
    const int textLength = Os_Format(reinterpret_cast<char *>(buf + 16), 232, "%s|%s|%s|%d",
                                     s.ownId, s.serverHost, server, s.serverPort) +
                           1;
    const int n = Tea_Encrypt(buf + 16, textLength, buf);
    Net_SendTo(s.mainSocket, buf, 16 + n, &to);
    // Remembered because Dispatch accepts report settings only from this endpoint, and only once a
    // report has gone out.
    s.registrationAddress = to;
    s.reportSent = 1;
}

void SendUserData(int64_t now)
{
    P2PServerState &s = g_p2pServer;
    // Unacknowledged data is repeated, but not sooner than 2 seconds after the last upload.
    if (s.lastUserDataUpload != 0 && s.lastUserDataUpload <= now && now < s.lastUserDataUpload + 2)
        return;
    s.lastUserDataUpload = now;
    unsigned char buf[108 + P2P_USER_DATA_MAX];
    std::memset(buf, 0, 108);
    Os_WriteLe16(buf, P2P_MAGIC);
    Os_WriteLe16(buf + 2, P2P_USER_DATA);
    // Copies the whole array, not just the text; it has to fit the 100 bytes between 4 and the
    // length at 104.
    std::memcpy(buf + 4, s.ownId, sizeof s.ownId);
    Os_WriteLe32(buf + 104, static_cast<uint32_t>(s.userDataLength));
    std::memcpy(buf + 108, s.userData, static_cast<size_t>(s.userDataLength));
    SendToServer(buf, 108 + s.userDataLength);
}

// One pass's sending step.
void SendDue()
{
    // The branches are in order of priority and at most one is taken per pass: server list, NAT
    // test, registration, report, then keep-alive or user data. A due step therefore holds back
    // those after it, even when its own pacing sends nothing this time.
    P2PServerState &s = g_p2pServer;
    const int64_t now = Os_Time();
    if (s.serverCount == 0) {
        SendListRequest(now);
    } else if (s.probeAnswers >= 2 && s.natType == 0) {
        // Needs two answers to probes; it is called again on each pass for as long as the type
        // stays 0.
        P2PServer_RunNatTest();
    } else if (s.ownId[0]) {
        // Only the device side has a period above 0. The last registration time is set by a valid
        // answer, not by sending, so this stays due until the server has replied.
        if (s.registerPeriod > 0 &&
            (s.lastRegister == 0 || now >= s.lastRegister + s.registerPeriod)) {
            SendRegister(now);
        } else if (s.reportPeriod > 0 &&
                   (s.lastReport == 0 || now >= s.lastReport + s.reportPeriod)) {
            // P2PSession_Start sets the last report to the starting time, so the first report
            // waits a full period.
            SendReport(now);
        } else if (s.registerState > 0) {
            // The interval counts from the last answer: answered at 1000 with interval 30, the
            // next is due at 1030. Before that the quiet time is used for user data, which is
            // refreshed 1200 seconds after its last acknowledgement, or at once when that time is
            // 0.
            if (now >= s.lastReply + s.keepAliveInterval || s.lastReply > now)
                SendKeepAlive(now);
            else if (s.userDataLength > 0 && now >= s.lastUserDataAck + 1200)
                SendUserData(now);
        }
    }
}

// --- Answers (lock held) ---

void TakeKeepAliveAnswer(uint32_t interval)
{
    P2PServerState &s = g_p2pServer;
    const int64_t now = Os_Time();
    // An interval outside 1 to 120 seconds is ignored and the current one stays.
    if (interval >= 1 && interval <= 120)
        s.keepAliveInterval = static_cast<int>(interval);
    // Has to come before the new reply time is stored. With interval 30 and the last answer at
    // 1000, an answer at 1061 triggers a new upload, one at 1060 does not.
    if (s.lastReply + s.keepAliveInterval + 30 < now)
        s.lastUserDataAck = 0; // the server may have lost the published data
    s.lastReply = now;
    s.missedReplies = 0;
}

// 1 when the text is one of the computer's own addresses (loopback excluded).
bool IsOwnAddress(const char *address)
{
    if (!address[0] || std::strncmp(address, "127.", 4) == 0)
        return false;
    char list[512];
    Net_GetLocalAddresses(list, sizeof list);
    char *fields[32];
    const int n = Str_Split(list, fields, 32, ',');
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(fields[i], address) == 0)
            return true;
    }
    return false;
}

void TakeProbeAnswer(const unsigned char *d, int n, const sockaddr_in *from)
{
    P2PServerState &s = g_p2pServer;
    // The last field read is the u32 at 28, so 32 bytes are the minimum for everything below.
    if (n < 32)
        return;
    // Only a server of the list can answer a probe.
    char sender[16];
    Net_AddressText(from, sender);
    P2PServerEntry *entry = nullptr;
    // Address and port must both match; the list holds ports in host order, hence the conversion.
    for (int i = 0; i < s.serverCount && !entry; ++i) {
        if (std::strcmp(s.serverList[i].address, sender) == 0 &&
            s.serverList[i].port == ntohs(from->sin_port))
            entry = &s.serverList[i];
    }
    if (!entry)
        return;
    char publicAddress[16];
    CopyField(publicAddress, sizeof publicAddress, d, n, 4, 16);
    const uint16_t publicPort = Os_ReadLe16(d + 20);
    const uint32_t sec = Os_ReadLe32(d + 24), usec = Os_ReadLe32(d + 28);
    OsTimeValue now;
    Os_GetTimeOfDay(&now);
    int64_t delay = 0;
    // Sent at 100 s 900000 µs and answered at 101 s 200000 µs, the delay is 1000000 + 200000 -
    // 900000 = 300000 µs. A missing or future sending time gives 0, and the result is capped
    // because it is stored as an int.
    if (sec != 0 && static_cast<int64_t>(sec) <= now.seconds) {
        delay = (static_cast<int64_t>(now.seconds) - sec) * 1000000 + now.microseconds -
                static_cast<int64_t>(usec);
        if (delay < 0)
            delay = 0;
        if (delay > INT_MAX)
            delay = INT_MAX;
    }
    // The server sees an address this computer itself holds, so no address translation lies
    // between them. Setting the type here also keeps SendDue from running the NAT test.
    if (s.natType <= 0 && IsOwnAddress(publicAddress))
        s.natType = 1;
    CopyText(entry->publicAddress, sizeof entry->publicAddress, publicAddress);
    entry->publicPort = publicPort;
    entry->delay = static_cast<int>(delay);
    // Collects each distinct address once, followed by a comma. One that does not fit with its
    // comma and terminator is left out whole, never cut.
    const size_t used = std::strlen(s.publicAddresses);
    if (publicAddress[0] && !Str_ListContains(s.publicAddresses, publicAddress, ',') &&
        used + std::strlen(publicAddress) + 1 < sizeof s.publicAddresses)
        Os_Format(s.publicAddresses + used, static_cast<int>(sizeof s.publicAddresses - used),
                  "%s,", publicAddress);
    // The first server to answer becomes the one all further messages go to.
    if (s.probeAnswers == 0) {
        s.serverAddress = *from;
        s.probeAnswers = 1;
        // A side started without an id derives one here from its public endpoint, the delay and
        // the time. Until an id exists, SendDue neither registers nor sends keep-alives. A
        // P2P_OWN_ID message can replace it later.
        if (!s.ownId[0]) {
            char text[64];
            const int length = Os_Format(text, sizeof text, "%s:%d:%d:%d", publicAddress,
                                         publicPort, entry->delay, now.seconds);
            Md5_Hex(text, length, s.ownId);
        }
    } else {
        // The second answer is what makes the NAT test due in SendDue.
        ++s.probeAnswers;
    }
}

void TakeList(const unsigned char *d, int n)
{
    P2PServerState &s = g_p2pServer;
    // The first list counts; more answers to repeated requests would restart the measurements.
    if (n < 20 || s.serverCount > 0)
        return;
    // The plain text's length. The padded length must have arrived as well, and the raw value is
    // checked first so that the conversion to int cannot turn negative.
    const uint32_t length = Os_ReadLe32(d + 16);
    if (length == 0 || length > static_cast<uint32_t>(n - 20) ||
        static_cast<uint32_t>(Tea_PaddedLength(static_cast<int>(length))) >
            static_cast<uint32_t>(n - 20))
        return;
    unsigned char text[P2P_DATAGRAM_MAX + 8];
    std::memcpy(text, d + 20, static_cast<size_t>(Tea_PaddedLength(static_cast<int>(length))));
    Tea_Decrypt(text, static_cast<int>(length), d);
    // Cuts off the padding behind the text before it is split into lines.
    text[length] = '\0';
    char *lines[P2P_DATAGRAM_MAX / 2];
    const int count = Str_Split(reinterpret_cast<char *>(text), lines, P2P_DATAGRAM_MAX / 2, '\n');
    int kept = 0;
    for (int i = 0; i < count && kept < P2P_MAX_SERVERS; ++i) {
        P2PServerEntry entry = {};
        // Read into a wider type so that 70000 is rejected instead of wrapping to 4464.
        unsigned port = 0;
        // Only an entry with a dotted address can be probed and answer: anything else would
        // only send the list's text to a name lookup.
        if (std::sscanf(lines[i], "%15[0-9,.]:%u", entry.address, &port) != 2 || port == 0 ||
            port > 65535 || !Net_IsDottedQuad(entry.address))
            continue;
        entry.port = static_cast<uint16_t>(port);
        s.serverList[kept++] = entry;
    }
    // If no line was usable the count stays 0, and SendDue asks for the list again on the next
    // pass.
    s.serverCount = kept;
    s.probeAnswers = 0;
    for (int i = 0; i < kept; ++i)
        SendProbe(s.serverList[i]);
}

// Decrypts the 20-byte checked field at 16 of a registration answer and compares its number with
// the u32 at 12; only whole blocks that arrived are used.
bool CheckedNumberMatches(const unsigned char *d, int n)
{
    // The header and two full cipher blocks are the least that can hold the number.
    if (n < 16 + 16)
        return false;
    unsigned char field[24] = {};
    // The 20-byte field is covered by three 8-byte blocks. A 36-byte datagram supplies 20 bytes,
    // of which only the first 16 form whole blocks.
    const int avail = n - 16 < 24 ? n - 16 : 24;
    std::memcpy(field, d + 16, static_cast<size_t>(avail));
    Tea_DecryptWhole(field, avail, d);
    field[20] = '\0';
    char *end = nullptr;
    const unsigned long value = std::strtoul(reinterpret_cast<char *>(field), &end, 10);
    // Needs at least one digit and nothing behind the number: an empty field or "12x" fails.
    return end != reinterpret_cast<char *>(field) && *end == '\0' && value == Os_ReadLe32(d + 12);
}

} // namespace

// Returns 0 without touching info when the message is not a complete device info. On success
// info->data points into the datagram, so it is valid only as long as that buffer.
int P2PServer_ParseDeviceInfo(const unsigned char *d, int n, P2PDeviceInfo *info)
{
    if (!d || n < 148 || Os_ReadLe16(d) != P2P_MAGIC || Os_ReadLe16(d + 2) != P2P_DEVICE_INFO)
        return 0;
    // The data follows the 148-byte fixed part: a length of 50 needs a datagram of at least 198
    // bytes.
    const int dataLength = Os_ReadLe16(d + 144);
    if (148 + dataLength > n)
        return 0;
    CopyField(info->deviceId, sizeof info->deviceId, d, n, 4, 100);
    info->online = Os_ReadLe16(d + 104) != 0 ? 1 : 0;
    CopyField(info->addressText, sizeof info->addressText, d, n, 108, 36);
    info->data = d + 148;
    info->dataLength = dataLength;
    return 1;
}

namespace {

// Dispatch; returns true when a failed check should cost the server thread its penalty wait.
bool Dispatch(const unsigned char *d, int n, const sockaddr_in *from)
{
    // Four bytes are the minimum for reading magic and command; each case checks the longer size
    // it needs.
    if (!d || n < 4 || Os_ReadLe16(d) != P2P_MAGIC || !from)
        return false;
    const uint16_t command = Os_ReadLe16(d + 2);
    P2PDeviceInfo info;
    bool haveInfo = false;
    bool sessionMessage = false;
    bool penalty = false;
    {
        StateLock lock;
        P2PServerState &s = g_p2pServer;
        const bool fromServer = FromServer(from);
        switch (command) {
        // Not tied to the current server, because any server of the list may answer;
        // TakeProbeAnswer checks the sender itself.
        case P2P_PROBE_ANSWER:
            TakeProbeAnswer(d, n, from);
            break;
        case P2P_KEEPALIVE_ANSWER:
        case P2P_KEEPALIVE_PLAIN_ANSWER:
            if (fromServer && n >= 8)
                TakeKeepAliveAnswer(Os_ReadLe32(d + 4));
            break;
        case P2P_KEEPALIVE_ACCOUNT_ANSWER: {
            if (!fromServer || n < 48 || !s.account[0])
                break;
            const int64_t serverTime = Os_ReadLe32(d + 12);
            const int64_t age = Os_Time() - serverTime;
            // The time in the answer may be up to 10 seconds old but not ahead: at 1000, only 990
            // to 1000 pass.
            if (age < 0 || age > 10)
                break;
            unsigned char field[33];
            std::memcpy(field, d + 16, 32);
            Tea_Decrypt(field, 32, d);
            field[32] = '\0';
            // An answer for another account, such as the one set before, is ignored.
            if (std::strcmp(reinterpret_cast<char *>(field), s.account) != 0)
                break;
            // Zero means refused. SendKeepAlive then sends no more account messages until
            // P2PSession_SetAccount or a new start clears the flag.
            if (Os_ReadLe32(d + 4) == 0)
                s.accountRefused = 1;
            else
                TakeKeepAliveAnswer(Os_ReadLe32(d + 8));
            break;
        }
        case P2P_OWN_ID:
            if (fromServer && n > 4)
                CopyField(s.ownId, sizeof s.ownId, d, n, 4, 100);
            break;
        case P2P_USER_DATA_ACK:
            if (fromServer)
                s.lastUserDataAck = Os_Time();
            break;
        case P2P_DEVICE_INFO:
            // Only parsed here; the callback is called further down, once the lock is released.
            if (fromServer)
                haveInfo = P2PServer_ParseDeviceInfo(d, n, &info) != 0;
            break;
        case P2P_REGISTER_ANSWER:
            if (!s.deviceSide || !fromServer || n < 16)
                break;
            if (!CheckedNumberMatches(d, n)) {
                // Only noted here, so that the waiting happens in ServerThread after the lock is
                // gone.
                penalty = true;
                break;
            }
            // Above 0 lets SendDue send keep-alives, 0 is reported as switched off, and below 0 as
            // not in contact.
            s.registerState = static_cast<int>(Os_ReadLe32(d + 4));
            s.registerPeriod = static_cast<int>(Os_ReadLe32(d + 8));
            // Ends the repeated requests; the next registration is due one period from now.
            s.lastRegister = Os_Time();
            break;
        case P2P_REPORT_SETTINGS: {
            // Only the device side reports, and only the registration server answers a report.
            if (!s.deviceSide || !s.reportSent || !Net_SameEndpoint(from, &s.registrationAddress) ||
                !CheckedNumberMatches(d, n))
                break;
            s.acceptIncoming = static_cast<int>(Os_ReadLe32(d + 4));
            const uint32_t period = Os_ReadLe32(d + 8);
            // Kept between one hour and INT_MAX: a requested 600 becomes 3600.
            s.reportPeriod =
                period < 3600 ? 3600 : static_cast<int>(period > INT_MAX ? INT_MAX : period);
            break;
        }
        case P2P_LIST:
            if (fromServer)
                TakeList(d, n);
            break;
        case P2P_SESSION_REQUEST:
        case P2P_SESSION_RESULT:
            sessionMessage = true;
            break;
        default:
            break;
        }
    }
    // Session requests and results go to the slots, which take their own locks.
    if (sessionMessage)
        P2PSlot_TakeServerMessage(d, n, from);
    // Outside the lock: the callback may call back into this layer.
    if (haveInfo && g_p2pCallbacks.deviceInfo)
        g_p2pCallbacks.deviceInfo(info.deviceId, info.online, info.addressText,
                                  reinterpret_cast<const char *>(info.data), info.dataLength);
    return penalty;
}

// Nothing is sent before a first lookup has succeeded. After that each pass refreshes the address
// if due, sends at most one due step, waits for one datagram and counts itself.
void *ServerThread(void *)
{
    while (s_running.load() && !ResolveServer(true))
        SleepWhileRunning(kResolveRetrySeconds * 1000);
    while (s_running.load()) {
        ResolveServer(false);
        int sock;
        {
            StateLock lock;
            SendDue();
            // Copied under the lock, because the receive below runs without it. P2PSession_Stop
            // keeps the socket open until this thread has ended.
            sock = g_p2pServer.mainSocket;
        }
        // One datagram per pass, waiting in slices so that a stop is not held up.
        int remaining = s_passWaitMs.load();
        while (remaining > 0 && s_running.load()) {
            const int slice = remaining < 100 ? remaining : 100;
            unsigned char buf[P2P_DATAGRAM_MAX];
            sockaddr_in from;
            // The wait is given in microseconds. A datagram ends the pass early, so the next
            // sending step follows at once.
            const int n = Net_RecvFrom(sock, buf, sizeof buf, &from, slice * 1000);
            if (n > 0) {
                if (Dispatch(buf, n, &from))
                    SleepWhileRunning(kFailedCheckPenaltyMs);
                break;
            }
            // An error can return immediately; sleeping for the slice keeps the loop from
            // spinning.
            if (n < 0)
                Os_SleepMicroseconds(slice * 1000);
            remaining -= slice;
        }
        StateLock lock;
        ++g_p2pServer.passes;
    }
    return nullptr;
}

} // namespace

// Handles a datagram as the server thread would, but drops the result, so the caller does not sit
// through the penalty wait.
void P2PServer_Dispatch(const unsigned char *datagram, int length, const sockaddr_in *from)
{
    Dispatch(datagram, length, from);
}

void P2PServer_Snapshot(P2PServerState *out)
{
    // The whole state is copied under one lock, so its fields belong to the same moment.
    StateLock lock;
    *out = g_p2pServer;
}

void P2PServer_SetPassWait(int milliseconds)
{
    // Takes effect from the next pass; zero or a negative value restores the default.
    s_passWaitMs.store(milliseconds > 0 ? milliseconds : 2000);
}

// An own id makes this the device side, which registers and reports; without one it is a client.
// While already running it returns 1 and ignores the new arguments.
int P2PSession_Start(const char *serverHost, uint16_t serverPort, const char *ownId,
                     uint16_t udpPort, const P2PSessionCallbacks *callbacks)
{
    if (s_running.load())
        return 1;
    {
        StateLock lock;
        P2PServerState &s = g_p2pServer;
        // The registration server is carried across the reset and may be set before the start.
        // Account, user data and punch retries are wiped, so they have to be set after it.
        char registrationHost[100];
        CopyText(registrationHost, sizeof registrationHost, s.registrationHost);
        const uint16_t registrationPort = s.registrationPort;
        std::memset(&s, 0, sizeof s);
        s.mainSocket = NET_NO_SOCKET;
        CopyText(s.registrationHost, sizeof s.registrationHost, registrationHost);
        s.registrationPort = registrationPort;
        Os_SeedRandom();
        CopyText(s.serverHost, sizeof s.serverHost, serverHost);
        s.serverPort = serverPort;
        const int64_t now = Os_Time();
        if (ownId && *ownId) {
            s.deviceSide = 1;
            CopyText(s.ownId, sizeof s.ownId, ownId);
            s.registerPeriod = 3600;
            // Not registered yet: SendDue holds back keep-alives until the registration answer
            // brings a positive state.
            s.registerState = -1;
            s.acceptIncoming = 1;
            s.lastReport = now;
            s.reportPeriod = Os_Random(3600, 7200);
        } else {
            // The client only asks for sessions; it never takes one a peer asks for.
            s.registerPeriod = 0;
            // Already positive, so a client sends keep-alives without ever registering.
            s.registerState = 1;
            s.acceptIncoming = 0;
            s.reportPeriod = 0;
        }
        s.nextSessionId = static_cast<uint32_t>(Os_Random(1, 65535));
        s.keepAliveInterval = 30;
        // A given port gets one try; otherwise up to 100 random ports from 1000 to 19999 are tried
        // until one can be bound.
        if (udpPort != 0) {
            s.mainSocket = Net_BindUdp(udpPort);
        } else {
            for (int i = 0; i < 100 && s.mainSocket < 0; ++i)
                s.mainSocket = Net_BindUdp(static_cast<uint16_t>(Os_Random(1000, 20000)));
        }
        if (s.mainSocket < 0)
            return 0;
        s.mainPort = Net_LocalPort(s.mainSocket);
        g_p2pCallbacks = callbacks ? *callbacks : P2PSessionCallbacks{};
        s.running = 1;
    }
    // Set before the thread starts, whose loops would otherwise end at once. The slots come first
    // too, as the thread may hand them a message straight away.
    s_running.store(1);
    P2PSlot_StartAll();
    if (!Os_ThreadStart(&s_serverThread, ServerThread, nullptr)) {
        // Without a server thread the flag and the socket are taken back, so a later start is not
        // mistaken for a second one.
        s_running.store(0);
        StateLock lock;
        g_p2pServer.running = 0;
        Net_Close(&g_p2pServer.mainSocket);
        return 0;
    }
    return 1;
}

// Must not be called from the deviceInfo callback: that runs on the server thread, which would
// then join itself. Calling it when nothing runs is allowed, as a null handle is accepted.
int P2PSession_Stop()
{
    // Comes first, since the join below waits for the loops to see it.
    s_running.store(0);
    // The thread is joined before its socket is closed, so that it never reads a descriptor
    // number that may already belong to someone else.
    Os_ThreadJoin(s_serverThread);
    s_serverThread = nullptr;
    // After the server thread, which may still have handed a request to a slot.
    P2PSlot_StopAll();
    StateLock lock;
    g_p2pServer.running = 0;
    Net_Close(&g_p2pServer.mainSocket);
    return 1;
}

int P2PSession_GetServerState()
{
    StateLock lock;
    const P2PServerState &s = g_p2pServer;
    // The tests go from the most specific cause to the general one, so a refused account is
    // reported even when replies are also missing.
    if (s.mainSocket < 0)
        return P2P_SERVER_NO_SOCKET;
    if (s.accountRefused)
        return P2P_SERVER_ACCOUNT_REFUSED;
    if (s.registerState == 0)
        return P2P_SERVER_SWITCHED_OFF;
    // Contact is lost when more than 3 keep-alives in a row stay unanswered.
    if (s.registerState < 0 || s.lastReply == 0 || s.missedReplies > 3)
        return P2P_SERVER_NOT_IN_CONTACT;
    return P2P_SERVER_IN_CONTACT;
}

int P2PSession_SetServer(const char *host, uint16_t port)
{
    {
        StateLock lock;
        CopyText(g_p2pServer.serverHost, sizeof g_p2pServer.serverHost, host);
        g_p2pServer.serverPort = port;
    }
    // Runs on the caller's thread and may block for the lookup. The result is always 0, whether or
    // not it succeeded.
    ResolveServer(true);
    StateLock lock;
    // Counts as out of contact until the new server replies. The zeros also make user data and, on
    // the device side, registration due at once.
    g_p2pServer.lastReply = 0;
    g_p2pServer.lastUserDataAck = 0;
    g_p2pServer.lastRegister = 0;
    return 0;
}

void P2PSession_SetAccount(const char *account)
{
    StateLock lock;
    CopyText(g_p2pServer.account, sizeof g_p2pServer.account, account);
    // Lets keep-alives resume after a refusal. An empty or null account switches to the plain
    // form.
    g_p2pServer.accountRefused = 0;
}

int P2PSession_SetUserData(const void *data, int length)
{
    if (!data || length < 1 || length > P2P_USER_DATA_MAX)
        return 0;
    StateLock lock;
    // Copied, so the caller may reuse its buffer. Clearing the acknowledgement below makes SendDue
    // upload the data in the next quiet pass.
    std::memcpy(g_p2pServer.userData, data, static_cast<size_t>(length));
    g_p2pServer.userDataLength = length;
    g_p2pServer.lastUserDataAck = 0;
    return 1;
}

void P2PSession_SetPunchRetries(int n)
{
    StateLock lock;
    g_p2pServer.punchRetries = n;
}

int P2PSession_GetServerAddress(char *buffer, int size)
{
    // The address is given out only while the state is positive.
    if (!buffer || size <= 0 || P2PSession_GetServerState() <= 0)
        return -1;
    StateLock lock;
    char address[16];
    Net_AddressText(&g_p2pServer.serverAddress, address);
    Os_Format(buffer, size, "%s:%d", address, ntohs(g_p2pServer.serverAddress.sin_port));
    return 0;
}

// Used from the next report on, since SendReport looks the host up each time. A null or empty host
// means no reports are sent.
void P2PSession_SetRegistrationServer(const char *host, uint16_t port)
{
    StateLock lock;
    CopyText(g_p2pServer.registrationHost, sizeof g_p2pServer.registrationHost, host);
    g_p2pServer.registrationPort = port;
}

// Returns -2 for a null id, -1 without a socket, 0 when out of contact and 1 once the query was
// handed to the socket. The reply comes later, as a P2P_DEVICE_INFO message through the deviceInfo
// callback.
int P2PSession_PostDeviceQuery(const char *deviceId)
{
    if (!deviceId)
        return -2;
    StateLock lock;
    const P2PServerState &s = g_p2pServer;
    if (s.mainSocket < 0)
        return -1;
    if (s.lastReply == 0 || s.missedReplies > 3)
        return 0;
    // Zeroed, so the id field from 4 to 103 is padded and carries no leftover memory.
    unsigned char buf[104] = {};
    Os_WriteLe16(buf, P2P_MAGIC);
    Os_WriteLe16(buf + 2, P2P_DEVICE_QUERY);
    CopyText(reinterpret_cast<char *>(buf + 4), 100, deviceId);
    SendToServer(buf, sizeof buf);
    return 1;
}
