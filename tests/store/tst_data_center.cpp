// The device and group store: adding, looking up, updating, comparing and deleting devices and
// groups, counted device records, group device lists and the device state table.
#include "store/DataCenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The name repeats the address, so a test can tell a stored record from a changed one by DevName
// alone. ID keeps its default here; AddDevice fills it in on success. The login type decides which
// field identifies the device: address and port, the address alone as a cloud id, or the MAC.
DEVICE_INFO MakeDevice(int orgId, const char *address, int port, int loginType = LOGIN_TYPE_IP,
                       const char *mac = "")
{
    DEVICE_INFO d;
    d.OrgID = orgId;
    d.bIp = loginType;
    d.Port = port;
    d.DevFac = 1;
    qstrncpy(d.DevName, address, sizeof d.DevName);
    qstrncpy(d.Adress, address, sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    qstrncpy(d.PassWord, "secret", sizeof d.PassWord);
    qstrncpy(d.MAC, mac, sizeof d.MAC);
    return d;
}

// OrgID carries the parent's id, not the group's own. The group's own id is handed out by AddGroup
// and is found in ID when the group is read back.
ORG_INFO MakeOrg(int parent, const char *name)
{
    ORG_INFO org;
    org.OrgID = parent;
    qstrncpy(org.OrgName, name, sizeof org.OrgName);
    return org;
}

// A file that cannot be opened reads as empty, just like a file with no content.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test works on a store of its own, with its file in a temporary directory and one root
// group. Groups and devices draw ids from the same counter, so the root is 1 and the first thing a
// test adds is 2; several expected values below count on that.
class TestDataCenter : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that each test can get a new directory; resetting it removes the
    // directory with the file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The process-wide instance, borrowed: cleanup ends it with ReleaseInstance, not with delete.
    CDataCenter *m_store = nullptr;
    int m_root = 0;

    QString DataXml() const { return m_dir->filePath("data.xml"); }
    // Takes the record by value, so the id AddDevice writes into it does not reach the caller; use
    // the returned one. The result is passed on unchecked: 0 for a key already taken, -1 for an
    // unknown group.
    long Add(DEVICE_INFO d)
    {
        const int id = m_store->AddDevice(&d);
        return id;
    }
    int AddGroup(int parent, const char *name)
    {
        ORG_INFO org = MakeOrg(parent, name);
        return m_store->AddGroup(&org);
    }

private slots:
    void init();
    void cleanup();

    void addDeviceResults();
    void lookups();
    void serialAndCloudKeysCompareFirst32Bytes();
    void cursorWalksAndSurvivesDeletion();
    void updateDevice_data();
    void updateDevice();
    void compareDeviceInfo_data();
    void compareDeviceInfo();
    void deletedRecordLivesUntilLastRelease();
    void deviceGuardGivesItsUseBack();
    void deleteDeviceClearsStateAndFile();
    void groupDeviceListOrder();
    void deleteGroupSubtree();
    void renamedGroupIsSaved();
    void groupCursorAndNames();
    void deviceStates();
};

// QTest runs this before each test function, and again for each data row.
void TestDataCenter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = CDataCenter::GetInstance();
    QCOMPARE(CDataCenter::GetInstance(), m_store);
    XMLDeviceInfo *file = m_store->GetUserDeviceFile();
    file->SetFullRecords(true);
    // -102 is the answer for a file that is not there yet. The load still has to be made, because
    // it tells the store which path its later saves go to.
    QCOMPARE(file->LoadFile(DataXml().toUtf8().constData()), -102);
    // Parent 0 puts the group at the top level. Getting 1 also shows that the counter started
    // afresh and nothing was carried over from the test before.
    m_root = AddGroup(0, "root");
    QCOMPARE(m_root, 1);
}

// The store goes first, while its directory still exists. Without the release the next init would
// get the same instance back, with its devices and its id counter, and the root group would not be
// 1.
void TestDataCenter::cleanup()
{
    CDataCenter::ReleaseInstance();
    m_store = nullptr;
    m_dir.reset();
}

void TestDataCenter::addDeviceResults()
{
    // No group 99 exists: the add is refused with -1, the record keeps id 0 and the address does
    // not reach the file either.
    DEVICE_INFO noGroup = MakeDevice(99, "10.0.0.1", 80);
    QCOMPARE(m_store->AddDevice(&noGroup), -1);
    QCOMPARE(noGroup.ID, 0L);
    QVERIFY(!m_store->GetUserDeviceFile()->HasDeviceAddress("10.0.0.1", 80));

    DEVICE_INFO a = MakeDevice(m_root, "10.0.0.1", 80);
    // 2, because the root group took 1 and the refused add above used up no id.
    QCOMPARE(m_store->AddDevice(&a), 2);
    QCOMPARE(a.ID, 2L);
    // On disk before the id is handed back.
    QVERIFY(!m_store->GetUserDeviceFile()->IsChanged());
    QVERIFY(ReadAll(DataXml()).contains("Adress=\"10.0.0.1\""));
    DEVICE_INFO same = MakeDevice(m_root, "10.0.0.1", 80);
    // A taken key gives 0, not a negative value. It costs no id: the next device added gets 3.
    QCOMPARE(m_store->AddDevice(&same), 0);
    DEVICE_INFO otherPort = MakeDevice(m_root, "10.0.0.1", 81);
    QCOMPARE(m_store->AddDevice(&otherPort), 3);
    // Serial-number devices are unique by MAC, whatever their address.
    DEVICE_INFO s1 = MakeDevice(m_root, "", 0, LOGIN_TYPE_SERIAL, "SN-1");
    QCOMPARE(m_store->AddDevice(&s1), 4);
    DEVICE_INFO s2 = MakeDevice(m_root, "elsewhere", 5, LOGIN_TYPE_SERIAL, "SN-1");
    // The address and port differ from the first serial device, but the MAC is the same, so this
    // counts as a duplicate.
    QCOMPARE(m_store->AddDevice(&s2), 0);

    CDeviceRef stored = m_store->GetDevice(2);
    QVERIFY(stored);
    // One use belongs to the store and one to the guard. Releasing the guard's use by hand returns
    // what is left, 1.
    QCOMPARE(stored->UseCount.load(), 2);
    QCOMPARE(QByteArray(stored->Adress), QByteArray("10.0.0.1"));
    QCOMPARE(ReleaseDeviceInfo(stored.release()), 1);

    std::vector<long> ids;
    QCOMPARE(m_store->GetDeviceIdsOfGroup(m_root, &ids), 0);
    QCOMPARE(ids, (std::vector<long>{2, 3, 4}));
    QCOMPARE(m_store->GetDeviceIdsOfGroup(77, &ids), -1);
}

// Looks devices up by each kind of key, including keys that match nothing, and checks that no
// lookup leaves a use behind.
void TestDataCenter::lookups()
{
    DEVICE_INFO a = MakeDevice(m_root, "10.0.0.1", 80);
    DEVICE_INFO cloud = MakeDevice(m_root, "CLOUD-1", 0, LOGIN_TYPE_CLOUD_ID);
    const long idA = Add(a), idCloud = Add(cloud);
    {
        // The record is shared, so its field is written under the store's lock. The temporary
        // guard gives its use back at the end of the statement and does not disturb the counts
        // checked below.
        CDeviceInfoLocker lock(m_store);
        m_store->GetDevice(idA)->LoginHandle = 4242;
    }
    // The guard keeps the found record in use until the loop releases it. A want of 0 stands for
    // "nothing found", as no device has id 0.
    struct Case
    {
        CDeviceRef found;
        long want;
    };
    // All lookups run while the array is built, so several guards hold the same record at once:
    // two for idA and three for idCloud, on top of the store's use. That is why the loop only asks
    // for a remaining count of at least 1; idCloud goes 3, 2, 1. The port must match as a whole:
    // ":8" does not find ":80".
    Case cases[] = {
        {m_store->GetDeviceByAddress("10.0.0.1:80"), idA},
        {m_store->GetDeviceByAddress("CLOUD-1:0"), idCloud}, // any login type
        {m_store->GetDeviceByAddress("10.0.0.1:8"), 0},
        {m_store->GetDeviceByLoginHandle(4242), idA},
        {m_store->GetDeviceByLoginHandle(0), idCloud}, // a device that is not logged in
        {m_store->GetDeviceByCloudId("CLOUD-1"), idCloud},
        {m_store->GetDeviceByCloudId("10.0.0.1"), 0},
        {m_store->GetDevice(12345), 0},
    };
    for (Case &c : cases) {
        QCOMPARE(c.found ? c.found->ID : 0L, c.want);
        if (c.found)
            QVERIFY(ReleaseDeviceInfo(c.found.release()) >= 1);
    }
    // Every lookup raised the count once and every release gave it back.
    for (long id : {idA, idCloud})
        QCOMPARE(m_store->GetDevice(id)->UseCount.load(), 2);
    // A copy is a snapshot outside the use count, so there is nothing to release.
    DEVICE_INFO copy;
    QVERIFY(m_store->CopyDeviceInfo(idA, &copy));
    QCOMPARE(copy.LoginHandle, 4242);
    QVERIFY(!m_store->CopyDeviceInfo(999, &copy));
}

void TestDataCenter::serialAndCloudKeysCompareFirst32Bytes()
{
    const QByteArray serial32 = QByteArray(32, 'S');
    DEVICE_INFO s = MakeDevice(m_root, "", 0, LOGIN_TYPE_SERIAL, serial32.constData());
    const long id = Add(s);
    // 40 bytes whose first 32 equal the stored serial number: the tail is ignored and the device
    // is found. The 31-byte key below is not found, so a shorter key does not match as a prefix.
    const QByteArray key40 = serial32 + "EXTRA123";
    {
        const CDeviceRef found = m_store->GetDeviceBySerialNo(key40.constData());
        QVERIFY(found);
        QCOMPARE(found->ID, id);
    }
    QVERIFY(!m_store->GetDeviceBySerialNo(QByteArray(31, 'S').constData()));
    // An address-login device with the same MAC text is not a serial-number device.
    DEVICE_INFO ip = MakeDevice(m_root, "10.9.9.9", 1, LOGIN_TYPE_IP, "SN-IP");
    Add(ip);
    QVERIFY(!m_store->GetDeviceBySerialNo("SN-IP"));
}

void TestDataCenter::cursorWalksAndSurvivesDeletion()
{
    QVERIFY(!m_store->GetFirstDevice());
    // One address with ports 100 to 103 makes four different keys, so none is refused as a
    // duplicate.
    for (int i = 0; i < 4; ++i)
        Add(MakeDevice(m_root, "10.0.0.1", 100 + i)); // ids 2..5
    // The walk has handed out 2 and would give 3 next. With 3 deleted it must continue at 4,
    // neither stopping nor touching the deleted record.
    QCOMPARE(m_store->GetFirstDevice()->ID, 2L);
    // The device under the cursor goes away: the walk goes on with the next one.
    m_store->DeleteDevice(3);
    std::vector<long> seen;
    while (const CDeviceRef d = m_store->GetNextDevice())
        seen.push_back(d->ID);
    QCOMPARE(seen, (std::vector<long>{4, 5}));
    // A finished walk stays finished; it does not wrap round to the first device.
    QVERIFY(!m_store->GetNextDevice());
}

// otherType is the login type of the device that already holds the key, newType the one the update
// asks for. The new type selects the key to compare, and only devices using the same kind of key
// can block it: IP and domain logins share address and port, while a cloud-id device with the same
// text is no conflict.
void TestDataCenter::updateDevice_data()
{
    QTest::addColumn<int>("otherType");
    QTest::addColumn<int>("newType");
    QTest::addColumn<int>("result");
    QTest::newRow("address taken by an address device")
        << int(LOGIN_TYPE_IP) << int(LOGIN_TYPE_IP) << -1;
    QTest::newRow("address taken by a domain device")
        << int(LOGIN_TYPE_DOMAIN) << int(LOGIN_TYPE_IP) << -1;
    QTest::newRow("address of a cloud-id device")
        << int(LOGIN_TYPE_CLOUD_ID) << int(LOGIN_TYPE_IP) << 0;
    QTest::newRow("cloud id taken") << int(LOGIN_TYPE_CLOUD_ID) << int(LOGIN_TYPE_CLOUD_ID) << -1;
    QTest::newRow("serial taken") << int(LOGIN_TYPE_SERIAL) << int(LOGIN_TYPE_SERIAL) << -1;
    QTest::newRow("tunnel login has no key") << int(LOGIN_TYPE_IP) << int(LOGIN_TYPE_TUNNEL) << 0;
}

void TestDataCenter::updateDevice()
{
    QFETCH(int, otherType);
    QFETCH(int, newType);
    QFETCH(int, result);
    const long other = Add(MakeDevice(m_root, "10.0.0.9", 90, otherType, "SN-9"));
    const long mine = Add(MakeDevice(m_root, "10.0.0.1", 80, LOGIN_TYPE_IP, "SN-1"));
    QVERIFY(other > 0 && mine > 0);
    // Held across the update to show that the stored record is changed in place and not replaced
    // by a new one.
    CDeviceRef held = m_store->GetDevice(mine);

    // Takes over the other device's address, port and MAC together, so newType alone decides
    // whether there is a collision.
    DEVICE_INFO changed = MakeDevice(m_root, "10.0.0.9", 90, newType, "SN-9");
    changed.ID = 0; // a caller's copy without its id still updates the device it names
    qstrncpy(changed.DevName, "changed", sizeof changed.DevName);
    QCOMPARE(m_store->UpdateDevice(mine, &changed), result);
    const QByteArray file = ReadAll(DataXml());
    if (result == 0) {
        // Holders see the new fields at once; the use count stays the store's.
        QCOMPARE(QByteArray(held->DevName), QByteArray("changed"));
        // Still the store's use and this guard's. The count in the caller's record must not be
        // copied over, or the record would be freed too early or not at all.
        QCOMPARE(held->UseCount.load(), 2);
        QCOMPARE(held->ID, mine);
        QVERIFY(m_store->GetUserDeviceFile()->FindDeviceNode(mine));
        QVERIFY(file.contains("DevName=\"changed\"")); // saved at once
    } else {
        // A refused update is all or nothing: neither the record in memory nor the file takes any
        // of the new fields.
        QCOMPARE(QByteArray(held->DevName), QByteArray("10.0.0.1"));
        QVERIFY(!file.contains("changed"));
    }
    held.reset();

    // Updating a device to its own key is always allowed.
    DEVICE_INFO self = MakeDevice(m_root, "10.0.0.1", 80, LOGIN_TYPE_IP, "SN-1");
    self.ID = mine;
    // Only after a refusal does the device still have its old key, so only then is this an update
    // to its own key. It passes because the check for duplicates leaves out the device being
    // updated.
    if (result != 0)
        QCOMPARE(m_store->UpdateDevice(mine, &self), 0);
}

// 0 means no difference that matters for the login, 1 a changed login field, 2 a changed factory.
// The last row changes both kinds and expects 2, so the factory outranks the rest. A MAC counts
// for nothing here because the device logs in by address.
void TestDataCenter::compareDeviceInfo_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("result");
    QTest::newRow("name") << QByteArray("DevName") << 0;
    QTest::newRow("channels") << QByteArray("TotalChannel") << 0;
    QTest::newRow("password") << QByteArray("PassWord") << 1;
    QTest::newRow("user") << QByteArray("UserName") << 1;
    QTest::newRow("address") << QByteArray("Adress") << 1;
    QTest::newRow("port") << QByteArray("Port") << 1;
    QTest::newRow("login type") << QByteArray("bIp") << 1;
    QTest::newRow("mac of address device") << QByteArray("MAC") << 0;
    QTest::newRow("factory") << QByteArray("DevFac") << 2;
    QTest::newRow("factory and password") << QByteArray("DevFac+PassWord") << 2;
}

void TestDataCenter::compareDeviceInfo()
{
    QFETCH(QByteArray, field);
    QFETCH(int, result);
    const DEVICE_INFO stored = MakeDevice(m_root, "10.0.0.1", 80);
    DEVICE_INFO n = stored;
    // A row can name several fields joined by "+"; each one named is changed in the copy, and
    // everything else stays equal to the stored record.
    for (const QByteArray &f : field.split('+')) {
        if (f == "DevName")
            qstrncpy(n.DevName, "other", sizeof n.DevName);
        if (f == "TotalChannel")
            n.TotalChannel = 32;
        if (f == "PassWord")
            qstrncpy(n.PassWord, "other", sizeof n.PassWord);
        if (f == "UserName")
            qstrncpy(n.UserName, "other", sizeof n.UserName);
        if (f == "Adress")
            qstrncpy(n.Adress, "10.0.0.2", sizeof n.Adress);
        if (f == "Port")
            n.Port = 81;
        if (f == "bIp")
            n.bIp = LOGIN_TYPE_DOMAIN;
        if (f == "MAC")
            qstrncpy(n.MAC, "other", sizeof n.MAC);
        if (f == "DevFac")
            n.DevFac = 7;
    }
    QCOMPARE(CDataCenter::CompareDeviceInfo(n, stored), result);
}

void TestDataCenter::deletedRecordLivesUntilLastRelease()
{
    const long id = Add(MakeDevice(m_root, "10.0.0.1", 80));
    // Uses taken out of their guards, to count them as they are given back.
    DEVICE_INFO *first = m_store->GetDevice(id).release();
    DEVICE_INFO *second = m_store->GetDevice(id).release();
    QCOMPARE(first, second);
    // The store's use plus the two taken above. Deleting the device gives back only the store's,
    // so the two releases below return 1 and then 0, and the last one frees the record.
    QCOMPARE(first->UseCount.load(), 3);
    m_store->DeleteDevice(id);
    QVERIFY(!m_store->GetDevice(id));
    // Still a valid record for its holders (AddressSanitizer would catch a use after free).
    QCOMPARE(QByteArray(first->Adress), QByteArray("10.0.0.1"));
    QCOMPARE(ReleaseDeviceInfo(first), 1);
    QCOMPARE(QByteArray(second->Adress), QByteArray("10.0.0.1"));
    QCOMPARE(ReleaseDeviceInfo(second), 0);
    // Null is accepted and answered with 0.
    QCOMPARE(ReleaseDeviceInfo(nullptr), 0);
}

// Follows the exact use counts through copies of the guard's life: taking, moving, assigning,
// resetting, leaving scope and release().
void TestDataCenter::deviceGuardGivesItsUseBack()
{
    const long id = Add(MakeDevice(m_root, "10.0.0.1", 80));
    const long other = Add(MakeDevice(m_root, "10.0.0.2", 80));
    DEVICE_INFO *stored = m_store->GetDevice(id).release();
    DEVICE_INFO *otherStored = m_store->GetDevice(other).release();
    // The store's use and the one released above: 2 while no guard holds one.
    const auto uses = [&] { return stored->UseCount.load(); };
    {
        CDeviceRef a = m_store->GetDevice(id);
        const CDeviceRef b = m_store->GetDeviceByAddress("10.0.0.1:80");
        QCOMPARE(a.get(), stored);
        QCOMPARE(b.get(), stored);
        // The base of 2 plus the guards a and b.
        QCOMPARE(uses(), 4);
        // A move hands the use over; the moved-from guard holds nothing.
        CDeviceRef c(std::move(a));
        QVERIFY(!a);
        QCOMPARE(uses(), 4);
        // Assigning gives back what the guard held.
        c = m_store->GetDevice(other);
        // c had taken over a's use of the first device and gives it back on assignment, which
        // leaves the base and b. The other device rises from 2 to 3 in the same step.
        QCOMPARE(uses(), 3);
        QCOMPARE(otherStored->UseCount.load(), 3);
        c.reset();
        QCOMPARE(otherStored->UseCount.load(), 2);
        QVERIFY(!m_store->GetDevice(4711));
        QVERIFY(!m_store->GetDeviceByLoginHandle(4711));
    }
    QCOMPARE(uses(), 2);
    // A walk holds one record at a time and gives back the last.
    int seen = 0;
    for (CDeviceRef d = m_store->GetFirstDevice(); d; d = m_store->GetNextDevice()) {
        ++seen;
        // Both base counts make 4, and the walk's guard adds one to whichever record it is on, so
        // the sum is 5 on each pass. A guard that kept its previous record would push it to 6 on
        // the second.
        QCOMPARE(uses() + otherStored->UseCount.load(), 5);
    }
    QCOMPARE(seen, 2);
    QCOMPARE(uses(), 2);
    // release() leaves the use with the caller.
    DEVICE_INFO *raw = m_store->GetDevice(id).release();
    QCOMPARE(raw, stored);
    QCOMPARE(ReleaseDeviceInfo(raw), 2);
    // A deleted device's record outlives the store's use while a guard holds it.
    CDeviceRef held = m_store->GetDevice(id);
    // held had raised the count to 3. This gives back the use taken at the start; the store and
    // held remain, and after the delete only held.
    QCOMPARE(ReleaseDeviceInfo(stored), 2);
    m_store->DeleteDevice(id);
    QCOMPARE(QByteArray(held->Adress), QByteArray("10.0.0.1"));
    QCOMPARE(held->UseCount.load(), 1);
    held.reset(); // frees it (AddressSanitizer would catch a later use)
    QCOMPARE(ReleaseDeviceInfo(otherStored), 1);
}

void TestDataCenter::deleteDeviceClearsStateAndFile()
{
    const long id = Add(MakeDevice(m_root, "10.0.0.1", 80));
    m_store->SetDeviceState(id, DEVICE_STATE_ONLINE);
    QCOMPARE(m_store->GetUserDeviceFile()->SaveFile(), 0);
    // Checked before the delete, so that the missing address afterwards is known to come from the
    // delete.
    QVERIFY(ReadAll(DataXml()).contains("10.0.0.1"));
    QCOMPARE(m_store->DeleteDevice(id), 0);
    // The state goes with the device: a deleted id reads 0, like one that was never set.
    QCOMPARE(m_store->GetDeviceState(id), 0);
    QVERIFY(!m_store->GetUserDeviceFile()->FindDeviceNode(id));
    // Removed from the file on disk before the delete returns.
    QVERIFY(!m_store->GetUserDeviceFile()->IsChanged());
    QVERIFY(!ReadAll(DataXml()).contains("10.0.0.1"));
    // Deleting an id that is not stored changes nothing.
    QCOMPARE(m_store->DeleteDevice(id), 0);
}

void TestDataCenter::groupDeviceListOrder()
{
    // root(1) -> a -> a1, root -> b; devices spread over them.
    const int a = AddGroup(m_root, "a");
    const int b = AddGroup(m_root, "b");
    const int a1 = AddGroup(a, "a1");
    // Added out of tree order on purpose. Groups take ids 1 to 4, so these are 5 to 9 in the order
    // added, and the expected list is 7, 9, 8, 6, 5: sorting by id alone would not give it.
    const long dB = Add(MakeDevice(b, "10.0.0.1", 1));
    const long dA1 = Add(MakeDevice(a1, "10.0.0.2", 1));
    const long dRoot = Add(MakeDevice(m_root, "10.0.0.3", 1));
    const long dA = Add(MakeDevice(a, "10.0.0.4", 1));
    const long dRoot2 = Add(MakeDevice(m_root, "10.0.0.5", 1));
    m_store->SetDeviceState(dA1, DEVICE_STATE_RECONNECT);

    ORG_INFO root;
    QCOMPARE(m_store->GetGroup(m_root, &root), 0);
    // Direct children only; a1 belongs to a and is not listed here.
    QCOMPARE(root.Children, (std::vector<int>{a, b}));

    std::vector<GROUP_DEVICE_ITEM> list;
    QCOMPARE(m_store->GetGroupDeviceList(m_root, &list), 0);
    std::vector<long> order;
    for (const auto &item : list)
        order.push_back(item.DevID);
    // The group's own devices in id order, then each sub-group depth first in child order.
    QCOMPARE(order, (std::vector<long>{dRoot, dRoot2, dA, dA1, dB}));
    // Each item names the group the device sits in, not the group that was asked for.
    QCOMPARE(list[3].OrgID, a1);
    QCOMPARE(list[3].State, int(DEVICE_STATE_RECONNECT));
    QCOMPARE(list[3].DevFac, 1);
    QCOMPARE(m_store->GetGroupDeviceList(4711, &list), -1);
}

void TestDataCenter::deleteGroupSubtree()
{
    const int a = AddGroup(m_root, "a");
    const int a1 = AddGroup(a, "a1");
    const int a11 = AddGroup(a1, "a11");
    const int b = AddGroup(m_root, "b");
    const long dA = Add(MakeDevice(a, "10.0.0.1", 1));
    const long dA11 = Add(MakeDevice(a11, "10.0.0.2", 1));
    const long dB = Add(MakeDevice(b, "10.0.0.3", 1));
    m_store->SetDeviceState(dA11, DEVICE_STATE_ONLINE);
    // A use held across the group delete. It returns 0 when released below, which shows that the
    // store gave up its own use for a device two levels further down as well.
    DEVICE_INFO *held = m_store->GetDevice(dA11).release();

    QCOMPARE(m_store->DeleteGroup(a, true), 0);
    // With a null target GetGroup only answers whether the group exists.
    for (int gone : {a, a1, a11})
        QCOMPARE(m_store->GetGroup(gone, nullptr), -1);
    QCOMPARE(m_store->GetGroup(b, nullptr), 0);
    QVERIFY(!m_store->GetDevice(dA));
    QVERIFY(!m_store->GetDevice(dA11));
    QCOMPARE(m_store->GetDeviceState(dA11), 0);
    QCOMPARE(ReleaseDeviceInfo(held), 0);
    // The parent still lists the deleted id; the device list skips it.
    ORG_INFO root;
    m_store->GetGroup(m_root, &root);
    QCOMPARE(root.Children, (std::vector<int>{a, b}));
    std::vector<GROUP_DEVICE_ITEM> list;
    QCOMPARE(m_store->GetGroupDeviceList(m_root, &list), 0);
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(long(list[0].DevID), dB);
    // And the file lost the subtree and its devices.
    XMLDeviceInfo *file = m_store->GetUserDeviceFile();
    QVERIFY(!file->FindDeviceNode(dA));
    QVERIFY(!file->FindDeviceNode(dA11));
    QVERIFY(file->FindDeviceNode(dB));
    std::vector<ORG_INFO> orgs;
    file->CollectSubOrgs(m_root, &orgs, true);
    QCOMPARE(orgs.size(), size_t(1));
    QCOMPARE(orgs[0].ID, b);

    // Without the file flag only memory changes.
    QCOMPARE(m_store->DeleteGroup(b, false), 0);
    // The device is gone from memory while its node stays in the file, the opposite of the delete
    // with the flag set.
    QVERIFY(file->FindDeviceNode(dB));
    QVERIFY(!m_store->GetDevice(dB));
}

void TestDataCenter::renamedGroupIsSaved()
{
    const int a = AddGroup(m_root, "a");
    const int a1 = AddGroup(a, "a1");
    ORG_INFO g;
    QCOMPARE(m_store->GetGroup(a1, &g), 0);
    qstrncpy(g.OrgName, "Zweigstelle Nord", sizeof g.OrgName);
    g.OrgID = 999; // not changed by an update
    // Like the parent, the list of children is ignored by an update: only the name is taken, and
    // the group reads back with no children.
    g.Children = {12345};
    QCOMPARE(m_store->UpdateGroup(g), 0);
    ORG_INFO back;
    m_store->GetGroup(a1, &back);
    QCOMPARE(QByteArray(back.OrgName), QByteArray("Zweigstelle Nord"));
    QCOMPARE(back.OrgID, a);
    QVERIFY(back.Children.empty());
    QCOMPARE(m_store->GetUserDeviceFile()->SaveFile(), 0);
    // A second reader loads the saved file from disk, so the name is checked there and not in the
    // store's memory.
    XMLDeviceInfo again;
    again.SetFullRecords(true);
    QCOMPARE(again.LoadFile(DataXml().toUtf8().constData()), 0);
    std::vector<ORG_INFO> orgs;
    again.CollectSubOrgs(a, &orgs, false);
    QCOMPARE(orgs.size(), size_t(1));
    QCOMPARE(QByteArray(orgs[0].OrgName), QByteArray("Zweigstelle Nord"));
}

void TestDataCenter::groupCursorAndNames()
{
    const int a = AddGroup(m_root, "Halle");
    const int b = AddGroup(m_root, "Hof");
    std::vector<int> ids;
    ORG_INFO g;
    // Both calls return 0 while they deliver a group and -1 past the end, where a further call
    // gives -1 again.
    for (int r = m_store->GetFirstGroup(&g); r == 0; r = m_store->GetNextGroup(&g))
        ids.push_back(g.ID);
    QCOMPARE(ids, (std::vector<int>{m_root, a, b}));
    QCOMPARE(m_store->GetNextGroup(&g), -1);
    QCOMPARE(m_store->HasGroupName("Hof"), 1);
    // Group names are compared with case.
    QCOMPARE(m_store->HasGroupName("hof"), 0);
}

// The state table stands apart from the device list: no device 5 exists, yet its state can be set
// and read. 0 is the answer for an id without an entry, so a removed state looks the same as one
// never set.
void TestDataCenter::deviceStates()
{
    QCOMPARE(m_store->GetDeviceState(5), 0);
    m_store->SetDeviceState(5, DEVICE_STATE_ONLINE);
    QCOMPARE(m_store->GetDeviceState(5), 2);
    m_store->RemoveDeviceState(5);
    QCOMPARE(m_store->GetDeviceState(5), 0);
}

QTEST_GUILESS_MAIN(TestDataCenter)
#include "tst_data_center.moc"
