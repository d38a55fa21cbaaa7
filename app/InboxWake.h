#pragma once
// The GUI inbox's reader (the main window's message thread) sleeps until a message is posted,
// instead of looking every few milliseconds: an idle program wakes no thread for an empty inbox.
// The poster counts each message it has stored; the reader notes the count before it looks
// into the inbox and, finding it empty, sleeps until the count moves on, so a message posted in
// between is never slept through.
//
// Threads: any.
#include <cstdint>

// After a message went into the inbox, or to end a reader's wait (stop).
void InboxWakeReader();
// The number of wake-ups so far; read before looking into the inbox.
uint64_t InboxWakeCount();
// Sleeps while the count is still `seen`, at most `timeoutMs`.
void InboxWaitForWake(uint64_t seen, int timeoutMs);
