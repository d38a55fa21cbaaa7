// The reliable packet layer: connection list, pools, the sender, receiver and timer threads and
// the message handling. One recursive list lock guards the list and every connection's state, so
// a connection is never freed while another thread uses it.
#include "P2PStream.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <poll.h>
#include <sys/socket.h>

#include "P2PNet.h"
#include "P2POs.h"

namespace {

constexpr int kMaxPeerLimit = 20;
// Size of the poll array that ReceiverThread keeps on its stack; sockets past this many are not
// added to that round of waiting.
constexpr int kMaxPolled = 64;
// Pause between timer passes. ReceiverThread also uses it, as 20 ms, for its poll timeout and for
// its sleep when there is no socket to wait on, which bounds how long a new connection or a stop
// goes unnoticed there.
constexpr int kTimerPassUs = 20000;
constexpr int64_t kProbeQuietUs = 5000000;
constexpr int64_t kProbeSpacingUs = 200000;
// Compared with "greater than", so 15 probes go unanswered before the connection is closed. After
// a last answer that means 5 s of quiet, then 15 spacings of 200 ms: about 8 s in all.
constexpr int kMaxUnansweredProbes = 14;
constexpr int kMaxUnansweredRequests = 100;
constexpr int64_t kStatisticsPeriodUs = 2000000;

// One datagram with its bookkeeping. The head and payload are kept ready to send, so a
// retransmission sends the stored bytes again with just the resend count and window byte changed.
struct Packet
{
    Packet *next;
    uint32_t seq;
    uint16_t size;   // datagram bytes, head included
    uint16_t offset; // payload bytes already read (receive side)
    uint8_t resend;  // marked for retransmission
    unsigned char datagram[P2P_STREAM_DATAGRAM_MAX];
};

// An intrusive list: the link sits in the packet, so a packet can be in one list at a time.
// Sending moves it from sendFree to queued to inFlight and back; receiving moves it from
// receiveFree to received and back. The lists own nothing, the pools do.
struct PacketList
{
    Packet *head;
    Packet *tail;
    int count;
};

void ListPush(PacketList &l, Packet *p)
{
    p->next = nullptr;
    if (l.tail)
        l.tail->next = p;
    else
        l.head = p;
    l.tail = p;
    ++l.count;
}

Packet *ListPop(PacketList &l)
{
    Packet *p = l.head;
    if (!p)
        return nullptr;
    l.head = p->next;
    if (!l.head)
        l.tail = nullptr;
    --l.count;
    p->next = nullptr;
    return p;
}

// Removes p, whose predecessor is prev (null for the head).
void ListRemove(PacketList &l, Packet *prev, Packet *p)
{
    // prev must be the true predecessor. When p was the last packet, prev becomes the tail, and
    // null there leaves the list properly empty.
    if (prev)
        prev->next = p->next;
    else
        l.head = p->next;
    if (l.tail == p)
        l.tail = prev;
    --l.count;
    p->next = nullptr;
}

// Counters of one direction. bytes, packets and resent run for the life of the connection,
// periodBytes restarts with each UpdateRates, and the three floats are what that function last
// worked out.
struct Rates
{
    uint64_t bytes;
    uint64_t periodBytes;
    uint64_t packets;
    uint64_t resent;
    float current;
    float average;
    float percent;
};

// All state of one connection, guarded by the list lock once it is in g_list. Sequence numbers
// start at 1, so 0 in lastSeq, lastDelivered or highestReceived means nothing yet. A negative
// socket marks a closed connection, which may still hold data to read.
struct Connection
{
    Connection *next;
    int id;
    int socket;
    sockaddr_in peer;
    int hasPeer;
    // Send side.
    Packet *sendPool;
    PacketList sendFree, queued, inFlight;
    uint32_t lastSeq;
    int64_t lastTransmit;
    // Ceiling for window, taken from the peer's probes. It is 0 until the first probe arrives,
    // which keeps the window at 1.
    int peerLimit;
    // New packets the peer still has room for. Transmit spends one per first transmission;
    // retransmissions do not draw on it.
    int credit;
    // Unacknowledged packets allowed in flight. It also travels in byte 12 of data packets, where
    // the receiver takes it as the number of packets per acknowledgement.
    int window;
    int nakRun;
    int cleanRun;
    int unansweredRequests;
    Rates sent;
    // Receive side.
    Packet *receivePool;
    int receivePoolCount;
    PacketList receiveFree, received;
    uint32_t lastDelivered;
    uint32_t highestReceived;
    uint32_t lastAcked;
    // Last sequence number the peer said it had sent, from its acknowledgement request. It lets
    // SendAck report losses after the highest packet received, which no later packet would reveal.
    uint32_t announcedLast;
    int sinceAck;
    int ackPending;
    Rates got;
    // Liveness and path size.
    int64_t lastAnswer;
    int64_t lastProbe;
    int answersReceived;
    int rtt;
    int unansweredProbes;
    int maxPayload;
    // Largest datagram size the peer has confirmed; 0 until then, and P2PStream_Write accepts
    // nothing while it is 0.
    int mtu;
    int sizeProbes;
    int64_t lastSizeProbe;
    int statisticsEnabled;
    int64_t created;
    int64_t lastStatistics;
};

OsLock g_lock = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};
Connection *g_list = nullptr;
int g_nextId = 0;
std::atomic<int> g_running{0};
// Wakes the sender thread when data is written, when the peer asks for an acknowledgement, and at
// the stop.
OsSem g_wake = nullptr;
OsThread g_sender = nullptr, g_receiver = nullptr, g_timer = nullptr;

struct ListLock
{
    ListLock() { Os_Lock(&g_lock); }
    ~ListLock() { Os_Unlock(&g_lock); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;
};

// Monotonic microseconds for the layer's own timers.
int64_t NowUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

Connection *Find(int id)
{
    for (Connection *c = g_list; c; c = c->next) {
        if (c->id == id)
            return c;
    }
    return nullptr;
}

void WriteHead(unsigned char *d, uint16_t type)
{
    Os_WriteBe16(d, P2P_STREAM_MAGIC);
    Os_WriteBe16(d + 2, type);
}

// The peer copies these eight bytes into its probe answer, so SampleSince compares this side's
// clock with itself and the two clocks need not agree.
void WriteWallTime(unsigned char *d)
{
    OsTimeValue tv;
    Os_GetTimeOfDay(&tv);
    Os_WriteBe32(d, static_cast<uint32_t>(tv.seconds));
    Os_WriteBe32(d + 4, static_cast<uint32_t>(tv.microseconds));
}

// Microseconds since a wall time echoed back by the peer (1000 when not positive).
int SampleSince(const unsigned char *d)
{
    OsTimeValue tv;
    Os_GetTimeOfDay(&tv);
    const int64_t then = static_cast<int64_t>(Os_ReadBe32(d)) * 1000000 + Os_ReadBe32(d + 4);
    const int64_t now =
        static_cast<int64_t>(static_cast<uint32_t>(tv.seconds)) * 1000000 + tv.microseconds;
    const int64_t sample = now - then;
    if (then == 0 || sample <= 0)
        return 1000;
    // The cap of one minute keeps the sample within an int. With an echoed time of 10 s 999900 µs
    // and a clock at 11 s 000400 µs, the sample is 500.
    return sample > 60000000 ? 60000000 : static_cast<int>(sample);
}

void SendToPeer(Connection *c, const void *d, int n)
{
    if (c->socket >= 0 && c->hasPeer)
        Net_SendTo(c->socket, d, n, &c->peer);
}

// The socket goes; what was received stays readable until the clean-up frees the connection.
void CloseSocket(Connection *c)
{
    Net_Close(&c->socket);
}

// Receive packets offered to the peer: one is always kept back for the next packet in order, so
// that a full pool of out-of-order packets can never shut out the one that would let them go.
int FreeToAnnounce(const Connection *c)
{
    return c->receiveFree.count > 0 ? c->receiveFree.count - 1 : 0;
}

// Tells the receiver of the probe two things: the pool size, which becomes its window ceiling, and
// the free packets, which become its credit. The address is a parameter because a probe may go to
// a sender that is not the peer yet.
void SendProbe(Connection *c, const sockaddr_in *to)
{
    unsigned char d[20];
    WriteHead(d, P2P_STREAM_PROBE);
    WriteWallTime(d + 4);
    Os_WriteBe32(d + 12, static_cast<uint32_t>(c->answersReceived));
    Os_WriteBe16(d + 16, static_cast<uint16_t>(c->receivePoolCount));
    Os_WriteBe16(d + 18, static_cast<uint16_t>(FreeToAnnounce(c)));
    Net_SendTo(c->socket, d, sizeof d, to);
}

// Reports the highest sequence number received together with the gaps. With 4 delivered, 6 and 9
// waiting and 11 announced by the peer, the list is 5, 7, 8, 10, 11 and the highest is 9. TakeAck
// on the other side frees what is up to 9 and unlisted, and resends what is listed.
void SendAck(Connection *c)
{
    unsigned char d[P2P_STREAM_HEAD + 4 * P2P_STREAM_MAX_MISSING];
    std::memset(d, 0, P2P_STREAM_HEAD);
    WriteHead(d, P2P_STREAM_ACK);
    int n = 0;
    uint32_t expected = c->lastDelivered + 1;
    for (Packet *p = c->received.head; p && n < P2P_STREAM_MAX_MISSING; p = p->next) {
        for (; expected < p->seq && n < P2P_STREAM_MAX_MISSING; ++expected)
            Os_WriteBe32(d + P2P_STREAM_HEAD + 4 * n++, expected);
        expected = p->seq + 1;
    }
    // The second comparison ends the loop if s wraps round to 0 after the largest 32-bit number.
    for (uint32_t s = c->highestReceived + 1;
         s <= c->announcedLast && s > c->highestReceived && n < P2P_STREAM_MAX_MISSING; ++s)
        Os_WriteBe32(d + P2P_STREAM_HEAD + 4 * n++, s);
    Os_WriteBe16(d + 4, static_cast<uint16_t>(FreeToAnnounce(c)));
    Os_WriteBe16(d + 6, static_cast<uint16_t>(n));
    Os_WriteBe32(d + 8, c->highestReceived);
    SendToPeer(c, d, P2P_STREAM_HEAD + 4 * n);
    c->sinceAck = 0;
    c->ackPending = 0;
    c->lastAcked = c->highestReceived;
}

void CountSent(Connection *c, const Packet *p, bool resend)
{
    c->sent.bytes += p->size;
    c->sent.periodBytes += p->size;
    ++c->sent.packets;
    if (resend)
        ++c->sent.resent;
    c->lastTransmit = NowUs();
}

// One transmit pass; returns the number of data packets sent.
int Transmit(Connection *c)
{
    int sent = 0;
    for (Packet *p = c->inFlight.head; p; p = p->next) {
        if (!p->resend)
            continue;
        // Retransmissions go first and use neither credit nor window, since these packets are
        // already counted in flight. The raised byte 11 lets the receiver count the packet as
        // resent.
        p->resend = 0;
        ++p->datagram[11];
        p->datagram[12] = static_cast<uint8_t>(c->window);
        SendToPeer(c, p->datagram, p->size);
        CountSent(c, p, true);
        ++sent;
    }
    while (c->queued.count > 0 && c->credit > 0 && c->inFlight.count < c->window) {
        Packet *p = ListPop(c->queued);
        // P2PStream_Write stamped the window of its own moment; it may have changed while the
        // packet was queued, so it is written again.
        p->datagram[12] = static_cast<uint8_t>(c->window);
        SendToPeer(c, p->datagram, p->size);
        CountSent(c, p, false);
        --c->credit;
        ListPush(c->inFlight, p);
        ++sent;
    }
    // Nothing could be sent and progress now depends on the peer: no credit, everything sent but
    // not acknowledged, or a full window. A request for an acknowledgement breaks the standstill
    // if data or the last acknowledgement was lost.
    if (sent == 0 && (c->credit == 0 || (c->queued.count == 0 && c->inFlight.count > 0) ||
                      c->inFlight.count >= c->window)) {
        const int64_t since = NowUs() - c->lastTransmit;
        // The wait grows with every unanswered request. At a round trip of 5000 µs the first
        // request goes after 10 ms without transmission, and after three unanswered ones the wait
        // is 25 ms. TakeAck sets the count back to 0.
        if (since > 1000 && since > static_cast<int64_t>(c->unansweredRequests + 2) * c->rtt) {
            if (c->unansweredRequests >= kMaxUnansweredRequests) {
                CloseSocket(c); // the peer no longer answers: the connection is dead
                return 0;
            }
            unsigned char d[16];
            WriteHead(d, P2P_STREAM_ACK_REQUEST);
            // Naming the last packet in flight lets the peer list a lost tail as missing. With
            // nothing in flight the 0 announces nothing, and the answer just brings fresh credit.
            Os_WriteBe32(d + 4, c->inFlight.tail ? c->inFlight.tail->seq : 0);
            WriteWallTime(d + 8);
            SendToPeer(c, d, sizeof d);
            ++c->unansweredRequests;
            c->lastTransmit = NowUs();
        }
    }
    return sent;
}

void TakeData(Connection *c, const unsigned char *d, int n)
{
    if (n <= P2P_STREAM_HEAD)
        return;
    const int length = Os_ReadBe16(d + 8);
    // The payload must have arrived whole and fit a packet.
    if (length < 1 || P2P_STREAM_HEAD + length > n ||
        P2P_STREAM_HEAD + length > P2P_STREAM_DATAGRAM_MAX)
        return;
    const uint32_t seq = Os_ReadBe32(d + 4);
    // Counted before the duplicate and room checks, so the figures include packets that are then
    // dropped.
    ++c->got.packets;
    c->got.bytes += static_cast<uint64_t>(n);
    c->got.periodBytes += static_cast<uint64_t>(n);
    if (d[11] != 0)
        ++c->got.resent;
    // Packets at or below lastDelivered have already been read. The received list is kept sorted
    // by sequence number, so the search yields both the insertion point and any duplicate.
    if (seq > c->lastDelivered) {
        Packet *prev = nullptr;
        Packet *at = c->received.head;
        while (at && at->seq < seq) {
            prev = at;
            at = at->next;
        }
        const bool duplicate = at && at->seq == seq;
        // The counterpart of FreeToAnnounce: the last free packet is given only to the next one in
        // order. A packet dropped here does not raise highestReceived, so the acknowledgement does
        // not claim it and the peer sends it again.
        const bool room =
            c->receiveFree.count > 1 || (c->receiveFree.count == 1 && seq == c->lastDelivered + 1);
        if (!duplicate && room) {
            Packet *p = ListPop(c->receiveFree);
            if (!p)
                return;
            std::memcpy(p->datagram, d, static_cast<size_t>(P2P_STREAM_HEAD + length));
            p->size = static_cast<uint16_t>(P2P_STREAM_HEAD + length);
            p->seq = seq;
            p->offset = 0;
            p->next = at;
            if (prev)
                prev->next = p;
            else
                c->received.head = p;
            if (!at)
                c->received.tail = p;
            ++c->received.count;
            if (seq > c->highestReceived)
                c->highestReceived = seq;
        }
    }
    // Duplicates count too: their arrival suggests that the peer missed an acknowledgement, and it
    // needs another to free the packet.
    ++c->sinceAck;
    const int every = d[12] > 0 ? d[12] : 1;
    // Acknowledges after a window's worth of arrivals, or when the numbers have moved that far.
    // With a window of 4 and 8 last acknowledged, packet 12 triggers it even if 9 to 11 were lost.
    // Testing seq against lastAcked first keeps the unsigned subtraction from wrapping.
    if (c->sinceAck >= every ||
        (seq > c->lastAcked && seq - c->lastAcked >= static_cast<uint32_t>(every)))
        SendAck(c);
}

void TakeAck(Connection *c, const unsigned char *d, int n)
{
    if (n < P2P_STREAM_HEAD)
        return;
    const int missing = Os_ReadBe16(d + 6);
    if (P2P_STREAM_HEAD + 4 * missing > n)
        return;
    const uint32_t highest = Os_ReadBe32(d + 8);
    if (highest > c->lastSeq)
        return; // acknowledges what was never sent
    const int announced = Os_ReadBe16(d + 4);
    c->unansweredRequests = 0;
    if (c->inFlight.count > 0) {
        // Packets above the highest one received will still take some of the announced room. With
        // 10 announced, 12 the last in flight and 9 the highest received, 3 are outstanding and 7
        // credits remain.
        const int64_t outstanding = static_cast<int64_t>(c->inFlight.tail->seq) - highest;
        const int64_t credit = announced - (outstanding > 0 ? outstanding : 0);
        c->credit = credit > 0 ? static_cast<int>(credit) : 0;
    } else {
        c->credit = announced;
    }
    const unsigned char *list = d + P2P_STREAM_HEAD;
    Packet *prev = nullptr;
    for (Packet *p = c->inFlight.head; p;) {
        // Saved first, because ListPush clears the packet's link when it moves to sendFree.
        Packet *next = p->next;
        bool listed = false;
        for (int i = 0; i < missing && !listed; ++i)
            listed = Os_ReadBe32(list + 4 * i) == p->seq;
        // Must be tested before the comparison with highest: a gap usually lies below the highest
        // number received, and freeing that packet would lose its data for good.
        if (listed) {
            p->resend = 1;
            prev = p;
        } else if (p->seq <= highest) {
            ListRemove(c->inFlight, prev, p);
            ListPush(c->sendFree, p);
        } else {
            prev = p;
        }
        p = next;
    }
    // The window shrinks by one on the third acknowledgement in a row that lists losses and grows
    // by one on the twentieth in a row without any. It stays between 1 and kMaxPeerLimit, so it
    // fits the byte in the data head.
    if (missing > 0) {
        c->cleanRun = 0;
        if (++c->nakRun > 2 && c->window > 1) {
            --c->window;
            c->nakRun = 0;
        }
    } else {
        c->nakRun = 0;
        if (++c->cleanRun > 19 && c->window < c->peerLimit) {
            ++c->window;
            c->cleanRun = 0;
        }
    }
}

void Dispatch(Connection *c, const unsigned char *d, int n, const sockaddr_in *from)
{
    if (n < 4 || Os_ReadBe16(d) != P2P_STREAM_MAGIC)
        return;
    const bool fromPeer = c->hasPeer && Net_SameEndpoint(from, &c->peer);
    // The session sets the peer it has proved (address and session identity); the stream's own
    // datagrams carry no identity, so once there is a peer nobody else is heard: a stranger's
    // probe answer with a forged time stamp would otherwise become the peer and receive the
    // tunnel's data, and its probes would set the credit or make this side probe it.
    if (c->hasPeer && !fromPeer)
        return;
    const int64_t now = NowUs();
    switch (Os_ReadBe16(d + 2)) {
    case P2P_STREAM_PROBE: {
        if (n < 20)
            return;
        const int limit = Os_ReadBe16(d + 16);
        c->peerLimit = limit < kMaxPeerLimit ? limit : kMaxPeerLimit;
        c->credit = Os_ReadBe16(d + 18);
        unsigned char answer[20];
        // The answer is the probe itself with another type, which returns the time stamp
        // untouched.
        std::memcpy(answer, d, sizeof answer);
        Os_WriteBe16(answer + 2, P2P_STREAM_PROBE_ANSWER);
        Net_SendTo(c->socket, answer, sizeof answer, from);
        // Past the check above this means there is no peer yet. Probing back gives the sender the
        // chance to answer, and that answer is what makes it the peer.
        if (!fromPeer)
            SendProbe(c, from);
        break;
    }
    case P2P_STREAM_PROBE_ANSWER: {
        if (n < 20)
            return;
        // Setting both times and clearing the count restarts the quiet period in TimerPass.
        c->lastAnswer = c->lastProbe = now;
        ++c->answersReceived;
        c->unansweredProbes = 0;
        const int sample = SampleSince(d + 4);
        // A sample is at least 1, so a round trip of 0 means no answer has come yet. That first
        // answer fixes the peer; later ones can come only from the same endpoint, so the
        // assignment then changes nothing.
        if (c->rtt == 0 || sample < c->rtt) {
            c->peer = *from;
            c->hasPeer = 1;
        }
        c->rtt = sample;
        break;
    }
    case P2P_STREAM_DATA:
        if (fromPeer)
            TakeData(c, d, n);
        break;
    case P2P_STREAM_ACK:
        if (fromPeer)
            TakeAck(c, d, n);
        break;
    case P2P_STREAM_ACK_REQUEST:
        if (!fromPeer || n < 16)
            return;
        c->announcedLast = Os_ReadBe32(d + 4);
        // The sender thread sends the acknowledgement on its next pass, so several requests that
        // arrive before it are met by one.
        c->ackPending = 1;
        Os_SemPost(g_wake);
        break;
    case P2P_STREAM_SIZE_PROBE: {
        // Answered only if the datagram arrived at its full stated size, since that is what the
        // probe is meant to prove.
        if (n < 16 || Os_ReadBe16(d + 12) > n)
            return;
        unsigned char answer[16];
        std::memcpy(answer, d, sizeof answer);
        Os_WriteBe16(answer + 2, P2P_STREAM_SIZE_ANSWER);
        Net_SendTo(c->socket, answer, sizeof answer, from);
        break;
    }
    case P2P_STREAM_SIZE_ANSWER: {
        if (!fromPeer || n < 16)
            return;
        // Only sizes this layer can have probed: a larger one would outgrow the packets.
        const int size = Os_ReadBe16(d + 12);
        // The largest confirmed size wins, so a late answer to an earlier, bigger probe can still
        // raise it.
        if (size >= P2P_STREAM_SIZE_PROBE_MIN && size <= P2P_STREAM_DATAGRAM_MAX && size > c->mtu) {
            c->mtu = size;
            c->maxPayload = size - P2P_STREAM_HEAD;
        }
        break;
    }
    case P2P_STREAM_CLOSE:
        if (fromPeer && n >= 12)
            CloseSocket(c);
        break;
    default:
        break;
    }
}

void FreeConnection(Connection *c)
{
    Net_Close(&c->socket);
    delete[] c->sendPool;
    delete[] c->receivePool;
    delete c;
}

void UpdateRates(Rates &r, double seconds, double sinceStart)
{
    // Rates are in units of 1024 bytes per second: 204800 bytes in a period of 2 s give 100.
    r.current = seconds > 0 ? static_cast<float>(r.periodBytes / 1024.0 / seconds) : 0.f;
    r.average = sinceStart > 0 ? static_cast<float>(r.bytes / 1024.0 / sinceStart) : 0.f;
    r.percent = r.packets > 0 ? static_cast<float>(100.0 * r.resent / r.packets) : 0.f;
    r.periodBytes = 0;
}

void TimerPass()
{
    ListLock lock;
    const int64_t now = NowUs();
    for (Connection *c = g_list; c; c = c->next) {
        if (c->socket < 0 || !c->hasPeer)
            continue;
        const bool answeredLately = c->lastAnswer != 0 && now - c->lastAnswer < kProbeQuietUs;
        const bool probedLately = c->lastProbe != 0 && now - c->lastProbe < kProbeSpacingUs;
        // An answer silences the probes for 5 s; after that they go out every 200 ms until the
        // next answer or the limit.
        if (!answeredLately && !probedLately) {
            if (c->unansweredProbes > kMaxUnansweredProbes) {
                CloseSocket(c); // the peer is gone
                continue;
            }
            SendProbe(c, &c->peer);
            ++c->unansweredProbes;
            c->lastProbe = now;
        }
        if (c->answersReceived > 0 && c->mtu == 0 &&
            (c->lastSizeProbe == 0 || now - c->lastSizeProbe >= kProbeSpacingUs)) {
            // Each unanswered try is 64 bytes smaller than the one before, down to the minimum,
            // which is then repeated. The datagram is really sent at that length, so whether it
            // arrives shows what the path carries.
            int size = P2P_STREAM_DATAGRAM_MAX - 64 * c->sizeProbes;
            if (size < P2P_STREAM_SIZE_PROBE_MIN)
                size = P2P_STREAM_SIZE_PROBE_MIN;
            unsigned char d[P2P_STREAM_DATAGRAM_MAX] = {};
            WriteHead(d, P2P_STREAM_SIZE_PROBE);
            WriteWallTime(d + 4);
            Os_WriteBe16(d + 12, static_cast<uint16_t>(size));
            SendToPeer(c, d, size);
            ++c->sizeProbes;
            c->lastSizeProbe = now;
        }
        if (c->statisticsEnabled && now - c->lastStatistics >= kStatisticsPeriodUs) {
            const double seconds = (now - c->lastStatistics) / 1e6;
            const double sinceStart = (now - c->created) / 1e6;
            UpdateRates(c->sent, seconds, sinceStart);
            UpdateRates(c->got, seconds, sinceStart);
            c->lastStatistics = now;
        }
    }
    // A closed connection goes once nothing more can be read from it.
    Connection *prev = nullptr;
    for (Connection *c = g_list; c;) {
        Connection *next = c->next;
        // With the socket gone a gap can no longer be filled, so packets waiting behind one count
        // as unreadable. While the next packet in order is present the connection stays, and
        // P2PStream_Read can still fetch it.
        const bool drained = !c->received.head || c->received.head->seq != c->lastDelivered + 1;
        if (c->socket < 0 && drained) {
            if (prev)
                prev->next = next;
            else
                g_list = next;
            FreeConnection(c);
        } else {
            prev = c;
        }
        c = next;
    }
}

void *TimerThread(void *)
{
    while (g_running.load()) {
        TimerPass();
        Os_SleepMicroseconds(kTimerPassUs);
    }
    return nullptr;
}

void *SenderThread(void *)
{
    while (g_running.load()) {
        bool waiting = false;
        int sent = 0;
        {
            ListLock lock;
            for (Connection *c = g_list; c; c = c->next) {
                if (c->socket < 0)
                    continue;
                if (c->ackPending)
                    SendAck(c);
                if (c->queued.count > 0 || c->inFlight.count > 0) {
                    waiting = true;
                    sent += Transmit(c);
                }
            }
        }
        // The wait happens outside the lock so that writers can get in. A post made between the
        // unlocking and the wait is kept by the semaphore. If data is waiting but none could go
        // out, a short sleep replaces the wait, because credit and timeouts change without a post.
        if (!waiting)
            Os_SemWait(g_wake);
        else if (sent == 0)
            Os_SleepMicroseconds(1000);
    }
    return nullptr;
}

void *ReceiverThread(void *)
{
    while (g_running.load()) {
        pollfd fds[kMaxPolled];
        int count = 0;
        {
            // The sockets are copied so that the lock is free during poll; otherwise readers,
            // writers and the other threads would stand still for up to 20 ms.
            ListLock lock;
            for (Connection *c = g_list; c && count < kMaxPolled; c = c->next) {
                if (c->socket >= 0)
                    fds[count++] = {c->socket, POLLIN, 0};
            }
        }
        if (count == 0) {
            Os_SleepMicroseconds(kTimerPassUs);
            continue;
        }
        const int rc = poll(fds, static_cast<nfds_t>(count), kTimerPassUs / 1000);
        if (rc < 0) {
            Os_SleepMicroseconds(1000);
            continue;
        }
        for (int i = 0; i < count && rc > 0; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            ListLock lock;
            // The descriptor is looked up again: its connection may have gone since the wait.
            Connection *c = g_list;
            while (c && c->socket != fds[i].fd)
                c = c->next;
            if (!c)
                continue;
            // The extra byte exposes oversized datagrams: they come back as one more than the
            // maximum and are dropped instead of being taken in truncated form.
            unsigned char d[P2P_STREAM_DATAGRAM_MAX + 1];
            sockaddr_in from = {};
            socklen_t len = sizeof from;
            // The list lock is held here, so a blocking read would stop the whole layer if the
            // datagram were already gone.
            const ssize_t n = recvfrom(c->socket, d, sizeof d, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr *>(&from), &len);
            if (n > 0 && n <= P2P_STREAM_DATAGRAM_MAX)
                Dispatch(c, d, static_cast<int>(n), &from);
        }
    }
    return nullptr;
}

bool MakePool(int bytes, Packet **pool, PacketList *free, int *count)
{
    // The size is a byte budget, rounded down to whole packets; a budget below the cost of one
    // packet fails.
    const int n = bytes / P2P_STREAM_PACKET_COST;
    if (n < 1)
        return false;
    *pool = new (std::nothrow) Packet[static_cast<size_t>(n)];
    if (!*pool)
        return false;
    *free = {};
    for (int i = 0; i < n; ++i)
        ListPush(*free, &(*pool)[i]);
    if (count)
        *count = n;
    return true;
}

} // namespace

int P2PStream_Start()
{
    ListLock lock;
    if (g_running.load())
        return 0;
    if (Os_SemCreate(&g_wake, 0) != 0)
        return 0;
    // Set before the threads start, as their loops end at once when it is 0. They then block on
    // the list lock until this function returns.
    g_running.store(1);
    Os_ThreadStart(&g_sender, SenderThread, nullptr);
    Os_ThreadStart(&g_receiver, ReceiverThread, nullptr);
    Os_ThreadStart(&g_timer, TimerThread, nullptr);
    return 0;
}

int P2PStream_Create(int socket, int sendPoolBytes, int receivePoolBytes)
{
    if (socket < 0)
        return -1;
    Connection *c = new (std::nothrow) Connection;
    if (!c)
        return -2;
    std::memset(c, 0, sizeof *c);
    if (!MakePool(sendPoolBytes, &c->sendPool, &c->sendFree, nullptr) ||
        !MakePool(receivePoolBytes, &c->receivePool, &c->receiveFree, &c->receivePoolCount)) {
        // The cleared structure makes this harmless when the send pool itself failed, as the
        // pointer is then null. The socket is not closed on any failure and stays with the caller;
        // after success the connection closes it.
        delete[] c->sendPool;
        delete c;
        return -3;
    }
    c->socket = socket;
    // Starts with one packet in flight and lets TakeAck widen it as clean acknowledgements come
    // in.
    c->window = 1;
    c->created = c->lastStatistics = NowUs();
    ListLock lock;
    // The connection is complete before it enters the list, so the threads cannot see it half
    // built. Numbers count up from 1, so the next connection does not inherit the number of a
    // freed one.
    c->id = ++g_nextId;
    c->next = g_list;
    g_list = c;
    return c->id;
}

int P2PStream_SetPeer(int id, const char *address, uint16_t port)
{
    sockaddr_in peer;
    if (!Net_IsDottedQuad(address) || !Net_Resolve(address, port, &peer))
        return -1;
    ListLock lock;
    Connection *c = Find(id);
    if (!c)
        return -1;
    // From here on Dispatch hears this endpoint alone and TimerPass starts probing it.
    c->peer = peer;
    c->hasPeer = 1;
    return 0;
}

int P2PStream_Write(int id, const void *data, int length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    int taken = 0;
    {
        ListLock lock;
        Connection *c = Find(id);
        if (!c || c->socket < 0)
            return -1;
        if (c->mtu == 0 || !bytes || length <= 0)
            return 0;
        // Takes what fits into the free packets and returns that count, which may be less than
        // length; the caller offers the rest again. With a payload limit of 1000, a write of 2500
        // becomes packets of 1000, 1000 and 500.
        while (taken < length && c->sendFree.count > 0) {
            Packet *p = ListPop(c->sendFree);
            const int n = length - taken < c->maxPayload ? length - taken : c->maxPayload;
            unsigned char *d = p->datagram;
            std::memset(d, 0, P2P_STREAM_HEAD);
            WriteHead(d, P2P_STREAM_DATA);
            p->seq = ++c->lastSeq;
            Os_WriteBe32(d + 4, p->seq);
            Os_WriteBe16(d + 8, static_cast<uint16_t>(n));
            // Marks the end of the data of one call, where P2PStream_Read stops. If the packets
            // run out first no mark is set, and it comes with the later call that writes the
            // remainder.
            d[10] = taken + n == length ? 1 : 0;
            d[12] = static_cast<uint8_t>(c->window);
            std::memcpy(d + P2P_STREAM_HEAD, bytes + taken, static_cast<size_t>(n));
            p->size = static_cast<uint16_t>(P2P_STREAM_HEAD + n);
            p->resend = 0;
            ListPush(c->queued, p);
            taken += n;
        }
        if (taken > 0)
            Os_SemPost(g_wake); // under the lock: the semaphore goes only with the layer
    }
    return taken;
}

int P2PStream_Read(int id, void *buffer, int capacity)
{
    ListLock lock;
    Connection *c = Find(id);
    if (!c)
        return -1;
    auto *out = static_cast<unsigned char *>(buffer);
    int copied = 0;
    // Copies in sequence order until the buffer is full, a gap appears or a marked end is reached,
    // so one read does not run on into the next message.
    while (out && copied < capacity) {
        Packet *p = c->received.head;
        if (!p || p->seq != c->lastDelivered + 1)
            break;
        const int length = p->size - P2P_STREAM_HEAD;
        int n = length - p->offset;
        if (n > capacity - copied)
            n = capacity - copied;
        std::memcpy(out + copied, p->datagram + P2P_STREAM_HEAD + p->offset,
                    static_cast<size_t>(n));
        copied += n;
        p->offset = static_cast<uint16_t>(p->offset + n);
        // The buffer filled up inside this packet. It stays at the head with its offset: of 1000
        // bytes read with room for 600, the next read gets the remaining 400.
        if (p->offset < length)
            break;
        const bool end = p->datagram[10] != 0;
        c->lastDelivered = p->seq;
        // Returning the packet to the free list enlarges the room that the next acknowledgement or
        // probe announces.
        ListPush(c->receiveFree, ListPop(c->received));
        if (end)
            break;
    }
    // A closed connection reports the error only when nothing was copied, so data received before
    // the closing is handed out first.
    if (copied == 0 && c->socket < 0)
        return -1;
    return copied;
}

int P2PStream_GetWritable(int id)
{
    ListLock lock;
    Connection *c = Find(id);
    // 0 as long as no datagram size is confirmed, because maxPayload is still 0.
    return c ? c->sendFree.count * c->maxPayload : -1;
}

int P2PStream_Close(int id)
{
    ListLock lock;
    Connection *c = Find(id);
    if (!c)
        return 0;
    // The notice is sent once and not acknowledged; if it is lost, the peer finds out through its
    // unanswered probes. Data still queued or in flight is given up, while received data stays
    // readable until TimerPass frees the connection.
    if (c->socket >= 0) {
        unsigned char d[12];
        WriteHead(d, P2P_STREAM_CLOSE);
        WriteWallTime(d + 4);
        SendToPeer(c, d, sizeof d);
        CloseSocket(c);
    }
    return 1;
}

int P2PStream_EnableStatistics(int id, int on)
{
    ListLock lock;
    Connection *c = Find(id);
    if (!c)
        return -1;
    // Switches only the calculation in TimerPass. The byte and packet counters run regardless, so
    // the first period after switching on covers all the time since the last calculation or the
    // creation.
    c->statisticsEnabled = on ? 1 : 0;
    return 0;
}

int P2PStream_GetStatistics(int id, P2PStreamStatistics *out)
{
    ListLock lock;
    Connection *c = Find(id);
    if (!c || !out)
        return -1;
    *out = {c->sent.average, c->sent.current, c->sent.percent,
            c->got.average,  c->got.current,  c->got.percent};
    return 0;
}

int P2PStream_GetInfo(int id, P2PStreamInfo *out)
{
    ListLock lock;
    Connection *c = Find(id);
    if (!c || !out)
        return -1;
    *out = {c->socket >= 0 ? 1 : 0,
            c->mtu,
            c->maxPayload,
            c->window,
            c->credit,
            c->peerLimit,
            c->rtt,
            c->unansweredRequests,
            c->unansweredProbes,
            c->sent.packets,
            c->sent.resent,
            c->got.packets,
            c->got.resent};
    return 0;
}

int P2PStream_StopAll()
{
    bool wasRunning;
    {
        ListLock lock;
        // The exchange lets just one caller see the running state, so the threads are joined once.
        // The lock is released before joining, because the threads need it to finish their pass.
        wasRunning = g_running.exchange(0) != 0;
    }
    if (wasRunning) {
        // The sender may be asleep on the semaphore and would otherwise not notice the stop.
        Os_SemPost(g_wake);
        Os_ThreadJoin(g_sender);
        Os_ThreadJoin(g_receiver);
        Os_ThreadJoin(g_timer);
        g_sender = g_receiver = g_timer = nullptr;
    }
    ListLock lock;
    Os_SemClose(&g_wake);
    // Frees every connection whatever it still holds: unread data is lost and no close notice goes
    // to the peers.
    while (g_list) {
        Connection *c = g_list;
        g_list = c->next;
        FreeConnection(c);
    }
    return 0;
}

int P2PStream_TakeDatagram(int id, const void *datagram, int length, const sockaddr_in *from)
{
    ListLock lock;
    Connection *c = Find(id);
    if (!c || !datagram || !from)
        return -1;
    // Takes the same path as a datagram read by ReceiverThread. The 0 returned below says that the
    // connection exists, not that the datagram was accepted.
    Dispatch(c, static_cast<const unsigned char *>(datagram), length, from);
    return 0;
}
