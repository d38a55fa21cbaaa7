// Microphone capture for the talk path: the sink hands blocks to the callback; the capture is the
// default input of a sound server of the test's own (a sine wave); opening without a microphone
// fails cleanly; open and close work from the GUI thread and from others.
#include "SoundServer.h"
#include "media/AudioCollection.h"

#include <QThread>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

struct Received
{
    std::mutex mutex; // the capture thread writes, the test reads
    QByteArray data;
    int calls = 0;

    int Calls()
    {
        std::lock_guard<std::mutex> g(mutex);
        return calls;
    }
};

void Collect(const char *data, int length, void *user)
{
    auto *r = static_cast<Received *>(user);
    std::lock_guard<std::mutex> g(r->mutex);
    r->data.append(data, length);
    ++r->calls;
}

} // namespace

class TestAudioCapture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_sound.UseForThisProcess(); }
    void cleanup() { CAudioCollection::ReleaseInstance(); }
    void cleanupTestCase() { m_sound.Stop(); }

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
        struct Reentrant
        {
            QMyIODevice *sink;
            int calls = 0;
        };
        QMyIODevice sink;
        QVERIFY(sink.open(QIODevice::ReadWrite | QIODevice::Truncate));
        Reentrant self{&sink};
        sink.SetCallback(
            [](const char *, int, void *user) {
                auto *r = static_cast<Reentrant *>(user);
                ++r->calls;
                r->sink->SetCallback(nullptr, nullptr);
            },
            &self);
        QCOMPARE(sink.write("ab", 2), qint64(2));
        QCOMPARE(sink.write("cd", 2), qint64(2));
        QCOMPARE(self.calls, 1);

        struct Slow
        {
            std::atomic<bool> entered{false};
            std::atomic<bool> finished{false};
        };
        Slow slow;
        sink.SetCallback(
            [](const char *, int, void *user) {
                auto *s = static_cast<Slow *>(user);
                s->entered = true;
                QThread::msleep(150);
                s->finished = true;
            },
            &slow);
        std::thread writer([&sink] { sink.write("x", 1); });
        QTRY_VERIFY(slow.entered.load());
        sink.SetCallback(nullptr, nullptr);
        QVERIFY(slow.finished.load());
        writer.join();
    }

    void openAndCloseFromGuiThread_data()
    {
        QTest::addColumn<int>("toneHz"); // -1: no sound server; 0: only the output's monitor
        QTest::newRow("sine-wave microphone") << int(SoundServer::kToneHz);
        QTest::newRow("no sound server") << -1;
        QTest::newRow("only the output's monitor") << 0;
    }

    void openAndCloseFromGuiThread()
    {
        QFETCH(int, toneHz);
        const bool microphone = toneHz > 0;
        if (!SoundServerWith(toneHz))
            return;
        CAudioCollection *audio = CAudioCollection::GetInstance();
        Received got;
        bool closed = true;
        audio->CloseAudioRecord(&closed); // closing a closed collection does nothing
        QVERIFY(!audio->IsOpened());

        const bool opened = audio->OpenAudioRecord(reinterpret_cast<void *>(&Collect), 0, 0, 0, 0,
                                                   reinterpret_cast<long>(&got));
        QCOMPARE(opened, microphone);
        QCOMPARE(audio->IsOpened(), opened);
        if (opened) {
            // Whole blocks of the input's samples reach the callback through the sink.
            QTRY_VERIFY(got.Calls() >= 3);
            // A second open fails and keeps the first capture running.
            QVERIFY(!audio->OpenAudioRecord(reinterpret_cast<void *>(&Collect), 0, 0, 0, 0,
                                            reinterpret_cast<long>(&got)));
            QVERIFY(audio->IsOpened());
        }
        audio->CloseAudioRecord(&closed);
        QVERIFY(!audio->IsOpened());
        std::lock_guard<std::mutex> g(got.mutex);
        const int calls = got.calls;
        QCOMPARE(int(got.data.size()), calls * CAudioCollection::kBlockSize);
        if (opened) {
            const auto *samples = reinterpret_cast<const int16_t *>(got.data.constData());
            int loud = 0;
            for (int i = 0; i < int(got.data.size()) / 2; ++i)
                loud += std::abs(int(samples[i])) > 3000;
            QVERIFY2(loud > int(got.data.size()) / 8, "the input's tone, not silence");
        }
    }

    // A caller on another thread waits for the GUI thread's answer.
    void openFromOtherThread()
    {
        if (!SoundServerWith(SoundServer::kToneHz))
            return;
        CAudioCollection *audio = CAudioCollection::GetInstance();
        Received got;
        bool result = false;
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
        QVERIFY(result);
        QVERIFY(!audio->IsOpened());
    }

private:
    // The test's sound server in the given state (see openAndCloseFromGuiThread_data); skips
    // only where the server program is not installed.
    bool SoundServerWith(int toneHz)
    {
        m_sound.Stop();
        if (toneHz < 0)
            return true;
        if (SoundServer::Program().empty()) {
            QTest::qSkip("pulseaudio binary not installed", __FILE__, __LINE__);
            return false;
        }
        std::string why;
        if (!m_sound.Start(toneHz, &why)) {
            QTest::qFail(qPrintable(QStringLiteral("the test's sound server does not start: %1")
                                        .arg(QString::fromStdString(why))),
                         __FILE__, __LINE__);
            return false;
        }
        return true;
    }

    SoundServer m_sound;
};

QTEST_MAIN(TestAudioCapture)
#include "tst_g711_capture.moc"
