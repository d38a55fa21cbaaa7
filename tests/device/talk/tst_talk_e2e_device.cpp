// Two-way talk end to end: the hub and its talk model, the adapter, its network layer and the
// play library loaded from a temporary program tree through SDKInfo.xml, and a simulated device on
// 127.0.0.1 that checks the framing of every talk packet and echoes its audio back. The framing
// tests script the microphone (it delivers a known signal) and watch the talk play port on its
// way into the real play library; the microphone tests capture through the play library from a
// sound server of the test's own whose default input is a sine wave.
#include "LiveRig.h"
#include "SoundServer.h"
#include "TempProgramTree.h"
#include "device/LogicMdl.h"
#include "device/TalkMdl.h"
#include "device/TalkSession.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/TalkMessages.h"
#include "media/G711.h"

#include "devsim.h"
#include "kestrin_wire.h"

#include <QtTest>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kWaitMs = LiveRig::kWaitMs;
constexpr int kFlagAlaw = 4; // data types of the device's echo
constexpr int kFlagUlaw = 5;

// Captured audio: 16-bit samples spread over the whole range, little-endian.
QByteArray Signal(int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i + 1 < bytes; i += 2) {
        const int16_t s = int16_t(((i / 2) * 2477) % 65536 - 32768);
        out[i] = char(s & 0xFF);
        out[i + 1] = char((s >> 8) & 0xFF);
    }
    if (bytes % 2)
        out[bytes - 1] = char(0x55);
    return out;
}

// G.711 as the device hears it.
int AlawToLinear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    t += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        t <<= segment - 1;
    return (a & 0x80) ? t : -t;
}

int UlawToLinear(uint8_t u)
{
    u = uint8_t(~u);
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

// The samples of a talk packet's payload, by its codec byte. PCM comes with 128 added to every
// byte (the talk's framing); 8-bit PCM is unsigned.
QVector<int> DecodeTalkPayload(int codecByte, const QByteArray &payload)
{
    QVector<int> out;
    const auto *p = reinterpret_cast<const uint8_t *>(payload.constData());
    const int n = int(payload.size());
    if (codecByte == 14 || codecByte == 10) {
        for (int i = 0; i < n; ++i)
            out << (codecByte == 14 ? AlawToLinear(p[i]) : UlawToLinear(p[i]));
    } else if (codecByte == 12) {
        for (int i = 0; i + 1 < n; i += 2)
            out << int(int16_t(uint8_t(p[i] - 128) | (uint8_t(p[i + 1] - 128) << 8)));
    } else if (codecByte == 7) {
        for (int i = 0; i < n; ++i)
            out << (int(uint8_t(p[i] - 128)) - 128) * 256;
    }
    return out;
}

// What a stretch of audio is: its level, its frequency by zero crossings, and the share of its
// energy at one frequency (Goertzel; 1 for a pure tone there, small for noise).
struct Heard
{
    double rms = 0;
    double hz = 0;
    double share = 0;
};

Heard Listen(const QVector<int> &samples, int rate, int toneHz)
{
    Heard h;
    const int n = int(samples.size());
    if (n < 2)
        return h;
    double energy = 0;
    int crossings = 0;
    const double w = 2 * M_PI * toneHz / rate;
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double x = samples[i];
        energy += x * x;
        if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    h.rms = std::sqrt(energy / n);
    h.hz = crossings / 2.0 * rate / n;
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    h.share = energy > 0 ? 2 * power / (double(n) * energy) : 0;
    return h;
}

QByteArray Packet(int codecByte, const QByteArray &payload)
{
    QByteArray p("\x00\x00\x01\xF0", 4);
    p.append(char(codecByte)).append(char(2));
    p.append(char(payload.size() & 0xFF)).append(char(payload.size() >> 8));
    return p + payload;
}

// What the device must receive for one captured block: the payload never above 4088 bytes.
QList<QByteArray> ExpectedPackets(int codec, int codecByte, const QByteArray &block)
{
    QList<QByteArray> packets;
    if (codec == 0 || codec == 1) {
        for (int at = 0; at < block.size(); at += 4088) {
            QByteArray payload = block.mid(at, 4088);
            for (char &c : payload)
                c = char(uint8_t(c) + 128);
            packets << Packet(codecByte, payload);
        }
        return packets;
    }
    const int usable = block.size() & ~1;
    for (int at = 0; at < usable; at += 2 * 4088) {
        QByteArray payload;
        for (int i = at; i < std::min(usable, at + 2 * 4088); i += 2) {
            const int16_t s = int16_t(uint8_t(block[i]) | (uint8_t(block[i + 1]) << 8));
            payload.append(char(codec == 2 ? LinearToAlaw(s) : LinearToUlaw(s)));
        }
        packets << Packet(codecByte, payload);
    }
    return packets;
}

// The sound side of the talk: a scripted microphone (one capture at a time, like the play
// library's recorder) and the real talk play ports, watched.
class ScriptedAudio : public CTalkSession::AudioIo
{
public:
    struct Played
    {
        int port;
        int flag;
        QByteArray data;
    };

    ~ScriptedAudio() override { CloseCapture(0); }

    void Reset()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_log.clear();
        m_played.clear();
        failCapture = false;
        failPlay = false;
        blockSize = 0;
        delivered = 0;
        changed = 0;
    }

    bool OpenCapture(CTalkSession::CaptureCallback callback, CTalkSession::CaptureEndCallback,
                     int bits, int rate, int block, void *user, int, std::string *why) override
    {
        if (failCapture && why)
            *why = "the scripted microphone refuses";
        Log(QStringLiteral("capture-open %1 %2 %3").arg(bits).arg(rate).arg(block));
        std::lock_guard<std::mutex> g(m_captureMutex);
        if (failCapture || m_thread.joinable())
            return false;
        m_stop = false;
        const QByteArray signal = Signal(blockSize.load() > 0 ? blockSize.load() : block);
        m_thread = std::thread([this, callback, user, signal] {
            std::unique_lock<std::mutex> lk(m_captureMutex);
            while (!m_stop) {
                lk.unlock();
                const QByteArray copy(signal.constData(), signal.size());
                callback(copy.constData(), int(copy.size()), user);
                if (copy != signal)
                    ++changed;
                ++delivered;
                lk.lock();
                m_wake.wait_for(lk, std::chrono::milliseconds(10), [this] { return m_stop; });
            }
        });
        return true;
    }
    void CloseCapture(int) override
    {
        std::thread t;
        {
            std::lock_guard<std::mutex> g(m_captureMutex);
            if (!m_thread.joinable())
                return;
            m_stop = true;
            t = std::move(m_thread);
        }
        m_wake.notify_all();
        t.join();
        Log(QStringLiteral("capture-close"));
    }
    bool OpenPlay(int port, int factory) override
    {
        Log(QStringLiteral("play-open %1").arg(port));
        return !failPlay && CTalkSession::DefaultAudioIo()->OpenPlay(port, factory);
    }
    void ClosePlay(int port, int factory) override
    {
        Log(QStringLiteral("play-close %1").arg(port));
        CTalkSession::DefaultAudioIo()->ClosePlay(port, factory);
    }
    void InputPlay(int port, int factory, const char *data, int length, int flag) override
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_played.push_back({port, flag, QByteArray(data, length)});
        }
        CTalkSession::DefaultAudioIo()->InputPlay(port, factory, data, length, flag);
    }

    // Copies of their own, made under the lock: a shared copy of a list that the talk's thread
    // appends to would be detached (read) later, outside it.
    QStringList LogLines()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return QStringList(m_log.cbegin(), m_log.cend());
    }
    QList<Played> PlayedBlocks()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return QList<Played>(m_played.cbegin(), m_played.cend());
    }
    bool Capturing()
    {
        std::lock_guard<std::mutex> g(m_captureMutex);
        return m_thread.joinable();
    }

    std::atomic<bool> failCapture{false};
    std::atomic<bool> failPlay{false};
    std::atomic<int> blockSize{0}; // delivered instead of the size asked for, when set
    std::atomic<int> delivered{0};
    std::atomic<int> changed{0}; // blocks the talk wrote into

private:
    void Log(const QString &line)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_log << line;
    }

    std::mutex m_mutex;
    QStringList m_log;
    QList<Played> m_played;
    std::mutex m_captureMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = false;
};

} // namespace

class TestTalkE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void talkEchoesAndStops();
    void packetFraming_data();
    void packetFraming();
    void oneTalkAtATime();
    void lossOfTheTalkingDeviceEndsItSilently();
    void startFailureUnwinds_data();
    void startFailureUnwinds();
    void deviceHearsTheMicrophone_data();
    void deviceHearsTheMicrophone();
    void noMicrophoneNoTalk_data();
    void noMicrophoneNoTalk();
    void lostMicrophoneEndsTheTalk();

private:
    long Device() const { return m_rig.Device(); }
    CDevTalkMdl *TalkModel() const
    {
        return static_cast<CDevTalkMdl *>(
            const_cast<LiveRig &>(m_rig).Gui().Hub()->GetModel(MODULE_TALK));
    }
    // Starts a talk through the hub; the reply's result (kNoReply when none came).
    StartTalkReply StartTalk(long device, int codec)
    {
        const int seq = m_rig.Post(StartTalkRequest{int(device), codec}.Encode());
        MODEL_MESSAGE reply{};
        StartTalkReply r;
        r.result = HubClient::kNoReply;
        if (m_rig.Gui().WaitFor(
                [seq](const MODEL_MESSAGE &m) { return m.kind == MSG_REPLY && m.seq == seq; },
                &reply, kWaitMs))
            r = StartTalkReply::Decode(reply);
        return r;
    }
    int StopTalk(long device) { return m_rig.Request(StopTalkRequest{int(device)}.Encode()); }
    // The talk packets the device received, in order.
    QList<devsim::Received> TalkPackets() const
    {
        QList<devsim::Received> out;
        for (const devsim::Received &r : m_sim->ReceivedMessages(m_simDevice))
            if (r.type == uint16_t(kestrin::Msg::TalkData))
                out << r;
        return out;
    }
    int TalkOpens() const
    {
        int n = 0;
        for (const devsim::Received &r : m_sim->ReceivedMessages(m_simDevice))
            n += r.type == uint16_t(kestrin::Msg::MediaOpen) && r.command == kestrin::kMediaTalk;
        return n;
    }
    void SetFormat(int codec, int bits)
    {
        TALK_AUDIO_FORMATS formats{};
        formats.count = 1;
        formats.formats[0] = TALK_AUDIO_FORMAT{codec, bits, 8000, 0};
        CDataCenter::GetInstance()->SetTalkAudioFormats(Device(), &formats);
    }
    // Packets keep arriving at the device.
    bool TalkGoesOn()
    {
        const int before = int(TalkPackets().size());
        return QTest::qWaitFor([&] { return TalkPackets().size() >= before + 3; }, kWaitMs);
    }

    // The sound server in the given state (toneHz 0: no input but the output's monitor; -1: no
    // server at all); skips only where the server program is not installed.
    bool SoundServerWith(int toneHz);

    // What the simulated device says it hears (a line per second of talk); a copy of its own,
    // made under the lock, as for the scripted audio's lists.
    QStringList TalkReports()
    {
        std::lock_guard<std::mutex> g(m_reportMutex);
        return QStringList(m_talkReports.cbegin(), m_talkReports.cend());
    }

    SoundServer m_sound;
    int m_soundTone = -1;
    std::mutex m_reportMutex;
    QStringList m_talkReports;
    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<devsim::Simulator> m_sim;
    int m_simDevice = -1;
    LiveRig m_rig;
    ScriptedAudio m_audio;
};

void TestTalkE2eDevice::initTestCase()
{
    // Before any thread runs: the program's sound clients go to the test's own sound server,
    // which is up only while a microphone test wants it.
    m_sound.UseForThisProcess();
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    QString why;
    QVERIFY2(InstallProgramSdk(*m_tree, &why), qPrintable(why));
    devsim::Options options;
    options.talkReport = [this](const std::string &line) {
        std::lock_guard<std::mutex> g(m_reportMutex);
        m_talkReports << QString::fromStdString(line);
    };
    m_sim = std::make_unique<devsim::Simulator>(options);
    QVERIFY(m_sim->Start());
    devsim::DeviceSpec spec;
    spec.name = "Gate camera";
    spec.kind = KESTRIN_KIND_IPC;
    spec.analogChannels = 1;
    spec.talkChannels = 1;
    m_simDevice = m_sim->AddDevice(spec);
    QVERIFY(m_simDevice >= 0);
}

void TestTalkE2eDevice::init()
{
    m_audio.Reset();
    CTalkSession::SetAudioIo(&m_audio);
    QString why;
    QVERIFY2(m_rig.Start(m_sim->Port(m_simDevice), false, &why), qPrintable(why));
    m_sim->ClearReceived(m_simDevice);
}

void TestTalkE2eDevice::cleanup()
{
    m_rig.Stop();
    CTalkSession::SetAudioIo(nullptr);
    m_sim->SetOnline(m_simDevice, true);
    // Every block the talk read stayed as the microphone delivered it.
    QCOMPARE(m_audio.changed.load(), 0);
    QVERIFY(!m_audio.Capturing());
}

void TestTalkE2eDevice::cleanupTestCase()
{
    m_sim.reset();
    m_sound.Stop();
}

bool TestTalkE2eDevice::SoundServerWith(int toneHz)
{
    if (toneHz == m_soundTone && (toneHz < 0 || m_sound.Running()))
        return true;
    m_sound.Stop();
    m_soundTone = -1;
    if (toneHz < 0)
        return true;
    if (SoundServer::Program().empty()) {
        QTest::qSkip("pulseaudio binary not installed", __FILE__, __LINE__);
        return false;
    }
    std::string why;
    if (!m_sound.Start(toneHz, &why)) {
        QTest::qFail(qPrintable(QStringLiteral("the test's sound server does not start: %1")
                                    .arg(QString::fromStdString(why))),
                     __FILE__, __LINE__);
        return false;
    }
    m_soundTone = toneHz;
    return true;
}

// The device's own format (A-law): packets it accepts go out, its echo reaches talk port 99, and
// a stop ends both directions.
void TestTalkE2eDevice::talkEchoesAndStops()
{
    const StartTalkReply started = StartTalk(Device(), 2);
    QCOMPARE(started.result, 0);
    QCOMPARE(TalkModel()->TalkingDevice(), int(Device()));
    QCOMPARE(TalkOpens(), 1);
    QCOMPARE(m_audio.LogLines(), QStringList({"capture-open 16 8000 960", "play-open 99"}));

    QTRY_VERIFY_WITH_TIMEOUT(TalkPackets().size() >= 5, kWaitMs);
    const QList<QByteArray> expected = ExpectedPackets(2, 14, Signal(960));
    for (const devsim::Received &r : TalkPackets()) {
        QCOMPARE(r.command, 14); // the device found the framing right
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.body.data()), int(r.body.size())),
                 expected.first());
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_audio.PlayedBlocks().size() >= 3, kWaitMs);
    for (const ScriptedAudio::Played &p : m_audio.PlayedBlocks()) {
        QCOMPARE(p.port, 99);
        QCOMPARE(p.flag, kFlagAlaw);
        QCOMPARE(p.data, expected.first().mid(8));
    }

    QCOMPARE(StopTalk(Device()), 0);
    QCOMPARE(TalkModel()->TalkingDevice(), 0);
    QCOMPARE(m_audio.LogLines().mid(2), QStringList({"capture-close", "play-close 99"}));
    const int sent = int(TalkPackets().size());
    const int played = int(m_audio.PlayedBlocks().size());
    QTest::qWait(200); // nothing more is sent or played after the stop
    QCOMPARE(int(TalkPackets().size()), sent);
    QCOMPARE(int(m_audio.PlayedBlocks().size()), played);
    // Stopping again, without a talk, is answered 0 too.
    QCOMPARE(StopTalk(Device()), 0);
}

void TestTalkE2eDevice::packetFraming_data()
{
    QTest::addColumn<int>("formatCodec");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("askedCodec");
    QTest::addColumn<int>("capturedBlock"); // 0: the size the talk asks for
    QTest::addColumn<int>("codecByte");     // 0: nothing is sent
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("echoFlag");

    QTest::newRow("8-bit PCM, port 100") << 0 << 8 << 0 << 0 << 7 << 1024 << 100 << kFlagAlaw;
    QTest::newRow("16-bit PCM, port 100") << 0 << 16 << 0 << 0 << 12 << 1024 << 100 << kFlagAlaw;
    QTest::newRow("8-bit PCM") << 1 << 8 << 1 << 0 << 7 << 1024 << 99 << kFlagAlaw;
    QTest::newRow("16-bit PCM") << 1 << 16 << 1 << 0 << 12 << 1024 << 99 << kFlagAlaw;
    QTest::newRow("A-law") << 2 << 16 << 2 << 0 << 14 << 960 << 99 << kFlagAlaw;
    QTest::newRow("mu-law") << 4 << 16 << 4 << 0 << 10 << 320 << 99 << kFlagUlaw;
    QTest::newRow("codec 3 dropped") << 3 << 16 << 3 << 0 << 0 << 320 << 99 << 0;
    QTest::newRow("unknown codec dropped") << 9 << 16 << 9 << 0 << 0 << 1024 << 99 << 0;
    // Asked for mu-law, the device offers A-law only: the talk speaks A-law throughout.
    QTest::newRow("negotiated A-law") << 2 << 16 << 4 << 0 << 14 << 960 << 99 << kFlagAlaw;
    // Blocks larger than a packet are split, never written past the packet.
    QTest::newRow("long A-law block") << 2 << 16 << 2 << 10001 << 14 << 960 << 99 << kFlagAlaw;
    QTest::newRow("long PCM block") << 1 << 16 << 1 << 9000 << 12 << 1024 << 99 << kFlagAlaw;
}

void TestTalkE2eDevice::packetFraming()
{
    QFETCH(int, formatCodec);
    QFETCH(int, bits);
    QFETCH(int, askedCodec);
    QFETCH(int, capturedBlock);
    QFETCH(int, codecByte);
    QFETCH(int, block);
    QFETCH(int, port);
    QFETCH(int, echoFlag);

    SetFormat(formatCodec, bits);
    m_audio.blockSize = capturedBlock;
    QCOMPARE(StartTalk(Device(), askedCodec).result, 0);
    QCOMPARE(m_audio.LogLines(),
             QStringList({QStringLiteral("capture-open %1 8000 %2").arg(bits).arg(block),
                          QStringLiteral("play-open %1").arg(port)}));

    if (codecByte == 0) {
        const int delivered = m_audio.delivered.load();
        QTRY_VERIFY_WITH_TIMEOUT(m_audio.delivered.load() >= delivered + 10, kWaitMs);
        QCOMPARE(int(TalkPackets().size()), 0);
        QCOMPARE(StopTalk(Device()), 0);
        return;
    }

    const QList<QByteArray> expected =
        ExpectedPackets(formatCodec, codecByte, Signal(capturedBlock > 0 ? capturedBlock : block));
    QTRY_VERIFY_WITH_TIMEOUT(TalkPackets().size() >= 3 * expected.size(), kWaitMs);
    QCOMPARE(StopTalk(Device()), 0);
    const QList<devsim::Received> packets = TalkPackets();
    // Whole blocks only: a block captured before the talk began is dropped as a whole.
    for (int i = 0; i < packets.size(); ++i) {
        const QByteArray got(reinterpret_cast<const char *>(packets[i].body.data()),
                             int(packets[i].body.size()));
        QCOMPARE(packets[i].command, codecByte);
        QVERIFY(got.size() <= CTalkSession::kPacketSize);
        QCOMPARE(got, expected[i % expected.size()]);
    }
    const QList<ScriptedAudio::Played> played = m_audio.PlayedBlocks();
    QVERIFY(!played.isEmpty());
    for (const ScriptedAudio::Played &p : played) {
        QCOMPARE(p.port, port);
        QCOMPARE(p.flag, echoFlag);
    }
}

// One talk in the whole program: a second start is answered -2 and the running talk goes on;
// a stop that names another device is answered -1.
void TestTalkE2eDevice::oneTalkAtATime()
{
    QCOMPARE(StartTalk(Device(), 2).result, 0);
    QVERIFY(TalkGoesOn());

    for (const long device : {Device(), Device() + 1}) {
        const StartTalkReply second = StartTalk(device, 2);
        QCOMPARE(second.result, -2);
        QCOMPARE(second.failure, StartTalkReply::kFailureBusy);
    }
    QCOMPARE(StopTalk(Device() + 1), -1);
    QCOMPARE(TalkModel()->TalkingDevice(), int(Device()));
    QCOMPARE(TalkOpens(), 1);
    QCOMPARE(m_audio.LogLines().size(), 2); // the first talk's capture and play port, untouched
    QVERIFY(TalkGoesOn());

    QCOMPARE(StopTalk(Device()), 0);
    QCOMPARE(TalkModel()->TalkingDevice(), 0);
}

void TestTalkE2eDevice::lossOfTheTalkingDeviceEndsItSilently()
{
    QCOMPARE(StartTalk(Device(), 2).result, 0);
    QVERIFY(TalkGoesOn());

    // Another device lost: the talk goes on.
    m_rig.Post(DeviceDisconnectedNotice{int(Device()) + 1}.Encode());
    QVERIFY(TalkGoesOn());
    QCOMPARE(TalkModel()->TalkingDevice(), int(Device()));

    const int lost = TestDeviceStore::LoginHandle(Device());
    m_rig.Gui().Clear();
    m_sim->SetOnline(m_simDevice, false);
    m_sim->DropConnections(m_simDevice);
    QVERIFY(m_rig.Gui().WaitFor(
        [&](const MODEL_MESSAGE &m) { return IsDeviceState(m, Device(), lost); }, nullptr,
        kWaitMs));
    m_rig.Post(DeviceDisconnectedNotice{int(Device())}.Encode());
    QTRY_COMPARE_WITH_TIMEOUT(TalkModel()->TalkingDevice(), 0, kWaitMs);
    QCOMPARE(m_audio.LogLines().mid(2), QStringList({"capture-close", "play-close 99"}));
    QTest::qWait(100); // no word from the talk comes in this time
    for (const MODEL_MESSAGE &m : m_rig.Gui().Sink().Messages())
        QVERIFY2(m.command < CMD_START_TALK || m.command > CMD_DEVICE_LOST_STOP_TALK,
                 "no word from the talk");
}

void TestTalkE2eDevice::startFailureUnwinds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("unknown device")
        << "unknown device" << -1 << int(CTalkSession::FAIL_NO_DEVICE) << QStringList();
    QTest::newRow("device offline")
        << "offline" << -3 << int(CTalkSession::FAIL_OFFLINE) << QStringList();
    QTest::newRow("no talk format")
        << "no format" << -3 << int(CTalkSession::FAIL_NO_FORMAT) << QStringList();
    QTest::newRow("no microphone") << "no microphone" << -3 << int(CTalkSession::FAIL_NO_MICROPHONE)
                                   << QStringList({"capture-open 16 8000 960"});
    QTest::newRow("play port refused")
        << "no play port" << -3 << int(CTalkSession::FAIL_NO_PLAY_PORT)
        << QStringList({"capture-open 16 8000 960", "play-open 99", "capture-close"});
    QTest::newRow("device refuses the talk")
        << "refused" << -3 << int(CTalkSession::FAIL_REFUSED)
        << QStringList(
               {"capture-open 16 8000 960", "play-open 99", "play-close 99", "capture-close"});
}

// A failing step closes what the earlier ones opened, and the next start finds everything free.
void TestTalkE2eDevice::startFailureUnwinds()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(int, failure);
    QFETCH(QStringList, steps);

    CDataCenter *store = CDataCenter::GetInstance();
    TALK_AUDIO_FORMATS formats{};
    const TALK_AUDIO_FORMATS none{};
    QCOMPARE(store->GetTalkAudioFormats(Device(), &formats), 0);
    const int handle = TestDeviceStore::LoginHandle(Device());
    long device = Device();
    if (fault == "unknown device")
        device = Device() + 100;
    else if (fault == "offline")
        store->SetDeviceState(Device(), DEVICE_STATE_RECONNECT);
    else if (fault == "no format")
        store->SetTalkAudioFormats(Device(), &none);
    else if (fault == "no microphone")
        m_audio.failCapture = true;
    else if (fault == "no play port")
        m_audio.failPlay = true;
    else if (fault == "refused")
        TestDeviceStore::SetLoginHandle(Device(), handle + 1000);

    const StartTalkReply reply = StartTalk(device, 2);
    QCOMPARE(reply.result, result);
    QCOMPARE(reply.failure, failure);
    QVERIFY(!CDevTalkMdl::StartFailureText(failure).isEmpty());
    QCOMPARE(m_audio.LogLines(), steps);
    QCOMPARE(TalkModel()->TalkingDevice(), 0);
    if (fault != "refused")
        QCOMPARE(TalkOpens(), 0);

    store->SetDeviceState(Device(), DEVICE_STATE_ONLINE);
    store->SetTalkAudioFormats(Device(), &formats);
    TestDeviceStore::SetLoginHandle(Device(), handle);
    m_audio.Reset();
    QCOMPARE(StartTalk(Device(), 2).result, 0);
    QVERIFY(TalkGoesOn());
    QCOMPARE(StopTalk(Device()), 0);
}

void TestTalkE2eDevice::deviceHearsTheMicrophone_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("codecByte");

    QTest::newRow("A-law") << 2 << 16 << 14;
    QTest::newRow("mu-law") << 4 << 16 << 10;
    QTest::newRow("16-bit PCM") << 1 << 16 << 12;
    QTest::newRow("8-bit PCM") << 0 << 8 << 7;
}

// The program's own microphone path: the play library captures the sound server's default input
// (a sine wave), and what the device receives is that tone: not silence, not noise.
void TestTalkE2eDevice::deviceHearsTheMicrophone()
{
    QFETCH(int, codec);
    QFETCH(int, bits);
    QFETCH(int, codecByte);
    if (!SoundServerWith(SoundServer::kToneHz))
        return;
    CTalkSession::SetAudioIo(nullptr);
    SetFormat(codec, bits);

    {
        std::lock_guard<std::mutex> g(m_reportMutex);
        m_talkReports.clear();
    }
    QCOMPARE(StartTalk(Device(), codec).result, 0);
    // A quarter of a second of the operator's voice, in whole packets (110 periods of the tone).
    constexpr int kRate = 8000;
    constexpr int kHeard = kRate / 4;
    QVector<int> heard;
    const auto received = [&] {
        heard.clear();
        for (const devsim::Received &r : TalkPackets()) {
            if (r.command != codecByte)
                return false;
            const QByteArray payload(reinterpret_cast<const char *>(r.body.data()) + 8,
                                     int(r.body.size()) - 8);
            heard += DecodeTalkPayload(codecByte, payload);
        }
        return heard.size() >= kHeard;
    };
    QTRY_VERIFY_WITH_TIMEOUT(received(), kWaitMs);
    // The device's own report (the demo prints it) comes after a whole second; one row is enough.
    const bool report = codec == 2;
    if (report)
        QTRY_VERIFY_WITH_TIMEOUT(!TalkReports().isEmpty(), kWaitMs);
    QCOMPARE(StopTalk(Device()), 0);
    QCOMPARE(TalkModel()->TalkingDevice(), 0);

    const Heard h = Listen(heard.mid(0, kHeard), kRate, SoundServer::kToneHz);
    const QString what = QStringLiteral("level %1, %2 Hz, %3 of the energy at %4 Hz")
                             .arg(h.rms, 0, 'f', 0)
                             .arg(h.hz, 0, 'f', 1)
                             .arg(h.share, 0, 'f', 2)
                             .arg(SoundServer::kToneHz);
    QVERIFY2(h.rms > 3000, qPrintable("silence: " + what));
    QVERIFY2(std::abs(h.hz - SoundServer::kToneHz) < 5, qPrintable("another sound: " + what));
    QVERIFY2(h.share > 0.8, qPrintable("noise: " + what));

    if (!report)
        return;
    // The device's report names the pitch too.
    const QStringList reports = TalkReports();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("hears the talk: -?\\d+ dBFS, about (\\d+) Hz"))
            .match(reports.first());
    QVERIFY2(m.hasMatch(), qPrintable(reports.first()));
    QVERIFY2(std::abs(m.captured(1).toInt() - SoundServer::kToneHz) < 5,
             qPrintable(reports.first()));
}

void TestTalkE2eDevice::noMicrophoneNoTalk_data()
{
    QTest::addColumn<int>("toneHz");
    QTest::addColumn<QString>("why");
    QTest::newRow("no sound server") << -1 << "no sound server";
    QTest::newRow("only the output's monitor") << 0 << "only repeats the output";
}

// Without a microphone the program's own path fails at once with its message, and nothing stays
// open: no talk reaches the device. The log says why.
void TestTalkE2eDevice::noMicrophoneNoTalk()
{
    QFETCH(int, toneHz);
    QFETCH(QString, why);
    if (!SoundServerWith(toneHz))
        return;
    CTalkSession::SetAudioIo(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^talk: no microphone: .*" + why));
    const StartTalkReply reply = StartTalk(Device(), 2);
    QCOMPARE(reply.result, -3);
    QCOMPARE(reply.failure, int(CTalkSession::FAIL_NO_MICROPHONE));
    QVERIFY(CDevTalkMdl::StartFailureText(reply.failure).contains(QStringLiteral("microphone")));
    QCOMPARE(TalkOpens(), 0);
    QCOMPARE(TalkModel()->TalkingDevice(), 0);
}

// The sound server goes away in the middle of a talk: the talk ends as a failed one does. The
// GUI hears why (EVT_TALK_ENDED, whose text names the microphone), the log says what happened,
// nothing is sent to the device any more, and a new talk can be asked for.
void TestTalkE2eDevice::lostMicrophoneEndsTheTalk()
{
    if (!SoundServerWith(SoundServer::kToneHz))
        return;
    CTalkSession::SetAudioIo(nullptr);
    QCOMPARE(StartTalk(Device(), 2).result, 0);
    QVERIFY(TalkGoesOn());

    m_rig.Gui().Clear();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("lost its microphone: the sound server went away"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ended: its microphone is no longer"));
    m_sound.Stop();
    m_soundTone = -1;

    MODEL_MESSAGE message{};
    QVERIFY(m_rig.Gui().WaitFor(
        [](const MODEL_MESSAGE &m) { return m.kind == MSG_NOTIFY && m.command == EVT_TALK_ENDED; },
        &message, kWaitMs));
    const TalkEndedEvent ended = TalkEndedEvent::Decode(message);
    QCOMPARE(ended.deviceId, int(Device()));
    QCOMPARE(ended.failure, int(CTalkSession::FAIL_MICROPHONE_LOST));
    QVERIFY(CDevTalkMdl::StartFailureText(ended.failure).contains(QStringLiteral("microphone")));
    QCOMPARE(TalkModel()->TalkingDevice(), 0);

    const int sent = int(TalkPackets().size());
    QTest::qWait(300); // the device hears nothing more
    QCOMPARE(int(TalkPackets().size()), sent);
    // The talk is free again: without a microphone a new one is refused for that reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^talk: no microphone: no sound server"));
    const StartTalkReply again = StartTalk(Device(), 2);
    QCOMPARE(again.result, -3);
    QCOMPARE(again.failure, int(CTalkSession::FAIL_NO_MICROPHONE));
}

QTEST_GUILESS_MAIN(TestTalkE2eDevice)
#include "tst_talk_e2e_device.moc"
