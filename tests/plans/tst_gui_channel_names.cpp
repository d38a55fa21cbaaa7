// One channel, one name: a recorder's channel reads the same in the device tree, on a map
// marker, on a storage-plan row and in the header of the record search's results, by the
// device's name and the channel's own name (the word "Channel" and its number when the device
// reported none).
#include "TestDeviceStore.h"

#include "BuiltLanguage.h"
#include "app/InitLanguage.h"
#include "emap/MapLabelItem.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/Tree_Item_Node.h"
#include "playback/SearchResultFrame.h"
#include "plans/CameraItem.h"
#include "plans/StorePlanPage.h"
#include "store/ChannelNames.h"

#include "ui_StorePlanPage.h"

#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>
#include <tinyxml.h>

class TestChannelNames : public QObject
{
    Q_OBJECT

    TestDeviceStore m_store;
    long m_gate = 0; // a 4-channel recorder whose second channel is named "Entrance"

    // The storage plan's tree row of a channel, expanded and scrolled to.
    static QModelIndex ChannelRow(QTreeView *tree, long device, int channel)
    {
        QAbstractItemModel *model = tree->model();
        QModelIndex found;
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < model->rowCount(parent) && !found.isValid(); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                const Tree_Item_Node *node = TreeNodeOf(index);
                if (node && node->kind == TREE_NODE_CHANNEL && node->id == device &&
                    node->channel == channel)
                    found = index;
                else
                    walk(index);
            }
        };
        walk(QModelIndex());
        for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
            tree->expand(up);
        if (found.isValid())
            tree->scrollTo(found);
        return found;
    }

private slots:
    void initTestCase()
    {
        qputenv("CORVANE_PROGRAM_DIR", qgetenv("CORVANE_DIST_DIR") + "/bin");
        QVERIFY(ReadBuiltLanguage());
    }

    void init()
    {
        QVERIFY(m_store.Open());
        ORG_INFO top;
        top.ID = top.OrgID = 900000;
        qstrncpy(top.OrgName, "Site", sizeof top.OrgName);
        const int group = CDataCenter::GetInstance()->AddGroup(&top);
        QVERIFY(group > 0);
        DEVICE_INFO d = TestDeviceStore::Record(group, "127.0.0.1", 9471, 3);
        qstrncpy(d.DevName, "Gate NVR", sizeof d.DevName);
        d.DevType = 1;
        d.TotalChannel = 4;
        m_gate = m_store.Add(d);
        QVERIFY(m_gate > 0);
        CHANNEL_NAME_TABLE names = {};
        qstrncpy(names.entries[1].name, "Entrance", sizeof names.entries[1].name);
        CDataCenter::GetInstance()->SetChannelNameTable(m_gate, &names);
    }

    void cleanup()
    {
        CMyDeviceListModel::ReleaseInstance();
        m_store.Close();
    }

    void sameNameOnEveryPage_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("channelName");
        QTest::newRow("named by the device") << 1 << "Entrance";
        QTest::newRow("no name of its own")
            << 2
            << CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Channel")) + "3";
    }
    void sameNameOnEveryPage()
    {
        QFETCH(int, channel);
        QFETCH(QString, channelName);
        const QString full = QStringLiteral("Gate NVR:") + channelName;
        QCOMPARE(DeviceChannelName(m_gate, channel), full);

        // The device tree shows the channel under its device by the channel's own name; a
        // double-click puts it on the storage plan as a row.
        CStorePlanPage page;
        page.resize(960, 620);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeView *tree = page.Form()->m_TreeDevice;
        const QModelIndex row = ChannelRow(tree, m_gate, channel);
        QVERIFY(row.isValid());
        QCOMPARE(row.data().toString(), channelName);
        QCOMPARE(row.parent().data().toString(), QStringLiteral("Gate NVR"));
        const QPoint at = tree->visualRect(row).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(page.Form()->CameraList->count(), 1);
        QCOMPARE(page.Row(0)->Text(), full);

        // A marker of the channel on a map.
        auto *element = new TiXmlElement("IDEV");
        element->SetAttribute("id", int(m_gate));
        element->SetAttribute("channel", channel);
        element->SetAttribute("channelType", 1);
        CMapLabelItem marker(element, false);
        QCOMPARE(marker.Text(), full);
        marker.DetachNode(); // frees the element

        // The header over the channel's search results.
        CSearchResultFrame results;
        results.slot_onSearched(m_gate, channel, QStringLiteral("2026.12.16 00:00:00"), 0);
        QCOMPARE(results.findChild<QLabel *>(QStringLiteral("m_lbChannel"))->text(), full);
    }
};

QTEST_MAIN(TestChannelNames)
#include "tst_gui_channel_names.moc"
