// The system settings page as an operator meets it: every control shows the stored setting
// (clamped to its range), OK stores into the right Config.ini what the operator changed and
// keeps the stored value of an untouched control (an untouched OK writes nothing); the restart
// and backup questions; the server fields; the time-check controls; the sections; the
// free-space range from the record folder's volume.
#include "FileDialogScript.h"
#include "LongFolder.h"
#include "PostedNotices.h"
#include "PromptRecorder.h"
#include "ShippedStyleSheet.h"
#include "UnwritableFolder.h"
#include "SystemPageFixture.h"

#include "store/XMLUserInfo.h"
#include "sysmgmt/SystemManagePage.h"
#include "widgets/EladticTitle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTest>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>

#include <functional>

namespace {

// Looks a key up in the language table that CInitLanguage holds, so the expected prompts and
// labels below follow the loaded texts and a reworded translation needs no change here. The key
// has to match to the letter, trailing colon included.
QString T(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Searches the page and its nested children by object name and by type at once. A name that is
// missing, or that belongs to a widget of another type, ends the whole run with qFatal(), so
// callers use the result without a null check. Inside this template T is the type parameter and
// hides the function T() above.
template <typename T = QWidget> T *Find(const QWidget &page, const char *name)
{
    // The default type QWidget serves callers that need no more than visibility, enabled state or
    // tool tip; a caller that clicks or reads a value names the exact class.
    T *widget = page.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// A click where the operator would click: on the box of a check box or radio button, in the
// middle of anything else. Hidden controls (kept for their values) are clicked in code.
void Click(QAbstractButton *button)
{
    // click() needs neither a position nor a shown widget, yet like a real click it does nothing
    // on a disabled button. Both ways through this function therefore respect the enabled state,
    // which the tests of read-only settings depend on.
    if (!button->isVisible()) {
        button->click();
        return;
    }
    // A check box or radio button reacts on its indicator and text, not over the full width a
    // layout may give it, so the centre of a wide one can miss. Eight pixels from the left edge at
    // half height lands on the indicator; a tool button reacts anywhere and is hit in its middle.
    const bool box = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      box ? QPoint(8, button->height() / 2) : button->rect().center());
}

// Clicks by object name. A name that is no button stops the run in Find(), so a click cannot
// silently go nowhere because of a typing error.
void Click(const QWidget &page, const char *name)
{
    Click(Find<QAbstractButton>(page, name));
}

// Reads what a control holds in the form the RoundTrip rows compare with: checked state for a
// button, number for a spin box, time, text, or the data of the current item for a combo box. For
// a spin box it is value() and not text(): a stored free space of 1000 MiB reads as 1 here, while
// the text on screen can differ.
QVariant ControlValue(QWidget *w)
{
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->isChecked();
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return spin->value();
    // QTimeEdit and QSpinBox are siblings below QAbstractSpinBox, so neither cast catches the
    // other's widgets and the order of these tests does not matter.
    if (auto *time = qobject_cast<QTimeEdit *>(w))
        return time->time();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    // The item's data, not its visible text, is what gets compared with the stored language name.
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentData();
    // An invalid value matches no row's expectation, so a control of an unsupported class makes
    // its row fail instead of passing unseen.
    return QVariant();
}

// One setting followed all the way round: store puts it into the record, control must then show
// shown, and after an OK saved reads it back from the record and fileText from Config.ini. For a
// value outside the control's range shown and expected differ on purpose: window count 9 shows 4,
// but 9 must come back.
struct RoundTrip
{
    const char *name;
    // Runs on the settings record before the page is built, so the value counts as stored and not
    // as an edit by the operator.
    std::function<void(SYSTEM_SETTINGS &)> store;
    const char *control;
    // Has to fit what ControlValue() returns for this kind of control: true or false for a button,
    // a number for a spin box, a QTime for the time field.
    QVariant shown;
    // Takes one field out of the record after OK. The server rows join host and port again, so
    // that they can be compared with the single text the field shows.
    std::function<QVariant(const SYSTEM_SETTINGS &)> saved;
    QVariant expected;
    bool globalFile; // the key is in ../User/Config.ini, else in the user's
    const char *key;
    // The raw text of the key as the file holds it, such as "521" for a day mask, so a change of
    // the file format shows up even when the record itself reads back correctly.
    const char *fileText;
};

using S = SYSTEM_SETTINGS;

// Built at the first call and kept until the program ends, so references to a row stay valid
// through a test. To cover a new setting, add a row; roundTrip() itself needs no change.
const QList<RoundTrip> &RoundTrips()
{
    // Section names such as "Storyage" are spelled as the files spell them and must stay so, or
    // the lookup finds nothing. The capture format has a row for the global file and one for the
    // user's file because it is written to both under different keys. In the day mask bit 0 is the
    // check itself, bits 1 to 7 are Monday to Sunday, and higher bits must survive: 1 + 8 + 512 =
    // 521.
    static const QList<RoundTrip> rows{
        {"auto start", [](S &s) { s.basic.autoStart = true; }, "m_ckbAutoStart", true,
         [](const S &s) { return s.basic.autoStart; }, true, true, "Login/AutoStart", "true"},
        {"auto login", [](S &s) { s.basic.autoLogin = true; }, "m_ckAutoLogin", true,
         [](const S &s) { return s.basic.autoLogin; }, true, true, "Login/AutoLogin", "true"},
        {"time record plan", [](S &s) { s.basic.startRecordPlan = true; }, "m_ckbRecordePlan", true,
         [](const S &s) { return s.basic.startRecordPlan; }, true, false, "Basic/StartRecordPlan",
         "true"},
        {"restore preview", [](S &s) { s.basic.recoverPreview = true; }, "m_ckbRecoveryPreview",
         true, [](const S &s) { return s.basic.recoverPreview; }, true, false,
         "Basic/RecoverPreview", "true"},
        {"DDNS server",
         [](S &s) {
             // Host and port are two fields of the record but one "host:port" text on the page, so
             // both are set for the row to have a complete text to expect.
             s.ddns.serverHost = "127.0.0.5";
             s.ddns.serverPort = 15001;
         },
         "m_leARSPAddr", "127.0.0.5:15001",
         [](const S &s) {
             return QStringLiteral("%1:%2").arg(s.ddns.serverHost).arg(s.ddns.serverPort);
         },
         "127.0.0.5:15001", true, "DDNS/ServerPort", "15001"},
        {"P2P server",
         [](S &s) {
             // The DDNS row looks at the port's key in the file and this one at the address key,
             // while both parts of each server are compared in the record.
             s.p2p.serverHost = "127.0.0.6";
             s.p2p.serverPort = 8001;
         },
         "m_leTelveshP2PServerAddr", "127.0.0.6:8001",
         [](const S &s) {
             return QStringLiteral("%1:%2").arg(s.p2p.serverHost).arg(s.p2p.serverPort);
         },
         "127.0.0.6:8001", true, "Telvesh/ServerIP", "127.0.0.6"},
        // Never shown; the empty field keeps it.
        {"P2P key", [](S &s) { s.p2p.password = "k3y"; }, "m_leTelveshP2Pkey", "",
         [](const S &s) { return s.p2p.password; }, "k3y", true, "Telvesh/LoginPwd", "k3y"},
        {"alarm sound", [](S &s) { s.alarm.sound = true; }, "m_ckbAlarmSound", true,
         [](const S &s) { return s.alarm.sound; }, true, false, "Alarm/Sound", "true"},
        {"sound file", [](S &s) { s.alarm.soundFile = "/sounds/bell.wav"; }, "m_leAlarmSoundPath",
         "/sounds/bell.wav", [](const S &s) { return s.alarm.soundFile; }, "/sounds/bell.wav",
         false, "Alarm/SoundFile", "/sounds/bell.wav"},
        {"alarm dialog", [](S &s) { s.alarm.popDialog = true; }, "m_ckbAlarmDialog", true,
         [](const S &s) { return s.alarm.popDialog; }, true, false, "Alarm/PopDialog", "true"},
        {"window count 0 shows 1, kept", [](S &s) { s.alarm.windowsCount = 0; }, "m_spbDlgWndCount",
         1, [](const S &s) { return s.alarm.windowsCount; }, 0, false, "Alarm/WindowsCount", "0"},
        {"window count 9 shows 4, kept", [](S &s) { s.alarm.windowsCount = 9; }, "m_spbDlgWndCount",
         4, [](const S &s) { return s.alarm.windowsCount; }, 9, false, "Alarm/WindowsCount", "9"},
        {"e-map", [](S &s) { s.alarm.popEmap = true; }, "m_ckEmap", true,
         [](const S &s) { return s.alarm.popEmap; }, true, false, "Alarm/PopEmap", "true"},
        {"accept all", [](S &s) { s.alarm.acceptAll = true; }, "m_ckbAcceptAll", true,
         [](const S &s) { return s.alarm.acceptAll; }, true, false, "Alarm/AcceptAll", "true"},
        {"time check keeps foreign bits",
         [](S &s) { s.timeCheck.dayMask = 1 | (1 << 3) | (1 << 9); }, "m_ckbCheckTime", true,
         [](const S &s) { return s.timeCheck.dayMask; }, 1 | (1 << 3) | (1 << 9), false,
         "Time/isCheck", "521"},
        {"Wednesday", [](S &s) { s.timeCheck.dayMask = 1 << 3; }, "m_btnWednesday", true,
         [](const S &s) { return s.timeCheck.dayMask; }, 1 << 3, false, "Time/isCheck", "8"},
        {"Sunday", [](S &s) { s.timeCheck.dayMask = 1 << 7; }, "m_btnSunday", true,
         [](const S &s) { return s.timeCheck.dayMask; }, 1 << 7, false, "Time/isCheck", "128"},
        {"Monday off", [](S &s) { s.timeCheck.dayMask = 1 << 7; }, "m_btnMonday", false,
         [](const S &s) { return s.timeCheck.dayMask; }, 1 << 7, false, "Time/isCheck", "128"},
        {"check time", [](S &s) { s.timeCheck.checkTime = QTime(7, 30, 15); }, "m_teTime",
         QTime(7, 30, 15), [](const S &s) { return s.timeCheck.checkTime; }, QTime(7, 30, 15),
         false, "Time/CheckTime", "07:30:15"},
        {"BMP", [](S &s) { s.storage.captureFormat = 1; }, "m_radioBMP", true,
         [](const S &s) { return s.storage.captureFormat; }, 1, true, "Storyage/Capture", "1"},
        {"BMP in the user file", [](S &s) { s.storage.captureFormat = 1; }, "m_radioBMP", true,
         [](const S &s) { return s.storage.captureFormat; }, 1, false, "Storage/PicBMP", "1"},
        {"JPEG", [](S &s) { s.storage.captureFormat = 0; }, "m_radioJPEG", true,
         [](const S &s) { return s.storage.captureFormat; }, 0, true, "Storyage/Capture", "0"},
        {"AVI", [](S &s) { s.storage.recordFormat = 1; }, "m_radioavi", true,
         [](const S &s) { return s.storage.recordFormat; }, 1, true, "Storyage/RecordType", "1"},
        {"H.264", [](S &s) { s.storage.recordFormat = 0; }, "m_radioh264", true,
         [](const S &s) { return s.storage.recordFormat; }, 0, true, "Storyage/RecordType", "0"},
        {"picture path", [](S &s) { s.storage.picturePath = "/srv/pictures"; }, "m_lePicturePath",
         "/srv/pictures", [](const S &s) { return s.storage.picturePath; }, "/srv/pictures", false,
         "Storage/PicturePath", "/srv/pictures"},
        {"manual record path", [](S &s) { s.storage.manualRecordPath = "/srv/manual"; },
         "m_leHandleRdPath", "/srv/manual", [](const S &s) { return s.storage.manualRecordPath; },
         "/srv/manual", false, "Storage/HandleRecordPath", "/srv/manual"},
        {"download path", [](S &s) { s.storage.deviceRecordPath = "/srv/device"; },
         "m_leRemoteRdPath", "/srv/device", [](const S &s) { return s.storage.deviceRecordPath; },
         "/srv/device", false, "Storage/RemoteRecordPath", "/srv/device"},
        {"backup path", [](S &s) { s.storage.backupRecordPath = "/srv/backup"; },
         "m_leBackupRdPath", "/srv/backup", [](const S &s) { return s.storage.backupRecordPath; },
         "/srv/backup", false, "Storage/BackupRecordPath", "/srv/backup"},
        {"free space 1000 MiB shows 1 GiB, kept", [](S &s) { s.storage.minFreeSpaceMB = 1000; },
         "m_spbMiniLimitSpace", 1, [](const S &s) { return s.storage.minFreeSpaceMB; }, 1000, false,
         "Storage/MiniLimitSpace", "1000"},
        {"free space 5000 MiB shows 4 GiB, kept", [](S &s) { s.storage.minFreeSpaceMB = 5000; },
         "m_spbMiniLimitSpace", 4, [](const S &s) { return s.storage.minFreeSpaceMB; }, 5000, false,
         "Storage/MiniLimitSpace", "5000"},
        // 0 stands for the default length, which the recorder uses and the page shows.
        {"manual pack 0 shows 30, kept", [](S &s) { s.storage.manualPackInterval = 0; },
         "m_spbHandPackInterval", 30, [](const S &s) { return s.storage.manualPackInterval; }, 0,
         false, "Storage/HandlePackInterval", "0"},
        {"manual pack 120 shows 99, kept", [](S &s) { s.storage.manualPackInterval = 120; },
         "m_spbHandPackInterval", 99, [](const S &s) { return s.storage.manualPackInterval; }, 120,
         false, "Storage/HandlePackInterval", "120"},
        {"manual overwrite", [](S &s) { s.storage.overwriteManual = true; }, "m_ckbCover", true,
         [](const S &s) { return s.storage.overwriteManual; }, true, false, "Storage/isCover",
         "true"},
        {"timed pack 0 shows 5, kept", [](S &s) { s.storage.timedPackInterval = 0; },
         "m_spTimePackInterval", 5, [](const S &s) { return s.storage.timedPackInterval; }, 0,
         false, "Storage/TimePackInterval", "0"},
        {"timed pack 61 shows 60, kept", [](S &s) { s.storage.timedPackInterval = 61; },
         "m_spTimePackInterval", 60, [](const S &s) { return s.storage.timedPackInterval; }, 61,
         false, "Storage/TimePackInterval", "61"},
        {"timed overwrite", [](S &s) { s.storage.overwriteTimed = true; }, "m_ckTimeCover", true,
         [](const S &s) { return s.storage.overwriteTimed; }, true, false, "Storage/isTimeCover",
         "true"},
        {"alarm log 5 shows 10, kept", [](S &s) { s.logKeep.alarmLogDays = 5; }, "m_spbAlarmLogSV",
         10, [](const S &s) { return s.logKeep.alarmLogDays; }, 5, false, "Others/AlarmLogSaveTime",
         "5"},
        {"alarm log 400 shows 365, kept", [](S &s) { s.logKeep.alarmLogDays = 400; },
         "m_spbAlarmLogSV", 365, [](const S &s) { return s.logKeep.alarmLogDays; }, 400, false,
         "Others/AlarmLogSaveTime", "400"},
        {"operation log 30", [](S &s) { s.logKeep.operationLogDays = 30; }, "m_spbSysLogSV", 30,
         [](const S &s) { return s.logKeep.operationLogDays; }, 30, false,
         "Others/SystemLogSaveTime", "30"},
        {"language", [](S &s) { s.basic.language = "Zweite"; }, "m_cmblanguage", "Zweite",
         [](const S &s) { return s.basic.language; }, "Zweite", true, "Basic/Language", "Zweite"},
        {"unknown language shows as it is, kept", [](S &s) { s.basic.language = "Klingon"; },
         "m_cmblanguage", "Klingon", [](const S &s) { return s.basic.language; }, "Klingon", true,
         "Basic/Language", "Klingon"},
        {"capture format 2 shows BMP, kept", [](S &s) { s.storage.captureFormat = 2; },
         "m_radioBMP", true, [](const S &s) { return s.storage.captureFormat; }, 2, false,
         "Storage/PicBMP", "2"},
        {"record format 5 shows h264, kept", [](S &s) { s.storage.recordFormat = 5; },
         "m_radioh264", true, [](const S &s) { return s.storage.recordFormat; }, 5, true,
         "Storyage/RecordType", "5"},
    };
    return rows;
}

// Puts together the question the page asks when a change needs a restart. Each line brings its own
// leading line break and number, so they are joined with nothing between them: one line gives
// heading, "\n 1.…", a line break and the closing question. The comparison is exact, blanks
// included.
QString RestartQuestion(const QStringList &lines)
{
    return T("Tip.The following change will be in effect after restart application:") +
           lines.join(QString()) + QStringLiteral("\n") +
           T("Tip.Do you want to restart the application?");
}

// One place for the wording, since several tests tell the backup question from the restart
// question by its full text.
QString BackupQuestion()
{
    return T(
        "Tip.If you change the time backup configure,you need to restart the backup progress?");
}

} // namespace

// The tests share one pattern: put values into the settings record or into Config.ini, show a
// page, act on it with mouse and keys, press OK, then compare the record, the files, the recorded
// prompts and the requested shutdowns. The fixture gives every test function and every data row a
// new program tree, so none depends on what an earlier one saved.
class TestSystemPage : public QObject
{
    Q_OBJECT
    SystemPageFixture f;
    // Built by Open(), or by the test itself where Open()'s preset values would spoil the case.
    // cleanup() destroys it before the fixture goes.
    std::unique_ptr<CSystemManagePage> page;
    // What the page asked of the main window, one text per call, such as "restart no-ask". The
    // page gets a function that just notes the call, so a restart can be checked without ending
    // the test program.
    QStringList shutdowns;

    // A page shown as the main window shows it, after the record got its values.
    void Open(const std::function<void(SYSTEM_SETTINGS &)> &stored = {})
    {
        // Values the page stores back unchanged, so that no backup question comes unasked.
        CDataCenter::GetInstance()->EditSystemSettings([](S &s) {
            // 1024 MiB is exactly 1 GiB, and the 15 minutes below lie inside the 5 to 60 the
            // control allows, so both controls hold the stored numbers without rounding or
            // clamping.
            s.storage.minFreeSpaceMB = 1024;
            s.storage.timedPackInterval = 15;
        });
        // Comes after the preset values, so that a test's own values win, and before the page is
        // built, so that the page finds them as already stored.
        if (stored)
            CDataCenter::GetInstance()->EditSystemSettings(stored);
        page.reset(new CSystemManagePage);
        // The function captures this test object and writes to shutdowns, which is declared after
        // page and would be destroyed first. That is harmless as long as cleanup() resets the page
        // while the object is still complete.
        page->SetShutdownFunction([this](bool restart, bool ask) {
            shutdowns << QStringLiteral("%1 %2").arg(restart ? "restart" : "close",
                                                     ask ? "ask" : "no-ask");
        });
        page->resize(900, 700);
        page->show();
        // Focus, key and mouse events are sent right after this, and visibility decides which way
        // Click() goes, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    void Ok() { Click(*page, "m_btnOK"); }

    // The server field as the operator edits it: Change, the new text, Change again.
    void TypeServer(const char *button, const char *edit, const QString &text)
    {
        // The first click unlocks the field and selects its whole text. Without it the field is
        // read-only and typed keys would change nothing.
        Click(*page, button);
        QLineEdit *line = Find<QLineEdit>(*page, edit);
        if (line->isVisible()) {
            QTest::keyClicks(line, text);
        } else {
            // A field that is not shown cannot be typed into as an operator would, so its text is
            // set in code. The button clicks around it stay the same, since Click() copes with
            // hidden buttons.
            line->setText(text);
        }
        // Ends the editing and makes the field read-only again, so that the following OK meets a
        // finished entry. serverSplitting() leaves this click out to cover an OK in the middle of
        // editing.
        Click(*page, button);
    }

private slots:
    // Qt Test calls this before each test function and again before each of its data rows.
    void init()
    {
        // The test object lives through the whole run, so calls noted by an earlier row would
        // otherwise still be in the list.
        shutdowns.clear();
        QVERIFY(f.setUp());
    }

    void cleanup()
    {
        // The page works on the data store and the folders that tearDown() takes away, so it has
        // to be destroyed first.
        page.reset();
        f.tearDown();
    }

    void roundTrip_data()
    {
        // The rows hold std::function members, which a test table cannot carry without a
        // registered type. The index into RoundTrips() is enough, and the row's name still appears
        // in the test output.
        QTest::addColumn<int>("row");
        for (int i = 0; i < RoundTrips().size(); ++i)
            QTest::newRow(RoundTrips()[i].name) << i;
    }

    // The point is that showing a value must not change it. With an alarm log of 400 days the
    // control reads 365, yet after an OK that saves something else both the record and the file
    // must still say 400.
    void roundTrip()
    {
        QFETCH(int, row);
        const RoundTrip &r = RoundTrips()[row];
        Open(r.store);
        QCOMPARE(ControlValue(Find(*page, r.control)), r.shown);

        // Another control changed, so that OK writes the files (an untouched OK writes nothing):
        // the row's setting goes into its file as the record holds it.
        QSpinBox *other = Find<QSpinBox>(
            *page, qstrcmp(r.control, "m_spbSysLogSV") == 0 ? "m_spbAlarmLogSV" : "m_spbSysLogSV");
        // The operation log's spin box provides the other change, except in the row that tests it,
        // where the alarm log's takes its place; otherwise the step would overwrite the value
        // under test.
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Up);
        // The recorder takes the place of the message boxes and answers with this number: 0
        // declines, 1 accepts, as the restart tests show.
        PromptRecorder prompts(0);
        Ok();
        const SYSTEM_SETTINGS saved = CDataCenter::GetInstance()->GetSystemSettings();
        QCOMPARE(r.saved(saved), r.expected);
        const QString key = QString::fromLatin1(r.key);
        // The key is read from the file the row names; the check after it makes sure the other
        // Config.ini does not hold the same key, so a setting written to the wrong file or to both
        // is caught.
        QCOMPARE(r.globalFile ? f.globalValue(key) : f.userValue(key),
                 QString::fromUtf8(r.fileText));
        // The key is in its own file only.
        QVERIFY((r.globalFile ? f.userValue(key) : f.globalValue(key)).isEmpty());
        // The language and server rows were stored before the page opened, so the page must not
        // take them for changes that need a restart.
        QVERIFY(shutdowns.isEmpty());
    }

    // Follows one edit that is given up: 20 stored, 21 after a key press, 20 again once the page
    // has been hidden and shown. The page object is the same throughout, so it must read the
    // record at every show and not just when it is built.
    void unsavedEditsAreDroppedOnTheNextShow()
    {
        Open([](S &s) { s.logKeep.alarmLogDays = 20; });
        QSpinBox *days = Find<QSpinBox>(*page, "m_spbAlarmLogSV");
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Up);
        QCOMPARE(days->value(), 21);
        page->hide();
        page->show();
        QCOMPARE(days->value(), 20);
        // The edit must not have reached the record either; without an OK the 21 exists in the
        // control alone.
        QCOMPARE(CDataCenter::GetInstance()->GetSystemSettings().logKeep.alarmLogDays, 20);
    }

    // Settings as another hand wrote them, with values the controls cannot show as they are:
    // an OK that changes nothing writes nothing and asks nothing, byte for byte; a control the
    // operator changes is saved (the others keep their stored values) and asked about.
    void storedSettingsAreKeptUntilChanged_data()
    {
        // An empty control name means that nothing is touched, and then setting and saved are not
        // used. Otherwise key is pressed once in that control, and setting must hold saved
        // afterwards.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key"); // Qt key pressed in the control
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("asked");
        QTest::newRow("untouched") << QString() << 0 << QString() << QString() << false;
        // From the 1000 MiB shown as they are, one step up is the first whole GiB.
        QTest::newRow("free space raised")
            << QStringLiteral("m_spbMiniLimitSpace") << int(Qt::Key_Up)
            << QStringLiteral("Storage/MiniLimitSpace") << QStringLiteral("1024") << true;
        // The stored 61 minutes show as 60, and one step is 15 minutes, so the first step down
        // gives 45. The length of the timed recordings is among the settings that bring up the
        // backup question; the manual length in the next row is not.
        QTest::newRow("timed pack lowered")
            << QStringLiteral("m_spTimePackInterval") << int(Qt::Key_Down)
            << QStringLiteral("Storage/TimePackInterval") << QStringLiteral("45") << true;
        // From the 120 minutes shown as they are, one step down is the top of the range.
        QTest::newRow("manual pack lowered")
            << QStringLiteral("m_spbHandPackInterval") << int(Qt::Key_Down)
            << QStringLiteral("Storage/HandlePackInterval") << QStringLiteral("99") << false;
    }

    // Writes the user's Config.ini by hand, loads it and compares the files before and after OK.
    // Open() is not used because it would replace the 1000 MiB and 61 minutes by its own presets.
    void storedSettingsAreKeptUntilChanged()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, setting);
        QFETCH(QString, saved);
        QFETCH(bool, asked);
        const QString userConfig =
            CDataCenter::GetInstance()->GetUserFolder() + QStringLiteral("/Config.ini");
        const QString globalConfig = f.tree->userDir() + QStringLiteral("/Config.ini");
        {
            // The block closes the file at its end, which puts the bytes on disk before
            // LoadSettings() reads them.
            QFile file(userConfig);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Nearly all the numbers miss what their control can hold: 1000 MiB is no whole GiB,
            // 61 is over 60, 120 over 99, 400 over 365, 5 under 10 and 9 over 4. A page that wrote
            // its clamped values back would change these lines.
            file.write("[Storage]\nMiniLimitSpace=1000\nTimePackInterval=61\n"
                       "HandlePackInterval=120\nisTimeCover=false\n\n"
                       "[Others]\nAlarmLogSaveTime=400\nSystemLogSaveTime=5\n\n"
                       "[Alarm]\nWindowsCount=9\n\n[Time]\nCheckTime=07:30:15\nisCheck=1\n");
        }
        // Takes the file into the settings record. The page is built after this, so it shows what
        // the file says.
        QVERIFY(CDataCenter::GetInstance()->LoadSettings());
        page.reset(new CSystemManagePage);
        page->SetShutdownFunction([this](bool restart, bool ask) {
            shutdowns << QStringLiteral("%1 %2").arg(restart ? "restart" : "close",
                                                     ask ? "ask" : "no-ask");
        });
        page->resize(900, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // value() gives the number inside the control's range even though the stored one lies
        // outside it. These two lines make sure that the case really starts from a difference
        // between stored and shown.
        QCOMPARE(Find<QSpinBox>(*page, "m_spbMiniLimitSpace")->value(), 1);
        QCOMPARE(Find<QSpinBox>(*page, "m_spTimePackInterval")->value(), 60);

        // Every settings file of both folders, with its last good copy.
        auto files = [&] {
            // Maps each path to its bytes. A file that does not exist gets the text "(none)", so a
            // settings file or .bak copy that OK creates counts as a difference, just like a
            // changed one.
            QMap<QString, QByteArray> all;
            for (const QString &path : {userConfig, globalConfig}) {
                for (const QString &name : {path, path + QStringLiteral(".bak")}) {
                    QFile file(name);
                    all.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                    : QByteArray("(none)"));
                }
            }
            return all;
        };
        // Taken before the key press and the OK, so the comparison covers just what those two do.
        const QMap<QString, QByteArray> before = files();
        if (!control.isEmpty()) {
            auto *spin = Find<QSpinBox>(*page, qPrintable(control));
            spin->setFocus();
            QTest::keyClick(spin, Qt::Key(key));
        }
        // Listens from before the OK; the page sends this signal when the operator agrees to
        // restart the backup.
        QSignalSpy backup(page.get(), &CSystemManagePage::sig_sendBackProgressInfo);
        // Answers 1, so a question that comes is accepted and its signal must follow. Prompt count
        // and signal count therefore go together: one of each, or none.
        PromptRecorder prompts(1);
        Ok();
        QVERIFY(shutdowns.isEmpty());
        QCOMPARE(prompts.count(), asked ? 1 : 0);
        QCOMPARE(backup.count(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(prompts.at(0).text, BackupQuestion());
        // With nothing touched all the files have to be the same byte for byte. Comparing values
        // would miss a file rewritten with the same settings in another order.
        if (control.isEmpty()) {
            QCOMPARE(files(), before);
            return;
        }
        QCOMPARE(f.userValue(setting), saved);
        // The untouched controls keep what the file held.
        const QList<QPair<QString, QString>> stored{
            {"Storage/MiniLimitSpace", "1000"},    {"Storage/TimePackInterval", "61"},
            {"Storage/HandlePackInterval", "120"}, {"Others/AlarmLogSaveTime", "400"},
            {"Others/SystemLogSaveTime", "5"},     {"Alarm/WindowsCount", "9"},
            {"Time/CheckTime", "07:30:15"}};
        for (const auto &kept : stored) {
            // The setting that was stepped has already been compared with its new value; the
            // others must still read exactly as the file was written.
            if (kept.first != setting)
                QCOMPARE(f.userValue(kept.first), kept.second);
        }
    }

    void restartList_data()
    {
        // An empty text leaves that field alone. The lines are the numbered sentences the restart
        // question must contain, in this order.
        QTest::addColumn<bool>("language");
        QTest::addColumn<QString>("arsp");
        QTest::addColumn<QString>("p2pAddress");
        QTest::addColumn<QString>("p2pKey");
        QTest::addColumn<QStringList>("lines");
        // The language sentence has two blanks before its number and the server sentences have
        // one. Numbers follow the position in the question: the DDNS server is 1 by itself and 2
        // after the language.
        const QString lang = QStringLiteral("\n  1.") + T("Tip.Change language.");
        QTest::newRow("nothing") << false << QString() << QString() << QString() << QStringList();
        QTest::newRow("language") << true << QString() << QString() << QString()
                                  << QStringList{lang};
        QTest::newRow("DDNS server")
            << false << QStringLiteral("127.0.0.7:15002") << QString() << QString()
            << QStringList{QStringLiteral("\n 1.") + T("Tip.Change ARSP server address.")};
        // Address and key of the P2P server share one sentence, so changing the key alone gives
        // the same line as changing the address.
        QTest::newRow("P2P key only")
            << false << QString() << QString() << QStringLiteral("secret")
            << QStringList{QStringLiteral("\n 1.") + T("Tip.Change Telveshp2p server info.")};
        QTest::newRow("all three in order")
            << true << QStringLiteral("127.0.0.7:15002") << QStringLiteral("127.0.0.8:8002")
            << QString()
            << QStringList{lang, QStringLiteral("\n 2.") + T("Tip.Change ARSP server address."),
                           QStringLiteral("\n 3.") + T("Tip.Change Telveshp2p server info.")};
    }

    // Makes the wanted changes, presses OK once and expects a single question for all of them,
    // followed by the restart. The function given by Open() does not end the program, so the saved
    // values can still be checked afterwards.
    void restartList()
    {
        QFETCH(bool, language);
        QFETCH(QString, arsp);
        QFETCH(QString, p2pAddress);
        QFETCH(QString, p2pKey);
        QFETCH(QStringList, lines);
        Open();
        if (language) {
            QComboBox *combo = Find<QComboBox>(*page, "m_cmblanguage");
            combo->setFocus();
            // One key down moves to the next language in the list. The comparison after it stops
            // the test at once if the order of the languages changes, instead of failing later on
            // the prompt.
            QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(combo->currentData().toString(), QStringLiteral("Zweite"));
        }
        if (!arsp.isEmpty())
            TypeServer("m_btnChange", "m_leARSPAddr", arsp);
        if (!p2pAddress.isEmpty())
            TypeServer("m_btnTelveshAddrChange", "m_leTelveshP2PServerAddr", p2pAddress);
        if (!p2pKey.isEmpty())
            TypeServer("m_btnTelveshKey", "m_leTelveshP2Pkey", p2pKey);

        // Accepts the question, so that the restart is requested.
        PromptRecorder prompts(1);
        Ok();
        // Without a change there must be neither a question nor a restart, and nothing further is
        // left to compare.
        if (lines.isEmpty()) {
            QCOMPARE(prompts.count(), 0);
            QVERIFY(shutdowns.isEmpty());
            return;
        }
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, RestartQuestion(lines));
        QCOMPARE(prompts.at(0).title, T("System.Prompt"));
        QCOMPARE(prompts.at(0).kind, PromptQuestion);
        // "no-ask" because the page has already put the question; the main window must not ask a
        // second time. The page's own restart button passes "ask" instead.
        QCOMPARE(shutdowns, QStringList{QStringLiteral("restart no-ask")});
        const SYSTEM_SETTINGS saved = CDataCenter::GetInstance()->GetSystemSettings();
        if (!arsp.isEmpty())
            QCOMPARE(QStringLiteral("%1:%2").arg(saved.ddns.serverHost).arg(saved.ddns.serverPort),
                     arsp);
        if (!p2pAddress.isEmpty())
            QCOMPARE(QStringLiteral("%1:%2").arg(saved.p2p.serverHost).arg(saved.p2p.serverPort),
                     p2pAddress);
        // The key is compared in the record, because its field does not show the stored key.
        if (!p2pKey.isEmpty())
            QCOMPARE(saved.p2p.password, p2pKey);
        if (language)
            QCOMPARE(f.globalValue("Basic/Language"), QStringLiteral("Zweite"));
    }

    // A declined restart keeps the server sentence for every later OK; a language chosen and
    // chosen back is no change.
    void declinedServerChangeIsAskedAgain()
    {
        // Moves the language down and up again, so the list ends where it began, and changes the
        // DDNS server for real. The question may therefore name nothing but the server.
        Open();
        QComboBox *combo = Find<QComboBox>(*page, "m_cmblanguage");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Up);
        TypeServer("m_btnChange", "m_leARSPAddr", "127.0.0.9:15003");
        // Answers 0 to both questions: the change is saved each time, but the restart is put off.
        PromptRecorder prompts(0);
        Ok();
        Ok();
        QCOMPARE(prompts.count(), 2);
        // The server sentence carries the number 1, which shows that the language, changed and
        // changed back, took no place in the list.
        const QString expected =
            RestartQuestion({QStringLiteral("\n 1.") + T("Tip.Change ARSP server address.")});
        QCOMPARE(prompts.at(0).text, expected);
        // At the second OK the new server is already stored, so comparing page and record would
        // find no difference. The question must still come, because the restart has not happened.
        QCOMPARE(prompts.at(1).text, expected);
        QVERIFY(shutdowns.isEmpty());
    }

    // Texts that do not read "address:port" are refused: nothing of the page is saved.
    void serverSplitting_data()
    {
        // Host and port are meaningful in accepted rows and mere fillers in refused ones. The
        // valid ports are 1 to 65535, so 0 and 65536 stand just outside the range and 65535 just
        // inside.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("address and port")
            << QStringLiteral("127.0.0.9:7000") << true << QStringLiteral("127.0.0.9") << 7000;
        QTest::newRow("host name, highest port")
            << QStringLiteral("ddns.local:65535") << true << QStringLiteral("ddns.local") << 65535;
        QTest::newRow("no colon") << QStringLiteral("127.0.0.9") << false << QString() << 0;
        QTest::newRow("no address") << QStringLiteral(":7000") << false << QString() << 0;
        QTest::newRow("port no number") << QStringLiteral("127.0.0.9:x") << false << QString() << 0;
        QTest::newRow("two colons") << QStringLiteral("127.0.0.9:1:2") << false << QString() << 0;
        QTest::newRow("port 0") << QStringLiteral("127.0.0.9:0") << false << QString() << 0;
        QTest::newRow("port too high")
            << QStringLiteral("127.0.0.9:65536") << false << QString() << 0;
        QTest::newRow("empty") << QStringLiteral("") << false << QString() << 0;
    }

    // Types one text into the DDNS field and presses OK. Either way exactly one prompt appears:
    // the restart question for a good address, a notice naming the field for a bad one.
    void serverSplitting()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, host);
        QFETCH(int, port);
        // A known server is stored first, so that a refused text can be shown to have left both
        // host and port alone.
        Open([](S &s) {
            s.ddns.serverHost = QStringLiteral("127.0.0.1");
            s.ddns.serverPort = 15000;
        });
        // Serves as a witness: automatic login is a valid change on the same page, saved together
        // with an accepted server and held back with a refused one. This proves that OK checks the
        // server before it stores anything.
        Click(*page, "m_ckAutoLogin");
        // The button is clicked once, so the field is still open for editing when OK comes; OK has
        // to take or refuse the text without a second click.
        Click(*page, "m_btnChange");
        QLineEdit *edit = Find<QLineEdit>(*page, "m_leARSPAddr");
        QTest::keyClick(edit, Qt::Key_Delete); // the whole text is selected
        QTest::keyClicks(edit, text);
        // Makes sure the field itself neither filtered nor shortened the text; otherwise a bad
        // address might become a good one before OK sees it.
        QCOMPARE(edit->text(), text);
        PromptRecorder prompts(0);
        Ok();
        const SYSTEM_SETTINGS saved = CDataCenter::GetInstance()->GetSystemSettings();
        QCOMPARE(prompts.count(), 1);
        if (accepted) {
            QCOMPARE(prompts.at(0).text, RestartQuestion({QStringLiteral("\n 1.") +
                                                          T("Tip.Change ARSP server address.")}));
            QCOMPARE(saved.ddns.serverHost, host);
            QCOMPARE(saved.ddns.serverPort, port);
            QCOMPARE(f.globalValue("DDNS/ServerIP"), host);
            QVERIFY(saved.basic.autoLogin);
        } else {
            QCOMPARE(prompts.at(0).kind, PromptInfo);
            QCOMPARE(prompts.at(0).text,
                     T("Tip.The server address must be written as address:port!") +
                         QStringLiteral("\n") + T("Sys.ARSP Server address"));
            QCOMPARE(saved.ddns.serverHost, QStringLiteral("127.0.0.1"));
            QCOMPARE(saved.ddns.serverPort, 15000);
            QVERIFY(!saved.basic.autoLogin);
            // The key may be missing or hold "false", and both are right, so the test just rules
            // out "true".
            QVERIFY(f.globalValue("Login/AutoLogin") != QLatin1String("true"));
            QCOMPARE(edit->text(), text); // left for the operator to correct
        }
    }

    void changeButtonsToggleTheirOwnField_data()
    {
        // Each row names a button and the field that belongs to it; the test checks the other two
        // fields against the same row.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::newRow("DDNS address")
            << QStringLiteral("m_btnChange") << QStringLiteral("m_leARSPAddr");
        QTest::newRow("P2P address") << QStringLiteral("m_btnTelveshAddrChange")
                                     << QStringLiteral("m_leTelveshP2PServerAddr");
        QTest::newRow("P2P key") << QStringLiteral("m_btnTelveshKey")
                                 << QStringLiteral("m_leTelveshP2Pkey");
    }

    // One click opens the button's own field and leaves the other two read-only, and the second
    // click locks all three again. The button's text changes along with it, from "Change" to "OK"
    // and back, which tells the operator what the next click does.
    void changeButtonsToggleTheirOwnField()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        Open();
        const QStringList edits{"m_leARSPAddr", "m_leTelveshP2PServerAddr", "m_leTelveshP2Pkey"};
        QToolButton *change = Find<QToolButton>(*page, qPrintable(button));
        Click(change);
        // name != edit is true for the two fields that must stay locked and false for the one the
        // button opens.
        for (const QString &name : edits)
            QCOMPARE(Find<QLineEdit>(*page, qPrintable(name))->isReadOnly(), name != edit);
        QCOMPARE(change->text(), T("Sys.OK"));
        Click(change);
        for (const QString &name : edits)
            QVERIFY(Find<QLineEdit>(*page, qPrintable(name))->isReadOnly());
        QCOMPARE(change->text(), T("Sys.Change"));
    }

    // Goes through off, on and off again and looks at the controls and then at the saved mask.
    // Switching the check off disables the days but must not forget them.
    void timeCheckControlsFollowTheCheckBox()
    {
        // Tuesday is bit 2 and Saturday bit 6; bit 0, the check itself, is clear, so the page
        // opens with both days ticked and all the time controls disabled.
        Open([](S &s) { s.timeCheck.dayMask = (1 << 2) | (1 << 6); });
        const QStringList days{"m_btnMonday", "m_btnTuesday",  "m_btnWednesday", "m_btnThursday",
                               "m_btnFriday", "m_btnSaturday", "m_btnSunday"};
        // Nine states in all: the label, the time field and the seven days. That is why the
        // comparisons use lists of nine equal values.
        auto enabledStates = [&] {
            QList<bool> states{Find(*page, "m_lbTime")->isEnabled(),
                               Find(*page, "m_teTime")->isEnabled()};
            for (const QString &day : days)
                states << Find(*page, qPrintable(day))->isEnabled();
            return states;
        };
        QCOMPARE(enabledStates(), QList<bool>(9, false));
        Click(*page, "m_ckbCheckTime");
        QCOMPARE(enabledStates(), QList<bool>(9, true));
        Click(*page, "m_btnMonday");
        // Saturday was ticked by the stored mask, so this click clears it, while the click before
        // it ticks Monday.
        Click(*page, "m_btnSaturday"); // off again
        Click(*page, "m_ckbCheckTime");
        QCOMPARE(enabledStates(), QList<bool>(9, false));
        QVERIFY(Find<QToolButton>(*page, "m_btnMonday")->isChecked());
        PromptRecorder prompts(0);
        Ok();
        // Monday (bit 1) is new, Tuesday (bit 2) stayed and Saturday (bit 6) is gone: 2 + 4 = 6.
        // Bit 0 stays clear because the check was switched off again before OK.
        QCOMPARE(CDataCenter::GetInstance()->GetSystemSettings().timeCheck.dayMask,
                 (1 << 1) | (1 << 2));
    }

    // The day buttons are disabled while the time check is off, and they look it: their text is
    // written in the skin's disabled colour, ticked or not, where an enabled one is light.
    void disabledDayButtonsLookDisabled()
    {
        // The skin has to be loaded before the page opens and live until the last picture is
        // taken, since the text colours under test come from it.
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        Open([](S &s) { s.timeCheck.dayMask = 1 << 2; }); // Tuesday ticked, the check off
        // The brightest grey inside the button's plate: its text (the plates and their blue
        // edges are darker or coloured).
        const auto textLight = [&](const char *name) {
            // Takes a picture of the button and returns the level of its brightest grey pixel. The
            // buttons are judged by what is drawn, because a style sheet rule can fail to match
            // while isEnabled() still says the right thing.
            const QImage shot = Find(*page, name)->grab().toImage();
            int light = 0;
            // Leaves out three pixels on each side, where the button's frame is drawn and could
            // outshine the text.
            for (int y = 3; y < shot.height() - 3; ++y)
                for (int x = 3; x < shot.width() - 3; ++x) {
                    const QRgb p = shot.pixel(x, y);
                    // The smallest of the three colour parts says how grey-bright a pixel is: a
                    // light grey of 200, 200, 200 counts 200, while a strong blue of 40, 120, 255
                    // counts just 40. Coloured edges thus do not pass for text.
                    light = qMax(light, qMin(qRed(p), qMin(qGreen(p), qBlue(p))));
                }
            return light;
        };
        // Monday stands for a plain button and Tuesday for a ticked one. Both are measured with
        // the check off and again with it on, because the skin can style a ticked and disabled
        // button by a rule of its own.
        QVERIFY(!Find(*page, "m_btnMonday")->isEnabled());
        const int offPlain = textLight("m_btnMonday");
        const int offTicked = textLight("m_btnTuesday");
        Click(*page, "m_ckbCheckTime");
        QVERIFY(Find(*page, "m_btnMonday")->isEnabled());
        const int onPlain = textLight("m_btnMonday");
        const int onTicked = textLight("m_btnTuesday");
        // All four levels go into the message, so that a failure shows at once which state has the
        // wrong colour.
        const QString light = QStringLiteral("off %1 / %2, on %3 / %4")
                                  .arg(offPlain)
                                  .arg(offTicked)
                                  .arg(onPlain)
                                  .arg(onTicked);
        // Enabled text must reach 180 and disabled text must stay at 140 or below. The gap between
        // the limits means that slightly different font smoothing does not decide the result.
        QVERIFY2(onPlain >= 180 && onTicked >= 180, qPrintable(light));
        QVERIFY2(offPlain <= 140 && offTicked <= 140, qPrintable(light));
    }

    void backupQuestion_data()
    {
        // The name of the control to use before OK, or empty for none. A spin box gets one key up
        // and a button one click; a browse button opens the scripted folder dialog.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("storedMiB");
        QTest::addColumn<int>("storedPack"); // minutes
        QTest::addColumn<bool>("asked");
        // This row and those down to "AVI" each change one setting that brings up the backup
        // question: the backup folder, the space limit, the length and overwriting of timed
        // recordings, and the two file formats.
        QTest::newRow("backup path") << QStringLiteral("m_btnBackupRd") << 1024 << 15 << true;
        QTest::newRow("free space") << QStringLiteral("m_spbMiniLimitSpace") << 1024 << 15 << true;
        QTest::newRow("timed pack interval")
            << QStringLiteral("m_spTimePackInterval") << 1024 << 15 << true;
        QTest::newRow("timed overwrite") << QStringLiteral("m_ckTimeCover") << 1024 << 15 << true;
        QTest::newRow("BMP") << QStringLiteral("m_radioBMP") << 1024 << 15 << true;
        QTest::newRow("AVI") << QStringLiteral("m_radioavi") << 1024 << 15 << true;
        // Stored values that their controls show otherwise are no change of the operator's.
        QTest::newRow("stored limit no whole GiB") << QString() << 1000 << 15 << false;
        // 1 MiB stored shows as 1 GiB in the control. A page that compared the shown number with
        // the stored one would see a change here and ask for no reason.
        QTest::newRow("stored limit under 1 GiB") << QString() << 1 << 15 << false;
        QTest::newRow("stored pack interval under its range") << QString() << 1024 << 0 << false;
        QTest::newRow("stored pack interval over its range") << QString() << 1024 << 61 << false;
        // The same odd stored value as two groups of rows compare, but now the operator really
        // steps the control, so the question has to come.
        QTest::newRow("stored limit no whole GiB, limit raised")
            << QStringLiteral("m_spbMiniLimitSpace") << 1000 << 15 << true;
        // From here on real changes are made that do not concern the backup: they are saved, but
        // no question follows.
        QTest::newRow("picture path")
            << QStringLiteral("m_btnPicturePreview") << 1024 << 15 << false;
        QTest::newRow("manual path") << QStringLiteral("m_btnHandlePreview") << 1024 << 15 << false;
        QTest::newRow("download path")
            << QStringLiteral("m_btnRomotePreview") << 1024 << 15 << false;
        QTest::newRow("manual pack interval")
            << QStringLiteral("m_spbHandPackInterval") << 1024 << 15 << false;
        QTest::newRow("log days") << QStringLiteral("m_spbSysLogSV") << 1024 << 15 << false;
        QTest::newRow("auto login") << QStringLiteral("m_ckAutoLogin") << 1024 << 15 << false;
        QTest::newRow("nothing") << QString() << 1024 << 15 << false;
    }

    // Has two parts. The first OK shows whether the row's change alone brings the question; the
    // second OK, the same for all rows, combines a server change with a backup setting and checks
    // the order of the two questions.
    void backupQuestion()
    {
        QFETCH(QString, action);
        QFETCH(int, storedMiB);
        QFETCH(bool, asked);
        QFETCH(int, storedPack);
        // These values replace Open()'s presets, which is how a row gets its odd limit or pack
        // interval. The manual length of 10 leaves room for a step up inside its range.
        Open([storedMiB, storedPack](S &s) {
            s.storage.minFreeSpaceMB = storedMiB;
            s.storage.timedPackInterval = storedPack;
            s.storage.manualPackInterval = 10;
        });
        FileDialogScript folders;
        // Used by the rows that click a browse button; in the other rows no folder dialog opens
        // before the OK.
        folders.Answer(f.tree->path("User"));
        if (!action.isEmpty()) {
            QWidget *w = Find(*page, qPrintable(action));
            if (auto *spin = qobject_cast<QSpinBox *>(w)) {
                spin->setFocus();
                QTest::keyClick(spin, Qt::Key_Up);
            } else {
                Click(qobject_cast<QAbstractButton *>(w));
            }
        }
        QSignalSpy backup(page.get(), &CSystemManagePage::sig_sendBackProgressInfo);
        // Accepts the questions, so that an accepted backup question must also send its signal.
        PromptRecorder prompts(1);
        Ok();
        QCOMPARE(prompts.count(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(prompts.at(0).text, BackupQuestion());
            QCOMPARE(backup.count(), 1);
            QCOMPARE(backup.at(0).at(0).toInt(), 4);
        } else {
            QCOMPARE(backup.count(), 0);
        }
        // The restart of the client is asked first; the backup question follows all the same.
        prompts.clear();
        // Prompts and signals of the first OK are dropped so that the counts below belong to the
        // second alone. shutdowns is not cleared: the one entry expected at the end also proves
        // that the first OK asked for no restart.
        backup.clear();
        TypeServer("m_btnChange", "m_leARSPAddr", QStringLiteral("127.0.0.9:15009"));
        // Flips the overwriting of timed recordings against what the first OK saved. That holds
        // for the "timed overwrite" row as well, which now switches it back.
        Click(*page, "m_ckTimeCover");
        Ok();
        QCOMPARE(prompts.count(), 2);
        QVERIFY(prompts.at(0).text.startsWith(
            T("Tip.The following change will be in effect after restart application:")));
        QCOMPARE(prompts.at(1).text, BackupQuestion());
        // In the running program an accepted restart would close the client, yet the page must
        // still go on to the backup question and send its signal, or the backup would keep its old
        // settings.
        QCOMPARE(backup.count(), 1);
        QCOMPARE(shutdowns, QStringList{QStringLiteral("restart no-ask")});
    }

    void browsingSetsTheFolder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::newRow("pictures") << QStringLiteral("m_btnPicturePreview")
                                  << QStringLiteral("m_lePicturePath");
        QTest::newRow("manual records")
            << QStringLiteral("m_btnHandlePreview") << QStringLiteral("m_leHandleRdPath");
        QTest::newRow("downloads")
            << QStringLiteral("m_btnRomotePreview") << QStringLiteral("m_leRemoteRdPath");
        QTest::newRow("backups") << QStringLiteral("m_btnBackupRd")
                                 << QStringLiteral("m_leBackupRdPath");
    }

    // The first dialog is cancelled and must leave the field alone; the second is answered and
    // must fill it. The values are read from the field before any OK.
    void browsingSetsTheFolder()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        Open();
        QLineEdit *line = Find<QLineEdit>(*page, qPrintable(edit));
        // The operator cannot type into a folder field, so the dialog is the one way to change it
        // and the checks made there cannot be passed by.
        QVERIFY(!line->isEnabled());
        const QString before = line->text();
        // No answer is scripted yet, so the first dialog counts as cancelled.
        FileDialogScript folders;
        Click(*page, qPrintable(button)); // cancelled
        QCOMPARE(line->text(), before);
        const QString chosen = f.tree->path("User/chosen");
        folders.Answer(chosen);
        Click(*page, qPrintable(button));
        QCOMPARE(line->text(), chosen);
        // The cancelled dialog is recorded too, which is why the answered one stands at index 1.
        QCOMPARE(folders.Asked().size(), 2);
        QCOMPARE(folders.Asked().at(1).kind, FileDialogDirectory);
        QCOMPARE(folders.Asked().at(1).caption, T("Preview Directory"));
    }

    // The record index keeps a file's whole path in 255 bytes: a folder whose longest file name
    // (a device name filling its field, a three-digit channel, a taken name's "_9999") would not
    // fit is refused, naming the field, and the field keeps its folder. Downloads are not indexed.
    void folderTooLongForTheIndexIsRefused_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        // The length of the whole folder path in bytes, including the temporary folder it is made
        // in.
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("field"); // the label of a refused folder's field; empty: taken
        // The letter é takes two bytes in UTF-8. A path filled with it reaches 159 bytes with far
        // fewer characters, so a limit counted in characters would let it through.
        const QString d = QStringLiteral("d"), e = QStringLiteral("\u00e9");
        const QString pictures = QStringLiteral("Picture path");
        const QString manual = QStringLiteral("Manual recording path");
        const QString backups = QStringLiteral("Backup recording path");
        // The limit lies ten bytes lower for pictures than for recordings: 148 against 158. Each
        // kind is tested on both sides of its limit, so a shift by a single byte shows up.
        QTest::newRow("pictures, 148 bytes: taken")
            << QStringLiteral("m_btnPicturePreview") << QStringLiteral("m_lePicturePath") << 148
            << d << QString();
        QTest::newRow("pictures, 149 bytes: refused")
            << QStringLiteral("m_btnPicturePreview") << QStringLiteral("m_lePicturePath") << 149
            << d << pictures;
        QTest::newRow("manual records, 158 bytes: taken")
            << QStringLiteral("m_btnHandlePreview") << QStringLiteral("m_leHandleRdPath") << 158
            << d << QString();
        QTest::newRow("manual records, 159 bytes: refused")
            << QStringLiteral("m_btnHandlePreview") << QStringLiteral("m_leHandleRdPath") << 159
            << d << manual;
        QTest::newRow("manual records, 159 bytes in fewer characters: refused")
            << QStringLiteral("m_btnHandlePreview") << QStringLiteral("m_leHandleRdPath") << 159
            << e << manual;
        QTest::newRow("backups, 158 bytes: taken")
            << QStringLiteral("m_btnBackupRd") << QStringLiteral("m_leBackupRdPath") << 158 << d
            << QString();
        QTest::newRow("backups, 159 bytes: refused")
            << QStringLiteral("m_btnBackupRd") << QStringLiteral("m_leBackupRdPath") << 159 << d
            << backups;
        // Far above both limits and still accepted, because the folder for downloads is not held
        // to the length of an index entry.
        QTest::newRow("downloads, 230 bytes: taken")
            << QStringLiteral("m_btnRomotePreview") << QStringLiteral("m_leRemoteRdPath") << 230
            << d << QString();
    }

    // Chooses a real folder of the exact length through the browse button. An accepted folder ends
    // the test; a refused one is followed by an OK, which makes sure the long path has not slipped
    // into the record by another way.
    void folderTooLongForTheIndexIsRefused()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(int, bytes);
        QFETCH(QString, fill);
        QFETCH(QString, field);
        Open();
        QLineEdit *line = Find<QLineEdit>(*page, qPrintable(edit));
        const QString before = line->text();
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // Checked for emptiness because the folder may fail to be made; an empty answer would then
        // test something else altogether.
        const QString chosen = MakeFolderOfBytes(base.path(), bytes, fill.at(0));
        QVERIFY(!chosen.isEmpty());
        FileDialogScript folders;
        folders.Answer(chosen);
        PromptRecorder prompts(1);
        Click(*page, qPrintable(button));
        if (field.isEmpty()) {
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(line->text(), chosen);
            return;
        }
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).title, T("System.Prompt"));
        QCOMPARE(prompts.at(0).text,
                 T("Tip.The path of this folder is too long for the files made in it. Please "
                   "choose a shorter folder for:") +
                     QLatin1Char('\n') + field);
        // The refusal comes while browsing, not at OK, so the field has to show the earlier folder
        // straight away.
        QCOMPARE(line->text(), before);
        // OK after another change stores the folder that was there.
        QSpinBox *days = Find<QSpinBox>(*page, "m_spbSysLogSV");
        // Gives OK something to save; without any change it would write nothing and the check
        // below would prove little.
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Up);
        Ok();
        const STORAGE_SETTINGS storage = CDataCenter::GetInstance()->GetSystemSettings().storage;
        // Checks all three limited folders, so the test also notices a refused path that landed in
        // a neighbour's setting.
        for (const QString &path :
             {storage.picturePath, storage.manualRecordPath, storage.backupRecordPath})
            QVERIFY2(path != chosen, qPrintable(path));
    }

    // A stored value a control cannot hold as it is shows as it is (or, where the program uses
    // another, as the one it uses), and an untouched control keeps it through an OK that saves
    // another change; a step from it goes into the control's range and is saved.
    void storedValuesShowAsTheyAre_data()
    {
        // shown is the text on screen with its unit, unlike the plain numbers in RoundTrips(). A
        // key in press needs a spin box as control, because the test sends it there; a combo box
        // row has to leave it 0.
        QTest::addColumn<bool>("globalFile");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("press");       // Qt key pressed in the control; 0 none
        QTest::addColumn<QString>("stepped"); // shown after the key
        QTest::addColumn<QString>("saved");
        // Turns the plain strings into the columns. The file is the user's unless global says
        // otherwise, and stepped comes last because just the rows with a key need it.
        const auto row = [](const char *name, const char *key, const char *stored,
                            const char *control, const char *shown, int press, const char *saved,
                            bool global = false, const char *stepped = "") {
            QTest::newRow(name) << global << QString::fromUtf8(key) << QString::fromUtf8(stored)
                                << QString::fromUtf8(control) << QString::fromUtf8(shown) << press
                                << QString::fromUtf8(stepped) << QString::fromUtf8(saved);
        };
        const int up = Qt::Key_Up, down = Qt::Key_Down;
        // A limit that is no whole number of GiB shows in MB, such as "4 MB", while 2048 MiB shows
        // as a plain "2".
        row("free space 4 MiB", "Storage/MiniLimitSpace", "4", "m_spbMiniLimitSpace", "4 MB", 0,
            "4");
        // A step up from 4 MiB goes to the first whole GiB, shown as "1" and saved as 1024, and
        // not to 5 MiB.
        row("free space 4 MiB, raised", "Storage/MiniLimitSpace", "4", "m_spbMiniLimitSpace",
            "4 MB", up, "1024", false, "1");
        row("free space 5000 MiB", "Storage/MiniLimitSpace", "5000", "m_spbMiniLimitSpace",
            "5000 MB", 0, "5000");
        // 5000 MiB is about 4.9 GiB, so a step down goes to 4, saved as 4 * 1024 = 4096.
        row("free space 5000 MiB, lowered", "Storage/MiniLimitSpace", "5000", "m_spbMiniLimitSpace",
            "5000 MB", down, "4096", false, "4");
        row("free space 2048 MiB", "Storage/MiniLimitSpace", "2048", "m_spbMiniLimitSpace", "2", 0,
            "2048");
        // 204800 MiB are exactly 200 GiB, so it shows without a unit even though the volume is
        // smaller.
        row("free space beyond the volume", "Storage/MiniLimitSpace", "204800",
            "m_spbMiniLimitSpace", "200", 0, "204800");
        row("manual length 1 minute", "Storage/HandlePackInterval", "1", "m_spbHandPackInterval",
            "1", 0, "1");
        // One step takes a value from outside the range to its nearest end: 1 goes to 5 here, 120
        // to 99 further down. The log days behave alike, from 5 to 10 and from 400 to 365.
        row("manual length 1 minute, raised", "Storage/HandlePackInterval", "1",
            "m_spbHandPackInterval", "1", up, "5", false, "5");
        row("manual length 120 minutes", "Storage/HandlePackInterval", "120",
            "m_spbHandPackInterval", "120", 0, "120");
        row("manual length 120 minutes, lowered", "Storage/HandlePackInterval", "120",
            "m_spbHandPackInterval", "120", down, "99", false, "99");
        row("alarm log 5 days", "Others/AlarmLogSaveTime", "5", "m_spbAlarmLogSV", "5", 0, "5");
        row("alarm log 5 days, raised", "Others/AlarmLogSaveTime", "5", "m_spbAlarmLogSV", "5", up,
            "10", false, "10");
        row("operation log 400 days", "Others/SystemLogSaveTime", "400", "m_spbSysLogSV", "400", 0,
            "400");
        row("operation log 400 days, lowered", "Others/SystemLogSaveTime", "400", "m_spbSysLogSV",
            "400", down, "365", false, "365");
        row("alarm windows 9", "Alarm/WindowsCount", "9", "m_spbDlgWndCount", "9", 0, "9");
        // The backup program keeps its files' length within 5 to 60 minutes.
        row("timed length 61 shows the 60 in use", "Storage/TimePackInterval", "61",
            "m_spTimePackInterval", "60", 0, "61");
        row("language without a file", "Basic/Language", "Klingon", "m_cmblanguage", "Klingon", 0,
            "Klingon", true);
    }

    // Writes one key into the right file, loads it and compares the text on screen. Then it either
    // steps the control or just passes the focus through it, and saves another change to see what
    // becomes of the key.
    void storedValuesShowAsTheyAre()
    {
        QFETCH(bool, globalFile);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(int, press);
        QFETCH(QString, stepped);
        QFETCH(QString, saved);
        const QString file = globalFile ? f.tree->userDir() + QStringLiteral("/Config.ini")
                                        : CDataCenter::GetInstance()->GetUserFolder() +
                                              QStringLiteral("/Config.ini");
        // The temporary QSettings is destroyed at the end of this statement, which writes the key
        // to the file in time for LoadSettings().
        QSettings(file, QSettings::IniFormat).setValue(key, stored);
        QVERIFY(CDataCenter::GetInstance()->LoadSettings());
        page.reset(new CSystemManagePage);
        page->resize(900, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        QWidget *widget = Find(*page, qPrintable(control));
        auto *combo = qobject_cast<QComboBox *>(widget);
        auto *spin = qobject_cast<QSpinBox *>(widget);
        // text() includes the unit that the page adds, where value() would give the clamped number
        // alone.
        QCOMPARE(combo ? combo->currentText() : spin->text(), shown);
        // Here spin is used without a check, so a row with a key must name a spin box.
        if (press) {
            spin->setFocus();
            QTest::keyClick(spin, Qt::Key(press));
            QCOMPARE(spin->text(), stepped);
        } else if (spin && spin->isVisible()) {
            // Focus in and out leaves the value as it was.
            spin->setFocus();
            // Losing the focus ends the editing of a spin box, a moment at which a number outside
            // the range could be pulled into it. The focus goes to one of the two log fields,
            // whichever is not under test.
            Find(*page,
                 control == QLatin1String("m_spbAlarmLogSV") ? "m_spbSysLogSV" : "m_spbAlarmLogSV")
                ->setFocus();
            QCOMPARE(spin->text(), shown);
        }
        // Another change, so that OK writes the files.
        Click(*page, "m_ckEmap");
        PromptRecorder prompts(0);
        Ok();
        QCOMPARE(globalFile ? f.globalValue(key) : f.userValue(key), saved);
        QCOMPARE(f.userValue("Alarm/PopEmap"), QStringLiteral("true"));
    }

    void sectionsCollapse()
    {
        Open();
        // Each title is paired with the panel it folds away.
        const QList<QPair<const char *, const char *>> sections{
            {"m_lbBaseConf", "m_basicConfPanel"},
            {"m_lbAlarmConf", "m_alarmConfPanel"},
            {"m_lbTimeCheckConf", "m_timeCheckConfPanel"},
            {"m_lbRecordConf", "m_recordConfPanel"},
            {"m_lbOtherConf", "m_otherConfPanel"}};
        for (const auto &section : sections) {
            CEladticTitle *title = Find<CEladticTitle>(*page, section.first);
            QWidget *panel = Find(*page, section.second);
            QVERIFY(panel->isVisible());
            QTest::mouseClick(title, Qt::LeftButton);
            QVERIFY(!panel->isVisible());
            // The language list stays visible whichever section is closed, the basic one included,
            // so it has to sit outside all five panels.
            QVERIFY(Find(*page, "m_cmblanguage")->isVisible());
            QVERIFY(title->isVisible());
            // Opens the section again, so that the next round starts with everything visible.
            QTest::mouseClick(title, Qt::LeftButton);
            QVERIFY(panel->isVisible());
        }
        QCOMPARE(Find<CEladticTitle>(*page, "m_lbRecordConf")->TitleText(), T("Sys.Record Store"));
        QCOMPARE(Find<QToolButton>(*page, "m_btnOK")->text(), T("Sys.OK"));
    }

    // The free-space limit may go up to the size of the volume that holds (or will hold) the
    // manual recordings; a volume that cannot be measured leaves the stored number of MiB.
    void diskRange_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("measurable");
        QTest::newRow("existing folder") << QStringLiteral("User") << true;
        // The manual folder may not exist before the first recording. The range is then expected
        // to come from the same volume as the program tree.
        QTest::newRow("folder not made yet") << QStringLiteral("User/not/yet") << true;
        QTest::newRow("volume that cannot be measured") << QStringLiteral("offline") << false;
    }

    void diskRange()
    {
        QFETCH(QString, path);
        QFETCH(bool, measurable);
        // Drops any provider that answers in place of the disk, so the measurable rows see the
        // real volume and can be compared with QStorageInfo.
        SetFreeSpaceProvider({});
        const QString folder = f.tree->path(path);
        if (!measurable) {
            // Reports failure for the one folder but still fills in 500 GiB, so a page that
            // ignored the return value would show a plausible size and be found out.
            SetFreeSpaceProvider([folder](const QString &asked, quint64 &total, quint64 &free) {
                total = quint64(500) << 30;
                free = total;
                return asked != folder;
            });
        }
        Open([folder](S &s) {
            s.storage.manualRecordPath = folder;
            s.storage.minFreeSpaceMB = 2048;
        });
        QSpinBox *spin = Find<QSpinBox>(*page, "m_spbMiniLimitSpace");
        QLabel *total = Find<QLabel>(*page, "m_lbTotalSpace");
        // The label is hidden, yet its text is kept up to date and can be compared.
        QVERIFY(!total->isVisible());
        if (measurable) {
            // The shift by 30 turns bytes into whole GiB and drops the rest: a volume of 3.9 GiB
            // counts as 3.
            const qint64 gib = QStorageInfo(f.tree->root()).bytesTotal() >> 30;
            // A volume under 1 GiB would give 0, below the control's minimum of 1, so the upper
            // end is never less than 1.
            QCOMPARE(spin->maximum(), int(qMax<qint64>(1, gib)));
            QCOMPARE(total->text(), QStringLiteral("(%1%2GB)").arg(T("Sys.Total:")).arg(gib));
        } else {
            // Without a measured size the range must not shrink below the stored limit, or an OK
            // might lower it. The stored 2048 itself becomes the upper end.
            QCOMPARE(spin->maximum(), 2048);
            QCOMPARE(total->text(), T("Sys.No such disk or Directory"));
        }
        QCOMPARE(spin->minimum(), 1);
        // 2048 MiB are 2 GiB. On a test machine whose volume has less than that the control can
        // show just 1, so the expectation follows the maximum.
        QCOMPARE(spin->value(), qMin(2, spin->maximum()));
    }

    void browsingTheManualFolderMeasuresItAtOnce()
    {
        const QString small = f.tree->path("User/small");
        const QString large = f.tree->path("User/large");
        // Gives 40 GiB for the large folder and 10 for any other path, so the maximum tells which
        // folder the page measured last.
        SetFreeSpaceProvider([large](const QString &asked, quint64 &total, quint64 &free) {
            total = quint64(asked == large ? 40 : 10) << 30;
            free = total;
            return true;
        });
        Open([small](S &s) { s.storage.manualRecordPath = small; });
        QSpinBox *spin = Find<QSpinBox>(*page, "m_spbMiniLimitSpace");
        QCOMPARE(spin->maximum(), 10);
        FileDialogScript folders;
        folders.Answer(large);
        Click(*page, "m_btnHandlePreview");
        // Checked without an OK: the limit has to fit the folder now in the field, not the one
        // still stored.
        QCOMPARE(spin->maximum(), 40);
        QCOMPARE(Find<QLabel>(*page, "m_lbTotalSpace")->text(),
                 QStringLiteral("(%1%2GB)").arg(T("Sys.Total:")).arg(40));
    }

    // A new installation (no user Config.ini): every control shows the value the program uses
    // (the manual recordings' file length, the free space kept, the time of the device time
    // check); an untouched OK writes nothing, and an OK for another change stores those values.
    void newInstallationShowsTheValuesInUse()
    {
        const QString userConfig =
            CDataCenter::GetInstance()->GetUserFolder() + QStringLiteral("/Config.ini");
        // The case depends on the user's file not being there, so this guards against a fixture
        // that starts to bring one along.
        QVERIFY(!QFile::exists(userConfig));
        // With no file to read, the record holds the program's own defaults; they are compared
        // with the controls instead of being repeated as numbers here.
        const SYSTEM_SETTINGS used = CDataCenter::GetInstance()->GetSystemSettings();
        // The live view's recorder cuts a manual recording after this many minutes (0: 30).
        const int manualMinutes =
            used.storage.manualPackInterval == 0 ? 30 : used.storage.manualPackInterval;
        // Open() is left out because its presets would replace the very defaults under test.
        page.reset(new CSystemManagePage);
        page->resize(900, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        QCOMPARE(Find<QSpinBox>(*page, "m_spbHandPackInterval")->value(), manualMinutes);
        // The control counts in GiB and the record in MiB. The two agree only if the default is a
        // whole number of GiB, so a default of 1000 would fail here.
        QCOMPARE(Find<QSpinBox>(*page, "m_spbMiniLimitSpace")->value() * 1024,
                 used.storage.minFreeSpaceMB);
        QCOMPARE(Find<QTimeEdit>(*page, "m_teTime")->time(), used.timeCheck.checkTime);
        QCOMPARE(Find<QSpinBox>(*page, "m_spTimePackInterval")->value(),
                 qBound(5, used.storage.timedPackInterval, 60));
        QCOMPARE(Find<QSpinBox>(*page, "m_spbAlarmLogSV")->value(), used.logKeep.alarmLogDays);

        PromptRecorder prompts(0);
        Ok();
        // Creating the file at an untouched OK would freeze today's defaults as if the user had
        // chosen them.
        QVERIFY(!QFile::exists(userConfig));
        QSpinBox *days = Find<QSpinBox>(*page, "m_spbSysLogSV");
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Up);
        Ok();
        QCOMPARE(prompts.count(), 0); // nothing the backup program reads changed
        // Once something else is changed the whole set goes into the file, and the values written
        // must be those the program was already using, so the first save does not alter its
        // behaviour.
        QCOMPARE(f.userValue("Storage/HandlePackInterval"), QString::number(manualMinutes));
        QCOMPARE(f.userValue("Storage/MiniLimitSpace"),
                 QString::number(used.storage.minFreeSpaceMB));
        QCOMPARE(f.userValue("Time/CheckTime"), used.timeCheck.checkTime.toString("hh:mm:ss"));
        QCOMPARE(CDataCenter::GetInstance()->GetSystemSettings().storage.minFreeSpaceMB,
                 used.storage.minFreeSpaceMB);
    }

    // A user with only the Playback right: the page is open, the settings of the global file
    // that every user shares are shown but cannot be changed, and an OK writes only the user's
    // own file, even when a shared control was changed behind the operator's back.
    void sharedSettingsAreReadOnlyForANormalUser()
    {
        // Builds the user by hand: a folder with a userinfo.xml in which the Playback right is the
        // only one set. Each right is one bit of UserPower.
        XMLUserInfo viewer;
        viewer.SetUserName("viewer");
        viewer.UserType = 0;
        viewer.UserPower = 1 << RightPlayback;
        QVERIFY(QDir().mkpath(f.tree->path("User/viewer")));
        QCOMPARE(viewer.SaveFile(f.tree->path("User/viewer/userinfo.xml").toUtf8().constData()), 0);
        CDataCenter *store = CDataCenter::GetInstance();
        // The order matters: the current user decides whose folder is read, LoadUserInfo() brings
        // the rights, and LoadSettings() then reads the settings for that user.
        QVERIFY(store->SetCurrentUser(QStringLiteral("viewer")));
        QCOMPARE(store->LoadUserInfo(), 0);
        QVERIFY(store->LoadSettings());
        // Confirms the starting point; with a manager's rights the controls below would be enabled
        // and the test would say nothing about a normal user.
        QVERIFY(!store->IsAdmin() && store->HasRight(RightPlayback) &&
                !store->HasRight(RightDeviceManage));
        const SYSTEM_SETTINGS before = store->GetSystemSettings();
        const QString globalConfig = f.tree->userDir() + QStringLiteral("/Config.ini");
        auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The shared file is compared as bytes, so that even a rewrite with equal values would be
        // noticed.
        const QByteArray globalBefore = bytes(globalConfig);
        page.reset(new CSystemManagePage);
        page->resize(900, 700);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        const char *shared[] = {"m_cmblanguage", "m_ckbAutoStart", "m_ckAutoLogin", "m_leARSPAddr",
                                "m_btnChange",   "m_radioavi",     "m_radioh264"};
        for (const char *name : shared) {
            QWidget *control = Find(*page, name);
            QVERIFY2(!control->isEnabled(), name);
            QCOMPARE(control->toolTip(), T("Sys.Only a system manager can change this setting."));
        }
        // The capture format is also kept in the user's own file, so its two buttons stay usable,
        // while the record format is shared and its buttons are locked.
        for (const char *own : {"m_ckbRecordePlan", "m_ckbRecoveryPreview", "m_spbSysLogSV",
                                "m_radioJPEG", "m_radioBMP", "m_ckbCheckTime"})
            QVERIFY2(Find(*page, own)->isEnabled(), own);
        // A click on a disabled control has to have no effect; the check box and the server field
        // are both tried.
        Click(*page, "m_ckAutoLogin");
        QVERIFY(!Find<QCheckBox>(*page, "m_ckAutoLogin")->isChecked());
        Click(*page, "m_btnChange");
        QVERIFY(Find<QLineEdit>(*page, "m_leARSPAddr")->isReadOnly());

        // Changed by code, as no operator can: still not taken.
        Find<QLineEdit>(*page, "m_leARSPAddr")->setText(QStringLiteral("127.0.0.9:15009"));
        // setChecked() and setText() work on disabled controls as well. OK must therefore decide
        // by the user's right what it takes over and not rely on the controls being locked.
        Find<QCheckBox>(*page, "m_ckAutoLogin")->setChecked(true);
        Find<QRadioButton>(*page, "m_radioavi")->setChecked(true);
        // A change of the user's own, so that OK has something to save and the test can tell the
        // two files apart.
        Click(*page, "m_ckbRecoveryPreview");
        // Empties the list of notices, so that Take() below returns just what this OK has posted.
        PostedNotices::Drop();
        // Answers 1, so a wrongly asked restart would also show up in shutdowns.
        PromptRecorder prompts(1);
        Ok();
        QCOMPARE(prompts.count(), 0);
        QVERIFY(shutdowns.isEmpty());
        QCOMPARE(bytes(globalConfig), globalBefore);
        QCOMPARE(f.userValue("Basic/RecoverPreview"), QStringLiteral("true"));
        const SYSTEM_SETTINGS after = store->GetSystemSettings();
        QCOMPARE(after.ddns.serverHost, before.ddns.serverHost);
        QCOMPARE(after.ddns.serverPort, before.ddns.serverPort);
        QCOMPARE(after.basic.autoLogin, before.basic.autoLogin);
        QCOMPARE(after.storage.recordFormat, before.storage.recordFormat);
        QVERIFY(after.basic.recoverPreview);
        QVERIFY(PostedNotices::Take().isEmpty());
        // The next show puts the shared controls back to what is stored.
        page->hide();
        page->show();
        QCOMPARE(Find<QLineEdit>(*page, "m_leARSPAddr")->text(),
                 QStringLiteral("%1:%2").arg(before.ddns.serverHost).arg(before.ddns.serverPort));
    }

    // A system manager's change of a shared setting goes into the operation log, one line per
    // setting, the server key without its value; a change of the user's own settings does not.
    void sharedSettingChangesAreLogged()
    {
        // Fixes the starting values, so the clicks on automatic login and AVI below are real
        // changes whatever the shipped files contain.
        Open([](S &s) {
            s.basic.autoLogin = false;
            s.storage.recordFormat = 0;
        });
        for (const char *name :
             {"m_cmblanguage", "m_ckAutoLogin", "m_leARSPAddr", "m_btnChange", "m_radioavi"})
            QVERIFY2(Find(*page, name)->isEnabled(), name);
        PostedNotices::Drop();
        PromptRecorder prompts(0);
        // First an OK with a setting of the user's own file, which must leave no notice; the
        // shared ones follow in a second OK.
        Click(*page, "m_ckbRecoveryPreview");
        Ok();
        QVERIFY(PostedNotices::Take().isEmpty());

        TypeServer("m_btnChange", "m_leARSPAddr", QStringLiteral("127.0.0.7:15002"));
        Click(*page, "m_ckAutoLogin");
        Click(*page, "m_radioavi");
        TypeServer("m_btnTelveshKey", "m_leTelveshP2Pkey", QStringLiteral("s3cret"));
        Ok();
        const QString prefix = T("Sys.Shared setting changed:") + QLatin1Char(' ');
        // Some label texts end with a colon and some do not. The colon is cut off so that ": " can
        // be added in the same way for each: "Type:" and "Type" both give "Type: AVI".
        const auto name = [](const char *key) {
            QString text = T(key);
            if (text.endsWith(QLatin1Char(':')))
                text.chop(1);
            return text;
        };
        const QStringList lines = PostedNotices::Take();
        // The server was edited first but is logged third, so the order of the lines does not
        // follow the order of the edits. The last line names the key's setting and ends there,
        // without colon or value.
        QCOMPARE(lines,
                 (QStringList{prefix + name("Sys.AutoLogin") + QStringLiteral(": ") + T("Sys.on"),
                              prefix + name("Sys.Save Record Type:") + QStringLiteral(": AVI"),
                              prefix + name("Sys.ARSP Server address") +
                                  QStringLiteral(": 127.0.0.7:15002"),
                              prefix + name("Sys.Telvesh Server key")}));
        // Searches all the lines together, so the key must not turn up in another setting's line
        // either.
        QVERIFY(!lines.join(QString()).contains(QStringLiteral("s3cret")));
        QCOMPARE(f.globalValue("DDNS/ServerIP"), QStringLiteral("127.0.0.7"));
    }

    void restartButtonAsksThroughTheMainWindow()
    {
        Open();
        PromptRecorder prompts(1);
        Click(*page, "m_btnRestart");
        // "ask" leaves the question to the main window. After an OK the page has asked already and
        // passes "no-ask".
        QCOMPARE(shutdowns, QStringList{QStringLiteral("restart ask")});
        QCOMPARE(prompts.count(), 0); // the main window asks its own question
    }

    // Settings that cannot be written: one prompt and no restart question; the record and
    // both files keep the old values while the page keeps the edits; a later OK saves them and
    // still asks about the new language.
    void failedSaveChangesNothing()
    {
        // Changes one setting in each file, the alarm log days in the user's and the language in
        // the global one, and blocks the user's folder alone. The global file could be written, so
        // the test shows that a failure on one side holds back the other.
        Open([](S &s) { s.logKeep.alarmLogDays = 20; });
        const QString language = f.globalValue("Basic/Language");
        QComboBox *combo = Find<QComboBox>(*page, "m_cmblanguage");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QSpinBox *days = Find<QSpinBox>(*page, "m_spbAlarmLogSV");
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Up);
        // Read as bytes: QSettings keeps what a failed write held for the path in its cache.
        auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QString userConfig =
            CDataCenter::GetInstance()->GetUserFolder() + QStringLiteral("/Config.ini");
        const QByteArray userBefore = bytes(userConfig);
        // Answers 1, so a restart question asked in spite of the failure would lead to an entry in
        // shutdowns.
        PromptRecorder prompts(1);
        {
            // The folder is blocked for the length of this block and is itself again afterwards,
            // which the second OK relies on.
            UnwritableFolder blocked(CDataCenter::GetInstance()->GetUserFolder());
            QVERIFY(blocked.isValid());
            Ok();
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, T("Tip.Save system settings failed!"));
            // While the folder is blocked its earlier contents are reached through Aside(); the
            // old file must lie there unchanged. The same bytes are compared again at the usual
            // path after the block.
            QCOMPARE(bytes(blocked.Aside(QStringLiteral("Config.ini"))), userBefore);
        }
        QVERIFY(shutdowns.isEmpty());
        QCOMPARE(f.globalValue("Basic/Language"), language);
        QCOMPARE(bytes(userConfig), userBefore);
        const SYSTEM_SETTINGS kept = CDataCenter::GetInstance()->GetSystemSettings();
        // The record has to match the files: had it taken the 21 in spite of the failure, the
        // program would run with a value that is gone after the next start.
        QCOMPARE(kept.logKeep.alarmLogDays, 20);
        QCOMPARE(kept.basic.language, language);
        // The operator's edit stays in the control, so it need not be entered again.
        QCOMPARE(days->value(), 21);

        Ok();
        QCOMPARE(prompts.count(), 2);
        // The failed attempt must not count as the moment the language was changed. The question
        // comes with the OK that really saves, and the count of 2 includes the failure notice from
        // before.
        QCOMPARE(prompts.at(1).text,
                 RestartQuestion({QStringLiteral("\n  1.") + T("Tip.Change language.")}));
        QCOMPARE(CDataCenter::GetInstance()->GetSystemSettings().logKeep.alarmLogDays, 21);
        QCOMPARE(f.userValue("Others/AlarmLogSaveTime"), QStringLiteral("21"));
        QCOMPARE(f.globalValue("Basic/Language"), QStringLiteral("Zweite"));
    }
};

// Creates the application object that the widgets need and runs the private slots above as tests,
// each with its _data() rows where there are any.
QTEST_MAIN(TestSystemPage)
#include "tst_system_gui_page.moc"
