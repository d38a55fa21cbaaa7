// The remote-configuration host with our configuration panel, on a main window without device
// logic: command 0 is answered from the store; every other record is asked of the device logic
// and the answer, given on another thread with the request's sequence number, fills the panel;
// a reply that never comes ends the wait after its limit and a late one never touches the
// panel's memory.
#include "DeviceManageFixture.h"
#include "RequestSink.h"

#include "Configure.h"
#include "app/messages/DeviceConfigMessages.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "mainwindow/PageRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTableWidget>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Plays the device logic's configuration model: answers every captured read or write of the
// host on its own thread, writing read answers into the request's buffer, until stopped.
class FakeConfigModel
{
public:
    FakeConfigModel(RequestSink *sink, CMainWidget *window) : m_sink(sink), m_window(window) {}
    ~FakeConfigModel() { Stop(); }

    void Start()
    {
        // Requests that were posted before the model started are not its business.
        const int skipped = m_sink->Count();
        m_thread = std::thread([this, skipped] {
            int answered = skipped;
            while (!m_stop) {
                const QList<MODEL_MESSAGE> all = m_sink->Messages();
                for (int i = answered; i < all.size(); ++i)
                    Answer(all.at(i));
                answered = int(all.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    Zelm_NET_CONFIGURE network{};
    QList<int> written; // commands written, in order

private:
    void Answer(const MODEL_MESSAGE &request)
    {
        if (request.command != CMD_GET_DEV_CONFIG && request.command != CMD_SET_DEV_CONFIG)
            return;
        if (request.command == CMD_GET_DEV_CONFIG) {
            const GetDevConfigRequest get = GetDevConfigRequest::Decode(request);
            void *buffer = reinterpret_cast<void *>(get.output);
            if (get.configCommand == DEV_CONFIG_NETWORK) {
                std::memcpy(buffer, &network, sizeof network);
            } else if (get.configCommand == DEV_CONFIG_CHANNEL_NAME) {
                auto *names = static_cast<CHANNEL_NAME_INFO *>(buffer);
                for (int i = 0; i < 32; ++i)
                    qsnprintf(names[i].name, sizeof names[i].name, "Door %d", i + 1);
            } else if (get.configCommand == DEV_CONFIG_DEVICE_TIME) {
                const int32_t clock[7] = {2026, 12, 13, 0, 8, 5, 9};
                std::memcpy(buffer, clock, sizeof clock);
            }
        } else {
            const SetDevConfigRequest set = SetDevConfigRequest::Decode(request);
            written << set.configCommand;
            if (set.configCommand == DEV_CONFIG_NETWORK)
                std::memcpy(&network, reinterpret_cast<const void *>(set.input), sizeof network);
        }
        // A stray reply of another request first: it must neither end the wait nor count.
        MODEL_MESSAGE_HEAD stray;
        std::memcpy(&stray, static_cast<const MODEL_MESSAGE_HEAD *>(&request), sizeof stray);
        stray.kind = MSG_REPLY;
        stray.seq = request.seq + 100000;
        stray.result = -7;
        m_window->Dispatcher().DispatchModelMessage(stray);
        MODEL_MESSAGE_HEAD reply = stray;
        reply.seq = request.seq;
        reply.result = 0;
        m_window->Dispatcher().DispatchModelMessage(reply);
    }

    RequestSink *m_sink;
    CMainWidget *m_window;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestRemoteCfg : public QObject
{
    Q_OBJECT
    DeviceManageFixture f;
    CSubRemoteCfg *m_host = nullptr;
    std::unique_ptr<RequestSink> m_posted;
    long m_device = 0;

    template <typename T> static T *Panel(const char *name)
    {
        return Configure_Panel()->findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() { RegisterDeviceManagePages(); }

    void init()
    {
        QVERIFY(f.setUp());
        f.window->StopMessageThread();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        DEVICE_INFO d = f.Device("Gate NVR", "127.0.0.1", 34567, 0);
        d.TotalChannel = 4;
        d.AlarmChannel = 2;
        d.AlarmOutChannel = 1;
        d.ExtChannel = 3;
        d.DigitChannel = 4;
        d.LoginByte32 = 7;
        d.LoginByte33 = 9;
        m_device = f.AddDevice(d);
        m_posted = std::make_unique<RequestSink>();
        m_posted->CaptureGuiRequests();
        m_host = qobject_cast<CSubRemoteCfg *>(
            CreatePage(PAGE_REMOTE_CONFIG, f.window->ContextForPages()));
        QVERIFY(m_host);
        m_host->resize(700, 420);
        m_host->show();
        QVERIFY(Configure_Panel());
    }
    void cleanup()
    {
        m_posted.reset();
        f.tearDown(); // the window takes the host and the panel with it
        QVERIFY(!Configure_Panel());
    }

    void summaryComesFromTheStoreWithoutARequest()
    {
        m_host->SetReplyWaitMs(50);
        m_host->SetDevice(ulong(m_device)); // no model answers: the panel shows the summary only
        unsigned char out[36];
        std::memset(out, 0xAA, sizeof out);
        QCOMPARE(m_host->GetConfig(0, 0, nullptr, out, 0), 0);
        const int32_t expectedInts[5] = {4, 2, 1, 3, 4};
        QCOMPARE(std::memcmp(out, expectedInts, sizeof expectedInts), 0);
        for (int i = 20; i < 32; ++i)
            QCOMPARE(int(out[i]), 0);
        QCOMPARE(int(out[32]), 7);
        QCOMPARE(int(out[33]), 9);
        QCOMPARE(int(out[34]) + int(out[35]), 0);

        const int before = m_posted->Count();
        QCOMPARE(m_host->GetConfig(0, 0, nullptr, out, 0), 0);
        QCOMPARE(m_posted->Count(), before);
        m_host->SetDevice(ulong(m_device + 99));
        QCOMPARE(m_host->GetConfig(0, 0, nullptr, out, 0), -1);
        QCOMPARE(m_posted->Count(), before);
    }

    void answersFromAnotherThreadFillThePanelAndAChangeIsWritten()
    {
        FakeConfigModel model(m_posted.get(), f.window.get());
        qstrncpy(model.network.ip, "127.0.0.1", sizeof model.network.ip);
        qstrncpy(model.network.mask, "255.0.0.0", sizeof model.network.mask);
        qstrncpy(model.network.gateway, "127.0.0.254", sizeof model.network.gateway);
        qstrncpy(model.network.mac, "00:12:34:56:78:9a", sizeof model.network.mac);
        model.network.port = 34567;
        model.Start();
        m_host->SetDevice(ulong(m_device));
        m_host->MoveConfigureWindow(true);
        QCOMPARE(m_host->DeviceId(), m_device);
        // The caption names the device; the panel covers the rest of the page, under it.
        auto *caption = m_host->findChild<QLabel *>(QStringLiteral("m_lbDevice"));
        QVERIFY(caption && caption->isVisible());
        QVERIFY2(caption->text().endsWith(QStringLiteral(": Gate NVR (127.0.0.1:34567)")),
                 qPrintable(caption->text()));
        QWidget *area = Configure_Panel()->parentWidget();
        QVERIFY(area && m_host->isAncestorOf(area));
        QCOMPARE(Configure_Panel()->geometry(), area->rect());
        QVERIFY(area->geometry().top() >= caption->geometry().bottom());
        QCOMPARE(area->geometry().bottom(), m_host->rect().bottom());
        QVERIFY(Configure_Panel()->isVisible());
        QCOMPARE(Panel<QLabel>("m_valChannels")->text(), QStringLiteral("4"));
        QCOMPARE(Panel<QLabel>("m_valAlarmOut")->text(), QStringLiteral("1"));
        QCOMPARE(Panel<QLineEdit>("m_edGateway")->text(), QStringLiteral("127.0.0.254"));
        QCOMPARE(Panel<QLineEdit>("m_edPort")->text(), QStringLiteral("34567"));
        auto *names = Panel<QTableWidget>("m_tableChannels");
        QCOMPARE(names->rowCount(), 4);
        QCOMPARE(names->item(3, 1)->text(), QStringLiteral("Door 4"));
        QCOMPARE(Panel<QLabel>("m_valTime")->text(), QStringLiteral("2026-12-13 08:05:09"));
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), false);

        // The operator changes the gateway and saves: the whole record goes back with it.
        auto *gateway = Panel<QLineEdit>("m_edGateway");
        gateway->selectAll();
        QTest::keyClicks(gateway, "127.0.0.253");
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        QTRY_COMPARE(model.written, QList<int>{DEV_CONFIG_NETWORK});
        model.Stop();
        QCOMPARE(QByteArray(model.network.gateway), QByteArray("127.0.0.253"));
        QCOMPARE(QByteArray(model.network.mac), QByteArray("00:12:34:56:78:9a"));
        QCOMPARE(m_host->PendingId(), 0);
    }

    void aLostReplyFailsAfterItsLimitAndALateOneChangesNothing()
    {
        m_host->SetReplyWaitMs(300);
        m_host->SetDevice(ulong(m_device)); // nobody answers the panel's reads
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), true);
        m_posted->Clear();
        Zelm_NET_CONFIGURE out;
        std::memset(&out, 0x5A, sizeof out);
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(m_host->GetConfig(DEV_CONFIG_NETWORK, -1, nullptr, &out, 0), -1);
        QVERIFY(waited.elapsed() >= 250);
        const QList<MODEL_MESSAGE> sent = m_posted->Matching(CMD_GET_DEV_CONFIG, MSG_REQUEST);
        QCOMPARE(sent.size(), 1);
        const quintptr buffer = GetDevConfigRequest::Decode(sent.at(0)).output;
        QVERIFY(reinterpret_cast<void *>(buffer) != &out);

        // The device logic answers late: it writes its buffer and replies.
        MODEL_MESSAGE_HEAD reply;
        std::memcpy(&reply, static_cast<const MODEL_MESSAGE_HEAD *>(&sent.at(0)), sizeof reply);
        std::thread late([&] {
            std::memset(reinterpret_cast<void *>(buffer), 0x11, sizeof(Zelm_NET_CONFIGURE));
            reply.kind = MSG_REPLY;
            reply.result = 0;
            f.window->Dispatcher().DispatchModelMessage(reply);
        });
        late.join();
        QTest::qWait(20); // time for the late reply to reach the buffer, were it still written
        const QByteArray untouched(int(sizeof out), char(0x5A));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&out), int(sizeof out)), untouched);

        // The next request waits for its own reply again.
        FakeConfigModel model(m_posted.get(), f.window.get());
        model.network.port = 8000;
        model.Start();
        QCOMPARE(m_host->GetConfig(DEV_CONFIG_NETWORK, -1, nullptr, &out, 0), 0);
        QCOMPARE(out.port, 8000);
    }
};

QTEST_MAIN(TestRemoteCfg)
#include "tst_gui_remotecfg.moc"
