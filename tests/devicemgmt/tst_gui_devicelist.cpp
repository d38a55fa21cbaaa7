// The managed-device list of the device management page: the rows for the whole store and for
// a chosen group, editing and deleting the selected device through the main window, and the
// operation-log line of a delete.
#include "DeviceManageFixture.h"
#include "PromptRecorder.h"
#include "RequestSink.h"
#include "SqliteRows.h"

#include "alarm/AlarmRegistration.h"
#include "app/messages/DeviceMessages.h"
#include "devicemgmt/DeviceAddPage.h"
#include "widgets/PictureButton.h"

#include <QSignalSpy>
#include <QTableWidget>

// Checks the device table and its edit and delete buttons against a store seeded with groups and
// one device of each awkward kind. A test creates the page on the fixture's main window, chooses a
// group to fill the table, clicks a row and then a button. What follows is read at several ends:
// the prompt, the directory's signal, the queued log lines, the posted requests and the store.
// Init stops the window's message thread so that log lines stay readable, and the last test builds
// a window of its own with the alarm pages.
class TestDeviceList : public QObject
{
    Q_OBJECT
    DeviceManageFixture f;
    // Group ids given by the store in Seed(). They are known only after init(), so the data
    // functions use group names instead.
    int m_yard = 0, m_gate = 0, m_north = 0, m_south = 0;
    long m_named = 0, m_unnamed = 0, m_otherModel = 0, m_unknownFactory = 0, m_orphan = 0;

    // Root > Yard > Gate, Root > North; one device each of the kinds the list must tell apart.
    void Seed()
    {
        // Factory 0 is named by a language key, which the list shows translated; the name of
        // factory 3 is plain text and appears as it is.
        f.AddFactory(0, "Dev.Ovrel");
        f.AddFactory(3, "Zelm NVR");
        m_yard = f.AddGroup("Yard", 0);
        m_gate = f.AddGroup("Gate", m_yard);
        m_north = f.AddGroup("North", 0);
        m_named = f.AddDevice(f.Device("Yard cam", "127.0.0.11", 34567, m_yard, 0, 2));
        // Without a name the list shows the address in the name column too.
        m_unnamed = f.AddDevice(f.Device("", "127.0.0.12", 34567, m_gate, 0, 3));
        m_otherModel = f.AddDevice(f.Device("Recorder", "127.0.0.13", 37777, m_north, 3, 7));
        // Factory 42 is not in the store. The list is expected to show the name of factory 0 for
        // it, and group 0 is the root.
        m_unknownFactory = f.AddDevice(f.Device("Stranger", "127.0.0.14", 8000, 0, 42, 4));
        m_orphan = f.AddDevice(f.Device("Orphan", "127.0.0.15", 34567, m_north));
        // The MAC / serial column: a device that the LAN search brought in keeps its MAC, one
        // reached by serial number keeps the serial number in the same field.
        m_south = f.AddGroup("South", 0);
        DEVICE_INFO withMac = f.Device("Door cam", "127.0.0.16", 34567, m_south, 0, 2);
        qstrncpy(withMac.MAC, "02:5e:de:00:00:16", sizeof withMac.MAC);
        f.AddDevice(withMac);
        DEVICE_INFO bySerial = f.Device("Remote NVR", "", 0, m_south, 0, 4, LOGIN_TYPE_SERIAL);
        qstrncpy(bySerial.MAC, "SN0000A17", sizeof bySerial.MAC);
        f.AddDevice(bySerial);
        // Its group vanished from the store behind the device's back (a hand-edited file).
        DEVICE_INFO orphan;
        QVERIFY(f.Store()->CopyDeviceInfo(m_orphan, &orphan));
        orphan.OrgID = 999;
        // The device was added to North first and is now moved to group 999, which Seed() does not
        // create. From here on no group, not even the root, lists it.
        QCOMPARE(f.Store()->UpdateDevice(m_orphan, &orphan), 0);
    }

    // What the delete button asks: the device goes, and its alarm log with it.
    static QString DeleteQuestion()
    {
        return DeviceManageFixture::Tr("Tip.Are you sure to delete the device?") +
               QLatin1Char('\n') +
               DeviceManageFixture::Tr("Tip.The device's alarm log is deleted with it.");
    }

    // The cells of one row from left to right. item() returns null for a cell that was never set;
    // it is read as an empty text so that the number of cells stays the same.
    static QStringList Row(QTableWidget *table, int row)
    {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(row, c) ? table->item(row, c)->text() : QString());
        return cells;
    }

    // An item view takes mouse events on its viewport, and visualItemRect() gives viewport
    // coordinates, so the click goes there and not to the table itself. The row needs an item in
    // column 1.
    void ClickRow(QTableWidget *table, int row)
    {
        const QRect cell = table->visualItemRect(table->item(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        // The log lines stay in the inbox for the test to read.
        f.window->StopMessageThread();
        Seed();
        // Drops the lines that seeding may have caused, so that a test sees its own alone.
        DeviceManageFixture::TakeLogLines();
    }
    void cleanup() { f.tearDown(); }

    void listsTheDevicesOfTheChosenGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>(
            "rows"); // one "name|model|type|address|port|mac|group" per row
        // Keys: the language table is read once the first test has started.
        const QString ovrel = "Dev.Ovrel";
        const QString zelm = QStringLiteral("Zelm NVR");
        const QString ipc = "Dev.IPC";
        const QString ipc6000 = "Dev.IPC6000";
        const QString dvr = "Dev.DVR";
        const QString nvr = "Dev.NVR";
        const QString yardCam = "Yard cam|" + ovrel + "|" + ipc + "|127.0.0.11|34567||Yard";
        const QString unnamed = "127.0.0.12|" + ovrel + "|" + ipc6000 + "|127.0.0.12|34567||Gate";
        const QString recorder = "Recorder|" + zelm + "|" + dvr + "|127.0.0.13|37777||North";
        const QString stranger = "Stranger|" + ovrel + "|" + nvr + "|127.0.0.14|8000||<root>";
        const QString doorCam =
            "Door cam|" + ovrel + "|" + ipc + "|127.0.0.16|34567|02:5e:de:00:00:16|South";
        // A device reached by serial number has no address and port 0; its number stands in the
        // MAC column.
        const QString remoteNvr = "Remote NVR|" + ovrel + "|" + nvr + "||0|SN0000A17|South";
        // Six rows for seven seeded devices: the orphan is left out even of the full list.
        QTest::newRow("every device, store order")
            << "root" << QStringList{yardCam, unnamed, recorder, stranger, doorCam, remoteNvr};
        QTest::newRow("group first, then its sub-groups")
            << "Yard" << QStringList{yardCam, unnamed};
        QTest::newRow("leaf group") << "Gate" << QStringList{unnamed};
        // North was the orphan's group before its record was changed, so this shows that the list
        // follows the current record.
        QTest::newRow("the orphan is nowhere") << "North" << QStringList{recorder};
        QTest::newRow("MAC, or the serial number") << "South" << QStringList{doorCam, remoteNvr};
    }
    void listsTheDevicesOfTheChosenGroup()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, rows);
        // The root's name is the one the first-run tree gives it.
        ORG_INFO root;
        QCOMPARE(f.Store()->GetGroup(0, &root), 0);
        rows.replaceInStrings(QStringLiteral("<root>"), QString::fromUtf8(root.OrgName));
        for (QString &row : rows) {
            // split() keeps empty parts, so a row without a MAC still has all its cells after the
            // keys are translated and joined again.
            QStringList cells = row.split('|');
            for (QString &cell : cells)
                if (cell.startsWith(QLatin1String("Dev.")))
                    cell = DeviceManageFixture::Tr(cell.toUtf8().constData());
            row = cells.join('|');
        }

        CDeviceAddPage page(nullptr, f.window->ContextForPages());
        page.OnPageSwitch(0);
        const QMap<QString, int> ids{{"root", 0},
                                     {"Yard", m_yard},
                                     {"Gate", m_gate},
                                     {"North", m_north},
                                     {"South", m_south}};
        // value() gives 0 for a name that is not in the map, which is the root. A new group in the
        // data rows must be added to the map, or the test would silently look at the whole store.
        page.slot_selOrg(ulong(ids.value(group)));
        QTableWidget *table = page.DeviceTable();
        QStringList shown;
        for (int r = 0; r < table->rowCount(); ++r)
            shown << Row(table, r).join('|');
        // Compares content and order: "Yard" must give its own device first and then the one in
        // Gate.
        QCOMPARE(shown, rows);
        // Every row finds its device by the id it carries.
        for (int r = 0; r < table->rowCount(); ++r)
            QVERIFY(table->item(r, 0)->data(CDeviceAddPage::kDeviceIdRole).toLongLong() > 0);
    }

    void deleteLogsOnceAndLogsTheDeviceOut_data()
    {
        QTest::addColumn<int>("loginType");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("logKey"); // the line is its text and what reaches the device
        QTest::addColumn<QString>("shown");
        QTest::newRow("address") << int(LOGIN_TYPE_IP) << "127.0.0.31"
                                 << ""
                                 << "Tip.Del device,Ip:"
                                 << "127.0.0.31";
        QTest::newRow("cloud id") << int(LOGIN_TYPE_CLOUD_ID) << "CLOUD0042"
                                  << ""
                                  << "Tip.Del device,CloudID:"
                                  << "CLOUD0042";
        QTest::newRow("domain name") << int(LOGIN_TYPE_DOMAIN) << "cam.localhost"
                                     << ""
                                     << "Tip.Del device,Domain:"
                                     << "cam.localhost";
        // The address is empty, so the log line has to take the serial number from MAC.
        QTest::newRow("serial number") << int(LOGIN_TYPE_SERIAL) << ""
                                       << "SN-0077"
                                       << "Tip.Del device,Serial:"
                                       << "SN-0077";
        QTest::newRow("tunnel") << int(LOGIN_TYPE_TUNNEL) << "TUN0042"
                                << ""
                                << "Tip.Del device,Tunnel:"
                                << "TUN0042";
        QTest::newRow("port mapping") << int(LOGIN_TYPE_PORT_MAPPING) << "MAP0042"
                                      << ""
                                      << "Tip.Del device,PortMapping:"
                                      << "MAP0042";
    }
    void deleteLogsOnceAndLogsTheDeviceOut()
    {
        QFETCH(int, loginType);
        QFETCH(QString, address);
        QFETCH(QString, mac);
        QFETCH(QString, logKey);
        QFETCH(QString, shown);
        const QString log = DeviceManageFixture::Tr(logKey.toUtf8().constData()) + shown;
        QVERIFY(log != shown); // the key has its English text
        DEVICE_INFO doomed =
            f.Device("Doomed", address.toUtf8().constData(), 34567, m_north, 0, 1, loginType);
        qstrncpy(doomed.MAC, mac.toUtf8().constData(), sizeof doomed.MAC);
        const long id = f.AddDevice(doomed);
        QVERIFY(id > 0);
        // Gives the device a login handle before the delete, so that there is a session to log
        // out.
        TestDeviceStoreLogin(id, 55);

        CDeviceAddPage page(nullptr, f.window->ContextForPages());
        page.resize(800, 570);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.slot_selOrg(ulong(m_north));
        QTableWidget *table = page.DeviceTable();
        // North holds "Recorder" and the new device, which was added later and is therefore row 1.
        QCOMPARE(table->rowCount(), 2);
        ClickRow(table, 1);

        // The sink, the spy and the recorder all have to be in place before the click, because the
        // prompt, the signal and the request happen during it.
        RequestSink posted;
        posted.CaptureGuiRequests();
        QSignalSpy deleted(&f.window->Devices(), &CDeviceDirectory::sig_DelDevice);
        PromptRecorder prompts(1);
        QTest::mouseClick(page.findChild<CPictureButton *>("m_btnDel"), Qt::LeftButton);

        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, DeleteQuestion());
        // One signal for one delete, and its first argument is the device id.
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(0).toLongLong(), qlonglong(id));
        QCOMPARE(DeviceManageFixture::TakeLogLines(), QStringList{log});
        const QList<MODEL_MESSAGE> logouts = posted.Matching(CMD_LOGOUT_DEVICE);
        QCOMPARE(logouts.size(), 1);
        // The notice carries the login handle itself, 55 here. The receiver could not look it up,
        // since the device is gone from the store, as checked below.
        const LogoutDeviceNotice logout = LogoutDeviceNotice::Decode(logouts.at(0));
        QCOMPARE(logout.deviceId, int(id));
        QCOMPARE(logout.loginHandle, 55);
        DEVICE_INFO gone;
        QVERIFY(!f.Store()->CopyDeviceInfo(id, &gone));
        // The table is refilled and the same row index is selected again.
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Recorder"));
    }

    void cancelledDeleteKeepsTheDevice()
    {
        CDeviceAddPage page(nullptr, f.window->ContextForPages());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.slot_selOrg(ulong(m_north));
        ClickRow(page.DeviceTable(), 0);
        QSignalSpy deleted(&f.window->Devices(), &CDeviceDirectory::sig_DelDevice);
        // The argument is the answer to the prompt: 0 cancels, 1 accepts.
        PromptRecorder prompts(0);
        QTest::mouseClick(page.findChild<CPictureButton *>("m_btnDel"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(deleted.count(), 0);
        QVERIFY(DeviceManageFixture::TakeLogLines().isEmpty());
        QCOMPARE(page.DeviceTable()->rowCount(), 1);
        // A cancelled delete must not refill the table in a way that loses the selection.
        QCOMPARE(page.DeviceTable()->currentRow(), 0);
    }

    void withoutSelectionEditAsksAndDeleteIsSilent()
    {
        CDeviceAddPage page(nullptr, f.window->ContextForPages());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.OnPageSwitch(0);
        // One recorder covers both clicks. The single prompt asks for a selection, so the other
        // button stayed silent.
        PromptRecorder prompts(1);
        QTest::mouseClick(page.findChild<CPictureButton *>("m_btnEdit"), Qt::LeftButton);
        QTest::mouseClick(page.findChild<CPictureButton *>("m_btnDel"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, DeviceManageFixture::Tr("Tip.Please select a device!"));
        QCOMPARE(prompts.at(0).title, DeviceManageFixture::Tr("System.Prompt"));
    }

    // The same page object is switched to 1 and back, so the buttons must also return. The page
    // has to be shown first, as children of a hidden page never count as visible.
    void pageSwitchOneHidesModifyAndDelete()
    {
        CDeviceAddPage page(nullptr, f.window->ContextForPages());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *edit = page.findChild<CPictureButton *>("m_btnEdit");
        auto *del = page.findChild<CPictureButton *>("m_btnDel");
        page.OnPageSwitch(1);
        QVERIFY(!edit->isVisible() && !del->isVisible());
        page.OnPageSwitch(0);
        QVERIFY(edit->isVisible() && del->isVisible());
    }

    // The delete prompt says that the device's alarm log goes with it, and so it is: after OK
    // the log holds no entry of the device (the other devices' entries stay); after Cancel
    // everything stays. Runs last: it gives the window the alarm list the program has.
    void deleteSaysTheAlarmLogGoes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("cancel") << 0;
        QTest::newRow("ok") << 1;
    }
    void deleteSaysTheAlarmLogGoes()
    {
        QFETCH(int, answer);
        // The window made by init() has no alarm list. It is destroyed before the pages are
        // registered, so the new window is created with them; its message thread has to be stopped
        // again.
        f.window.reset();
        RegisterAlarmPages();
        f.window = MainWindowFixture::bareWindow();
        f.window->StopMessageThread();
        // One log entry each for a device that is deleted and one that is not. Without the second,
        // clearing the whole log would pass as well.
        for (long device : {m_otherModel, m_orphan}) {
            NOTICE_INFO alarm{};
            alarm.device = int32_t(device);
            alarm.alarmType = 1;
            alarm.time = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)).toSecsSinceEpoch();
            QVERIFY(f.Store()->GetProcessInfoDB()->InsertAlarmLog(alarm));
        }
        CDeviceAddPage page(nullptr, f.window->ContextForPages());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.slot_selOrg(ulong(m_north));
        ClickRow(page.DeviceTable(), 0); // "Recorder"
        PromptRecorder prompts(answer);
        QTest::mouseClick(page.findChild<CPictureButton *>("m_btnDel"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, DeleteQuestion());
        QCOMPARE(prompts.at(0).kind, PromptQuestion);
        // The expected rows of the query, one column each. The entry of the other device is left
        // in both cases.
        QList<QVariantList> left{{qlonglong(m_orphan)}};
        // Put in front because the query sorts by device id and this device was added before the
        // orphan.
        if (answer == 0)
            left.prepend({qlonglong(m_otherModel)});
        // Reads the database file directly, so the result does not depend on what the program
        // holds in memory.
        QCOMPARE(SqliteRows(f.tree->path("User/ProcessInfo.db"),
                            QStringLiteral("SELECT devID FROM adminalarm ORDER BY devID")),
                 left);
    }

private:
    // Sets the handle on the store's own device and not on a copy, so the store is locked
    // meanwhile. The id must exist, as the pointer is used unchecked. It stands outside the
    // private slots, otherwise QtTest would take it for a test.
    void TestDeviceStoreLogin(long id, int handle)
    {
        f.Store()->LockDevices();
        f.Store()->GetDevice(id)->LoginHandle = handle;
        f.Store()->UnlockDevices();
    }
};

// Runs the private slots in the order they are declared, which is what keeps the test that swaps
// the window at the end.
QTEST_MAIN(TestDeviceList)
#include "tst_gui_devicelist.moc"
