#include "media/AudioCollection.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>

void QMyIODevice::SetCallback(AudioRecordCallback callback, void *user)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Whoever frees the old callback's user data after this call relies on it having finished.
    m_idle.wait(lock, [this] {
        return m_running == 0 || m_callbackThread == QThread::currentThreadId();
    });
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

void CAudioCollection::slot_OpenAudioRecord(void *callback, long, long, long, long, long user, bool *ok)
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
    m_sink.SetCallback(reinterpret_cast<AudioRecordCallback>(callback), reinterpret_cast<void *>(user));

    m_format.setSampleRate(8000);
    m_format.setChannelCount(1);
    m_format.setSampleFormat(QAudioFormat::Int16);

    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(m_format))
        return false;
    m_input = new QAudioSource(device, m_format, this);
    m_input->start(&m_sink);
    if (m_input->error() != QAudio::NoError) {
        delete m_input;
        m_input = nullptr;
        return false;
    }
    m_opened = true;
    return true;
}

void CAudioCollection::slot_CloseAudioRecord(bool *ok)
{
    Q_UNUSED(ok);
    if (!m_opened)
        return;
    m_sink.SetCallback(nullptr, nullptr);
    if (m_input) {
        m_input->stop();
        delete m_input;
        m_input = nullptr;
    }
    m_opened = false;
    m_sink.close();
}
