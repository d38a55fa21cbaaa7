// The vendor network module as a device's peer: everything a device sends on the login connection
// (challenge, login reply, answers, pushed alarms) and on a live media connection (challenge,
// media reply, stream blocks), played by a scripted device on loopback while the module logs in,
// subscribes, reads configuration, lists, searches files, reads a block and watches a live stream.
//
// Input: u16 (little-endian) length of the login connection's bytes, those bytes, then the media
// connection's bytes. The scripted device cuts each into frames as their headers announce them:
// on the login connection it sends the first piece on accept and then, for every frame the module
// sends, the next piece (for a numbered request: pieces until one answers it) and any pushes
// (sequence 0) after it; on the media connection one piece per frame the module sends and
// everything left once the stream is started. Whatever it has no piece for, it ends the
// connection, so the module never waits for an answer that cannot come.
#include "FuzzCheck.h"
#include "FuzzLoopback.h"
#include "FuzzTarget.h"

#include "kestrin.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>

namespace {

using namespace kestrin;

// Long enough for an answer on a loaded machine: the device never leaves a wait to run out (it
// answers each request or ends the connection), so the time is only spent when answers are slow.
constexpr int kWaitMs = 1000;
constexpr int32_t kLastBlock = 0x7FFFFF00; // data type of the block the device sends last

CFuzzListener *g_listener = nullptr;
// Written once the client is done with an input: the device serves until then, so that a media
// connection opened just as the login connection ends is still answered.
int g_clientDone[2] = {-1, -1};
// The live stream: blocks the module handed over, blocks the device sent that it must hand over
// (set before g_streamEnded, once the device has sent all it will).
std::atomic<int> g_blocksSeen{0}, g_blocksSent{0};
std::atomic<bool> g_streamEnded{false};
volatile unsigned g_sink = 0;

bool IsPush(const std::string &piece)
{
    FrameHeader h;
    return piece.size() >= kHeaderSize &&
           DecodeHeader(reinterpret_cast<const uint8_t *>(piece.data()), &h) && h.seq == 0;
}

// A piece that is one frame as its header announces it; after any other piece the module cannot
// find the next frame.
bool IsWhole(const std::string &piece, FrameHeader *h)
{
    return piece.size() >= kHeaderSize &&
           DecodeHeader(reinterpret_cast<const uint8_t *>(piece.data()), h) &&
           h->length == piece.size() - kHeaderSize;
}

// Whether the module takes the piece as the answer to its request numbered `seq` (pushes and
// heartbeats never are one).
bool Answers(const std::string &piece, uint32_t seq)
{
    FrameHeader h;
    if (!IsWhole(piece, &h) || h.seq != seq)
        return false;
    const Msg type = static_cast<Msg>(h.type);
    return type != Msg::AlarmPush && type != Msg::Heartbeat && type != Msg::HeartbeatAck;
}

// The device: serves the login connection and at most one media connection until both are done.
void ServeDevice(std::vector<std::string> login, std::vector<std::string> media)
{
    int fd = g_listener->Accept(2000);
    if (fd < 0)
        return;
    size_t next = 0, nextMedia = 0;
    if (!login.empty() && FuzzSendAll(fd, login[next]))
        ++next;
    int mediaFd = -1;
    bool mediaDone = false, loginDone = false, loginClosed = false;
    int requests = 0; // frames the module sent on the login connection
    for (;;) {
        if (next >= login.size() && !loginDone) {
            // Nothing more to say: the module sees the connection end instead of waiting.
            ::shutdown(fd, SHUT_WR);
            loginDone = true;
        }
        pollfd p[4] = {
            {loginClosed ? -1 : fd, POLLIN, 0},
            {g_listener->Fd(), static_cast<short>(mediaFd < 0 && !mediaDone ? POLLIN : 0), 0},
            {mediaDone ? -1 : mediaFd, POLLIN, 0},
            {g_clientDone[0], POLLIN, 0}};
        const int r = ::poll(p, 4, 2000);
        if (r <= 0 || p[3].revents)
            break;
        if (p[0].revents) {
            FrameHeader h;
            std::vector<uint8_t> payload;
            if (!RecvFrame(fd, &h, &payload, 2000)) {
                loginClosed = true;
                continue;
            }
            // The login request takes whatever frame comes next. A later request waits for a
            // frame with its number: pieces go until one answers it or none are left, so that
            // the module never sits out its wait for an answer that cannot come.
            const bool numbered = ++requests > 1 && h.seq != 0;
            for (bool answered = false;
                 !answered && next < login.size() && FuzzSendAll(fd, login[next]); ++next)
                answered = !numbered || Answers(login[next], h.seq);
            while (next < login.size() && IsPush(login[next]) && FuzzSendAll(fd, login[next]))
                ++next;
        }
        // Ends the media connection: after a piece that is not a whole frame the module could
        // only wait for the rest.
        auto endMedia = [&](int blocks) {
            ::shutdown(mediaFd, SHUT_WR);
            mediaDone = true;
            g_blocksSent = blocks;
            g_streamEnded = true;
        };
        auto sendMedia = [&]() {
            FrameHeader h;
            const bool whole = IsWhole(media[nextMedia], &h);
            if (!FuzzSendAll(mediaFd, media[nextMedia++]) || !whole)
                endMedia(0);
        };
        if (p[1].revents) {
            mediaFd =
                CFuzzListener::NoDelay(::accept4(g_listener->Fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (mediaFd >= 0 && nextMedia < media.size())
                sendMedia();
            else if (mediaFd >= 0)
                endMedia(0);
        }
        if (mediaFd >= 0 && !mediaDone && p[2].revents) {
            FrameHeader h;
            std::vector<uint8_t> payload;
            const bool open = RecvFrame(mediaFd, &h, &payload, 2000);
            if (open && h.type == static_cast<uint16_t>(Msg::MediaStart)) {
                // Everything left, and the last block when the stream stayed whole; the client
                // waits for the blocks the module hands over (data frames of at least 4 bytes).
                int blocks = 0;
                bool whole = true;
                while (whole && nextMedia < media.size()) {
                    const std::string &piece = media[nextMedia++];
                    FrameHeader f;
                    const bool isWhole = IsWhole(piece, &f); // the last piece may cut the stream
                    whole = FuzzSendAll(mediaFd, piece) && isWhole;
                    blocks +=
                        whole && f.type == static_cast<uint16_t>(Msg::MediaData) && f.length >= 4;
                }
                if (whole) {
                    Writer w;
                    w.I32(kLastBlock);
                    blocks += FuzzSendAll(mediaFd, FuzzFrame(Msg::MediaData, 0, w.Data()));
                }
                endMedia(blocks);
            } else if (open && nextMedia < media.size()) {
                sendMedia();
            } else {
                endMedia(0);
            }
        }
    }
    if (mediaFd >= 0)
        ::close(mediaFd);
    ::close(fd);
}

int OnLive(int, const NET_FRAME *frame, void *)
{
    ++g_blocksSeen;
    unsigned sum = 0;
    for (int32_t i = 0; i < frame->length; ++i)
        sum += static_cast<unsigned char>(frame->data[i]);
    g_sink = g_sink + sum;
    return 0;
}

int OnMessage(int, const NET_ALARM_MSG *msg, int length, void *)
{
    FUZZ_CHECK(length == static_cast<int>(sizeof *msg));
    // Read every field (the sanitizers check each read); the values are the device's, any int.
    g_sink = g_sink + static_cast<unsigned>(msg->channel) + static_cast<unsigned>(msg->type) +
             static_cast<unsigned>(msg->status);
    return 0;
}

void RunClient()
{
    NET_DEVICE_INFO info;
    int error = 0;
    const int login =
        Kestrin_Login("127.0.0.1", g_listener->Port(), "admin", "", &info, 0, &error, kWaitMs, 0);
    if (login == 0)
        return;
    Kestrin_StartListen(login);
    std::vector<uint8_t> buffer(KESTRIN_BLOCK_SIZE);
    int returned = 0;
    if (Kestrin_GetConfig(login, 2, 0, buffer.data(), 1024, &returned, kWaitMs))
        FUZZ_CHECK(returned >= 0 && returned <= 1024);
    const uint8_t listInput[32] = {1};
    Kestrin_QueryList(login, listInput, buffer.data(), 2048, kWaitMs);
    NET_PLAYBACK_REQ req{};
    req.channel = 0;
    NET_RECORD_FILE files[8];
    int count = -1;
    if (Kestrin_FindFile(login, &req, files, static_cast<int>(sizeof files), &count, kWaitMs))
        FUZZ_CHECK(count >= 0 && count <= 8);
    Kestrin_ReadBlock(login, 1, buffer.data(), kWaitMs);
    Kestrin_DeviceControl(login, 1, kWaitMs);
    NET_REALPLAY_REQ live{};
    g_blocksSeen = 0;
    g_blocksSent = 0;
    g_streamEnded = false;
    const int real = Kestrin_RealPlay(login, &live, kWaitMs);
    if (real != 0) {
        Kestrin_SetRealDataCallback(real, OnLive, nullptr);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!(g_streamEnded && g_blocksSeen >= g_blocksSent) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        Kestrin_StopRealPlay(real);
    }
    Kestrin_Logout(login);
}

std::vector<uint8_t> DeviceInfo()
{
    NET_DEVICE_INFO di{};
    std::memcpy(&di, "SERIAL-0001", 11);
    std::vector<uint8_t> b(sizeof di);
    std::memcpy(b.data(), &di, sizeof di);
    return b;
}

} // namespace

void FuzzSetUp()
{
    if (::pipe2(g_clientDone, O_CLOEXEC | O_NONBLOCK) != 0)
        std::abort();
    g_listener = new CFuzzListener; // kept to the end of the process
    Kestrin_Init(nullptr, nullptr);
    Kestrin_SetConnectTime(500, 1);
    Kestrin_SetMessageCallback(OnMessage, nullptr);
}

std::vector<std::string> FuzzSeeds()
{
    const std::vector<uint8_t> nonce(kNonceSize, 7);
    std::string login = FuzzFrame(Msg::Challenge, 0, nonce);
    Writer reply;
    reply.I32(0);
    const std::vector<uint8_t> di = DeviceInfo();
    reply.Bytes(di.data(), di.size());
    const std::vector<uint8_t> token(kTokenSize, 3);
    reply.Bytes(token.data(), token.size());
    login += FuzzFrame(Msg::LoginReply, 1, reply.Data());
    // Answers in the order the module asks, numbered as it numbers its requests.
    uint32_t seq = 2;
    login += FuzzFrame(Msg::Status, seq++, Writer().I32(0).Data());
    Writer alarm;
    alarm.I32(1).I32(4).I32(0);
    login += FuzzFrame(Msg::AlarmPush, 0, alarm.Data());
    Writer config;
    config.I32(0);
    for (int i = 0; i < 64; ++i)
        config.U8(static_cast<uint8_t>(i));
    login += FuzzFrame(Msg::ConfigData, seq++, config.Data());
    login += FuzzFrame(Msg::ConfigData, seq++, Writer().I32(0).Str("list").Data());
    Writer found;
    found.I32(0);
    NET_RECORD_FILE file{};
    std::memcpy(&file, "recording-1", 11);
    found.Bytes(&file, sizeof file);
    login += FuzzFrame(Msg::ConfigData, seq++, found.Data());
    std::vector<uint8_t> block(4 + KESTRIN_BLOCK_SIZE, 1);
    std::memset(block.data(), 0, 4);
    login += FuzzFrame(Msg::ConfigData, seq++, block);
    login += FuzzFrame(Msg::Status, seq++, Writer().I32(0).Data());
    login += FuzzFrame(Msg::Status, 0, Writer().I32(0).Data());

    std::string media = FuzzFrame(Msg::Challenge, 0, nonce);
    media += FuzzFrame(Msg::MediaReply, 1, Writer().I32(0).Data());
    for (int i = 0; i < 3; ++i) {
        Writer data;
        data.I32(i == 0 ? 1 : 2);
        for (int k = 0; k < 100; ++k)
            data.U8(static_cast<uint8_t>(k * i));
        media += FuzzFrame(Msg::MediaData, 0, data.Data());
    }
    auto make = [](const std::string &a, const std::string &b) {
        std::string s(2, '\0');
        s[0] = static_cast<char>(a.size() & 0xFF);
        s[1] = static_cast<char>(a.size() >> 8);
        return s + a + b;
    };
    return {make(login, media), make(login.substr(0, login.size() / 2), media), make(login, "")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    size_t split = static_cast<size_t>(data[0] | (data[1] << 8));
    data += 2;
    size -= 2;
    split = std::min(split, size);
    std::thread device(ServeDevice, FuzzCutFrames(data, split),
                       FuzzCutFrames(data + split, size - split));
    RunClient();
    const char done = 1;
    if (::write(g_clientDone[1], &done, 1) != 1)
        std::abort();
    device.join();
    char drained;
    while (::read(g_clientDone[0], &drained, 1) == 1) {
    }
    // Nothing an input opened may reach the next one.
    for (int stale; (stale = g_listener->Accept(0)) >= 0;)
        ::close(stale);
    return 0;
}
