// The LAN search panel of the device list page: results that arrive from another thread fill
// the table factory by factory and the search controls come back only with the last result;
// managed devices stand in red and cannot be ticked; select-all ticks by factory; and adding
// the ticked devices takes the editor, the direct or the common-credentials path.
#include "LanSearchFixture.h"

#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "widgets/EladticTitle.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

using Events = QList<std::array<int, 3>>;

class TestDevMgmtLan : public QObject
{
    Q_OBJECT
    LanSearchFixture f;

    bool controlsEnabled()
    {
        return f.child<CPictureButton>("m_btnsearch")->isEnabled() &&
               f.child<QCheckBox>("m_ckAll")->isEnabled() &&
               f.child<QWidget>("widget_radio")->isEnabled();
    }

    // Three found devices of factory 0, one of factory 2; the one at .31 is managed.
    void SeedFound()
    {
        f.Store()->AddSearchDevice(f.Found("127.0.0.31", 34567, 0, 2, "Gate cam"));
        f.Store()->AddSearchDevice(f.Found("127.0.0.32", 34567, 0, 1));
        f.Store()->AddSearchDevice(f.Found("127.0.0.33", 37777, 2, 4, "Yard NVR"));
        f.Store()->AddSearchDevice(f.Found("127.0.0.34", 34567, 0, 2));
    }

private slots:
    void init()
    {
        QVERIFY(f.open());
        f.window->StopMessageThread();
    }
    void cleanup() { f.close(); }

    void controlsComeBackWithTheLastResult_data()
    {
        QTest::addColumn<Events>("beforeLast");
        QTest::addColumn<Events>("last");
        QTest::addColumn<int>("rowsBeforeLast");
        // result, count, factory; the announcement has factory -1.
        QTest::newRow("three SDKs, one failing")
            << Events{{0, 3, -1}, {0, 0, 0}, {-1, 0, 1}} << Events{{0, 0, 2}} << 3;
        QTest::newRow("the failing SDK last")
            << Events{{0, 3, -1}, {0, 0, 2}, {0, 0, 0}} << Events{{-5, 0, 1}} << 4;
        QTest::newRow("no SDK loaded") << Events{} << Events{{0, 0, -1}} << 0;
    }
    void controlsComeBackWithTheLastResult()
    {
        QFETCH(Events, beforeLast);
        QFETCH(Events, last);
        QFETCH(int, rowsBeforeLast);
        QTest::mouseClick(f.child<CPictureButton>("m_btnsearch"), Qt::LeftButton);
        QCOMPARE(f.posted->Matching(CMD_SEARCH_DEVICES, MSG_NOTIFY).size(), 1);
        QVERIFY(!controlsEnabled());
        // The device logic files what it found while the search runs.
        SeedFound();
        f.deliverFromWorker(beforeLast);
        QTRY_COMPARE(f.table()->rowCount(), rowsBeforeLast);
        QTest::qWait(
            50); // the controls stay off a while after rows came in: only the last event ends the search
        QVERIFY(!controlsEnabled());
        f.deliverFromWorker(last);
        QTRY_VERIFY(controlsEnabled());
    }

    void managedRowsAreRedAndCannotBeTicked()
    {
        const int yard = f.AddGroup("Yard", 0);
        f.AddDevice(f.Device("Gate cam", "127.0.0.31", 34567, yard));
        SeedFound();
        f.page->switchPage(0);
        QCOMPARE(f.table()->rowCount(), 4);
        // Factory 0 first, then factory 2: .31, .32, .34, .33.
        ORG_INFO root;
        QCOMPARE(f.Store()->GetGroup(0, &root), 0);
        for (int c = 0; c < 7; ++c) {
            QTableWidgetItem *managed = f.table()->item(0, c);
            QCOMPARE(managed->foreground().color(), QColor(255, 0, 0));
            QCOMPARE(managed->flags(), Qt::NoItemFlags);
            QVERIFY(f.table()->item(1, c)->foreground().color() != QColor(255, 0, 0));
        }
        QCOMPARE(f.table()->item(0, 6)->text(), QStringLiteral("Yard"));
        QCOMPARE(f.table()->item(1, 6)->text(), QString::fromUtf8(root.OrgName));
        // A device without a found name shows its address.
        QCOMPARE(f.table()->item(1, 0)->text(), QStringLiteral("127.0.0.32"));
        QCOMPARE(f.table()->item(3, 1)->text(), QStringLiteral("Zelm"));

        f.tick(0);
        QCOMPARE(f.ticked(), QStringList());
        f.tick(1);
        QCOMPARE(f.ticked(), QStringList{"127.0.0.32"});
        QTest::mouseClick(f.child<QCheckBox>("m_ckAll"), Qt::LeftButton);
        QCOMPARE(f.ticked(), (QStringList{"127.0.0.32", "127.0.0.34", "127.0.0.33"}));
        QCOMPARE(f.table()->item(0, 0)->checkState(), Qt::Unchecked);
        QTest::mouseClick(f.child<QCheckBox>("m_ckAll"), Qt::LeftButton);
        QCOMPARE(f.ticked(), QStringList());
    }

    // A device added by its address has no MAC of its own; once the search found it at that
    // address and port, the managed list's MAC / serial column shows the MAC it reported, both
    // when the results arrive and when the list is built again. A MAC of its own is kept, and a
    // device at the same address but another port is not taken for the found one.
    void managedRowsShowTheMacTheSearchFound()
    {
        const long gate = f.AddDevice(f.Device("Gate cam", "127.0.0.31", 34567, 0));
        const long other = f.AddDevice(f.Device("Other port", "127.0.0.32", 8000, 0));
        DEVICE_INFO own = f.Device("Own MAC", "127.0.0.34", 34567, 0);
        qstrncpy(own.MAC, "02:5e:de:00:00:34", sizeof own.MAC);
        const long withMac = f.AddDevice(own);
        f.page->switchPage(0);
        QTableWidget *managed = f.list()->DeviceTable();
        auto macOf = [managed](long id) {
            for (int r = 0; r < managed->rowCount(); ++r) {
                if (managed->item(r, 0)->data(CDeviceAddPage::kDeviceIdRole).toLongLong() == id)
                    return managed->item(r, 5)->text();
            }
            return QStringLiteral("<no row>");
        };
        QCOMPARE(macOf(gate), QString());

        QTest::mouseClick(f.child<CPictureButton>("m_btnsearch"), Qt::LeftButton);
        SeedFound();
        f.deliverFromWorker({{0, 2, -1}, {0, 0, 0}, {0, 0, 2}});
        QTRY_COMPARE(macOf(gate), QStringLiteral("00:12:34:00:00:31"));
        QCOMPARE(macOf(other), QString());
        QCOMPARE(macOf(withMac), QStringLiteral("02:5e:de:00:00:34"));

        f.list()->RefreshDeviceList();
        QCOMPARE(macOf(gate), QStringLiteral("00:12:34:00:00:31"));
        QCOMPARE(macOf(other), QString());
        QCOMPARE(macOf(withMac), QStringLiteral("02:5e:de:00:00:34"));
        // The record itself is left as it was.
        DEVICE_INFO stored;
        QVERIFY(f.Store()->CopyDeviceInfo(gate, &stored));
        QCOMPARE(QString::fromUtf8(stored.MAC), QString());
    }

    void selectAllTicksByFactory_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("all") << "radio_All"
                             << QStringList{"127.0.0.31", "127.0.0.32", "127.0.0.34", "127.0.0.33"};
        QTest::newRow("factory 0")
            << "radio_Ovrel" << QStringList{"127.0.0.31", "127.0.0.32", "127.0.0.34"};
        QTest::newRow("factory 2") << "radio_Zelm" << QStringList{"127.0.0.33"};
    }
    void selectAllTicksByFactory()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, ticked);
        SeedFound();
        f.page->switchPage(0);
        // Only the loaded factories have a button; the others stay hidden.
        QVERIFY(!f.child<QRadioButton>("radio_ONVIF")->isVisibleTo(f.list()));
        QTest::mouseClick(f.child<CEladticTitle>("m_senior"), Qt::LeftButton);
        QTRY_VERIFY(f.child<QWidget>("widget_radio")->isVisible());
        auto *button = f.child<QRadioButton>(filter.toLatin1().constData());
        // On the round indicator: the buttons are wider than their texts.
        const QPoint indicator(7, 8);
        QTest::mouseClick(button, Qt::LeftButton, {}, indicator);
        QVERIFY(button->isChecked());
        QCOMPARE(f.ticked(),
                 QStringList()); // the box is not ticked: a filter click changes nothing
        QTest::mouseClick(f.child<QCheckBox>("m_ckAll"), Qt::LeftButton);
        QCOMPARE(f.ticked(), ticked);
        // With the box ticked, another filter ticks its own factory.
        QTest::mouseClick(f.child<QRadioButton>("radio_Zelm"), Qt::LeftButton, {}, indicator);
        QCOMPARE(f.ticked(), QStringList{"127.0.0.33"});
    }

    void addingTakesThePathOfTheSelection_data()
    {
        QTest::addColumn<QList<int>>("tickRows"); // empty: the select-all box with "all"
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QStringList>("added"); // addresses now in the store
        QTest::addColumn<QString>("user");      // user name of the added devices
        QTest::newRow("one row: the editor")
            << QList<int>{1} << QStringList{"DeviceInfoPage"} << QStringList{} << QString();
        QTest::newRow("everything: straight in")
            << QList<int>{} << QStringList{}
            << QStringList{"127.0.0.31", "127.0.0.32", "127.0.0.34", "127.0.0.33"} << "admin";
        QTest::newRow("two by hand: common credentials")
            << QList<int>{0, 3} << QStringList{"CChangeDeviceNetWidget"}
            << QStringList{"127.0.0.31", "127.0.0.33"} << "operator";
    }
    void addingTakesThePathOfTheSelection()
    {
        QFETCH(QList<int>, tickRows);
        QFETCH(QStringList, dialogs);
        QFETCH(QStringList, added);
        QFETCH(QString, user);
        const int yard = f.AddGroup("Yard", 0);
        const int north = f.AddGroup("North", 0);
        f.list()->slot_selOrg(ulong(yard));
        SeedFound();
        f.page->switchPage(0);
        DeviceManageFixture::TakeLogLines();

        DialogDriver driver;
        driver.Interact([north](QDialog *dialog) {
            if (auto *credentials = qobject_cast<CChangeDeviceNetWidget *>(dialog)) {
                auto *name = credentials->findChild<QLineEdit *>("m_edUserName");
                QVERIFY(name->isEnabled());
                name->selectAll();
                QTest::keyClicks(name, "operator");
                auto *groups = credentials->findChild<QComboBox *>("comboBox_group");
                groups->setCurrentIndex(groups->findData(north));
                QTest::mouseClick(credentials->findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
            }
            if (dialog->isVisible())
                dialog->reject(); // the editor is left with Cancel
        });
        if (tickRows.isEmpty()) {
            QTest::mouseClick(f.child<QCheckBox>("m_ckAll"), Qt::LeftButton);
        } else {
            for (int row : tickRows)
                f.tick(row);
        }
        QTest::mouseClick(f.child<CPictureButton>("m_btnadd_all"), Qt::LeftButton);
        QCOMPARE(driver.Ran(), dialogs);

        QStringList stored;
        for (CDeviceRef d = f.Store()->GetFirstDevice(); d; d = f.Store()->GetNextDevice()) {
            stored << QString::fromUtf8(d->Adress);
            QCOMPARE(QString::fromUtf8(d->UserName), user);
            // Direct adds go into the chosen group and are named by their address when nameless.
            QCOMPARE(d->OrgID, tickRows.isEmpty() ? yard : north);
            if (QByteArray(d->Adress) == "127.0.0.32")
                QCOMPARE(QByteArray(d->DevName),
                         QByteArray(tickRows.isEmpty() ? "127.0.0.32" : ""));
        }
        QCOMPARE(stored, added);
        QStringList logs;
        for (const QString &ip : added)
            logs << DeviceManageFixture::Tr("Tip.Add device,Ip:") + ip;
        QCOMPARE(DeviceManageFixture::TakeLogLines(), logs);
        // Added rows turn red and lose their tick box; the rest stay as they were.
        for (int r = 0; r < f.table()->rowCount(); ++r) {
            const bool isAdded = added.contains(f.table()->item(r, 3)->text());
            QCOMPARE(f.table()->item(r, 0)->flags() == Qt::NoItemFlags, isAdded);
        }
        QCOMPARE(f.list()->DeviceTable()->rowCount(), tickRows.isEmpty() ? added.size() : 0);
    }
};

QTEST_MAIN(TestDevMgmtLan)
#include "tst_gui_devmgmt_lan.moc"
