#pragma once
// The client's own microphone capture: 8 kHz, mono, 16-bit PCM from the desktop's sound server,
// written block by block into the sink, which hands each block to a callback on the capture
// thread. The capture itself is the recorder the play library uses too (one implementation).
// Opening and closing happen on the GUI thread; a caller on another thread waits for the
// result. A machine without a microphone gives a failed open, nothing more.
#include "AudioCapture.h"

#include <QIODevice>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

typedef void (*AudioRecordCallback)(const char *data, int length, void *user);

// The sink the audio source writes into: hands every block to the callback.
class QMyIODevice : public QIODevice
{
    Q_OBJECT
public:
    explicit QMyIODevice(QObject *parent = nullptr) : QIODevice(parent) {}

    // Any thread. Once it returns, the previous callback is no longer running and is not called
    // again, unless SetCallback is called from inside that callback (which must not wait for
    // itself): the call then returns at once.
    void SetCallback(AudioRecordCallback callback, void *user);

protected:
    qint64 readData(char *data, qint64 maxLength) override;
    qint64 writeData(const char *data, qint64 length) override;

private:
    // Standard primitives rather than Qt's: the thread sanitizer follows them through the wait.
    std::mutex m_mutex;             // the callback may be changed while the audio thread writes
    std::condition_variable m_idle; // signalled when no callback runs
    int m_running = 0;              // callbacks running now (at most one: one writer)
    Qt::HANDLE m_callbackThread = nullptr;
    AudioRecordCallback m_callback = nullptr;
    void *m_user = nullptr;
};

class CAudioCollection : public QObject
{
    Q_OBJECT
public:
    static CAudioCollection *GetInstance();
    static void ReleaseInstance();

    // Blocks of 40 ms.
    static constexpr int kBlockSize = 640;

    // The four longs between callback and user are not used. True when capture started.
    bool OpenAudioRecord(void *callback, long, long, long, long, long user);
    void CloseAudioRecord(bool *ok);
    bool IsOpened() const { return m_opened; }

    QMyIODevice *Sink() { return &m_sink; }

signals:
    void sig_OpenAudioRecord(void *callback, long, long, long, long, long user, bool *ok);
    void sig_CloseAudioRecord(bool *ok);

public slots:
    void slot_ReadBuffer() {}
    void slot_OpenAudioRecord(void *callback, long, long, long, long, long user, bool *ok);
    void slot_CloseAudioRecord(bool *ok);

private:
    CAudioCollection();
    ~CAudioCollection() override;

    bool StartCapture(void *callback, long user); // GUI thread; true when capture started
    static void WriteToSink(const char *data, int length, void *sink); // the capture thread

    audiocapture::Format m_format;
    audiocapture::Recorder m_recorder;
    QMyIODevice m_sink;
    bool m_opened = false;
    std::mutex m_resultMutex; // guards the answer a blocking open hands back to another thread
};
