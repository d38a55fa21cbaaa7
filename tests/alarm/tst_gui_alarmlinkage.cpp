// The alarm-linkage editor beside the alarm-source list, wired by signal and slot names as the
// business page wires them: the alarm types of a source, the window given to each new action
// and the stay-time bounds, editing a row (window, stay time, decoder link), saving (the backup
// program's restart goes out only after alarmlink.xml holds the new settings) and a save after
// the section was reopened under the open editor.
#include "AlarmFixture.h"
#include "PromptRecorder.h"

#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmSourceList.h"
#include "mainwindow/MyDeviceListModel.h"
#include "widgets/MyListItem.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

// Drives the real source list and editor page with simulated clicks and keys, then checks table
// cells, recorded prompts and the bytes of the saved file. Before each test, init builds a new
// fixture with one camera that has a video source and an alarm-input source, plus one wall
// decoder; cleanup takes it all down again. Each test selects a source first, because the page
// stays hidden until the list's signals show it. doubleClickChannel then adds action rows,
// clickRow makes one of them current, and choose and setStay edit it. Nothing is expected in the
// file until the save button is clicked.
class TestAlarmLinkage : public QObject
{
    Q_OBJECT
    AlarmFixture f;
    // Parent of both list and page, so resetting it destroys them too; the two raw pointers below
    // are valid only from init to cleanup.
    std::unique_ptr<QWidget> host;
    CAlarmSourceList *list = nullptr;
    CAlarmLinkagePage *page = nullptr;
    long cam = 0;     // 12 channels, 2 inputs
    long decoder = 0; // 4 outputs

    // Finds a widget by type and object name, so the names passed in these tests must match the
    // object names the page gives its widgets.
    template <class T> T *child(const char *name) const
    {
        T *w = page->findChild<T *>(QString::fromLatin1(name));
        return w;
    }
    QTableWidget *table() const { return child<QTableWidget>("m_tableAlarm"); }
    // The cell must exist. Columns as the tests use them: 0 device name, 1 channel counted from
    // one, 2 window, 3 stay time, 4 preset, 5 decoder link, 6 the delete button, which is a cell
    // widget and not text.
    QString cell(int row, int column) const { return table()->item(row, column)->text(); }
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r)
            out << cell(r, c);
        return out;
    }
    static QString T(const char *key) { return AlarmFixture::T(key); }

    // Depth-first search below parent, testing a node before its children. The channel counts from
    // zero, unlike the number in the table, and an invalid index means the tree has no such
    // channel.
    QModelIndex channelIndex(long device, int channel,
                             const QModelIndex &parent = QModelIndex()) const
    {
        QAbstractItemModel *model = child<QTreeView>("m_treeDevice")->model();
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            const Tree_Item_Node *node = TreeNodeOf(index);
            // The kind is compared as well, so a node of another kind that carries the same id and
            // channel is not taken for the channel.
            if (node && node->kind == TREE_NODE_CHANNEL && node->id == device &&
                node->channel == channel)
                return index;
            const QModelIndex inner = channelIndex(device, channel, index);
            if (inner.isValid())
                return inner;
        }
        return QModelIndex();
    }
    // Adds the channel to the selected source the way a user does. A failed check in here returns
    // only from this helper; the calling test runs on, though it is already marked as failed.
    void doubleClickChannel(long device, int channel)
    {
        QTreeView *tree = child<QTreeView>("m_treeDevice");
        const QModelIndex index = channelIndex(device, channel);
        QVERIFY(index.isValid());
        // Expand and scroll before asking for the rectangle: an item in a collapsed branch has no
        // visible rectangle, and one scrolled out of view lies outside the viewport, so the clicks
        // would miss it.
        tree->expandAll();
        tree->scrollTo(index);
        const QPoint at = tree->visualRect(index).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Clicks the channel cell, which holds a text item, and checks that the page took the row as
    // current, since later edits go to that row.
    void clickRow(int row)
    {
        const QRect rect = table()->visualItemRect(table()->item(row, 1));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCOMPARE(page->CurrentRow(), row);
    }
    // Picks an item as the user does with the keyboard (the list reports it as activated).
    static void choose(QComboBox *box, int index)
    {
        box->setFocus();
        // The box is first set to a neighbour of the wanted item, and one key press then lands on
        // it: for 2 it is set to 1 and Down follows, for 0 it is set to 1 and Up follows. Setting
        // the index in code does not emit activated, the key press does. Index 0 therefore needs a
        // box with at least two items.
        if (index > 0) {
            box->setCurrentIndex(index - 1);
            QTest::keyClick(box, Qt::Key_Down);
        } else {
            box->setCurrentIndex(1);
            QTest::keyClick(box, Qt::Key_Up);
        }
        // Holds for refused choices too: the box keeps the picked item, and only the table row
        // shows that the choice was not taken.
        QCOMPARE(box->currentIndex(), index);
    }
    // Empties the field first, then types the text key by key. An empty text types nothing and
    // leaves the field empty, which the "empty" data row relies on.
    void setStay(const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>("m_editStayTime");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Row 0 is the camera's video channel and row 1 its alarm input, in the order init adds them.
    // The page becoming visible shows that the list's signals reached it.
    void selectSource(int row)
    {
        QTest::mouseClick(list->Item(row), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(page->isVisible());
    }
    // A file that cannot be opened reads as empty, so every contains() check on it fails.
    QByteArray linkFile() const
    {
        QFile file(f.tree->path("User/admin/alarmlink.xml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Adds a source straight to the store's configuration, under its lock, without going through
    // the dialog. Type 0 gives a video source and type 1 an alarm input; the channel counts from
    // zero.
    static void addEntry(long device, int channel, int type)
    {
        CDataCenter *store = CDataCenter::GetInstance();
        store->LockAlarmLinkConfig();
        store->GetAlarmLinkConfig()->AddEntry(uint32_t(device), int16_t(channel), int16_t(type));
        store->UnlockAlarmLinkConfig();
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        cam = AlarmFixture::addDevice("Cam", 12, 2);
        // The colon in the name matters to decoderLinkRules: a link text such as "Wall:A:2" falls
        // into three parts at ':' instead of two.
        decoder = AlarmFixture::addDevice("Wall:A", 4, 0);
        addEntry(cam, 0, 0);
        addEntry(cam, 1, 1);
        CDataCenter::GetInstance()->SetWallDecoders({quint32(decoder)});
        host.reset(new QWidget);
        host->resize(1200, 760);
        list = new CAlarmSourceList(host.get());
        list->setGeometry(0, 0, 200, 760);
        page = new CAlarmLinkagePage(host.get());
        page->setGeometry(200, 0, 1000, 760);
        // Hidden explicitly, so that host->show() below does not show it along with the list.
        page->hide();
        // Connections by name are resolved at run time and return false on a mismatch, so each is
        // verified here; a renamed signal or slot would otherwise show only as a page that does
        // not react.
        QVERIFY(QObject::connect(list, SIGNAL(sig_ShowCurrentAlarmLinkInfo(int, CMyListItem *)),
                                 page, SLOT(slot_ShowCurrentAlarmLinkInfo(int, CMyListItem *))));
        QVERIFY(QObject::connect(list, SIGNAL(sig_ShowAlarmPage(bool)), page,
                                 SLOT(slot_ShowAlarmPage(bool))));
        QVERIFY(QObject::connect(page, SIGNAL(sig_saveAlarmSource()), list,
                                 SLOT(slot_saveAlarmSource())));
        // No test calls this slot. The check keeps its name and empty parameter list, which a
        // connection by name would look up.
        QVERIFY(page->metaObject()->indexOfSlot("slot_updateDecoder()") >= 0);
        host->show();
        // Called after the sources are in the store and the signals are connected; the count
        // confirms the two rows that selectSource relies on.
        list->slot_refreshAllAlarmList();
        QCOMPARE(list->Count(), 2);
    }
    void cleanup()
    {
        // Widgets go first, so no view is left when the shared device model is released; the
        // fixture goes last.
        host.reset();
        CMyDeviceListModel::ReleaseInstance();
        f.tearDown();
    }

    void alarmTypesFollowTheSourceKind_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("video channel")
            << 0 << QStringList{"Alarm.Motion", "Alarm.Shelter", "Alarm.Lost"};
        QTest::newRow("alarm input") << 1 << QStringList{"Alarm.AlarmSensor"};
    }
    void alarmTypesFollowTheSourceKind()
    {
        QFETCH(int, row);
        QFETCH(QStringList, types);
        selectSource(row);
        QComboBox *box = child<QComboBox>("m_cmbAlarmType");
        QCOMPARE(box->count(), types.size());
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(box->itemText(i), T(types.at(i).toUtf8().constData()));
        QVERIFY(child<QGroupBox>("m_groupBoxLinkSave")->isVisible());
        // The recording group shows for the first type of either source and disappears when the
        // video source is switched to its second type. An alarm input has one type, so there is
        // nothing to switch.
        if (box->count() > 1) {
            choose(box, 1);
            QVERIFY(!child<QGroupBox>("m_groupBoxLinkSave")->isVisible());
        }
    }

    void windowsAreGivenInOrderAndFreedByDelete()
    {
        PromptRecorder prompts(1);
        selectSource(0);
        // Ten channels for nine windows: channels 0 to 8 take windows 1 to 9, and channel 9 finds
        // none free, so it gets a prompt and no row.
        for (int ch = 0; ch < 10; ++ch)
            doubleClickChannel(cam, ch);
        QCOMPARE(column(2), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, T("Tip.All windows are exist!"));
        // All windows are still taken, yet the prompt is about the duplicate: an existing channel
        // is detected before a free window is looked for.
        doubleClickChannel(cam, 0);
        QCOMPARE(prompts.at(1).text, T("Tip.This policy is exist!"));
        // Delete the row with window 4: the next add gets window 4.
        auto *remove = qobject_cast<QAbstractButton *>(table()->cellWidget(3, 6));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(table()->rowCount(), 8);
        // Channel 11 shows as 12. Eight rows are left after the delete, so it becomes row 8 at the
        // end although it takes window 4: rows stay in the order of adding, not of window.
        doubleClickChannel(cam, 11);
        QCOMPARE(cell(8, 1), QStringLiteral("12"));
        QCOMPARE(cell(8, 2), QStringLiteral("4"));
        QCOMPARE(prompts.count(), 2);
    }

    void addingChecksTheStayTime_data()
    {
        QTest::addColumn<QString>("stay");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("empty") << ""
                               << "Tip.Stay time can't be empty!";
        // Both bounds are inclusive: 10 and 43200 (12 * 3600 seconds) are accepted, 9 and 43201
        // refused. An empty prompt column means the action is expected to be added.
        const QString bounds = "Tip.The stay time should be between 10 seconds and 12 hours!";
        QTest::newRow("9") << "9" << bounds;
        QTest::newRow("43201") << "43201" << bounds;
        QTest::newRow("10") << "10" << QString();
        QTest::newRow("43200") << "43200" << QString();
    }
    void addingChecksTheStayTime()
    {
        QFETCH(QString, stay);
        QFETCH(QString, prompt);
        PromptRecorder prompts(1);
        selectSource(0);
        // No row is current yet, so the field holds the stay time for the next action added.
        setStay(stay);
        doubleClickChannel(cam, 2);
        if (prompt.isEmpty()) {
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(column(3), QStringList{stay});
            QCOMPARE(cell(0, 0), QStringLiteral("Cam"));
            QCOMPARE(cell(0, 1), QStringLiteral("3"));
            QCOMPARE(cell(0, 4), T("Alarm.NoLink"));
            QCOMPARE(cell(0, 5), T("Alarm.NoLink"));
        } else {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, T(prompt.toUtf8().constData()));
            QCOMPARE(prompts.at(0).title, T("System.Prompt"));
            // A refused add leaves no half-made row behind.
            QCOMPARE(table()->rowCount(), 0);
        }
    }

    void editingARowChangesItsAction()
    {
        PromptRecorder prompts(1);
        selectSource(0);
        doubleClickChannel(cam, 0);
        doubleClickChannel(cam, 1);
        // Adding leaves the fields free for the next action; this click makes row 0 the one that
        // the following edits change.
        clickRow(0);
        // A stay time under the adding bound is taken while editing.
        setStay(QStringLiteral("5"));
        QCOMPARE(cell(0, 3), QStringLiteral("5"));
        // Window 2 belongs to the other row: refused, the row keeps window 1.
        QComboBox *window = child<QComboBox>("m_cmbWndNo");
        choose(window, 2);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, T("Tip.Current window exits!"));
        QCOMPARE(cell(0, 2), QStringLiteral("1"));
        choose(window, 7);
        QCOMPARE(cell(0, 2), QStringLiteral("7"));
        // On its way to item 0 the box passes through item 1, and window 1 is free by now. The row
        // still keeps 7, so an index set in code does not edit it.
        choose(window, 0); // automatic: nothing changes
        QCOMPARE(cell(0, 2), QStringLiteral("7"));
        choose(child<QComboBox>("m_spPreset"), 5);
        QCOMPARE(cell(0, 4), QStringLiteral("5"));

        // Saved and reloaded: the edits are in the store's configuration.
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        QVERIFY(linkFile().contains("stayTime=\"5\""));
        // The file counts windows from zero, so window 7 is saved as 6, while stay time and preset
        // are saved as shown.
        QVERIFY(linkFile().contains("window=\"6\""));
        QVERIFY(linkFile().contains("Prepoint=\"5\""));
    }

    void decoderLinkRules()
    {
        PromptRecorder prompts(1);
        selectSource(0);
        doubleClickChannel(cam, 0);
        doubleClickChannel(cam, 1);
        QComboBox *decoders = child<QComboBox>("m_cmbDecoder");
        QComboBox *outputs = child<QComboBox>("m_cmbDecoderChannel");
        QCOMPARE(decoders->count(), 2);
        QCOMPARE(decoders->itemText(1), QStringLiteral("Wall:A"));

        clickRow(0);
        choose(decoders, 1);
        QCOMPARE(outputs->count(), 5); // no link, then the decoder's four channels
        QCOMPARE(outputs->itemText(4), T("Alarm.Channel") + "4");
        choose(outputs, 2);
        QCOMPARE(cell(0, 5), QStringLiteral("Wall:A:2"));
        // The other row may not take the same output.
        clickRow(1);
        choose(decoders, 1);
        // The output is compared with the links of the other rows, and the refusal leaves this row
        // without a link.
        choose(outputs, 2);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, T("Tip.The decorder channel is used!"));
        QCOMPARE(cell(1, 5), T("Alarm.NoLink"));
        choose(outputs, 3);
        QCOMPARE(cell(1, 5), QStringLiteral("Wall:A:3"));
        // A decoder name with ':' cannot be split back: clicking the row loads no link.
        clickRow(0);
        QCOMPARE(decoders->currentIndex(), 0);
        // Picking a decoder clears the row's link until a channel is picked; its "no link"
        // channel clears it as well.
        clickRow(1);
        choose(decoders, 1);
        QCOMPARE(cell(1, 5), T("Alarm.NoLink"));
        // Output 3 was this row's own link until picking the decoder cleared it, so it counts as
        // free again.
        choose(outputs, 3);
        QCOMPARE(cell(1, 5), QStringLiteral("Wall:A:3"));
        choose(outputs, 0);
        QCOMPARE(cell(1, 5), T("Alarm.NoLink"));
    }

    void backupRestartOnlyAfterTheFileIsWritten_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("restart") << 1;
        QTest::newRow("keep running") << 0;
    }
    void backupRestartOnlyAfterTheFileIsWritten()
    {
        QFETCH(int, answer);
        PromptRecorder prompts(answer);
        // In this state, saving changed recording settings asks about a restart.
        // timeAfterBoxOnlyWithLinkedRecording saves such a change without setting it and gets no
        // question.
        CGlobalContext::GetInstance()->m_nBackupState = 2;
        selectSource(0);
        doubleClickChannel(cam, 3);
        // Has to come before the time is chosen: the time box is disabled while recording is off
        // and would ignore the key press.
        child<QCheckBox>("m_ckLinkSave")->setChecked(true);
        choose(child<QComboBox>("m_cmbTimeAfter"), 4);
        QList<QByteArray> fileAtRestart;
        // Runs inside the emit and keeps the signal's code with the file as it is at that moment.
        // If the signal went out before the write, the copy would lack the new TimeAfter.
        connect(page, &CAlarmLinkagePage::sig_sendBackProgressInfo, this,
                [&](int code) { fileAtRestart << QByteArray::number(code) + ":" + linkFile(); });
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        // Reset before the checks, because a failed check returns at once and would leave the
        // global state set for the tests that follow.
        CGlobalContext::GetInstance()->m_nBackupState = 0;
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).kind, PromptQuestion);
        // Written whichever answer was given; the answer decides only whether the restart signal
        // goes out.
        QVERIFY(linkFile().contains("TimeAfter=\"100\""));
        QVERIFY(linkFile().contains("AlarmRecord=\"1\""));
        if (answer == 1) {
            QCOMPARE(fileAtRestart.size(), 1);
            QVERIFY(fileAtRestart.at(0).startsWith("4:"));
            QVERIFY(fileAtRestart.at(0).contains("TimeAfter=\"100\""));
        } else {
            QVERIFY(fileAtRestart.isEmpty());
        }
    }

    // The backup program reads a policy's linked recording and its time after the alarm: only a
    // save that changes one of them asks to restart it. Prompts, channels and a new policy
    // without recording are saved without a question.
    void restartAskedOnlyForWhatTheBackupProgramReads()
    {
        PromptRecorder prompts(1);
        QSignalSpy restarts(page, &CAlarmLinkagePage::sig_sendBackProgressInfo);
        CGlobalContext::GetInstance()->m_nBackupState = 2;
        const auto save = [this] {
            QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        };
        const auto clickButton = [this](const char *name) {
            QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton);
        };
        selectSource(0);
        doubleClickChannel(cam, 3);
        save(); // a new policy, recording off
        QCOMPARE(prompts.count(), 0);
        clickButton("m_btnAlarmCap"); // Snapshot alone
        save();
        QVERIFY(linkFile().contains("Capture=\"1\""));
        QCOMPARE(prompts.count(), 0);
        clickButton("m_btnEmap");
        clickButton("m_btnSound");
        doubleClickChannel(cam, 4);
        save();
        QVERIFY(linkFile().contains("Sound=\"1\""));
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(restarts.count(), 0);

        auto *record = child<QCheckBox>("m_ckLinkSave");
        // A check box reacts on its indicator and label, not across its full width, so the click
        // goes near the left edge instead of to the default centre.
        QTest::mouseClick(record, Qt::LeftButton, {}, QPoint(8, record->height() / 2));
        save();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text,
                 T("Tip.The alarmlink record configure is changed,to restart the backup progress "
                   "to use the new configure?"));
        choose(child<QComboBox>("m_cmbTimeAfter"), 5);
        save();
        QCOMPARE(prompts.count(), 2);
        // Recording is still on here, but equal to what the last save wrote. No third question
        // comes, so the comparison is with the saved settings and not with recording being off.
        clickButton("m_btnAlarmCap"); // Snapshot off again, recording untouched
        save();
        QVERIFY(linkFile().contains("Capture=\"0\""));
        QCOMPARE(prompts.count(), 2);
        // One restart for each of the two questions, as the recorder answers both with 1.
        QCOMPARE(restarts.count(), 2);
        CGlobalContext::GetInstance()->m_nBackupState = 0;
    }

    // The time after the alarm is saved only with the linked recording on: while it is off the
    // box is disabled, and once a policy exists it shows what the file holds.
    void timeAfterBoxOnlyWithLinkedRecording()
    {
        PromptRecorder prompts(0);
        selectSource(0);
        auto *record = child<QCheckBox>("m_ckLinkSave");
        auto *after = child<QComboBox>("m_cmbTimeAfter");
        auto *label = child<QLabel>("m_lbTimeAfterAlarm");
        const auto clickRecord = [record] {
            QTest::mouseClick(record, Qt::LeftButton, {}, QPoint(8, record->height() / 2));
        };
        QVERIFY(!record->isChecked());
        QVERIFY(!after->isEnabled());
        QVERIFY(!label->isEnabled());
        const QString shown = after->currentText();
        // A disabled box must not open its list on a click, nor change its text.
        QTest::mouseClick(after, Qt::LeftButton);
        QVERIFY(!after->view()->isVisible());
        QCOMPARE(after->currentText(), shown);

        doubleClickChannel(cam, 0);
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        QVERIFY(linkFile().contains("AlarmRecord=\"0\""));
        // The time is written even with recording off; this is the value the box has to show after
        // the reload below.
        QVERIFY(linkFile().contains("TimeAfter=\"60\""));
        // Going to the other source and back makes the page load the saved entry again, instead of
        // showing what was left in its widgets.
        selectSource(1);
        selectSource(0);
        QVERIFY(!after->isEnabled());
        QCOMPARE(after->currentText(), QStringLiteral("60"));

        clickRecord();
        QVERIFY(record->isChecked());
        QVERIFY(after->isEnabled());
        QVERIFY(label->isEnabled());
        choose(after, 1);
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        QVERIFY(linkFile().contains("AlarmRecord=\"1\""));
        QVERIFY(linkFile().contains("TimeAfter=\"40\""));
        // Not saved: the box follows the check mark at once.
        clickRecord();
        QVERIFY(!after->isEnabled());
        QCOMPARE(prompts.count(), 0);
    }

    void cancelRestoresTheSavedSource()
    {
        PromptRecorder prompts(1);
        selectSource(0);
        doubleClickChannel(cam, 0);
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        // Added but not saved. Cancel drops this row and keeps the saved one, channel 0, shown as
        // "1", without asking.
        doubleClickChannel(cam, 1);
        QCOMPARE(table()->rowCount(), 2);
        QTest::mouseClick(child<QAbstractButton>("m_btnCancel"), Qt::LeftButton);
        QCOMPARE(column(1), QStringList{"1"});
        QCOMPARE(prompts.count(), 0);
    }

    void saveAfterTheSectionWasReopenedIsSafe_data()
    {
        QTest::addColumn<bool>("rowsDestroyed");
        QTest::newRow("rows still alive") << false;
        QTest::newRow("rows destroyed") << true;
    }
    void saveAfterTheSectionWasReopenedIsSafe()
    {
        QFETCH(bool, rowsDestroyed);
        PromptRecorder prompts(1);
        selectSource(0);
        doubleClickChannel(cam, 5);
        const QByteArray before = linkFile();
        // The business page reloads the list each time the section opens.
        list->slot_refreshAllAlarmList();
        // Runs pending deleteLater calls now, so the old row widgets are gone before the save. The
        // other data row leaves them pending, and the page must behave the same in both cases.
        if (rowsDestroyed)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>("m_btnCancel"), Qt::LeftButton);
        // Save and cancel together give one prompt. The page no longer has a source after the
        // reload, so nothing is written and its table is empty.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, T("Tip.Please first set the alarm source!"));
        QCOMPARE(linkFile(), before);
        QCOMPARE(table()->rowCount(), 0);
        // Choosing the source again edits the reloaded entry.
        selectSource(0);
        doubleClickChannel(cam, 5);
        QTest::mouseClick(child<QAbstractButton>("m_btnSave"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        // The file counts channels from zero, so channel 5 is saved as 5 though its row shows 6.
        QVERIFY(linkFile().contains("Channel=\"5\""));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include has to follow the
// class, because a Q_OBJECT class defined in a .cpp gets its meta-object code that way.
QTEST_MAIN(TestAlarmLinkage)
#include "tst_gui_alarmlinkage.moc"
