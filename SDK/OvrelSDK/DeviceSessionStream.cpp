// Live streams, key frames, two-way talk and audio sending. Live data pass through one
// indirection: the vendor calls StreamDataThunk, which routes each block to the callback and user
// pointer the client gave for that real-play handle. Talk callbacks go to the vendor as they are.
#include "DeviceSession.h"

#include "VendorTable.h"

namespace {

// A relayed login (tunnel or port mapping) may take longer to open a stream.
constexpr int kRelayedStreamWaitMs = 10000;
// Reported when the vendor gives no error of its own: the caller takes 0 for success.
constexpr int kUnknownError = -1;

// The client's stream types: 2, 3 and 4 are the sub stream, everything else the main stream.
int StreamSelector(int streamType)
{
    return (streamType >= 2 && streamType <= 4) ? 1 : 0;
}

} // namespace

int CDeviceSession::StartRealPlay(int loginHandle, int channel, int streamType, int,
                                  STREAM_DATA_CALLBACK cb, void *user, int *error)
{
    NET_REALPLAY_REQ req{};
    req.channel = channel;
    req.stream = StreamSelector(streamType);
    LOGIN_RECORD record;
    int wait = FindLoginByHandle(loginHandle, &record) == 0 ? kRelayedStreamWaitMs : 0;
    int handle = vendor::RealPlay(loginHandle, &req, wait);
    if (handle == 0) {
        if (error) {
            int e = vendor::GetLastError();
            *error = e != 0 ? e : kUnknownError;
        }
        return 0;
    }
    // The pair is in place before the vendor may call: the first block (the system header) comes
    // as soon as the callback is set and must not be lost.
    {
        std::lock_guard<std::mutex> g(m_streamLock);
        m_streams[handle] = StreamTarget{cb, user};
    }
    if (!vendor::SetRealDataCallback(handle, &CDeviceSession::StreamDataThunk, this)) {
        // Refused: the stream runs, but no data reaches the client.
        std::lock_guard<std::mutex> g(m_streamLock);
        m_streams.erase(handle);
    }
    return handle;
}

int CDeviceSession::StopRealPlay(int realHandle)
{
    // Once the vendor has removed the callback, no call for this handle runs any more (a call
    // from inside the handle's own callback returns at once).
    if (!vendor::RemoveRealDataCallback(realHandle, &CDeviceSession::StreamDataThunk, this))
        return 0;
    if (!vendor::StopRealPlay(realHandle))
        return 0;
    std::lock_guard<std::mutex> g(m_streamLock);
    m_streams.erase(realHandle);
    return 1;
}

void CDeviceSession::OnStreamData(int realHandle, int dataType, const char *data, int length)
{
    StreamTarget target{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> g(m_streamLock);
        auto it = m_streams.find(realHandle);
        if (it != m_streams.end())
            target = it->second;
    }
    if (target.callback && target.user)
        target.callback(realHandle, dataType, data, length, target.user);
}

bool CDeviceSession::MakeKeyFrame(int loginHandle, int channel, int streamType)
{
    return vendor::MakeKeyFrame(loginHandle, channel, StreamSelector(streamType));
}

int CDeviceSession::StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *, TALK_DATA_CALLBACK cb,
                              void *user)
{
    return vendor::StartTalk(loginHandle, cb, user);
}

bool CDeviceSession::StopTalk(int talkHandle)
{
    return vendor::StopTalk(talkHandle);
}

int CDeviceSession::SendTalkData(int talkHandle, const char *packet, int length)
{
    return vendor::SendTalk(talkHandle, packet, length) ? 1 : 0;
}

bool CDeviceSession::AudioEnableSend(int realHandle, bool enable)
{
    return vendor::AudioEnableSend(realHandle, enable);
}
