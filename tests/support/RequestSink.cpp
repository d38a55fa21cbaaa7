/*
 * Gathers messages from up to three sources into one list guarded by a mutex: a hub's GUI
 * callback, the GUI request hook and the application context's inbox. All of them end in Add,
 * which appends, wakes waiters and then calls the observer. The first two push messages as they
 * occur, while the inbox is pulled only when a reader or a wait calls DrainInbox. Waits therefore
 * alternate between scanning the list, a short sleep and event processing.
 */
#include "RequestSink.h"

#include "app/GlobalContext.h"
#include "app/RequestHook.h"
#include "device/LogicMdl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

RequestSink::~RequestSink()
{
    Detach();
    // The hook holds a pointer to this sink, so it must go before the sink does. A sink that never
    // captured leaves the hook as it is.
    if (m_capturing)
        SetRequestHook(RequestHookFn());
}

void RequestSink::CaptureGuiRequests()
{
    m_capturing = true;
    SetRequestHook([this](const MODEL_MESSAGE_HEAD &head) {
        MODEL_MESSAGE message{};
        static_cast<MODEL_MESSAGE_HEAD &>(message) = head;
        message.source = MODULE_GUI;
        message.destination = 0;
        Add(message);
    });
}

void RequestSink::Attach(CLogicMdl *hub)
{
    // Leaves the previous hub without a callback into this sink when another one is attached.
    Detach();
    m_hub = hub;
    if (hub)
        hub->SetGuiCallback(&RequestSink::Callback, this);
}

void RequestSink::Detach()
{
    // The QPointer turns null once the hub is destroyed, so a hub that died first is skipped.
    if (m_hub)
        m_hub->SetGuiCallback(nullptr, nullptr);
    m_hub.clear();
}

int RequestSink::Callback(MODEL_MESSAGE *message, void *user)
{
    if (message && user)
        static_cast<RequestSink *>(user)->Add(*message);
    return 0;
}

void RequestSink::Add(const MODEL_MESSAGE &message)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_messages.append(message);
        m_cond.notify_all();
    }
    // Runs after the lock is released: the mutex is not recursive, so an observer that reads the
    // sink would otherwise deadlock.
    if (m_observer)
        m_observer(message);
}

void RequestSink::Clear()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_messages.clear();
}

void RequestSink::DrainInbox()
{
    if (!m_drainInbox)
        return;
    CGlobalContext *ctx = CGlobalContext::GetInstance();
    MODEL_MESSAGE message{};
    while (ctx->TakeFirstMessage(&message) == 0) {
        message.source = 0;
        message.destination = 0;
        Add(message);
        message = MODEL_MESSAGE{};
    }
}

QList<MODEL_MESSAGE> RequestSink::Messages()
{
    // Must come before the lock, since draining goes through Add, which takes the same mutex.
    DrainInbox();
    std::unique_lock<std::mutex> lock(m_mutex);
    // A deep copy: handing out the implicitly shared list would leave its reference count as
    // the only guard against the appending thread, which ThreadSanitizer cannot see inside Qt.
    QList<MODEL_MESSAGE> copy;
    copy.reserve(m_messages.size());
    for (const MODEL_MESSAGE &m : m_messages)
        copy.append(m);
    return copy;
}

int RequestSink::Count()
{
    DrainInbox();
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_messages.size();
}

QList<MODEL_MESSAGE> RequestSink::Matching(int command, int kind)
{
    QList<MODEL_MESSAGE> out;
    for (const MODEL_MESSAGE &m : Messages()) {
        if (m.command == command && (kind < 0 || m.kind == kind))
            out.append(m);
    }
    return out;
}

bool RequestSink::WaitFor(const Predicate &pred, MODEL_MESSAGE *out, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    const bool hasEventLoop = QCoreApplication::instance() &&
                              QThread::currentThread() == QCoreApplication::instance()->thread();
    for (;;) {
        DrainInbox();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (const MODEL_MESSAGE &m : m_messages) {
                // pred runs with the mutex held, so it must not call back into the sink.
                if (pred(m)) {
                    if (out)
                        *out = m;
                    return true;
                }
            }
            // Checked after the scan, so a timeout of 0 still finds a message already collected.
            if (deadline.hasExpired())
                return false;
            // Short slices so that queued events of this thread keep running and inbox
            // messages (which do not wake us) are seen.
            m_cond.wait_for(lock,
                            std::chrono::milliseconds(qMin<qint64>(10, deadline.remainingTime())));
        }
        // Outside the lock, because event handlers may end up in Add.
        if (hasEventLoop)
            QCoreApplication::processEvents();
    }
}

bool RequestSink::WaitFor(int command, int kind, MODEL_MESSAGE *out, int timeoutMs)
{
    return WaitFor(
        [command, kind](const MODEL_MESSAGE &m) {
            return m.command == command && (kind < 0 || m.kind == kind);
        },
        out, timeoutMs);
}

bool RequestSink::WaitForCount(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (Count() >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Checked again under the lock: if Count saw 2 of 3 and the third arrived since, its
            // notification is past and the sleep is skipped.
            if (m_messages.size() < count)
                m_cond.wait_for(
                    lock, std::chrono::milliseconds(qMin<qint64>(10, deadline.remainingTime())));
        }
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents();
    }
}
