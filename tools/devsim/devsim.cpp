// The simulated devices: one accept thread per device, one thread per connection, one thread for
// the LAN socket and one for the cloud identifier directory.
#include "devsim.h"
#include "ConfigDefaults.h"
#include "ConfigLog.h"
#include "MediaSource.h"
#include "Ptz.h"
#include "Recordings.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kestrin;

namespace devsim {

namespace {

// Waits for input are cut into slices this long, so an idle loop looks at its stop flag about 20
// times a second.
constexpr int kPollMs = 50;
constexpr int kSendTimeoutMs = 2000;
// The channel name record has 32 entries of 64 bytes, 2048 bytes in all. CopyText keeps the last
// byte of an entry zero, so a name has at most 63 bytes.
constexpr int kChannelNameSize = 64;
constexpr int kChannelNameCount = 32;

// One accepted connection. The device's list, the connection's thread and the snapshots taken by
// PushAlarm share it, and the descriptor is closed when the last of them lets go. So its number
// cannot be reused for another socket while a sender still holds the connection.
struct Conn
{
    int fd = -1;
    // Keeps frames whole: the connection's own thread sends replies while PushAlarm sends from its
    // caller's thread, and without the lock their bytes could mix on the wire.
    std::mutex writeLock;
    // Atomic because PushAlarm, the connection counters and the media authorization read it from
    // other threads without writeLock.
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> subscribed{false};
    std::array<uint8_t, kTokenSize> token{}; // ties media connections to this login
    ~Conn()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool Send(Msg type, uint32_t seq, const std::vector<uint8_t> &payload)
    {
        std::lock_guard<std::mutex> g(writeLock);
        return SendFrame(fd, type, seq, payload, kSendTimeoutMs);
    }
};

// Opens a bound IPv4 socket, TCP or UDP by type, and returns its descriptor or -1. A failed bind
// or listen closes the socket again, so the caller has nothing to release.
int Listen(int type, const std::string &address, uint16_t port, uint16_t *bound)
{
    uint32_t ip = 0;
    if (!ResolveIPv4(address, &ip))
        return -1;
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets a listener that was closed by SetOnline or SetListening take its old port again while
    // earlier connections still sit in TIME_WAIT; bind could fail without it.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Used without htonl, so ResolveIPv4 has to deliver the address in network byte order.
    sa.sin_addr.s_addr = ip;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) < 0)) {
        ::close(fd);
        return -1;
    }
    // With port 0 the system picks a free port at bind, so the real number has to be read back
    // from the socket.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    *bound = ntohs(sa.sin_port);
    return fd;
}

// Poll reports hang-ups and errors even though only POLLIN is asked for, so this is also true for
// a closed peer and the read that follows finds out. A timeout and a failed poll both give false.
bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    return r > 0;
}

// Fills a fixed text field: zeros first, then at most size - 1 bytes, so the field ends in a zero.
// A 70-byte name in a 64-byte field keeps its first 63 bytes. The size must be at least 1, because
// size - 1 is unsigned and would wrap.
void CopyText(char *out, size_t size, const std::string &in)
{
    std::memset(out, 0, size);
    std::memcpy(out, in.data(), std::min(in.size(), size - 1));
}

} // namespace

// State of one simulated device. It lives behind a unique_ptr and is not taken off the list while
// the simulator runs, so threads and callbacks hold plain references to it. The spec and info are
// filled in before connections are accepted and only read afterwards, which is why they need no
// lock.
struct Device
{
    int id = 0;
    DeviceSpec spec;
    NET_DEVICE_INFO info{};
    // 0 until the first bind, then the port really in use. BindListener prefers it to the
    // configured one, so a device comes back on the same port.
    uint16_t port = 0;
    int listenFd = -1;
    std::thread acceptThread;
    std::atomic<bool> acceptStop{false};

    mutable std::mutex lock; // guards everything below
    // AcceptLoop adds a connection before its thread starts and ConnLoop takes it out at its end.
    // Media connections and clients that have not logged in are listed too.
    std::vector<std::shared_ptr<Conn>> conns;
    Fault fault = Fault::None;
    int delayMs = 0;
    bool locked = false;
    bool online = true;
    bool listening = true; // takes new connections (while online)
    int cloudStatus = KESTRIN_CLOUD_ONLINE;
    int loginAttempts = 0;
    // Keyed by (command, channel). Records with a known layout are kept whole under channel -1,
    // the list that QueryList reads is at (-13, 0), and a block read looks at (-59, command). A
    // missing or empty entry makes the reader fall back to DefaultRecord.
    std::map<std::pair<int, int>, std::vector<uint8_t>> store;
    // Result forced on writes of a command. A missing entry or 0 lets the write go through;
    // another value is returned to the client and nothing is stored.
    std::map<int, int> configResult;
    // Grows with each recorded message until ClearReceived empties it.
    std::vector<Received> received;
    std::vector<uint8_t> alarmOutputs; // 1 on, 0 off; one per output the device is set up with
    std::mutex listenerLock; // one change of the listener at a time (SetOnline, SetListening)
};

struct Simulator::Impl
{
    Options options;
    // Set by Stop and not cleared again, so AddDevice returns -1 from then on.
    std::atomic<bool> stopping{false};
    bool started = false;

    mutable std::mutex lock;
    std::vector<std::unique_ptr<Device>> devices;
    std::mutex addLock; // one AddDevice at a time, so that ids follow the list

    // Detached connection threads; Stop waits for them.
    std::mutex activeLock;
    std::condition_variable activeCv;
    // Raised before a connection thread starts and lowered as its last step; activeCv is notified
    // on each decrease.
    int active = 0;

    int lanFd = -1;
    uint16_t lanPort = 0;
    std::thread lanThread;
    int dirFd = -1;
    uint16_t dirPort = 0;
    std::thread dirThread;

    MediaHub hub; // live pictures, encoded once per (device, channel, stream)
    RecordStore records;
    PtzStore ptz;

    // Returns null for an id outside the list. The pointer stays good after the lock is released,
    // because devices are only appended and a growing vector moves the unique_ptrs, not the
    // devices.
    Device *Dev(int id) const
    {
        std::lock_guard<std::mutex> g(lock);
        return id >= 0 && id < static_cast<int>(devices.size()) ? devices[id].get() : nullptr;
    }

    // A snapshot of the list, so that callers can take each device's own lock, or join its
    // threads, without holding the list lock.
    std::vector<Device *> All() const
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Device *> out;
        for (auto &d : devices)
            out.push_back(d.get());
        return out;
    }

    void Log(const char *fmt, const std::string &a, int b)
    {
        if (options.verbose) {
            std::fprintf(stderr, fmt, a.c_str(), b);
            std::fflush(stderr);
        }
    }

    // Sleeps up to ms, in slices, unless the simulator stops.
    void Pause(int ms)
    {
        // A pause of 25 ms becomes sleeps of about 10, 10 and 5 ms, with the stop flag checked
        // before each. If the time runs out between the check and the sleep, the duration is zero
        // or negative and sleep_for returns at once.
        int64_t until = NowMs() + ms;
        while (!stopping && NowMs() < until)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<int64_t>(10, until - NowMs())));
    }

    // Gives the network settings last written by a client, or else a record built from the spec.
    // It takes d.lock itself, so the caller must not hold it: std::mutex is not recursive.
    NET_DEV_NETCFG NetRecord(Device &d)
    {
        {
            std::lock_guard<std::mutex> g(d.lock);
            auto it = d.store.find({20, -1});
            // The size check guards the copy below, since StoreConfig and SetConfig can put a
            // record of another length here; such a record is passed over.
            if (it != d.store.end() && it->second.size() == sizeof(NET_DEV_NETCFG)) {
                NET_DEV_NETCFG n;
                std::memcpy(&n, it->second.data(), sizeof n);
                return n;
            }
        }
        NET_DEV_NETCFG n{};
        CopyText(n.name, sizeof n.name, d.spec.name);
        uint32_t ip = 0;
        ResolveIPv4(d.spec.address, &ip);
        std::memcpy(n.ip, &ip, 4);
        const uint8_t mask[4] = {255, 255, 255, 0};
        std::memcpy(n.mask, mask, 4);
        std::memcpy(n.gateway, &ip, 3);
        n.gateway[3] = 1;
        n.port = d.port;
        n.value76 = 1;
        n.value88 = 0;
        CopyText(n.mac, sizeof n.mac, d.spec.mac);
        return n;
    }

    // Builds the answer for a record nobody has written. The commands handled here come first,
    // then DefaultConfigRecord, then zeros. Call it without d.lock, because command 20 goes
    // through NetRecord, which takes that lock.
    std::vector<uint8_t> DefaultRecord(Device &d, int command, int channel, int size)
    {
        (void)channel;
        switch (command) {
        case 17: {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(&d.info);
            return std::vector<uint8_t>(p, p + sizeof d.info);
        }
        case 20: {
            NET_DEV_NETCFG n = NetRecord(d);
            const uint8_t *p = reinterpret_cast<const uint8_t *>(&n);
            return std::vector<uint8_t>(p, p + sizeof n);
        }
        case 31: {
            std::vector<uint8_t> names(kChannelNameSize * kChannelNameCount, 0);
            int total = d.spec.analogChannels + d.spec.digitalChannels;
            // Only the first 32 channels fit; unused entries stay zero. With four channels and the
            // names "Gate, Lobby" the record reads Gate, Lobby, Channel 03, Channel 04. An empty
            // name in the list also gets the numbered text.
            for (int i = 0; i < total && i < kChannelNameCount; ++i) {
                char text[kChannelNameSize] = {};
                if (i < static_cast<int>(d.spec.channelNames.size()) &&
                    !d.spec.channelNames[i].empty())
                    CopyText(text, sizeof text, d.spec.channelNames[i]);
                else
                    std::snprintf(text, sizeof text, "Channel %02d", i + 1);
                // Copies the text without its terminator; the buffer is already zero, so the entry
                // still ends in one.
                std::memcpy(names.data() + i * kChannelNameSize, text, strnlen(text, sizeof text));
            }
            return names;
        }
        default:
            break;
        }
        std::vector<uint8_t> known = DefaultConfigRecord(d.spec, d.info, command);
        if (!known.empty())
            return known;
        // An unknown command is answered with as many zero bytes as the client asked for. A size
        // of zero or below gives an empty record, and the cap leaves room in the payload for the
        // status word sent in front.
        size_t n = size > 0 ? std::min<size_t>(static_cast<size_t>(size), kMaxPayload - 64) : 0;
        return std::vector<uint8_t>(n, 0);
    }

    // An alarm output's state: 1 on, 0 off, -1 no such output.
    static int32_t AlarmOutputState(Device &d, int32_t output)
    {
        std::lock_guard<std::mutex> g(d.lock);
        // Outputs count from 0. The sign test comes first, because a negative number cast to
        // size_t would become a huge index.
        if (output < 0 || static_cast<size_t>(output) >= d.alarmOutputs.size())
            return -1;
        return d.alarmOutputs[static_cast<size_t>(output)];
    }

    // A write of KESTRIN_CFG_ALARM_OUTPUT: the int32 state (non-zero: on) for one output. The
    // result the device answers with: 0 done, -1 refused (no such output, a short record, or a
    // refusal asked for with SetConfigResult).
    int32_t SwitchAlarmOutput(Device &d, int32_t output, const std::vector<uint8_t> &data)
    {
        int32_t value = 0;
        // At least the four bytes of the state are needed; bytes after them are ignored.
        if (data.size() < sizeof value)
            return -1;
        std::memcpy(&value, data.data(), sizeof value);
        const bool on = value != 0;
        {
            std::lock_guard<std::mutex> g(d.lock);
            // A refusal is looked up before the output number is checked, so a forced result is
            // returned even for an output that does not exist.
            auto it = d.configResult.find(KESTRIN_CFG_ALARM_OUTPUT);
            if (it != d.configResult.end() && it->second != 0)
                return it->second;
            if (output < 0 || static_cast<size_t>(output) >= d.alarmOutputs.size())
                return -1;
            d.alarmOutputs[static_cast<size_t>(output)] = on ? 1 : 0;
        }
        // Runs after d.lock is released, so a callback that asks for AlarmOutput does not
        // deadlock. The printed number counts from 1: output 0 is reported as "alarm output 1".
        if (options.outputReport) {
            char line[96];
            std::snprintf(line, sizeof line, "device %d switches alarm output %d %s", d.id,
                          output + 1, on ? "on" : "off");
            options.outputReport(line);
        }
        return 0;
    }

    // The log line of a configuration write the device received, and under verbose the
    // record's fields.
    void ReportConfigWrite(const Device &d, int32_t command, int32_t channel,
                           const std::vector<uint8_t> &data, int result, bool overLan = false)
    {
        // Callers have released d.lock by now, so the report callback may query the simulator.
        if (!options.configReport)
            return;
        const std::string who = "device " + std::to_string(d.id) + ": ";
        options.configReport(who + ConfigWriteLine(command, channel, data.size(), result, overLan));
        if (!options.verbose)
            return;
        for (const std::string &line : DescribeConfigRecord(command, channel, data))
            options.configReport(who + "  " + line);
    }

    // Appends one message to the device's log. The entry is built before the lock is taken, which
    // keeps the copy of a large body outside it. The caller must not hold d.lock; a null body is
    // fine with n = 0, as Logout does.
    void Record(Device &d, Msg type, int32_t command, int32_t channel, const uint8_t *body,
                size_t n)
    {
        Received r;
        r.type = static_cast<uint16_t>(type);
        r.command = command;
        r.channel = channel;
        r.body.assign(body, body + n);
        std::lock_guard<std::mutex> g(d.lock);
        d.received.push_back(std::move(r));
    }

    // Handles one frame of a logged-in connection; false closes the connection.
    bool Handle(Device &d, Conn &c, const FrameHeader &h, const std::vector<uint8_t> &payload)
    {
        Msg type = static_cast<Msg>(h.type);
        Reader rd(payload);
        Fault fault;
        int delay;
        {
            // Fault and delay are read once, together, so a SetFault during the request cannot
            // give it one fault with the delay of another.
            std::lock_guard<std::mutex> g(d.lock);
            fault = d.fault;
            delay = d.delayMs;
        }
        // A logout is recorded even when the device is set to stay silent; it gets no reply, the
        // connection just ends.
        if (type == Msg::Logout) {
            Record(d, type, 0, 0, nullptr, 0);
            return false;
        }
        // Heartbeats are not put in the message log. A silent device keeps the connection open and
        // sends no acknowledgement.
        if (type == Msg::Heartbeat) {
            if (fault == Fault::StopAnswering)
                return true;
            return c.Send(Msg::HeartbeatAck, 0, {});
        }
        int32_t command = 0, channel = 0;
        std::vector<uint8_t> reply;
        Msg replyType = Msg::Status;
        Writer w;
        switch (type) {
        case Msg::Subscribe:
        case Msg::Unsubscribe:
            // Takes effect before the reply is sent, so an alarm pushed from another thread can
            // reach the client ahead of the answer to its Subscribe.
            c.subscribed = type == Msg::Subscribe;
            w.I32(0);
            break;
        case Msg::GetConfig: {
            command = rd.I32();
            channel = rd.I32();
            int32_t size = rd.I32();
            // A request that does not parse closes the connection with no reply and no log entry.
            if (!rd.ok())
                return false;
            replyType = Msg::ConfigData;
            // Alarm outputs live in their own vector, not in the store, and the channel field
            // carries the output number. The state follows the status only when the output exists.
            if (command == KESTRIN_CFG_ALARM_OUTPUT) {
                const int32_t state = AlarmOutputState(d, channel);
                w.I32(state < 0 ? -1 : 0);
                if (state >= 0)
                    w.I32(state);
                break;
            }
            // Records known by layout are kept whole; a read of one channel gets its entry.
            const ConfigLayout *layout = FindConfigLayout(command);
            std::vector<uint8_t> data;
            {
                std::lock_guard<std::mutex> g(d.lock);
                // A layout record is looked up whole whatever channel was asked for; SliceConfig
                // picks the channel's part below.
                auto it = d.store.find({command, layout ? -1 : channel});
                if (it != d.store.end())
                    data = it->second;
            }
            // Outside the lock scope above, because DefaultRecord may take d.lock.
            if (data.empty())
                data = DefaultRecord(d, command, channel, size);
            // Works on this local copy, so the stored record stays whole. When the status is not
            // 0, the reply holds nothing but the status.
            int status = layout ? SliceConfig(*layout, channel, &data) : 0;
            w.I32(status);
            if (status == 0)
                w.Bytes(data.data(), data.size());
            break;
        }
        case Msg::SetConfig: {
            command = rd.I32();
            channel = rd.I32();
            if (!rd.ok())
                return false;
            // Everything after the two leading int32 fields is the record: a payload of 72 bytes
            // carries a record of 64.
            std::vector<uint8_t> data(rd.Here(), rd.Here() + rd.Remaining());
            if (command == KESTRIN_CFG_ALARM_OUTPUT) {
                const int32_t switched = SwitchAlarmOutput(d, channel, data);
                ReportConfigWrite(d, command, channel, data, switched);
                w.I32(switched);
                break;
            }
            const ConfigLayout *layout = FindConfigLayout(command);
            std::vector<uint8_t> fresh;
            if (layout)
                fresh = DefaultRecord(d, command, -1, 0); // built before the lock: it may take it
            int result = 0;
            {
                // Held from the refusal check to the store, so two clients writing different
                // channels of one record cannot overwrite each other's change.
                std::lock_guard<std::mutex> g(d.lock);
                auto it = d.configResult.find(command);
                if (it != d.configResult.end())
                    result = it->second;
                if (result == 0 && layout) {
                    auto stored = d.store.find({command, -1});
                    // The first write merges into the default record, so channels the client did
                    // not mention keep their default values.
                    std::vector<uint8_t> whole = stored != d.store.end() ? stored->second : fresh;
                    // Merges into a copy: when MergeConfig refuses the data, the stored record
                    // stays as it was and the client gets the result code.
                    result = MergeConfig(*layout, channel, data, &whole);
                    if (result == 0)
                        d.store[{command, -1}] = std::move(whole);
                } else if (result == 0) {
                    // Without a layout the bytes are kept as they came, under the channel the
                    // client named.
                    d.store[{command, channel}] = data;
                }
            }
            ReportConfigWrite(d, command, channel, data, result);
            w.I32(result);
            break;
        }
        case Msg::QueryList: {
            int32_t size = rd.I32();
            if (!rd.ok())
                return false;
            std::vector<uint8_t> data;
            {
                std::lock_guard<std::mutex> g(d.lock);
                auto it = d.store.find({-13, 0});
                if (it != d.store.end())
                    data = it->second;
            }
            if (data.empty())
                data = DefaultRecord(d, -13, 0, size);
            // Cuts the list to the size the client asked for; a negative size counts as 0. A
            // shorter list is not padded.
            if (data.size() > static_cast<size_t>(std::max(size, 0)))
                data.resize(static_cast<size_t>(std::max(size, 0)));
            replyType = Msg::ConfigData;
            w.I32(0).Bytes(data.data(), data.size());
            break;
        }
        case Msg::BlockRead: {
            command = rd.I32();
            int32_t size = rd.I32();
            if (!rd.ok())
                return false;
            std::vector<uint8_t> data;
            {
                std::lock_guard<std::mutex> g(d.lock);
                // The requested block number takes the place of the channel in the key, so each
                // block is stored separately.
                auto it = d.store.find({-59, command});
                if (it != d.store.end())
                    data = it->second;
            }
            if (data.empty())
                data = DefaultRecord(d, -59, command, size);
            replyType = Msg::ConfigData;
            w.I32(0).Bytes(data.data(), data.size());
            break;
        }
        case Msg::FindFile: {
            // These two fields are read only for the log entry; FindFileAnswer gets the whole
            // payload and parses it itself.
            channel = rd.I32();
            command = rd.I32();
            replyType = Msg::ConfigData;
            auto answer = FindFileAnswer(records, d.id, payload);
            w.Bytes(answer.data(), answer.size());
            break;
        }
        case Msg::DeviceControl:
            // Any control command that parses is answered with success and changes nothing in the
            // device; the log entry is its only trace.
            command = rd.I32();
            w.I32(rd.ok() ? 0 : KESTRIN_ERR_PARAM);
            break;
        case Msg::KeyFrame: {
            channel = rd.I32();
            command = rd.I32();
            int total = d.spec.analogChannels + d.spec.digitalChannels;
            // Channels count from 0 over analog and digital together: 4 analog and 2 digital
            // channels allow 0 to 5.
            bool valid = rd.ok() && channel >= 0 && channel < total;
            // The command field selects the stream: 1 is stream 1, any other value falls back to
            // stream 0.
            if (valid)
                hub.ForceKeyFrame(SourceKey{d.id, channel, command == 1 ? 1 : 0});
            w.I32(valid ? 0 : KESTRIN_ERR_PARAM);
            break;
        }
        case Msg::Ptz: {
            channel = rd.I32();
            command = rd.I32();
            // The initializers of one declaration run from left to right, so the three arguments
            // are read in wire order.
            int32_t a1 = rd.I32(), a2 = rd.I32(), a3 = rd.I32();
            bool stop = rd.U8() != 0;
            int total = d.spec.analogChannels + d.spec.digitalChannels;
            if (!rd.ok() || channel < 0 || channel >= total)
                w.I32(KESTRIN_ERR_PARAM);
            else
                w.I32(ptz.Apply(d.id, channel, command, a1, a2, a3, stop));
            break;
        }
        default:
            w.I32(KESTRIN_ERR_UNSUPPORTED);
            break;
        }
        // Recorded before the reply goes out, so a client that has its answer finds the request in
        // ReceivedMessages. A silent device has also carried out and recorded the request by this
        // point; only the answer is missing.
        Record(d, type, command, channel, payload.data(), payload.size());
        if (fault == Fault::StopAnswering)
            return true;
        // Holds up this connection's thread, heartbeats included; other connections carry on.
        if (fault == Fault::Delay && delay > 0)
            Pause(delay);
        // The request's sequence number goes back with the reply so the client can pair them;
        // alarm pushes and heartbeat acknowledgements use 0.
        return c.Send(replyType, h.seq, w.Data());
    }

    // Checks a login; returns 0 or a KESTRIN_ERR_ code.
    int CheckLogin(Device &d, const uint8_t *nonce, const std::vector<uint8_t> &payload)
    {
        Reader rd(payload);
        std::string user = rd.Str(256);
        uint8_t digest[kDigestSize];
        rd.Bytes(digest, sizeof digest);
        int32_t mode = rd.I32();
        int32_t flag = rd.I32();
        // The log entry holds the user name as body, with mode and flag in the command and channel
        // places. It comes before the lock below because Record takes d.lock, and before the parse
        // check so that malformed logins are logged as well.
        Record(d, Msg::LoginRequest, mode, flag, reinterpret_cast<const uint8_t *>(user.data()),
               user.size());
        if (!rd.ok())
            return KESTRIN_ERR_PROTOCOL;
        std::lock_guard<std::mutex> g(d.lock);
        // Counted before the checks below, so refused and locked-out logins count as attempts; a
        // request that did not parse does not.
        ++d.loginAttempts;
        if (d.fault == Fault::RefuseLogin)
            return KESTRIN_ERR_REFUSED;
        if (d.locked)
            return KESTRIN_ERR_LOCKED;
        for (auto &a : d.spec.accounts) {
            // The first account with this name decides. A wrong password ends the search, so a
            // second account of the same name is not tried.
            if (a.user != user)
                continue;
            auto expect = LoginDigest(nonce, a.user, a.password);
            return SameDigest(expect.data(), digest, kDigestSize) ? 0 : KESTRIN_ERR_PASSWORD;
        }
        return KESTRIN_ERR_USER;
    }

    // Collects what ServeMedia needs to know about the device. The callbacks keep a reference to
    // the device, which works because devices stay in place until the simulator is gone.
    MediaPeer MediaPeerOf(Device &d)
    {
        MediaPeer p;
        p.device = d.id;
        p.channels = d.spec.analogChannels + d.spec.digitalChannels;
        p.talkChannels = d.spec.talkChannels;
        p.talkReport = options.talkReport;
        p.main =
            MediaFormat{d.spec.mainWidth, d.spec.mainHeight, d.spec.frameRate, d.spec.mainEncoding};
        p.sub =
            MediaFormat{d.spec.subWidth, d.spec.subHeight, d.spec.frameRate, d.spec.subEncoding};
        p.decodePassword = d.spec.decodePassword;
        // Finds the login whose token produces the digest sent by the client. The result is a
        // function that tells whether that login still lasts, or an empty function when no login
        // matches.
        p.authorize = [&d](const uint8_t *nonce, const uint8_t *digest) -> std::function<bool()> {
            std::lock_guard<std::mutex> g(d.lock);
            for (auto &c : d.conns) {
                if (!c->loggedIn)
                    continue;
                auto expect = MediaDigest(nonce, c->token.data());
                if (SameDigest(expect.data(), digest, kDigestSize)) {
                    // A weak reference, so that a running media connection does not keep the
                    // login's connection object and its descriptor alive.
                    std::weak_ptr<Conn> owner = c;
                    return [owner] {
                        auto o = owner.lock();
                        return o && o->loggedIn;
                    };
                }
            }
            return {};
        };
        p.record = [this, &d](uint16_t type, int32_t command, int32_t channel, const uint8_t *body,
                              size_t n) {
            Record(d, static_cast<Msg>(type), command, channel, body, n);
        };
        p.stopping = &stopping;
        p.records = &records;
        return p;
    }

    // Life of one connection: send a challenge, then accept either a login, after which frames go
    // to Handle, or a media open, which ServeMedia takes over. Every way out of the loop passes
    // through the clean-up at the end.
    void ConnLoop(Device &d, std::shared_ptr<Conn> c)
    {
        uint8_t nonce[kNonceSize];
        std::random_device rnd;
        // A fresh nonce for each connection; both the login digest and the media digest are
        // checked against it.
        for (auto &b : nonce)
            b = static_cast<uint8_t>(rnd());
        bool ok = c->Send(Msg::Challenge, 0, std::vector<uint8_t>(nonce, nonce + kNonceSize));
        int64_t lastRecv = NowMs();
        while (ok && !stopping) {
            if (!Readable(c->fd, kPollMs)) {
                // Checked only in slices without input. Incoming data of any kind, not just a
                // heartbeat, restarts the count: with a limit of 10000 ms, a client last heard at
                // 4000 is dropped soon after 14000.
                if (NowMs() - lastRecv > options.clientTimeoutMs) {
                    Log("devsim: %s: client lost (%d)\n", d.spec.name, d.id);
                    break; // the client has gone quiet: no heartbeat for too long
                }
                continue;
            }
            lastRecv = NowMs();
            FrameHeader h;
            std::vector<uint8_t> payload;
            if (!RecvFrame(c->fd, &h, &payload, 5000))
                break; // closed, broken, or a length beyond the limit
            if (!c->loggedIn) {
                if (h.type == static_cast<uint16_t>(Msg::MediaOpen)) {
                    bool silent;
                    {
                        std::lock_guard<std::mutex> g(d.lock);
                        silent = d.fault == Fault::StopAnswering;
                    }
                    // A silent device reads the open and never answers it.
                    if (silent)
                        continue;
                    // Runs on this thread until the media connection ends. Such a connection never
                    // counts as logged in, so it gets no alarms and is not included in
                    // Connections.
                    ServeMedia(hub, c->fd, c->writeLock, MediaPeerOf(d), nonce, payload);
                    break;
                }
                // Before the login any other message ends the connection without an answer.
                if (h.type != static_cast<uint16_t>(Msg::LoginRequest))
                    break;
                int result = CheckLogin(d, nonce, payload);
                Fault fault;
                int delay;
                {
                    // Read after CheckLogin, which takes the same lock itself.
                    std::lock_guard<std::mutex> g(d.lock);
                    fault = d.fault;
                    delay = d.delayMs;
                }
                // The attempt has been recorded and counted, but loggedIn stays false and the
                // connection stays open for another try.
                if (fault == Fault::StopAnswering)
                    continue;
                if (fault == Fault::Delay)
                    Pause(delay);
                Writer w;
                w.I32(result);
                // The description goes out with a failed login too; the token follows only after a
                // successful one.
                w.Bytes(&d.info, sizeof d.info);
                if (result == 0) {
                    // Filled before loggedIn is set: the media authorization reads the token from
                    // other threads as soon as it sees that flag.
                    for (auto &b : c->token)
                        b = static_cast<uint8_t>(rnd());
                    w.Bytes(c->token.data(), c->token.size());
                }
                // Counted as logged in before the client can see the answer.
                c->loggedIn = result == 0;
                // A failed login still gets its result code, then the connection is closed.
                if (!c->Send(Msg::LoginReply, h.seq, w.Data()) || result != 0) {
                    c->loggedIn = false;
                    break;
                }
                Log("devsim: %s: login accepted (%d)\n", d.spec.name, d.id);
                continue;
            }
            ok = Handle(d, *c, h, payload);
        }
        c->loggedIn = false; // ends the media connections of this login
        ::shutdown(c->fd, SHUT_RDWR);
        // From here on Drop and PushAlarm no longer find the connection. The descriptor itself is
        // closed when the last shared_ptr goes, which may be a snapshot still in use by a sender.
        std::lock_guard<std::mutex> g(d.lock);
        for (auto it = d.conns.begin(); it != d.conns.end(); ++it) {
            if (it->get() == c.get()) {
                d.conns.erase(it);
                break;
            }
        }
    }

    void StartConnThread(Device &d, std::shared_ptr<Conn> c)
    {
        {
            // Counted here, not in the new thread: otherwise Stop could see zero between the
            // accept and the thread's first step and go on too early.
            std::lock_guard<std::mutex> g(activeLock);
            ++active;
        }
        std::thread([this, &d, c] {
            ConnLoop(d, c);
            // Notifying with the lock held keeps a waiter in Stop from going on, and the Impl from
            // being destroyed, before notify_all has returned.
            std::lock_guard<std::mutex> g(activeLock);
            --active;
            activeCv.notify_all();
        }).detach();
    }

    // Ends either with the whole simulator or, through acceptStop, with this one listener. A
    // failed accept, for example a client already gone, just leads to the next round.
    void AcceptLoop(Device &d)
    {
        while (!stopping && !d.acceptStop) {
            if (!Readable(d.listenFd, kPollMs))
                continue;
            int fd = ::accept4(d.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            auto c = std::make_shared<Conn>();
            c->fd = fd;
            {
                std::lock_guard<std::mutex> g(d.lock);
                // Listed before the thread starts, so the removal at the end of ConnLoop finds the
                // entry even for a very short connection.
                d.conns.push_back(c);
            }
            StartConnThread(d, c);
        }
    }

    // Binds without accepting yet; clients that connect in between wait in the listen queue. With
    // a configured port of 0 the first bind might give 40312, and later calls then ask for 40312
    // again.
    bool BindListener(Device &d)
    {
        uint16_t bound = 0;
        d.listenFd = Listen(SOCK_STREAM, d.spec.address, d.port ? d.port : d.spec.port, &bound);
        if (d.listenFd < 0)
            return false;
        d.port = bound;
        return true;
    }

    void StartAccepting(Device &d)
    {
        // CloseListener leaves the flag set, so it has to be cleared before the new thread reads
        // it. The old thread must have been joined, since assigning to a joinable std::thread ends
        // the program.
        d.acceptStop = false;
        d.acceptThread = std::thread([this, &d] { AcceptLoop(d); });
    }

    bool OpenListener(Device &d)
    {
        if (!BindListener(d))
            return false;
        StartAccepting(d);
        return true;
    }

    // Stops the accept thread, then closes the socket, in this order: closed earlier, the
    // descriptor number could be reused while the thread still polls it. Established connections
    // are not touched, and a second call does nothing. The caller must not hold d.lock, which the
    // accept thread may need to finish.
    void CloseListener(Device &d)
    {
        d.acceptStop = true;
        if (d.acceptThread.joinable())
            d.acceptThread.join();
        if (d.listenFd >= 0)
            ::close(d.listenFd);
        d.listenFd = -1;
    }

    // Only shuts the sockets down. Each connection thread then sees the end, leaves its loop and
    // removes itself; closing here would pull the descriptor away from a thread still using it.
    void Drop(Device &d)
    {
        std::lock_guard<std::mutex> g(d.lock);
        for (auto &c : d.conns)
            ::shutdown(c->fd, SHUT_RDWR);
    }

    void LanLoop()
    {
        std::vector<uint8_t> buf(kMaxDatagram);
        while (!stopping) {
            if (!Readable(lanFd, kPollMs))
                continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            // Does not block even if the datagram announced by poll has been discarded meanwhile,
            // which would keep the thread from seeing the stop flag. The -1 it then returns is
            // caught by the length test below.
            ssize_t n = ::recvfrom(lanFd, buf.data(), buf.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr *>(&from), &fromLen);
            FrameHeader h;
            // A datagram must hold exactly one frame. The order matters: the first test makes sure
            // a full header is there before it is decoded and before the header size is
            // subtracted.
            if (n < static_cast<ssize_t>(kHeaderSize) || !DecodeHeader(buf.data(), &h) ||
                h.length != static_cast<size_t>(n) - kHeaderSize)
                continue;
            Reader rd(buf.data() + kHeaderSize, h.length);
            // Replies go to the sender of the current datagram with its sequence number, and are
            // sent once with no repeat.
            auto answer = [&](Msg type, const std::vector<uint8_t> &payload) {
                std::vector<uint8_t> frame = EncodeFrame(type, h.seq, payload);
                ::sendto(lanFd, frame.data(), frame.size(), MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr *>(&from), fromLen);
            };
            if (h.type == static_cast<uint16_t>(Msg::SearchRequest)) {
                // Each device answers for itself, so three reachable devices send three datagrams
                // with the same sequence number. The search is logged for offline and silent
                // devices too.
                for (Device *d : All()) {
                    {
                        std::lock_guard<std::mutex> g(d->lock);
                        Received r;
                        r.type = h.type;
                        d->received.push_back(r);
                        if (!d->online || d->fault == Fault::StopAnswering)
                            continue;
                    }
                    NET_SEARCH_ENTRY e{};
                    // Called after the lock scope above has ended, because NetRecord takes the
                    // device's lock. Settings changed by an earlier NetConfigSet show up here.
                    e.net = NetRecord(*d);
                    CopyText(e.serial, sizeof e.serial, d->spec.serial);
                    e.deviceKind = d->spec.kind;
                    Writer w;
                    w.Bytes(&e, sizeof e);
                    answer(Msg::SearchAnswer, w.Data());
                }
            } else if (h.type == static_cast<uint16_t>(Msg::NetConfigSet)) {
                int32_t command = rd.I32();
                int32_t channel = rd.I32();
                NET_DEV_NETCFG n{};
                if (!rd.ok() || rd.Remaining() != sizeof n)
                    continue;
                rd.Bytes(&n, sizeof n);
                // The field comes from the network and may lack a terminator; the comparison below
                // reads it as a C string.
                n.mac[sizeof n.mac - 1] = 0;
                for (Device *d : All()) {
                    // The MAC address selects the device. It is compared as exact text, and a
                    // request that matches no device gets no answer.
                    if (d->spec.mac != n.mac)
                        continue;
                    Record(*d, Msg::NetConfigSet, command, channel,
                           reinterpret_cast<const uint8_t *>(&n), sizeof n);
                    int result = 0;
                    {
                        std::lock_guard<std::mutex> g(d->lock);
                        if (d->fault == Fault::StopAnswering)
                            continue;
                        // SetConfigResult of command 20 makes the device refuse the change.
                        auto it = d->configResult.find(20);
                        if (it != d->configResult.end())
                            result = it->second;
                        const uint8_t *p = reinterpret_cast<const uint8_t *>(&n);
                        // Stored where NetRecord and GetConfig look for it. Later answers show the
                        // new settings, while the device goes on listening on the address and port
                        // it had.
                        if (result == 0)
                            d->store[{20, -1}] = std::vector<uint8_t>(p, p + sizeof n);
                    }
                    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&n);
                    ReportConfigWrite(*d, command, channel,
                                      std::vector<uint8_t>(bytes, bytes + sizeof n), result, true);
                    Writer w;
                    w.I32(result);
                    answer(Msg::NetConfigAnswer, w.Data());
                }
            }
        }
    }

    // A port-mapping lookup: the account is checked against a challenge, then the device is
    // found by its serial number.
    void MapLookup(int fd)
    {
        // Second half of the exchange after MapHello: challenge, MapQuery, answer. It runs on the
        // directory thread, so the 2000 ms limits bound how long a slow client holds up the next
        // one.
        uint8_t nonce[kNonceSize];
        std::random_device rnd;
        for (auto &b : nonce)
            b = static_cast<uint8_t>(rnd());
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (!SendFrame(fd, Msg::Challenge, 0, std::vector<uint8_t>(nonce, nonce + kNonceSize),
                       2000) ||
            !RecvFrame(fd, &h, &payload, 2000) || h.type != static_cast<uint16_t>(Msg::MapQuery))
            return;
        Reader rd(payload);
        std::string user = rd.Str(256);
        uint8_t digest[kDigestSize];
        rd.Bytes(digest, sizeof digest);
        std::string id = rd.Str(256);
        int status = KESTRIN_ERR_NOT_FOUND;
        std::string address;
        uint16_t port = 0;
        auto expect = LoginDigest(nonce, options.mapAccount.user, options.mapAccount.password);
        // A wrong user name and a wrong password give the same status; the client is not told
        // which of them failed.
        if (!rd.ok())
            status = KESTRIN_ERR_PROTOCOL;
        else if (user != options.mapAccount.user || !SameDigest(expect.data(), digest, kDigestSize))
            status = KESTRIN_ERR_PASSWORD;
        else {
            for (Device *d : All()) {
                std::lock_guard<std::mutex> g(d->lock);
                if (id.empty() || d->spec.serial != id)
                    continue;
                // Logged before the online test: an offline device has the query in its log, yet
                // the client is told it was not found and gets an empty address and port 0.
                Received r;
                r.type = static_cast<uint16_t>(Msg::MapQuery);
                r.body.assign(id.begin(), id.end());
                d->received.push_back(r);
                if (!d->online)
                    break;
                status = 0;
                address = d->spec.address;
                port = d->port;
            }
        }
        Writer w;
        w.I32(status).Str(address).U16(port);
        SendFrame(fd, Msg::MapAnswer, h.seq, w.Data(), 2000);
    }

    // Serves one connection at a time, with one lookup each, and closes it afterwards.
    void DirectoryLoop()
    {
        while (!stopping) {
            if (!Readable(dirFd, kPollMs))
                continue;
            int fd = ::accept4(dirFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            FrameHeader h;
            std::vector<uint8_t> payload;
            if (RecvFrame(fd, &h, &payload, 2000) &&
                h.type == static_cast<uint16_t>(Msg::MapHello)) {
                MapLookup(fd);
            } else if (h.type == static_cast<uint16_t>(Msg::CloudQuery) ||
                       h.type == static_cast<uint16_t>(Msg::CloudReset)) {
                Reader rd(payload);
                std::string id = rd.Str(256);
                int status = KESTRIN_CLOUD_UNKNOWN;
                std::string address;
                uint16_t port = 0;
                for (Device *d : All()) {
                    std::lock_guard<std::mutex> g(d->lock);
                    if (id.empty() || d->spec.cloudId != id)
                        continue;
                    // Done before the status is read, so the answer to a reset already shows the
                    // new state.
                    if (h.type == static_cast<uint16_t>(Msg::CloudReset))
                        d->cloudStatus = KESTRIN_CLOUD_ONLINE;
                    // Being offline overrides the status set with SetCloudStatus, which comes back
                    // when the device does.
                    status = d->online ? d->cloudStatus : KESTRIN_CLOUD_OFFLINE;
                    // A negative status goes out with an empty address and port 0.
                    if (status >= 0) {
                        address = d->spec.address;
                        port = d->port;
                    }
                    Received r;
                    r.type = h.type;
                    r.body.assign(id.begin(), id.end());
                    d->received.push_back(r);
                }
                Writer w;
                w.I32(status).Str(address).U16(port);
                SendFrame(fd, Msg::CloudAnswer, h.seq, w.Data(), 2000);
            }
            ::close(fd);
        }
    }
};

// Connects the stores to the devices. The callbacks keep a raw pointer to the Impl, which is valid
// as long as they can run because the record store and the hub are members of it.
Simulator::Simulator(const Options &options) : m(new Impl)
{
    m->options = options;
    Impl *impl = m.get();
    m->records.SetRecorder([impl](int device, uint16_t type, int32_t command, int32_t channel,
                                  const uint8_t *body, size_t n) {
        // AddDevice adds recordings before the device is in the list; a callback made that early
        // finds no device and logs nothing.
        if (Device *d = impl->Dev(device))
            impl->Record(*d, static_cast<Msg>(type), command, channel, body, n);
    });
    m->hub.SetView([impl](int device, int channel, std::pair<int, int> *view) {
        const PtzState s = impl->ptz.Get(device, channel);
        *view = {s.viewX, s.viewY};
        return s.steered;
    });
}

Simulator::~Simulator()
{
    // The threads use the Impl, so they have to end before it is destroyed.
    Stop();
}

// Opens the LAN socket and the directory socket on the same address, and both or neither stay
// open. The threads start last because they read the descriptors without a lock. A second call
// while started returns true and changes nothing.
bool Simulator::Start()
{
    if (m->started)
        return true;
    m->lanFd = Listen(SOCK_DGRAM, m->options.lanAddress, m->options.lanPort, &m->lanPort);
    m->dirFd = Listen(SOCK_STREAM, m->options.lanAddress, m->options.directoryPort, &m->dirPort);
    if (m->lanFd < 0 || m->dirFd < 0) {
        if (m->lanFd >= 0)
            ::close(m->lanFd);
        if (m->dirFd >= 0)
            ::close(m->dirFd);
        m->lanFd = m->dirFd = -1;
        return false;
    }
    m->started = true;
    m->lanThread = std::thread([this] { m->LanLoop(); });
    m->dirThread = std::thread([this] { m->DirectoryLoop(); });
    return true;
}

// Shuts down in order: no new connections, existing ones woken and waited for, encoders, then the
// LAN and directory threads. A second call finds nothing left to join or close.
void Simulator::Stop()
{
    m->stopping = true;
    for (Device *d : m->All()) {
        // The listener goes first, so no client can be accepted after Drop has gone through the
        // list.
        m->CloseListener(*d);
        m->Drop(*d);
    }
    {
        std::unique_lock<std::mutex> l(m->activeLock);
        // Connection threads are detached and cannot be joined; the count reaching zero stands in
        // for the join.
        m->activeCv.wait(l, [&] { return m->active == 0; });
    }
    // After the wait, so that no media connection is still being served when the encoders stop.
    m->hub.StopAll();
    if (m->lanThread.joinable())
        m->lanThread.join();
    if (m->dirThread.joinable())
        m->dirThread.join();
    // Closed only after the joins, because both loops poll these descriptors.
    if (m->lanFd >= 0)
        ::close(m->lanFd);
    if (m->dirFd >= 0)
        ::close(m->dirFd);
    m->lanFd = m->dirFd = -1;
    m->started = false;
}

// Returns the new device's id, which is its index in the list, or -1 when the simulator is
// stopping or the port cannot be bound.
int Simulator::AddDevice(const DeviceSpec &spec)
{
    std::lock_guard<std::mutex> adding(m->addLock);
    if (m->stopping)
        return -1;
    auto d = std::make_unique<Device>();
    d->spec = spec;
    d->cloudStatus = spec.cloudStatus;
    {
        std::lock_guard<std::mutex> g(m->lock);
        // The id is taken before the device is in the list; addLock keeps another AddDevice from
        // claiming the same one until the push_back below.
        d->id = static_cast<int>(m->devices.size());
    }
    // The port is bound first (the serial number and MAC derive from it); connections are
    // accepted only once the description is complete.
    if (!m->BindListener(*d))
        return -1;
    char text[64];
    if (d->spec.mac.empty()) {
        // The first byte, 02, marks a locally administered address. Port and id fill the last four
        // bytes: port 40000 (0x9c40) and id 3 give 9c, 40, 00, 03, so devices of one simulator
        // differ.
        std::snprintf(text, sizeof text, "02:5e:%02x:%02x:%02x:%02x", (d->port >> 8) & 0xff,
                      d->port & 0xff, (d->id >> 8) & 0xff, d->id & 0xff);
        d->spec.mac = text;
    }
    if (d->spec.serial.empty()) {
        // Port 8000 and id 2 give SIM08000002.
        std::snprintf(text, sizeof text, "SIM%05u%03d", d->port, d->id);
        d->spec.serial = text;
    }
    NET_DEVICE_INFO &i = d->info;
    CopyText(i.firmware, sizeof i.firmware, spec.firmware);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The time of adding the device serves as build time. The tm fields count years from 1900 and
    // months from 0, hence the offsets.
    i.buildTime = NET_TIME_EX{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                              tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    // Taken from the device's own spec, since the caller's may have an empty serial that was
    // filled in above.
    CopyText(i.serial, sizeof i.serial, d->spec.serial);
    i.analogChannels = spec.analogChannels;
    i.alarmInputs = spec.alarmInputs;
    i.alarmOutputs = spec.alarmOutputs;
    // All outputs start off. A negative count is raised to 0 first; cast to size_t it would ask
    // for a huge vector.
    d->alarmOutputs.assign(static_cast<size_t>(std::max(0, spec.alarmOutputs)), 0);
    i.talkChannels = spec.talkChannels;
    i.deviceKind = spec.kind;
    i.extChannels = spec.extChannels;
    i.digitalChannels = spec.digitalChannels;
    CopyText(i.model, sizeof i.model, spec.model);
    // Recordings look like the main stream: its picture, frame rate, preset and quality.
    RecordFormat format;
    // Clearing the lowest bit makes the side even, 353 becomes 352, and the result is raised to at
    // least 16.
    format.width = std::max(spec.mainWidth & ~1, 16);
    format.height = std::max(spec.mainHeight & ~1, 16);
    // A rate outside 1 to 60 falls back to 25; the quality below is clamped instead, so 60 becomes
    // 51.
    format.fps = spec.frameRate > 0 && spec.frameRate <= 60 ? spec.frameRate : 25;
    format.preset = KnownPreset(spec.mainEncoding.preset) ? spec.mainEncoding.preset : "ultrafast";
    format.quality = std::min(std::max(spec.mainEncoding.quality, 0), 51);
    m->records.SetFormat(d->id, format);
    if (spec.recordHours > 0) {
        // Hourly recordings up to the start of the current hour.
        int64_t hourStart = static_cast<int64_t>(now) / 3600 * 3600;
        // Each recording ends one second before the next begins. With recordHours = 2 at 14:20 the
        // recordings are 12:00:00 to 12:59:59 and 13:00:00 to 13:59:59.
        for (int c = 0; c < spec.analogChannels + spec.digitalChannels; ++c)
            for (int h = spec.recordHours; h >= 1; --h)
                m->records.Add(
                    d->id, Recording{c, 3, hourStart - 3600 * h, hourStart - 3600 * h + 3599, ""});
    }
    if (spec.recordDays > 0) {
        // Days before the first are counted back from today when no first day is given.
        int first = spec.recordFrom.empty() ? 1 - spec.recordDays : 0;
        // Three days without a first day run over offsets -2, -1 and 0, today being the last; with
        // a first day they run over 0, 1 and 2 from that date.
        for (int day = first; day < first + spec.recordDays; ++day) {
            int64_t midnight = LocalMidnight(spec.recordFrom, now, day);
            // Asked for separately and not taken as midnight plus 86400 seconds, which would be
            // wrong on a day with a clock change.
            int64_t next = LocalMidnight(spec.recordFrom, now, day + 1);
            if (midnight < 0 || next < 0)
                break;
            // Without a first day, segments that have not ended yet are left out. With one, the
            // full schedule is added, even where it reaches past the present.
            for (int c = 0; c < spec.analogChannels + spec.digitalChannels; ++c)
                for (const Recording &r : DaySchedule(c, midnight, next, spec.recordSegmentMinutes))
                    if (!spec.recordFrom.empty() || r.end <= static_cast<int64_t>(now))
                        m->records.Add(d->id, r);
        }
    }
    // The thread keeps a reference to the device; the move into the list below moves only the
    // unique_ptr, so the reference holds.
    m->StartAccepting(*d);
    std::lock_guard<std::mutex> g(m->lock);
    m->devices.push_back(std::move(d));
    return static_cast<int>(m->devices.size()) - 1;
}

// Returns what the record store gives back for the new recording, or an empty string for an
// unknown device.
std::string Simulator::AddRecording(int device, const Recording &recording)
{
    return m->Dev(device) ? m->records.Add(device, recording) : std::string();
}

bool Simulator::RemoveRecording(int device, const std::string &name)
{
    return m->Dev(device) && m->records.Remove(device, name);
}

std::vector<uint8_t> Simulator::RecordingContent(int device, const std::string &name) const
{
    Recording r;
    if (!m->records.Get(device, name, &r))
        return {};
    return m->records.Content(device, r);
}

std::vector<Recording> Simulator::Recordings(int device, int channel) const
{
    return m->Dev(device) ? m->records.List(device, channel) : std::vector<Recording>();
}

Simulator::PtzState Simulator::Ptz(int device, int channel) const
{
    return m->ptz.Get(device, channel);
}

int Simulator::RunningEncoders() const
{
    return m->hub.Running();
}

long Simulator::EncodedFrames() const
{
    return m->hub.EncodedFrames();
}

int Simulator::DeviceCount() const
{
    std::lock_guard<std::mutex> g(m->lock);
    return static_cast<int>(m->devices.size());
}

uint16_t Simulator::Port(int device) const
{
    Device *d = m->Dev(device);
    return d ? d->port : 0;
}

// The port really bound, so with a configured port of 0 it is known only after Start.
uint16_t Simulator::LanPort() const
{
    return m->lanPort;
}
uint16_t Simulator::DirectoryPort() const
{
    return m->dirPort;
}

std::string Simulator::LanTarget() const
{
    return m->options.lanAddress + ":" + std::to_string(m->lanPort);
}

std::string Simulator::DirectoryTarget() const
{
    return m->options.lanAddress + ":" + std::to_string(m->dirPort);
}

NET_DEVICE_INFO Simulator::Description(int device) const
{
    Device *d = m->Dev(device);
    return d ? d->info : NET_DEVICE_INFO{};
}

std::string Simulator::Mac(int device) const
{
    Device *d = m->Dev(device);
    return d ? d->spec.mac : std::string();
}

int Simulator::PushAlarm(int device, int channel, int type, int status)
{
    Device *d = m->Dev(device);
    if (!d)
        return 0;
    // Works on a copy of the list, so a client that is slow to read holds up this call but not the
    // device's lock. The shared pointers keep the sockets open meanwhile.
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> g(d->lock);
        conns = d->conns;
    }
    Writer w;
    w.I32(channel).I32(type).I32(status);
    int sent = 0;
    // Counts successful sends to logged-in subscribers; it does not mean the client has handled
    // the alarm.
    for (auto &c : conns)
        if (c->loggedIn && c->subscribed && c->Send(Msg::AlarmPush, 0, w.Data()))
            ++sent;
    return sent;
}

// Applies to requests handled from now on, on open connections too. The delay is used only with
// Fault::Delay.
void Simulator::SetFault(int device, Fault fault, int delayMs)
{
    if (Device *d = m->Dev(device)) {
        std::lock_guard<std::mutex> g(d->lock);
        d->fault = fault;
        d->delayMs = delayMs;
    }
}

void Simulator::SetLocked(int device, bool locked)
{
    if (Device *d = m->Dev(device)) {
        std::lock_guard<std::mutex> g(d->lock);
        // Affects later logins only; connections already logged in go on.
        d->locked = locked;
    }
}

void Simulator::SetCloudStatus(int device, int status)
{
    if (Device *d = m->Dev(device)) {
        std::lock_guard<std::mutex> g(d->lock);
        d->cloudStatus = status;
    }
}

void Simulator::SetConfigResult(int device, int command, int result)
{
    if (Device *d = m->Dev(device)) {
        std::lock_guard<std::mutex> g(d->lock);
        // A result of 0 lifts an earlier refusal.
        d->configResult[command] = result;
    }
}

// The listener stays open, so clients can connect again at once.
void Simulator::DropConnections(int device)
{
    if (Device *d = m->Dev(device))
        m->Drop(*d);
}

int Simulator::SendOversizedFrame(int device)
{
    Device *d = m->Dev(device);
    if (!d)
        return 0;
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> g(d->lock);
        conns = d->conns;
    }
    Writer w;
    // A bare frame header that announces one byte more than kMaxPayload, with no payload after it.
    // The fields are written by hand to get a length beyond the limit onto the wire.
    w.U32(kMagic).U16(static_cast<uint16_t>(Msg::ConfigData)).U16(0).U32(0).U32(kMaxPayload + 1);
    int sent = 0;
    for (auto &c : conns) {
        // Bypasses Conn::Send, so it takes the write lock itself to keep the header from landing
        // inside another frame. Connections that have not logged in get it as well.
        std::lock_guard<std::mutex> g(c->writeLock);
        if (SendAll(c->fd, w.Data().data(), w.Data().size(), kSendTimeoutMs))
            ++sent;
    }
    return sent;
}

void Simulator::SetOnline(int device, bool online)
{
    Device *d = m->Dev(device);
    if (!d)
        return;
    // Held to the end, so a SetListening on another thread cannot open or close the same listener
    // in between.
    std::lock_guard<std::mutex> change(d->listenerLock);
    bool listening;
    {
        // This lock must be released before the listener is closed: CloseListener joins the accept
        // thread, which may be waiting for d->lock to list a new connection.
        std::lock_guard<std::mutex> g(d->lock);
        if (d->online == online)
            return;
        d->online = online;
        listening = d->listening;
    }
    if (online) {
        // A device told not to listen comes back online with its listener still closed.
        if (listening)
            m->OpenListener(*d);
    } else {
        // Closing the listener first keeps a client from slipping in after Drop.
        m->CloseListener(*d);
        m->Drop(*d);
    }
}

// Opens or closes the door for new connections while those already established stay, unlike
// SetOnline. While the device is offline only the wish is noted.
void Simulator::SetListening(int device, bool listening)
{
    Device *d = m->Dev(device);
    if (!d)
        return;
    std::lock_guard<std::mutex> change(d->listenerLock);
    bool online;
    {
        std::lock_guard<std::mutex> g(d->lock);
        if (d->listening == listening)
            return;
        d->listening = listening;
        online = d->online;
    }
    if (!online)
        return; // SetOnline opens the listener as this says
    if (listening)
        m->OpenListener(*d);
    else
        m->CloseListener(*d);
}

std::vector<Received> Simulator::ReceivedMessages(int device) const
{
    Device *d = m->Dev(device);
    if (!d)
        return {};
    std::lock_guard<std::mutex> g(d->lock);
    return d->received;
}

// Waits for the connections of all devices, media connections included, and returns false if some
// are left when the time is up.
bool Simulator::WaitConnectionsEnded(int timeoutMs) const
{
    std::unique_lock<std::mutex> l(m->activeLock);
    return m->activeCv.wait_for(l, std::chrono::milliseconds(timeoutMs),
                                [&] { return m->active == 0; });
}

void Simulator::ClearReceived(int device)
{
    if (Device *d = m->Dev(device)) {
        std::lock_guard<std::mutex> g(d->lock);
        d->received.clear();
    }
}

int Simulator::Connections(int device) const
{
    Device *d = m->Dev(device);
    if (!d)
        return 0;
    std::lock_guard<std::mutex> g(d->lock);
    int n = 0;
    // Media connections and clients still before their login are in the list but not counted.
    for (auto &c : d->conns)
        n += c->loggedIn ? 1 : 0;
    return n;
}

int Simulator::Subscribers(int device) const
{
    Device *d = m->Dev(device);
    if (!d)
        return 0;
    std::lock_guard<std::mutex> g(d->lock);
    int n = 0;
    for (auto &c : d->conns)
        n += (c->loggedIn && c->subscribed) ? 1 : 0;
    return n;
}

int Simulator::LoginAttempts(int device) const
{
    Device *d = m->Dev(device);
    if (!d)
        return 0;
    std::lock_guard<std::mutex> g(d->lock);
    return d->loginAttempts;
}

int Simulator::AlarmOutput(int device, int output) const
{
    Device *d = m->Dev(device);
    return d ? Impl::AlarmOutputState(*d, output) : -1;
}

// Finds only what has been written, not defaults. A record with a known layout has to be asked for
// with channel -1, where it is kept whole.
bool Simulator::StoredConfig(int device, int command, int channel, std::vector<uint8_t> *out) const
{
    Device *d = m->Dev(device);
    if (!d)
        return false;
    std::lock_guard<std::mutex> g(d->lock);
    auto it = d->store.find({command, channel});
    if (it == d->store.end())
        return false;
    *out = it->second;
    return true;
}

// Writes straight to the store, with no merge, no forced result and no report. A record with a
// known layout belongs under channel -1, because GetConfig looks for it there.
void Simulator::StoreConfig(int device, int command, int channel, const std::vector<uint8_t> &data)
{
    if (Device *d = m->Dev(device)) {
        std::lock_guard<std::mutex> g(d->lock);
        d->store[{command, channel}] = data;
    }
}

// Tests the condition on the calling thread about every 5 ms. The test comes before the clock, so
// a timeout of 0 still checks once, and no lock is held while the condition runs.
bool Simulator::WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    int64_t until = NowMs() + timeoutMs;
    for (;;) {
        if (condition())
            return true;
        if (NowMs() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace devsim
