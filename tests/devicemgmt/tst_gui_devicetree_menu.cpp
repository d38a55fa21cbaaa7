// The device tree's device menu in the real main window, with the wiring the side panel gives
// it (the unit tests of the tree replace every action): "Synchronize time" posts the device's
// time sync, "Remote configuration" shows the configuration host on the device, whose panel asks
// the device logic for its records.
#include "NextMenuChoice.h"
#include "MainWindowFixture.h"
#include "RequestSink.h"

#include "app/messages/DeviceConfigMessages.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "widgets/MyFilterTreeView.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

class TestDeviceTreeMenu : public QObject
{
    Q_OBJECT

    MainWindowFixture f;
    std::unique_ptr<RequestSink> m_posted;
    long m_device = 0;

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    CDeviceTreeWidget *Tree() const
    {
        CRTMonitorOption *panel = f.window->SidePanel();
        return panel ? panel->DeviceTree() : nullptr;
    }

    // Right-clicks the device's row and triggers the entry named text with the keyboard; the
    // texts the menu offered.
    QStringList TriggerDeviceMenu(const QString &text)
    {
        CDeviceTreeWidget *tree = Tree();
        QTreeWidgetItem *item = tree->DeviceItem(m_device);
        if (!item)
            return {};
        const QModelIndex index = tree->ViewIndex(item);
        tree->View()->scrollTo(index);
        const QPoint at = tree->View()->visualRect(index).center();
        NextMenuChoice choice(text);
        QTest::mouseClick(tree->View()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(tree->View()->viewport(), Qt::RightButton, {}, at);
        return choice.Texts();
    }

private slots:
    void initTestCase() { RegisterDeviceManagePages(); }

    void init()
    {
        // The device is in the store before the window is made: the tree shows it from the start.
        QVERIFY(f.setUpTree());
        QVERIFY(f.logIn(QStringLiteral("admin")));
        DEVICE_INFO d;
        qstrncpy(d.DevName, "Gate NVR", sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        d.Port = 34567;
        d.DevFac = 0;
        d.DevType = 1;
        d.TotalChannel = 4;
        m_device = CDataCenter::GetInstance()->AddDevice(&d);
        QVERIFY(m_device > 0);
        f.window = MainWindowFixture::bareWindow();
        f.window->StopMessageThread();
        f.window->resize(1010, 700);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(Tree());
        QTRY_VERIFY(Tree()->DeviceItem(m_device));
        CDataCenter::GetInstance()->SetDeviceState(m_device, DEVICE_STATE_ONLINE);
        m_posted = std::make_unique<RequestSink>();
        m_posted->CaptureGuiRequests();
    }

    void cleanup()
    {
        m_posted.reset();
        f.tearDown();
    }

    void synchroniseTimePostsTheDevicesTimeSync()
    {
        QVERIFY(TriggerDeviceMenu(Tr("Dev.Sync time")).contains(Tr("Dev.Sync time")));
        const QList<MODEL_MESSAGE> syncs = m_posted->Matching(CMD_SYNC_DEVICE_TIME);
        QCOMPARE(syncs.size(), 1);
        QCOMPARE(long(SyncDeviceTimeRequest::Decode(syncs.first()).deviceId), m_device);
        // A request: its reply tells whether the device took the time.
        QCOMPARE(int(syncs.first().kind), int(MSG_REQUEST));
    }

    void remoteConfigurationShowsTheHostOnTheDevice()
    {
        // The host made once, without a device, so that its reads wait 50 ms for the replies
        // no model gives here instead of 15 s; then back to the live view and its tree.
        f.window->intPageRemoteCfg();
        auto *host = qobject_cast<CSubRemoteCfg *>(f.window->Page(PAGE_REMOTE_CONFIG));
        QVERIFY(host);
        host->SetReplyWaitMs(50);
        f.window->intPageMonitor(true);
        QVERIFY(!host->isVisible());
        QCOMPARE(m_posted->Count(), 0);

        QVERIFY(TriggerDeviceMenu(Tr("Dev.RemoteConfig")).contains(Tr("Dev.RemoteConfig")));
        QCOMPARE(f.window->CenterPage(), host);
        QVERIFY(host->isVisible());
        QCOMPARE(host->DeviceId(), m_device);
        // The panel read the device's records through the device logic (no model answers here).
        const QList<MODEL_MESSAGE> reads = m_posted->Matching(CMD_GET_DEV_CONFIG);
        QVERIFY(!reads.isEmpty());
        for (const MODEL_MESSAGE &m : reads)
            QCOMPARE(long(GetDevConfigRequest::Decode(m).deviceId), m_device);
    }
};

QTEST_MAIN(TestDeviceTreeMenu)
#include "tst_gui_devicetree_menu.moc"
