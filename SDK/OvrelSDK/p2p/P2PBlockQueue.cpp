/*
 * Stores tagged blocks back to back in one malloc'ed ring, each as a 28-byte head followed by its
 * payload in one unbroken run. Push places a block at writePos, or at the start when the tail is
 * too short, and then wrapEnd marks where the older blocks stop. Peek shows the block at readPos,
 * while Pop and Take remove it through RemoveOldest. The positions and totals change only under
 * the queue's own lock, and count, not the positions, tells empty from full.
 */
#include "P2PBlockQueue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "P2POs.h"

namespace {

// The bookkeeping in front of every block's payload.
struct BlockHead
{
    int32_t length;
    int32_t session;
    uint16_t channel;
    uint16_t subCode;
    int32_t cost;
    int32_t reserved[3];
};
static_assert(sizeof(BlockHead) == 28, "block head size");

constexpr int kMinimumCapacity = 52;
// Room that always stays free, so that a full queue still has space for one head.
constexpr int kSlack = 28;

} // namespace

struct BlockQueueRec
{
    OsLock lock;
    unsigned char *buffer;
    int capacity;
    int readPos;
    int writePos;
    // While this is 0 or more, the oldest blocks lie in readPos..wrapEnd and the newer ones in
    // 0..writePos.
    int wrapEnd; // where the older blocks end once writing has wrapped to the start; -1 otherwise
    int count;
    // Sum of the block costs. The unused tail behind wrapEnd is not counted, so a push can pass
    // the used check and still find no gap.
    int used;
};

int BlockQueue_BlockCost(int length)
{
    // The payload is rounded up to the next multiple of 4 above it, so 4 and 5 bytes both take 8
    // and cost 36 with the head; an empty one costs 32.
    return (length / 4) * 4 + 4 + static_cast<int>(sizeof(BlockHead));
}

BlockQueue *BlockQueue_Create(int capacity)
{
    if (capacity < kMinimumCapacity)
        return nullptr;
    auto *q = new (std::nothrow) BlockQueueRec;
    if (!q)
        return nullptr;
    q->buffer = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(capacity)));
    if (!q->buffer) {
        delete q;
        return nullptr;
    }
    Os_LockInit(&q->lock);
    q->capacity = capacity;
    q->readPos = q->writePos = 0;
    q->wrapEnd = -1;
    q->count = q->used = 0;
    return q;
}

// No other thread may still be using the queue, since its lock goes away with it.
void BlockQueue_Free(BlockQueue *queue)
{
    if (!queue)
        return;
    Os_LockDestroy(&queue->lock);
    std::free(queue->buffer);
    delete queue;
}

int BlockQueue_Push(BlockQueue *queue, const void *data, int length, int session, uint16_t channel,
                    uint16_t subCode)
{
    if (!queue || length < 0 || (length > 0 && !data))
        return -3;
    // Computed in 64 bits, because a length near the int limit would overflow once the head is
    // added.
    const int64_t cost64 = static_cast<int64_t>(length / 4) * 4 + 4 + sizeof(BlockHead);
    Os_Lock(&queue->lock);
    if (cost64 + kSlack > queue->capacity - queue->used) {
        Os_Unlock(&queue->lock);
        return -1;
    }
    const int cost = static_cast<int>(cost64);
    if (queue->count == 0) {
        queue->readPos = queue->writePos = 0;
        queue->wrapEnd = -1;
    }
    int at = -1;
    if (queue->wrapEnd < 0) {
        if (queue->writePos + cost <= queue->capacity) {
            at = queue->writePos;
        } else if (cost <= queue->readPos) {
            // Example with capacity 200 and blocks of cost 52 at 0, 52 and 104: after two pops
            // readPos is 104 and writePos 156. A fourth block would end at 208, so wrapEnd becomes
            // 156 and the block goes to 0.
            queue->wrapEnd = queue->writePos;
            at = 0;
        }
    } else if (queue->writePos + cost <= queue->readPos) {
        // Once wrapped, new blocks may only fill the gap in front of the oldest one.
        at = queue->writePos;
    }
    if (at < 0) {
        Os_Unlock(&queue->lock);
        return -2;
    }
    BlockHead head = {};
    head.length = length;
    head.session = session;
    head.channel = channel;
    head.subCode = subCode;
    head.cost = cost;
    std::memcpy(queue->buffer + at, &head, sizeof head);
    if (length > 0)
        std::memcpy(queue->buffer + at + sizeof head, data, static_cast<size_t>(length));
    queue->writePos = at + cost;
    queue->used += cost;
    ++queue->count;
    Os_Unlock(&queue->lock);
    return 0;
}

namespace {

// With the lock held and at least one block queued.
BlockHead HeadAt(const BlockQueue *queue)
{
    BlockHead head;
    std::memcpy(&head, queue->buffer + queue->readPos, sizeof head);
    return head;
}

// With the lock held and at least one block queued.
void RemoveOldest(BlockQueue *queue)
{
    const BlockHead head = HeadAt(queue);
    queue->readPos += head.cost;
    queue->used -= head.cost;
    --queue->count;
    // The last block before the wrap is gone, so reading follows the writer to the start of the
    // buffer.
    if (queue->wrapEnd >= 0 && queue->readPos >= queue->wrapEnd) {
        queue->readPos = 0;
        queue->wrapEnd = -1;
    }
    if (queue->count == 0) {
        queue->readPos = queue->writePos = 0;
        queue->wrapEnd = -1;
    }
}

} // namespace

int BlockQueue_Peek(BlockQueue *queue, BlockQueueItem *item)
{
    if (!queue || !item)
        return -1;
    Os_Lock(&queue->lock);
    if (queue->count == 0) {
        Os_Unlock(&queue->lock);
        return -1;
    }
    const BlockHead head = HeadAt(queue);
    // Points into the ring itself. Pushes write only to free space, so the bytes hold until the
    // block is removed or the queue cleared.
    item->data = queue->buffer + queue->readPos + sizeof head;
    item->length = head.length;
    item->session = head.session;
    item->channel = head.channel;
    item->subCode = head.subCode;
    Os_Unlock(&queue->lock);
    return 0;
}

int BlockQueue_Pop(BlockQueue *queue)
{
    if (!queue)
        return -1;
    Os_Lock(&queue->lock);
    if (queue->count == 0) {
        Os_Unlock(&queue->lock);
        return -1;
    }
    RemoveOldest(queue);
    Os_Unlock(&queue->lock);
    return 0;
}

int BlockQueue_Take(BlockQueue *queue, void *buffer, int capacity, int *session, uint16_t *channel,
                    uint16_t *subCode)
{
    if (!queue)
        return 0;
    Os_Lock(&queue->lock);
    if (queue->count == 0) {
        Os_Unlock(&queue->lock);
        return 0;
    }
    const BlockHead head = HeadAt(queue);
    // A block longer than the buffer is cut, and its rest is lost because the block is removed all
    // the same.
    int n = head.length < capacity ? head.length : capacity;
    if (n < 0 || !buffer)
        n = 0;
    if (n > 0)
        std::memcpy(buffer, queue->buffer + queue->readPos + sizeof head, static_cast<size_t>(n));
    if (session)
        *session = head.session;
    if (channel)
        *channel = head.channel;
    if (subCode)
        *subCode = head.subCode;
    RemoveOldest(queue);
    Os_Unlock(&queue->lock);
    return n;
}

void BlockQueue_Clear(BlockQueue *queue)
{
    if (!queue)
        return;
    Os_Lock(&queue->lock);
    queue->readPos = queue->writePos = 0;
    queue->wrapEnd = -1;
    queue->count = queue->used = 0;
    Os_Unlock(&queue->lock);
}

int BlockQueue_Count(BlockQueue *queue)
{
    if (!queue)
        return 0;
    Os_Lock(&queue->lock);
    const int n = queue->count;
    Os_Unlock(&queue->lock);
    return n;
}

int BlockQueue_BytesUsed(BlockQueue *queue)
{
    if (!queue)
        return 0;
    Os_Lock(&queue->lock);
    const int n = queue->used;
    Os_Unlock(&queue->lock);
    return n;
}
