// An alarm linkage end to end: the operator links motion on channel 1 of a simulated camera to
// alarm window 1 with a stay of 10 s in the linkage editor, the camera reports motion, and the
// program's alarm video pop-up opens the channel's live video in window 1 and closes it once the
// stay has run out; with "capture picture" linked too, the alarm leaves the channel's picture,
// and the operator's manual recordings stay.
#include "DialogDriver.h"
#include "E2eProgram.h"

#include "alarm/AddAlarmSourceDlg.h"
#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmRegistration.h"
#include "alarm/AlarmSourceList.h"
#include "alarm/AlarmVideoDlg.h"
#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/MyDeviceListModel.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "widgets/PushButton.h"

#include "Lumsel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;
constexpr int kDeviceMotion = 4; // the device's own code for motion; status 0 starts it

struct AlarmWindow
{
    int mode = 0, device = 0, channel = 0;
    qint64 started = 0;
};

AlarmWindow Window(int index)
{
    PlayWndState w;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::ALARM, index, &w);
    return {w.m_nPlayMode, w.m_nDeviceId, w.m_nChannel, w.m_nAlarmOpenTime};
}

QModelIndex ChannelIndex(QAbstractItemModel *model, long device, int channel,
                         const QModelIndex &parent = {})
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        const Tree_Item_Node *node = TreeNodeOf(index);
        if (node && node->kind == TREE_NODE_CHANNEL && node->id == device &&
            node->channel == channel)
            return index;
        const QModelIndex inner = ChannelIndex(model, device, channel, index);
        if (inner.isValid())
            return inner;
    }
    return {};
}

} // namespace

class TestAlarmVideoE2eDevice : public QObject
{
    Q_OBJECT

    // The program with a simulated camera of two channels, online, and motion on its channel 1
    // linked in the linkage editor (built and wired as the business page does, on section) to
    // alarm window 1 for 10 s, with the editor's "capture picture" as asked; saved.
    void LinkMotion(E2eProgram &program, const devsim::DeviceSpec &spec, bool capture,
                    QWidget &section, long *idOut)
    {
        QVERIFY(program.Start({spec}));
        const int simDevice = 0;
        CDataCenter *store = program.Store();
        store->EditSystemSettings([](SYSTEM_SETTINGS &s) { s.alarm.popDialog = true; });
        RegisterAlarmPages();

        QVERIFY(program.Show(QSize(1010, 700)));
        auto *popup = qobject_cast<CAlarmVideoDlg *>(program.Window()->Page(PAGE_ALARM_VIDEO));
        QVERIFY(popup);
        QVERIFY(!popup->isVisible());

        const long id = program.AddDevice(simDevice);
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(id), int(DEVICE_STATE_ONLINE), kWaitMs);

        section.resize(1200, 700);
        QWidget *list = CreateBusinessItem(BUS_MODULE_ALARMLINK, &section, PageContext());
        QWidget *page = CreateBusinessPage(BUS_MODULE_ALARMLINK, &section, PageContext());
        QVERIFY(list && page);
        list->setGeometry(0, 0, 200, 700);
        page->setGeometry(200, 0, 1000, 700);
        page->hide();
        QVERIFY(connect(list, SIGNAL(sig_ShowCurrentAlarmLinkInfo(int, CMyListItem *)), page,
                        SLOT(slot_ShowCurrentAlarmLinkInfo(int, CMyListItem *))));
        QVERIFY(
            connect(list, SIGNAL(sig_ShowAlarmPage(bool)), page, SLOT(slot_ShowAlarmPage(bool))));
        QVERIFY(connect(page, SIGNAL(sig_saveAlarmSource()), list, SLOT(slot_saveAlarmSource())));
        section.show();
        QVERIFY(QMetaObject::invokeMethod(list, "slot_refreshAllAlarmList"));

        // Add the source "channel 1" of the camera, link channel 1 itself for 10 s, save.
        DialogDriver dialogs;
        dialogs.Act([](QDialog *d) {
            auto *dialog = qobject_cast<CAddAlarmSourceDlg *>(d);
            dialog->findChild<QComboBox *>(QStringLiteral("m_cmbDevice"))->setCurrentIndex(0);
            dialog->findChild<QComboBox *>(QStringLiteral("m_cmbChannel"))->setCurrentIndex(0);
            dialog->slot_onOk();
            return dialog->result();
        });
        QTest::mouseClick(static_cast<CAlarmSourceList *>(list)->AddButton(), Qt::LeftButton);
        QTRY_VERIFY(page->isVisible());
        auto *stay = page->findChild<QLineEdit *>(QStringLiteral("m_editStayTime"));
        stay->selectAll();
        QTest::keyClick(stay, Qt::Key_Backspace);
        QTest::keyClicks(stay, QStringLiteral("10"));
        auto *devices = page->findChild<QTreeView *>(QStringLiteral("m_treeDevice"));
        devices->expandAll();
        QModelIndex channel;
        QTRY_VERIFY((channel = ChannelIndex(devices->model(), id, 0)).isValid());
        devices->scrollTo(channel);
        const QPoint at = devices->visualRect(channel).center();
        QTest::mouseClick(devices->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(devices->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        auto *table = page->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("10"));
        auto *captureButton = page->findChild<QAbstractButton *>(QStringLiteral("m_btnAlarmCap"));
        QVERIFY(captureButton);
        if (captureButton->isChecked() != capture)
            QTest::mouseClick(captureButton, Qt::LeftButton);
        QCOMPARE(captureButton->isChecked(), capture);
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_btnSave")),
                          Qt::LeftButton);
        store->LockAlarmLinkConfig();
        CAlarmLinkEntry *entry = store->GetAlarmLinkConfig()->FindEntry(uint32_t(id), 0, 0);
        CAlarmLinkPolicy *policy = entry ? entry->GetPolicy(ALARM_LINK_MOTION) : nullptr;
        const bool linked =
            policy && policy->ActionCount() == 1 && (policy->Capture != 0) == capture;
        store->UnlockAlarmLinkConfig();
        QVERIFY(linked);
        *idOut = id;
    }

private slots:
    void motionOpensTheLinkedChannelForItsStay()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Gate Camera";
        spec.analogChannels = 2;
        QWidget section;
        long id = 0;
        LinkMotion(program, spec, false, section, &id);
        if (QTest::currentTestFailed())
            return;
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        auto *popup = qobject_cast<CAlarmVideoDlg *>(program.Window()->Page(PAGE_ALARM_VIDEO));

        // Motion on channel 1: the pop-up shows the channel's live video in window 1.
        QTRY_VERIFY_WITH_TIMEOUT(sim.PushAlarm(simDevice, 0, kDeviceMotion, 0) > 0, kWaitMs);
        QElapsedTimer sent;
        sent.start();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(Window(0).started != 0, kWaitMs);
        const AlarmWindow shown = Window(0);
        QCOMPARE(shown.mode, int(CPlayWndInfo::PLAY_LIVE));
        QCOMPARE(shown.device, int(id));
        QCOMPARE(shown.channel, 0);
        QTRY_VERIFY(popup->Grid()->Title(0).startsWith(QStringLiteral("Gate Camera:")));
        qInfo("alarm video open %lld ms after the device sent the alarm", sent.elapsed());

        // The stay runs out: closed in the first tick after 11 s of video.
        QElapsedTimer open;
        open.start();
        QTRY_COMPARE_WITH_TIMEOUT(Window(0).mode, int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        // Against the window's own start (whole seconds since the epoch), not against when this
        // thread first saw it, which a loaded machine delays.
        const qint64 stayed = QDateTime::currentSecsSinceEpoch() - shown.started;
        QVERIFY2(stayed >= 11, qPrintable(QString::number(stayed)));
        qInfo("alarm window closed %lld ms after its video started", open.elapsed());

        section.close();
        program.Close();
    }

    // With "capture picture" linked, motion on a channel that no window shows leaves one
    // picture of it in the picture folder: a JPEG of the channel's main stream. Its video
    // opens with the alarm, so the picture has to wait for the first decoded one. The manual
    // recordings made before, files and index rows, are all still there afterwards: the disk
    // has room and overwriting is off, so the capture's request for room deletes nothing.
    void motionWithCaptureLeavesItsPicture()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Gate Camera";
        spec.analogChannels = 2;
        spec.mainWidth = 704;
        spec.mainHeight = 576;
        QWidget section;
        long id = 0;
        LinkMotion(program, spec, true, section, &id);
        if (QTest::currentTestFailed())
            return;
        program.Store()->EditSystemSettings(
            [](SYSTEM_SETTINGS &s) { s.storage.captureFormat = 0; });
        STORAGE_SETTINGS storage;
        program.Store()->GetStorageSettings(&storage);
        const QDir folder(storage.picturePath);
        const QStringList jpegs{QStringLiteral("*.jpg")};
        QVERIFY(folder.entryList(jpegs, QDir::Files).isEmpty());
        CHANNEL_STATE shown;
        program.Store()->GetChannelState(MakeChannelKey(id, 0), &shown);
        QCOMPARE(shown.PlayState, 0); // no window shows the channel
        QVERIFY(!storage.overwriteManual);
        QVERIFY(QDir().mkpath(storage.manualRecordPath));
        CRecordFileManager *records = CRecordFileManager::GetInstance();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QStringList recordings;
        for (int i = 0; i < 5; ++i) {
            RECORD_FILE_INFO recording{};
            recording.deviceId = int32_t(id);
            recording.recordType = 4;
            recording.startTime = uint32_t(now - 600 + i * 60);
            recording.endTime = recording.startTime + 50;
            recording.fileSize = 4;
            const QString path =
                storage.manualRecordPath + QStringLiteral("/[Gate Camera_1]manual%1.h264").arg(i);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'r')) == 4096);
            file.close();
            qstrncpy(recording.fileName, path.toUtf8().constData(), sizeof recording.fileName);
            QVERIFY(records->AddRecord(recording));
            recordings << path;
        }
        RECORD_QUERY manual{};
        manual.deviceId = int32_t(id);
        manual.recordType = 4;
        manual.startTime = uint32_t(now - 3600);
        manual.endTime = uint32_t(now);
        manual.maxResults = 16;
        RECORD_FILE_INFO found[16];
        QCOMPARE(records->QueryRecords(manual, found, 16), 5);

        QTRY_VERIFY_WITH_TIMEOUT(program.Sim().PushAlarm(0, 0, kDeviceMotion, 0) > 0, kWaitMs);
        QElapsedTimer sent;
        sent.start();
        QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList(jpegs, QDir::Files).isEmpty(), kWaitMs);
        qInfo("alarm picture written %lld ms after the device sent the alarm", sent.elapsed());
        const QStringList pictures = folder.entryList(jpegs, QDir::Files);
        QCOMPARE(pictures.size(), qsizetype(1));
        QVERIFY2(pictures.first().contains(QStringLiteral("[Gate Camera_1]")),
                 qPrintable(pictures.first()));
        // The file is there, empty, from the moment its name is taken until the picture is in.
        const auto bytes = [&] {
            QFile file(folder.filePath(pictures.first()));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(bytes().startsWith("\xff\xd8"), kWaitMs);
        QImage picture;
        QTRY_VERIFY_WITH_TIMEOUT(picture.loadFromData(bytes(), "JPG"), kWaitMs);
        QCOMPARE(picture.size(), QSize(spec.mainWidth, spec.mainHeight));

        QTRY_VERIFY_WITH_TIMEOUT(!records->isRunning(), kWaitMs);
        for (const QString &path : recordings)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(records->QueryRecords(manual, found, 16), 5);

        section.close();
        program.Close();
    }
};

QTEST_MAIN(TestAlarmVideoE2eDevice)
#include "tst_alarmvideo_e2e_device.moc"
