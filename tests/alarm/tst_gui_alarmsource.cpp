// The alarm sources: the add-source dialog's channel and input items and its refusals, the list's
// rows in key order, and what adding and removing a source leaves in the store and in
// alarmlink.xml (a failed write is reported to the user).
#include "AlarmFixture.h"
#include "DialogDriver.h"
#include "ListRowCross.h"
#include "PromptRecorder.h"

#include "alarm/AddAlarmSourceDlg.h"
#include "alarm/AlarmSourceList.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Drives the add-source dialog and the source list as a user would, then compares the widgets with
// the shared store and the file on disk. Each test seeds devices and store entries before it
// builds the dialog or list, because the list's refresh reads its rows from the store. An addition
// reaches the store at once, while the file follows at a removal or an explicit save. Channels are
// counted from 0 in the store and from 1 in the labels, and a type of 0 or 1 tells a channel from
// an input.
class TestAlarmSource : public QObject
{
    Q_OBJECT
    AlarmFixture f;

    // Joins label and stored number as "label/number", so that one comparison checks order,
    // wording and kind: the first input reads as its label, 1, then "/1".
    static QStringList Items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << QStringLiteral("%1/%2").arg(box->itemText(i)).arg(box->itemData(i).toInt());
        return out;
    }
    // Puts an entry straight into the store, past the dialog and its refusals. The lock spans both
    // calls because AddPolicy works on the entry that AddEntry has just returned.
    static void AddEntry(long device, int channel, int type)
    {
        CDataCenter *store = CDataCenter::GetInstance();
        store->LockAlarmLinkConfig();
        store->GetAlarmLinkConfig()
            ->AddEntry(uint32_t(device), int16_t(channel), int16_t(type))
            ->AddPolicy(1);
        store->UnlockAlarmLinkConfig();
    }
    // Copies the answer out and unlocks before returning. The caller's QVERIFY can then fail and
    // leave the test without the store staying locked.
    static bool StoreHas(long device, int channel, int type)
    {
        CDataCenter *store = CDataCenter::GetInstance();
        store->LockAlarmLinkConfig();
        const bool has = store->HasAlarmLinkEntry(uint32_t(device), channel, type);
        store->UnlockAlarmLinkConfig();
        return has;
    }
    // A file that cannot be opened reads as empty, so a check that something is not in it also
    // holds before the first write.
    QByteArray LinkFile() const
    {
        QFile file(f.tree->path("User/admin/alarmlink.xml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QStringList RowTexts(CAlarmSourceList &list)
    {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << list.Item(i)->Data(Qt::DisplayRole).toString();
        return out;
    }

private slots:
    // The type is registered before any test runs, since QSignalSpy has to store the item pointer
    // that sig_ShowCurrentAlarmLinkInfo carries.
    void initTestCase() { qRegisterMetaType<CMyListItem *>(); }
    // Every test gets its own set-up; the test of the key order relies on it, as it expects device
    // ids that count up from 1.
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void dialogListsChannelsThenInputs()
    {
        const long gate = AlarmFixture::addDevice("Gate", 4, 2);
        AlarmFixture::addDevice("", 0, 0, "127.0.0.9");
        CAddAlarmSourceDlg dialog;
        auto *devices = dialog.findChild<QComboBox *>(QStringLiteral("m_cmbDevice"));
        auto *channels = dialog.findChild<QComboBox *>(QStringLiteral("m_cmbChannel"));
        QCOMPARE(devices->currentIndex(), -1);
        QCOMPARE(devices->count(), 2);
        QCOMPARE(devices->itemText(1), QStringLiteral("127.0.0.9")); // no name: the address
        devices->setCurrentIndex(0);
        const QString ch = AlarmFixture::T("Alarm.Channel"),
                      in = AlarmFixture::T("Alarm.Alarm Channel");
        // Four channels and then two inputs make six rows. The label numbers start again at 1 for
        // the inputs, so the stored 0 or 1 is what separates the kinds.
        QCOMPARE(Items(channels), (QStringList{ch + "1/0", ch + "2/0", ch + "3/0", ch + "4/0",
                                               in + "1/1", in + "2/1"}));
        QCOMPARE(channels->currentIndex(), -1);
        // Row 5 is the second input: past the four channels, counted from 0, it must come back as
        // channel 1 of type 1.
        channels->setCurrentIndex(5);
        QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("m_btnOk")),
                          Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_nDevID, gate);
        QCOMPARE(dialog.m_nChannel, 1);
        QCOMPARE(dialog.m_nChannelType, 1);
        // Changing the device must clear the six rows of the previous one, not leave them to be
        // chosen.
        devices->setCurrentIndex(1); // a device without channels or inputs
        QCOMPARE(channels->count(), 0);
    }

    void dialogRefusesDuplicatesAndEmptyChoices_data()
    {
        QTest::addColumn<int>("device");  // index in the device list, -1 none
        QTest::addColumn<int>("channel"); // index in the channel list, -1 none
        QTest::addColumn<QString>("message");
        const QString select = "Tip.Please select the device and channel!";
        QTest::newRow("nothing chosen") << -1 << -1 << select;
        QTest::newRow("device only") << 0 << -1 << select;
        // List index 1 is the channel numbered 1 in the store, which the test seeds as taken.
        QTest::newRow("held channel 2")
            << 0 << 1 << "Tip.The alarm source is exist,please choose another source!";
        // Index 5 is also number 1, but of type 1. It is accepted because the type is part of what
        // makes two sources equal.
        QTest::newRow("input 2 is another source") << 0 << 5 << QString();
    }
    void dialogRefusesDuplicatesAndEmptyChoices()
    {
        QFETCH(int, device);
        QFETCH(int, channel);
        QFETCH(QString, message);
        const long gate = AlarmFixture::addDevice("Gate", 4, 2);
        AddEntry(gate, 1, 0);
        CAddAlarmSourceDlg dialog;
        // The message line counts as visible only while its window is shown, so the checks below
        // need the dialog on screen.
        dialog.show();
        dialog.findChild<QComboBox *>(QStringLiteral("m_cmbDevice"))->setCurrentIndex(device);
        // Set after the device, whose selection fills this list; an index chosen earlier would
        // find no rows.
        dialog.findChild<QComboBox *>(QStringLiteral("m_cmbChannel"))->setCurrentIndex(channel);
        QTest::mouseClick(dialog.findChild<QAbstractButton *>(QStringLiteral("m_btnOk")),
                          Qt::LeftButton);
        auto *line = dialog.findChild<QLabel *>(QStringLiteral("m_lbMessages"));
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!line->isVisible());
        } else {
            QVERIFY(dialog.isVisible());
            // A dialog that was never closed also has the result 0, so the visibility check above
            // is what proves it stayed open.
            QCOMPARE(dialog.result(), 0);
            QVERIFY(line->isVisible());
            QCOMPARE(line->text(), AlarmFixture::T("System.Prompt") + ":" +
                                       AlarmFixture::T(message.toUtf8().constData()));
        }
    }

    void listShowsSourcesInKeyOrderAndDropsGoneDevices()
    {
        std::vector<long> ids;
        // Ten devices are needed to reach the first id of two digits, where text order and number
        // order part.
        for (int i = 0; i < 10; ++i)
            ids.push_back(AlarmFixture::addDevice(
                QByteArray("Dev").append(QByteArray::number(i + 1)).constData()));
        // Ids 2 and 10 as text: "10:..." comes before "2:...".
        QCOMPARE(ids[1], 2L);
        QCOMPARE(ids[9], 10L);
        // The entries go in with device 2 first and input 4 before channel 1, so the expected
        // order cannot come from the order of insertion.
        AddEntry(ids[1], 0, 0);
        AddEntry(ids[9], 3, 1);
        AddEntry(ids[9], 0, 0);
        AddEntry(99, 0, 0); // a device that is gone
        CAlarmSourceList list;
        list.slot_refreshAllAlarmList();
        const QString ch = AlarmFixture::T("Alarm.Channel"),
                      in = AlarmFixture::T("Alarm.Alarm Channel");
        // Four entries give three rows: device 99 does not exist and gets none.
        QCOMPARE(RowTexts(list),
                 (QStringList{"Dev10:" + ch + "1", "Dev10:" + in + "4", "Dev2:" + ch + "1"}));
        QCOMPARE(list.CurrentItem(), nullptr);
        QVERIFY(StoreHas(99, 0, 0)); // the store keeps it until the list writes
        list.slot_saveAlarmSource();
        QVERIFY(!StoreHas(99, 0, 0));
    }

    void addingPutsTheSourceInTheStoreAndRemovingWritesTheFile()
    {
        const long gate = AlarmFixture::addDevice("Gate", 4, 2);
        AddEntry(gate, 0, 0);
        CAlarmSourceList list;
        list.resize(220, 300);
        list.show();
        list.slot_refreshAllAlarmList();
        // The spies start after the refresh, so they count only what adding and removing emit.
        QSignalSpy shown(&list, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo);
        QSignalSpy page(&list, &CAlarmSourceList::sig_ShowAlarmPage);

        DialogDriver dialogs;
        // Set up before the click, because the dialog opens and closes within it: the checks that
        // follow expect the new row without waiting.
        dialogs.Act([](QDialog *d) {
            auto *dialog = qobject_cast<CAddAlarmSourceDlg *>(d);
            dialog->findChild<QComboBox *>(QStringLiteral("m_cmbDevice"))->setCurrentIndex(0);
            dialog->findChild<QComboBox *>(QStringLiteral("m_cmbChannel"))->setCurrentIndex(2);
            dialog->slot_onOk();
            return dialog->result();
        });
        QTest::mouseClick(list.AddButton(), Qt::LeftButton);
        QCOMPARE(dialogs.Ran(), QStringList{"CAddAlarmSourceDlg"});
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.Item(1)->Data(Qt::DisplayRole).toString(),
                 "Gate:" + AlarmFixture::T("Alarm.Channel") + "3");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toInt(), 0);
        // The cast is there because QCOMPARE wants the same type on both sides.
        QCOMPARE(CAlarmSourceList::EntryOf(shown.at(0).at(1).value<CMyListItem *>())->GetChannel(),
                 int16_t(2));
        QVERIFY(StoreHas(gate, 2, 0));
        QVERIFY(!LinkFile().contains("Channel=\"2\"")); // written only at the next save or removal

        // The close cross of the first row: the file is written, the new row is shown.
        QVERIFY(PressRowCross(list.Item(0)));
        // The channel 0 row is gone and the one added earlier remains, so this one write both
        // drops channel 0 and brings channel 2 into the file.
        QCOMPARE(list.Count(), 1);
        QVERIFY(!StoreHas(gate, 0, 0));
        const QByteArray file = LinkFile();
        QVERIFY(file.contains("<AlarmDevice"));
        QVERIFY(file.contains("Channel=\"2\""));
        QVERIFY(!file.contains("Channel=\"0\""));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).at(0).toInt(), 1);
        QVERIFY(page.isEmpty());

        // The last row: the editor is hidden.
        QVERIFY(PressRowCross(list.Item(0)));
        QCOMPARE(list.Count(), 0);
        // The page signal comes once, with false, and only when the list runs empty; the removal
        // before it left a row and sent none.
        QCOMPARE(page.size(), 1);
        QCOMPARE(page.at(0).at(0).toBool(), false);
        QVERIFY(!LinkFile().contains("<AlarmDevice"));
    }

    void aFailedWriteIsReported()
    {
        const long gate = AlarmFixture::addDevice("Gate", 4, 2);
        AddEntry(gate, 0, 0);
        // A second source keeps the list from running empty, so the removal has something left to
        // write.
        AddEntry(gate, 1, 0);
        // The user's folder is gone (moved away): the file cannot be written.
        QVERIFY(QDir().rename(f.tree->path("User/admin"), f.tree->path("User/admin.moved")));
        CAlarmSourceList list;
        list.resize(220, 300);
        list.show();
        list.slot_refreshAllAlarmList();
        PromptRecorder prompts(1);
        QVERIFY(PressRowCross(list.Item(0)));
        // The row goes even though the write fails; the failure shows up only as the prompt.
        QCOMPARE(list.Count(), 1);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, AlarmFixture::T("Tip.Save alarm linkage failed!"));
        QCOMPARE(prompts.at(0).title, AlarmFixture::T("System.Prompt"));
        // The folder is still missing, so an explicit save fails as well and must add a prompt of
        // its own, from 1 to 2.
        list.slot_saveAlarmSource();
        QCOMPARE(prompts.count(), 2);
    }
};

// Supplies main() with the QApplication that widgets need. The moc include below it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAlarmSource)
#include "tst_gui_alarmsource.moc"
