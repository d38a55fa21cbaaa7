// Bytes from a misbehaving peer on loopback: garbage, oversize, truncated and out-of-range frames
// sent to the simulated device (its login, logged-in, media, directory and LAN sockets) and to the
// vendor module's client side (from a fake device socket). Each connection ends cleanly or gets a
// well-formed answer; nothing crashes, hangs or stops serving the next, well-behaved peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devsim.h"
#include "kestrin.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

namespace {

using namespace kestrin;
using Bytes = std::vector<uint8_t>;

// How long a step waits for the peer: only a hang guard, generous for a loaded machine under a
// sanitizer (every wait ends as soon as what it waits for comes).
constexpr int kWait = 20000;

Bytes Header(Msg type, uint32_t seq, uint32_t length)
{
    Writer w;
    w.U32(kMagic).U16(static_cast<uint16_t>(type)).U16(0).U32(seq).U32(length);
    return w.Data();
}

Bytes Frame(Msg type, uint32_t seq, const Bytes &payload)
{
    return EncodeFrame(type, seq, payload);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes NetTimeBytes(int32_t v)
{
    Writer w;
    for (int i = 0; i < 6; ++i)
        w.I32(v);
    return w.Data();
}

// True when the peer has closed the connection (or broken it).
bool Closed(int fd)
{
    char c;
    ssize_t k = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Reads until the peer closes; false when it is still open after the wait. Answers on the way are
// checked to be whole frames.
bool EndsCleanly(int fd, int waitMs = kWait)
{
    for (;;) {
        FrameHeader h;
        Bytes payload;
        if (!RecvFrame(fd, &h, &payload, waitMs))
            return Closed(fd);
    }
}

// ---- the simulated device as the target ----

class DeviceGarbage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        devsim::Options o;
        o.clientTimeoutMs = 2000;
        m_sim = std::make_unique<devsim::Simulator>(o);
        ASSERT_TRUE(m_sim->Start());
        devsim::DeviceSpec spec;
        spec.recordHours = 1;
        m_dev = m_sim->AddDevice(spec);
        ASSERT_GE(m_dev, 0);
    }

    int Connect(uint16_t port) { return ConnectTcp("127.0.0.1", port, kWait); }

    // A connection that has read the device's challenge; its nonce in *nonce.
    int Greeted(Bytes *nonce)
    {
        int fd = Connect(m_sim->Port(m_dev));
        FrameHeader h;
        if (fd < 0 || !RecvFrame(fd, &h, nonce, kWait) || nonce->size() != kNonceSize) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }

    // A logged-in connection; the session token in *token.
    int LoggedIn(Bytes *token = nullptr)
    {
        Bytes nonce, reply;
        int fd = Greeted(&nonce);
        if (fd < 0)
            return -1;
        auto digest = LoginDigest(nonce.data(), "admin", "");
        Writer w;
        w.Str("admin").Bytes(digest.data(), digest.size()).I32(0).I32(0);
        FrameHeader h;
        if (!SendFrame(fd, Msg::LoginRequest, 1, w.Data(), kWait) ||
            !RecvFrame(fd, &h, &reply, kWait) || Reader(reply).I32() != 0) {
            ::close(fd);
            return -1;
        }
        if (token)
            token->assign(reply.end() - kTokenSize, reply.end());
        return fd;
    }

    // The device still serves a proper client through the vendor module.
    void ExpectStillServes()
    {
        Bytes nonce;
        int fd = LoggedIn();
        EXPECT_GE(fd, 0) << "a well-behaved login after the garbage";
        if (fd < 0)
            return;
        Writer w;
        w.I32(KESTRIN_CFG_DESCRIPTION).I32(0).I32(static_cast<int32_t>(sizeof(NET_DEVICE_INFO)));
        FrameHeader h;
        Bytes reply;
        EXPECT_TRUE(SendFrame(fd, Msg::GetConfig, 7, w.Data(), kWait) &&
                    RecvFrame(fd, &h, &reply, kWait));
        EXPECT_EQ(h.seq, 7u);
        EXPECT_EQ(reply.size(), 4 + sizeof(NET_DEVICE_INFO));
        ::close(fd);
    }

    std::unique_ptr<devsim::Simulator> m_sim;
    int m_dev = -1;
};

enum class Stage { Greeted, LoggedIn };

struct DeviceCase
{
    const char *name;
    Stage stage;
    std::function<Bytes()> bytes;
    bool halfClose; // then the sender ends its side (a frame cut short)
};

class DeviceFrames : public DeviceGarbage, public ::testing::WithParamInterface<DeviceCase>
{};

TEST_P(DeviceFrames, EndCleanlyOrGetAnAnswer)
{
    const DeviceCase &c = GetParam();
    Bytes nonce;
    int fd = c.stage == Stage::Greeted ? Greeted(&nonce) : LoggedIn();
    ASSERT_GE(fd, 0);
    const Bytes bytes = c.bytes();
    ASSERT_TRUE(SendAll(fd, bytes.data(), bytes.size(), kWait));
    if (c.halfClose)
        ::shutdown(fd, SHUT_WR);
    else if (c.stage == Stage::LoggedIn)
        ::shutdown(fd, SHUT_WR); // answers first, then the end of the connection
    EXPECT_TRUE(EndsCleanly(fd)) << c.name;
    ::close(fd);
    ExpectStillServes();
}

std::vector<DeviceCase> DeviceCases()
{
    std::mt19937 rnd(20261212);
    Bytes noise(3000);
    for (auto &b : noise)
        b = static_cast<uint8_t>(rnd());
    Writer hugeStr;
    hugeStr.U32(0xFFFFFFF0u).U32(1);
    Writer shortConfig;
    shortConfig.I32(17);
    Writer farConfig;
    farConfig.I32(KESTRIN_CFG_OVERLAY).I32(INT_MAX).I32(INT_MAX);
    Writer setFar;
    setFar.I32(KESTRIN_CFG_OVERLAY).I32(INT_MIN).Bytes(noise.data(), 100);
    Writer findWild;
    findWild.I32(0)
        .I32(0)
        .Bytes(NetTimeBytes(INT_MIN).data(), 24)
        .Bytes(NetTimeBytes(INT_MAX).data(), 24)
        .I32(INT_MAX);
    Writer ptzWild;
    ptzWild.I32(INT_MIN).I32(INT_MAX).I32(INT_MIN).I32(INT_MAX).I32(-1).U8(7);
    Writer keyWild;
    keyWild.I32(INT_MAX).I32(INT_MIN);
    const Bytes n = noise;
    return {
        {"NoiseBeforeLogin", Stage::Greeted, [n] { return n; }, false},
        {"OversizeBeforeLogin", Stage::Greeted,
         [] { return Header(Msg::LoginRequest, 1, kMaxPayload + 1); }, false},
        {"WrongMagic", Stage::Greeted,
         [] {
             Bytes b = Header(Msg::LoginRequest, 1, 0);
             b[0] ^= 0xFF;
             return b;
         },
         false},
        {"TruncatedHeader", Stage::Greeted,
         [] {
             Bytes b = Header(Msg::LoginRequest, 1, 40);
             b.resize(9);
             return b;
         },
         true},
        {"TruncatedBody", Stage::Greeted,
         [] {
             Bytes b = Header(Msg::LoginRequest, 1, 400);
             b.resize(100);
             return b;
         },
         true},
        {"LoginWithHugeName", Stage::Greeted,
         [h = hugeStr.Data()] { return Frame(Msg::LoginRequest, 1, h); }, false},
        {"EmptyLogin", Stage::Greeted, [] { return Frame(Msg::LoginRequest, 1, {}); }, false},
        {"EmptyMediaOpen", Stage::Greeted, [] { return Frame(Msg::MediaOpen, 1, {}); }, false},
        {"MediaOpenWithNoise", Stage::Greeted,
         [n] { return Frame(Msg::MediaOpen, 1, Bytes(n.begin(), n.begin() + 60)); }, false},
        {"OversizeLoggedIn", Stage::LoggedIn, [] { return Header(Msg::GetConfig, 2, 0xFFFFFFFFu); },
         false},
        {"NoiseLoggedIn", Stage::LoggedIn, [n] { return n; }, false},
        {"ShortGetConfig", Stage::LoggedIn,
         [s = shortConfig.Data()] { return Frame(Msg::GetConfig, 2, s); }, false},
        {"GetConfigFarChannelAndSize", Stage::LoggedIn,
         [f = farConfig.Data()] { return Frame(Msg::GetConfig, 2, f); }, false},
        {"SetConfigNegativeChannel", Stage::LoggedIn,
         [f = setFar.Data()] { return Frame(Msg::SetConfig, 2, f); }, false},
        {"FindFileWithTimesAtTheirLimits", Stage::LoggedIn,
         [f = findWild.Data()] { return Frame(Msg::FindFile, 2, f); }, false},
        {"EmptyRequestsOfEveryType", Stage::LoggedIn,
         [] {
             Bytes all;
             for (int t = 0; t < 256; ++t)
                 if (t != static_cast<int>(Msg::Logout))
                     all = Cat({all, Frame(static_cast<Msg>(t), 3, {})});
             return all;
         },
         false},
        {"PtzAndKeyFrameOutOfRange", Stage::LoggedIn,
         [p = ptzWild.Data(), k = keyWild.Data()] {
             return Cat({Frame(Msg::Ptz, 4, p), Frame(Msg::KeyFrame, 5, k)});
         },
         false},
        {"TruncatedBodyLoggedIn", Stage::LoggedIn,
         [] {
             Bytes b = Header(Msg::SetConfig, 2, 5000);
             b.resize(700);
             return b;
         },
         true},
    };
}

INSTANTIATE_TEST_SUITE_P(Garbage, DeviceFrames, ::testing::ValuesIn(DeviceCases()),
                         [](const ::testing::TestParamInfo<DeviceCase> &i) {
                             return std::string(i.param.name);
                         });

// A media connection of a live login asking for playbacks and downloads with requests whose
// fields sit at the ends of their range.
TEST_F(DeviceGarbage, MediaRequestsAtTheLimitsOfTheirFields)
{
    Bytes token;
    int login = LoggedIn(&token);
    ASSERT_GE(login, 0);
    struct Open
    {
        int32_t kind, channel, stream;
        Bytes extra;
    };
    NET_PLAYBACK_REQ wild;
    std::memset(&wild, 0, sizeof wild);
    wild.start = NET_TIME{INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    wild.end = NET_TIME{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    NET_RECORD_FILE file;
    std::memset(&file, 'A', sizeof file);
    const auto *w = reinterpret_cast<const uint8_t *>(&wild);
    const auto *f = reinterpret_cast<const uint8_t *>(&file);
    const Open opens[] = {
        {kMediaPlayback, 0, 0, Bytes(w, w + sizeof wild)},
        {kMediaPlayback, 0, 0, Bytes(w, w + 10)},
        {kMediaDownload, 0, 0, Bytes(f, f + sizeof file)},
        {kMediaLive, INT_MAX, 0, {}},
        {kMediaLive, 0, INT_MIN, {}},
        {INT_MIN, 0, 0, {}},
    };
    for (const Open &o : opens) {
        Bytes nonce;
        int fd = Greeted(&nonce);
        ASSERT_GE(fd, 0);
        auto digest = MediaDigest(nonce.data(), token.data());
        Writer wr;
        wr.Bytes(digest.data(), digest.size())
            .I32(o.kind)
            .I32(o.channel)
            .I32(o.stream)
            .Bytes(o.extra.data(), o.extra.size());
        ASSERT_TRUE(SendFrame(fd, Msg::MediaOpen, 1, wr.Data(), kWait));
        FrameHeader h;
        Bytes reply;
        ASSERT_TRUE(RecvFrame(fd, &h, &reply, kWait)) << o.kind;
        EXPECT_EQ(h.type, static_cast<uint16_t>(Msg::MediaReply));
        // Controls with values at their limits, then the end of the connection.
        Writer control;
        control.I32(2).I32(INT_MAX);
        Bytes rest = Cat({Frame(Msg::MediaControl, 0, control.Data()),
                          Frame(Msg::MediaControl, 0, {}), Frame(Msg::TalkData, 0, Bytes(5000, 0)),
                          Header(Msg::MediaAudio, 0, kMaxPayload + 1)});
        SendAll(fd, rest.data(), rest.size(), kWait);
        EXPECT_TRUE(EndsCleanly(fd, 8000)) << o.kind;
        ::close(fd);
    }
    ::close(login);
    ExpectStillServes();
}

TEST_F(DeviceGarbage, DirectoryAndLanSocketsTakeGarbage)
{
    std::mt19937 rnd(7);
    Bytes noise(2000);
    for (auto &b : noise)
        b = static_cast<uint8_t>(rnd());
    Writer hugeId;
    hugeId.U32(0x7FFFFFFF);
    const Bytes sends[] = {noise,
                           Header(Msg::CloudQuery, 1, kMaxPayload + 1),
                           Frame(Msg::CloudQuery, 1, hugeId.Data()),
                           Frame(Msg::CloudReset, 1, {}),
                           Cat({Frame(Msg::MapHello, 1, {}), Frame(Msg::MapQuery, 2, noise)}),
                           Cat({Frame(Msg::MapHello, 1, {}), Header(Msg::MapQuery, 2, 90)})};
    for (const Bytes &b : sends) {
        int fd = Connect(m_sim->DirectoryPort());
        ASSERT_GE(fd, 0);
        SendAll(fd, b.data(), b.size(), kWait);
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(EndsCleanly(fd));
        ::close(fd);
    }
    int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_sim->LanPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Writer shortSet;
    shortSet.I32(20).I32(-1).Bytes(noise.data(), 40);
    const Bytes datagrams[] = {
        noise, Bytes(noise.begin(), noise.begin() + 7), Header(Msg::SearchRequest, 1, 1000),
        Frame(Msg::NetConfigSet, 1, shortSet.Data()),
        Frame(Msg::NetConfigSet, 1, Bytes(noise.begin(), noise.begin() + 8 + 144))};
    for (const Bytes &d : datagrams)
        ::sendto(udp, d.data(), std::min<size_t>(d.size(), kMaxDatagram), MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr *>(&to), sizeof to);
    ::close(udp);
    ExpectStillServes();
}

// ---- the vendor module's client side against a fake device ----

// Accepts connections on 127.0.0.1 and runs the script on each (a thread each), then closes it.
class FakeDevice
{
public:
    explicit FakeDevice(std::function<void(int)> script) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 8);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_listen, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                std::lock_guard<std::mutex> g(m_lock);
                m_connections.emplace_back([this, fd] {
                    m_script(fd);
                    ::close(fd);
                });
            }
        });
    }
    ~FakeDevice()
    {
        m_stop = true;
        m_thread.join();
        for (auto &t : m_connections)
            t.join();
        ::close(m_listen);
    }
    uint16_t Port() const { return m_port; }

private:
    std::function<void(int)> m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::thread> m_connections;
};

Bytes Challenge()
{
    return Frame(Msg::Challenge, 0, Bytes(kNonceSize, 0x11));
}

// A login reply that the module takes: result 0, a description and a token.
Bytes GoodLoginReply()
{
    NET_DEVICE_INFO info{};
    Writer w;
    w.I32(0).Bytes(&info, sizeof info).Bytes(Bytes(kTokenSize, 0x22).data(), kTokenSize);
    return Frame(Msg::LoginReply, 1, w.Data());
}

// Reads the client's frames until it closes (or it stays quiet for the longest wait): the
// device never ends the connection first, however slowly the client gets to its next step.
void Drain(int fd)
{
    FrameHeader h;
    Bytes p;
    while (RecvFrame(fd, &h, &p, kWait)) {
    }
}

struct LoginCase
{
    const char *name;
    Bytes bytes; // everything the fake device sends after accepting, then it waits for the end
    int error;   // the module's error for the refused login
};

class ClientLogin : public ::testing::TestWithParam<LoginCase>
{
protected:
    void SetUp() override { ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1); }
    void TearDown() override { Kestrin_Cleanup(); }
};

TEST_P(ClientLogin, FailsPromptlyWithAnError)
{
    const LoginCase &c = GetParam();
    FakeDevice dev([&](int fd) {
        SendAll(fd, c.bytes.data(), c.bytes.size(), kWait);
        Drain(fd);
    });
    NET_DEVICE_INFO info{};
    int error = 0;
    // The logins that end in a time-out wait out their limit; the others end on the device's
    // bytes, which a loaded machine may deliver late, so their limit is only a hang guard. Either
    // way the login ends long before the longer limit: promptly, not waiting on the garbage.
    const int limit = c.error == KESTRIN_ERR_TIMEOUT ? 800 : 60000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Kestrin_Login("127.0.0.1", dev.Port(), "admin", "", &info, 0, &error, limit, 0), 0)
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.name;
}

LoginCase Case(const char *name, Bytes bytes, int error)
{
    return LoginCase{name, std::move(bytes), error};
}

std::vector<LoginCase> LoginCases()
{
    std::mt19937 rnd(99);
    Bytes noise(500);
    for (auto &b : noise)
        b = static_cast<uint8_t>(rnd());
    Writer shortReply;
    shortReply.I32(0).Bytes(noise.data(), 100);
    NET_DEVICE_INFO info{};
    Writer refused;
    refused.I32(KESTRIN_ERR_PASSWORD).Bytes(&info, sizeof info);
    Writer noToken;
    noToken.I32(0).Bytes(&info, sizeof info);
    return {
        Case("Noise", noise, KESTRIN_ERR_TIMEOUT),
        Case("Silence", {}, KESTRIN_ERR_TIMEOUT),
        Case("ShortChallenge", Frame(Msg::Challenge, 0, Bytes(3, 1)), KESTRIN_ERR_TIMEOUT),
        Case("OversizeChallenge", Header(Msg::Challenge, 0, kMaxPayload + 1), KESTRIN_ERR_TIMEOUT),
        Case("TruncatedChallenge", Cat({Header(Msg::Challenge, 0, kNonceSize), Bytes(5, 1)}),
             KESTRIN_ERR_TIMEOUT),
        Case("OversizeReply", Cat({Challenge(), Header(Msg::LoginReply, 1, 0xFFFFFFFFu)}),
             KESTRIN_ERR_TIMEOUT),
        Case("WrongReplyType", Cat({Challenge(), Frame(Msg::Status, 1, Bytes(4, 0))}),
             KESTRIN_ERR_TIMEOUT),
        Case("EmptyReply", Cat({Challenge(), Frame(Msg::LoginReply, 1, {})}), KESTRIN_ERR_PROTOCOL),
        Case("ShortReply", Cat({Challenge(), Frame(Msg::LoginReply, 1, shortReply.Data())}),
             KESTRIN_ERR_PROTOCOL),
        Case("ReplyWithoutToken", Cat({Challenge(), Frame(Msg::LoginReply, 1, noToken.Data())}),
             KESTRIN_ERR_PROTOCOL),
        Case("Refused", Cat({Challenge(), Frame(Msg::LoginReply, 1, refused.Data())}),
             KESTRIN_ERR_PASSWORD),
    };
}

INSTANTIATE_TEST_SUITE_P(Peer, ClientLogin, ::testing::ValuesIn(LoginCases()),
                         [](const ::testing::TestParamInfo<LoginCase> &i) {
                             return std::string(i.param.name);
                         });

struct Lost
{
    std::mutex lock;
    std::vector<int> reasons;
    static void OnDisconnect(int, int reason, int, void *user)
    {
        auto *l = static_cast<Lost *>(user);
        std::lock_guard<std::mutex> g(l->lock);
        l->reasons.push_back(reason);
    }
    std::vector<int> Reasons()
    {
        std::lock_guard<std::mutex> g(lock);
        return reasons;
    }
};

// A logged-in fake device that answers every request with one scripted answer (the request's
// sequence number filled in), pushes junk in between, and ends with the given last bytes.
TEST(ClientSession, AnswersThatDoNotFitAreRefusedAndABrokenStreamEndsTheLogin)
{
    Lost lost;
    ASSERT_EQ(Kestrin_Init(&Lost::OnDisconnect, &lost), 1);
    std::atomic<bool> breakNow{false};
    std::mutex answerLock;
    std::pair<Msg, Bytes> answer{Msg::Status, Bytes(4, 0)};
    FakeDevice dev([&](int fd) {
        Bytes login = Cat({Challenge(), GoodLoginReply()});
        SendAll(fd, login.data(), login.size(), kWait);
        FrameHeader h;
        Bytes p;
        Writer alarm;
        alarm.I32(INT_MAX).I32(INT_MIN);
        while (!breakNow) {
            if (!RecvFrame(fd, &h, &p, 200)) {
                if (Closed(fd))
                    return;
                continue;
            }
            if (h.type == static_cast<uint16_t>(Msg::Heartbeat)) {
                Bytes ack = Frame(Msg::HeartbeatAck, 0, {});
                SendAll(fd, ack.data(), ack.size(), kWait);
                continue;
            }
            std::pair<Msg, Bytes> a;
            {
                std::lock_guard<std::mutex> g(answerLock);
                a = answer;
            }
            Bytes out =
                Cat({Frame(Msg::AlarmPush, 0, alarm.Data()),
                     Frame(a.first, h.seq + 1000, Bytes(3, 9)), Frame(a.first, h.seq, a.second)});
            SendAll(fd, out.data(), out.size(), kWait);
        }
        Bytes last = Header(Msg::AlarmPush, 0, kMaxPayload + 1);
        SendAll(fd, last.data(), last.size(), kWait);
        Drain(fd);
    });
    NET_DEVICE_INFO info{};
    int error = 0;
    int login = Kestrin_Login("127.0.0.1", dev.Port(), "admin", "", &info, 0, &error, kWait, 0);
    ASSERT_NE(login, 0) << error;

    auto answerWith = [&](Msg type, Bytes payload) {
        std::lock_guard<std::mutex> g(answerLock);
        answer = {type, std::move(payload)};
    };
    Bytes big(4 + 5000, 0);
    std::vector<uint8_t> buffer(64);
    int returned = 0;
    answerWith(Msg::ConfigData, big);
    EXPECT_EQ(Kestrin_GetConfig(login, 1, 0, buffer.data(), static_cast<int>(buffer.size()),
                                &returned, kWait),
              0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_BUFFER);
    EXPECT_FALSE(Kestrin_QueryList(login, buffer.data(), buffer.data(),
                                   static_cast<int>(buffer.size()), kWait));
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_BUFFER);
    std::vector<uint8_t> block(KESTRIN_BLOCK_SIZE);
    answerWith(Msg::ConfigData, Bytes(4 + KESTRIN_BLOCK_SIZE + 1, 0));
    EXPECT_FALSE(Kestrin_ReadBlock(login, 1, block.data(), kWait));
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_BUFFER);

    NET_PLAYBACK_REQ req{};
    NET_RECORD_FILE files[2];
    int count = -1;
    answerWith(Msg::ConfigData, Bytes(4 + sizeof(NET_RECORD_FILE) + 1, 0));
    EXPECT_EQ(Kestrin_FindFile(login, &req, files, sizeof files, &count, kWait), 0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_PROTOCOL);
    answerWith(Msg::ConfigData, Bytes(4 + 3 * sizeof(NET_RECORD_FILE), 0));
    EXPECT_EQ(Kestrin_FindFile(login, &req, files, sizeof files, &count, kWait), 0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_BUFFER);
    EXPECT_EQ(count, 0);

    for (const Bytes &status : {Bytes{}, Bytes(2, 0)}) {
        answerWith(Msg::Status, status);
        EXPECT_FALSE(Kestrin_DeviceControl(login, 1, kWait));
        EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_PROTOCOL);
    }
    answerWith(Msg::ConfigData, Bytes(2, 0));
    EXPECT_EQ(Kestrin_GetConfig(login, 1, 0, buffer.data(), static_cast<int>(buffer.size()),
                                &returned, kWait),
              0);
    EXPECT_EQ(Kestrin_GetLastError(), KESTRIN_ERR_PROTOCOL);

    // A frame beyond the limit ends the login once, as a protocol error.
    breakNow = true;
    ASSERT_TRUE(devsim::Simulator::WaitFor([&] { return !lost.Reasons().empty(); }, kWait));
    EXPECT_EQ(lost.Reasons(), std::vector<int>{KESTRIN_ERR_PROTOCOL});
    EXPECT_EQ(Kestrin_GetConfig(login, 1, 0, buffer.data(), static_cast<int>(buffer.size()),
                                &returned, kWait),
              0);
    EXPECT_TRUE(Kestrin_Logout(login));
    Kestrin_Cleanup();
}

// Greets a connection from the module. A login is taken and served until the client ends it
// (its heartbeats answered): true. A media connection: false, with its opening frame read.
bool ServedAsLogin(int fd)
{
    FrameHeader h;
    Bytes p;
    SendAll(fd, Challenge().data(), Challenge().size(), kWait);
    if (!RecvFrame(fd, &h, &p, kWait))
        return true;
    if (h.type != static_cast<uint16_t>(Msg::LoginRequest))
        return false;
    Bytes r = GoodLoginReply();
    SendAll(fd, r.data(), r.size(), kWait);
    while (!Closed(fd)) {
        if (RecvFrame(fd, &h, &p, 200) && h.type == static_cast<uint16_t>(Msg::Heartbeat)) {
            Bytes ack = Frame(Msg::HeartbeatAck, 0, {});
            SendAll(fd, ack.data(), ack.size(), kWait);
        }
    }
    return true;
}

// Media connections of a login whose device sends media frames that are too short, empty talk
// packets, positions and ends out of turn, and then more download bytes than it announced.
TEST(ClientSession, MediaFramesThatDoNotFitAreDroppedOrEndTheSession)
{
    ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1);
    std::atomic<int> media{0};
    FakeDevice dev([&](int fd) {
        if (ServedAsLogin(fd))
            return;
        ++media;
        Writer reply;
        reply.I32(0).I32(100); // a download of 100 bytes
        Writer pos;
        pos.I32(1);
        Bytes out = Cat(
            {Frame(Msg::MediaReply, 1, reply.Data()), Frame(Msg::MediaData, 0, Bytes(3, 1)),
             Frame(Msg::TalkData, 0, {}), Frame(Msg::MediaPos, 0, pos.Data()),
             Frame(Msg::DownloadData, 0, Bytes(60, 1)), Frame(Msg::DownloadData, 0, Bytes(60, 2)),
             Frame(Msg::MediaEnd, 0, {}), Frame(Msg::MediaData, 0, Bytes(4, 0))});
        SendAll(fd, out.data(), out.size(), kWait);
        Drain(fd);
    });
    NET_DEVICE_INFO info{};
    int error = 0;
    int login = Kestrin_Login("127.0.0.1", dev.Port(), "admin", "", &info, 0, &error, kWait, 0);
    ASSERT_NE(login, 0) << error;

    struct Seen
    {
        std::atomic<int> data{0}, talk{0}, pos{0}, broken{0}, bad{0};
    } seen;
    NET_REALPLAY_REQ live{0, 0, {0, 0}};
    int real = Kestrin_RealPlay(login, &live, kWait);
    ASSERT_NE(real, 0);
    ASSERT_TRUE(Kestrin_SetRealDataCallback(
        real,
        [](int, const NET_FRAME *f, void *user) {
            auto *s = static_cast<Seen *>(user);
            ++s->data;
            if (f->length < 0 || (f->length > 0 && !f->data))
                ++s->bad;
            return 0;
        },
        &seen));
    int talk = Kestrin_StartTalk(
        login,
        [](int, const char *, int length, unsigned char, void *user) {
            auto *s = static_cast<Seen *>(user);
            ++s->talk;
            if (length < 0)
                ++s->bad;
            return 0;
        },
        &seen);
    ASSERT_NE(talk, 0);
    char path[] = "/tmp/kestrin-garbage-XXXXXX";
    int tmp = ::mkstemp(path);
    ASSERT_GE(tmp, 0);
    ::close(tmp);
    NET_RECORD_FILE file{};
    int download = Kestrin_DownloadFile(
        login, &file, path,
        [](int, int total, int current, void *user) {
            auto *s = static_cast<Seen *>(user);
            if (current == KESTRIN_POS_BROKEN)
                ++s->broken;
            else
                ++s->pos;
            if (current > total)
                ++s->bad;
        },
        &seen);
    ASSERT_NE(download, 0);
    // Wait for the download's end (a loaded machine may take a while), then give any wrongly
    // accepted later frame time to show up before counting.
    EXPECT_TRUE(devsim::Simulator::WaitFor(
        [&] { return seen.broken.load() >= 1 && media.load() >= 3; }, kWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(seen.bad.load(), 0);
    EXPECT_EQ(seen.talk.load(), 0) << "an empty talk frame carries no flag byte";
    EXPECT_EQ(seen.pos.load(), 1) << "the first 60 bytes; the next 60 pass the announced size";
    EXPECT_EQ(seen.broken.load(), 1) << "which ends the download short, said once";
    EXPECT_EQ(media.load(), 3);
    EXPECT_TRUE(Kestrin_StopRealPlay(real));
    EXPECT_TRUE(Kestrin_StopTalk(talk));
    EXPECT_TRUE(Kestrin_StopDownload(download));
    ::unlink(path);
    EXPECT_TRUE(Kestrin_Logout(login));
    Kestrin_Cleanup();
}

// Why a download open failed: a device that answers with a code of its own refused it with that
// code, but the code this library keeps for a local file it cannot make is never the device's (a
// device that sends it has refused); a file that cannot be made once the device said yes gives
// that code, apart from every refusal.
TEST(ClientSession, OnlyTheLibraryItselfSaysItsFileCannotBeMade)
{
    ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1);
    std::atomic<int> answer{0};
    FakeDevice dev([&](int fd) {
        if (ServedAsLogin(fd))
            return;
        Writer reply;
        reply.I32(answer.load()).I32(100);
        Bytes out = Frame(Msg::MediaReply, 1, reply.Data());
        SendAll(fd, out.data(), out.size(), kWait);
        Drain(fd);
    });
    NET_DEVICE_INFO info{};
    int error = 0;
    int login = Kestrin_Login("127.0.0.1", dev.Port(), "admin", "", &info, 0, &error, kWait, 0);
    ASSERT_NE(login, 0) << error;
    char dir[] = "/tmp/kestrin-file-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string made = std::string(dir) + "/made.h264";
    const std::string unmakeable = std::string(dir) + "/missing/a.h264";
    const auto noPos = [](int, int, int, void *) {};
    NET_RECORD_FILE file{};
    struct Case
    {
        int answer;
        const std::string &path;
        int error;
    };
    for (const Case &c : {Case{KESTRIN_ERR_FILE, made, KESTRIN_ERR_REFUSED},
                          Case{KESTRIN_ERR_FILE + 7, made, KESTRIN_ERR_FILE + 7},
                          Case{KESTRIN_ERR_NOT_FOUND, unmakeable, KESTRIN_ERR_NOT_FOUND},
                          Case{0, unmakeable, KESTRIN_ERR_FILE}}) {
        answer = c.answer;
        EXPECT_EQ(Kestrin_DownloadFile(login, &file, c.path.c_str(), noPos, nullptr), 0)
            << c.answer << " " << c.path;
        EXPECT_EQ(Kestrin_GetLastError(), c.error) << c.answer << " " << c.path;
    }
    // Nothing was made in the caller's folder.
    EXPECT_NE(::access(made.c_str(), F_OK), 0);
    EXPECT_EQ(::rmdir(dir), 0);
    EXPECT_TRUE(Kestrin_Logout(login));
    Kestrin_Cleanup();
}

// How a download or a playback ends, as its position callback tells it: the end (-1) when the
// device said it is complete and, for a download, every byte it announced was written, and
// nothing after it when the device then closes; the end cut short (-2), once, when its connection
// ended before that: the device went away or closed it, or ended a download short; a download
// whose file cannot take its bytes ends at once with the write's error (-1000 - errno), once.
// Nothing follows the client's own stop.
struct TransferEndCase
{
    const char *name;
    int kind;    // kMediaDownload or kMediaPlayback
    Bytes after; // what the device sends after its reply (a total of 100)
    bool close;  // then it closes the connection; else it waits for the client to close it
    bool stop;   // the client stops the transfer once the first position came
    std::vector<int> positions;
    // The file a download writes into; null: a new temporary file. "/dev/full" is the system's
    // own full disk: every write fails with ENOSPC.
    const char *target = nullptr;
};

class TransferEnds : public ::testing::TestWithParam<TransferEndCase>
{
protected:
    void SetUp() override { ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1); }
    void TearDown() override { Kestrin_Cleanup(); }
};

TEST_P(TransferEnds, TheEndOrTheShortEndIsSaid)
{
    const TransferEndCase &c = GetParam();
    FakeDevice dev([&](int fd) {
        if (ServedAsLogin(fd))
            return;
        Writer reply;
        reply.I32(0).I32(100);
        Bytes out = Cat({Frame(Msg::MediaReply, 1, reply.Data()), c.after});
        SendAll(fd, out.data(), out.size(), kWait);
        if (!c.close)
            Drain(fd);
    });
    NET_DEVICE_INFO info{};
    int error = 0;
    int login = Kestrin_Login("127.0.0.1", dev.Port(), "admin", "", &info, 0, &error, kWait, 0);
    ASSERT_NE(login, 0) << error;
    struct Positions
    {
        std::mutex lock;
        std::vector<int> seen;
        std::vector<int> Get()
        {
            std::lock_guard<std::mutex> g(lock);
            return seen;
        }
    } positions;
    auto onPos = [](int, int, int current, void *user) {
        auto *p = static_cast<Positions *>(user);
        std::lock_guard<std::mutex> g(p->lock);
        p->seen.push_back(current);
    };
    char temporary[] = "/tmp/kestrin-ends-XXXXXX";
    const char *path = c.target;
    if (!path) {
        int tmp = ::mkstemp(temporary);
        ASSERT_GE(tmp, 0);
        ::close(tmp);
        path = temporary;
    }
    int handle;
    if (c.kind == kMediaDownload) {
        NET_RECORD_FILE file{};
        handle = Kestrin_DownloadFile(login, &file, path, onPos, &positions);
    } else {
        NET_PLAYBACK_REQ req{};
        handle = Kestrin_PlayBack(
            login, &req, [](int, int, const char *, int, void *) { return 1; }, nullptr, onPos,
            &positions);
    }
    ASSERT_NE(handle, 0) << c.name;
    const size_t want = c.positions.size();
    EXPECT_TRUE(devsim::Simulator::WaitFor([&] { return positions.Get().size() >= want; }, kWait))
        << c.name;
    if (c.stop) {
        EXPECT_TRUE(c.kind == kMediaDownload ? Kestrin_StopDownload(handle)
                                             : Kestrin_StopPlayBack(handle));
    }
    // Anything said late would show up meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(positions.Get(), c.positions) << c.name;
    if (!c.stop) {
        EXPECT_TRUE(c.kind == kMediaDownload ? Kestrin_StopDownload(handle)
                                             : Kestrin_StopPlayBack(handle));
    }
    if (!c.target)
        ::unlink(path);
    EXPECT_TRUE(Kestrin_Logout(login));
}

std::vector<TransferEndCase> TransferEndCases()
{
    const Bytes whole = Frame(Msg::DownloadData, 0, Bytes(100, 1));
    const Bytes part = Frame(Msg::DownloadData, 0, Bytes(60, 1));
    const Bytes end = Frame(Msg::MediaEnd, 0, {});
    Writer pos;
    pos.I32(100).I32(40);
    const Bytes position = Frame(Msg::MediaPos, 0, pos.Data());
    const int broken = KESTRIN_POS_BROKEN;
    const int diskFull = KESTRIN_POS_WRITE_FAILED - ENOSPC;
    return {
        {"DownloadComplete", kMediaDownload, Cat({whole, end}), false, false, {100, -1}},
        {"DownloadCompleteThenClosed", kMediaDownload, Cat({whole, end}), true, false, {100, -1}},
        {"DownloadClosedPartWay", kMediaDownload, part, true, false, {60, broken}},
        {"DownloadEndedShort", kMediaDownload, Cat({part, end}), false, false, {60, broken}},
        {"DownloadStoppedByTheClient", kMediaDownload, part, false, true, {60}},
        {"DownloadIntoAFullDisk",
         kMediaDownload,
         Cat({whole, end}),
         false,
         false,
         {diskFull},
         "/dev/full"},
        {"DownloadIntoAFullDiskThenClosed",
         kMediaDownload,
         part,
         true,
         false,
         {diskFull},
         "/dev/full"},
        {"PlaybackComplete", kMediaPlayback, Cat({position, end}), true, false, {40, -1}},
        {"PlaybackClosedPartWay", kMediaPlayback, position, true, false, {40, broken}},
    };
}

INSTANTIATE_TEST_SUITE_P(Peer, TransferEnds, ::testing::ValuesIn(TransferEndCases()),
                         [](const ::testing::TestParamInfo<TransferEndCase> &i) {
                             return std::string(i.param.name);
                         });

// A live connection whose bytes come in pieces of every size: single bytes, a cut inside a
// header, several frames in one write, and a frame larger than one read of the connection.
// Every frame reaches the data callback whole and in order.
TEST(ClientSession, LiveFramesArriveWholeHoweverTheirBytesAreSplit)
{
    ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1);
    std::vector<Bytes> blocks;
    for (size_t size : {1u, 7u, 300u, 17u, 200000u, 5u, 4096u, 2u})
        blocks.push_back(Bytes(size, static_cast<uint8_t>(blocks.size() + 1)));
    FakeDevice dev([&](int fd) {
        if (ServedAsLogin(fd))
            return;
        FrameHeader h;
        Bytes p;
        Writer reply;
        reply.I32(0);
        Bytes out = Frame(Msg::MediaReply, 1, reply.Data());
        SendAll(fd, out.data(), out.size(), kWait);
        while (RecvFrame(fd, &h, &p, kWait) && h.type != static_cast<uint16_t>(Msg::MediaStart)) {
        }
        Bytes all;
        for (const Bytes &b : blocks) {
            Writer w;
            w.I32(2).Bytes(b.data(), b.size());
            Bytes f = Frame(Msg::MediaData, 0, w.Data());
            all.insert(all.end(), f.begin(), f.end());
        }
        // Pieces of 1, 2, 3 ... bytes at first, then 10, 9 and the rest in big writes.
        size_t at = 0;
        for (size_t n = 1; n <= 40 && at < all.size(); ++n) {
            SendAll(fd, all.data() + at, std::min(n, all.size() - at), kWait);
            at += std::min(n, all.size() - at);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (size_t n : {10u, 9u, 70000u}) {
            size_t k = std::min(n, all.size() - at);
            SendAll(fd, all.data() + at, k, kWait);
            at += k;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        SendAll(fd, all.data() + at, all.size() - at, kWait);
        Drain(fd);
    });
    NET_DEVICE_INFO info{};
    int error = 0;
    int login = Kestrin_Login("127.0.0.1", dev.Port(), "admin", "", &info, 0, &error, kWait, 0);
    ASSERT_NE(login, 0) << error;
    struct Got
    {
        std::mutex lock;
        std::vector<Bytes> blocks;
    } got;
    NET_REALPLAY_REQ live{0, 0, {0, 0}};
    int real = Kestrin_RealPlay(login, &live, kWait);
    ASSERT_NE(real, 0);
    ASSERT_TRUE(Kestrin_SetRealDataCallback(
        real,
        [](int, const NET_FRAME *f, void *user) {
            auto *g = static_cast<Got *>(user);
            std::lock_guard<std::mutex> l(g->lock);
            g->blocks.emplace_back(reinterpret_cast<const uint8_t *>(f->data),
                                   reinterpret_cast<const uint8_t *>(f->data) + f->length);
            return 0;
        },
        &got));
    EXPECT_TRUE(devsim::Simulator::WaitFor(
        [&] {
            std::lock_guard<std::mutex> l(got.lock);
            return got.blocks.size() >= blocks.size();
        },
        10000));
    {
        std::lock_guard<std::mutex> l(got.lock);
        EXPECT_TRUE(got.blocks == blocks) << got.blocks.size() << " blocks";
    }
    EXPECT_TRUE(Kestrin_StopRealPlay(real));
    EXPECT_TRUE(Kestrin_Logout(login));
    Kestrin_Cleanup();
}

// A LAN peer answering searches and settings with datagrams that do not fit, then with answers
// whose texts have no end and whose result code is the most negative int.
TEST(ClientLan, DatagramsThatDoNotFitAreIgnoredAndAnswersAreTakenWithinTheirBounds)
{
    int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::getsockname(udp, reinterpret_cast<sockaddr *>(&a), &len);
    ::setenv("KESTRIN_LAN_TARGETS", ("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str(), 1);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        std::vector<uint8_t> buf(kMaxDatagram);
        while (!stop) {
            pollfd p{udp, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = ::recvfrom(udp, buf.data(), buf.size(), 0,
                                   reinterpret_cast<sockaddr *>(&from), &fromLen);
            FrameHeader h;
            if (n < static_cast<ssize_t>(kHeaderSize) || !DecodeHeader(buf.data(), &h))
                continue;
            const Msg answer = h.type == static_cast<uint16_t>(Msg::SearchRequest)
                                   ? Msg::SearchAnswer
                                   : Msg::NetConfigAnswer;
            NET_SEARCH_ENTRY e;
            std::memset(&e, 'M', sizeof e);
            Writer result;
            result.I32(INT_MIN);
            const Bytes good = answer == Msg::SearchAnswer
                                   ? Bytes(reinterpret_cast<uint8_t *>(&e),
                                           reinterpret_cast<uint8_t *>(&e) + sizeof e)
                                   : result.Data();
            Bytes longer = Header(answer, 1, static_cast<uint32_t>(good.size() + 10));
            longer.insert(longer.end(), good.begin(), good.end());
            const Bytes sends[] = {Bytes(5, 0x4B),
                                   Header(answer, 1, 0),
                                   longer,
                                   Frame(answer, 1, Bytes(good.begin(), good.end() - 1)),
                                   Frame(Msg::Status, 1, good),
                                   Frame(answer, 1, good)};
            for (const Bytes &d : sends)
                ::sendto(udp, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&from),
                         fromLen);
        }
    });
    ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1);
    std::vector<NET_SEARCH_ENTRY> found(4);
    int bytes = -1;
    ASSERT_TRUE(Kestrin_SearchDevice(found.data(), static_cast<int>(found.size() * sizeof found[0]),
                                     &bytes, 500));
    ASSERT_EQ(bytes, static_cast<int>(sizeof(NET_SEARCH_ENTRY)))
        << "one well-formed answer, counted once";
    EXPECT_EQ(found[0].net.mac[sizeof found[0].net.mac - 1], 0)
        << "the address text ends inside its field";
    NET_DEV_NETCFG cfg{};
    const int r = Kestrin_SetConfigOverNet(20, -1, &cfg, sizeof cfg, 1000);
    EXPECT_NE(r, 1);
    EXPECT_GT(r, 0) << "the device's negative code, negated";
    Kestrin_Cleanup();
    stop = true;
    peer.join();
    ::close(udp);
    ::unsetenv("KESTRIN_LAN_TARGETS");
}

} // namespace
