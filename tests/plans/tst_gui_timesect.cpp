// The time-section editor of the storage plan: what OK writes into the week (the end-of-day
// rule, refused sections), the weekday copy boxes, and the week table's handling of the
// editor's answer.
#include "PromptRecorder.h"
#include "DialogDriver.h"

#include "app/InitLanguage.h"
#include "plans/StorePlanTable.h"
#include "plans/TimeSect.h"
#include "widgets/PictureButton.h"

#include "ui_TimeSect.h"
#include "BuiltLanguage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

#include <cstring>

namespace {
// Expected prompt texts are looked up by key through CInitLanguage, so the comparisons hold
// whichever language was built in.
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Takes plain integers because a stop hour of 24 marks the end of the day, which a QTime cannot
// hold.
TIME_SECTION Section(int h1, int m1, int s1, int h2, int m2, int s2)
{
    TIME_SECTION t;
    t.startHour = h1;
    t.startMin = m1;
    t.startSec = s1;
    t.stopHour = h2;
    t.stopMin = m2;
    t.stopSec = s2;
    return t;
}

// Turns a section into one string, so that a failing QCOMPARE prints both ranges in full. Midnight
// at the end of the day stays visible as 24:00:00.
QString Text(const TIME_SECTION &t)
{
    return QString::asprintf("%02d:%02d:%02d-%02d:%02d:%02d", t.startHour, t.startMin, t.startSec,
                             t.stopHour, t.stopMin, t.stopSec);
}

using Week = TIME_SECTION[kWeekDays][kDaySections];
} // namespace

// Needed to use TIME_SECTION as a test data column. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TIME_SECTION)

class TestTimeSect : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. If it fails, Qt Test runs none of them, so no text is compared
    // without its language.
    void initTestCase() { QVERIFY(ReadBuiltLanguage()); }

    // Times typed into section 2 (the others stay as handed in) and what OK makes of them.
    void okWritesTheDay_data()
    {
        QTest::addColumn<TIME_SECTION>("stored");
        QTest::addColumn<QTime>("start"); // invalid: keep what the editor shows
        QTest::addColumn<QTime>("stop");
        QTest::addColumn<QString>("shownStop");
        QTest::addColumn<QString>("written"); // empty: refused, the week unchanged
        const TIME_SECTION none{};
        // Neither time is touched here: the edit can show no more than 23:59, yet OK must leave
        // the stored 24:00:00 as it was.
        QTest::newRow("24:00 shows as 23:59 and is kept")
            << Section(8, 0, 0, 24, 0, 0) << QTime() << QTime() << "23:59"
            << "08:00:00-24:00:00";
        QTest::newRow("equal start and stop pass, empty")
            << none << QTime(8, 0) << QTime(8, 0) << "08:00"
            << "08:00:00-08:00:00";
        // Only the stop is turned into the end of the day: 23:59 as a start is written as
        // 23:59:00, as a stop it becomes 24:00:00.
        QTest::newRow("23:59 to 23:59 ends the day")
            << none << QTime(23, 59) << QTime(23, 59) << "23:59"
            << "23:59:00-24:00:00";
        QTest::newRow("10:30 is 10:30:00") << none << QTime(9, 0) << QTime(10, 30) << "10:30"
                                           << "09:00:00-10:30:00";
        QTest::newRow("start after stop is refused")
            << none << QTime(10, 0) << QTime(9, 30) << "09:30" << QString();
    }

    void okWritesTheDay()
    {
        QFETCH(TIME_SECTION, stored);
        QFETCH(QTime, start);
        QFETCH(QTime, stop);
        QFETCH(QString, shownStop);
        QFETCH(QString, written);
        PromptRecorder prompts(1);

        Week week{};
        week[3][0] = Section(7, 0, 0, 7, 30, 0); // a valid section 1 before the edited one
        week[3][1] = stored;
        Week before;
        // Arrays cannot be assigned, hence the byte copy. It also makes the memcmp for refused
        // input exact.
        std::memcpy(before, week, sizeof week);

        CTimeSect editor;
        // The editor gets the day's sections to show and, through SetDay, the week itself with the
        // day's index. OK writes into that same array, which the comparisons below read directly.
        editor.SetSections(week[3]);
        editor.SetDay(week, 3);
        if (start.isValid())
            editor.StartEdit(1)->setTime(start);
        if (stop.isValid())
            editor.StopEdit(1)->setTime(stop);
        // Read before OK is clicked, since the shown and the written stop may differ: 23:59 in the
        // field can stand for 24:00:00 in the week.
        QCOMPARE(editor.StopEdit(1)->text(), shownStop);
        QTest::mouseClick(editor.Form()->m_btnOK, Qt::LeftButton);

        if (written.isEmpty()) {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text,
                     Tr("Config.tip.The begin time should smaller than the end time"));
            QCOMPARE(prompts.at(0).title, Tr("Prompt"));
            QCOMPARE(editor.result(), int(QDialog::Rejected));
            // The whole week is compared, so a refusal that had already written the valid section
            // 1 or another day would be noticed.
            QVERIFY(std::memcmp(before, week, sizeof week) == 0);
            return;
        }
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(Text(week[3][1]), written);
        QCOMPARE(Text(week[3][0]), QString("07:00:00-07:30:00"));
        QCOMPARE(Text(week[2][1]), Text(before[2][1])); // no other day without its box
    }

    // Digits typed after a click into a time field replace the section under the pointer and go
    // on to the next one (they used to be dropped until an arrow key selected a section).
    void typedDigitsAreTaken_data()
    {
        QTest::addColumn<bool>("clickMinutes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("shown");
        // The stored start is 07:15. "0930" fills the hours and runs on into the minutes, "8"
        // leaves the 15 alone, and "45" typed into the minutes leaves the 07.
        QTest::newRow("hours, then minutes") << false << "0930" << QTime(9, 30);
        QTest::newRow("one hour digit") << false << "8" << QTime(8, 15);
        QTest::newRow("minutes") << true << "45" << QTime(7, 45);
    }
    void typedDigitsAreTaken()
    {
        QFETCH(bool, clickMinutes);
        QFETCH(QString, typed);
        QFETCH(QTime, shown);
        Week week{};
        week[1][0] = Section(7, 15, 0, 12, 0, 0);
        CTimeSect editor;
        editor.SetSections(week[1]);
        editor.SetDay(week, 1);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTimeEdit *edit = editor.StartEdit(0);
        // The time edit's text lies in an inner line edit, so the click has to be aimed at that
        // child to pick a section by position.
        auto *text = edit->findChild<QLineEdit *>();
        QVERIFY(text);
        // The text starts at the left: its first pixels are the hours, its last the minutes.
        const QPoint at =
            clickMinutes ? QPoint(text->fontMetrics().horizontalAdvance(QStringLiteral("07:0")) + 2,
                                  text->height() / 2)
                         : QPoint(4, text->height() / 2);
        // For the minutes the point lies just past the width of "07:0", on the last digit; for the
        // hours it is four pixels from the left edge.
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, at);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->time(), shown);
        QTest::mouseClick(editor.Form()->m_btnOK, Qt::LeftButton);
        QCOMPARE(Text(week[1][0]),
                 QStringLiteral("%1:00-12:00:00").arg(shown.toString(QStringLiteral("hh:mm"))));
    }

    // Copy-all while editing Tuesday, then Friday unticked: every day but Friday gets Tuesday.
    void copyAllAndOneDayOut()
    {
        Week week{};
        // Friday starts with a section of its own, so that being left out of the copy can be told
        // from being overwritten.
        week[5][0] = Section(1, 0, 0, 2, 0, 0);
        CTimeSect editor;
        editor.SetSections(week[2]);
        editor.SetDay(week, 2);
        // The edited day's own box is ticked and locked, so that day cannot be left out.
        QVERIFY(!editor.Form()->m_cktue->isEnabled());
        QVERIFY(editor.Form()->m_cktue->isChecked());
        editor.StartEdit(0)->setTime(QTime(8, 0));
        editor.StopEdit(0)->setTime(QTime(17, 0));

        QTest::mouseClick(editor.Form()->m_copyall_checkbox, Qt::LeftButton);
        for (QAbstractButton *box : editor.DayGroup()->buttons())
            QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
        QTest::mouseClick(editor.Form()->m_ckfr, Qt::LeftButton);
        QVERIFY(!editor.Form()->m_ckfr->isChecked());
        // Unticking one day clears copy-all but must not untick the remaining days, which the loop
        // over the week confirms.
        QVERIFY(!editor.Form()->m_copyall_checkbox->isChecked());
        QTest::mouseClick(editor.Form()->m_btnOK, Qt::LeftButton);

        QCOMPARE(editor.result(), int(QDialog::Accepted));
        for (int d = 0; d < kWeekDays; ++d)
            QCOMPARE(Text(week[d][0]),
                     d == 5 ? QString("01:00:00-02:00:00") : QString("08:00:00-17:00:00"));
    }

    // Ticking the six other days one by one ticks copy-all with the last one.
    void lastDayTicksCopyAll()
    {
        Week week{};
        CTimeSect editor;
        editor.SetSections(week[0]);
        editor.SetDay(week, 0);
        const QList<QCheckBox *> others = {editor.Form()->m_skMon, editor.Form()->m_cktue,
                                           editor.Form()->m_ckwed, editor.Form()->m_cksurs,
                                           editor.Form()->m_ckfr,  editor.Form()->m_cksat};
        // Copy-all is checked before each click, so it must stay off with none to five of the
        // other days ticked. The edited day 0 is not in the list.
        for (QCheckBox *box : others) {
            QVERIFY(!editor.Form()->m_copyall_checkbox->isChecked());
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QVERIFY(editor.Form()->m_copyall_checkbox->isChecked());
    }

    // The week table takes the editor's copy back only when it is accepted.
    void tableTakesOnlyAnAcceptedEdit_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("taken");
        QTest::newRow("OK") << "m_btnOK" << true;
        QTest::newRow("Cancel") << "m_btnCancel" << false;
        QTest::newRow("title close") << "close" << false;
    }

    void tableTakesOnlyAnAcceptedEdit()
    {
        QFETCH(QString, button);
        QFETCH(bool, taken);
        CStorePlanTable table;
        // Section 1 of Monday is filled before the editor opens, as its times must appear there
        // and must survive a cancelled edit.
        table.GetPlanData(false)[1][0] = Section(6, 0, 0, 7, 0, 0);
        table.SetPaintRect();
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        DialogDriver dialogs;
        QString shown;
        // Registered before the click that opens the editor. The handler has run by the time that
        // click returns, so the values it captured by reference can be compared at once.
        dialogs.Interact([&](QDialog *dialog) {
            auto *editor = qobject_cast<CTimeSect *>(dialog);
            QVERIFY(editor);
            shown = editor->StartEdit(0)->text() + "-" + editor->StopEdit(0)->text();
            // Changed whichever button follows, so that Cancel and the title's close button have
            // an edit to discard.
            editor->StopEdit(0)->setTime(QTime(12, 0));
            QAbstractButton *press = button == "close"
                                         ? static_cast<QAbstractButton *>(editor->CloseButton())
                                         : editor->findChild<QAbstractButton *>(button);
            QVERIFY(press);
            QTest::mouseClick(press, Qt::LeftButton);
        });
        QTest::mouseClick(table.DayButton(1), Qt::LeftButton); // Monday's button

        QCOMPARE(dialogs.Ran(), QStringList{"CTimeSect"});
        QCOMPARE(shown, QString("06:00-07:00"));
        QCOMPARE(Text(table.GetPlanData(false)[1][0]),
                 taken ? QString("06:00:00-12:00:00") : QString("06:00:00-07:00:00"));
        // The bar's width is the section's share of 86400 seconds scaled to 539 and rounded down:
        // six hours give 134 (from 134.75), one hour gives 22 (from 22.46).
        QCOMPARE(table.BarRect(1, 0).width(), taken ? 6 * 3600 * 539 / 86400 : 3600 * 539 / 86400);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTimeSect)
#include "tst_gui_timesect.moc"
