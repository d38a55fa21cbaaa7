// The local record search of the playback window on a seeded record index (StoryageInfo.db of
// the program tree): files that exist are listed in the result table, the row of a file that
// has gone is dropped from the index, searches that find nothing or cannot run say why, and
// the device tree follows the device's channel count.
#include "PlaybackFixture.h"

#include "playback/LocalRecordSearchWidget.h"
#include "playback/SearchResultFrame.h"
#include "store/RecordFileMgr.h"
#include "widgets/MyToolBox.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>

// Drives the local search page and the shared result frame through real mouse clicks, against a
// record index filled with known rows. Each test adds a device, seeds index rows with or without
// files behind them, clicks a tree node and the search button, then checks the table, labels and
// captured prompts. The dialog, store and prompts belong to the fixture, which is set up and torn
// down around every test function and data row, so the page and folder members hold only for one
// run. A device has to be added before its tree node can be looked up, and a node chosen before
// searching.
class TestLocalSearch : public QObject
{
    Q_OBJECT

private:
    PlaybackFixture f;
    CLocalRecordSearchWidget *page = nullptr;
    QString folder;

    // An indexed recording of today, from..from+10 minutes; its file is written when exists.
    QString seed(long device, int channel, QTime from, int type, bool exists, bool picture = false)
    {
        // The name is built from channel, start time and kind only, for example rec_1_100000.h264.
        // Two seeds that agree in these share one path, even when device or type differ.
        const QString path =
            folder + QStringLiteral("/rec_%1_%2.%3")
                         .arg(channel)
                         .arg(from.toString(QStringLiteral("hhmmss")), picture ? "jpg" : "h264");
        if (exists) {
            QFile file(path);
            // A failed write returns before AddRecord, so no index row is left without the file
            // the test asked for. An empty result means failure.
            if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4)
                return QString();
        }
        // QTime wraps at midnight, so a start from 23:50 on would give an end earlier than the
        // start.
        RECORD_FILE_INFO e = PlaybackFixture::entry(device, channel, from, from.addSecs(600), type);
        e.localFlag = 1;
        e.pictureFlag = picture ? 1 : 0;
        e.fileSize = 4;
        // Cuts a path longer than the field but still terminates it; the row would then name a
        // different file from the one written.
        qstrncpy(e.fileName, path.toUtf8().constData(), sizeof e.fileName);
        qstrncpy(e.address, "127.0.0.1", sizeof e.address);
        return CRecordFileManager::GetInstance()->AddRecord(e) ? path : QString();
    }
    QTreeWidget *tree() { return page->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree")); }
    void choose(QTreeWidgetItem *node)
    {
        // A failing check here leaves only this helper; the calling test runs on and still reaches
        // search().
        QVERIFY(node);
        // Scrolling comes first because the rectangle is in viewport coordinates and the click
        // must land inside the visible area. The click goes to the viewport, which is the widget
        // that receives mouse events in an item view.
        tree()->scrollToItem(node);
        const QRect rect = tree()->visualItemRect(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(tree()->currentItem(), node);
    }
    void search()
    {
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch")),
                          Qt::LeftButton);
    }
    QTableWidget *table() { return f.dlg->ResultFrame()->TableWidget(); }
    long addDevice(const char *name, int channels = 4)
    {
        const long id = f.addDevice(name, channels);
        f.dlg->slot_InsertDev(id, 1); // the main window tells both pages
        return id;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        page = f.dlg->LocalSearchPage();
        folder = f.store->RecordDir();
        QVERIFY(QDir().mkpath(folder));
        f.dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_LOCAL_SEARCH);
        // Clicks need a shown widget, so wait until the page is up before a test begins.
        QTRY_VERIFY(page->isVisible());
    }
    void cleanup()
    {
        f.tearDown();
        // The manager is a process-wide instance; releasing it after each test keeps its state
        // from reaching the next one.
        CRecordFileManager::ReleaseInstance();
    }

    void existingFilesListed()
    {
        const long gate = addDevice("Gate");
        const QString a = seed(gate, 1, QTime(10, 0), 4, true);
        const QString b = seed(gate, 1, QTime(11, 0), 4, true);
        // Index row only: no file is written for this one.
        const QString gone = seed(gate, 1, QTime(12, 0), 4, false);
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !gone.isEmpty());
        seed(gate, 2, QTime(10, 0), 4, true); // another channel

        QTreeWidgetItem *device = page->FindDeviceNode(gate);
        QVERIFY(device);
        QCOMPARE(device->childCount(), 4);
        // Child positions count from 0 like the seeded channel numbers, so child(1) is channel 1,
        // which the label further down shows as "Gate:2".
        choose(device->child(1));
        search();
        QCOMPARE(f.prompts->count(), 0);
        QTRY_VERIFY(f.dlg->ResultFrame()->isVisible());
        // Four rows were seeded: one is on channel 2 and one has no file, which leaves a and b.
        QCOMPARE(table()->rowCount(), 2);
        // The end is the 10:00:00 start plus the 600 seconds that seed() adds.
        QCOMPARE(table()->item(0, 1)->text(), QStringLiteral("10:00:00---10:10:00(4)"));
        QCOMPARE(QString::fromUtf8(f.dlg->ResultFrame()->RowEntry(1)->fileName), b);
        QCOMPARE(table()->cellWidget(0, 2)->findChildren<QToolButton *>().size(), qsizetype(1));
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
        QCOMPARE(f.dlg->ResultFrame()->findChild<QLabel *>(QStringLiteral("m_lbChannel"))->text(),
                 QStringLiteral("Gate:2"));
        // A single arg() call replaces both %1 marks, so the same day stands at each end of the
        // span.
        QCOMPARE(f.dlg->ResultFrame()->findChild<QLabel *>(QStringLiteral("m_lbTime"))->text(),
                 QStringLiteral("%1 00:00:00-%1 23:59:59").arg(day));
        QCOMPARE(f.dlg->ResultFrame()->findChild<QLabel *>(QStringLiteral("m_lbSource"))->text(),
                 QStringLiteral("Local records"));
        // This says something only because the frame itself is visible by now; a child of a hidden
        // parent reports not visible in any case.
        QVERIFY(!f.dlg->ResultFrame()
                     ->findChild<QAbstractButton *>(QStringLiteral("m_btnDownLoad"))
                     ->isVisible());

        // The absent file is not listed, but its row stays in the index: it is listed again
        // once the file is back (an unplugged disk, a folder moved aside).
        RECORD_QUERY q{};
        q.deviceId = int32_t(gate);
        q.channel = 1;
        q.recordType = 4;
        // The widest span the fields can hold, so that time excludes nothing and device, channel
        // and type decide the count.
        q.startTime = 0;
        q.endTime = 0xffffffffu;
        q.maxResults = 100;
        q.localFlag = 1;
        std::vector<RECORD_FILE_INFO> rows;
        QCOMPARE(CRecordFileManager::GetInstance()->Index()->QueryRecords(q, &rows), 3);
    }

    // A local recording plays in the active window (as playing a row of this page leaves it)
    // and the user searches local pictures: the table names them as local.
    void picturesAfterALocalRecordingAreLocal()
    {
        const long gate = addDevice("Gate");
        QVERIFY(!seed(gate, 1, QTime(10, 0), 14, true, true).isEmpty());
        // The window state must be in place before slot_onActiveWnd, and the label is checked once
        // before the search so that the later check shows the search kept it.
        PlaybackFixture::update(0, [](CPlayWndInfo &info) {
            info.m_nPlayMode = CPlayWndInfo::PLAY_LOCAL_FILE;
            info.m_nPlayStatus = 1;
        });
        f.dlg->slot_onActiveWnd(0);
        QLabel *source = f.dlg->ResultFrame()->findChild<QLabel *>(QStringLiteral("m_lbSource"));
        QCOMPARE(source->text(), QStringLiteral("Local records"));

        // The click is aimed near the left edge, at the radio indicator. The default is the
        // widget's centre, which can lie outside the clickable part of a wide radio button.
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_radioPicture")),
                          Qt::LeftButton, {}, QPoint(6, 6));
        choose(page->FindDeviceNode(gate)->child(1));
        search();
        QCOMPARE(f.prompts->count(), 0);
        QTRY_VERIFY(f.dlg->ResultFrame()->isVisible());
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(int(f.dlg->ResultFrame()->RowEntry(0)->pictureFlag), 1);
        QCOMPARE(source->text(), QStringLiteral("Local records"));
    }

    // A search that finds nothing says so, empties the table and does not bring it up; one
    // that cannot run says why.
    void searchesThatShowAMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no recording") << 0 << "No recording was found!";
        QTest::newRow("no picture") << 1 << "No picture was found!";
        QTest::newRow("empty span") << 2 << "The start time must be before the end time!";
        QTest::newRow("no channel") << 3 << "Please select a channel to search!";
    }
    void searchesThatShowAMessage()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const long gate = addDevice("Gate");
        // The page starts on type 4, so this type 3 row does not match even though channel, day
        // and file do.
        seed(gate, 0, QTime(10, 0), 3, true); // a normal recording: not what is searched
        // Puts one row in the table beforehand; without it the final count of 0 would also pass if
        // the search never cleared anything. The entries pointer refers to the local vector, which
        // lives until the test ends.
        Zelm_Record_Result_Info earlier{};
        std::vector<RECORD_FILE_INFO> rows{
            PlaybackFixture::entry(gate, 0, QTime(1, 0), QTime(2, 0), 4)};
        rows[0].localFlag = 1;
        earlier.total = 1;
        earlier.entries = rows.data();
        f.dlg->ResultFrame()->slot_InsertRecords(earlier);
        QCOMPARE(table()->rowCount(), 1);

        if (kind == 1)
            QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_radioPicture")),
                              Qt::LeftButton, {}, QPoint(6, 6));
        if (kind == 2) {
            // Equal times already count as an empty span: 10:00 to 10:00 is refused.
            page->findChild<QTimeEdit *>(QStringLiteral("m_timeBeg"))->setTime(QTime(10, 0));
            page->findChild<QTimeEdit *>(QStringLiteral("m_timeEnd"))->setTime(QTime(10, 0));
        }
        // The device node is a valid selection in the tree but names no channel.
        choose(kind == 3 ? page->FindDeviceNode(gate) : page->FindDeviceNode(gate)->child(0));
        search();
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, message);
        // Holds for the refused searches too: kinds 2 and 3 also clear the earlier row.
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(!f.dlg->ResultFrame()->isVisible());
    }

    void typeLists()
    {
        QComboBox *types = page->findChild<QComboBox *>(QStringLiteral("m_cmbsearchtype"));
        QCOMPARE(types->count(), 4);
        QCOMPARE(types->currentText(), QStringLiteral("Manual"));
        QCOMPARE(page->RecordType(), 4);
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_radioPicture")),
                          Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(types->count(), 3);
        QCOMPARE(types->currentText(), QStringLiteral("Manual"));
        QCOMPARE(page->RecordType(), 14);
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_radioRecord")),
                          Qt::LeftButton, {}, QPoint(6, 6));
        QCOMPARE(types->count(), 4);
        // Going back to recordings selects Normal, type 3, and not the Manual entry the page
        // started with. A test that toggles the radio buttons and returns therefore searches
        // another type than a fresh page does.
        QCOMPARE(types->currentText(), QStringLiteral("Normal"));
        QCOMPARE(page->RecordType(), 3);
    }

    // Channels follow the device's count; removing the device takes its node.
    void deviceUpdates()
    {
        const long gate = addDevice("Gate");
        QTreeWidgetItem *device = page->FindDeviceNode(gate);
        QCOMPARE(device->child(3)->text(0), QStringLiteral("Channel4"));
        // Kept to compare by address later: the update has to keep the nodes of remaining
        // channels, not rebuild them.
        QTreeWidgetItem *first = device->child(0);
        {
            // The shared device record is changed only between lock and unlock. No check macro
            // belongs in between, as a failure would return with the lock still held. The lock is
            // given up before the dialog is told to update.
            CDataCenter::GetInstance()->LockDevices();
            const CDeviceRef info = CDataCenter::GetInstance()->GetDevice(gate);
            info->TotalChannel = 2;
            qstrncpy(info->DevName, "Gate 2", sizeof info->DevName);
            CDataCenter::GetInstance()->UnlockDevices();
        }
        f.dlg->slot_UpDateDevice(gate);
        QCOMPARE(device->text(0), QStringLiteral("Gate 2"));
        QCOMPARE(device->childCount(), 2);
        QCOMPARE(device->child(0), first);
        f.dlg->slot_DelGroupDev(gate, f.store->Root(), 2);
        // The earlier node pointers are not used from here on, since the device's node has left
        // the tree; the root stays.
        QVERIFY(!page->FindDeviceNode(gate));
        QVERIFY(page->RootNode());
    }
};

QTEST_MAIN(TestLocalSearch)
#include "tst_gui_pb_localsearch.moc"
