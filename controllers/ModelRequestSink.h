#pragma once
// The hub's request entry as the GUI controllers see it. The main window makes it (the client
// core's PostModelRequest) and hands it to each controller when the controller is made; pages
// have none, they ask the controllers. A request gets a sequence number, written back into the
// caller's message, and a pending copy that its reply takes back; a notification gets neither.
// The result is 0. Callable from any thread.
#include "app/ModelMessage.h"

#include <functional>
#include <mutex>

using ModelRequestSink = std::function<int(MODEL_MESSAGE_HEAD *message)>;

// A controller's sink. Set once, when the controller is made; a controller used before that
// (a page or tool driven without a main window) has none and drops its requests with a
// warning, so that such a use shows in the log instead of vanishing.
class CRequestOutlet
{
public:
    // False when the outlet already has a sink (a controller made twice).
    bool Attach(ModelRequestSink sink);
    // Hands the message to the sink; false without one. who names the controller in the warning.
    bool Post(MODEL_MESSAGE_HEAD *message, const char *who);

private:
    std::mutex m_lock;
    ModelRequestSink m_sink;
};
