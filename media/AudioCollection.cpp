#include "media/AudioCollection.h"

#include "app/LogCategories.h"

#include <QDebug>
#include <QThread>
#include <algorithm>

void QMyIODevice::SetCallback(AudioRecordCallback callback, void *user)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Whoever frees the old callback's user data after this call relies on it having finished.
    m_idle.wait(
        lock, [this] { return m_running == 0 || m_callbackThread == QThread::currentThreadId(); });
    m_callback = callback;
    m_user = user;
}

qint64 QMyIODevice::readData(char *data, qint64 maxLength)
{
    Q_UNUSED(data);
    Q_UNUSED(maxLength);
    return 0;
}

qint64 QMyIODevice::writeData(const char *data, qint64 length)
{
    AudioRecordCallback callback = nullptr;
    void *user = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callback;
        user = m_user;
        if (!callback || !user || length <= 0)
            return length;
        ++m_running;
        m_callbackThread = QThread::currentThreadId();
    }
    // The callback runs without our lock: it may close the capture, which takes the lock.
    // Blocks from the audio source are small; a larger one is handed over in pieces.
    qint64 done = 0;
    while (done < length) {
        const int piece = int(std::min<qint64>(length - done, 1 << 30));
        callback(data + done, piece, user);
        done += piece;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_running == 0) {
            m_callbackThread = nullptr;
            m_idle.notify_all();
        }
    }
    return length;
}

namespace {
CAudioCollection *g_audioCollection = nullptr;
}

CAudioCollection *CAudioCollection::GetInstance()
{
    if (!g_audioCollection)
        g_audioCollection = new CAudioCollection;
    return g_audioCollection;
}

void CAudioCollection::ReleaseInstance()
{
    delete g_audioCollection;
    g_audioCollection = nullptr;
}

CAudioCollection::CAudioCollection()
{
    connect(this, &CAudioCollection::sig_OpenAudioRecord, this,
            &CAudioCollection::slot_OpenAudioRecord, Qt::BlockingQueuedConnection);
    connect(this, &CAudioCollection::sig_CloseAudioRecord, this,
            &CAudioCollection::slot_CloseAudioRecord, Qt::BlockingQueuedConnection);
}

CAudioCollection::~CAudioCollection()
{
    slot_CloseAudioRecord(nullptr);
}

bool CAudioCollection::OpenAudioRecord(void *callback, long a, long b, long c, long d, long user)
{
    // A blocking queued call from the object's own thread would wait for itself.
    if (QThread::currentThread() == thread()) {
        bool ok = false;
        slot_OpenAudioRecord(callback, a, b, c, d, user, &ok);
        return ok;
    }
    // Qt's wait for the blocking call is a semaphore the thread sanitizer cannot follow; the
    // answer crosses under our own lock as well, so the hand-over is seen as ordered.
    std::unique_lock<std::mutex> lock(m_resultMutex);
    bool ok = false;
    lock.unlock();
    emit sig_OpenAudioRecord(callback, a, b, c, d, user, &ok);
    lock.lock();
    return ok;
}

void CAudioCollection::CloseAudioRecord(bool *ok)
{
    if (QThread::currentThread() == thread())
        slot_CloseAudioRecord(ok);
    else
        emit sig_CloseAudioRecord(ok);
}

void CAudioCollection::slot_OpenAudioRecord(void *callback, long, long, long, long, long user,
                                            bool *ok)
{
    const bool started = StartCapture(callback, user);
    if (ok) {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        *ok = started;
    }
}

bool CAudioCollection::StartCapture(void *callback, long user)
{
    if (m_opened)
        return false;
    if (!m_sink.isOpen())
        m_sink.open(QIODevice::ReadWrite | QIODevice::Truncate);
    m_sink.SetCallback(reinterpret_cast<AudioRecordCallback>(callback),
                       reinterpret_cast<void *>(user));

    m_format.bitsPerSample = 16;
    m_format.sampleRate = 8000;
    m_format.blockSize = kBlockSize;
    std::string why;
    if (!m_recorder.Open(m_format, &CAudioCollection::WriteToSink, &m_sink, &why)) {
        qCWarning(lcMedia) << "microphone:" << why.c_str();
        return false;
    }
    m_opened = true;
    return true;
}

void CAudioCollection::WriteToSink(const char *data, int length, void *sink)
{
    static_cast<QMyIODevice *>(sink)->write(data, length);
}

void CAudioCollection::slot_CloseAudioRecord(bool *ok)
{
    Q_UNUSED(ok);
    if (!m_opened)
        return;
    m_sink.SetCallback(nullptr, nullptr);
    m_recorder.Close();
    m_opened = false;
    m_sink.close();
}
