#include "controllers/ModelRequestSink.h"

#include "app/LogCategories.h"

#include <QDebug>

bool CRequestOutlet::Attach(ModelRequestSink sink)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_sink)
        return false;
    m_sink = std::move(sink);
    return true;
}

bool CRequestOutlet::Post(MODEL_MESSAGE_HEAD *message, const char *who)
{
    ModelRequestSink sink;
    {
        // A copy: the sink runs without the lock (it may take the hub's locks).
        std::lock_guard<std::mutex> lock(m_lock);
        sink = m_sink;
    }
    if (!sink) {
        qCWarning(lcGui) << who << "has no request sink: command" << message->command << "dropped";
        return false;
    }
    sink(message);
    return true;
}
