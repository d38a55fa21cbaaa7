// The block queue of the tunnel client: a FIFO of tagged byte blocks in one ring buffer of fixed
// capacity. Push, pop, take and clear may be called from any thread (the queue has its own lock);
// peek only by the single consumer.
#pragma once

#include <cstdint>

typedef struct BlockQueueRec BlockQueue;

// What BlockQueue_Peek shows of the oldest block; data stays valid until the block is removed.
struct BlockQueueItem
{
    const unsigned char *data;
    int length;
    int session;
    uint16_t channel;
    uint16_t subCode;
};

// Null when the capacity is below 52 bytes or memory is short.
BlockQueue *BlockQueue_Create(int capacity);
void BlockQueue_Free(BlockQueue *queue);
// 0 when stored; negative when the block does not fit (nothing is stored).
int BlockQueue_Push(BlockQueue *queue, const void *data, int length, int session, uint16_t channel,
                    uint16_t subCode);
// 0 with the oldest block in *item (it stays queued), -1 when empty.
int BlockQueue_Peek(BlockQueue *queue, BlockQueueItem *item);
// Removes the oldest block; 0, or -1 when empty.
int BlockQueue_Pop(BlockQueue *queue);
// Copies the oldest block (at most capacity bytes) and its tags, removes it and returns the number
// of bytes copied; 0 when empty. The tag outputs may be null.
int BlockQueue_Take(BlockQueue *queue, void *buffer, int capacity, int *session, uint16_t *channel,
                    uint16_t *subCode);
void BlockQueue_Clear(BlockQueue *queue);
// Blocks queued and bytes in use (block costs).
int BlockQueue_Count(BlockQueue *queue);
int BlockQueue_BytesUsed(BlockQueue *queue);
// What a block of this payload length costs in the queue.
int BlockQueue_BlockCost(int length);
