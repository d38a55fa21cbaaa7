// data.xml as the device file keeps it: load and save round trips, the shared id sequence,
// failed loads, group removal, the saving loop and writes that fail half-way.
#include "store/XMLDeviceInfo.h"

#include <tinyxml.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// An id of 0 leaves the numbering to AddOrg(), which writes the assigned id back into the record.
// parent is the id of the enclosing group. qstrncpy() ends the text with a zero byte and cuts a
// name that does not fit.
ORG_INFO MakeOrg(int id, int parent, const char *name)
{
    ORG_INFO org;
    org.ID = id;
    org.OrgID = parent;
    qstrncpy(org.OrgName, name, sizeof org.OrgName);
    return org;
}

// ID is not set here, so AddDevice() takes the next one from the shared sequence unless the test
// fills it in first. loginType lands in bIp, where 0 stands for an ordinary address entry and
// LOGIN_TYPE_CLOUD_ID for a cloud one.
DEVICE_INFO MakeDevice(int orgId, const char *name, const char *address, int port,
                       int loginType = 0)
{
    DEVICE_INFO d;
    d.OrgID = orgId;
    d.bIp = loginType;
    d.Port = port;
    d.TotalChannel = 16;
    d.DigitChannel = 8;
    d.AlarmChannel = 4;
    d.DevFac = 2;
    d.DevType = 4;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, address, sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    // Holds all five characters that XML replaces by entities, so the round trip fails if writing
    // or reading mishandles one of them.
    qstrncpy(d.PassWord, "p<&>\"'w", sizeof d.PassWord);
    qstrncpy(d.MAC, "00:11:22:33:44:55", sizeof d.MAC);
    return d;
}

// A file that cannot be opened gives the same empty array as an empty file. Tests can therefore
// poll a path before the file exists.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parses the saved file with TinyXML directly, independent of the class under test. Only elements
// at the top level count, not nested ones. The -1 for an unreadable file cannot be mistaken for a
// count.
int CountTop(const QString &path, const char *name)
{
    TiXmlDocument doc;
    if (!doc.LoadFile(path.toUtf8().constData()))
        return -1;
    int n = 0;
    for (TiXmlElement *e = doc.FirstChildElement(name); e; e = e->NextSiblingElement(name))
        ++n;
    return n;
}

// A failed QVERIFY here records the failure but returns only from this helper, not from the test
// that called it.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Passing true descends through all levels below rootId. The root itself is not in the result, and
// a group comes before the groups nested in it.
std::vector<ORG_INFO> AllOrgs(XMLDeviceInfo &file, int rootId)
{
    std::vector<ORG_INFO> out;
    file.CollectSubOrgs(rootId, &out, true);
    return out;
}

// GetFirstDevice() starts the walk and GetNextDevice() continues it until a call returns something
// other than 0, so the ids come out in file order.
std::vector<long> DeviceIds(XMLDeviceInfo &file)
{
    std::vector<long> ids;
    DEVICE_INFO d;
    for (int r = file.GetFirstDevice(&d); r == 0; r = file.GetNextDevice(&d)) {
        ids.push_back(d.ID);
        // Reading fills only what the element holds, so without this an incomplete element would
        // show values of the device before it.
        d.Clear();
    }
    return ids;
}

} // namespace

// Every test works in a temporary folder of its own, so no data.xml is carried over between them.
// Qt Test runs a slot ending in _data first and then calls the slot of the same name once for each
// row.
class TestXmlDeviceInfo : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsTreeDevicesAndNextId();
    void failedLoad_data();
    void failedLoad();
    void folderInPlaceOfTheFileIsNotRead();
    void partialRecordsKeepWhatWasRead();
    void idsAreSharedAndSurviveReload();
    void firstGroupKeepsOneGlobalId();
    void renamedNestedGroupIsSaved();
    void removeOrg_data();
    void removeOrg();
    void idsOnlyFile();
    void clearThenAddKeepsNextId();
    void longTextsAreCutOnCharacterBoundary();
    void failedWriteKeepsPreviousFile();
    void savingLoopPasses();
    void savingThreadWritesSoonChanges();
};

void TestXmlDeviceInfo::roundTripKeepsTreeDevicesAndNextId()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    {
        XMLDeviceInfo file;
        file.SetFullRecords(true);
        // There is no file yet, hence -102, but the path is remembered and SaveFile() below writes
        // to it.
        QCOMPARE(file.LoadFile(path.toUtf8().constData()), -102);
        ORG_INFO root = MakeOrg(0, 0, "Root");
        QVERIFY(file.AddOrg(&root));
        QCOMPARE(root.ID, 1);
        ORG_INFO east = MakeOrg(0, root.ID, "Östliche Halle 東");
        QVERIFY(file.AddOrg(&east));
        ORG_INFO deep = MakeOrg(0, east.ID, "Lager");
        QVERIFY(file.AddOrg(&deep));
        DEVICE_INFO nvr = MakeDevice(deep.ID, "Kamera Süd ✓", "192.168.1.64", 8000);
        nvr.LoginHandle = 77; // not part of the file
        QVERIFY(file.AddDevice(&nvr));
        DEVICE_INFO cloud = MakeDevice(east.ID, "Cloud", "CLD-7731-ÄÖ", 0, LOGIN_TYPE_CLOUD_ID);
        QVERIFY(file.AddDevice(&cloud));
        // Groups and devices draw on one sequence: the three groups took 1 to 3, the first device
        // 4 and this one 5. The next free id, 6, is what the file has to carry.
        QCOMPARE(cloud.ID, 5L);
        QCOMPARE(file.SaveFile(), 0);
        QVERIFY(!file.IsChanged());
    }
    // The file holds user names and passwords of devices, so group and others may neither read nor
    // write it.
    QCOMPARE(QFileInfo(path).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    XMLDeviceInfo file;
    file.SetFullRecords(true);
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), 0);
    int next = 0;
    QCOMPARE(file.GetGlobalId(&next), 0);
    QCOMPARE(next, 6);
    QCOMPARE(file.NextId(), 6);

    ORG_INFO root;
    QCOMPARE(file.GetFirstOrg(&root), 0);
    QCOMPARE(root.ID, 1);
    QCOMPARE(QByteArray(root.OrgName), QByteArray("Root"));
    // The first/next walk covers top-level groups only. Nested groups are reached through
    // CollectSubOrgs().
    QCOMPARE(file.GetNextOrg(&root), -1);
    const auto orgs = AllOrgs(file, 1);
    QCOMPARE(orgs.size(), size_t(2));
    QCOMPARE(orgs[0].ID, 2);
    QCOMPARE(orgs[0].OrgID, 1);
    QCOMPARE(QString::fromUtf8(orgs[0].OrgName), QString::fromUtf8("Östliche Halle 東"));
    QCOMPARE(orgs[1].ID, 3);
    QCOMPARE(orgs[1].OrgID, 2);
    std::vector<ORG_INFO> direct;
    // With false only the direct children are collected: group 2 lies under 1, while group 3 lies
    // under 2 and is left out.
    file.CollectSubOrgs(1, &direct, false);
    QCOMPARE(direct.size(), size_t(1));

    DEVICE_INFO d;
    QCOMPARE(file.GetFirstDevice(&d), 0);
    const DEVICE_INFO want = MakeDevice(3, "Kamera Süd ✓", "192.168.1.64", 8000);
    QCOMPARE(d.ID, 4L);
    QCOMPARE(QString::fromUtf8(d.DevName), QString::fromUtf8(want.DevName));
    QCOMPARE(QByteArray(d.Adress), QByteArray(want.Adress));
    QCOMPARE(QByteArray(d.UserName), QByteArray(want.UserName));
    QCOMPARE(QByteArray(d.PassWord), QByteArray(want.PassWord));
    QCOMPARE(QByteArray(d.MAC), QByteArray(want.MAC));
    QCOMPARE(d.Port, 8000);
    QCOMPARE(d.TotalChannel, 16);
    QCOMPARE(d.DigitChannel, 8);
    QCOMPARE(d.AlarmChannel, 4);
    QCOMPARE(d.DevFac, 2);
    QCOMPARE(d.DevType, 4);
    QCOMPARE(d.OrgID, 3);
    QCOMPARE(d.bIp, 0);
    // The handle was 77 when the device was added. It belongs to a running session, so a loaded
    // record starts at 0.
    QCOMPARE(d.LoginHandle, 0);
    d.Clear();
    QCOMPARE(file.GetNextDevice(&d), 0);
    QCOMPARE(d.ID, 5L);
    QCOMPARE(d.bIp, int(LOGIN_TYPE_CLOUD_ID));
    QCOMPARE(QString::fromUtf8(d.Adress), QString::fromUtf8("CLD-7731-ÄÖ"));
    QCOMPARE(file.GetNextDevice(&d), -1);

    QVERIFY(file.HasDeviceAddress("192.168.1.64", 8000));
    // Address and port are compared together, so the same address with another port is not a
    // duplicate.
    QVERIFY(!file.HasDeviceAddress("192.168.1.64", 8001));
    QVERIFY(file.HasDeviceName("Cloud"));
    QVERIFY(file.HasDeviceMac("00:11:22:33:44:55"));
    // This search takes the address alone, which suits a cloud entry whose port is 0.
    QVERIFY(file.FindDeviceNodeByAddress("CLD-7731-ÄÖ"));
    QVERIFY(!file.FindDeviceNode(99));
}

// The malformed row breaks off inside an open Org, after a complete GlobalID of 9. That number
// must not survive the failed load, so the test expects the sequence to start at 1 in all three
// rows.
void TestXmlDeviceInfo::failedLoad_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("malformed") << QByteArray(
                                      "<GlobalID ID=\"9\"/><OrgInfo><Org ID=\"1\" OrgID=\"1\">")
                               << true;
}

void TestXmlDeviceInfo::failedLoad()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    if (create)
        WriteFile(path, content);

    XMLDeviceInfo file;
    file.SetFullRecords(true);
    // A null path leaves the store with no file name, so the SaveFile() that follows fails with
    // the same -101. The order matters: the next load sets a path, and from then on saving works.
    QCOMPARE(file.LoadFile(nullptr), -101);
    QCOMPARE(file.SaveFile(), -101);
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), -102);
    ORG_INFO org;
    QCOMPARE(file.GetFirstOrg(&org), -1);
    DEVICE_INFO d;
    QCOMPARE(file.GetFirstDevice(&d), -1);
    int next = 0;
    // -1 means that there is no GlobalID element at all, unlike an element without a number, which
    // gives -401.
    QCOMPARE(file.GetGlobalId(&next), -1);
    QCOMPARE(file.NextId(), 1);

    // Later additions build on the empty document: no declaration, one GlobalID after them.
    DEVICE_INFO dev = MakeDevice(1, "d", "10.0.0.1", 80);
    QVERIFY(file.AddDevice(&dev));
    // The device takes id 1, so the number written to the file is the next free one, 2.
    QCOMPARE(dev.ID, 1L);
    QCOMPARE(file.SaveFile(), 0);
    const QByteArray saved = ReadAll(path);
    QVERIFY(!saved.contains("<?xml"));
    QCOMPARE(CountTop(path, "GlobalID"), 1);
    QVERIFY(saved.contains("<GlobalID ID=\"2\""));

    XMLDeviceInfo again;
    again.SetFullRecords(true);
    QCOMPARE(again.LoadFile(path.toUtf8().constData()), 0);
    QCOMPARE(again.GetGlobalId(&next), 0);
    QCOMPARE(next, 2);
}

// A folder is never read as the file: the XML reader would take whatever size the file system
// reports for it as the length of the text.
void TestXmlDeviceInfo::folderInPlaceOfTheFileIsNotRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    QVERIFY(QDir().mkdir(path));

    XMLDeviceInfo file;
    file.SetFullRecords(true);
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), -102);
    ORG_INFO org;
    QCOMPARE(file.GetFirstOrg(&org), -1);
    // The folder is kept aside, never replaced; an empty store writes nothing in its place.
    QCOMPARE(file.SaveFile(), 0);
    QVERIFY(!QFileInfo::exists(path));
    // The pattern leaves the suffix open, and QDir::Dirs makes sure that what was set aside is
    // still a folder.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("data.xml.damaged-*")}, QDir::Dirs).size(),
             1);
}

// Each element lacks something different: GlobalID has no number, the first device no DevFac, the
// second no ID, and the third has text where numbers belong. The load still succeeds, because the
// XML itself is well formed; gaps show up only when a record is read.
void TestXmlDeviceInfo::partialRecordsKeepWhatWasRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    WriteFile(path,
              "<GlobalID/>\n<OrgInfo><Org ID=\"1\"/></OrgInfo>\n<DeviceInfo>"
              "<Device ID=\"4\" bIp=\"0\" DevName=\"n\" Adress=\"a\" Port=\"90\" TotalChannel=\"3\""
              " DigitChannel=\"2\" AlarmChannel=\"1\" DevType=\"4\" OrgID=\"1\"/>"
              "<Device Port=\"1\"/>"
              "<Device ID=\"6\" bIp=\"1\" Port=\"x12\" TotalChannel=\"7abc\" DigitChannel=\"0\" "
              "AlarmChannel=\"0\""
              " DevFac=\"1\" DevType=\"1\" OrgID=\"1\"/>"
              "</DeviceInfo>");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), 0);
    int next = 5;
    // The caller's variable must stay untouched on failure, which is why it starts at 5 and not at
    // 0.
    QCOMPARE(file.GetGlobalId(&next), -401);
    QCOMPARE(next, 5);
    QCOMPARE(file.NextId(), 1);

    ORG_INFO org;
    QCOMPARE(file.GetFirstOrg(&org), 0); // still handed out, read as far as it goes
    QCOMPARE(org.ID, 1);

    DEVICE_INFO d;
    // Without DevFac: the counts read before the gap are kept, the texts and type are not.
    QCOMPARE(file.GetFirstDevice(&d), 0);
    QCOMPARE(d.ID, 4L);
    QCOMPARE(d.Port, 90);
    QCOMPARE(d.AlarmChannel, 1);
    // The element does say DevType 4 and OrgID 1, but both are read after the missing DevFac and
    // so stay at 0. The order in which the reader asks for attributes decides what is kept, not
    // their order in the file.
    QCOMPARE(d.DevType, 0);
    QCOMPARE(QByteArray(d.DevName), QByteArray());
    QCOMPARE(d.OrgID, 0);
    d.Clear();
    QCOMPARE(file.GetNextDevice(&d), 0);
    QCOMPARE(d.ID, 0L); // no ID: nothing filled
    QCOMPARE(d.Port, 0);
    d.Clear();
    QCOMPARE(file.GetNextDevice(&d), 0);
    QCOMPARE(d.ID, 6L);
    QCOMPARE(d.Port, 0);         // not a number
    QCOMPARE(d.TotalChannel, 7); // leading digits
    QCOMPARE(file.GetNextDevice(&d), -1);
    // Elements that fail to read are skipped by searches.
    QVERIFY(!file.FindDeviceNode(4));
    // A value that is not a number does not make the read fail: this device has Port 0 and is
    // still found, whereas device 4 is passed over for its missing attribute.
    QVERIFY(file.FindDeviceNode(6));
}

// Two devices and a group take 1, 2 and 3 in the order they are added. After a save and reload the
// sequence goes on with 4 for a group and 5 for a device.
void TestXmlDeviceInfo::idsAreSharedAndSurviveReload()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    file.LoadFile(path.toUtf8().constData());
    DEVICE_INFO a = MakeDevice(1, "a", "10.0.0.1", 80), b = MakeDevice(1, "b", "10.0.0.2", 80);
    file.AddDevice(&a);
    file.AddDevice(&b);
    ORG_INFO g = MakeOrg(0, 1, "g");
    file.AddOrg(&g);
    QCOMPARE(a.ID, 1L);
    QCOMPARE(b.ID, 2L);
    QCOMPARE(g.ID, 3);
    // A record that already has an id keeps it and does not move the sequence.
    DEVICE_INFO c = MakeDevice(1, "c", "10.0.0.3", 80);
    // An id far above the sequence shows that the next number is not derived from the highest id
    // in use: it stays at 4, not 41.
    c.ID = 40;
    file.AddDevice(&c);
    QCOMPARE(c.ID, 40L);
    QCOMPARE(file.NextId(), 4);
    QCOMPARE(file.SaveFile(), 0);

    XMLDeviceInfo again;
    again.SetFullRecords(true);
    QCOMPARE(again.LoadFile(path.toUtf8().constData()), 0);
    int next = 0;
    QCOMPARE(again.GetGlobalId(&next), 0);
    ORG_INFO h = MakeOrg(0, 1, "h");
    again.AddOrg(&h);
    QCOMPARE(h.ID, 4);
    DEVICE_INFO d = MakeDevice(1, "d", "10.0.0.4", 80);
    again.AddDevice(&d);
    QCOMPARE(d.ID, 5L);
}

// The file has a declaration, a GlobalID and devices, but no OrgInfo, so adding the group has to
// create that part. The existing GlobalID must be updated in place and not written a second time.
void TestXmlDeviceInfo::firstGroupKeepsOneGlobalId()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    WriteFile(path,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"3\" />\n<DeviceInfo>"
              "<Device ID=\"1\" bIp=\"0\" Port=\"1\" TotalChannel=\"0\" DigitChannel=\"0\" "
              "AlarmChannel=\"0\""
              " DevFac=\"0\" DevType=\"0\" OrgID=\"9\"/></DeviceInfo>\n");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), 0);
    int next = 0;
    QCOMPARE(file.GetGlobalId(&next), 0);
    ORG_INFO g = MakeOrg(0, 9, "first");
    QVERIFY(file.AddOrg(&g));
    // The group takes the stored number 3, and the file then has to say 4.
    QCOMPARE(g.ID, 3);
    QCOMPARE(file.SaveFile(), 0);
    QCOMPARE(CountTop(path, "GlobalID"), 1);
    QVERIFY(ReadAll(path).contains("<GlobalID ID=\"4\""));
    // A group whose parent is not in the file becomes a further top-level group.
    QCOMPARE(CountTop(path, "OrgInfo"), 1);
}

// The parents are given as plain numbers, which holds only while the groups are added in this
// order: root becomes 1, child 2 and grand 3.
void TestXmlDeviceInfo::renamedNestedGroupIsSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    file.LoadFile(path.toUtf8().constData());
    ORG_INFO root = MakeOrg(0, 0, "root"), child = MakeOrg(0, 1, "child"),
             grand = MakeOrg(0, 2, "grand");
    file.AddOrg(&root);
    file.AddOrg(&child);
    file.AddOrg(&grand);
    // Saving here clears the changed flag, so the IsChanged() check below can only be satisfied by
    // UpdateOrg().
    QCOMPARE(file.SaveFile(), 0);
    qstrncpy(grand.OrgName, "Enkel-Gruppe", sizeof grand.OrgName);
    QVERIFY(file.UpdateOrg(grand));
    QVERIFY(file.IsChanged());
    QCOMPARE(file.SaveFile(), 0);
    ORG_INFO missing = MakeOrg(42, 1, "none");
    QVERIFY(!file.UpdateOrg(missing));

    XMLDeviceInfo again;
    again.SetFullRecords(true);
    again.LoadFile(path.toUtf8().constData());
    const auto orgs = AllOrgs(again, 1);
    QCOMPARE(orgs.size(), size_t(2));
    // Index 1 is the innermost group, since the root is not collected and child comes first. Its
    // parent must still be 2 after the rename.
    QCOMPARE(QByteArray(orgs[1].OrgName), QByteArray("Enkel-Gruppe"));
    QCOMPARE(orgs[1].OrgID, 2);
}

// The flag becomes the second argument of RemoveOrg(): true deletes the group element as well,
// false empties the group but leaves it in the tree.
void TestXmlDeviceInfo::removeOrg_data()
{
    QTest::addColumn<bool>("whole");
    QTest::newRow("whole") << true;
    QTest::newRow("keep element") << false;
}

// The tree is 1 with children 2 and 5, then 3 under 2 and 4 under 3. Removing 2 has to reach down
// to 4, two levels below, while the sibling 5 stays.
void TestXmlDeviceInfo::removeOrg()
{
    QFETCH(bool, whole);
    QTemporaryDir dir;
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    file.LoadFile(dir.filePath("data.xml").toUtf8().constData());
    ORG_INFO root = MakeOrg(0, 0, "root");
    file.AddOrg(&root); // 1
    ORG_INFO a = MakeOrg(0, 1, "a");
    file.AddOrg(&a); // 2
    ORG_INFO a1 = MakeOrg(0, 2, "a1");
    file.AddOrg(&a1); // 3
    ORG_INFO a11 = MakeOrg(0, 3, "a11");
    file.AddOrg(&a11); // 4
    ORG_INFO b = MakeOrg(0, 1, "b");
    file.AddOrg(&b); // 5
    // One device sits directly in the removed group, one at its deepest level and one outside it.
    // They get the ids 6, 7 and 8.
    DEVICE_INFO dA = MakeDevice(2, "dA", "10.0.0.1", 1),
                dA11 = MakeDevice(4, "dA11", "10.0.0.2", 1),
                dB = MakeDevice(5, "dB", "10.0.0.3", 1);
    file.AddDevice(&dA);
    file.AddDevice(&dA11);
    file.AddDevice(&dB);

    QCOMPARE(file.RemoveOrg(2, whole), 0);
    std::vector<ORG_INFO> left = AllOrgs(file, 1);
    std::vector<int> ids;
    for (const auto &o : left)
        ids.push_back(o.ID);
    if (whole)
        QCOMPARE(ids, (std::vector<int>{5}));
    else
        QCOMPARE(ids, (std::vector<int>{2, 5}));
    // The result is the same for both rows: devices of the group and of all groups below it go
    // even when the group element is kept, and only device 8 remains.
    QCOMPARE(DeviceIds(file), (std::vector<long>{dB.ID}));
}

// Without full records an element carries nothing but its ID, and the remaining fields are dropped
// when the device is added.
void TestXmlDeviceInfo::idsOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    XMLDeviceInfo file; // full records off
    file.LoadFile(path.toUtf8().constData());
    DEVICE_INFO d = MakeDevice(1, "d", "10.0.0.1", 80);
    d.ID = 7;
    QVERIFY(file.AddDevice(&d));
    QCOMPARE(d.ID, 7L);
    QCOMPARE(file.NextId(), 1);
    QCOMPARE(file.SaveFile(), 0);
    const QByteArray saved = ReadAll(path);
    QVERIFY(saved.contains("<Device ID=\"7\" />"));
    QVERIFY(!saved.contains("Adress"));
    DEVICE_INFO back;
    QCOMPARE(file.GetFirstDevice(&back), 0);
    QCOMPARE(back.ID, 7L);
    // The record is read back without a reload, so the port is already missing in memory and not
    // just in the file.
    QCOMPARE(back.Port, 0);
    QCOMPARE(file.RemoveDevice(7), 0);
    // A second removal finds no such device and reports -1.
    QCOMPARE(file.RemoveDevice(7), -1);
}

// Clear() drops the declaration and all elements but not the next id, so the file saved afterwards
// still says 12. Both devices bring their own ids and leave that number alone.
void TestXmlDeviceInfo::clearThenAddKeepsNextId()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    WriteFile(path,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><GlobalID ID=\"12\"/><DeviceInfo/>");
    XMLDeviceInfo file;
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), 0);
    int next = 0;
    file.GetGlobalId(&next);
    file.Clear();
    DEVICE_INFO a;
    a.ID = 3;
    DEVICE_INFO b;
    b.ID = 8;
    file.AddDevice(&a);
    file.AddDevice(&b);
    QCOMPARE(file.SaveFile(), 0);
    const QByteArray saved = ReadAll(path);
    QVERIFY(!saved.contains("<?xml"));
    QVERIFY(saved.contains("<GlobalID ID=\"12\""));
    // Devices come back in the order they were added.
    QCOMPARE(DeviceIds(file), (std::vector<long>{3, 8}));
}

void TestXmlDeviceInfo::longTextsAreCutOnCharacterBoundary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    // 62 ASCII bytes then a 3-byte character: the field (63 bytes of text) cannot hold it whole.
    const QByteArray longName = QByteArray(62, 'x') + QString::fromUtf8("東京").toUtf8();
    WriteFile(path, "<DeviceInfo><Device ID=\"1\" bIp=\"0\" DevName=\"" + longName +
                        "\" Port=\"1\" TotalChannel=\"0\" DigitChannel=\"0\" AlarmChannel=\"0\""
                        " DevFac=\"0\" DevType=\"0\" OrgID=\"1\" PassWord=\"" +
                        QByteArray(300, 'p') + "\"/></DeviceInfo>");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    QCOMPARE(file.LoadFile(path.toUtf8().constData()), 0);
    DEVICE_INFO d;
    QCOMPARE(file.GetFirstDevice(&d), 0);
    // Adding the first 3-byte character would make 65 bytes where 63 fit. The cut falls before it,
    // at 62, because one more byte would leave half a character and invalid UTF-8.
    QCOMPARE(QByteArray(d.DevName), QByteArray(62, 'x'));
    // Plain ASCII has no such boundary, so the 300 characters fill the field to its full 63 bytes
    // plus the closing zero.
    QCOMPARE(qstrlen(d.PassWord), uint(63));
}

// A save that fails must leave the old file byte for byte, no temporary file beside it, and the
// changes still marked as unsaved. The test provokes this twice, by a size limit and by a
// read-only folder, and then shows that a later save succeeds.
void TestXmlDeviceInfo::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    file.LoadFile(path.toUtf8().constData());
    ORG_INFO root = MakeOrg(0, 0, "root");
    file.AddOrg(&root);
    QCOMPARE(file.SaveFile(), 0);
    const QByteArray before = ReadAll(path);

    // The names alone come to 200 times 30 bytes, 6000 in all, which is well past the 4096 bytes
    // allowed below.
    for (int i = 0; i < 200; ++i) {
        DEVICE_INFO d = MakeDevice(1, "device with a long enough name", "10.1.1.1", 1000 + i);
        file.AddDevice(&d);
    }
    // Let the write run out of room part-way: the file-size limit makes write() fail with EFBIG
    // once the temporary file reaches it.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Only with the signal ignored does write()
    // return the error to the code under test.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = file.SaveFile();
    // Limit and handler are put back before the result is checked, because a failing QCOMPARE
    // leaves the function at once and the limit would then apply to the following tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(result, -102);
    QVERIFY(file.IsChanged()); // the saver tries again
    QCOMPARE(ReadAll(path), before);
    // The single entry shows that the partly written temporary file was removed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.xml"});

    // A folder that cannot be written fails the same way.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    if (::access(dir.path().toUtf8().constData(), W_OK) != 0) // not when running as root
        QCOMPARE(file.SaveFile(), -102);
    // Write permission has to come back both for the last save and for QTemporaryDir to delete its
    // content.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(file.SaveFile(), 0);
    QVERIFY(ReadAll(path).size() > before.size());
}

// Calls the pass of the saving loop directly, without the thread, so that passes can be counted
// exactly. A result of 0 marks the write after the waiting time; idle passes and the save-soon
// pass both return 1, which is why the file itself is checked as well.
void TestXmlDeviceInfo::savingLoopPasses()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    file.LoadFile(path.toUtf8().constData());
    QCOMPARE(file.SaveIfChanged(), 1); // nothing changed
    ORG_INFO root = MakeOrg(0, 0, "root");
    file.AddOrg(&root);
    file.SaveSoon();
    QCOMPARE(file.SaveIfChanged(), 1); // save-soon pass writes and resets the tick counter
    QVERIFY(QFile::exists(path));
    QVERIFY(!file.IsChanged());

    // Without save-soon a change waits 30 passes.
    ORG_INFO g = MakeOrg(0, 1, "g");
    file.AddOrg(&g);
    const QByteArray before = ReadAll(path);
    // The save-soon pass set the counter back, so counting starts afresh: 29 passes leave the file
    // as it was and the 30th writes it.
    for (int i = 0; i < 29; ++i)
        QCOMPARE(file.SaveIfChanged(), 1);
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(file.SaveIfChanged(), 0);
    QVERIFY(ReadAll(path).contains("\"g\""));
    QVERIFY(!file.IsChanged());
}

// Runs the real saving thread next to the test's thread. SaveSoon() comes after both additions, so
// the group and the device are in place when it asks for the write.
void TestXmlDeviceInfo::savingThreadWritesSoonChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.xml");
    XMLDeviceInfo file;
    file.SetFullRecords(true);
    file.LoadFile(path.toUtf8().constData());
    file.start();
    ORG_INFO root = MakeOrg(0, 0, "root");
    file.AddOrg(&root);
    DEVICE_INFO d = MakeDevice(1, "d", "10.0.0.1", 80);
    file.AddDevice(&d);
    file.SaveSoon();
    // The write happens on the other thread at an unknown moment, so the file is polled for up to
    // 30 seconds. Until it exists, ReadAll() gives an empty array and the check simply repeats.
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(path).contains("10.0.0.1"), 30000);
    // A device update is written at once on the caller's thread.
    qstrncpy(d.DevName, "renamed", sizeof d.DevName);
    QVERIFY(file.UpdateDevice(d.ID, d));
    // No SaveSoon() and no polling here: the new name must be in the file by the time
    // UpdateDevice() returns.
    QVERIFY(ReadAll(path).contains("renamed"));
    QVERIFY(!file.UpdateDevice(999, d));
    QCOMPARE(file.Stop(), 0);
    // The thread must have ended before file goes out of scope, since it works on that object.
    QVERIFY(file.isFinished());
}

// The tests need no window system, so a QCoreApplication is enough. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestXmlDeviceInfo)
#include "tst_xml_device_info.moc"
