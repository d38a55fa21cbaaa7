// The backup program's reading of the storage plan: which section holds a moment and what its
// start and end record, from real backup.xml and backupPeriod.xml files.
#include "OrbekSchedule.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// True only if the whole content was accepted. An existing file is replaced, and the file is
// closed on return, so Load can read it straight away.
bool Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// The packet time of 30 differs from the 20 that initTestCase puts in Config.ini, so the two
// cannot be mistaken for each other. overwriteNeedsBothFlags replaces the exact text Cover="1", so
// that spelling must stay.
const QByteArray kPlan =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<BackupManager>\n"
    "  <Maininfo Name=\"\" PacketTime=\"30\" Cover=\"1\" Reservetime=\"5\" Linkpackettime=\"10\">\n"
    "    <Disk Diskid=\"1\" />\n"
    "  </Maininfo>\n"
    "  <ChannelS>\n"
    "    <Channel DevID=\"3\" ChannelNo=\"1\" Name=\"Channel1\" channeltype=\"2\" />\n"
    "    <Channel DevID=\"4\" ChannelNo=\"2\" Name=\"Port2\" channeltype=\"3\" />\n"
    "  </ChannelS>\n"
    "</BackupManager>\n";

// Monday 08:00:00-17:30:00 and 20:00:00-21:00:00; Sunday 00:00:00-01:00:00 and 23:00:00-24:00:00; a Tuesday section
// that ends before it starts and one past the end of the day.
const QByteArray kPeriods =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<BackupManager>\n"
    "  <Weeks>\n"
    "    <Week WeekNo=\"0\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"3600\" />"
    "<Period Status=\"2\" StartTime=\"82800\" EndTime=\"86400\" /></Week>\n"
    "    <Week WeekNo=\"1\">\n"
    "      <Period Status=\"2\" StartTime=\"28800\" EndTime=\"63000\" />\n"
    "      <Period Status=\"2\" StartTime=\"72000\" EndTime=\"75600\" />\n"
    "    </Week>\n"
    "    <Week WeekNo=\"2\">\n"
    "      <Period Status=\"2\" StartTime=\"5000\" EndTime=\"4000\" />\n"
    "      <Period Status=\"2\" StartTime=\"5000\" EndTime=\"90000\" />\n"
    "    </Week>\n"
    "  </Weeks>\n"
    "</BackupManager>\n";

} // namespace

// The shared schedule is loaded once in initTestCase and only read afterwards, so the tests on it
// do not depend on their order. Tests that need other files use a folder and a schedule of their
// own.
class TestOrbekSchedule : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    COrbekSchedule m_schedule;
    // What Load reported in initTestCase, kept so that a later test can check it without loading
    // again.
    QStringList m_loadLines;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(Write(m_dir.filePath("backup.xml"), kPlan));
        QVERIFY(Write(m_dir.filePath("backupPeriod.xml"), kPeriods));
        // Must be written before Load, like the two XML files, because the schedule is read from
        // the folder just once.
        QVERIFY(Write(m_dir.filePath("Config.ini"),
                      "[Storage]\nTimePackInterval=20\nisTimeCover=true\n"));
        m_loadLines = m_schedule.Load(m_dir.path());
    }

    void loadTellsThePlanAndSkipsImpossibleSections()
    {
        const QString all = m_loadLines.join('\n');
        QVERIFY2(all.contains("plan: 2 channel(s) (device 3 Channel1, device 4 Port2); packing "
                              "every 20, overwrite on, "
                              "alarm recording 10, reserve 5, disks: 1"),
                 qPrintable(all));
        // Seconds of the day become clock times: 28800 is 8 x 3600, so 08:00:00, and 63000 is 17.5
        // x 3600, so 17:30:00. The end of the day, 86400, is shown as 24:00:00 and not as midnight
        // of the next day.
        QVERIFY2(all.contains("schedule: Sunday 00:00:00-01:00:00 (status 2); Sunday "
                              "23:00:00-24:00:00 (status 2); Monday 08:00:00-17:30:00 (status 2); "
                              "Monday 20:00:00-21:00:00 (status 2)"),
                 qPrintable(all));
        // Of the six periods in the file two are dropped, 5000 to 4000 for running backwards and
        // 5000 to 90000 for passing 86400, which leaves the four sections counted next.
        QCOMPARE(all.count("ignored the section"), 2);
        QCOMPARE(m_schedule.Sections().size(), 4);
        QCOMPARE(m_schedule.Cameras().size(), 2);
        const ORBEK_CAMERA &port = m_schedule.Cameras().at(1);
        QVERIFY(port.devId == 4 && port.channelNo == 2 && port.channelType == 3 &&
                port.name == "Port2");
        // PacketTime still gives the plan's own 30, although the line above says "every 20"; the
        // length in use comes from FileMinutes.
        QVERIFY(m_schedule.PacketTime() == 30 && m_schedule.Cover());
    }

    // Files are cut at the System page's timed-record file length as that page shows it (a
    // missing or out-of-range value as the page's own bound), whatever the plan's packet time.
    void fileLengthIsTheSystemPagesValue_data()
    {
        // The page's range is 5 to 60 minutes: 3 is raised to 5, 90 is lowered to 60, and with no
        // value at all the lower bound of 5 holds.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("minutes");
        QTest::newRow("chosen on the page") << QByteArray("[Storage]\nTimePackInterval=20\n") << 20;
        QTest::newRow("never saved") << QByteArray() << 5;
        QTest::newRow("below the page's range")
            << QByteArray("[Storage]\nTimePackInterval=3\n") << 5;
        QTest::newRow("above the page's range")
            << QByteArray("[Storage]\nTimePackInterval=90\n") << 60;
    }
    void fileLengthIsTheSystemPagesValue()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, minutes);
        QTemporaryDir dir;
        QVERIFY(Write(dir.filePath("backup.xml"), kPlan));
        // For the "never saved" row no Config.ini is written at all, which is not the same as an
        // empty one.
        if (!config.isEmpty())
            QVERIFY(Write(dir.filePath("Config.ini"), config));
        COrbekSchedule schedule;
        schedule.Load(dir.path());
        QCOMPARE(schedule.PacketTime(), 30);
        QCOMPARE(schedule.FileMinutes(), minutes);
    }

    // The oldest time recordings are overwritten only while both the plan's own flag and the
    // System page's timed-recording flag allow it; the plan's line says which one does not.
    void overwriteNeedsBothFlags_data()
    {
        QTest::addColumn<bool>("plan");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("said");
        // The comma at the end of each text matters: "overwrite off," does not match "overwrite
        // off (off in the plan),", so a row cannot pass on the wording of another.
        QTest::newRow("both on") << true << true << "overwrite on,";
        QTest::newRow("System page off")
            << true << false << "overwrite off (off on the System page),";
        QTest::newRow("plan off") << false << true << "overwrite off (off in the plan),";
        QTest::newRow("both off") << false << false << "overwrite off,";
    }
    void overwriteNeedsBothFlags()
    {
        QFETCH(bool, plan);
        QFETCH(bool, system);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QByteArray content = kPlan;
        // Changes only this copy; QByteArray detaches on writing, so kPlan stays as it is for the
        // other rows.
        if (!plan)
            content.replace("Cover=\"1\"", "Cover=\"0\"");
        QVERIFY(Write(dir.filePath("backup.xml"), content));
        QVERIFY(Write(dir.filePath("Config.ini"),
                      QByteArray("[Storage]\nisTimeCover=") + (system ? "true" : "false") + "\n"));
        COrbekSchedule schedule;
        const QString all = schedule.Load(dir.path()).join('\n');
        QCOMPARE(schedule.Cover(), plan && system);
        QVERIFY2(all.contains(said), qPrintable(all));
    }

    // The expected number is an index into Sections(), where 0 and 1 are Sunday's sections and 2
    // and 3 Monday's; -1 means that no section holds the moment.
    void sectionAt_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<int>("section");
        // 2026-12-14 is a Monday, 2026-12-13 a Sunday.
        QTest::newRow("Monday before the first")
            << QDateTime(QDate(2026, 12, 14), QTime(7, 59, 59)) << -1;
        QTest::newRow("Monday at the start") << QDateTime(QDate(2026, 12, 14), QTime(8, 0, 0)) << 2;
        // The start belongs to a section and the end does not: 17:29:59 is second 62999 and still
        // inside, 17:30:00 is second 63000 and already outside.
        QTest::newRow("Monday last second")
            << QDateTime(QDate(2026, 12, 14), QTime(17, 29, 59)) << 2;
        QTest::newRow("Monday at the end")
            << QDateTime(QDate(2026, 12, 14), QTime(17, 30, 0)) << -1;
        QTest::newRow("Monday evening") << QDateTime(QDate(2026, 12, 14), QTime(20, 30, 0)) << 3;
        QTest::newRow("Sunday night") << QDateTime(QDate(2026, 12, 13), QTime(0, 30, 0)) << 0;
        // Second 86399 lies just below the end at 86400, so a section up to the end of the day
        // covers its last second too.
        QTest::newRow("Sunday, last second of the day")
            << QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59)) << 1;
        QTest::newRow("Sunday morning") << QDateTime(QDate(2026, 12, 13), QTime(8, 30, 0)) << -1;
        // 02:00:00 is second 7200, which would lie within 5000 to 90000, so -1 shows that this
        // section was dropped whole and not cut at midnight.
        QTest::newRow("Tuesday, sections ignored")
            << QDateTime(QDate(2026, 12, 15), QTime(2, 0, 0)) << -1;
    }

    void sectionAt()
    {
        QFETCH(QDateTime, when);
        QFETCH(int, section);
        QCOMPARE(m_schedule.SectionAt(when), section);
    }

    void startAndEndSayWhatIsRecorded()
    {
        // Index 2 is Monday's first section, behind the two of Sunday. The texts take the day and
        // times from the section, and the cameras, file length and overwrite state from the loaded
        // schedule.
        const ORBEK_SECTION &monday = m_schedule.Sections().at(2);
        QCOMPARE(m_schedule.StartText(monday),
                 QString("section Monday 08:00:00-17:30:00 begins: recording 2 channel(s) (device "
                         "3 Channel1, "
                         "device 4 Port2), a file every 20 minutes, overwrite on"));
        QCOMPARE(m_schedule.EndText(monday),
                 QString("section Monday 08:00:00-17:30:00 ends: recording of 2 channel(s) (device "
                         "3 Channel1, "
                         "device 4 Port2) stops"));
    }

    void missingFilesGiveAnEmptyPlan()
    {
        QTemporaryDir empty;
        COrbekSchedule schedule;
        const QString all = schedule.Load(empty.path()).join('\n');
        // Each missing file is reported by itself: Load goes on to the periods after the plan
        // could not be read.
        QVERIFY2(all.contains("backup.xml: not read in full (-102)"), qPrintable(all));
        QVERIFY2(all.contains("backupPeriod.xml: not read in full (-102)"), qPrintable(all));
        QVERIFY2(all.contains("schedule: no time sections"), qPrintable(all));
        // Any moment would do here, since without sections the answer does not depend on the
        // clock.
        QCOMPARE(schedule.SectionAt(QDateTime::currentDateTime()), -1);
        QCOMPARE(schedule.ChannelCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOrbekSchedule)
#include "tst_orbek_schedule.moc"
