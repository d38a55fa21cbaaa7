// The user files (userinfo.xml, userlist.xml), user names and folders, the administrator and
// the rights, and the first-run administrator's folder that ships with the program.
#include "store/DataCenter.h"
#include "app/PasswordCipher.h"
#include "app/SafeFile.h"
#include "PromptRecorder.h"
#include "store/StoreText.h"
#include "TempProgramTree.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <sys/stat.h>
#include <memory>

namespace {

// An unreadable database gives an empty list, the same as one without tables, so a check that a
// table is gone needs another that some table is there. The block destroys db before its
// connection is removed, as Qt requires.
QStringList Tables(const QString &file)
{
    QStringList tables;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst_users_check"));
        db.setDatabaseName(file);
        if (db.open())
            tables = db.tables();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst_users_check"));
    return tables;
}

bool Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// A file that cannot be read gives a marker text with its path, so a comparison fails with a
// readable message. firstRunLogin looks for the beginning of that marker.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : ("<unreadable " + path.toUtf8() + ">");
}

// The permission bits of a file or folder, as chmod sees them.
int Mode(const QString &path)
{
    struct stat st;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100600 for a regular file becomes 0600. A path that cannot be examined gives -1, which
    // matches no mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

USER_DEVICE Device(const char *name, const char *ip, int port, uint32_t id)
{
    USER_DEVICE d;
    StoreSetText(d.DeviceName, name);
    StoreSetText(d.DeviceIP, ip);
    d.DevicePort = port;
    d.DeviceType = 3;
    d.ID = id;
    return d;
}

USER_LIST_ITEM Item(const char *name)
{
    USER_LIST_ITEM item;
    StoreSetText(item.UserName, name);
    return item;
}

QString RuntimeUser(const char *name)
{
    // The folder is a compile-time macro joined to the literal, so it has to be a string literal
    // itself. An empty name gives the folder with its closing slash, as firstRunTree uses it.
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/runtime/User/") + QLatin1String(name);
}

} // namespace

// Tests of the CDataCenter singleton build a TempProgramTree before they fetch the instance and
// release the instance before the tree is destroyed. noUserYetWritesNothing depends on the
// release, since it expects no current user although earlier tests set one.
class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // Damaged files noted by an earlier case are not this case's to report.
        safefile::TakeDamageNotices();
    }

    void userInfoRoundTrip();
    void userInfoReaderResults_data();
    void userInfoReaderResults();
    void userInfoDevices();
    void userListRoundTripAndIds();
    void userListReaderResults();
    void userListWithoutNextIdKeepsIds();
    void userListRefusesNames_data();
    void userListRefusesNames();
    void currentUserAndFolder();
    void hasRight_data();
    void hasRight();
    void saveUserInfoRemembersPassword();
    void deleteUser();
    void noUserYetWritesNothing();
    void firstRunTree();
    void firstRunLogin();

private:
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUsers::userInfoRoundTrip()
{
    XMLUserInfo info;
    info.UserID = 7;
    // The ampersand, the quotes and the angle bracket must be escaped in an XML attribute, or the
    // saved file could not be parsed; the ë takes two bytes in UTF-8.
    info.SetUserName("Zoë & \"co\"");
    info.SetUserPassword("788CB98659843586");
    info.SetPicturePath("/home/p/zoë.png");
    info.SetUserPhone("+1 <555>");
    info.UserType = 0;
    // Bit 31 makes the value negative and 0x25 sets bits 0, 2 and 5, so the number must keep its
    // sign through the text form for the rights to return unchanged.
    info.UserPower = INT_MIN | 0x25;
    QCOMPARE(info.AddDevice(Device("Gate", "10.0.0.5", 8000, 3)), 0);
    // This id is above INT_MAX (2147483647), so it has to be written and read as unsigned to come
    // back.
    QCOMPARE(info.AddDevice(Device("Yard", "cam.example", 37777, 4000000000u)), 0);
    QCOMPARE(info.SaveFile(path("userinfo.xml").toUtf8().constData()), 0);
    QCOMPARE(Mode(path("userinfo.xml")), 0600);

    XMLUserInfo loaded;
    QCOMPARE(loaded.LoadFile(path("userinfo.xml").toUtf8().constData()), 0);
    QCOMPARE(loaded.UserID, 7u);
    QCOMPARE(QString::fromUtf8(loaded.UserName), QStringLiteral("Zoë & \"co\""));
    QCOMPARE(QByteArray(loaded.UserPassword), QByteArray("788CB98659843586"));
    QCOMPARE(QString::fromUtf8(loaded.PicturePath), QStringLiteral("/home/p/zoë.png"));
    QCOMPARE(QByteArray(loaded.UserPhone), QByteArray("+1 <555>"));
    QCOMPARE(loaded.UserType, 0);
    QCOMPARE(loaded.UserPower, INT_MIN | 0x25);
    USER_DEVICE d;
    QCOMPARE(loaded.GetFirstDevice(d), 0);
    QCOMPARE(QByteArray(d.DeviceIP), QByteArray("10.0.0.5"));
    QCOMPARE(loaded.GetNextDevice(d), 0);
    QCOMPARE(QByteArray(d.DeviceName), QByteArray("Yard"));
    QCOMPARE(d.DevicePort, 37777);
    QCOMPARE(d.DeviceType, 3);
    QCOMPARE(d.ID, 4000000000u);
    QCOMPARE(loaded.GetNextDevice(d), -1);

    // A user without devices has no UserDevice element.
    XMLUserInfo bare;
    QCOMPARE(bare.SaveFile(path("bare.xml").toUtf8().constData()), 0);
    QCOMPARE(ReadAll(path("bare.xml")),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                        "<Userinfo UserName=\"\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" "
                        "UserID=\"0\" UserType=\"0\" UserPower=\"0\" />\n"));
    // A null path gives -101 and a path that cannot be opened gives -102; saving does not create
    // the folders on the way.
    QCOMPARE(bare.SaveFile(nullptr), -101);
    QCOMPARE(bare.SaveFile(path("no/such/folder.xml").toUtf8().constData()), -102);

    // Texts too long for their fields are cut at a character boundary.
    XMLUserInfo longer;
    // A 128-byte field holds 127 bytes and the closing zero. After 126 digits one byte is left,
    // too little for the three-byte euro sign, so the sign is dropped whole and 126 bytes stay.
    const QByteArray phone = QByteArray(126, '5') + "\xE2\x82\xAC"; // 129 bytes for 128
    longer.SetUserPhone(phone.constData());
    QCOMPARE(QByteArray(longer.UserPhone), QByteArray(126, '5'));
    QVERIFY(Write(path("long.xml"),
                  "<Userinfo UserName=\"" + QByteArray(300, 'u') +
                      "\" PicturePath=\"\" UserPhone=\"" + phone +
                      "\" UserPassword=\"\" UserID=\"1\" UserType=\"0\" UserPower=\"0\"/>"));
    // Loading cuts the same way as the setter: the name of 300 bytes keeps 255, and the phone
    // loses its last character whole.
    QCOMPARE(longer.LoadFile(path("long.xml").toUtf8().constData()), 0);
    QCOMPARE(QByteArray(longer.UserName), QByteArray(255, 'u'));
    QCOMPARE(QByteArray(longer.UserPhone), QByteArray(126, '5'));
}

void TestUsers::userInfoReaderResults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("userName"); // after the load; "old" = unchanged
    QTest::addColumn<uint>("userId");
    QTest::addColumn<int>("userType");
    QTest::addColumn<int>("devices");

    // The results tell what failed: -102 for a file that is missing or cannot be parsed, -201 for
    // another top element, -402 for a missing text attribute and -401 for a missing number. The
    // rows also fix how far a failed load has changed the object.
    const QByteArray texts =
        "UserName=\"new\" PicturePath=\"p\" UserPhone=\"1\" UserPassword=\"AB\"";
    const QByteArray numbers = " UserID=\"9\" UserType=\"1\" UserPower=\"3\"";
    QTest::newRow("missing file") << QByteArray("<missing>") << -102 << QByteArray("old") << 5u << 0
                                  << 1;
    QTest::newRow("broken") << QByteArray("<Userinfo") << -102 << QByteArray("old") << 5u << 0 << 1;
    // Here the document parsed, so the device list is already emptied when the top element is
    // found to be wrong; the other fields checked keep their old values.
    QTest::newRow("other top element")
        << QByteArray("<User/>") << -201 << QByteArray("old") << 5u << 0 << 0;
    QTest::newRow("no UserPhone")
        << QByteArray("<Userinfo UserName=\"new\" PicturePath=\"p\" UserPassword=\"AB\"" + numbers +
                      "/>")
        << -402 << QByteArray("old") << 5u << 0 << 0;
    // The id is already 9 while the name is still old, so a failed load can leave a mix of both:
    // UserID is stored at once, the name not before UserType has been found.
    QTest::newRow("no UserType") << QByteArray("<Userinfo " + texts +
                                               " UserID=\"9\" UserPower=\"3\"/>")
                                 << -401 << QByteArray("old") << 9u << 0 << 0;
    // Leading digits count and the rest is ignored: x12 has none and gives 0, 1abc gives 1. The
    // load still succeeds, so its result does not tell a bad number from a real 0.
    QTest::newRow("text that is no number")
        << QByteArray("<Userinfo " + texts + " UserID=\"x12\" UserType=\"1abc\" UserPower=\"3\"/>")
        << 0 << QByteArray("new") << 0u << 1 << 0;
    // Reading stops at the faulty device, but the user's own fields and the device before it stay,
    // so the count is 1.
    QTest::newRow("second device without DeviceIP")
        << QByteArray("<Userinfo " + texts + numbers +
                      "><UserDevice DeviceName=\"a\" DeviceIP=\"1.2.3.4\" DeviceType=\"1\" "
                      "DevicePort=\"1\" ID=\"1\"/>"
                      "<UserDevice DeviceName=\"b\" DeviceType=\"1\" DevicePort=\"1\" "
                      "ID=\"2\"/></Userinfo>")
        << -402 << QByteArray("new") << 9u << 1 << 1;
    QTest::newRow("device without ID")
        << QByteArray("<Userinfo " + texts + numbers +
                      "><UserDevice DeviceName=\"a\" DeviceIP=\"1.2.3.4\" DeviceType=\"1\" "
                      "DevicePort=\"1\"/></Userinfo>")
        << -401 << QByteArray("new") << 9u << 1 << 0;
}

void TestUsers::userInfoReaderResults()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, result);
    QFETCH(QByteArray, userName);
    QFETCH(uint, userId);
    QFETCH(int, userType);
    QFETCH(int, devices);

    XMLUserInfo info;
    info.SetUserName("old");
    info.UserID = 5;
    // Without this device an emptied list and an untouched one would both count 0 after a failed
    // load.
    info.AddDevice(Device("kept", "9.9.9.9", 1, 1));
    const QString file = path("userinfo.xml");
    if (xml != "<missing>")
        QVERIFY(Write(file, xml));
    QCOMPARE(info.LoadFile(file.toUtf8().constData()), result);
    QCOMPARE(QByteArray(info.UserName), userName);
    QCOMPARE(info.UserID, userId);
    QCOMPARE(info.UserType, userType);
    QCOMPARE(info.DeviceCount(), devices);
    QCOMPARE(info.LoadFile(nullptr), -101);
}

void TestUsers::userInfoDevices()
{
    XMLUserInfo info;
    QCOMPARE(info.AddDevice(Device("a", "10.0.0.1", 80, 1)), 0);
    QCOMPARE(info.AddDevice(Device("b", "10.0.0.1", 81, 2)), -1); // same address, other port
    QCOMPARE(info.AddDevice(Device("c", "10.0.0.2", 80, 3)), 0);
    // An update finds its device by address, so the port can change from 80 to 90 here; an address
    // not in the list gives -1.
    QCOMPARE(info.UpdateDevice(Device("c2", "10.0.0.2", 90, 3)), 0);
    QCOMPARE(info.UpdateDevice(Device("x", "10.0.0.9", 90, 3)), -1);
    USER_DEVICE d;
    QCOMPARE(info.GetFirstDevice(d), 0);
    // The list holds the ids 1 and 3, with the cursor on 1. Removing that device ends the walk:
    // GetNextDevice gives -1 although id 3 is still listed, so a caller that removes this way has
    // to start again with GetFirstDevice.
    info.RemoveDevice(1); // the device under the cursor
    QCOMPARE(info.GetNextDevice(d), -1);
    info.RemoveDeviceByAddress("10.0.0.2:80"); // the port no longer matches
    QCOMPARE(info.DeviceCount(), 1);
    info.RemoveDeviceByAddress("10.0.0.2:90");
    QCOMPARE(info.DeviceCount(), 0);

    info.AddDevice(Device("d", "10.0.0.3", 1, 7));
    info.UserPower = 12;
    // Clone hands over an object the caller must delete. The copy keeps its own devices, so
    // clearing the source leaves the copy's count at 1.
    std::unique_ptr<XMLUserInfo> copy(info.Clone());
    info.ClearDevices();
    QCOMPARE(copy->DeviceCount(), 1);
    QCOMPARE(copy->UserPower, 12);
    QCOMPARE(copy->CopyFrom(nullptr), -1);
}

void TestUsers::userListRoundTripAndIds()
{
    XMLUserList list;
    USER_LIST_ITEM a = Item("Alice"), b = Item("bob");
    QCOMPARE(list.AddUser(a), 1);
    QCOMPARE(a.UserID, 1u);
    QCOMPARE(list.AddUser(b), 2);
    USER_LIST_ITEM again = Item("ALICE");
    QCOMPARE(list.AddUser(again), -1); // differs only in case
    QVERIFY(list.HasUserName("alice"));
    QCOMPARE(list.RemoveUserByName("alice"), -1); // removal is exact
    QCOMPARE(list.SaveFile(path("userlist.xml").toUtf8().constData()), 0);
    // GlobalID holds the next id to give out, not the last one used: after ids 1 and 2 it is 3.
    QCOMPARE(
        ReadAll(path("userlist.xml")),
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Userinfo>\n    <GlobalID ID=\"3\" />\n"
            "    <User UserID=\"1\" UserName=\"Alice\" />\n    <User UserID=\"2\" UserName=\"bob\" "
            "/>\n</Userinfo>\n"));
    QCOMPARE(Mode(path("userlist.xml")), 0600);

    // Removing a user does not lower the next id.
    XMLUserList loaded;
    QCOMPARE(loaded.LoadFile(path("userlist.xml").toUtf8().constData()), 0);
    QCOMPARE(loaded.RemoveUser(2), 0);
    QCOMPARE(loaded.RemoveUser(2), -1);
    USER_LIST_ITEM c = Item("carol");
    QCOMPARE(loaded.AddUser(c), 3);

    // Walking with erase.
    USER_LIST_ITEM item;
    QCOMPARE(loaded.GetFirstUser(item), 0);
    QCOMPARE(QByteArray(item.UserName), QByteArray("Alice"));
    // True erases the entry the cursor stands on and moves to the next, which is why id 1 is gone
    // and one user is left at the end. Past the end, a further call returns -1 again.
    QCOMPARE(loaded.GetNextUser(item, true), 0);
    QCOMPARE(QByteArray(item.UserName), QByteArray("carol"));
    QCOMPARE(loaded.GetNextUser(item, false), -1);
    QCOMPARE(loaded.GetNextUser(item, false), -1);
    QCOMPARE(loaded.Count(), 1);
    QCOMPARE(loaded.GetUser(3, item), 0);
    QCOMPARE(loaded.GetUser(1, item), -1);
}

void TestUsers::userListReaderResults()
{
    XMLUserList list;
    USER_LIST_ITEM x = Item("x");
    list.AddUser(x);
    QCOMPARE(list.LoadFile(path("none.xml").toUtf8().constData()), -102);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.LoadFile(nullptr), -101);

    QVERIFY(Write(path("l.xml"), "<Users/>"));
    QCOMPARE(list.LoadFile(path("l.xml").toUtf8().constData()), -201);
    QVERIFY(Write(path("l.xml"),
                  "<Userinfo><GlobalID/><User UserID=\"1\" UserName=\"a\"/></Userinfo>"));
    QCOMPARE(list.LoadFile(path("l.xml").toUtf8().constData()), -401);
    QCOMPARE(list.Count(), 0);
    // The second entry with UserID 1 replaces the name of the first, so the two count as one. The
    // entry without UserName then stops the load with -402; id 3 behind it is not read, and the
    // next id stays 5.
    QVERIFY(Write(path("l.xml"), "<Userinfo><GlobalID ID=\"5\"/><User UserID=\"1\" UserName=\"a\"/>"
                                 "<User UserID=\"1\" UserName=\"later\"/><User UserID=\"2\"/><User "
                                 "UserID=\"3\" UserName=\"c\"/></Userinfo>"));
    QCOMPARE(list.LoadFile(path("l.xml").toUtf8().constData()), -402);
    QCOMPARE(list.Count(), 1);
    USER_LIST_ITEM item;
    QCOMPARE(list.GetUser(1, item), 0);
    QCOMPARE(QByteArray(item.UserName), QByteArray("later"));
    QCOMPARE(list.GetNextUserId(), 5);
    QVERIFY(Write(path("l.xml"), "<Userinfo><User UserName=\"a\"/></Userinfo>"));
    QCOMPARE(list.LoadFile(path("l.xml").toUtf8().constData()), -401);
}

// An old or hand-made list without GlobalID, or with one that lags behind: a new user never
// takes the id of a listed one.
void TestUsers::userListWithoutNextIdKeepsIds()
{
    QVERIFY(Write(path("l.xml"), "<Userinfo><User UserID=\"1\" UserName=\"admin\"/><User "
                                 "UserID=\"2\" UserName=\"bob\"/></Userinfo>"));
    XMLUserList list;
    QCOMPARE(list.LoadFile(path("l.xml").toUtf8().constData()), 0);
    USER_LIST_ITEM carol = Item("carol");
    // Without GlobalID the next id follows from the highest listed one: 2 plus 1 gives 3. Starting
    // from 1 would clash with a listed user.
    QCOMPARE(list.AddUser(carol), 3);
    USER_LIST_ITEM item;
    QCOMPARE(list.GetUser(2, item), 0);
    QCOMPARE(QByteArray(item.UserName), QByteArray("bob"));

    // The stored next id 2 is not above the highest listed id 3, so the listed id wins: eve gets 4
    // and the one after that 5.
    QVERIFY(Write(path("l.xml"),
                  "<Userinfo><GlobalID ID=\"2\"/><User UserID=\"2\" "
                  "UserName=\"bob\"/><User UserID=\"3\" UserName=\"dan\"/></Userinfo>"));
    QCOMPARE(list.LoadFile(path("l.xml").toUtf8().constData()), 0);
    USER_LIST_ITEM eve = Item("eve");
    QCOMPARE(list.AddUser(eve), 4);
    QCOMPARE(list.Count(), 3);
    QCOMPARE(list.GetNextUserId(), 5);
}

void TestUsers::userListRefusesNames_data()
{
    // A user name becomes the name of a folder below User, so separators and the names . and ..
    // would lead elsewhere in the tree. Control characters are refused too, be they inside the
    // name or at its end.
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("dot") << QByteArray(".");
    QTest::newRow("dot dot") << QByteArray("..");
    QTest::newRow("slash") << QByteArray("../admin");
    QTest::newRow("backslash") << QByteArray("a\\b");
    QTest::newRow("tab") << QByteArray("a\tb");
    QTest::newRow("delete") << QByteArray("a\x7f");
    QTest::newRow("newline") << QByteArray("a\n");
}

void TestUsers::userListRefusesNames()
{
    QFETCH(QByteArray, name);
    XMLUserList list;
    USER_LIST_ITEM item = Item(name.constData());
    QCOMPARE(list.AddUser(item), -1);
    QCOMPARE(list.Count(), 0);
    QVERIFY(!IsSafeUserName(QString::fromUtf8(name)));

    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    // A refused name leaves the former user in place, so admin is still current afterwards.
    QVERIFY(!store->SetCurrentUser(QString::fromUtf8(name)));
    QCOMPARE(store->GetUserName(), QStringLiteral("admin"));
    CDataCenter::ReleaseInstance();
}

void TestUsers::currentUserAndFolder()
{
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    // The list in the administrator's folder supplies the spelling of the folder names, even when
    // another user logs in.
    QVERIFY(tree.writeFile("User/admin/userlist.xml",
                           "<Userinfo><GlobalID ID=\"4\"/><User UserID=\"1\" UserName=\"admin\"/>"
                           "<User UserID=\"2\" UserName=\"Operator\"/><User UserID=\"3\" "
                           "UserName=\"Zoë\"/></Userinfo>"));
    QVERIFY(tree.writeFile("User/Night/userinfo.xml", "<Userinfo/>"));
    const QString userDir = QFileInfo(tree.userDir()).canonicalFilePath();

    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("OPERATOR")));
    // The name itself is kept in lower case, while the folder takes the spelling from the list; on
    // a file system that tells case apart, OPERATOR would otherwise be a different folder.
    QCOMPARE(store->GetUserName(), QStringLiteral("operator"));
    QCOMPARE(QFileInfo(store->GetUserFolder()).absoluteFilePath(),
             userDir + QStringLiteral("/Operator"));
    QVERIFY(!store->IsAdmin());

    QVERIFY(store->SetCurrentUser(QStringLiteral("ZOË")));
    QCOMPARE(store->GetUserFolder(), userDir + QStringLiteral("/Zoë"));
    QVERIFY(store->SetCurrentUser(QStringLiteral("night"))); // not listed: its folder's spelling
    QCOMPARE(store->GetUserFolder(), userDir + QStringLiteral("/Night"));
    QVERIFY(store->SetCurrentUser(QStringLiteral("newbie"))); // unknown: as typed
    QCOMPARE(store->GetUserFolder(), userDir + QStringLiteral("/newbie"));

    QVERIFY(store->SetCurrentUser(QStringLiteral("AdMin")));
    QVERIFY(store->IsAdmin());
    QCOMPARE(store->GetUserFolder(), userDir + QStringLiteral("/admin"));

    // The user files are read from and written to the current user's folder.
    store->GetUserList()->Clear();
    USER_LIST_ITEM item = Item("extra");
    QCOMPARE(store->LoadUserList(), 0);
    QCOMPARE(store->GetUserList()->Count(), 3);
    QCOMPARE(store->GetUserList()->AddUser(item), 4);
    QCOMPARE(store->SaveUserList(), 0);
    XMLUserList reread;
    QCOMPARE(
        reread.LoadFile((userDir + QStringLiteral("/admin/userlist.xml")).toUtf8().constData()), 0);
    QCOMPARE(reread.GetNextUserId(), 5);
    CDataCenter::ReleaseInstance();
}

void TestUsers::hasRight_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("expected");

    // The administrator has bits 0 to 7 without a stored power, except the decoder right, which
    // has to be set in the power as for other users.
    for (int bit = 0; bit < 8; ++bit)
        QTest::addRow("admin without power, bit %d", bit)
            << QStringLiteral("Admin") << 0 << bit << (bit != RightDecodeControl);
    QTest::newRow("admin decoder right granted")
        << QStringLiteral("ADMIN") << (1 << RightDecodeControl) << int(RightDecodeControl) << true;
    // 0xA is binary 1010, so bits 1 and 3 are set: playback and backup are granted and the monitor
    // plan, bit 0, is not.
    QTest::newRow("user bit 1 of 0b1010")
        << QStringLiteral("operator") << 0xA << int(RightPlayback) << true;
    QTest::newRow("user bit 0 of 0b1010")
        << QStringLiteral("operator") << 0xA << int(RightMonitorPlan) << false;
    QTest::newRow("user bit 3 of 0b1010")
        << QStringLiteral("operator") << 0xA << int(RightBackup) << true;
    QTest::newRow("user decoder right") << QStringLiteral("operator") << (1 << RightDecodeControl)
                                        << int(RightDecodeControl) << true;
    QTest::newRow("user e-map of 0x7f")
        << QStringLiteral("operator") << 0x7F << int(RightEmap) << false;
    QTest::newRow("user bit 31") << QStringLiteral("operator") << INT_MIN << 31 << true;
    // A power of -1 has all 32 bits set, so a false result has to come from a range check. The
    // check must precede the shift, because shifting a 32-bit int by 32 or by a negative count is
    // undefined in C++.
    QTest::newRow("user bit 32") << QStringLiteral("operator") << -1 << 32 << false;
    QTest::newRow("user bit -1") << QStringLiteral("operator") << -1 << -1 << false;
    QTest::newRow("name containing admin")
        << QStringLiteral("admin2") << 0 << int(RightPlayback) << false;
}

void TestUsers::hasRight()
{
    QFETCH(QString, user);
    QFETCH(int, power);
    QFETCH(int, bit);
    QFETCH(bool, expected);
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(user));
    store->GetUserInfo()->UserPower = power;
    QCOMPARE(store->HasRight(bit), expected);
    CDataCenter::ReleaseInstance();
}

void TestUsers::saveUserInfoRemembersPassword()
{
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeFile("User/Config.ini", "[Login]\nPW=OLD\nRemeberPW=true\n"));
    const QString ini = tree.path(QStringLiteral("User/Config.ini"));

    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("Operator")));
    XMLUserInfo *user = store->GetUserInfo();
    user->SetUserName("Operator");
    user->SetUserPassword("CAF486C1D9976A6D");
    user->UserType = 0;
    QCOMPARE(store->SaveUserInfo(true), 0); // a normal user's password is not remembered
    {
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value("Login/PW").toString(), QStringLiteral("OLD"));
        QCOMPARE(s.value("Login/RemeberPW").toBool(), false);
    }
    // The folder was created for the user's file; both are owner-only.
    XMLUserInfo written;
    QCOMPARE(written.LoadFile(
                 tree.path(QStringLiteral("User/Operator/userinfo.xml")).toUtf8().constData()),
             0);
    QCOMPARE(QByteArray(written.UserPassword), QByteArray("CAF486C1D9976A6D"));
    QCOMPARE(Mode(tree.path(QStringLiteral("User/Operator"))), 0700);
    QCOMPARE(Mode(tree.path(QStringLiteral("User/Operator/userinfo.xml"))), 0600);
    QCOMPARE(Mode(ini), 0600);

    // A system manager's save with the password flag leaves the login keys alone: the user
    // file's value is no remembered password.
    user->UserType = 1;
    // The file is reset because the save above has switched RemeberPW off; otherwise true could
    // not be seen to survive.
    QVERIFY(tree.writeFile("User/Config.ini", "[Login]\nPW=OLD\nRemeberPW=true\n"));
    QCOMPARE(store->SaveUserInfo(true), 0);
    {
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value("Login/PW").toString(), QStringLiteral("OLD"));
        QCOMPARE(s.value("Login/RemeberPW").toBool(), true);
    }
    // With the flag false the remembering is switched off for a manager too, but the PW text stays
    // in the file.
    QCOMPARE(store->SaveUserInfo(false), 0);
    {
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value("Login/PW").toString(), QStringLiteral("OLD"));
        QCOMPARE(s.value("Login/RemeberPW").toBool(), false);
    }
    CDataCenter::ReleaseInstance();
}

void TestUsers::deleteUser()
{
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    const QString logDb = tree.path(QStringLiteral("User/ProcessInfo.db"));
    CDataCenter *store = CDataCenter::GetInstance();
    // Bob's two log tables exist, and so do the administrator's.
    QVERIFY(store->SetCurrentUser(QStringLiteral("Bob")));
    QVERIFY(store->GetProcessInfoDB()->Open());
    store->GetProcessInfoDB()->CreateTables();
    QVERIFY(store->SetCurrentUser(QStringLiteral("admin")));
    store->GetProcessInfoDB()->CreateTables();
    QVERIFY(Tables(logDb).contains(QStringLiteral("boboperater")));
    USER_LIST_ITEM bob = Item("Bob");
    const int id = store->GetUserList()->AddUser(bob);
    QVERIFY(id > 0);
    QCOMPARE(store->DeleteUser(id + 1), -1);
    QCOMPARE(store->DeleteUser(id), 0);
    QCOMPARE(store->DeleteUser(id), -1);
    QCOMPARE(store->GetUserList()->Count(), 0);
    CDataCenter::ReleaseInstance();

    const QStringList tables = Tables(logDb);
    // Checked first because Tables returns an empty list when the file cannot be read, and the
    // test below would then pass for the wrong reason.
    QVERIFY2(tables.contains(QStringLiteral("adminalarm")) &&
                 tables.contains(QStringLiteral("adminoperater")),
             qPrintable(tables.join(",")));
    QVERIFY2(!tables.contains(QStringLiteral("bobalarm")) &&
                 !tables.contains(QStringLiteral("boboperater")),
             qPrintable(tables.join(",")));
}

// Before a login the store has no user folder: saving writes no file anywhere, least of all at
// the root of the file system.
void TestUsers::noUserYetWritesNothing()
{
    // Joining an empty folder with a slash and a file name gives a path at the root, which is
    // where these files would turn up.
    const QStringList rootFiles{"/userinfo.xml", "/userlist.xml", "/Config.ini"};
    for (const QString &f : rootFiles)
        if (QFileInfo::exists(f))
            QSKIP("a file the test watches already exists at the root");
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    CDataCenter *store = CDataCenter::GetInstance();
    QCOMPARE(store->GetUserFolder(), QString());
    // Saving without a user counts as success and returns 0, so the result does not prove that a
    // file exists. The monitor scheme, in contrast, gives -101 both on loading and on saving.
    QCOMPARE(store->SaveUserList(), 0);
    QCOMPARE(store->SaveUserInfo(false), 0);
    QVERIFY(store->SaveSettings());
    QCOMPARE(store->LoadMonitorScheme(), -101);
    QCOMPARE(store->GetMonitorScheme()->SaveFile(), -101);
    for (const QString &f : rootFiles)
        QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
    CDataCenter::ReleaseInstance();
}

// The administrator's folder that ships with the program: an empty password, the user list
// and a data.xml whose root group the store loads.
void TestUsers::firstRunTree()
{
    XMLUserInfo admin;
    QCOMPARE(admin.LoadFile(RuntimeUser("admin/userinfo.xml").toUtf8().constData()), 0);
    QCOMPARE(QString::fromUtf8(admin.UserName), AdminUserName());
    QCOMPARE(admin.UserType, 1);
    // The mask looks at the eight lowest bits, and higher ones may differ. The decoder right
    // depends on this value, since HasRight does not grant it to the administrator by name.
    QCOMPARE(admin.UserPower & 0xFF, 0xFF);
    // The buffer starts with a text, so the comparison cannot pass unless DecryptPassword has
    // written to it.
    char plain[128] = "not empty";
    QVERIFY(DecryptPassword(admin.UserPassword, plain, sizeof(plain)));
    QCOMPARE(QByteArray(plain), QByteArray());

    XMLUserList list;
    QCOMPARE(list.LoadFile(RuntimeUser("admin/userlist.xml").toUtf8().constData()), 0);
    USER_LIST_ITEM item;
    QCOMPARE(list.GetUser(admin.UserID, item), 0);
    QCOMPARE(QString::fromUtf8(item.UserName), AdminUserName());
    QVERIFY(list.GetNextUserId() > static_cast<int>(admin.UserID));

    XMLDeviceInfo devices;
    devices.SetFullRecords(true);
    QCOMPARE(devices.LoadFile(RuntimeUser("admin/data.xml").toUtf8().constData()), 0);
    ORG_INFO root;
    QCOMPARE(devices.GetFirstOrg(&root), 0);
    QCOMPARE(root.ID, 0);
    QCOMPARE(root.OrgID, root.ID); // the root is its own parent
    int nextId = 0;
    QCOMPARE(devices.GetGlobalId(&nextId), 0);
    QCOMPARE(nextId, 1);

    SYSTEM_SETTINGS settings;
    // The preset differs from the expected value, so English afterwards shows that the load
    // assigned it. The first folder passed has not been created in the temporary folder, so no
    // setting can come from there.
    settings.basic.language = QStringLiteral("none");
    QVERIFY(LoadSystemSettings(settings, path("admin"), RuntimeUser("")));
    QCOMPARE(settings.basic.language, QStringLiteral("English"));
    QCOMPARE(settings.basic.autoLogin, false);
}

// The administrator logs in to a fresh installation: the shipped files load as they are.
void TestUsers::firstRunLogin()
{
    TempProgramTree tree(TempProgramTree::Empty);
    QVERIFY(tree.isValid());
    for (const char *file :
         {"Config.ini", "admin/userinfo.xml", "admin/userlist.xml", "admin/data.xml"}) {
        const QByteArray content = ReadAll(RuntimeUser(file));
        QVERIFY(!content.startsWith("<unreadable"));
        QVERIFY(tree.writeFile(QStringLiteral("User/") + QLatin1String(file), content));
    }
    // Made before the store loads, so that a message shown during LoadAll is counted; the shipped
    // files must cause none.
    PromptRecorder prompts(1);
    CDataCenter *store = CDataCenter::GetInstance();
    QVERIFY(store->SetCurrentUser(QStringLiteral("Admin")));
    store->LoadAll();
    QCOMPARE(prompts.count(), 0);
    ORG_INFO root;
    QCOMPARE(store->GetGroup(0, &root), 0);
    QCOMPARE(root.OrgID, 0);
    QVERIFY(store->IsAdmin());
    // The administrator gets this right from the stored power and not from the name, so it shows
    // that userinfo.xml was loaded.
    QVERIFY(store->HasRight(RightDecodeControl));
    QCOMPARE(store->GetUserInfo()->UserType, 1);
    QCOMPARE(store->GetUserList()->Count(), 1);
    QCOMPARE(store->GetSystemSettings().basic.language, QStringLiteral("English"));

    // The first device added draws id 1 from the shipped sequence.
    DEVICE_INFO device;
    StoreSetText(device.DevName, "Gate");
    StoreSetText(device.Adress, "127.0.0.1");
    device.Port = 8000;
    device.OrgID = 0;
    QCOMPARE(store->AddDevice(&device), 1);
    CDataCenter::ReleaseInstance();
}

// The guiless main starts a QCoreApplication, so the tests run without a display. The .moc include
// below it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
