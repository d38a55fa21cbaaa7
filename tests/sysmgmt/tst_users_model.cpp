// The permitted-device tree on a real data store: what it shows, its node records, and how it
// follows added, renamed and deleted devices and groups, watched by QAbstractItemModelTester.
#include "UsersFixture.h"

#include "sysmgmt/UserDeviceModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <cstring>

class TestUsersModel : public QObject
{
    Q_OBJECT

    UsersFixture f;
    // The layout of most tests: Root{Gate, Yard{Cam1}, North{East{Cam2}}} and the group Empty,
    // which holds no device and so gets no item.
    int yard = 0, north = 0, east = 0, empty = 0;
    long gate = 0, cam1 = 0, cam2 = 0;

    void buildLayout()
    {
        yard = f.AddGroup(f.kRoot, "Yard");
        north = f.AddGroup(f.kRoot, "North");
        east = f.AddGroup(north, "East");
        empty = f.AddGroup(f.kRoot, "Empty");
        gate = f.AddDevice(f.kRoot, "Gate");
        cam1 = f.AddDevice(yard, "Cam1");
        cam2 = f.AddDevice(east, "Cam2");
    }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void emptyStore()
    {
        CUserDeviceModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.RootItem());
        model.UncheckAll();
        QCOMPARE(model.FindGroupItem(model.RootItem(), 0), nullptr);
        QCOMPARE(CUserDeviceModel::ChildAt(nullptr, 0), nullptr);
    }

    void buildShowsGroupsOnTheWayToDevices()
    {
        buildLayout();
        CUserDeviceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(UsersFixture::Dump(model),
                 QStringLiteral("Root{Gate,Yard{Cam1},North{East{Cam2}}}"));

        QStandardItem *root = model.RootItem();
        QVERIFY(root);
        QCOMPARE(model.FindGroupItem(root, east)->text(), QStringLiteral("East"));
        QCOMPARE(model.FindGroupItem(root, empty), nullptr);
        QStandardItem *camItem = model.FindDeviceItem(cam2, 0);
        QVERIFY(camItem);
        QCOMPARE(CUserDeviceModel::ChildAt(root, 0), model.FindDeviceItem(gate, 0));
        QCOMPARE(CUserDeviceModel::ChildAt(root, 3), nullptr);

        // Nodes: ids, and for a device its address and port; every node knows its item.
        const auto *device = static_cast<const UserDeviceNode *>(TreeNodeOf(camItem));
        QCOMPARE(device->kind, int(TREE_NODE_DEVICE));
        QCOMPARE(device->id, int(cam2));
        QCOMPARE(QByteArray(device->address), QByteArray("127.0.0.1"));
        QCOMPARE(device->port, TestPort(cam2));
        QCOMPARE(device->standardItem, camItem);
        const auto *group = static_cast<const UserDeviceNode *>(TreeNodeOf(root));
        QCOMPARE(group->kind, int(TREE_NODE_GROUP));
        QCOMPARE(group->id, 0);
        QCOMPARE(group->standardItem, root);

        const Qt::ItemFlags flags = camItem->flags();
        QVERIFY(flags & Qt::ItemIsUserCheckable);
        QVERIFY(!(flags & Qt::ItemIsEditable));
        QVERIFY(!(flags & Qt::ItemIsDragEnabled));
        QCOMPARE(camItem->checkState(), Qt::Unchecked);
        QCOMPARE(camItem->icon().cacheKey(),
                 CGlobalContext::GetInstance()->GetIcon(1, 0)->cacheKey());
        QCOMPARE(root->icon().cacheKey(), CGlobalContext::GetInstance()->GetIcon(0, 0)->cacheKey());
    }

    void followsChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("rows");
        QTest::newRow("last device of a group under the root") << "delete Cam1"
                                                               << "Root{Gate,North{East{Cam2}}}";
        QTest::newRow("last device of a chain") << "delete Cam2"
                                                << "Root{Gate,Yard*{Cam1*}}";
        QTest::newRow("device of the root") << "delete Gate"
                                            << "Root{Yard*{Cam1*},North{East{Cam2}}}";
        QTest::newRow("only child group takes its parent") << "delete group East"
                                                           << "Root{Gate,Yard*{Cam1*}}";
        QTest::newRow("group with siblings") << "delete group Yard"
                                             << "Root{Gate,North{East{Cam2}}}";
        QTest::newRow("root keeps its item") << "delete group Root"
                                             << "Root";
        QTest::newRow("device in a group without item")
            << "add Cam3 to Empty"
            << "Root{Gate,Yard*{Cam1*},North{East{Cam2}},Empty{Cam3}}";
        QTest::newRow("device in a new nested group")
            << "add Cam3 to Empty/Deep"
            << "Root{Gate,Yard*{Cam1*},North{East{Cam2}},Empty{Deep{Cam3}}}";
        QTest::newRow("rename keeps the tick") << "rename Cam1 to Door"
                                               << "Root{Gate,Yard*{Door*},North{East{Cam2}}}";
        QTest::newRow("empty name shows the address")
            << "rename Cam1 to "
            << "Root{Gate,Yard*{127.0.0.1*},North{East{Cam2}}}";
        QTest::newRow("group renamed") << "rename group Yard to Court"
                                       << "Root{Gate,Court*{Cam1*},North{East{Cam2}}}";
        QTest::newRow("unknown ids change nothing") << "unknown"
                                                    << "Root{Gate,Yard*{Cam1*},North{East{Cam2}}}";
    }
    void followsChanges()
    {
        QFETCH(QString, action);
        buildLayout();
        CUserDeviceModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        CUserDeviceModel::SetCheckRecursive(model.FindGroupItem(model.RootItem(), yard), true);
        CDataCenter *store = UsersFixture::Store();
        const QHash<QString, long> devices{{"Cam1", cam1}, {"Cam2", cam2}, {"Gate", gate}};
        const QHash<QString, int> groups{{"East", east}, {"Yard", yard}, {"Root", 0}};
        const QStringList words = action.split(QLatin1Char(' '));
        if (action.startsWith("delete group")) {
            const int id = groups.value(words.at(2));
            store->DeleteGroup(id, true);
            model.slot_DelGroup(id);
        } else if (action.startsWith("delete")) {
            const long id = devices.value(words.at(1));
            DEVICE_INFO d;
            QVERIFY(store->CopyDeviceInfo(id, &d));
            store->DeleteDevice(id);
            model.slot_DelDevice(id, d.OrgID);
        } else if (action.startsWith("add")) {
            int group = empty;
            if (action.endsWith("/Deep"))
                group = f.AddGroup(empty, "Deep");
            const long id = f.AddDevice(group, "Cam3");
            model.slot_AddDevice(id);
            model.slot_AddDevice(id);
        } else if (action.startsWith("rename group")) {
            ORG_INFO g;
            QCOMPARE(store->GetGroup(yard, &g), 0);
            qstrncpy(g.OrgName, words.last().toUtf8().constData(), sizeof g.OrgName);
            store->UpdateGroup(g);
            model.slot_UpDateGroup(yard);
        } else if (action.startsWith("rename")) {
            DEVICE_INFO d;
            QVERIFY(store->CopyDeviceInfo(cam1, &d));
            qstrncpy(d.DevName, words.size() > 3 ? words.at(3).toUtf8().constData() : "",
                     sizeof d.DevName);
            QCOMPARE(store->UpdateDevice(cam1, &d), 0);
            model.slot_UpDateDevice(cam1);
        } else {
            model.slot_AddDevice(987654);
            model.slot_DelDevice(987654, 4321);
            model.slot_UpDateDevice(987654);
            model.slot_DelGroup(4321);
            model.slot_UpDateGroup(4321);
        }
        QTEST(UsersFixture::Dump(model), "rows");
    }

    void uncheckAll()
    {
        buildLayout();
        CUserDeviceModel model;
        CUserDeviceModel::SetCheckRecursive(model.RootItem(), true);
        QCOMPARE(UsersFixture::Dump(model),
                 QStringLiteral("Root*{Gate*,Yard*{Cam1*},North*{East*{Cam2*}}}"));
        model.UncheckAll();
        QCOMPARE(UsersFixture::Dump(model),
                 QStringLiteral("Root{Gate,Yard{Cam1},North{East{Cam2}}}"));
    }

    void singleInstance()
    {
        CUserDeviceModel *first = CUserDeviceModel::GetInstance();
        QCOMPARE(CUserDeviceModel::GetInstance(), first);
        QVERIFY(!first->parent());
        CUserDeviceModel::ReleaseInstance();
        QVERIFY(!CUserDeviceModel::HasInstance());
    }

private:
    static int TestPort(long device)
    {
        DEVICE_INFO d;
        CDataCenter::GetInstance()->CopyDeviceInfo(device, &d);
        return d.Port;
    }
};

QTEST_MAIN(TestUsersModel)
#include "tst_users_model.moc"
