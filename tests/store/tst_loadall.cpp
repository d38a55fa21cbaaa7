// Loading a user's data after the login: the administrator's own tree and devices, another
// user's devices through the administrator's file, a log database that cannot open, a second
// load that duplicates nothing, and a group tree that would never end.
#include "store/DataCenter.h"
#include "app/InitLanguage.h"
#include "PromptRecorder.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QtTest>

#include <memory>

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks into the database file through a connection with its own name, apart from any the store
// has open. A file that does not open gives an empty list.
QStringList Tables(const QString &file)
{
    QStringList tables;
    {
        // The inner block destroys this handle before removeDatabase() is called; Qt warns that
        // the connection is still in use if a QSqlDatabase for it is alive then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("tst_loadall_check"));
        db.setDatabaseName(file);
        if (db.open())
            tables = db.tables();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_loadall_check"));
    return tables;
}

// Gives the ids in the store's own order, which the tests rely on: the tree root > (A > A1, B) is
// expected as root, A, B, A1, level by level and not branch by branch.
QList<int> GroupIds(CDataCenter *store)
{
    QList<int> ids;
    ORG_INFO org;
    for (int r = store->GetFirstGroup(&org); r == 0; r = store->GetNextGroup(&org))
        ids << org.ID;
    return ids;
}

// Like the group walk, this uses a position kept by the store, so it must run to its end before
// another device walk begins.
QList<long> DeviceIds(CDataCenter *store)
{
    QList<long> ids;
    for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice()) {
        ids << d->ID;
    }
    return ids;
}

// The single -1 stands for a group that is not found, which keeps that case apart from a group
// without sub-groups, whose list is empty.
std::vector<int> Children(CDataCenter *store, int id)
{
    ORG_INFO org;
    return store->GetGroup(id, &org) == 0 ? org.Children : std::vector<int>{-1};
}

} // namespace

// Every test works on files in a temporary tree of its own: it writes them first, then takes the
// store, sets the user and calls LoadAll(). The store is a single shared instance, so it has to be
// released before a test can act as a new start of the program.
class TestLoadAll : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can make a new tree for each test and cleanup() can choose
    // the moment it goes away.
    std::unique_ptr<TempProgramTree> m_tree;
    // Ids handed out while building the administrator's data.xml.
    int m_root = 0, m_a = 0, m_b = 0, m_a1 = 0;
    long m_dev1 = 0, m_dev2 = 0;

    // Valid only between init() and cleanup(), while m_tree is set.
    QString UserFile(const QString &user, const char *name) const
    {
        return m_tree->path(QStringLiteral("User/%1/%2").arg(user, QLatin1String(name)));
    }
    // The administrator's data.xml: root > (A > A1, B), a device on the root and one on A1; an
    // alarm-linkage file and a Config.ini beside it.
    void BuildAdmin();
    // The devices argument is raw XML placed inside the DeviceInfo element. Group 40 is there to
    // be ignored: the tests for bob expect either the administrator's groups or none, never this
    // one.
    void WriteBobFile(const QByteArray &devices)
    {
        QVERIFY(m_tree->writeFile(
            QStringLiteral("User/bob/data.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"50\" />\n"
            "<OrgInfo><Org ID=\"40\" OrgID=\"40\" OrgName=\"bob's own\" "
            "/></OrgInfo>\n<DeviceInfo>" +
                devices + "</DeviceInfo>\n"));
    }

private slots:
    // Qt Test calls init() and cleanup() around every test function, and around every row of those
    // that have a _data() function, so rows do not see each other's files.
    void init();
    void cleanup();

    void administrator();
    void plainUserGetsAdministratorsRecords();
    void plainUserWithoutAdministrator();
    void databaseFailureShownOnce();
    void noUserLoadsNothing();
    void groupLoopInFileEnds();
    void newIdsNeverReuseOnes_data();
    void newIdsNeverReuseOnes();
    void idsOtherFilesNameAreNotGivenAgain_data();
    void idsOtherFilesNameAreNotGivenAgain();
};

void TestLoadAll::init()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
}

// The store goes first because its saver thread and its database work inside the tree. Qt Test
// also calls this after a failed check, so an early return from a test does not leave its store to
// the next one.
void TestLoadAll::cleanup()
{
    CDataCenter::ReleaseInstance();
    m_tree.reset();
}

// Has the store itself write the administrator's files, so that ids and format are the ones it
// really produces, then releases it. Store pointers taken before this call are no longer valid; a
// test calls GetInstance() again and loads what is on disk.
void TestLoadAll::BuildAdmin()
{
    QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("User/admin"))));
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    XMLDeviceInfo *file = store->GetUserDeviceFile();
    // LoadAll() is not used while building, so the file is switched by hand to whole device
    // records; a plain user's file holds ids only.
    file->SetFullRecords(true);
    // There is no data.xml in the new folder yet, so the load is expected to fail with -102. The
    // records added below are the first ones.
    QCOMPARE(file->LoadFile(UserFile("admin", "data.xml").toUtf8().constData()), -102);
    // Returns the new group's id, which later calls pass as the parent, so a parent has to be
    // added before its sub-groups.
    auto group = [store](int parent, const char *name) {
        ORG_INFO org;
        org.OrgID = parent;
        qstrncpy(org.OrgName, name, sizeof org.OrgName);
        return store->AddGroup(&org);
    };
    // The new device's id is the result, converted to long to match the members it is kept in.
    auto device = [store](int group, const char *name, const char *address) {
        DEVICE_INFO d;
        d.OrgID = group;
        d.Port = 8000;
        d.DevFac = 1;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, address, sizeof d.Adress);
        return long(store->AddDevice(&d));
    };
    // The order of these calls is the order the tests later expect: A before B among the root's
    // children, and "gate" before "hall" among the devices.
    m_root = group(0, "root");
    m_a = group(m_root, "A");
    m_b = group(m_root, "B");
    m_a1 = group(m_a, "A1");
    m_dev1 = device(m_root, "gate", "10.0.0.1");
    m_dev2 = device(m_a1, "hall", "10.0.0.2");
    // The ids are checked here because a failed add would otherwise show up only later, as a
    // puzzling difference in a list.
    QVERIFY(m_root > 0 && m_a1 > 0 && m_dev1 > 0 && m_dev2 > 0);
    CAlarmLinkConfig *link = store->GetAlarmLinkConfig();
    // administrator() looks this entry up again by the same three values.
    link->AddEntry(uint32_t(m_dev1), 0, 0)->AddPolicy(ALARM_LINK_MOTION);
    // Both files are saved before the release, since the tests see nothing of this store but what
    // it wrote.
    QCOMPARE(store->SaveAlarmLink(), 0);
    QCOMPARE(store->SaveDeviceFile(), 0);
    CDataCenter::ReleaseInstance();
    // The 5 comes back as alarmLogDays in the tests that load the administrator, which shows that
    // this file was read.
    QVERIFY(m_tree->writeFile(QStringLiteral("User/admin/Config.ini"),
                              "[Others]\nAlarmLogSaveTime=5\n"));
    // Confirms that the linkage entry reached the disk, so a later failed lookup points to loading
    // and not to saving.
    QVERIFY(ReadAll(UserFile("admin", "alarmlink.xml")).contains("<AlarmDevice"));
}

void TestLoadAll::administrator()
{
    BuildAdmin();
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    // The capital letter is deliberate: the folder is "admin", and the data and the table names
    // checked below must be found under that spelling.
    QVERIFY(store->SetCurrentUser(QStringLiteral("Admin")));
    // The second round loads into a store that is already full. A load that appended would show
    // the groups and devices twice and an entry count of 2.
    for (int round = 0; round < 2; ++round) {
        store->LoadAll();
        // A1 comes last although its parent A is second, because the groups are listed level by
        // level.
        QCOMPARE(GroupIds(store), (QList<int>{m_root, m_a, m_b, m_a1}));
        QCOMPARE(Children(store, m_root), (std::vector<int>{m_a, m_b}));
        QCOMPARE(Children(store, m_a), std::vector<int>{m_a1});
        QCOMPARE(Children(store, m_a1), std::vector<int>{});
        QCOMPARE(DeviceIds(store), (QList<long>{m_dev1, m_dev2}));
        {
            // The reference counts as a use for as long as it lives. The block around it ends that
            // use before the next round loads again, so the count of 2 holds in both rounds.
            const CDeviceRef gate = store->GetDevice(m_dev1);
            QVERIFY(gate);
            QCOMPARE(QByteArray(gate->DevName), QByteArray("gate"));
            QCOMPARE(gate->UseCount.load(), 2); // the store's own use and this lookup
        }

        // The lock is held over both reads, so the lookup and the count describe the same state of
        // the configuration.
        store->LockAlarmLinkConfig();
        QVERIFY(store->HasAlarmLinkEntry(uint32_t(m_dev1), 0, 0));
        QCOMPARE(store->GetAlarmLinkConfig()->EntryCount(), 1);
        store->UnlockAlarmLinkConfig();

        QCOMPARE(store->GetLogKeepSettings().alarmLogDays, 5);
        // LoadAll() must have started the thread of the device file, which saves in the
        // background.
        QVERIFY(store->GetUserDeviceFile()->isRunning());
        QCOMPARE(prompts.count(), 0);
        // One database file serves the users, with tables named after the user: "adminalarm" here
        // and "bobalarm" for bob.
        const QStringList tables = Tables(m_tree->path(QStringLiteral("User/ProcessInfo.db")));
        QVERIFY2(tables.contains(QStringLiteral("adminalarm")) &&
                     tables.contains(QStringLiteral("adminoperater")),
                 qPrintable(tables.join(',')));
    }
}

void TestLoadAll::plainUserGetsAdministratorsRecords()
{
    BuildAdmin();
    // Bob's list has one id that the administrator's file knows, the device "hall", and one that
    // it does not, 99.
    WriteBobFile("<Device ID=\"" + QByteArray::number(qlonglong(m_dev2)) +
                 "\" /><Device ID=\"99\" />");
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("bob")));
    QVERIFY(!store->IsAdmin());
    store->LoadAll();
    // Loading twice on purpose: the lists below must still have each group and device once.
    store->LoadAll();
    // The administrator's tree, not the group in bob's own file.
    QCOMPARE(GroupIds(store), (QList<int>{m_root, m_a, m_b, m_a1}));
    QCOMPARE(Children(store, m_root), (std::vector<int>{m_a, m_b}));
    // The device "gate" is in the administrator's file but not in bob's list, so bob must not get
    // it.
    QCOMPARE(DeviceIds(store), QList<long>{m_dev2});
    DEVICE_INFO copy;
    // Bob's file gives nothing but the id, so the name, address and group compared here can only
    // come from the administrator's record.
    QVERIFY(store->CopyDeviceInfo(m_dev2, &copy));
    QCOMPARE(QByteArray(copy.DevName), QByteArray("hall"));
    QCOMPARE(QByteArray(copy.Adress), QByteArray("10.0.0.2"));
    QCOMPARE(copy.OrgID, m_a1);

    // The id the administrator no longer has leaves bob's file, which keeps ids only.
    QCOMPARE(store->SaveDeviceFile(), 0);
    const QByteArray saved = ReadAll(UserFile("bob", "data.xml"));
    QVERIFY(!saved.contains("ID=\"99\""));
    QVERIFY(saved.contains("<Device ID=\"" + QByteArray::number(qlonglong(m_dev2)) + "\" />"));
    // The name was filled in from the administrator's record in memory, and saving must not copy
    // it into bob's file.
    QVERIFY(!saved.contains("hall"));
    QCOMPARE(prompts.count(), 0);
    QVERIFY(Tables(m_tree->path(QStringLiteral("User/ProcessInfo.db")))
                .contains(QStringLiteral("bobalarm")));
}

// With no administrator's file in the tree, ids 3 and 7 lead to no record. Both lists stay empty,
// bob's own group 40 included, and the save drops the two ids from his file.
void TestLoadAll::plainUserWithoutAdministrator()
{
    WriteBobFile("<Device ID=\"3\" /><Device ID=\"7\" />");
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("bob")));
    store->LoadAll();
    QCOMPARE(GroupIds(store), QList<int>{});
    QCOMPARE(DeviceIds(store), QList<long>{});
    QCOMPARE(store->SaveDeviceFile(), 0);
    // The space after "Device" matters: without it the text would also match the DeviceInfo
    // element.
    QVERIFY(!ReadAll(UserFile("bob", "data.xml")).contains("<Device "));
}

void TestLoadAll::databaseFailureShownOnce()
{
    BuildAdmin();
    // A folder in the place of the database file makes opening it fail. mkpath() would not succeed
    // over an existing file, so this also relies on BuildAdmin() having created no database.
    QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("User/ProcessInfo.db"))));
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    store->LoadAll();
    // The load goes on after the failure, but the user is told once and not for each step that
    // needs the database.
    QCOMPARE(prompts.count(), 1);
    const PromptRecorder::Prompt p = prompts.at(0);
    QCOMPARE(p.kind, PromptInfo);
    // Title and text are compared through the same translation lookup, so the check does not
    // depend on the language in use.
    QCOMPARE(p.title, CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Prompt")));
    QCOMPARE(p.text,
             CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Database Error")));
    // Everything after the database loaded all the same.
    QCOMPARE(DeviceIds(store), (QList<long>{m_dev1, m_dev2}));
    QCOMPARE(store->GetLogKeepSettings().alarmLogDays, 5);
    QVERIFY(!store->GetProcessInfoDB()->IsOpen());
}

// SetCurrentUser() is left out, so LoadAll() has no user to load for. It must then do nothing that
// can be seen: no prompt, no database file and no saver thread.
void TestLoadAll::noUserLoadsNothing()
{
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    store->LoadAll();
    QCOMPARE(prompts.count(), 0);
    QVERIFY(!QFileInfo::exists(m_tree->path(QStringLiteral("User/ProcessInfo.db"))));
    QVERIFY(!store->GetUserDeviceFile()->isRunning());
}

// Followed as written, the tree would run 1, 2, 1, 2 and so on. The repeated element is expected
// to be left out, so each group is listed once, group 1 keeps 2 as its child and group 2 has none.
void TestLoadAll::groupLoopInFileEnds()
{
    // Group 2 lists a sub-group that repeats the root's id.
    QVERIFY(m_tree->writeFile(QStringLiteral("User/admin/data.xml"),
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"9\" />\n"
                              "<OrgInfo><Org ID=\"1\" OrgID=\"1\" OrgName=\"root\">"
                              "<Org ID=\"2\" OrgID=\"1\" OrgName=\"a\"><Org ID=\"1\" OrgID=\"2\" "
                              "OrgName=\"again\" /></Org>"
                              "</Org></OrgInfo>\n<DeviceInfo />\n"));
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    store->LoadAll();
    QCOMPARE(GroupIds(store), (QList<int>{1, 2}));
    QCOMPARE(Children(store, 1), std::vector<int>{2});
    QCOMPARE(Children(store, 2), std::vector<int>{});
}

void TestLoadAll::newIdsNeverReuseOnes_data()
{
    QTest::addColumn<QByteArray>("global"); // the file's GlobalID element
    QTest::addColumn<int>("floor");         // the lowest id a new record may get
    // Groups 1 and 2, devices 3 and 5 (4 was deleted): the next id the file holds, one that fell
    // behind (a file edited by hand) and none at all.
    QTest::newRow("next id 6") << QByteArray("<GlobalID ID=\"6\" />") << 6;
    // The larger of the file's next id and the highest record id plus one decides: 9 stays 9
    // although the records end at 5, while a next id of 2 is raised to 5 + 1 = 6.
    QTest::newRow("next id 9 after deletions") << QByteArray("<GlobalID ID=\"9\" />") << 9;
    QTest::newRow("next id behind the records") << QByteArray("<GlobalID ID=\"2\" />") << 6;
    QTest::newRow("no next id") << QByteArray() << 6;
}

// The device file's next id is where new devices and groups start, after a restart too.
void TestLoadAll::newIdsNeverReuseOnes()
{
    QFETCH(QByteArray, global);
    QFETCH(int, floor);
    QVERIFY(m_tree->writeFile(
        QStringLiteral("User/admin/data.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + global +
            "\n"
            "<OrgInfo><Org ID=\"1\" OrgID=\"1\" OrgName=\"root\">"
            "<Org ID=\"2\" OrgID=\"1\" OrgName=\"hall\" /></Org></OrgInfo>\n<DeviceInfo>"
            "<Device ID=\"3\" bIp=\"0\" MAC=\"\" DevName=\"gate\" Adress=\"10.0.0.3\" "
            "Port=\"8000\" UserName=\"admin\" "
            "PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" "
            "DevType=\"0\" OrgID=\"1\" />"
            "<Device ID=\"5\" bIp=\"0\" MAC=\"\" DevName=\"yard\" Adress=\"10.0.0.5\" "
            "Port=\"8000\" UserName=\"admin\" "
            "PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" "
            "DevType=\"0\" OrgID=\"2\" />"
            "</DeviceInfo>\n"));
    PromptRecorder prompts(1);
    QList<long> added;
    // Each pass stands for one run of the program: load, add a device and a group, save, release.
    // The second pass must respect the ids that the first one wrote.
    for (int run = 0; run < 2; ++run) {
        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
        store->LoadAll();
        DEVICE_INFO d;
        d.OrgID = 2;
        d.Port = 8000;
        qstrncpy(d.Adress, qPrintable(QStringLiteral("10.0.1.%1").arg(run)), sizeof d.Adress);
        const long device = store->AddDevice(&d);
        ORG_INFO org;
        org.OrgID = 1;
        qstrncpy(org.OrgName, "new", sizeof org.OrgName);
        const long group = store->AddGroup(&org);
        // Only a lower bound is checked; the ids may start higher, but never at or below that of
        // an existing record.
        QVERIFY2(device >= floor && group >= floor,
                 qPrintable(QStringLiteral("%1 %2").arg(device).arg(group)));
        // Devices and groups share one series of ids, so a new device must differ from the new
        // group as well as from everything added in the run before.
        QVERIFY(!added.contains(device) && !added.contains(group) && device != group);
        // Device first, then group: after two runs, places 0 and 2 hold the device ids and places
        // 1 and 3 the group ids, which the checks after the loop depend on.
        added << device << group;
        // Both the new records and the next id have to reach the file here, because the release
        // drops everything in memory.
        QCOMPARE(store->SaveDeviceFile(), 0);
        CDataCenter::ReleaseInstance();
    }

    // A third start has the old records and every new one, each under its own id.
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    store->LoadAll();
    // The devices are compared in order: those of the original file first, then the added ones in
    // the order of the runs.
    QCOMPARE(DeviceIds(store), (QList<long>{3, 5, added[0], added[2]}));
    QList<int> groups = GroupIds(store);
    // Sorting leaves only the question of which groups exist. The expected list is in rising order
    // because the second run's id has to be above the first one's.
    std::sort(groups.begin(), groups.end());
    QCOMPARE(groups, (QList<int>{1, 2, int(added[1]), int(added[3])}));
    DEVICE_INFO copy;
    // Device 3 still has its old name, so no new record has taken its place.
    QVERIFY(store->CopyDeviceInfo(3, &copy));
    QCOMPARE(QByteArray(copy.DevName), QByteArray("gate"));
    QCOMPARE(prompts.count(), 0);
}

// Supplies a main() with a QCoreApplication, so no display is needed. The functions defined after
// it run as well, since the class already declares them as slots.
QTEST_GUILESS_MAIN(TestLoadAll)
#include "tst_loadall.moc"

void TestLoadAll::idsOtherFilesNameAreNotGivenAgain_data()
{
    QTest::addColumn<QString>("file"); // below User/
    QTest::addColumn<QByteArray>("content");
    // When false, the administrator's data.xml does not exist, unless the row's own file is that
    // very one.
    QTest::addColumn<bool>("cutDeviceFile"); // the administrator's data.xml: cut short, else none
    // Each names ids 1 to 3 (3 the highest); a map's own picture counter (10000) is no device id.
    QTest::newRow("another user's device list")
        << "bob/data.xml"
        << QByteArray("<GlobalID ID=\"2\" /><OrgInfo><Org ID=\"1\" OrgID=\"1\" OrgName=\"r\" />"
                      "</OrgInfo><DeviceInfo><Device ID=\"2\" /><Device ID=\"3\" /></DeviceInfo>")
        << true;
    // The highest id belongs to the second channel, so reading only the first channel of a window
    // would give 1 and not 3.
    QTest::newRow("monitor scheme")
        << "admin/MonitorScheme.xml"
        << QByteArray("<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"t\" "
                      "windows=\"1\"><Window wndNO=\"1\"><Channel id=\"1\" no=\"0\" "
                      "subStream=\"0\" timeSpan=\"5\" presetPos=\"-1\" /><Channel id=\"3\" "
                      "no=\"0\" subStream=\"0\" timeSpan=\"5\" presetPos=\"-1\" /></Window>"
                      "</Task></Tasks></MonitorScheme>")
        << true;
    // The 3 stands only in the Decoder attribute of a policy; looking at the DevID attributes
    // alone would stop at 2.
    QTest::newRow("alarm linkage of another user")
        << "bob/alarmlink.xml"
        << QByteArray("<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\">"
                      "<Motion AlarmRecord=\"0\" TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"0\" "
                      "Capture=\"0\" Sound=\"0\"><Policy DevID=\"2\" Channel=\"0\" "
                      "Decoder=\"3\" /></Motion></AlarmDevice></AlarmLink>")
        << false;
    QTest::newRow("map file")
        << "admin/maps/map.info"
        << QByteArray("<EMAPDATA><GlobalID id=\"10000\" /><IMGINFO /><MAPINFO><SCENE id=\"1\">"
                      "<IDEV id=\"3\" channel=\"0\" channelType=\"1\" posx=\"1\" posy=\"1\" />"
                      "</SCENE></MAPINFO></EMAPDATA>")
        << true;
    QTest::newRow("TV wall")
        << "admin/TVWall.xml"
        << QByteArray("<TVWALL WIDTH=\"10\" HEIGHT=\"10\"><MONITOR LEFT=\"0\" TOP=\"0\" "
                      "WIDTH=\"1\" HEIGHT=\"1\" DEVID=\"3\" /></TVWALL>")
        << false;
    QTest::newRow("live-view layout")
        << "admin/preview.xml"
        << QByteArray("<preview><monitor ScreenNumber=\"1\"><Wnd WndNo=\"0\" DevID=\"3\" "
                      "ChannelNo=\"0\" /></monitor></preview>")
        << true;
    // The highest id comes first and 1 follows it, so keeping the last id read instead of the
    // largest would fail here.
    QTest::newRow("storage plan")
        << "admin/backup.xml"
        << QByteArray("<BackupManager><Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" "
                      "Reservetime=\"5\" Linkpackettime=\"1\" /><ChannelS><Channel DevID=\"3\" "
                      "ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\" /><Channel "
                      "DevID=\"1\" ChannelNo=\"1\" Name=\"Channel1\" channeltype=\"2\" />"
                      "</ChannelS></BackupManager>")
        << true;
    // The id that counts is that of the device inside the record; the UserID of 2 is lower and
    // does not change the result.
    QTest::newRow("another user's record")
        << "bob/userinfo.xml"
        << QByteArray("<Userinfo UserName=\"bob\" PicturePath=\"\" UserPhone=\"\" "
                      "UserPassword=\"00\" UserID=\"2\" UserType=\"0\" UserPower=\"0\">"
                      "<UserDevice DeviceName=\"d\" DeviceIP=\"10.0.0.3\" DeviceType=\"0\" "
                      "DevicePort=\"8000\" ID=\"3\" /></Userinfo>")
        << false;
    // Files that do not parse: what can be read of them counts, before and after the load
    // moves them aside.
    QTest::newRow("storage plan cut short")
        << "admin/backup.xml"
        << QByteArray("<BackupManager><Maininfo Name=\"\" PacketTime=\"15\" Cover=\"0\" "
                      "Reservetime=\"5\" Linkpackettime=\"1\" /><ChannelS><Channel DevID=\"3\" "
                      "ChannelNo=\"0\" Name=\"Chan")
        << true;
    // Here the damaged file is the administrator's device file itself, so the flag is false:
    // writing the standard cut file would replace this content. The unfinished device with id 3
    // must still count, although the file's next id says 2.
    QTest::newRow("device file cut short, moved aside")
        << "admin/data.xml"
        << QByteArray("<GlobalID ID=\"2\" /><OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\">"
                      "<Org ID=\"1\" OrgID=\"0\" OrgName=\"a\" /></Org></OrgInfo><DeviceInfo>"
                      "<Device ID=\"3\" bIp=\"0\" MAC=\"\" DevName=\"ca")
        << false;
}

// A device file lost without its last good copy starts the ids again only above every id that
// the users' other files still name.
void TestLoadAll::idsOtherFilesNameAreNotGivenAgain()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, cutDeviceFile);
    QVERIFY(m_tree->writeFile("User/" + file,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + content + "\n"));
    // Rows that put their file under bob and write no device file would otherwise leave the
    // administrator without a folder.
    QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("User/admin"))));
    // This remnant names no id but 0, so the lowest free id has to come from the row's own file.
    if (cutDeviceFile)
        QVERIFY(m_tree->writeFile(QStringLiteral("User/admin/data.xml"),
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<OrgInfo><Org "
                                  "ID=\"0\" OrgID=\"0\" OrgName=\"Ro"));
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    store->LoadAll();
    // The root group of a new file, and nothing else.
    QCOMPARE(GroupIds(store), QList<int>{0});
    QVERIFY(DeviceIds(store).isEmpty());
    ORG_INFO org;
    qstrncpy(org.OrgName, "new", sizeof org.OrgName);
    // The highest id named in each row is 3, so the first new record gets 3 + 1 = 4. A result of 1
    // would mean that the other files were not searched, and 10000 or more that the map's picture
    // counter was taken for an id.
    QCOMPARE(store->AddGroup(&org), 4);
    DEVICE_INFO d;
    d.OrgID = 0;
    d.Port = 8000;
    qstrncpy(d.Adress, "10.0.0.9", sizeof d.Adress);
    // The device takes the next number after the group, 5, because both draw from the same series.
    QCOMPARE(store->AddDevice(&d), 5);
}
