#pragma once
// A model thread for tests: records every message its handlers see and lets the test decide
// what each handler does. Hooks are set before the thread starts.
#include "device/LogicMdl.h"
#include "device/ProcessBase.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class CRecordingMdl : public CProcessBase
{
public:
    enum Handler { REQUEST, REPLY, NOTIFY };
    struct Seen
    {
        Handler handler;
        MODEL_MESSAGE message;
        MODEL_MESSAGE pending; // the pending copy a reply was matched with
    };

    std::function<int(CRecordingMdl *, MODEL_MESSAGE *)> onRequest;
    std::function<void(CRecordingMdl *, MODEL_MESSAGE *reply, MODEL_MESSAGE *pending)> onReply;
    std::function<void(CRecordingMdl *, MODEL_MESSAGE *)> onNotify;

    static std::atomic<int> s_destroyed;

    CRecordingMdl(CProcessBase *hub, int moduleId) : CProcessBase(hub, false), m_moduleId(moduleId)
    {}
    ~CRecordingMdl() override
    {
        StopProcess(-1);
        ++s_destroyed;
    }

    int ModuleId() const { return m_moduleId; }

    int DealWithOneRequest(MODEL_MESSAGE *message) override
    {
        Record(REQUEST, *message);
        return onRequest ? onRequest(this, message) : 0;
    }
    int HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pending) override
    {
        Record(REPLY, *reply, *pending);
        if (onReply)
            onReply(this, reply, pending);
        return 0;
    }
    int HandleNotify(MODEL_MESSAGE *message) override
    {
        Record(NOTIFY, *message);
        if (onNotify)
            onNotify(this, message);
        return 0;
    }

    QList<Seen> SeenList()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_seen;
    }
    int SeenCount()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_seen.size();
    }
    bool WaitForSeen(const std::function<bool(const Seen &)> &pred, Seen *out = nullptr,
                     int timeoutMs = 5000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            for (const Seen &s : m_seen) {
                if (pred(s)) {
                    if (out)
                        *out = s;
                    return true;
                }
            }
            if (m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }

    // Builds the reply to message and sends it through the hub, as a handler that answers
    // itself does.
    void ReplyTo(const MODEL_MESSAGE *message, int result)
    {
        MODEL_MESSAGE reply{};
        MakeReply(message, &reply, result);
        PostMessage(&reply, nullptr);
    }

private:
    void Record(Handler handler, const MODEL_MESSAGE &message,
                const MODEL_MESSAGE &pending = MODEL_MESSAGE{})
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_seen.append(Seen{handler, message, pending});
        m_cond.notify_all();
    }

    int m_moduleId;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    QList<Seen> m_seen;
};

inline std::atomic<int> CRecordingMdl::s_destroyed{0};

// Creates a recording model for each module and keeps a pointer to it (owned by the hub).
// configure, when set, runs on each new model before the hub starts it.
struct RecordingModels
{
    CRecordingMdl *models[8] = {};
    std::function<void(CRecordingMdl *)> configure;

    CLogicMdl::ModelFactory Factory()
    {
        return [this](int moduleId, CProcessBase *hub) -> CProcessBase * {
            auto *model = new CRecordingMdl(hub, moduleId);
            if (configure)
                configure(model);
            models[moduleId] = model;
            return model;
        };
    }
    CRecordingMdl *operator[](int moduleId) const { return models[moduleId]; }
};
