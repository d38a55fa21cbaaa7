// The storage plan page on a test store: cameras chosen by double-clicking the device tree,
// removed by their close cross and relabelled on a rename; the week table's bars; the plan
// loaded from the store's records; and backup.xml and backupPeriod.xml exactly as a save
// writes them for the backup program; a save that cannot be written changes nothing; while
// timed recording is off, the page and its save say that the plan records nothing until then.
#include "PostedNotices.h"
#include "PromptRecorder.h"
#include "ShippedStyleSheet.h"
#include "TestDeviceStore.h"
#include "UnwritableFolder.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "mainwindow/BackUpControl.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/Tree_Item_Node.h"
#include "plans/CameraItem.h"
#include "plans/StorePlanPage.h"
#include "plans/StorePlanTable.h"
#include "store/XMLBackupPlan.h"
#include "widgets/PictureButton.h"

#include "ui_CameraItem.h"
#include "ui_StorePlanPage.h"
#include "BuiltLanguage.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

TIME_SECTION Section(int h1, int m1, int s1, int h2, int m2, int s2)
{
    TIME_SECTION t;
    t.startHour = h1;
    t.startMin = m1;
    t.startSec = s1;
    t.stopHour = h2;
    t.stopMin = m2;
    t.stopSec = s2;
    return t;
}
} // namespace

Q_DECLARE_METATYPE(TIME_SECTION)

class TestStorePlan : public QObject
{
    Q_OBJECT

    TestDeviceStore m_store;
    std::unique_ptr<PromptRecorder> m_prompts;
    long m_lobby = 0;    // a 4-channel recorder
    long m_cam = 0;      // a single-channel camera
    long m_nameless = 0; // a camera without a name
    int m_group = 0;     // the device tree's top group

    long AddDevice(const char *name, int type, int channels)
    {
        static int port = 9400;
        DEVICE_INFO d = TestDeviceStore::Record(m_group, "127.0.0.1", port++, 3);
        qstrncpy(d.DevName, name, sizeof d.DevName);
        d.DevType = type;
        d.TotalChannel = channels;
        return m_store.Add(d);
    }

    QString File(const char *name) const
    {
        return m_store.Dir() + QLatin1Char('/') + QLatin1String(name);
    }

    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Double-clicks the tree row of a node as the operator does.
    static bool DoubleClickNode(CStorePlanPage &page, int kind, long device, int channel)
    {
        QTreeView *tree = page.Form()->m_TreeDevice;
        QAbstractItemModel *model = tree->model();
        QModelIndex found;
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < model->rowCount(parent) && !found.isValid(); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                const Tree_Item_Node *node = TreeNodeOf(index);
                if (node && node->kind == kind && node->id == device &&
                    (kind != TREE_NODE_CHANNEL || node->channel == channel))
                    found = index;
                else
                    walk(index);
            }
        };
        walk(QModelIndex());
        if (!found.isValid()) {
            qWarning() << "no node" << kind << device << channel << model->rowCount()
                       << CMyDeviceListModel::GetInstance()->rowCount();
            return false;
        }
        for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
            tree->expand(up);
        tree->scrollTo(found);
        const QRect rect = tree->visualRect(found);
        if (rect.isEmpty()) {
            qWarning() << "no rect" << found;
            return false;
        }
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        return true;
    }

    // Shows the page at a size that lays its rows out as the program does.
    static bool Show(CStorePlanPage &page)
    {
        page.resize(960, 620);
        page.show();
        return QTest::qWaitForWindowExposed(&page);
    }

    static QStringList RowTexts(CStorePlanPage &page)
    {
        QStringList texts;
        for (int i = 0; i < page.Form()->CameraList->count(); ++i)
            texts << page.Row(i)->Text();
        texts.sort();
        return texts;
    }

private slots:
    void initTestCase()
    {
        // The skin's pictures of the built program.
        qputenv("CORVANE_PROGRAM_DIR", qgetenv("CORVANE_DIST_DIR") + "/bin");
        QVERIFY(ReadBuiltLanguage());
    }

    void init()
    {
        QVERIFY(m_store.Open());
        // The device tree's top group is its own parent.
        ORG_INFO top;
        top.ID = top.OrgID = 900000;
        qstrncpy(top.OrgName, "Site", sizeof top.OrgName);
        m_group = CDataCenter::GetInstance()->AddGroup(&top);
        QVERIFY(m_group > 0);
        m_lobby = AddDevice("Lobby", 1, 4);
        m_cam = AddDevice("Cam", 2, 1);
        m_nameless = AddDevice("", 3, 1);
        QVERIFY(m_lobby > 0 && m_cam > 0 && m_nameless > 0);
        // The plan files of this store's folder (none yet: the store's defaults).
        CDataCenter *store = CDataCenter::GetInstance();
        QCOMPARE(store->GetBackupManager()->LoadFile(File("backup.xml").toUtf8().constData()),
                 -102);
        QCOMPARE(store->GetBackupPeriodManager()->LoadFile(
                     File("backupPeriod.xml").toUtf8().constData()),
                 -102);
        m_prompts.reset(new PromptRecorder(0));
        PostedNotices::Drop();
    }

    void cleanup()
    {
        m_prompts.reset();
        CMyDeviceListModel::ReleaseInstance();
        m_store.Close();
        PostedNotices::Drop();
    }

    // Rows from the tree: a channel, a camera's device row, refusals, a nameless device.
    void camerasFromTheTree()
    {
        CStorePlanPage page;
        QVERIFY(Show(page));

        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 2));
        QCOMPARE(RowTexts(page), QStringList{"Lobby_3"});
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 2));
        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(m_prompts->at(0).text, Tr("Tip.This channel has been added!"));
        QVERIFY(DoubleClickNode(page, TREE_NODE_DEVICE, m_lobby,
                                0)); // a recorder's device row: nothing
        QVERIFY(DoubleClickNode(page, TREE_NODE_DEVICE, m_cam, 0));
        QVERIFY(DoubleClickNode(page, TREE_NODE_DEVICE, m_nameless, 0));
        QCOMPARE(RowTexts(page), (QStringList{"127.0.0.1_1", "Cam_1", "Lobby_3"}));
        QCOMPARE(page.Cameras().size(), 3);
        QCOMPARE(m_prompts->count(), 1);

        // The camera picture and the row size the list lays out.
        QListWidgetItem *item = page.Form()->CameraList->item(0);
        QCOMPARE(item->sizeHint(), QSize(153, 28));
        QVERIFY(!page.Row(0)->Form()->label->pixmap().isNull());
    }

    // Two rows of one device: one removed by its cross, then the device renamed.
    void removeAndRename()
    {
        CStorePlanPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 0));
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 1));
        QCOMPARE(RowTexts(page), (QStringList{"Lobby_1", "Lobby_2"}));

        int gone = -1;
        for (int i = 0; i < 2; ++i) {
            if (page.Row(i)->Text() == "Lobby_1")
                gone = i;
        }
        QPushButton *cross = page.Row(gone)->Form()->closeBtn;
        QTRY_VERIFY(cross->isVisible());
        QTest::mouseClick(cross, Qt::LeftButton);
        QCOMPARE(page.Form()->CameraList->count(), 1);
        QCOMPARE(page.Cameras().size(), 1);
        QCOMPARE(page.Cameras().at(0).channel, 1);

        DEVICE_INFO renamed = TestDeviceStore::Copy(m_lobby);
        qstrncpy(renamed.DevName, "Hall", sizeof renamed.DevName);
        QCOMPARE(CDataCenter::GetInstance()->UpdateDevice(m_lobby, &renamed), 0);
        page.slot_UpdateDevice(m_lobby);
        QTRY_COMPARE(RowTexts(page), QStringList{"Hall_2"});
        QCOMPARE(page.Row(0)->toolTip(), QString("Hall_2"));
    }

    // Under the shipped dark skin a row's name stays readable on the row's face, and its close
    // cross has no button face of its own on it.
    void rowReadableUnderTheShippedSkin()
    {
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        CStorePlanPage page;
        QVERIFY(Show(page));
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 2));
        CCameraItem *row = page.Row(0);
        QTRY_VERIFY(row->isVisible());
        const QImage shot = row->grab().toImage();
        const int face = qGray(shot.pixel(row->width() / 2, 1));
        const QRect name(row->Form()->name->mapTo(row, QPoint(0, 0)), row->Form()->name->size());
        int contrast = 0; // of the text pixel that stands out most
        for (int y = name.top(); y <= name.bottom(); ++y)
            for (int x = name.left(); x <= name.right(); ++x)
                contrast = qMax(contrast, qAbs(qGray(shot.pixel(x, y)) - face));
        QVERIFY2(contrast >= 80,
                 qPrintable(QStringLiteral("face %1, text contrast %2").arg(face).arg(contrast)));
        const QPoint cross = row->Form()->closeBtn->mapTo(row, QPoint(0, 0));
        QVERIFY2(qAbs(qGray(shot.pixel(cross)) - face) < 30,
                 "the close cross sits on a face of its own");
    }

    // A name longer than a row's 153 pixels widens its row instead of being cut off; renamed
    // short, the row is 153 wide again.
    void longNameShownWhole()
    {
        const long longName = AddDevice("Main entrance recorder", 1, 4);
        CStorePlanPage page;
        QVERIFY(Show(page));
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, longName, 1));
        CCameraItem *row = page.Row(0);
        QLabel *name = row->Form()->name;
        QTRY_VERIFY(name->isVisible());
        QCOMPARE(name->text(), QStringLiteral("Main entrance recorder_2"));
        QTRY_VERIFY2(name->width() >= name->fontMetrics().horizontalAdvance(name->text()),
                     qPrintable(QStringLiteral("%1 pixels for the name").arg(name->width())));
        QListWidgetItem *item = page.Form()->CameraList->item(0);
        QVERIFY(item->sizeHint().width() > 153);
        QCOMPARE(item->sizeHint().height(), 28);

        DEVICE_INFO renamed = TestDeviceStore::Copy(longName);
        qstrncpy(renamed.DevName, "Hall", sizeof renamed.DevName);
        QCOMPARE(CDataCenter::GetInstance()->UpdateDevice(longName, &renamed), 0);
        page.slot_UpdateDevice(longName);
        QCOMPARE(item->sizeHint(), QSize(153, 28));
    }

    // Bars of the week table (x from 36 over 539 pixels a day, 30-pixel rows from y 27).
    void weekTableBars_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<TIME_SECTION>("section");
        QTest::addColumn<QRect>("bar");
        QTest::addColumn<QString>("kept"); // the section after the recomputation
        QTest::newRow("whole day")
            << 0 << Section(0, 0, 0, 24, 0, 0) << QRect(36, 27, 539, 30) << "00:00:00-24:00:00";
        QTest::newRow("noon hour")
            << 0 << Section(12, 0, 0, 13, 0, 0) << QRect(305, 27, 22, 30) << "12:00:00-13:00:00";
        QTest::newRow("office hours, Saturday")
            << 6 << Section(8, 0, 0, 17, 0, 0) << QRect(215, 207, 202, 30) << "08:00:00-17:00:00";
        QTest::newRow("two minutes drawn 1 wide")
            << 1 << Section(10, 0, 0, 10, 2, 0) << QRect(260, 57, 1, 30) << "10:00:00-10:02:00";
        QTest::newRow("30 seconds become empty")
            << 1 << Section(10, 0, 10, 10, 0, 40) << QRect(260, 57, 0, 30) << "10:00:10-10:00:10";
        QTest::newRow("empty section")
            << 2 << Section(8, 0, 0, 8, 0, 0) << QRect() << "08:00:00-08:00:00";
    }

    void weekTableBars()
    {
        QFETCH(int, day);
        QFETCH(TIME_SECTION, section);
        QFETCH(QRect, bar);
        QFETCH(QString, kept);
        CStorePlanTable table;
        QVERIFY(table.HasBackground());
        QCOMPARE(table.size(), QSize(650, 265));
        QCOMPARE(table.DayButton(day)->pos(), QPoint(582, 35 + 30 * day));
        const QImage empty = table.grab().toImage();
        table.GetPlanData(false)[day][3] = section;
        table.SetPaintRect();
        QCOMPARE(table.BarRect(day, 3), bar);
        const TIME_SECTION &t = table.GetPlanData(false)[day][3];
        QCOMPARE(QString::asprintf("%02d:%02d:%02d-%02d:%02d:%02d", t.startHour, t.startMin,
                                   t.startSec, t.stopHour, t.stopMin, t.stopSec),
                 kept);
        // The bar picture is drawn where the bar is, and only there.
        const QImage drawn = table.grab().toImage();
        const QPoint inside = bar.width() > 0 ? bar.center() : QPoint(300, 27 + 30 * day + 15);
        QCOMPARE(drawn.pixel(inside) != empty.pixel(inside), bar.width() > 0);
        QCOMPARE(drawn.pixel(QPoint(35, 27 + 30 * day + 15)),
                 empty.pixel(QPoint(35, 27 + 30 * day + 15)));
    }

    // The stored plan as the page shows it and saves it back unchanged.
    void loadAndSaveBack_data()
    {
        QTest::addColumn<int>("packetTime");
        QTest::addColumn<int>("comboIndex");
        QTest::addColumn<int>("savedPacketTime");
        QTest::newRow("15") << 15 << 0 << 15;
        QTest::newRow("20 shows 30") << 20 << 1 << 30;
        QTest::newRow("60") << 60 << 3 << 60;
        QTest::newRow("64 leaves no choice") << 64 << -1 << 0;
    }

    void loadAndSaveBack()
    {
        QFETCH(int, packetTime);
        QFETCH(int, comboIndex);
        QFETCH(int, savedPacketTime);
        CDataCenter *store = CDataCenter::GetInstance();
        CXmlBackUpManager *plan = store->GetBackupManager();
        plan->SetPacketTime(packetTime);
        plan->AddChannel(m_lobby, 3, "Port3", 3);
        plan->AddChannel(4242, 0, "Channel0", 2); // a device no longer stored
        CXmlBackupWeek *monday = store->GetBackupPeriodManager()->AddWeek(1);
        monday->AddPeriod(0, 2, 3600, 3600);   // empty: skipped
        monday->AddPeriod(1, 2, 36050, 36080); // 10:00:50 to 10:01:20: becomes a full minute
        monday->AddPeriod(2, 2, 28800, 86400);

        CStorePlanPage page;
        QCOMPARE(page.Form()->m_cmbPlanPackettime->currentIndex(), comboIndex);
        QCOMPARE(page.Form()->m_EditAlarmPacketTime->text(), QString("1"));
        QCOMPARE(RowTexts(page), QStringList{"Lobby_4"});
        // Not drawn yet: the recomputation after loading moved its stop to 10:01:50.
        QCOMPARE(page.Table()->BarRect(1, 0), QRect(36 + 36050 * 539 / 86400, 57, 0, 30));
        QCOMPARE(page.Table()->BarRect(1, 1), QRect(215, 57, (86400 - 28800) * 539 / 86400, 30));

        QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);
        QCOMPARE(plan->GetPacketTime(), savedPacketTime);
        QCOMPARE(plan->GetLinkpackettime(), 1);
        QCOMPARE(plan->ChannelCount(), 1);
        QCOMPARE(plan->GetFirstChannel()->channeltype, 3);
        QCOMPARE(QByteArray(plan->GetFirstChannel()->Name), QByteArray("Port3"));
        const CXmlBackupWeek *saved = store->GetBackupPeriodManager()->FindWeek(1);
        QVERIFY(saved);
        QCOMPARE(saved->PeriodCount(), 2);
        QCOMPARE(saved->Periods().front()->EndTime, 36110);
    }

    // What a save writes: both files exactly, the restart question, the operation notice.
    void saveWritesThePlanFiles()
    {
        CGlobalContext::GetInstance()->m_nBackupState = 2; // timed recording on
        m_prompts->setAnswer(0);
        CStorePlanPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 2));
        QVERIFY(DoubleClickNode(page, TREE_NODE_DEVICE, m_cam, 0));
        TIME_SECTION_DAY *week = page.Table()->GetPlanData(false);
        week[0][0] = Section(8, 0, 0, 17, 30, 0);
        week[0][2] = Section(20, 0, 0, 24, 0, 0);
        week[3][1] = Section(8, 0, 0, 8, 0, 0); // empty: not written
        QSignalSpy restart(&page, &CStorePlanPage::sig_SendBackUpProgressInfo);

        QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);

        const QByteArray backup = Read(File("backup.xml"));
        const QByteArray expectedBackup =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                           "<BackupManager>\n"
                           "    <Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" "
                           "Reservetime=\"5\" Linkpackettime=\"1\" />\n"
                           "    <ChannelS>\n"
                           "        <Channel DevID=\"%1\" ChannelNo=\"2\" Name=\"Channel2\" "
                           "channeltype=\"2\" />\n"
                           "        <Channel DevID=\"%2\" ChannelNo=\"0\" Name=\"Channel0\" "
                           "channeltype=\"2\" />\n"
                           "    </ChannelS>\n"
                           "</BackupManager>\n")
                .arg(m_lobby)
                .arg(m_cam)
                .toUtf8();
        QCOMPARE(backup, expectedBackup);

        QByteArray expectedPeriods =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager>\n    <Weeks>\n";
        for (int d = 0; d < 7; ++d) {
            if (d == 0)
                expectedPeriods +=
                    "        <Week WeekNo=\"0\">\n"
                    "            <Period Status=\"2\" StartTime=\"28800\" EndTime=\"63000\" />\n"
                    "            <Period Status=\"2\" StartTime=\"72000\" EndTime=\"86400\" />\n"
                    "        </Week>\n";
            else
                expectedPeriods += "        <Week WeekNo=\"" + QByteArray::number(d) + "\" />\n";
        }
        expectedPeriods += "    </Weeks>\n</BackupManager>\n";
        QCOMPARE(Read(File("backupPeriod.xml")), expectedPeriods);

        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(m_prompts->at(0).text,
                 Tr("Tip.Restart the backup progress to use the configure?"));
        QCOMPARE(restart.count(), 0); // answered Cancel
        QCOMPARE(PostedNotices::Take(), QStringList{Tr("Tip.Edit backup configure!")});

        // Cancel returns to the saved plan; a save with no cameras writes no channel entries.
        QTest::mouseClick(page.Form()->m_btnCancel, Qt::LeftButton);
        QCOMPARE(RowTexts(page), (QStringList{"Cam_1", "Lobby_3"}));
        while (page.Form()->CameraList->count() > 0) {
            QPushButton *cross = page.Row(0)->Form()->closeBtn;
            QTRY_VERIFY(cross->isVisible());
            QTest::mouseClick(cross, Qt::LeftButton);
        }
        m_prompts->setAnswer(1);
        QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);
        QVERIFY(!Read(File("backup.xml")).contains("ChannelS"));
        QCOMPARE(restart.count(), 1);
        QCOMPARE(restart.at(0).at(0).toInt(), 4);
        CGlobalContext::GetInstance()->m_nBackupState = 0;
    }

    // The backup program records a plan only while timed recording is on. While it is off (the
    // program not started, or started or paused without it) the page says so, and where it is
    // switched on, when it is opened and in the question after a save; it follows the switch
    // while it is open.
    void timedRecordingOffIsSaid_data()
    {
        QTest::addColumn<int>("state"); // the backup program's
        QTest::addColumn<bool>("off");
        QTest::newRow("not running") << 0 << true;
        QTest::newRow("running without timed recording") << 3 << true;
        QTest::newRow("timed recording on") << 2 << false;
    }
    void timedRecordingOffIsSaid()
    {
        QFETCH(int, state);
        QFETCH(bool, off);
        CGlobalContext::GetInstance()->m_nBackupState = state;
        CBackUpControl backUp;
        CStorePlanPage page(nullptr, nullptr, &backUp);
        QVERIFY(Show(page));
        const QString notice = Tr("Storage.Timed recording is off");
        auto *label = page.findChild<QLabel *>(QStringLiteral("m_lbTimedRecordingOff"));
        QVERIFY(label);
        QCOMPARE(label->isVisible(), off);
        QCOMPARE(label->text(), notice);
        QVERIFY(!notice.startsWith(QLatin1String("Storage.")));

        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 0));
        QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);
        QCOMPARE(m_prompts->count(), 1);
        const QString question = Tr("Tip.Restart the backup progress to use the configure?");
        QCOMPARE(m_prompts->at(0).text,
                 off ? question + QStringLiteral("\n\n") + notice : question);

        CGlobalContext::GetInstance()->m_nBackupState = off ? 2 : 3;
        backUp.NotifyBackUpStatus();
        QCOMPARE(label->isVisible(), !off);
        CGlobalContext::GetInstance()->m_nBackupState = 0;
    }

    // A save the folder cannot take: one prompt and no restart question or notice; both files
    // and the store's plan stay as saved (so Cancel shows the saved plan), while the page keeps
    // the operator's edits for another try.
    void failedSaveChangesNothing()
    {
        m_prompts->setAnswer(0);
        CStorePlanPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(DoubleClickNode(page, TREE_NODE_CHANNEL, m_lobby, 2));
        QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);
        const QByteArray backup = Read(File("backup.xml"));
        const QByteArray periods = Read(File("backupPeriod.xml"));
        QVERIFY(backup.contains("Channel2"));
        m_prompts->clear();
        PostedNotices::Drop();

        QVERIFY(DoubleClickNode(page, TREE_NODE_DEVICE, m_cam, 0));
        page.Table()->GetPlanData(false)[2][0] = Section(9, 0, 0, 10, 0, 0);
        QSignalSpy restart(&page, &CStorePlanPage::sig_SendBackUpProgressInfo);
        {
            UnwritableFolder blocked(m_store.Dir());
            QVERIFY(blocked.isValid());
            m_prompts->setAnswer(1);
            QTest::mouseClick(page.Form()->m_btnSavePlan, Qt::LeftButton);
            QCOMPARE(m_prompts->count(), 1);
            QCOMPARE(m_prompts->at(0).text, Tr("Tip.Save storage plan failed!"));
            QCOMPARE(Read(blocked.Aside(QStringLiteral("backup.xml"))), backup);
            QCOMPARE(Read(blocked.Aside(QStringLiteral("backupPeriod.xml"))), periods);
        }
        QCOMPARE(restart.count(), 0);
        QCOMPARE(PostedNotices::Take(), QStringList());
        QCOMPARE(RowTexts(page), (QStringList{"Cam_1", "Lobby_3"}));
        CDataCenter *store = CDataCenter::GetInstance();
        QCOMPARE(store->GetBackupManager()->ChannelCount(), 1);
        QVERIFY(store->GetBackupPeriodManager()->FindWeek(2));
        QCOMPARE(store->GetBackupPeriodManager()->FindWeek(2)->PeriodCount(), 0);

        QTest::mouseClick(page.Form()->m_btnCancel, Qt::LeftButton);
        QCOMPARE(RowTexts(page), QStringList{"Lobby_3"});
    }
};

QTEST_MAIN(TestStorePlan)
#include "tst_gui_storeplan.moc"
