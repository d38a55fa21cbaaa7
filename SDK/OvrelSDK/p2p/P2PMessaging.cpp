// Messages over a connected session: frames on the reliable stream with a peer that speaks it,
// otherwise single datagrams and fragmented messages acknowledged by a bitmap, and queries.
#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "P2PNet.h"
#include "P2PSession.h"
#include "P2PSessionSlots.h"
#include "P2PStream.h"
#include "P2PText.h"

namespace {

// 4 bytes of magic and command, 32 of name and 36 of argument.
constexpr int kQuerySize = 72;
constexpr int kQueryAnswerSize = 24;
constexpr int kAckSize = 10;
// Limit for one prepared buffer, counted in its byte 13.
constexpr int kMaxTransmissions = 100;
// Polls are 1 ms apart, so an acknowledged message is given up after about 5 seconds.
constexpr int kStatusPolls = 5000;
// How long a stream send waits for the device to make room before the session is given up: a
// device that acknowledges but never takes data would otherwise hold the session's send lock
// for ever.
constexpr int64_t kStreamStallUs = 10 * 1000000;

// Holds a lock for a scope, so the many early returns below cannot leave it taken. Copying is
// forbidden because two copies would unlock twice.
struct Locked
{
    explicit Locked(OsLock *l) : lock(l) { Os_Lock(lock); }
    ~Locked() { Os_Unlock(lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    OsLock *lock;
};

int64_t MonoUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Returns a copy, so callbacks run without the server lock held.
P2PSessionCallbacks Callbacks()
{
    Locked lock(&g_p2pServerLock);
    return g_p2pCallbacks;
}

// Slots are numbered from 1; index 0 and out-of-range values give null.
P2PSlot *SlotAt(int index)
{
    return index >= 1 && index <= P2P_MAX_SLOTS ? &g_p2pSlots[index] : nullptr;
}

// The result may be negative when that path has no socket; callers check before sending.
int PathSocket(const P2PSlot *s)
{
    return s->path == 1 ? s->socketB : s->socketA;
}

// Slot lock held: one transmission of a prepared buffer (fragment or status request).
bool Transmit(P2PSlot *s, unsigned char *buffer, int size)
{
    if (buffer[13] >= kMaxTransmissions || !s->connected)
        return false;
    // Counted in the buffer itself, so the number travels with the packet and the peer can echo it
    // in its acknowledgement. A failed send counts too.
    ++buffer[13];
    ++s->msg.packetsSent;
    const int sock = PathSocket(s);
    return sock >= 0 && Net_SendTo(sock, buffer, size, &s->peerAddress) == size;
}

// Slot lock held: the figures after a fully acknowledged message.
void UpdateFigures(P2PSlot *s)
{
    P2PMessaging &m = s->msg;
    int64_t sample = MonoUs() - m.firstSentUs;
    if (sample <= 0)
        sample = 1000;
    // rttSum, packetsSent and resends run on over the whole session, so one slow message shifts
    // the figures only gradually.
    m.rttSum += static_cast<uint64_t>(sample);
    const int64_t perFragment = sample / (m.sendFragCount > 0 ? m.sendFragCount : 1);
    const int sent = m.packetsSent > 0 ? m.packetsSent : 1;
    m.lossRatio = static_cast<float>(m.resends) / static_cast<float>(sent);
    // Never below 1 µs: the rate below divides by it.
    const uint64_t average = m.rttSum / static_cast<uint64_t>(sent);
    m.averageRtt = average < 1 ? 1 : average > 0x7fffffff ? 0x7fffffff : static_cast<int>(average);
    m.statusInterval = static_cast<int>(((m.averageRtt + perFragment) / 2) * (m.lossRatio + 1.0f));
    const int perSecond = 1000000 / m.averageRtt;
    const int rate = static_cast<int>(static_cast<int64_t>(perSecond) * 1300 / 1024);
    m.throughput = static_cast<int>(static_cast<float>(rate) * (1.0f - m.lossRatio));
    m.chunkSize = m.throughput > 1024 ? 7800 : m.throughput > 256 ? 6500 : 5200;
}

// One message of at most 10400 bytes in datagram mode (sendLock held).
int SendMessage(P2PSlot *s, int channel, int subCode, const unsigned char *data, int length,
                int acknowledged, int encrypted)
{
    if (length > P2P_MESSAGE_MAX)
        return -2;
    int fragCount;
    {
        Locked lock(&s->lock);
        P2PMessaging &m = s->msg;
        // A new number first: TakeAck then ignores late acknowledgements of the previous message.
        ++m.sendSeq;
        m.acked = 0;
        m.sendTotal = static_cast<uint32_t>(length);
        // Rounded up; with 1300-byte fragments, 3000 bytes make 3, carrying 1300, 1300 and 400. An
        // empty message still needs one fragment to be seen at all.
        fragCount = (length + P2P_FRAGMENT_PAYLOAD - 1) / P2P_FRAGMENT_PAYLOAD;
        if (fragCount < 1)
            fragCount = 1;
        m.sendFragCount = fragCount;
        m.firstSentUs = MonoUs();
        for (int k = 0; k < fragCount; ++k) {
            unsigned char *f = m.fragments[k];
            const int offset = k * P2P_FRAGMENT_PAYLOAD;
            const int n =
                length - offset < P2P_FRAGMENT_PAYLOAD ? length - offset : P2P_FRAGMENT_PAYLOAD;
            std::memset(f, 0, P2P_FRAGMENT_HEAD);
            Os_WriteLe16(f, P2P_MAGIC);
            Os_WriteLe16(f + 2, P2P_MSG_FRAGMENT);
            Os_WriteLe16(f + 4, m.sendSeq);
            f[6] = static_cast<uint8_t>(fragCount);
            f[7] = static_cast<uint8_t>(k);
            Os_WriteLe16(f + 8, static_cast<uint16_t>(channel));
            Os_WriteLe16(f + 10, static_cast<uint16_t>(subCode));
            f[12] = acknowledged ? 1 : 0;
            Os_WriteLe32(f + 16, static_cast<uint32_t>(length));
            if (n > 0)
                std::memcpy(f + P2P_FRAGMENT_HEAD, data + offset, static_cast<size_t>(n));
            if (encrypted) {
                f[14] = 1;
                // The key is the first 16 bytes of the head, so flags and numbers must be in place
                // before this. Byte 13 is still 0 here and changes with each transmission, which
                // is why the receiver clears it in its copy of the key.
                Tea_EncryptWhole(f + P2P_FRAGMENT_HEAD, n, f);
            }
            m.fragmentSize[k] = P2P_FRAGMENT_HEAD + n;
        }
        for (int k = 0; k < fragCount; ++k) {
            if (!Transmit(s, m.fragments[k], m.fragmentSize[k]))
                return -3;
        }
        // Without acknowledgement, success means only that the fragments were handed to the
        // socket.
        if (!acknowledged)
            return length;
        std::memcpy(m.statusRequest, m.fragments[0], P2P_FRAGMENT_HEAD);
        // A fragment index equal to the count belongs to no real fragment; TakeFragment recognises
        // a status request by it.
        m.statusRequest[7] = static_cast<uint8_t>(fragCount);
        m.statusRequest[13] = 0;
        m.statusRequest[14] = 0;
    }
    for (int step = 0; step < kStatusPolls; ++step) {
        {
            Locked lock(&s->lock);
            P2PMessaging &m = s->msg;
            // Tested before the connection state, so a message acknowledged just before a
            // disconnect still counts as sent.
            if (m.acked)
                return length;
            if (!s->active || !s->connected)
                return -3;
            // In milliseconds, which is also roughly one loop step. With the starting
            // statusInterval of 100000, 4 fragments give 400, so a request goes out about every
            // 400 ms.
            int interval =
                static_cast<int>(static_cast<int64_t>(fragCount) * m.statusInterval / 1000);
            // At the lower bound of 50, the 5000 polls send 100 requests, exactly what
            // kMaxTransmissions allows one buffer.
            interval = interval < 50 ? 50 : interval > 2000 ? 2000 : interval;
            if ((step == 0 || step % interval == 0) &&
                !Transmit(s, m.statusRequest, P2P_FRAGMENT_HEAD))
                return -3;
        }
        Os_SleepMicroseconds(1000);
    }
    return -3;
}

// Cuts the data into frames, each with channel, subCode and body length in front, and returns
// length or -1. The caller holds sendLock but not the slot lock, since this can wait for seconds.
int StreamSend(P2PSlot *s, int handle, int channel, int subCode, const unsigned char *data,
               int length)
{
    std::vector<unsigned char> frame(P2P_FRAME_HEAD +
                                     (length < P2P_FRAME_MAX ? length : P2P_FRAME_MAX));
    int offset = 0;
    // Runs at least once, so empty data still sends a frame with a body length of 0.
    do {
        const int n = length - offset < P2P_FRAME_MAX ? length - offset : P2P_FRAME_MAX;
        Os_WriteLe16(frame.data(), static_cast<uint16_t>(channel));
        Os_WriteLe16(frame.data() + 2, static_cast<uint16_t>(subCode));
        Os_WriteLe32(frame.data() + 4, static_cast<uint32_t>(n));
        if (n > 0)
            std::memcpy(frame.data() + P2P_FRAME_HEAD, data + offset, static_cast<size_t>(n));
        const int total = P2P_FRAME_HEAD + n;
        int written = 0;
        int64_t lastProgress = MonoUs();
        while (written < total) {
            // May take only part of the frame; 0 means there is no room yet.
            const int r = P2PStream_Write(handle, frame.data() + written, total - written);
            if (r < 0)
                return -1;
            written += r;
            if (r > 0) {
                // The stall time starts again with each byte accepted, so a slow device is not cut
                // off, only one that takes nothing.
                lastProgress = MonoUs();
            } else if (MonoUs() - lastProgress > kStreamStallUs) {
                // Part of a frame may be out: the stream cannot carry another one, so it closes
                // and the session ends (the tunnel starts a new one).
                P2PStream_Close(handle);
                return -1;
            } else {
                Os_SleepMicroseconds(1000);
            }
        }
        offset += n;
    } while (offset < length);
    (void)s;
    return length;
}

// Delivers the assembled message once; false when the receiver refused it.
bool Deliver(P2PSlot *s)
{
    P2PMessaging &m = s->msg;
    const P2PSessionCallbacks cb = Callbacks();
    const char *data = reinterpret_cast<const char *>(m.receiveData);
    const int total = static_cast<int>(m.receiveTotal);
    // Channel 0 goes to the data callback, which cannot refuse. On other channels a negative
    // result refuses the message. Without a matching callback the message counts as delivered.
    if (m.receiveChannel == 0) {
        if (cb.data)
            cb.data(s->index, data, total);
    } else if (cb.channelData &&
               cb.channelData(s->index, m.receiveChannel, m.receiveSubCode, data, total) < 0) {
        return false;
    }
    // Set only after acceptance, so a refused message is offered again at the next status request,
    // and an accepted one is not repeated.
    m.delivered = 1;
    return true;
}

uint8_t FullBitmap(int fragCount)
{
    // Fragment 0 is the highest bit: 3 fragments give 0xFF << 5, cut to the byte 0xE0.
    return static_cast<uint8_t>(0xFF << (P2P_MAX_FRAGMENTS - fragCount));
}

// Collects the fragments of one message at a time in receiveData and answers status requests. It
// runs without the slot lock, as it may call the receiver.
void TakeFragment(P2PSlot *s, int sock, const unsigned char *d, int n, const sockaddr_in *from)
{
    if (n < P2P_FRAGMENT_HEAD)
        return;
    P2PMessaging &m = s->msg;
    const uint16_t seq = Os_ReadLe16(d + 4);
    const int fragCount = d[6];
    const int index = d[7];
    const uint32_t total = Os_ReadLe32(d + 16);
    // The totals must agree with each other: at most 8 fragments, each full but the last.
    if (fragCount < 1 || fragCount > P2P_MAX_FRAGMENTS ||
        total > static_cast<uint32_t>(P2P_MESSAGE_MAX) ||
        total > static_cast<uint32_t>(fragCount * P2P_FRAGMENT_PAYLOAD) ||
        (fragCount > 1 && total <= static_cast<uint32_t>((fragCount - 1) * P2P_FRAGMENT_PAYLOAD)))
        return;
    // A new number drops an unfinished older message. The count of 0 left by P2PMsg_Reset marks
    // that nothing has been received, since receiveSeq 0 alone could match. A status request that
    // arrives first also starts the message, and its empty bitmap then asks for every fragment.
    if (seq != m.receiveSeq || m.receiveFragCount == 0) {
        m.receiveSeq = seq;
        m.receiveTotal = total;
        m.receiveFragCount = fragCount;
        m.receiveChannel = Os_ReadLe16(d + 8);
        m.receiveSubCode = Os_ReadLe16(d + 10);
        m.delivered = 0;
        m.bitmap = 0;
    } else if (fragCount != m.receiveFragCount || total != m.receiveTotal) {
        return; // the same message cannot change its size
    }
    if (index < fragCount) {
        // The last fragment carries the rest: 3000 bytes in 3 fragments leave 3000 - 2600 = 400.
        const int expected = index < fragCount - 1
                                 ? P2P_FRAGMENT_PAYLOAD
                                 : static_cast<int>(total) - (fragCount - 1) * P2P_FRAGMENT_PAYLOAD;
        // Exactly the bytes this fragment must carry, no more and no fewer.
        if (n - P2P_FRAGMENT_HEAD != expected)
            return;
        unsigned char payload[P2P_FRAGMENT_PAYLOAD];
        std::memcpy(payload, d + P2P_FRAGMENT_HEAD, static_cast<size_t>(expected));
        if (d[14] == 1) {
            unsigned char key[16];
            std::memcpy(key, d, sizeof key);
            // The sender encrypted while this transmission counter was still 0.
            key[13] = 0;
            Tea_DecryptWhole(payload, expected, key);
        }
        std::memcpy(m.receiveData + P2P_FRAGMENT_PAYLOAD * index, payload,
                    static_cast<size_t>(expected));
        // A repeated fragment writes the same place and sets the same bit, so duplicates do no
        // harm to the count.
        m.bitmap = static_cast<uint8_t>(m.bitmap | (0x80 >> index));
        // Messages without acknowledgement are delivered as soon as they are complete.
        // Acknowledged ones wait for the status request, so that a refusal can hold back the
        // acknowledgement.
        if (d[12] == 0 && !m.delivered && m.bitmap == FullBitmap(fragCount))
            Deliver(s);
        return;
    }
    // A status request.
    if (m.bitmap == FullBitmap(fragCount) && !m.delivered && !Deliver(s))
        return; // refused: the sender asks again
    unsigned char ack[kAckSize] = {};
    Os_WriteLe16(ack, P2P_MAGIC);
    Os_WriteLe16(ack + 2, P2P_MSG_ACK);
    Os_WriteLe16(ack + 4, seq);
    ack[6] = static_cast<uint8_t>(fragCount);
    // Echoes the sender's transmission counter, which TakeAck uses.
    ack[7] = d[13];
    // May be incomplete; the zero bits tell the sender what to send again.
    ack[8] = m.bitmap;
    Net_SendTo(sock, ack, sizeof ack, from);
}

// Slot lock held.
void TakeAck(P2PSlot *s, const unsigned char *d, int n)
{
    P2PMessaging &m = s->msg;
    // Skips acknowledgements of another message, repeats after completion, and those arriving
    // before anything was sent.
    if (n < kAckSize || Os_ReadLe16(d + 4) != m.sendSeq || m.acked || m.sendSeq == 0 ||
        d[6] != m.sendFragCount)
        return;
    const uint8_t bitmap = d[8];
    bool resent = false;
    for (int k = 0; k < m.sendFragCount; ++k) {
        // Bitmap 0xA0 for 3 fragments has 0x80 and 0x20 set but not 0x40, so only fragment 1 is
        // sent again.
        if (bitmap & (0x80 >> k))
            continue;
        Transmit(s, m.fragments[k], m.fragmentSize[k]);
        ++m.resends;
        resent = true;
    }
    if (resent) {
        // Goes back to the count of the request the peer answered, so requests that were not
        // answered in between do not use up the limit while the peer responds. The next Transmit
        // adds one.
        m.statusRequest[13] = d[7] < kMaxTransmissions ? d[7] : kMaxTransmissions;
        Transmit(s, m.statusRequest, P2P_FRAGMENT_HEAD);
        return;
    }
    // Figures and acked change under the same lock, so the waiting sender sees the new chunk size
    // for its next message.
    UpdateFigures(s);
    m.acked = 1;
}

} // namespace

// Prepares a slot for a new session. The guesses for average and statusInterval serve until the
// first acknowledged message; a half-read stream frame is forgotten, but its buffer is kept.
void P2PMsg_Reset(P2PSlot *s)
{
    P2PMessaging &m = s->msg;
    m.sendSeq = 0;
    m.acked = 0;
    m.receiveSeq = 0;
    m.receiveFragCount = 0;
    m.delivered = 0;
    m.bitmap = 0;
    m.packetsSent = 0;
    m.resends = 0;
    m.lossRatio = 0;
    m.rttSum = 0;
    m.averageRtt = 50000;
    m.throughput = 0;
    m.chunkSize = P2P_MESSAGE_MAX;
    m.statusInterval = 100000;
    s->frameHeadGot = s->frameGot = s->frameReady = 0;
}

// The command is read before the length is checked, so d must hold at least 4 bytes.
void P2PMsg_TakeDatagram(P2PSlot *s, int sock, const unsigned char *d, int n,
                         const sockaddr_in *from)
{
    const uint16_t command = Os_ReadLe16(d + 2);
    {
        Locked lock(&s->lock);
        // Session messages come only from the session's peer.
        if (!s->active || !s->connected || !Net_SameEndpoint(from, &s->peerAddress))
            return;
        // Handled inside the lock because it touches the sender's buffers. The other commands run
        // after it is released, so a slow callback does not hold up senders.
        if (command == P2P_MSG_ACK) {
            TakeAck(s, d, n);
            return;
        }
        if (command == P2P_MSG_FRAGMENT || command == P2P_MSG_DATAGRAM)
            s->keepAliveMisses = 0;
    }
    const P2PSessionCallbacks cb = Callbacks();
    switch (command) {
    case P2P_MSG_FRAGMENT:
        TakeFragment(s, sock, d, n, from);
        break;
    case P2P_MSG_DATAGRAM: {
        if (n < 12)
            return;
        const int length = Os_ReadLe16(d + 6);
        // The stated length must fit in what arrived after the 12-byte head; a shorter one is
        // accepted and the excess ignored.
        if (length > n - 12 || length > P2P_DATAGRAM_PAYLOAD_MAX)
            return;
        const int channel = Os_ReadLe16(d + 4);
        const char *data = reinterpret_cast<const char *>(d + 12);
        if (channel == 0) {
            if (cb.data)
                cb.data(s->index, data, length);
        } else if (cb.datagram) {
            cb.datagram(s->index, channel, data, length);
        }
        break;
    }
    case P2P_MSG_QUERY: {
        if (n < kQuerySize)
            return;
        // Both texts end inside their fields, whatever arrived.
        char name[32];
        char argument[36];
        std::memcpy(name, d + 4, sizeof name);
        name[sizeof name - 1] = '\0';
        std::memcpy(argument, d + 36, sizeof argument);
        argument[sizeof argument - 1] = '\0';
        // Without a query callback the peer gets the answer 1.
        const int result = cb.query ? cb.query(s->index, name, argument) : 1;
        unsigned char answer[kQueryAnswerSize];
        // The answer reuses the first 24 bytes of the query; only the command and the 4 bytes
        // after it are replaced.
        std::memcpy(answer, d, sizeof answer);
        Os_WriteLe16(answer + 2, P2P_MSG_QUERY_ANSWER);
        Os_WriteLe32(answer + 4, static_cast<uint32_t>(result));
        Net_SendTo(sock, answer, sizeof answer, from);
        break;
    }
    case P2P_MSG_QUERY_ANSWER:
        if (n >= 8 && cb.queryAnswer)
            cb.queryAnswer(s->index, static_cast<int>(Os_ReadLe32(d + 4)));
        break;
    default:
        break;
    }
}

// Does one step of reading a frame (head, body, delivery) and keeps its place in the slot between
// calls. Returns 1 when something was done or a frame was refused, 0 when there was nothing to
// read, and -1 when the stream failed. The frame fields are used without a lock, so only one
// thread may call it for a slot.
int P2PMsg_ServeStream(P2PSlot *s)
{
    int handle;
    {
        Locked lock(&s->lock);
        handle = s->streamHandle;
    }
    if (handle <= 0)
        return 0;
    // A complete frame goes first and nothing is read until it is accepted, which pushes back on
    // the sender through the stream.
    if (s->frameReady) {
        const int channel = Os_ReadLe16(s->frameHead);
        const int subCode = Os_ReadLe16(s->frameHead + 2);
        const int length = static_cast<int>(Os_ReadLe32(s->frameHead + 4));
        const P2PSessionCallbacks cb = Callbacks();
        const char *data = reinterpret_cast<const char *>(s->frameData);
        if (channel == 0) {
            if (cb.data)
                cb.data(s->index, data, length);
        } else if (cb.channelData && cb.channelData(s->index, channel, subCode, data, length) < 0) {
            // Refused: the frame stays and the stream is held back until it is taken.
            Os_SleepMicroseconds(1000);
            return 1;
        }
        s->frameReady = s->frameHeadGot = s->frameGot = 0;
        return 1;
    }
    if (s->frameHeadGot < P2P_FRAME_HEAD) {
        // Reads may be short, so the head is collected over as many calls as it takes.
        const int r = P2PStream_Read(handle, s->frameHead + s->frameHeadGot,
                                     P2P_FRAME_HEAD - s->frameHeadGot);
        if (r < 0)
            return -1;
        s->frameHeadGot += r;
        if (s->frameHeadGot == P2P_FRAME_HEAD) {
            const uint32_t length = Os_ReadLe32(s->frameHead + 4);
            if (length > static_cast<uint32_t>(P2P_FRAME_MAX))
                return -1; // no frame is that long: the stream is corrupt
            // Allocated with the first frame at the largest size and reused for later ones.
            if (!s->frameData)
                s->frameData = new (std::nothrow) unsigned char[P2P_FRAME_MAX];
            if (!s->frameData)
                return -1;
            s->frameGot = 0;
            // An empty frame has no body to wait for and is ready for delivery at once.
            s->frameReady = length == 0 ? 1 : 0;
        }
        return r > 0 ? 1 : 0;
    }
    const int length = static_cast<int>(Os_ReadLe32(s->frameHead + 4));
    const int r = P2PStream_Read(handle, s->frameData + s->frameGot, length - s->frameGot);
    if (r < 0)
        return -1;
    s->frameGot += r;
    if (s->frameGot == length)
        s->frameReady = 1;
    return r > 0 ? 1 : 0;
}

// Returns length on success. Otherwise -1 for a bad index or a failed stream, 0 when not
// connected, for bad arguments or without message buffers, and -3 when a datagram message failed.
// On a stream, acknowledged and encrypted have no effect.
int P2PSession_Send(int index, int channel, int subCode, const void *data, int length,
                    int acknowledged, int encrypted)
{
    P2PSlot *s = SlotAt(index);
    if (!s)
        return -1;
    int handle;
    int allocated;
    {
        Locked lock(&s->lock);
        if (!s->active || !s->connected)
            return 0;
        handle = s->streamHandle;
        allocated = s->msg.allocated;
    }
    if (length < 0 || (length > 0 && !data))
        return 0;
    const auto *bytes = static_cast<const unsigned char *>(data);
    // One sender at a time in both modes: frames of two senders must not interleave.
    Locked send(&s->sendLock);
    if (handle > 0)
        return StreamSend(s, handle, channel, subCode, bytes, length);
    if (!allocated)
        return 0;
    int sent = 0;
    do {
        int chunk;
        {
            Locked lock(&s->lock);
            // Read again for each message, since acknowledgements adjust it. At 5200, 12000 bytes
            // go out as messages of 5200, 5200 and 1600, and the receiver gets three separate
            // deliveries.
            chunk = s->msg.chunkSize;
        }
        const int n = length - sent < chunk ? length - sent : chunk;
        // Earlier chunks may already have been delivered; the caller learns only that the whole
        // did not get through.
        if (SendMessage(s, channel, subCode, bytes + sent, n, acknowledged, encrypted) < 0)
            return -3;
        sent += n;
    } while (sent < length);
    return sent;
}

int P2PSession_SendPlain(int index, int channel, int subCode, const void *data, int length,
                         int acknowledged)
{
    return P2PSession_Send(index, channel, subCode, data, length, acknowledged, 0);
}

int P2PSession_SendData(int index, const void *data, int length, int acknowledged)
{
    return P2PSession_Send(index, 0, 0, data, length, acknowledged, 0);
}

int P2PSession_SendDatagram(int index, int channel, const void *data, int length)
{
    if (length > P2P_DATAGRAM_PAYLOAD_MAX)
        return -2;
    P2PSlot *s = SlotAt(index);
    if (!s)
        return -1;
    if (length < 0 || (length > 0 && !data))
        return 0;
    unsigned char d[12 + P2P_DATAGRAM_PAYLOAD_MAX] = {};
    Os_WriteLe16(d, P2P_MAGIC);
    Os_WriteLe16(d + 2, P2P_MSG_DATAGRAM);
    Os_WriteLe16(d + 4, static_cast<uint16_t>(channel));
    Os_WriteLe16(d + 6, static_cast<uint16_t>(length));
    if (length > 0)
        std::memcpy(d + 12, data, static_cast<size_t>(length));
    // sendLock is not needed: one datagram cannot interleave with another sender's data.
    Locked lock(&s->lock);
    const int sock = PathSocket(s);
    if (!s->active || !s->connected || sock < 0)
        return 0;
    // A failed send returns 0, the same as an empty datagram that was sent.
    return Net_SendTo(sock, d, 12 + length, &s->peerAddress) == 12 + length ? length : 0;
}

int P2PSession_SendDatagramData(int index, const void *data, int length)
{
    return P2PSession_SendDatagram(index, 0, data, length);
}

int P2PSession_SendChannelDatagram(int index, int channel, const void *data, int length)
{
    // The peer hands channel 0 to its data callback, so it is no valid channel for this call.
    if (channel == 0)
        return -3;
    return P2PSession_SendDatagram(index, channel, data, length);
}

// Sends once and does not wait; the result arrives later through the queryAnswer callback. Null
// texts are sent as empty ones.
int P2PSession_SendQuery(int index, const char *name, const char *argument)
{
    P2PSlot *s = SlotAt(index);
    if (!s)
        return -1;
    unsigned char d[kQuerySize] = {};
    Os_WriteLe16(d, P2P_MAGIC);
    Os_WriteLe16(d + 2, P2P_MSG_QUERY);
    Os_Format(reinterpret_cast<char *>(d + 4), 32, "%s", name ? name : "");
    Os_Format(reinterpret_cast<char *>(d + 36), 36, "%s", argument ? argument : "");
    Locked lock(&s->lock);
    const int sock = PathSocket(s);
    if (!s->active || !s->connected || sock < 0)
        return 0;
    return Net_SendTo(sock, d, sizeof d, &s->peerAddress);
}
