// Microphone capture for the talk path: the sink hands blocks to the callback; opening without a
// usable microphone fails cleanly; open and close work from the GUI thread and from others.
#include "media/AudioCollection.h"

#include <QMediaDevices>
#include <QAudioDevice>
#include <QThread>
#include <QtTest>
#include <thread>
#include <atomic>

namespace {

struct Received
{
    QByteArray data;
    int calls = 0;
};

void Collect(const char *data, int length, void *user)
{
    auto *r = static_cast<Received *>(user);
    r->data.append(data, length);
    ++r->calls;
}

bool MicrophoneUsable()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    return !device.isNull() && device.isFormatSupported(format);
}

} // namespace

class TestAudioCapture : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { CAudioCollection::ReleaseInstance(); }

    void sinkHandsBlocksToCallback()
    {
        QMyIODevice sink;
        QVERIFY(sink.open(QIODevice::ReadWrite | QIODevice::Truncate));
        Received got;
        QCOMPARE(sink.write("abcd", 4), qint64(4)); // no callback yet
        sink.SetCallback(&Collect, &got);
        QCOMPARE(sink.write("hello", 5), qint64(5));
        QCOMPARE(got.data, QByteArray("hello"));
        sink.SetCallback(&Collect, nullptr); // callback without user: not called
        QCOMPARE(sink.write("xy", 2), qint64(2));
        QCOMPARE(got.calls, 1);
        char buf[4];
        QCOMPARE(sink.read(buf, 4), qint64(0));
    }

    // A callback may end the capture from inside (it used to deadlock on the sink's lock), and
    // a close from another thread returns only once a running callback has finished, so the
    // closer may free the callback's data right after.
    void callbackMayCloseAndCloseWaitsForIt()
    {
        struct Reentrant { QMyIODevice *sink; int calls = 0; };
        QMyIODevice sink;
        QVERIFY(sink.open(QIODevice::ReadWrite | QIODevice::Truncate));
        Reentrant self{&sink};
        sink.SetCallback([](const char *, int, void *user) {
            auto *r = static_cast<Reentrant *>(user);
            ++r->calls;
            r->sink->SetCallback(nullptr, nullptr);
        }, &self);
        QCOMPARE(sink.write("ab", 2), qint64(2));
        QCOMPARE(sink.write("cd", 2), qint64(2));
        QCOMPARE(self.calls, 1);

        struct Slow { std::atomic<bool> entered{false}; std::atomic<bool> finished{false}; };
        Slow slow;
        sink.SetCallback([](const char *, int, void *user) {
            auto *s = static_cast<Slow *>(user);
            s->entered = true;
            QThread::msleep(150);
            s->finished = true;
        }, &slow);
        std::thread writer([&sink] { sink.write("x", 1); });
        QTRY_VERIFY(slow.entered.load());
        sink.SetCallback(nullptr, nullptr);
        QVERIFY(slow.finished.load());
        writer.join();
    }

    void openAndCloseFromGuiThread()
    {
        CAudioCollection *audio = CAudioCollection::GetInstance();
        Received got;
        bool closed = true;
        audio->CloseAudioRecord(&closed); // closing a closed collection does nothing
        QVERIFY(!audio->IsOpened());

        const bool opened = audio->OpenAudioRecord(reinterpret_cast<void *>(&Collect), 0, 0, 0, 0,
                                                   reinterpret_cast<long>(&got));
        QCOMPARE(opened, MicrophoneUsable());
        QCOMPARE(audio->IsOpened(), opened);
        if (opened) {
            // A second open fails and keeps the first capture running.
            QVERIFY(!audio->OpenAudioRecord(reinterpret_cast<void *>(&Collect), 0, 0, 0, 0,
                                            reinterpret_cast<long>(&got)));
            QVERIFY(audio->IsOpened());
        }
        audio->CloseAudioRecord(&closed);
        QVERIFY(!audio->IsOpened());
    }

    // A caller on another thread waits for the GUI thread's answer.
    void openFromOtherThread()
    {
        CAudioCollection *audio = CAudioCollection::GetInstance();
        Received got;
        bool result = !MicrophoneUsable();
        QThread *worker = QThread::create([&] {
            result = audio->OpenAudioRecord(reinterpret_cast<void *>(&Collect), 0, 0, 0, 0,
                                            reinterpret_cast<long>(&got));
            bool ok = false;
            audio->CloseAudioRecord(&ok);
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        worker->wait();
        delete worker;
        QCOMPARE(result, MicrophoneUsable());
        QVERIFY(!audio->IsOpened());
    }
};

QTEST_MAIN(TestAudioCapture)
#include "tst_g711_capture.moc"
