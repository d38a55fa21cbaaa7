// backup.xml and backupPeriod.xml: the layout read by the outside backup program, checked byte
// for byte against hand-written files, and the reader's defaults and error results.
#include "store/XMLBackupPlan.h"
#include "store/XMLDrivesInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

#include <memory>

namespace {

// An unreadable file yields a text with its path. It cannot pass for empty content, two different
// unreadable files do not compare equal, and the failed comparison shows which file was the
// problem.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : ("<unreadable " + path.toUtf8() + ">");
}

// The expected files are found through the source folder fixed at build time, so the working
// directory of the test does not matter. The macro must be a string literal, as it is joined with
// the one beside it.
QString Golden(const char *name)
{
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/tests/store/data/") + QLatin1String(name);
}

// Empty content works too: write returns 0, which equals the size, and an empty file remains. The
// reader test has a row for that.
bool Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Seconds since midnight, the unit of StartTime and EndTime: 17:30:00 becomes 17 * 3600 + 30 * 60
// = 63000, and 23:59:59 becomes 86399.
int Seconds(const QTime &t)
{
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

} // namespace

class TestBackupPlan : public QObject
{
    Q_OBJECT

private slots:
    // A fresh folder for every test.
    void init()
    {
        // QtTest calls init before each test and before each data row. Replacing the old
        // QTemporaryDir also deletes its folder, so no row sees the files of another.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void newInstallationMatchesGolden();
    void loadedPlanIsWrittenBackUnchanged();
    void weeklyScheduleMatchesGolden();
    void backupReaderResults_data();
    void backupReaderResults();
    void maininfoMissingKeepsEarlierValues();
    void periodReaderNumbersSections();
    void saveBeforeLoadAndFailedSave();
    void longChannelNameIsCut();
    void driveListRoundTrip();

private:
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// What the storage-plan page does on a new installation: the file is missing, the page sets
// the packing settings and its channels and saves.
void TestBackupPlan::newInstallationMatchesGolden()
{
    CXmlBackUpManager plan;
    const QByteArray file = path("backup.xml").toUtf8();
    // The load fails, yet the plan remembers the path: SaveFile below takes no argument and
    // creates this file. A new installation depends on that.
    QCOMPARE(plan.LoadFile(file.constData()), -102);
    QCOMPARE(plan.GetPacketTime(), 15);
    QCOMPARE(plan.GetLinkpackettime(), 1);
    QCOMPARE(plan.GetReservetime(), 5);

    // Reservetime is not set, so it keeps the value checked above.
    plan.SetPacketTime(30);
    plan.SetLinkpackettime(10);
    plan.SetCover(true);
    plan.ClearChannels();
    plan.AddChannel(3, 0, "Channel0", 2);
    plan.AddChannel(3, 1, "Port1", 3);
    plan.AddChannel(12, 15, "Channel15", 2);
    QCOMPARE(plan.SaveFile(), 0);
    QCOMPARE(ReadAll(path("backup.xml")), ReadAll(Golden("backup_new_install.xml")));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size() ==
            1); // no temporary left
}

void TestBackupPlan::loadedPlanIsWrittenBackUnchanged()
{
    QVERIFY(QFile::copy(Golden("backup_input.xml"), path("in.xml")));
    // QFile::copy takes over the permissions of the source. A read-only source tree would give a
    // read-only copy, so write access is set before the plan is saved over it.
    QFile::setPermissions(path("in.xml"), QFile::ReadOwner | QFile::WriteOwner);
    CXmlBackUpManager plan;
    QCOMPARE(plan.LoadFile(path("in.xml").toUtf8().constData()), 0);
    QCOMPARE(plan.GetPacketTime(), 45);
    QCOMPARE(plan.GetCover(), true); // 7 reads as true
    QCOMPARE(plan.GetReservetime(), 9);
    // The name is stored as UTF-8, and the ampersand must arrive as a plain character, not as its
    // XML escape.
    QCOMPARE(QString::fromUtf8(plan.GetName()), QStringLiteral("Night & day"));
    QCOMPARE(plan.DiskCount(), 2);
    QVERIFY(plan.HasDisk(-2));
    QVERIFY(plan.HasChannel(21, 2));
    QCOMPARE(plan.SaveFile(), 0);
    // The result has an expected file of its own, because a saved plan need not have the same
    // bytes as a hand-written input that means the same.
    QCOMPARE(ReadAll(path("in.xml")), ReadAll(Golden("backup_resaved.xml")));
}

// The page's save: seven days, up to six sections a day, only sections whose end is later than
// their start, Status 2, index = section number.
void TestBackupPlan::weeklyScheduleMatchesGolden()
{
    // One row of the page: the day is the week number, the number is the section's place within
    // that day.
    struct Section
    {
        int day;
        int number;
        QTime start;
        QTime end;
    };
    const Section sections[] = {
        {1, 0, QTime(8, 0, 0), QTime(17, 30, 0)},
        {1, 1, QTime(19, 0, 0), QTime(23, 59, 59)},
        {1, 2, QTime(10, 0, 0), QTime(10, 0, 0)}, // empty: not written
        {3, 0, QTime(0, 0, 0), QTime(0, 0, 1)},
        {3, 1, QTime(6, 0, 0), QTime(5, 0, 0)}, // ends before it starts: not written
        {6, 5, QTime(12, 34, 56), QTime(12, 35, 0)},
    };
    CXmlBackupPeriodTimeManager schedule;
    QCOMPARE(schedule.LoadFile(path("backupPeriod.xml").toUtf8().constData()), -102);
    schedule.ClearWeeks();
    // All seven days get a week element, including those without any section.
    for (int day = 0; day < 7; ++day) {
        CXmlBackupWeek *week = schedule.AddWeek(day);
        for (const Section &s : sections) {
            // Skips rows of other days, sections that do not last at least a second and numbers
            // already used. 10:00:00 to 10:00:00 is 36000 against 36000 and is dropped; 00:00:00
            // to 00:00:01 is 0 against 1 and is kept.
            if (s.day != day || Seconds(s.end) <= Seconds(s.start) || week->FindPeriod(s.number))
                continue;
            // The number is passed on as it stands and not counted up from 0: day 6 has only
            // section 5.
            week->AddPeriod(s.number, 2, Seconds(s.start), Seconds(s.end));
        }
    }
    QCOMPARE(schedule.SaveFile(), 0);
    QCOMPARE(ReadAll(path("backupPeriod.xml")), ReadAll(Golden("backupPeriod_week.xml")));
}

// The rows separate text that cannot be parsed (-102), a wrong top element (-201) and a channel
// with a missing attribute (-202).
void TestBackupPlan::backupReaderResults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("cover");

    // The plan starts with Cover set: only a Maininfo changes it.
    QTest::newRow("not well-formed")
        << QByteArray("<BackupManager><Maininfo>") << -102 << 0 << true;
    QTest::newRow("empty file") << QByteArray() << -102 << 0 << true;
    QTest::newRow("other top element") << QByteArray("<Backup/>") << -201 << 0 << true;
    // A Maininfo that is present sets Cover even when the attribute is absent, and absent means
    // false. Without a Maininfo the earlier true would stay.
    QTest::newRow("maininfo without Cover")
        << QByteArray("<BackupManager><Maininfo PacketTime=\"60\"/></BackupManager>") << 0 << 0
        << false;
    QTest::newRow("cover 7") << QByteArray("<BackupManager><Maininfo Cover=\"7\"/></BackupManager>")
                             << 0 << 0 << true;
    // The channel before the faulty one is kept and the one after it is not read, so 1 channel
    // remains.
    QTest::newRow("channel without Name stops the reading")
        << QByteArray("<BackupManager><ChannelS>"
                      "<Channel DevID=\"1\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\"/>"
                      "<Channel DevID=\"1\" ChannelNo=\"1\" channeltype=\"2\"/>"
                      "<Channel DevID=\"1\" ChannelNo=\"2\" Name=\"Channel2\" channeltype=\"2\"/>"
                      "</ChannelS></BackupManager>")
        << -202 << 1 << true;
}

void TestBackupPlan::backupReaderResults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(int, channels);
    QFETCH(bool, cover);
    QVERIFY(Write(path("b.xml"), content));
    CXmlBackUpManager plan;
    plan.SetCover(true);
    // This channel must be gone in every row, also where the file cannot be parsed: the rows with
    // -102 expect 0 channels.
    plan.AddChannel(99, 99, "Channel99", 2); // every load starts from an empty list
    QCOMPARE(plan.LoadFile(path("b.xml").toUtf8().constData()), result);
    QCOMPARE(plan.ChannelCount(), channels);
    QCOMPARE(plan.GetCover(), cover);
    QCOMPARE(plan.LoadFile(nullptr), -101);
}

// The same plan object loads three files in turn, because the point is what one load leaves for
// the next.
void TestBackupPlan::maininfoMissingKeepsEarlierValues()
{
    QVERIFY(Write(path("b.xml"), "<BackupManager><Maininfo Name=\"A\" PacketTime=\"45\" "
                                 "Linkpackettime=\"7\"/></BackupManager>"));
    CXmlBackUpManager plan;
    QCOMPARE(plan.LoadFile(path("b.xml").toUtf8().constData()), 0);
    // The 0 comes from the file's Maininfo and not from the constructor, which gives 5.
    QCOMPARE(plan.GetReservetime(), 0); // absent inside Maininfo: 0
    QVERIFY(Write(path("b.xml"), "<BackupManager><Maininfo PacketTime=\"30\"/></BackupManager>"));
    QCOMPARE(plan.LoadFile(path("b.xml").toUtf8().constData()), 0);
    QCOMPARE(QByteArray(plan.GetName()), QByteArray("A")); // absent Name keeps the name
    // Linkpackettime was 7 and falls to 0. Numbers absent from a Maininfo are reset, while the
    // name is kept.
    QCOMPARE(plan.GetLinkpackettime(), 0);
    QVERIFY(Write(path("b.xml"), "<BackupManager/>"));
    QCOMPARE(plan.LoadFile(path("b.xml").toUtf8().constData()), 0);
    QCOMPARE(plan.GetPacketTime(), 30); // no Maininfo: settings as before
}

// Period elements carry no number in the file; the reader counts them within their week from 0.
// The second one is therefore found as section 1.
void TestBackupPlan::periodReaderNumbersSections()
{
    QVERIFY(Write(path("p.xml"),
                  "<BackupManager><Weeks>"
                  "<Week WeekNo=\"2\"><Period Status=\"2\" StartTime=\"10\" EndTime=\"20\"/>"
                  "<Period Status=\"1\" StartTime=\"30\"/></Week>"
                  "<Week WeekNo=\"5\"/></Weeks></BackupManager>"));
    CXmlBackupPeriodTimeManager schedule;
    schedule.AddWeek(4);
    QCOMPARE(schedule.LoadFile(path("p.xml").toUtf8().constData()), 0);
    QCOMPARE(schedule.WeekCount(), 2);
    QVERIFY(!schedule.FindWeek(4));
    CXmlBackupWeek *week = schedule.FindWeek(2);
    QVERIFY(week);
    CXmlBackupPeriod *second = week->FindPeriod(1);
    QVERIFY(second);
    QCOMPARE(second->Status, 1);
    QCOMPARE(second->StartTime, 30);
    // A missing EndTime reads as 0 and does not stop the load, unlike a channel without Name in
    // the plan.
    QCOMPARE(second->EndTime, 0);
    QCOMPARE(schedule.FindWeek(5)->PeriodCount(), 0);

    QVERIFY(Write(path("p.xml"), "<BackupManager/>"));
    QCOMPARE(schedule.LoadFile(path("p.xml").toUtf8().constData()), 0);
    QCOMPARE(schedule.WeekCount(), 0);
    // Writes to the path of the last load. With no weeks left, the file shrinks to the bare top
    // element.
    QCOMPARE(schedule.SaveFile(), 0);
    QCOMPARE(ReadAll(path("p.xml")),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager />\n"));
    QVERIFY(Write(path("p.xml"), "<Weeks/>"));
    QCOMPARE(schedule.LoadFile(path("p.xml").toUtf8().constData()), -201);
}

void TestBackupPlan::saveBeforeLoadAndFailedSave()
{
    CXmlBackUpManager plan;
    CXmlBackupPeriodTimeManager schedule;
    // No load has given a path yet, so there is nowhere to write and the result is -101.
    QCOMPARE(plan.SaveFile(), -101);
    QCOMPARE(schedule.SaveFile(), -101);

    // A folder that does not exist: the save fails and leaves nothing behind.
    QCOMPARE(plan.LoadFile(path("missing/backup.xml").toUtf8().constData()), -102);
    // The failed load did set the path, so the error is now -102, for a file that cannot be
    // written.
    QCOMPARE(plan.SaveFile(), -102);

    // A folder in the file's place is kept aside, never replaced; the save then writes the file
    // and leaves no temporary behind.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("taken/inside")));
    QCOMPARE(schedule.LoadFile(path("taken").toUtf8().constData()), -102);
    schedule.AddWeek(1);
    QCOMPARE(schedule.SaveFile(), 0);
    const QStringList aside =
        QDir(m_dir->path()).entryList({QStringLiteral("taken.damaged-*")}, QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    // The folder was moved with its content: the inner folder is found under the new name.
    QVERIFY(QFileInfo(m_dir->filePath(aside[0] + QStringLiteral("/inside"))).isDir());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("taken")});
}

// The field also holds the closing null, so at most 35 bytes of text fit. Cutting 34 + 2 bytes at
// 35 would leave half of the last character, so the name falls back to 34 bytes. The second name
// has 33 + 2 = 35 bytes and stays whole.
void TestBackupPlan::longChannelNameIsCut()
{
    // 34 ASCII bytes and a two-byte character: 36 bytes do not fit the 36-byte field, and
    // the cut must not split the character.
    const QByteArray name = QByteArray(34, 'c') + "\xC3\xA9";
    CXmlBackUpManager plan;
    CXmlBackupChannel *channel = plan.AddChannel(1, 2, name.constData(), 2);
    QCOMPARE(QByteArray(channel->Name), QByteArray(34, 'c'));
    const QByteArray fits = QByteArray(33, 'c') + "\xC3\xA9";
    QCOMPARE(QByteArray(plan.AddChannel(1, 3, fits.constData(), 2)->Name), fits);
}

void TestBackupPlan::driveListRoundTrip()
{
    XMLDrivesInfo drives;
    QVERIFY(drives.AddDrive(QStringLiteral("/srv/räume")));
    // The same path a second time is refused, and the list keeps one entry for it.
    QVERIFY(!drives.AddDrive(QStringLiteral("/srv/räume")));
    QVERIFY(drives.AddDrive(QStringLiteral("/mnt/b")));
    QCOMPARE(drives.SaveFile(path("drives.xml").toUtf8().constData()), 0);

    XMLDrivesInfo loaded;
    QCOMPARE(loaded.LoadFile(path("drives.xml").toUtf8().constData()), 0);
    QString first, second, none;
    QCOMPARE(loaded.GetFirstDrive(first), 0);
    QCOMPARE(loaded.GetNextDrive(second), 0);
    // At the end of the list the walk returns -1, which also proves that only two drives were
    // saved.
    QCOMPARE(loaded.GetNextDrive(none), -1);
    QCOMPARE(first, QStringLiteral("/srv/räume"));
    QCOMPARE(second, QStringLiteral("/mnt/b"));

    QVERIFY(
        Write(path("drives.xml"),
              "<DrivesInfo><Drive FilePath=\"/a\"/><Drive/><Drive FilePath=\"/c\"/></DrivesInfo>"));
    // The drive without FilePath stops the reading. The two drives from before are gone, "/a" is
    // kept and "/c" is not reached, which leaves 1.
    QCOMPARE(loaded.LoadFile(path("drives.xml").toUtf8().constData()), -202);
    QCOMPARE(loaded.Count(), 1);
    // A missing file does not empty this list, whereas the backup plan drops its channels on a
    // failed load too.
    QCOMPARE(loaded.LoadFile(path("nothing.xml").toUtf8().constData()), -102);
    QCOMPARE(loaded.Count(), 1); // unchanged
}

QTEST_GUILESS_MAIN(TestBackupPlan)
#include "tst_backup_plan.moc"
