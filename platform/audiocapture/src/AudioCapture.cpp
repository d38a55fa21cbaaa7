// The capture thread owns every object of the sound server's client library: its own main loop,
// the connection and the record stream are made, used and freed there, so the library's objects
// never cross threads. Other threads only set the stop flag and wake the loop.
#include "AudioCapture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <vector>

namespace audiocapture {

struct Recorder::Session
{
    enum class State { Starting, Running, Failed };

    Format format;
    BlockCallback callback = nullptr;
    EndCallback ended = nullptr;
    void *user = nullptr;

    std::mutex mutex;
    std::condition_variable cond;
    State state = State::Starting; // guarded by mutex
    std::string error;             // guarded by mutex
    pa_mainloop *loop = nullptr;   // guarded by mutex: woken by Close, freed by the thread
    std::atomic<bool> stop{false};

    void Stop()
    {
        stop = true;
        std::lock_guard<std::mutex> g(mutex);
        if (loop)
            pa_mainloop_wakeup(loop);
    }
};

namespace {

using Session = Recorder::Session;

// One capture: runs on its own thread from connection to the last block.
class Capture
{
public:
    explicit Capture(std::shared_ptr<Session> session) : m_s(std::move(session)) {}
    ~Capture() { Free(); }

    void Run()
    {
        std::string why;
        if (!Connect(&why) || !CheckInput(&why) || !StartStream(&why)) {
            Report(Session::State::Failed, why);
            return;
        }
        Report(Session::State::Running, std::string());
        while (!m_s->stop && Step(-1)) {
            if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
                break; // the server went away
            Drain();
        }
        if (m_s->stop)
            return;
        // Nobody asked for the end: the owner hears why, for the talk cannot go on.
        const std::string ended = EndReason();
        if (m_s->ended)
            m_s->ended(ended.c_str(), m_s->user);
    }

private:
    // One pass of the loop: waits up to timeoutMs (-1: until something happens or a wake-up).
    bool Step(int timeoutMs)
    {
        if (pa_mainloop_prepare(m_loop, timeoutMs < 0 ? -1 : timeoutMs * 1000) < 0)
            return false;
        if (pa_mainloop_poll(m_loop) < 0)
            return false;
        return pa_mainloop_dispatch(m_loop) >= 0;
    }

    // Runs the loop until done() holds, the deadline passes or a stop comes; false unless done.
    template <typename Done> bool WaitFor(Done done, std::chrono::steady_clock::time_point deadline)
    {
        while (!done()) {
            if (m_s->stop)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Step(int(left.count())))
                return false;
        }
        return true;
    }

    bool Connect(std::string *why)
    {
        m_loop = pa_mainloop_new();
        if (!m_loop) {
            *why = "the sound server's client library cannot start";
            return false;
        }
        {
            std::lock_guard<std::mutex> g(m_s->mutex);
            m_s->loop = m_loop;
        }
        m_deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(Recorder::kOpenTimeoutMs);
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Corvane talk");
        // No server is started on the operator's behalf: without one the talk says so.
        if (!m_context ||
            pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            *why = std::string("no sound server: ") + ContextError();
            return false;
        }
        const auto settled = [this] {
            const pa_context_state_t st = pa_context_get_state(m_context);
            return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
        };
        if (!WaitFor(settled, m_deadline) || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            *why = std::string("no sound server: ") +
                   (settled() ? ContextError() : "it did not answer in time");
            return false;
        }
        return true;
    }

    // The default input must be a capture device of its own, not the monitor of an output.
    bool CheckInput(std::string *why)
    {
        struct Lookup
        {
            bool done = false;
            std::string name;
            bool found = false;
            bool monitor = false;
            std::string monitorOf;
        } lookup;
        pa_operation *op = pa_context_get_server_info(
            m_context,
            [](pa_context *, const pa_server_info *info, void *user) {
                auto *l = static_cast<Lookup *>(user);
                if (info && info->default_source_name)
                    l->name = info->default_source_name;
                l->done = true;
            },
            &lookup);
        if (!Finish(op, [&] { return lookup.done; })) {
            *why = std::string("the sound server did not say its default input: ") + ContextError();
            return false;
        }
        if (lookup.name.empty()) {
            *why = "the sound server has no input";
            return false;
        }
        lookup.done = false;
        op = pa_context_get_source_info_by_name(
            m_context, lookup.name.c_str(),
            [](pa_context *, const pa_source_info *info, int eol, void *user) {
                auto *l = static_cast<Lookup *>(user);
                if (eol) {
                    l->done = true;
                    return;
                }
                if (!info)
                    return;
                l->found = true;
                l->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                if (info->monitor_of_sink_name)
                    l->monitorOf = info->monitor_of_sink_name;
            },
            &lookup);
        if (!Finish(op, [&] { return lookup.done; }) || !lookup.found) {
            *why = "the sound server's default input \"" + lookup.name + "\" cannot be found";
            return false;
        }
        if (lookup.monitor) {
            *why = "no microphone: the sound server's default input \"" + lookup.name +
                   "\" only repeats the output \"" + lookup.monitorOf + "\"";
            return false;
        }
        m_source = lookup.name;
        return true;
    }

    template <typename Done> bool Finish(pa_operation *op, Done done)
    {
        if (!op)
            return false;
        const bool ok = WaitFor(done, m_deadline);
        if (!ok)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

    bool StartStream(std::string *why)
    {
        const Format &f = m_s->format;
        pa_sample_spec spec{};
        spec.format = f.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        spec.rate = uint32_t(f.sampleRate);
        spec.channels = 1;
        m_stream = pa_stream_new(m_context, "talk", &spec, nullptr);
        if (!m_stream) {
            *why = std::string("the sound server refuses the format: ") + ContextError();
            return false;
        }
        // Fragments of one block: a block reaches the caller as soon as it is complete.
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr); // the server's defaults ...
        attr.fragsize = uint32_t(f.blockSize); // ... but for the fragment size
        if (pa_stream_connect_record(m_stream, m_source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) <
            0) {
            *why = std::string("the microphone cannot be opened: ") + ContextError();
            return false;
        }
        const auto settled = [this] {
            const pa_stream_state_t st = pa_stream_get_state(m_stream);
            return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
        };
        if (!WaitFor(settled, m_deadline) || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            *why = std::string("the microphone cannot be opened: ") +
                   (settled() ? ContextError() : "the sound server did not answer in time");
            return false;
        }
        m_pending.reserve(size_t(f.blockSize) * 2);
        return true;
    }

    // Moves what the server delivered into whole blocks for the caller.
    void Drain()
    {
        const size_t block = size_t(m_s->format.blockSize);
        while (!m_s->stop && pa_stream_readable_size(m_stream) > 0) {
            const void *data = nullptr;
            size_t n = 0;
            if (pa_stream_peek(m_stream, &data, &n) < 0 || n == 0)
                break;
            // A hole (data lost on the server's side) has no samples: skipped.
            if (data) {
                const auto *bytes = static_cast<const char *>(data);
                m_pending.insert(m_pending.end(), bytes, bytes + n);
            }
            pa_stream_drop(m_stream);
            size_t at = 0;
            while (!m_s->stop && m_pending.size() - at >= block) {
                m_s->callback(m_pending.data() + at, int(block), m_s->user);
                at += block;
            }
            m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(at));
        }
    }

    std::string EndReason() const
    {
        const pa_context_state_t context = pa_context_get_state(m_context);
        if (context != PA_CONTEXT_READY)
            return std::string("the sound server went away: ") + ContextError();
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return std::string("the microphone was closed by the sound server: ") + ContextError();
        return std::string("the sound server's connection failed: ") + ContextError();
    }

    const char *ContextError() const
    {
        return m_context ? pa_strerror(pa_context_errno(m_context)) : "out of memory";
    }

    void Report(Session::State state, const std::string &why)
    {
        std::lock_guard<std::mutex> g(m_s->mutex);
        m_s->state = state;
        m_s->error = why;
        m_s->cond.notify_all();
    }

    void Free()
    {
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop) {
            {
                std::lock_guard<std::mutex> g(m_s->mutex);
                m_s->loop = nullptr;
            }
            pa_mainloop_free(m_loop);
        }
    }

    std::shared_ptr<Session> m_s;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::string m_source;
    std::vector<char> m_pending;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace

Recorder::~Recorder()
{
    Close();
}

bool Recorder::Valid(const Format &f)
{
    const int frame = f.bitsPerSample / 8;
    return (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.sampleRate >= 4000 &&
           f.sampleRate <= 192000 && f.blockSize >= frame && f.blockSize <= 65536 &&
           f.blockSize % frame == 0;
}

bool Recorder::Open(const Format &format, BlockCallback callback, void *user, std::string *why,
                    EndCallback ended)
{
    const auto fail = [why](const std::string &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!callback || !Valid(format))
        return fail("invalid capture format");
    std::lock_guard<std::mutex> control(m_control);
    if (m_session)
        return fail("the microphone is already being captured");
    auto session = std::make_shared<Session>();
    session->format = format;
    session->callback = callback;
    session->ended = ended;
    session->user = user;
    std::thread thread([session] { Capture(session).Run(); });

    Session::State state;
    std::string error;
    {
        std::unique_lock<std::mutex> lk(session->mutex);
        // The capture thread keeps to its own deadline; this one only backs it up.
        session->cond.wait_for(lk, std::chrono::milliseconds(kOpenTimeoutMs + 2000),
                               [&] { return session->state != Session::State::Starting; });
        state = session->state;
        error = session->error;
    }
    if (state != Session::State::Running) {
        session->Stop();
        thread.join();
        return fail(error.empty() ? "the sound server did not answer in time" : error);
    }
    m_session = std::move(session);
    m_thread = std::move(thread);
    return true;
}

bool Recorder::Close()
{
    std::shared_ptr<Session> session;
    std::thread thread;
    {
        std::lock_guard<std::mutex> control(m_control);
        if (!m_session)
            return false;
        session = std::move(m_session);
        thread = std::move(m_thread);
    }
    // Waited for outside the lock: a callback that closes as well finds nothing to close.
    session->Stop();
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // closed from its own callback: the thread ends once that returns
    else
        thread.join();
    return true;
}

bool Recorder::IsOpen() const
{
    std::lock_guard<std::mutex> control(m_control);
    return bool(m_session);
}

} // namespace audiocapture
