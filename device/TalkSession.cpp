#include "device/TalkSession.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "media/DecodeChannelMgr.h"
#include "media/G711.h"
#include "store/DataCenter.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// The program's own sound side: the decode-channel manager and the play library behind it.
class CManagerAudioIo : public CTalkSession::AudioIo
{
public:
    bool OpenCapture(CTalkSession::CaptureCallback callback, CTalkSession::CaptureEndCallback ended,
                     int bitsPerSample, int sampleRate, int blockSize, void *user, int factory,
                     std::string *why) override
    {
        // The play library's recorder opens the sound server's default input and refuses when
        // there is no microphone, so a talk never starts with nobody to be heard.
        return CDecodeChannelMgr::GetInstance()->OpenAudioRecord(
            callback, ended, bitsPerSample, sampleRate, blockSize, user, factory, why);
    }
    void CloseCapture(int factory) override
    {
        CDecodeChannelMgr::GetInstance()->CloseAudioRecord(factory);
    }
    bool OpenPlay(int port, int factory) override
    {
        return CDecodeChannelMgr::GetInstance()->OpenTalkAudio(port, factory);
    }
    void ClosePlay(int port, int factory) override
    {
        CDecodeChannelMgr::GetInstance()->CloseTalkAudio(port, factory);
    }
    void InputPlay(int port, int factory, const char *data, int length, int flag) override
    {
        CDecodeChannelMgr::GetInstance()->InputTalkAudio(port, factory, data, length, flag);
    }
};

std::atomic<CTalkSession::AudioIo *> g_audioIo{nullptr};

constexpr uint8_t kStartCode[4] = {0x00, 0x00, 0x01, 0xF0};
constexpr uint8_t kFixedByte = 2;

} // namespace

CTalkSession::AudioIo *CTalkSession::DefaultAudioIo()
{
    static CManagerAudioIo io;
    return &io;
}

CTalkSession::AudioIo *CTalkSession::SetAudioIo(AudioIo *io)
{
    return g_audioIo.exchange(io);
}

int CTalkSession::BlockSize(int codec)
{
    switch (codec) {
    case CODEC_ALAW:
        return 960;
    case CODEC_DROPPED:
    case CODEC_ULAW:
        return 320;
    default:
        return 1024;
    }
}

int CTalkSession::PlayPort(int codec)
{
    return codec == CODEC_PCM_PORT100 ? 100 : 99;
}

int CTalkSession::PacketCodecByte(int codec, int bitsPerSample)
{
    switch (codec) {
    case CODEC_PCM_PORT100:
    case CODEC_PCM:
        return bitsPerSample == 16 ? 12 : 7;
    case CODEC_ALAW:
        return 14;
    case CODEC_ULAW:
        return 10;
    default:
        return 0;
    }
}

CTalkSession::CTalkSession()
{
    AudioIo *io = g_audioIo.load();
    m_pAudio = io ? io : DefaultAudioIo();
    Init();
}

CTalkSession::~CTalkSession()
{
    Destroy();
}

void CTalkSession::Init()
{
    m_nCodec = kDefaultCodec;
    m_nDevice = 0;
    m_nTalkHandle.store(0);
    m_nPlayPort = kDefaultPlayPort;
}

bool CTalkSession::Start()
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    m_nFailure = FAIL_NONE;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(m_nDevice, &m_device)) {
        m_nFailure = FAIL_NO_DEVICE;
        return false;
    }
    m_nFactory = m_device.DevFac;
    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(m_nFactory);
    if (!sdk || CDataCenter::GetInstance()->GetDeviceState(m_nDevice) != DEVICE_STATE_ONLINE) {
        m_nFailure = FAIL_OFFLINE;
        m_device.Clear();
        return false;
    }
    m_pSdk.store(sdk);

    TALK_AUDIO_FORMAT format{};
    if (CDataCenter::GetInstance()->FindTalkAudioFormat(m_nDevice, m_nCodec, &format) != 0) {
        m_nFailure = FAIL_NO_FORMAT;
        m_device.Clear();
        return false;
    }
    // The device talks in the format it offered, which may not be the codec asked for: capture,
    // framing and playback all follow the format, so the packets say what the device expects.
    if (format.codec != m_nCodec)
        qCDebug(lcDevice) << "talk with device" << m_nDevice << "uses codec" << format.codec
                          << "instead of" << m_nCodec;
    m_nCodec = format.codec;
    m_nBitsPerSample = format.bitsPerSample;
    m_nSampleRate = format.sampleRate;
    const int blockSize = BlockSize(m_nCodec);

    std::string why;
    if (!m_pAudio->OpenCapture(&CTalkSession::CaptureCallbackEntry,
                               &CTalkSession::CaptureEndedEntry, m_nBitsPerSample, m_nSampleRate,
                               blockSize, this, m_nFactory, &why)) {
        qCWarning(lcDevice).noquote()
            << "talk: no microphone:"
            << QString::fromStdString(why.empty() ? "no reason given" : why);
        m_nFailure = FAIL_NO_MICROPHONE;
        m_device.Clear();
        return false;
    }
    m_bCapturing = true;

    m_nPlayPort = PlayPort(m_nCodec);
    if (!m_pAudio->OpenPlay(m_nPlayPort, m_nFactory)) {
        m_nFailure = FAIL_NO_PLAY_PORT;
        Unwind();
        return false;
    }
    m_bPlaying = true;

    const int handle =
        sdk->StartTalk(m_device.LoginHandle, &format, &CTalkSession::TalkDataCallback, this);
    if (handle == 0) {
        m_nFailure = FAIL_REFUSED;
        Unwind();
        return false;
    }
    // From here on the capture thread sends and the adapter's receive callback plays.
    m_nTalkHandle.store(handle);
    qCDebug(lcDevice) << "talk" << handle << "started with device" << m_nDevice << "codec"
                      << m_nCodec;
    return true;
}

void CTalkSession::Unwind()
{
    if (m_bPlaying) {
        m_pAudio->ClosePlay(m_nPlayPort, m_nFactory);
        m_bPlaying = false;
    }
    if (m_bCapturing) {
        m_pAudio->CloseCapture(m_nFactory);
        m_bCapturing = false;
    }
    m_device.Clear();
}

bool CTalkSession::Stop()
{
    // The capture first: once it is closed no block is sent any more, so the handle can go.
    if (m_bCapturing) {
        m_pAudio->CloseCapture(m_nFactory);
        m_bCapturing = false;
    }
    if (m_bPlaying) {
        m_pAudio->ClosePlay(m_nPlayPort, m_nFactory);
        m_bPlaying = false;
    }
    const int handle = m_nTalkHandle.exchange(0);
    if (handle != 0) {
        // Adapters are never unloaded; the stop also waits for a receive callback in progress.
        if (CNetSdk *sdk = m_pSdk.load())
            sdk->StopTalk(handle, 0);
        qCDebug(lcDevice) << "talk" << handle << "with device" << m_nDevice << "stopped";
    }
    m_device.Clear();
    return true;
}

void CTalkSession::Destroy()
{
    Stop();
    std::vector<uint8_t>().swap(m_packet);
}

void CTalkSession::CaptureCallbackEntry(const char *data, int length, void *user)
{
    if (user)
        static_cast<CTalkSession *>(user)->SendAudio(data, length);
}

void CTalkSession::CaptureEndedEntry(const char *why, void *user)
{
    auto *session = static_cast<CTalkSession *>(user);
    if (!session)
        return;
    const std::string reason = why && *why ? why : "no reason given";
    qCWarning(lcDevice).noquote() << "talk with device" << session->m_nDevice
                                  << "lost its microphone:" << QString::fromStdString(reason);
    // The session is stopped, and its capture closed, only on the talk model's thread, which
    // waits for this call to end before the session goes.
    if (session->m_onCaptureLost)
        session->m_onCaptureLost(session->m_nDevice, reason);
}

int CTalkSession::TalkDataCallback(int talkHandle, const char *data, int length, unsigned char flag,
                                   void *user)
{
    if (user)
        static_cast<CTalkSession *>(user)->OnTalkData(talkHandle, data, length, flag);
    return 0;
}

int CTalkSession::SendPacket(int handle, int codecByte, int payload)
{
    std::memcpy(m_packet.data(), kStartCode, sizeof kStartCode);
    m_packet[4] = uint8_t(codecByte);
    m_packet[5] = kFixedByte;
    m_packet[6] = uint8_t(payload & 0xFF);
    m_packet[7] = uint8_t((payload >> 8) & 0xFF);
    CNetSdk *sdk = m_pSdk.load();
    return sdk ? sdk->SendTalkData(handle, reinterpret_cast<const char *>(m_packet.data()),
                                   payload + kPacketHead)
               : 0;
}

int CTalkSession::SendAudio(const char *data, int length)
{
    const int handle = m_nTalkHandle.load();
    if (handle == 0 || !data || length <= 0)
        return 0;
    const int codecByte = PacketCodecByte(m_nCodec, m_nBitsPerSample);
    if (codecByte == 0)
        return 0; // a codec the device is not sent
    if (m_packet.empty())
        m_packet.resize(kPacketSize);
    uint8_t *payload = m_packet.data() + kPacketHead;
    const auto *in = reinterpret_cast<const uint8_t *>(data);

    // A block larger than one packet goes out in several; the captured block is only read.
    int result = 0;
    if (m_nCodec == CODEC_PCM_PORT100 || m_nCodec == CODEC_PCM) {
        for (int done = 0; done < length;) {
            const int n = std::min(length - done, kMaxPayload);
            std::fill(m_packet.begin(), m_packet.end(), uint8_t(0));
            // Unsigned samples: the device takes them with the sign bit flipped.
            for (int i = 0; i < n; ++i)
                payload[i] = uint8_t(in[done + i] + 128);
            result = SendPacket(handle, codecByte, n);
            done += n;
        }
        return result;
    }

    // G.711: two captured bytes (one 16-bit sample) give one byte of payload; a trailing odd
    // byte is no sample.
    short samples[kMaxPayload];
    const int usable = length & ~1;
    for (int done = 0; done < usable;) {
        const int n = std::min(usable - done, int(sizeof samples));
        std::memcpy(samples, in + done, size_t(n));
        std::fill(m_packet.begin(), m_packet.end(), uint8_t(0));
        int out = 0;
        const int converted = m_nCodec == CODEC_ALAW
                                  ? PcmToAlaw(samples, reinterpret_cast<char *>(payload), n, &out)
                                  : PcmToUlaw(samples, reinterpret_cast<char *>(payload), n, &out);
        if (converted != 1)
            return converted;
        result = SendPacket(handle, codecByte, out);
        done += n;
    }
    return result;
}

void CTalkSession::OnTalkData(int talkHandle, const char *data, int length, unsigned char flag)
{
    if (talkHandle == 0 || talkHandle != m_nTalkHandle.load() || !data || length <= 0)
        return;
    m_pAudio->InputPlay(m_nPlayPort, m_nFactory, data, length, flag);
}
