// Several threads add, update, delete and look up devices and groups while the device file's
// saving thread runs; walks of the devices on two threads at once. Meant to run under
// ThreadSanitizer as well; each case is kept to about a second.
#include "store/DataCenter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace {

DEVICE_INFO MakeDevice(int orgId, int worker, int n)
{
    DEVICE_INFO d;
    d.OrgID = orgId;
    d.Port = 1000 + n;
    d.DevFac = 1;
    qsnprintf(d.Adress, sizeof d.Adress, "10.%d.%d.%d", worker, (n / 250) % 250, n % 250);
    qsnprintf(d.DevName, sizeof d.DevName, "w%d-%d", worker, n);
    return d;
}

} // namespace

class TestDataCenterStress : public QObject
{
    Q_OBJECT

private slots:
    void concurrentChangesWhileSaving();
    void walksOnTwoThreadsSeeEveryDevice();
};

void TestDataCenterStress::concurrentChangesWhileSaving()
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("data.xml").toUtf8();
    CDataCenter *store = CDataCenter::GetInstance();
    XMLDeviceInfo *file = store->GetUserDeviceFile();
    file->SetFullRecords(true);
    file->LoadFile(path.constData());
    ORG_INFO root;
    qstrncpy(root.OrgName, "root", sizeof root.OrgName);
    const int rootId = store->AddGroup(&root);
    QVERIFY(rootId > 0);
    file->start();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> lookups{0};
    const int kWriters = 3;

    auto writer = [&](int worker) {
        std::mt19937 rng(worker);
        std::vector<long> mine;
        ORG_INFO group;
        qsnprintf(group.OrgName, sizeof group.OrgName, "group %d", worker);
        group.OrgID = rootId;
        const int groupId = store->AddGroup(&group);
        for (int n = 0; !stop; ++n) {
            DEVICE_INFO d = MakeDevice(n % 2 ? groupId : rootId, worker, n);
            const int id = store->AddDevice(&d);
            if (id <= 0) {
                ++failures;
                continue;
            }
            mine.push_back(id);
            if (rng() % 3 == 0) {
                DEVICE_INFO changed = d;
                qsnprintf(changed.DevName, sizeof changed.DevName, "renamed %d", n);
                if (store->UpdateDevice(id, &changed) != 0)
                    ++failures;
            }
            if (rng() % 2 == 0 && !mine.empty()) {
                const size_t at = rng() % mine.size();
                store->DeleteDevice(mine[at]);
                mine.erase(mine.begin() + at);
            }
            store->SetDeviceState(id, (n % 2) ? DEVICE_STATE_ONLINE : DEVICE_STATE_RECONNECT);
            store->SetChannelState(MakeChannelKey(id, 0), CHANNEL_STATE{1, 1, 0, 1});
        }
        // Remove the worker's group with what is left in it.
        store->DeleteGroup(groupId, true);
    };

    auto reader = [&](int seed) {
        std::mt19937 rng(seed);
        while (!stop) {
            const long id = 1 + static_cast<long>(rng() % 400);
            if (const CDeviceRef d = store->GetDevice(id)) {
                {
                    CDeviceInfoLocker lock(store);
                    if (d->ID != id || d->Adress[0] != '1')
                        ++failures;
                }
                std::this_thread::yield();
            }
            DEVICE_INFO copy;
            if (store->CopyDeviceInfo(id, &copy)) {
                char key[300];
                qsnprintf(key, sizeof key, "%s:%d", copy.Adress, copy.Port);
                store->GetDeviceByAddress(key); // looked up and given back at once
            }
            std::vector<GROUP_DEVICE_ITEM> list;
            store->GetGroupDeviceList(rootId, &list);
            for (CDeviceRef w = store->GetFirstDevice(); w; w = store->GetNextDevice()) {
            }
            store->GetChannelState(MakeChannelKey(id, 0), nullptr);
            ++lookups;
        }
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back(writer, w + 1);
    for (int r = 0; r < 2; ++r)
        threads.emplace_back(reader, 100 + r);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1200)
        QThread::msleep(50);
    stop = true;
    for (auto &t : threads)
        t.join();
    QCOMPARE(file->Stop(), 0);
    QCOMPARE(failures.load(), 0);
    QVERIFY(lookups.load() > 0);

    // Memory and file agree on what is left: every worker removed its group and its devices,
    // so only root devices remain, the same ones on both sides.
    std::set<long> inMemory;
    for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice()) {
        inMemory.insert(d->ID);
        QCOMPARE(d->OrgID, rootId);
        QCOMPARE(d->UseCount.load(), 2);
    }
    QCOMPARE(file->SaveFile(), 0);
    XMLDeviceInfo reloaded;
    reloaded.SetFullRecords(true);
    QCOMPARE(reloaded.LoadFile(path.constData()), 0);
    std::set<long> inFile;
    DEVICE_INFO d;
    for (int r = reloaded.GetFirstDevice(&d); r == 0; r = reloaded.GetNextDevice(&d))
        inFile.insert(d.ID);
    QCOMPARE(inFile, inMemory);
    int next = 0;
    QCOMPARE(reloaded.GetGlobalId(&next), 0);
    QVERIFY(inMemory.empty() || next > *inMemory.rbegin());
    CDataCenter::ReleaseInstance();
}

// One thread walks under the store lock, as the login model does, the other without it, as the
// pages do on the GUI thread: each walk sees every device, in id order, however the two
// interleave.
void TestDataCenterStress::walksOnTwoThreadsSeeEveryDevice()
{
    QTemporaryDir dir;
    CDataCenter *store = CDataCenter::GetInstance();
    XMLDeviceInfo *file = store->GetUserDeviceFile();
    file->SetFullRecords(true);
    file->LoadFile(dir.filePath("data.xml").toUtf8().constData());
    ORG_INFO root;
    qstrncpy(root.OrgName, "root", sizeof root.OrgName);
    const int rootId = store->AddGroup(&root);
    QVERIFY(rootId > 0);
    std::vector<long> all;
    for (int n = 0; n < 40; ++n) {
        DEVICE_INFO d = MakeDevice(rootId, 1, n);
        const int id = store->AddDevice(&d);
        QVERIFY(id > 0);
        all.push_back(id);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> walks[2] = {{0}, {0}};
    std::atomic<int> wrong[2] = {{0}, {0}};
    auto walker = [&](int which) {
        while (!stop) {
            std::vector<long> seen;
            if (which == 0)
                store->LockDevices();
            for (CDeviceRef d = store->GetFirstDevice(); d; d = store->GetNextDevice()) {
                seen.push_back(d->ID);
                // A moment's sleep lets the other walker in between two steps. (A yield did too,
                // but on a core shared with busy programs it hands each of them a whole slice:
                // the walks then took minutes on a loaded machine.)
                std::this_thread::sleep_for(std::chrono::microseconds(1));
            }
            if (which == 0) {
                store->UnlockDevices();
                // And between two walks, so that the lock does not go straight back to this one.
                std::this_thread::sleep_for(std::chrono::microseconds(1));
            }
            if (seen != all)
                ++wrong[which];
            ++walks[which];
        }
    };
    std::thread locked(walker, 0);
    std::thread unlocked(walker, 1);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000 || walks[0] < 20 || walks[1] < 20)
        QThread::msleep(20);
    stop = true;
    locked.join();
    unlocked.join();
    QCOMPARE(wrong[0].load(), 0);
    QCOMPARE(wrong[1].load(), 0);
    // A thread that began no walk of this store gets nothing from a next step.
    bool nothing = false;
    std::thread([&] { nothing = !store->GetNextDevice(); }).join();
    QVERIFY(nothing);
    CDataCenter::ReleaseInstance();
}

QTEST_GUILESS_MAIN(TestDataCenterStress)
#include "tst_data_center_stress.moc"
