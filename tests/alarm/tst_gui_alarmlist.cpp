// The alarm and information list: which filter shows which notice and how it reads, the
// handled state a click sets, the purge of long lists (and what a click on a row of a purged
// notice does), and the rows every notice leaves in the user's log database.
#include "ListedDescription.h"
#include "AlarmFixture.h"

#include "alarm/AlarmNoticeWidget.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QSet>
#include <QTableWidget>
#include <QTest>

namespace {

// Built from a local date and time, so the texts 10:00:00 and 2015-03-27 10:00:00 expected below
// hold in whatever time zone the test runs; a fixed number of seconds would tie them to one zone.
const int64_t kT0 = QDateTime(QDate(2015, 3, 27), QTime(10, 0, 0)).toSecsSinceEpoch();
// The place in this array is the filter number that selectFilter() clicks and then compares with
// Filter(), so the order must follow the widget's numbering: 3 gives m_btnOtherAlarm, 4
// m_btnSysInfo. It is indexed unchecked; 0 to 5 are valid.
const char *const kFilterButtons[] = {"m_btnDyDetect",   "m_btnOutAlarm", "m_btnvideoLose",
                                      "m_btnOtherAlarm", "m_btnSysInfo",  "m_btnSearch"};

} // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so every case
// starts with a new widget, its own Gate device and filter 0. The tests feed the widget through
// its slots, then look at the table, the lists behind it and the database.
class TestAlarmList : public QObject
{
    Q_OBJECT
    AlarmFixture f;
    std::unique_ptr<CAlarmNoticeWidget> w;
    long gate = 0;

    QTableWidget *table() const
    {
        // Looked up on each call, not kept, because headerReadsAlarmTimeUntilTheFirstRebuild()
        // replaces the widget and a stored pointer would dangle.
        return w->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
    }
    // A missing item gives a marker text of its own, which keeps it apart from an item with an
    // empty text; unknownDeviceRows() depends on that difference.
    QString cell(int row, int column) const
    {
        QTableWidgetItem *item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    bool isRed(int row) const
    {
        return table()->item(row, 0)->foreground().color() == AlarmNewColor() &&
               table()->item(row, 1)->foreground().color() == AlarmNewColor();
    }
    // Asks that the foreground role be unset, not merely different: a handled row gives up its own
    // colour and is drawn with the view's normal one. A row explicitly painted black would fail
    // here.
    bool isPlain(int row) const
    {
        return !table()->item(row, 0)->data(Qt::ForegroundRole).isValid() &&
               !table()->item(row, 1)->data(Qt::ForegroundRole).isValid();
    }
    // A failing check leaves only this helper: the case is recorded as failed, but the calling
    // test runs on. Clicking the filter already in force is a valid use too, as it rebuilds the
    // table; unknownDeviceRows() needs that.
    void selectFilter(int filter)
    {
        auto *button = w->findChild<QAbstractButton *>(QString::fromLatin1(kFilterButtons[filter]));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w->Filter(), filter);
    }
    void clickRow(int row, int column)
    {
        // The rectangle is in viewport coordinates and can lie outside the visible part for a row
        // further down, so the row is scrolled into view before it is measured. The click goes to
        // the viewport, which receives the mouse events of an item view.
        table()->scrollToItem(table()->item(row, column));
        const QRect rect = table()->visualItemRect(table()->item(row, column));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // Puts a notice into the pool, then hands its id to the alarm slot. The returned pointer is
    // the pool's record, in which the tests read the handled mark. Channels count from 0 here and
    // from 1 in the list: the default 2 reads Channel[3].
    NOTICE_INFO *alarm(int type, long device, int channel = 2, int64_t time = kT0)
    {
        NOTICE_INFO *n = AlarmFixture::notice(type, device, channel, time);
        w->slot_InsertOneAlarmToTalbe(n->id);
        return n;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        gate = AlarmFixture::addDevice("Gate");
        QVERIFY(gate > 0);
        w.reset(new CAlarmNoticeWidget);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        w.reset();
        f.tearDown();
    }

    // The columns are filter, then type, and the two numberings differ: filter 0 takes type 1,
    // filter 1 type 0, filter 2 type 3, filter 3 types 2 and 4 to 7. Rows with an empty
    // description pair a type with a filter that must not show it.
    void filterShowsItsTypes_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("description"); // empty: no row under this filter
        QTest::newRow("motion") << 0 << 1 << "Device[Gate].Channel[3].Motion";
        QTest::newRow("alarm input") << 1 << 0 << "Device[Gate].Channel[3].Alarm input";
        QTest::newRow("video loss") << 2 << 3 << "Device[Gate].Channel[3].Video loss";
        QTest::newRow("shelter under other") << 3 << 2 << "Device[Gate].Channel[3].Tamper";
        QTest::newRow("disk full under other") << 3 << 4 << "Device[Gate].Disk full";
        QTest::newRow("disk error under other") << 3 << 5 << "Device[Gate].Disk error";
        QTest::newRow("sound under other") << 3 << 6 << "Device[Gate].Sound detected";
        QTest::newRow("disconnect under other") << 3 << 7 << "Device[Gate].Disconnected";
        QTest::newRow("sound under motion") << 0 << 6 << "";
        QTest::newRow("motion under other") << 3 << 1 << "";
        QTest::newRow("type 8 anywhere") << 3 << 8 << "";
        QTest::newRow("alarm under system information") << 4 << 1 << "";
        QTest::newRow("alarm under search") << 5 << 1 << "";
    }
    void filterShowsItsTypes()
    {
        QFETCH(int, filter);
        QFETCH(int, type);
        QFETCH(QString, description);
        selectFilter(filter);
        NOTICE_INFO *n = alarm(type, gate);
        QCOMPARE(table()->rowCount(), description.isEmpty() ? 0 : 1);
        if (!description.isEmpty()) {
            QCOMPARE(cell(0, 0), QStringLiteral("10:00:00"));
            QCOMPARE(cell(0, 1), ListedDescription(description));
            QCOMPARE(table()->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong(),
                     qint64(n->id));
            QVERIFY(isRed(0));
        }
        // Listed and logged whatever the filter; a rebuild under the matching filter shows it.
        QCOMPARE(w->AlarmListCount(), 1);
        QCOMPARE(f.rows("SELECT alarmType FROM adminalarm").size(), 1);
        // The filter the type belongs to, or -1 for none. For "sound under motion", type 6 gives
        // no row under filter 0; home is 3, and after selectFilter(3) the table has one. Type 8
        // gets -1: it is listed and logged, yet no filter is tried for it.
        const int home = type == 1                                 ? 0
                         : type == 0                               ? 1
                         : type == 3                               ? 2
                         : (type == 2 || (type >= 4 && type <= 7)) ? 3
                                                                   : -1;
        if (home >= 0) {
            selectFilter(home);
            QCOMPARE(table()->rowCount(), 1);
        }
    }

    void newestOnTopLiveAndRebuilt()
    {
        alarm(1, gate, 0, kT0);
        alarm(1, gate, 1, kT0 + 1);
        QCOMPARE(cell(0, 0), QStringLiteral("10:00:01"));
        selectFilter(1);
        selectFilter(0);
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(0, 0), QStringLiteral("10:00:01"));
        QCOMPARE(cell(1, 1), ListedDescription(QStringLiteral("Device[Gate].Channel[1].Motion")));
    }

    void headerReadsAlarmTimeUntilTheFirstRebuild()
    {
        w.reset(new CAlarmNoticeWidget); // not shown yet: no rebuild
        QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("Alarm time"));
        w->show();
        QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("Time"));
        QCOMPARE(table()->horizontalHeaderItem(1)->text(), QStringLiteral("Event description"));
    }

    // No device was added with the id 999. The live insert still gives a row, and what a rebuild
    // does with it depends on the filter. The type 2 notice arrives under filter 0, so its first
    // row comes from the rebuild under filter 3.
    void unknownDeviceRows()
    {
        alarm(1, 999);
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(0, 1), QString());
        selectFilter(0); // rebuilt: left out under filters 0 to 2
        QCOMPARE(table()->rowCount(), 0);
        alarm(2, 999);
        selectFilter(3); // ... kept with an empty description under filter 3
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(0, 0), QStringLiteral("10:00:00"));
        QCOMPARE(cell(0, 1), QString());
    }

    void unknownNoticeDoesNothing()
    {
        w->slot_InsertOneAlarmToTalbe(4242);
        w->slot_InsertOneSysInfo(4243, QStringLiteral("x"));
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(w->AlarmListCount() + w->InfoListCount(), 0);
        QCOMPARE(f.rows("SELECT * FROM adminalarm").size() +
                     f.rows("SELECT * FROM adminoperater").size(),
                 0);
    }

    void clickMarksHandled()
    {
        NOTICE_INFO *older = alarm(1, gate, 0, kT0);
        NOTICE_INFO *newer = alarm(1, gate, 1, kT0 + 1);
        clickRow(0, 1);
        QCOMPARE(int(newer->handled), 1);
        QCOMPARE(int(older->handled), 0);
        QVERIFY(isPlain(0));
        QVERIFY(isRed(1));
        // An empty area below the rows changes nothing.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(10, table()->viewport()->height() - 3));
        QVERIFY(isRed(1));
        QCOMPARE(w->Filter(), 0);
        // Leaving the filter and coming back rebuilds the rows, so the colours now come from the
        // handled marks in the notices, not from what the click did to the old cells.
        selectFilter(3);
        selectFilter(0);
        QVERIFY(isPlain(0));
        QVERIFY(isRed(1));
    }

    void purge_data()
    {
        QTest::addColumn<bool>("info");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>(
            "handledEvery"); // every n-th notice is handled before the last arrives; 0 none
        QTest::addColumn<int>("remaining");
        QTest::newRow("499 alarms: no purge") << false << 499 << 0 << 499;
        QTest::newRow("500 alarms: the oldest 250 go") << false << 500 << 0 << 250;
        QTest::newRow("500 alarms, 100 handled go first") << false << 500 << 5 << 250;
        QTest::newRow("500 notices of information") << true << 500 << 0 << 250;
        QTest::newRow("500 notices of information, 100 handled") << true << 500 << 5 << 250;
    }
    void purge()
    {
        QFETCH(bool, info);
        QFETCH(int, count);
        QFETCH(int, handledEvery);
        QFETCH(int, remaining);
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            NOTICE_INFO *n = AlarmFixture::notice(info ? 10 : 1, gate, 0, kT0 + i, info ? 0 : 1);
            // Marked before the slot is called, so that the purge set off by the last insert finds
            // the marks in place.
            if (handledEvery && i % handledEvery == 0)
                n->handled = 1;
            ids << n->id;
            if (info)
                w->slot_InsertOneSysInfo(n->id, QStringLiteral("line %1").arg(i));
            else
                w->slot_InsertOneAlarmToTalbe(n->id);
        }
        // The purge may still be running when the last slot call returns; the counts and the pool
        // are read only after this wait.
        w->WaitForPurge();
        QCOMPARE(info ? w->InfoListCount() : w->AlarmListCount(), remaining);
        // Handled notices leave first, then the oldest of the others.
        QSet<int> gone;
        // The expected set, worked out apart from the widget. With 500 notices and every 5th
        // handled, the first loop takes the 100 handled ones, 0 to 495; the second adds the oldest
        // others until the set holds 250, the last being number 187. Inserting a number twice does
        // not enlarge the set. Below the threshold it stays empty, and each notice must still be
        // found.
        if (count >= CAlarmNoticeWidget::kPurgeThreshold) {
            for (int i = 0; i < count && gone.size() < 250; ++i)
                if (handledEvery && i % handledEvery == 0)
                    gone.insert(i);
            for (int i = 0; i < count && gone.size() < 250; ++i)
                gone.insert(i);
        }
        for (int i = 0; i < count; ++i)
            QCOMPARE(CGlobalContext::GetInstance()->FindNotice(ids[i]) == nullptr,
                     gone.contains(i));
        // The rows of the released notices leave the table with them.
        QTRY_COMPARE(table()->rowCount(), info ? 0 : remaining);
    }

    // However long the client runs, the table holds the notices the lists still hold and no
    // more: the rows of the notices a purge released (handled ones first, wherever they stand)
    // leave the table, shown or hidden, and the rows that stay still read whole.
    void tableKeepsOnlyWhatTheListsHold_data()
    {
        QTest::addColumn<bool>("info");
        QTest::addColumn<bool>("shown");
        QTest::newRow("motion alarms, window shown") << false << true;
        QTest::newRow("motion alarms, window hidden") << false << false;
        QTest::newRow("system information, window shown") << true << true;
    }
    void tableKeepsOnlyWhatTheListsHold()
    {
        QFETCH(bool, info);
        QFETCH(bool, shown);
        // A device name that makes the description wrap.
        const long yard =
            AlarmFixture::addDevice("Loading bay gate, north-western yard, camera by the ramp");
        QVERIFY(yard > 0);
        if (info)
            selectFilter(4);
        if (!shown)
            w->hide();
        // The cases of purge() put the threshold at 500, so 600 notices arrive, 120 of them
        // handled. How many remain can depend on when the purge runs between the inserts; the test
        // fixes no number and compares the table with the list's own count.
        const int count = CAlarmNoticeWidget::kPurgeThreshold + 100;
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            NOTICE_INFO *n = AlarmFixture::notice(info ? 10 : 1, yard, 2, kT0 + i, info ? 0 : 1);
            if (i % 5 == 0)
                n->handled = 1;
            ids << n->id;
            if (info)
                w->slot_InsertOneSysInfo(n->id, AlarmFixture::longLogLine());
            else
                w->slot_InsertOneAlarmToTalbe(n->id);
        }
        w->WaitForPurge();
        const int listed = info ? w->InfoListCount() : w->AlarmListCount();
        QVERIFY(listed < count);
        QTRY_COMPARE(table()->rowCount(), listed);
        CGlobalContext *pool = CGlobalContext::GetInstance();
        // A notice shown in two rows would make this set smaller than the list's count and fail
        // the comparison after the loop.
        QSet<qint64> rows;
        for (int row = 0; row < table()->rowCount(); ++row) {
            const qint64 id = table()->item(row, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong();
            QVERIFY2(pool->FindNotice(int(id)), qPrintable(QStringLiteral("row %1").arg(row)));
            rows.insert(id);
        }
        QCOMPARE(rows.size(), listed);
        QCOMPARE(table()->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong(),
                 qint64(ids.last()));
        if (!shown)
            return;
        // A new notice takes over the record of a released one; a click on the oldest row
        // marks that row's notice, not the new one.
        NOTICE_INFO *fresh = AlarmFixture::notice(3, gate, 0, kT0 + count);
        // The new notice was put into the pool only, not passed to a slot, so it adds no row and
        // the last row is still the oldest.
        const int bottom = table()->rowCount() - 1;
        const int oldest =
            int(table()->item(bottom, 0)->data(CAlarmNoticeWidget::kIdRole).toLongLong());
        clickRow(bottom, 0);
        QCOMPARE(int(pool->FindNotice(oldest)->handled), 1);
        QVERIFY(isPlain(bottom));
        QCOMPARE(int(fresh->handled), 0);
        // The rows that stayed read whole.
        const int needed = AlarmFixture::wrappedTextHeight(table(), 0, 1);
        // Guards the check that follows: were the text to fit on one line, a row of ordinary
        // height would pass without any wrapping.
        QVERIFY2(needed > QFontMetrics(table()->font()).height() + 2,
                 "the line fits on one line: the test shows nothing");
        for (int row : {0, table()->rowCount() / 2, bottom})
            QTRY_VERIFY2(
                table()->rowHeight(row) >= AlarmFixture::wrappedTextHeight(table(), row, 1),
                qPrintable(QStringLiteral("row %1: %2 px").arg(row).arg(table()->rowHeight(row))));
    }

    void everyAlarmIsLogged()
    {
        const long quoted = AlarmFixture::addDevice("O'Brien's Gate', 0); --");
        QVERIFY(quoted > 0);
        alarm(1, quoted, 5, kT0);
        alarm(4, gate, 0, kT0 + 2);
        QCOMPARE(cell(0, 1), ListedDescription(QStringLiteral(
                                 "Device[O'Brien's Gate', 0); --].Channel[6].Motion")));
        const QList<QVariantList> rows =
            f.rows("SELECT devID, channelNo, alarmType, receiveTime FROM adminalarm ORDER BY id");
        QCOMPARE(rows.size(), 2);
        // The log keeps the channel counted from 0, here 5, where the list shows Channel[6]. The
        // extra brackets are needed because the macro would split the braced list at its commas.
        QCOMPARE(rows[0],
                 (QVariantList{qlonglong(quoted), 5, 1, QStringLiteral("2015-03-27 10:00:00")}));
        QCOMPARE(rows[1],
                 (QVariantList{qlonglong(gate), 0, 4, QStringLiteral("2015-03-27 10:00:02")}));
    }

    void systemInformationIsListedAndLogged()
    {
        selectFilter(4);
        // Characters of two and three bytes make a careless cut visible. 51 pairs are exactly 255
        // bytes; with room for 254 the cut falls back to 50 pairs and one é, 252 bytes. Both lie
        // within the bounds of 251 and 255 checked below.
        QString longText;
        for (int i = 0; i < 100; ++i)
            longText += QStringLiteral("é€"); // 5 bytes a pair: 500 bytes in all
        NOTICE_INFO *info = AlarmFixture::notice(10, 0, 0, kT0, 0);
        w->slot_InsertOneSysInfo(info->id, longText);
        NOTICE_INFO *other = AlarmFixture::notice(9, 0, 0, kT0 + 1, 0);
        w->slot_InsertOneSysInfo(other->id, QStringLiteral("not of the log"));
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(cell(1, 1), longText); // the live row shows the text as received
        QCOMPARE(cell(0, 1), QStringLiteral("not of the log"));
        // Only type 10 reaches the operation log, cut to 255 bytes at a character boundary.
        const QList<QVariantList> rows =
            f.rows("SELECT receiveTime, description FROM adminoperater");
        QCOMPARE(rows.size(), 1);
        const QString logged = rows[0][1].toString();
        QVERIFY(logged.toUtf8().size() <= 255);
        QVERIFY(logged.toUtf8().size() >= 251);
        // A character cut in half would be decoded as a replacement character and break this
        // match.
        QVERIFY(longText.startsWith(logged));
        QCOMPARE(rows[0][0].toString(), QStringLiteral("2015-03-27 10:00:00"));
        // The rebuilt list shows what the list kept.
        selectFilter(0);
        selectFilter(4);
        QCOMPARE(cell(1, 1), logged);
        clickRow(1, 1);
        QCOMPARE(int(info->handled), 1);
        QVERIFY(isPlain(1));
    }

    // A long operation-log line (the clean-up's, naming its folder and what it could not keep
    // free) reads whole in the system information: it wraps and its row grows to fit, also
    // when the window is made narrower; a short line keeps the one-line row.
    void longLinesReadWhole()
    {
        selectFilter(4);
        NOTICE_INFO *shortLine = AlarmFixture::notice(10, 0, 0, kT0, 0);
        w->slot_InsertOneSysInfo(shortLine->id, QStringLiteral("Log in[admin]"));
        NOTICE_INFO *longLine = AlarmFixture::notice(10, 0, 0, kT0 + 1, 0);
        w->slot_InsertOneSysInfo(longLine->id, AlarmFixture::longLogLine());
        for (int width : {660, 480}) {
            w->resize(width, 350);
            // Lets the resize reach the table before its column width is used for measuring.
            QTest::qWait(50);
            QCOMPARE(cell(0, 1), AlarmFixture::longLogLine());
            const int needed = AlarmFixture::wrappedTextHeight(table(), 0, 1);
            QVERIFY2(needed > QFontMetrics(table()->font()).height() + 2,
                     "the line fits on one line: the test shows nothing");
            QTRY_VERIFY2(table()->rowHeight(0) >= needed,
                         qPrintable(QStringLiteral("row %1 px, text %2 px")
                                        .arg(table()->rowHeight(0))
                                        .arg(needed)));
            QVERIFY(table()->visualItemRect(table()->item(0, 1)).height() >= needed);
            QCOMPARE(table()->rowHeight(1), 21);
        }
        // The rebuilt list shows it whole too.
        selectFilter(0);
        selectFilter(4);
        QTRY_VERIFY(table()->rowHeight(0) >= AlarmFixture::wrappedTextHeight(table(), 0, 1));
    }
};

// Supplies main() with a QApplication, which widgets need; the moc file is included because a
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestAlarmList)
#include "tst_gui_alarmlist.moc"
