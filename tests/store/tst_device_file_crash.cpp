// A device or group change that the store reported as done survives the program being killed
// right after it: a child process loads the user's data, makes the change and is killed with
// SIGKILL two seconds later (before the background saver's 30-second pass); the next load has it.
#include "store/DataCenter.h"
#include "PromptRecorder.h"
#include "TempProgramTree.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

#include <signal.h>

namespace {

// Its presence in the environment makes main() take the child's role, and its value is the name of
// the change to make, the same text as the "change" column of the test data.
const char kChangeVariable[] = "CORVANE_DEVICE_FILE_CHANGE";

// Root (0) > Yard (1) with the device "gate" (2); the next id is 3.
const char kDataXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<GlobalID ID=\"3\" />\n"
    "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\"><Org ID=\"1\" OrgID=\"0\" "
    "OrgName=\"Yard\" /></Org></OrgInfo>\n"
    "<DeviceInfo><Device ID=\"2\" bIp=\"0\" MAC=\"\" DevName=\"gate\" Adress=\"127.0.0.2\" "
    "Port=\"34567\" UserName=\"admin\" PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" "
    "AlarmChannel=\"0\" DevFac=\"0\" DevType=\"1\" OrgID=\"1\" /></DeviceInfo>\n";

// The position in the list is not passed in, so the store keeps it: finish one walk before
// starting another. The names come back in the store's order, which the test compares as it is.
QStringList DeviceNames(CDataCenter *store)
{
    QStringList names;
    for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice())
        names << QString::fromUtf8(d->DevName);
    return names;
}

// A result of 0 means that org was filled in; the first other value ends the walk, so a store
// without groups gives an empty list.
QStringList GroupNames(CDataCenter *store)
{
    QStringList names;
    ORG_INFO org;
    for (int r = store->GetFirstGroup(&org); r == 0; r = store->GetNextGroup(&org))
        names << QString::fromUtf8(org.OrgName);
    return names;
}

// The child: the administrator's data loaded as at a login (the saver thread running), one
// change made through the store, its result written out, then it waits to be killed.
int MakeChangeAndWait(const QByteArray &change, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CDataCenter *store = CDataCenter::GetInstance();
    // Leaving here prints no result line, so the parent's wait for output fails instead of taking
    // the change as done.
    if (!store->SetCurrentUser(QStringLiteral("admin")))
        return 2;
    store->LoadAll();
    // Stays -1 when the change has an unknown name or the device to edit cannot be copied, so the
    // parent sees "result -1" and fails at its comparison.
    int result = -1;
    if (change == "add device") {
        DEVICE_INFO d;
        qstrncpy(d.DevName, "new cam", sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.9", sizeof d.Adress);
        d.Port = 34567;
        d.OrgID = 0;
        // AddDevice() and AddGroup() give a positive id on success, while the other calls give 0.
        // Both are brought to 0 here so that the parent compares one text for every change.
        result = store->AddDevice(&d) > 0 ? 0 : -1;
    } else if (change == "edit device") {
        DEVICE_INFO d;
        // Starting from a copy of the stored record keeps its other fields as they were; only the
        // name differs when it is handed back.
        if (store->CopyDeviceInfo(2, &d)) {
            qstrncpy(d.DevName, "renamed", sizeof d.DevName);
            result = store->UpdateDevice(2, &d);
        }
    } else if (change == "delete device") {
        result = store->DeleteDevice(2);
    } else if (change == "add group") {
        ORG_INFO org;
        org.OrgID = 0;
        qstrncpy(org.OrgName, "North", sizeof org.OrgName);
        result = store->AddGroup(&org) > 0 ? 0 : -1;
    } else if (change == "delete group") {
        result = store->DeleteGroup(1, true);
    }
    std::printf("result %d\n", result);
    // Standard output is a pipe here and therefore buffered in blocks: without the flush the line
    // would stay in this process and the parent would wait its 30 seconds for nothing.
    std::fflush(stdout);
    // Never returns, so no destructor and no code at a normal exit gets a chance to write the
    // change to disk.
    for (;;)
        QThread::sleep(1);
}

} // namespace

class TestDeviceFileCrash : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the change to ask of the child and the device and group names expected after
    // the reload, in the store's order: "new cam" follows "gate", and "North" follows "Yard".
    void confirmedChangeSurvivesAKill_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("add device")
            << "add device" << QStringList{"gate", "new cam"} << QStringList{"Root", "Yard"};
        QTest::newRow("edit device")
            << "edit device" << QStringList{"renamed"} << QStringList{"Root", "Yard"};
        QTest::newRow("delete device")
            << "delete device" << QStringList() << QStringList{"Root", "Yard"};
        QTest::newRow("add group")
            << "add group" << QStringList{"gate"} << QStringList{"Root", "Yard", "North"};
        // Device "gate" belongs to group 1, so deleting that group is expected to take the device
        // with it and leave only "Root".
        QTest::newRow("delete group") << "delete group" << QStringList() << QStringList{"Root"};
    }
    void confirmedChangeSurvivesAKill()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, groups);
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        // Must be on disk before the child starts, because the child loads it and refers to its
        // ids 1 and 2.
        QVERIFY(tree.writeFile(QStringLiteral("User/admin/data.xml"), kDataXml));

        QProcess child;
        // The environment set on a QProcess replaces the inherited one, so it starts as a copy of
        // this process's own and gains one variable.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChangeVariable), change);
        child.setProcessEnvironment(env);
        // The child's error messages go to the test's own error output, which leaves its standard
        // output with the result line alone.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("result 0"));
        QThread::sleep(2);
        ::kill(child.processId(), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        // A crash exit shows that the signal ended the child; a child that had returned by itself
        // would report a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        PromptRecorder prompts(1);
        // The store in this process is first used after the child is dead, so what it holds can
        // only come from the files.
        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();
        QCOMPARE(DeviceNames(store), devices);
        QCOMPARE(GroupNames(store), groups);
        // The next row has a new tree, so its GetInstance() must not find the data of this one.
        CDataCenter::ReleaseInstance();
    }
};

// A hand-written main() is needed because the role is chosen before the tests run. The check comes
// ahead of QCoreApplication, since the child creates its own and a process may have only one at a
// time.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChangeVariable))
        return MakeChangeAndWait(qgetenv(kChangeVariable), argc, argv);
    QCoreApplication app(argc, argv);
    TestDeviceFileCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_device_file_crash.moc"
