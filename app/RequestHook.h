#pragma once
// Every request and notification the GUI posts to the device logic passes one seam: the
// client core's request entry (CClientCore::PostModelRequest) hands each message to
// InterceptRequest after the application context has given a request its sequence number, and
// sends it to the hub only when no hook took it. Tests install a hook that records what a page posted without
// any device logic running (tests/support/RequestSink.h, CaptureGuiRequests).
// Any thread (the hook is called on the poster's thread).
#include "app/ModelMessage.h"

#include <functional>

using RequestHookFn = std::function<void(const MODEL_MESSAGE_HEAD &message)>;

// Installs the hook (thread-safe); an empty function removes it.
void SetRequestHook(RequestHookFn hook);

// True when a hook is installed and has taken the message.
bool InterceptRequest(const MODEL_MESSAGE_HEAD *message);
