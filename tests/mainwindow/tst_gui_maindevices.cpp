// The main window's device and group operations: the store changes, the pages are told, and a
// device is logged out and in again only when its login changed - through the library that
// made the old login when the factory changed.
#include "MainWindowFixture.h"
#include "RequestSink.h"
#include "TestDeviceStore.h"

#include "app/messages/DeviceMessages.h"
#include "mainwindow/DeviceTreeWidget.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The record carries no ID: tests read the one the store assigned from the first argument of
// sig_AddDevice. Address and port are the same for each camera, so a test that adds two gives the
// second its own port. qstrncpy with sizeof cuts a long name to fit and still terminates it.
DEVICE_INFO Camera(const char *name, int factory)
{
    DEVICE_INFO d;
    qstrncpy(d.DevName, name, sizeof(d.DevName));
    qstrncpy(d.Adress, "127.0.0.1", sizeof(d.Adress));
    qstrncpy(d.UserName, "admin", sizeof(d.UserName));
    d.Port = 34571;
    d.TotalChannel = 1;
    d.DevFac = factory;
    d.OrgID = 0;
    return d;
}

} // namespace

class TestMainDevices : public QObject
{
    Q_OBJECT
    MainWindowFixture f;

private slots:
    // QtTest runs init() and cleanup() around each test function and each data row, so the three
    // login rows each get their own setUp(). A failed QVERIFY here keeps the test body from
    // running.
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void addingADeviceTellsThePagesAndLogsItIn()
    {
        // Capturing has to start before AddDevice, or the request it posts would be missed.
        RequestSink posted;
        posted.CaptureGuiRequests();
        QSignalSpy added(&f.window->Devices(), &CDeviceDirectory::sig_AddDevice);
        QCOMPARE(f.window->Devices().AddDevice(Camera("Gate", 0)), 0);
        QCOMPARE(added.count(), 1);
        // at(0).at(0) is the first argument of the first emission: the new device's id.
        const long id = added.at(0).at(0).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(posted.Matching(CMD_DEVICE_ADDED).size(), 1);
        QCOMPARE(DeviceAddedNotice::Decode(posted.Matching(CMD_DEVICE_ADDED).at(0)).deviceId,
                 int(id));
        // The same device again is refused and tells nobody.
        QCOMPARE(f.window->Devices().AddDevice(Camera("Gate", 0)), -1);
        QCOMPARE(added.count(), 1);
    }

    // Each row starts from factory 0 and port 34571 and changes one field. For "factory", 0
    // becomes 3 and the row expects one logout, one added notice and no modified notice; for
    // "port", 34571 becomes 34572 and only one modified notice is expected. The column names and
    // types must match the QFETCH lines in the test.
    void aLoginChangeLogsInAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("logouts");    // through the old factory's library
        QTest::addColumn<int>("addedAgain"); // a fresh login through the new library
        QTest::addColumn<int>("modified");   // a new login with the changed data
        QTest::newRow("name only") << "name" << 0 << 0 << 0;
        QTest::newRow("port") << "port" << 0 << 0 << 1;
        QTest::newRow("factory") << "factory" << 1 << 1 << 0;
    }
    void aLoginChangeLogsInAgain()
    {
        QFETCH(QString, change);
        QFETCH(int, logouts);
        QFETCH(int, addedAgain);
        QFETCH(int, modified);
        QCOMPARE(f.window->Devices().AddDevice(Camera("Gate", 0)), 0);
        CDeviceRef first = CDataCenter::GetInstance()->GetFirstDevice();
        QVERIFY(first);
        const long id = first->ID;
        first.reset();
        // As after a login.
        CDataCenter::GetInstance()->LockDevices();
        CDeviceRef record = CDataCenter::GetInstance()->GetDevice(id);
        // The lookup result is kept in a flag and checked after UnlockDevices(). A failing QVERIFY
        // returns from the function at once, which here would leave the devices locked.
        const bool found = bool(record);
        if (record)
            record->LoginHandle = 77;
        // The reference is dropped while the lock is still held.
        record.reset();
        CDataCenter::GetInstance()->UnlockDevices();
        QVERIFY(found);

        // Starting from a full copy of the stored record keeps the ID and leaves exactly one field
        // different, so the counts below come from that change alone.
        DEVICE_INFO changed;
        QVERIFY(CDataCenter::GetInstance()->CopyDeviceInfo(id, &changed));
        if (change == "name")
            qstrncpy(changed.DevName, "Front Gate", sizeof(changed.DevName));
        else if (change == "port")
            changed.Port = 34572;
        else
            changed.DevFac = 3;

        // This sink is created after the first AddDevice, so the notice for that add is not
        // counted in addedAgain.
        RequestSink posted;
        posted.CaptureGuiRequests();
        QSignalSpy updated(&f.window->Devices(), &CDeviceDirectory::sig_UpdateDevice);
        QCOMPARE(f.window->Devices().UpdateDevice(changed), 0);
        // The pages are told once in each row, even when only the name changed and no login
        // request is posted.
        QCOMPARE(updated.count(), 1);
        const QList<MODEL_MESSAGE> outs = posted.Matching(CMD_LOGOUT_DEVICE);
        QCOMPARE(outs.size(), logouts);
        // With no logout expected the list is empty, and at(0) on it would be out of range.
        if (logouts) {
            const LogoutDeviceNotice out = LogoutDeviceNotice::Decode(outs.at(0));
            QCOMPARE(out.factoryCode, 0);  // the old factory
            QCOMPARE(out.loginHandle, 77); // the old login
        }
        QCOMPARE(posted.Matching(CMD_DEVICE_ADDED).size(), addedAgain);
        QCOMPARE(posted.Matching(CMD_DEVICE_MODIFIED).size(), modified);
        DEVICE_INFO stored;
        QVERIFY(CDataCenter::GetInstance()->CopyDeviceInfo(id, &stored));
        QCOMPARE(stored.DevFac, changed.DevFac);
    }

    void groupsAreAddedOnceByName()
    {
        QSignalSpy added(&f.window->Devices(), &CDeviceDirectory::sig_AddGroupOrg);
        QSignalSpy removed(&f.window->Devices(), &CDeviceDirectory::sig_DelGroupOrg);
        ORG_INFO group;
        qstrncpy(group.OrgName, "Yard", sizeof(group.OrgName));
        QCOMPARE(f.window->Devices().AddGroup(&group), 0);
        ORG_INFO twin;
        qstrncpy(twin.OrgName, "Yard", sizeof(twin.OrgName));
        QCOMPARE(f.window->Devices().AddGroup(&twin), -1);
        QCOMPARE(added.count(), 1);
        // DeleteGroup needs the id the store gave the group, which the test takes from the signal.
        group.ID = int(added.at(0).at(0).toLongLong());
        QCOMPARE(f.window->Devices().DeleteGroup(group), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(CDataCenter::GetInstance()->HasGroupName("Yard"), 0);
    }

    // The device directory names devices and groups to the device tree by id: deleting either takes
    // the tree's own item away.
    void deletingTakesTheTreeItem()
    {
        auto *tree = f.window->findChild<CDeviceTreeWidget *>();
        QVERIFY(tree);
        QSignalSpy addedGroup(&f.window->Devices(), &CDeviceDirectory::sig_AddGroupOrg);
        QSignalSpy added(&f.window->Devices(), &CDeviceDirectory::sig_AddDevice);
        ORG_INFO yard;
        qstrncpy(yard.OrgName, "Yard", sizeof(yard.OrgName));
        QCOMPARE(f.window->Devices().AddGroup(&yard), 0);
        yard.ID = int(addedGroup.at(0).at(0).toLongLong());
        DEVICE_INFO gate = Camera("Gate", 0);
        gate.OrgID = yard.ID;
        DEVICE_INFO door = Camera("Door", 0);
        door.OrgID = yard.ID;
        door.Port = 34572;
        QCOMPARE(f.window->Devices().AddDevice(gate), 0);
        QCOMPARE(f.window->Devices().AddDevice(door), 0);
        gate.ID = added.at(0).at(0).toLongLong();
        door.ID = added.at(1).at(0).toLongLong();
        // The tree may get its items later, so this waits while events are processed. The door was
        // added last; once it is there, the gate can be checked without waiting.
        QTRY_VERIFY(tree->DeviceItem(door.ID));
        QVERIFY(tree->DeviceItem(gate.ID));

        f.window->Devices().DeleteDevice(gate);
        QTRY_VERIFY(!tree->DeviceItem(gate.ID));
        QVERIFY(tree->GroupItem(yard.ID)); // the door is still in it
        // The group is deleted with the door still in it, and the door's item must go too.
        QCOMPARE(f.window->Devices().DeleteGroup(yard), 0);
        QTRY_VERIFY(!tree->GroupItem(yard.ID));
        QVERIFY(!tree->DeviceItem(door.ID));
    }

    // A directory nobody gave a live-view controller (a page driven on its own) still edits the
    // store and tells the pages, also for logged-in devices, and tells the device logic nothing.
    void directoryWithoutLiveViewStillEdits()
    {
        RequestSink posted;
        posted.CaptureGuiRequests();
        // This directory is separate from the window's but edits the same CDataCenter store.
        CDeviceDirectory directory;
        QSignalSpy added(&directory, &CDeviceDirectory::sig_AddDevice);
        QSignalSpy deleted(&directory, &CDeviceDirectory::sig_DelDevice);
        QSignalSpy groupAdded(&directory, &CDeviceDirectory::sig_AddGroupOrg);
        QSignalSpy groupDeleted(&directory, &CDeviceDirectory::sig_DelGroupOrg);
        ORG_INFO yard;
        qstrncpy(yard.OrgName, "Yard", sizeof(yard.OrgName));
        QCOMPARE(directory.AddGroup(&yard), 0);
        yard.ID = int(groupAdded.at(0).at(0).toLongLong());
        DEVICE_INFO gate = Camera("Gate", 0);
        gate.OrgID = yard.ID;
        DEVICE_INFO door = Camera("Door", 0);
        door.Port = 34572;
        door.OrgID = yard.ID;
        QCOMPARE(directory.AddDevice(gate), 0);
        QCOMPARE(directory.AddDevice(door), 0);
        QCOMPARE(added.count(), 2);
        gate.ID = added.at(0).at(0).toLongLong();
        door.ID = added.at(1).at(0).toLongLong();
        // A login handle and the online state make both devices count as logged in, so the silence
        // checked at the end is not just due to there being no login.
        for (const long id : {gate.ID, door.ID}) {
            TestDeviceStore::SetLoginHandle(id, 7);
            CDataCenter::GetInstance()->SetDeviceState(id, DEVICE_STATE_ONLINE);
        }
        DEVICE_INFO renamed = TestDeviceStore::Copy(gate.ID);
        qstrncpy(renamed.UserName, "operator", sizeof(renamed.UserName));
        // A factory change is the case that makes the window's own directory post a logout and a
        // new login.
        renamed.DevFac = renamed.DevFac + 1;
        QCOMPARE(directory.UpdateDevice(renamed), 0);
        directory.DeleteDevice(renamed);
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(directory.DeleteGroup(yard), 0);
        QCOMPARE(groupDeleted.count(), 1);
        // Deleting the group also removed the door from the store, though DeleteDevice was never
        // called for it.
        QVERIFY(!CDataCenter::GetInstance()->GetDevice(door.ID));
        // The sink has been capturing since the start, so this covers the adds, the update and
        // both deletions.
        for (const int command : {int(CMD_DEVICE_ADDED), int(CMD_DEVICE_MODIFIED),
                                  int(CMD_DEVICE_DELETED), int(CMD_LOGOUT_DEVICE)})
            QVERIFY(posted.Matching(command).isEmpty());
    }
};

QTEST_MAIN(TestMainDevices)
#include "tst_gui_maindevices.moc"
