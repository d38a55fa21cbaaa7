// The simulated device as the vendor module's peer: everything a client may send to a device's
// port (before and after a login, and on a media connection tied to a login), to the cloud and
// port-mapping directory and to the LAN search socket. The device must answer or close, never
// fault, and its connections must all end once the client has gone.
//
// Input: one control byte, then the bytes sent.
//   control % 4: 0 the bytes go to the device's port as they are; 1 a real login first, then the
//   bytes on the login connection; 2 a real login, then a media connection whose opening frame
//   carries the right proof followed by the bytes up to the first frame header (kind, channel,
//   stream, request), the rest following as later frames;
//   3 the bytes go to the directory.  control & 4: they also go to the LAN socket as a datagram.
#include "FuzzCheck.h"
#include "FuzzLoopback.h"
#include "FuzzTarget.h"

#include "devsim.h"

#include <chrono>
#include <cstring>

namespace {

using namespace kestrin;

devsim::Simulator *g_sim = nullptr;
int g_lanFd = -1;

int Connect(uint16_t port)
{
    return CFuzzListener::NoDelay(ConnectTcp("127.0.0.1", port, 1000));
}

// Reads what the peer sends until it closes or stays silent for the time.
void Drain(int fd, int quietMs, int totalMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    char buf[65536];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

// A real login on a new connection: the socket, and the session token in *token; -1 on failure.
int LogIn(std::array<uint8_t, kTokenSize> *token)
{
    const int fd = Connect(g_sim->Port(0));
    FrameHeader h;
    std::vector<uint8_t> payload;
    if (fd < 0 || !RecvFrame(fd, &h, &payload, 2000) || payload.size() != kNonceSize) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const auto digest = LoginDigest(payload.data(), "admin", "");
    Writer w;
    w.Str("admin").Bytes(digest.data(), digest.size()).I32(0).I32(0);
    if (!SendFrame(fd, Msg::LoginRequest, 1, w.Data(), 2000) ||
        !RecvFrame(fd, &h, &payload, 2000)) {
        ::close(fd);
        return -1;
    }
    Reader rd(payload);
    const int32_t result = rd.I32();
    NET_DEVICE_INFO info;
    rd.Bytes(&info, sizeof info);
    rd.Bytes(token->data(), token->size());
    FUZZ_CHECK(rd.ok() && result == 0);
    return fd;
}

void SendAndDrain(int fd, const uint8_t *data, size_t size)
{
    SendAll(fd, data, size, 2000);
    ::shutdown(fd, SHUT_WR);
    Drain(fd, 200, 400);
    ::close(fd);
}

} // namespace

void FuzzSetUp()
{
    devsim::Options options;
    options.clientTimeoutMs = 2000;
    g_sim = new devsim::Simulator(options); // kept to the end of the process
    if (!g_sim->Start())
        std::abort();
    devsim::DeviceSpec spec;
    spec.cloudId = "CLOUD-ID-1";
    spec.serial = "SERIAL-1";
    if (g_sim->AddDevice(spec) != 0)
        std::abort();
    g_lanFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

std::vector<std::string> FuzzSeeds()
{
    auto seed = [](int control, const std::string &bytes) {
        return std::string(1, static_cast<char>(control)) + bytes;
    };
    std::vector<std::string> seeds;
    // Before a login: a login request with a wrong proof.
    Writer login;
    login.Str("admin").Bytes(std::string(kDigestSize, 'x').data(), kDigestSize).I32(0).I32(0);
    seeds.push_back(seed(0, FuzzFrame(Msg::LoginRequest, 1, login.Data())));
    // After a login: the requests of the module, numbered as it numbers them.
    std::string session;
    uint32_t seq = 2;
    session += FuzzFrame(Msg::Subscribe, seq++, {});
    session += FuzzFrame(Msg::GetConfig, seq++, Writer().I32(2).I32(0).I32(1024).Data());
    session += FuzzFrame(Msg::SetConfig, seq++, Writer().I32(2).I32(0).Str("record").Data());
    session += FuzzFrame(Msg::QueryList, seq++, Writer().I32(64).U32(1).U32(2).Data());
    session += FuzzFrame(Msg::DeviceControl, seq++, Writer().I32(1).Data());
    session += FuzzFrame(Msg::KeyFrame, seq++, Writer().I32(0).I32(0).Data());
    session +=
        FuzzFrame(Msg::Ptz, seq++, Writer().I32(0).I32(21).I32(1).I32(2).I32(3).U8(0).Data());
    session += FuzzFrame(Msg::BlockRead, seq++, Writer().I32(1).I32(KESTRIN_BLOCK_SIZE).Data());
    Writer find;
    find.I32(0).I32(0);
    for (int v : {2026, 1, 1, 0, 0, 0, 2026, 12, 31, 23, 59, 59})
        find.I32(v);
    find.I32(16);
    session += FuzzFrame(Msg::FindFile, seq++, find.Data());
    session += FuzzFrame(Msg::Heartbeat, 0, {});
    session += FuzzFrame(Msg::Unsubscribe, seq++, {});
    session += FuzzFrame(Msg::Logout, 0, {});
    seeds.push_back(seed(1, session));
    // A media connection: what follows the proof in the opening frame, then later frames.
    NET_PLAYBACK_REQ playback{};
    playback.start = NET_TIME{2026, 1, 1, 0, 0, 0};
    playback.end = NET_TIME{2026, 1, 2, 0, 0, 0};
    {
        Writer open;
        open.I32(kMediaPlayback).I32(0).I32(0).Bytes(&playback, sizeof playback);
        seeds.push_back(
            seed(2, std::string(open.Data().begin(), open.Data().end()) +
                        FuzzFrame(Msg::MediaControl, 0, Writer().I32(2).I32(60).Data())));
        Writer talk;
        talk.I32(kMediaTalk).I32(0).I32(0);
        seeds.push_back(
            seed(2, std::string(talk.Data().begin(), talk.Data().end()) +
                        FuzzFrame(Msg::TalkData, 0, Writer().U8(1).Str("audio").Data())));
        NET_RECORD_FILE file{};
        Writer download;
        download.I32(kMediaDownload).I32(0).I32(0).Bytes(&file, sizeof file);
        seeds.push_back(seed(2, std::string(download.Data().begin(), download.Data().end())));
    }
    // The directory and the LAN socket.
    seeds.push_back(seed(3, FuzzFrame(Msg::CloudQuery, 1, Writer().Str("CLOUD-ID-1").Data())));
    seeds.push_back(seed(3, FuzzFrame(Msg::CloudReset, 1, Writer().Str("CLOUD-ID-1").Data())));
    seeds.push_back(seed(3, FuzzFrame(Msg::MapHello, 1, {}) +
                                FuzzFrame(Msg::MapQuery, 2,
                                          Writer()
                                              .Str("admin")
                                              .Bytes(std::string(32, 'd').data(), 32)
                                              .Str("SERIAL-1")
                                              .Data())));
    seeds.push_back(seed(4, FuzzFrame(Msg::SearchRequest, 1, {})));
    NET_DEV_NETCFG net{};
    seeds.push_back(seed(
        4, FuzzFrame(Msg::NetConfigSet, 1, Writer().I32(1).I32(0).Bytes(&net, sizeof net).Data())));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int control = data[0];
    ++data;
    --size;
    if (control & 4) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(g_sim->LanPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(g_lanFd, data, std::min<size_t>(size, kMaxDatagram), MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr *>(&to), sizeof to);
        Drain(g_lanFd, 5, 20);
    }
    switch (control % 4) {
    case 0:
    case 3: {
        const int fd = Connect(control % 4 == 0 ? g_sim->Port(0) : g_sim->DirectoryPort());
        if (fd >= 0)
            SendAndDrain(fd, data, size);
        break;
    }
    case 1: {
        std::array<uint8_t, kTokenSize> token;
        const int fd = LogIn(&token);
        if (fd >= 0)
            SendAndDrain(fd, data, size);
        break;
    }
    case 2: {
        std::array<uint8_t, kTokenSize> token;
        const int loginFd = LogIn(&token);
        if (loginFd < 0)
            break;
        const int fd = Connect(g_sim->Port(0));
        FrameHeader h;
        std::vector<uint8_t> payload;
        if (fd >= 0 && RecvFrame(fd, &h, &payload, 2000) && payload.size() == kNonceSize) {
            // The opening frame: the proof, then the input up to the first frame header in it.
            const auto proof = MediaDigest(payload.data(), token.data());
            static const uint8_t kMagicBytes[4] = {'K', 'S', 'T', 'R'};
            const uint8_t *magic = static_cast<const uint8_t *>(memmem(data, size, kMagicBytes, 4));
            const size_t first = magic ? static_cast<size_t>(magic - data) : size;
            std::vector<uint8_t> open(proof.begin(), proof.end());
            open.insert(open.end(), data, data + first);
            SendFrame(fd, Msg::MediaOpen, 1, open, 2000);
            SendAndDrain(fd, data + first, size - first);
        } else if (fd >= 0) {
            ::close(fd);
        }
        ::close(loginFd);
        break;
    }
    }
    // Every connection this input opened is closed: the device must end serving each of them.
    // Waiting here also keeps one input's answers (up to a full frame) from still being sent
    // while the next input runs, where the leak check would count them against it.
    FUZZ_CHECK(g_sim->WaitConnectionsEnded(10000));
    g_sim->ClearReceived(0);
    return 0;
}
