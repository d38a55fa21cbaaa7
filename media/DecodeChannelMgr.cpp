/*
 * Keeps the client's decode channels in a fixed table and serves the state that surrounds them:
 * which live ports are free, which stream each live port carries, and when a port last reported a
 * decode error. A live port is found, marked taken and then given a stream serial by
 * BeginLiveStream. An error arriving from the play library is stamped with that serial, filtered
 * for repeats and posted as a message, and LiveStreamOf later tells whether the serial is still
 * current. Port flags and stream records have separate mutexes, which are not held together. The
 * talk functions skip the channel table and go straight to the play library of the device's
 * factory.
 */
#include "media/DecodeChannelMgr.h"
#include "app/LogCategories.h"

#include "app/Clock.h"
#include "media/DecodeSoftChannel.h"
#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/messages/LiveViewMessages.h"
#include "media/PlaySdk.h"
#include "media/PlaySdkList.h"

#include <QDebug>

#include <climits>

namespace {
CDecodeChannelMgr *g_pManager = nullptr;

// Talk audio source buffer (bytes) and display buffer (frames).
constexpr int kTalkBufferSize = 1024000;
constexpr int kTalkDisplayFrames = 6;
} // namespace

bool StopAllSound()
{
    bool any = false;
    // The result of StopSound is not looked at: the return value tells that a library was there,
    // not that it fell silent.
    for (CPlaySdk *sdk : CPlaySdkList::GetInstance()->All()) {
        sdk->StopSound();
        any = true;
    }
    return any;
}

CDecodeChannelMgr *CDecodeChannelMgr::GetInstance()
{
    // No lock guards this check, so the first call must be over before other threads ask for the
    // manager.
    if (!g_pManager)
        g_pManager = new CDecodeChannelMgr();
    return g_pManager;
}

void CDecodeChannelMgr::ReleaseInstance()
{
    delete g_pManager;
    // Without the reset, a later GetInstance would return the deleted manager instead of making a
    // new one.
    g_pManager = nullptr;
}

CDecodeChannelMgr::CDecodeChannelMgr()
{
    // The flags have no initializer in the class, so they must be filled here before the first
    // search for a port.
    for (bool &free : m_bLivePortFree)
        free = true;
}

CDecodeChannelMgr::~CDecodeChannelMgr()
{
    // Walks the whole table and not just m_nChannelCount entries, because a later CreateChannels
    // with a smaller count leaves higher channels alive.
    for (CDecodeChannel *&channel : m_pChannels) {
        // The play library keeps the callback per port: it must not call a deleted manager.
        if (channel)
            channel->SetNeedDecodePasswordCallbackFun(0, nullptr, nullptr);
        delete channel;
        channel = nullptr;
    }
}

bool CDecodeChannelMgr::CreateChannels(int count)
{
    if (count > kMaxChannels)
        return false;
    if (count < 0)
        count = 0;
    // A smaller count hides channels without deleting them: after 80 and then 64, GetChannel(70)
    // gives null, though channel 70 still exists and comes back with the next larger count.
    m_nChannelCount = count;
    for (int i = 0; i < count; ++i) {
        if (m_pChannels[i])
            continue;
        m_pChannels[i] = new CDecodeSoftChannel(i);
        m_pChannels[i]->SetNeedDecodePasswordCallbackFun(0, &CDecodeChannelMgr::DecodeErrorCallback,
                                                         this);
    }
    return true;
}

CDecodeChannel *CDecodeChannelMgr::GetChannel(int index) const
{
    if (index < 0 || index >= m_nChannelCount)
        return nullptr;
    return m_pChannels[index];
}

int CDecodeChannelMgr::FindFreeLivePort(int *port)
{
    // The lock covers the search alone. Until SetLivePortFree(port, false) is called, a second
    // search returns the same lowest free port, so callers must not let another search come
    // between the two steps.
    QMutexLocker lock(&m_portMutex);
    for (int i = 0; i < kLivePorts; ++i) {
        if (m_bLivePortFree[i]) {
            if (port)
                *port = i;
            return 0;
        }
    }
    return -1;
}

int CDecodeChannelMgr::SetLivePortFree(int port, bool free)
{
    if (port < 0 || port >= kLivePorts)
        return -1;
    {
        QMutexLocker lock(&m_portMutex);
        m_bLivePortFree[port] = free;
    }
    if (free) {
        // The session gives the port back after it closed the stream: no report of that stream
        // can follow, and one still on its way finds the stream ended.
        QMutexLocker lock(&m_errorMutex);
        m_streams[port] = PortStream();
        m_errors[port] = DecodeError();
    }
    return 0;
}

int CDecodeChannelMgr::BeginLiveStream(int port, int deviceId, int channel)
{
    if (port < 0 || port >= kLivePorts)
        return 0;
    QMutexLocker lock(&m_errorMutex);
    PortStream &stream = m_streams[port];
    // Serials start again at 1 after two thousand million streams; 0 names none.
    m_nLastStreamSerial = m_nLastStreamSerial == INT_MAX ? 1 : m_nLastStreamSerial + 1;
    stream.serial = m_nLastStreamSerial;
    stream.deviceId = deviceId;
    stream.channel = channel;
    // The stream reports a missing password once, when its header comes: the report of the
    // stream the port served before must not keep this one's back.
    m_errors[port] = DecodeError();
    return stream.serial;
}

bool CDecodeChannelMgr::LiveStreamOf(int port, int serial, int *deviceId, int *channel)
{
    // An idle port's record also has serial 0, so without this test a serial of 0 would match a
    // port that serves nothing.
    if (port < 0 || port >= kLivePorts || serial == 0)
        return false;
    QMutexLocker lock(&m_errorMutex);
    const PortStream &stream = m_streams[port];
    if (stream.serial != serial)
        return false;
    if (deviceId)
        *deviceId = stream.deviceId;
    if (channel)
        *channel = stream.channel;
    return true;
}

CPlaySdk *CDecodeChannelMgr::TalkLibrary(int factoryId)
{
    CPlaySdkList *list = CPlaySdkList::GetInstance();
    return list->GetPlaySdk(list->GetDecodeFac(factoryId));
}

bool CDecodeChannelMgr::OpenTalkAudio(int port, int factoryId)
{
    CPlaySdk *sdk = TalkLibrary(factoryId);
    if (!sdk)
        return false;
    if (!sdk->OpenStream(port, nullptr, 0, kTalkBufferSize))
        return false;
    // The steps run in order and stop at the first failure. What was begun is undone in reverse: a
    // failed PlaySound stops play and closes the stream, while an earlier failure only closes the
    // stream.
    if (sdk->SetStreamOpenMode(port, 0) && sdk->SetDisplayBuf(port, kTalkDisplayFrames) &&
        sdk->StartPlay(port, 0)) {
        if (sdk->PlaySound(port))
            return true;
        sdk->StopPlay(port);
    }
    sdk->CloseStream(port);
    return false;
}

bool CDecodeChannelMgr::CloseTalkAudio(int port, int factoryId)
{
    CPlaySdk *sdk = TalkLibrary(factoryId);
    if (!sdk)
        return false;
    // Each result is stored first, so that a failing step does not keep the later ones from
    // running, as chaining the calls with && would.
    const bool sound = sdk->StopSound();
    const bool play = sdk->StopPlay(port);
    const bool stream = sdk->CloseStream(port);
    return sound && play && stream;
}

bool CDecodeChannelMgr::InputTalkAudio(int port, int factoryId, const char *data, int length,
                                       int value)
{
    CPlaySdk *sdk = TalkLibrary(factoryId);
    return sdk && sdk->InputData(port, data, length, value);
}

bool CDecodeChannelMgr::OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample,
                                        int sampleRate, int blockSize, int reserved, void *user,
                                        int factoryId)
{
    CPlaySdk *sdk = TalkLibrary(factoryId);
    return sdk &&
           sdk->OpenAudioRecord(callback, bitsPerSample, sampleRate, blockSize, reserved, user);
}

bool CDecodeChannelMgr::OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback,
                                        PLAYAPI_AUDIO_RECORD_END_CALLBACK ended, int bitsPerSample,
                                        int sampleRate, int blockSize, void *user, int factoryId,
                                        std::string *why)
{
    CPlaySdk *sdk = TalkLibrary(factoryId);
    if (!sdk) {
        if (why)
            *why = "no play library for the device's factory code";
        return false;
    }
    return sdk->OpenAudioRecordEx(callback, ended, bitsPerSample, sampleRate, blockSize, user, why);
}

bool CDecodeChannelMgr::CloseAudioRecord(int factoryId)
{
    CPlaySdk *sdk = TalkLibrary(factoryId);
    return sdk && sdk->CloseAudioRecord();
}

void CDecodeChannelMgr::ForgetDecodeError(int port)
{
    if (port < 0 || port >= kMaxChannels)
        return;
    QMutexLocker lock(&m_errorMutex);
    m_errors[port] = DecodeError();
}

// The library takes a plain function pointer, so the manager travels as user; a null user drops
// the report.
void CDecodeChannelMgr::DecodeErrorCallback(int port, int errorCode, void *user)
{
    if (user)
        static_cast<CDecodeChannelMgr *>(user)->OnDecodeError(port, errorCode);
}

void CDecodeChannelMgr::OnDecodeError(int port, int errorCode)
{
    if (port < 0 || port >= kMaxChannels)
        return;
    const int64_t now = Clock().NowSecsSinceEpoch();
    int serial = 0;
    {
        QMutexLocker lock(&m_errorMutex);
        DecodeError &record = m_errors[port];
        // A dropped repeat leaves lastReport alone, so the time counts from the last posted
        // report: the same code posted at second 100 is dropped at 110 and posted again at 111.
        // Only the latest code is remembered, so codes 1, 2, 1 within one second are all posted.
        if (record.lastCode == errorCode && now - record.lastReport <= kErrorRepeatSeconds)
            return;
        record.lastCode = errorCode;
        record.lastReport = now;
        // The stream that reports is the port's present one: its decode thread runs until the
        // session closes it, before the port is given back.
        if (port < kLivePorts)
            serial = m_streams[port].serial;
    }
    // From here on the mutex is released, so posting the message cannot hold up threads that begin
    // or look up streams. Ports from 64 up carry serial 0, as they have no stream record.
    qCDebug(lcMedia) << "decode error" << errorCode << "on port" << port;
    DecodeErrorEvent event;
    event.decodeChannel = port;
    event.errorCode = errorCode;
    event.streamSerial = serial;
    MODEL_MESSAGE_HEAD message = event.Encode();
    CGlobalContext::GetInstance()->PostMessage(&message);
}
