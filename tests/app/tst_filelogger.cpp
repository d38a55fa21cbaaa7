// The file logger: record format, level filter, sequence numbers, roll-over, the registry.
#include "app/FileLogger.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// Gives an empty array for a file that cannot be opened as well as for an empty one. Tests call it
// while the handler is still alive, so a record must have reached the file by the time Publish
// returns.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorted by name; a folder that does not exist gives an empty list.
QStringList logFiles(const QString &dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

// Stamps the record from Clock(), so a test holding a ManualClock gets a fixed time. The sequence
// number is left alone, since Publish assigns it.
LOG_RECORD record(int level, const std::string &message)
{
    LOG_RECORD r;
    r.level = level;
    r.loggerName = "Test";
    r.message = message;
    r.sourceFile = "probe.cpp";
    r.sourceLine = 12;
    r.seconds = Clock().NowSecsSinceEpoch();
    r.milliseconds = int(Clock().NowMSecsSinceEpoch() % 1000);
    return r;
}
}

// Most tests build a CFileLogHandler on a base path inside a temporary folder, publish records and
// compare the bytes on disk. The last two go through the CLogRegistry singleton, which writes
// below the current folder, so they change that folder first and release the instance at the end
// to leave none behind.
class TestFileLogger : public QObject
{
    Q_OBJECT

private slots:
    void longAndShortFormat()
    {
        // Has to exist before the handler, whose file name carries the time of opening. The 7
        // milliseconds show that the record prints them without padding, as "01.7".
        ManualClock clock(QDateTime(QDate(2015, 3, 27), QTime(9, 5, 1, 7)));
        QTemporaryDir dir;
        // Neither log nor log/sub exists yet, so the handler must create the whole path.
        const std::string base = (dir.path() + "/log/sub/Client").toStdString();
        {
            // The last argument picks the form: true writes all fields of the record, false the
            // message alone.
            CFileLogHandler handler(LOG_ALL, base.c_str(), 1048576, false, true);
            QVERIFY(handler.IsOpen());
            QCOMPARE(QString::fromStdString(handler.CurrentFileName()),
                     dir.path() + "/log/sub/Client_2015_03_27_09_05_01.log");
            LOG_RECORD r = record(LOG_WARNING, "disk almost full");
            QVERIFY(handler.Publish(r));
            QCOMPARE(
                readAll(QString::fromStdString(handler.CurrentFileName())),
                QByteArray(
                    "Logger name: Test\nLevel: WARNING\nTime: 27/03/2015 09:05:01.7\nSequence: 0\n"
                    "Source file: probe.cpp\nSource line: 12\nMessage: disk almost full\n\n"));
        }
        // Gives the second handler its own start time, 09:05:02, instead of the second already
        // used in the first file's name.
        clock.advanceSecs(1);
        CFileLogHandler shortForm(LOG_ALL, base.c_str(), 1048576, false, false);
        LOG_RECORD r = record(LOG_INFO, "plain");
        QVERIFY(shortForm.Publish(r));
        QCOMPARE(readAll(QString::fromStdString(shortForm.CurrentFileName())),
                 QByteArray("plain\n"));
    }

    void levelFilter_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("written");
        QTest::newRow("below threshold") << 6 << 5 << false;
        QTest::newRow("at threshold") << 5 << 5 << true;
        QTest::newRow("above threshold") << 5 << 7 << true;
        QTest::newRow("ALL takes everything") << 0 << 0 << true;
        // Level 8 reaches threshold 8 and still must not be written, so OFF is more than a high
        // threshold.
        QTest::newRow("OFF takes nothing") << 8 << 8 << false;
    }

    void levelFilter()
    {
        QFETCH(int, threshold);
        QFETCH(int, level);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const std::string base = (dir.path() + "/log/L").toStdString();
        CFileLogHandler handler(threshold, base.c_str(), 1048576, false, false);
        LOG_RECORD r = record(level, "m");
        // Publish returns true for a filtered record too, so its result does not tell whether
        // anything was written.
        QVERIFY(handler.Publish(r));
        QCOMPARE(readAll(QString::fromStdString(handler.CurrentFileName())),
                 written ? QByteArray("m\n") : QByteArray());
    }

    void offOpensNoFile()
    {
        QTemporaryDir dir;
        const std::string base = (dir.path() + "/log/L").toStdString();
        CFileLogHandler handler(LOG_OFF, base.c_str(), 1048576, false, true);
        QVERIFY(!handler.IsOpen());
        LOG_RECORD r = record(LOG_SEVERE, "m");
        QVERIFY(handler.Publish(r));
        // With LOG_OFF not even the folder is created.
        QVERIFY(!QDir(dir.path() + "/log").exists());
    }

    void sequenceCountsPublishedRecords()
    {
        QTemporaryDir dir;
        const std::string base = (dir.path() + "/L").toStdString();
        CFileLogHandler handler(LOG_INFO, base.c_str(), 1048576, false, true);
        QList<unsigned> seqs;
        // Level 3 lies below LOG_INFO and must use up no number, so levels 5, 6 and 7 get 0, 1 and
        // 2 without a gap.
        for (int level : {5, 3, 6, 7}) {
            LOG_RECORD r = record(level, "m");
            handler.Publish(r);
            if (level >= LOG_INFO)
                seqs << r.sequence;
        }
        QCOMPARE(seqs, (QList<unsigned>{0, 1, 2}));
        const QByteArray text = readAll(QString::fromStdString(handler.CurrentFileName()));
        QCOMPARE(text.count("Sequence: "), 3);
        QVERIFY(text.contains("Sequence: 2\n"));
    }

    void rollsPastMaximumSize()
    {
        ManualClock clock;
        QTemporaryDir dir;
        const std::string base = (dir.path() + "/log/R").toStdString();
        CFileLogHandler handler(LOG_ALL, base.c_str(), 1048576, false, false);
        const QString first = QString::fromStdString(handler.CurrentFileName());

        // With its line break this takes 1048477 bytes, 99 short of the limit, so there is still
        // one file.
        LOG_RECORD big = record(LOG_INFO, std::string(1048576 - 100, 'a'));
        QVERIFY(handler.Publish(big));
        QCOMPARE(logFiles(dir.path() + "/log").size(), 1);

        clock.advanceSecs(61); // the roll happens at 09:06:02
        // Adds 201 bytes, which brings the file to 1048678 and past the limit. The record stays
        // whole in the first file, and the roll follows within the same Publish call, so the new
        // file is already current but empty.
        LOG_RECORD crossing = record(LOG_INFO, std::string(200, 'b'));
        QVERIFY(handler.Publish(crossing));
        const QString second = QString::fromStdString(handler.CurrentFileName());
        QCOMPARE(second, dir.path() + "/log/R_2015_03_27_09_06_02.log");
        QCOMPARE(QFileInfo(first).size(), qint64(1048576 - 100 + 1 + 201));

        LOG_RECORD next = record(LOG_INFO, "next");
        QVERIFY(handler.Publish(next));
        QCOMPARE(readAll(second), QByteArray("next\n"));
        QCOMPARE(logFiles(dir.path() + "/log").size(), 2);
    }

    void rollWithinOneSecondStartsAnotherFile()
    {
        ManualClock clock;
        QTemporaryDir dir;
        const std::string base = (dir.path() + "/R").toStdString();
        CFileLogHandler handler(LOG_ALL, base.c_str(), 1048576, false, false);
        const QString first = QString::fromStdString(handler.CurrentFileName());
        // The line break takes the file one byte past the limit. As the clock stands still, the
        // next file is opened in the same second and needs a name that still differs from the
        // first.
        LOG_RECORD big = record(LOG_INFO, std::string(1048576, 'a'));
        QVERIFY(handler.Publish(big));
        const QString second = QString::fromStdString(handler.CurrentFileName());
        QVERIFY(second != first);
        LOG_RECORD next = record(LOG_INFO, "next");
        QVERIFY(handler.Publish(next));
        QCOMPARE(readAll(second), QByteArray("next\n"));
        QCOMPARE(QFileInfo(first).size(), qint64(1048576 + 1));
    }

    void recordLargerThanBufferKeptWhole()
    {
        QTemporaryDir dir;
        const std::string base = (dir.path() + "/B").toStdString();
        CFileLogHandler handler(LOG_ALL, base.c_str(), 1048576, false, false);
        // Fills the buffer three times and leaves 17 bytes over, so the message cannot go out in
        // one piece. The marked first and last characters make a lost or misplaced end show up.
        std::string message(3 * CFileLogHandler::kBufferSize + 17, 'x');
        message[0] = 'S';
        message.back() = 'E';
        LOG_RECORD r = record(LOG_INFO, message);
        QVERIFY(handler.Publish(r));
        QCOMPARE(readAll(QString::fromStdString(handler.CurrentFileName())),
                 QByteArray::fromStdString(message + "\n"));
    }

    void unusableFolderDropsRecords()
    {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A regular file stands where a folder is needed, so the path cannot be created.
        const std::string base = (dir.path() + "/blocker/log/L").toStdString();
        CFileLogHandler handler(LOG_ALL, base.c_str(), 1048576, false, true);
        QVERIFY(!handler.IsOpen());
        LOG_RECORD r = record(LOG_SEVERE, "m");
        // Publish reports success even without a file, so callers see no error when logging is
        // impossible.
        QVERIFY(handler.Publish(r));
    }

    void registry()
    {
        ManualClock clock;
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        // The registry puts its file in log below the current folder, so this must come before the
        // first GetInstance.
        QVERIFY(QDir::setCurrent(dir.path()));

        CLogRegistry *reg = CLogRegistry::GetInstance();
        QCOMPARE(CLogRegistry::GetInstance(), reg);
        // Slot 0 is filled by the registry itself; valid indexes run from 0 to 127, and others
        // give null.
        QVERIFY(reg->GetHandler(0));
        QCOMPARE(reg->GetHandler(128), nullptr);
        QCOMPARE(reg->GetHandler(-1), nullptr);

        QVERIFY(reg->Log(LOG_INFO, "a.cpp", 3, "hello"));
        // The 2000 x's alone overrun the message limit, so the "-5" behind them is cut off.
        QVERIFY(reg->LogFormat(LOG_SEVERE, "b.cpp", 4, "%s-%d", std::string(2000, 'x').c_str(), 5));

        // Extra handlers: a second registration of the same handler is a no-op; 128 slots.
        QTemporaryDir other;
        const std::string otherBase = (other.path() + "/O").toStdString();
        CFileLogHandler extra(LOG_ALL, otherBase.c_str(), 1048576, false, false);
        QCOMPARE(reg->AddHandler(&extra), 1);
        QCOMPARE(reg->AddHandler(&extra), 1);
        QCOMPARE(reg->GetHandler(1), &extra);
        QVERIFY(reg->Log(LOG_INFO, "c.cpp", 5, "both"));
        QCOMPARE(readAll(QString::fromStdString(extra.CurrentFileName())), QByteArray("both\n"));
        // Taking a handler empties its slot and hands the pointer back. It is a local object of
        // this test, so the registry must not keep it.
        QCOMPARE(reg->TakeHandler(1), &extra);
        QCOMPARE(reg->GetHandler(1), nullptr);

        std::vector<std::unique_ptr<CFileLogHandler>> fillers;
        for (int i = 1; i < CLogRegistry::kMaxHandlers; ++i) {
            // LOG_OFF handlers open no file, which makes them cheap fillers. They take slots 1 to
            // 127 and AddHandler returns 1 for each, so that value means success and is not the
            // slot number.
            fillers.emplace_back(new CFileLogHandler(LOG_OFF, "", 0, false, false));
            QCOMPARE(reg->AddHandler(fillers.back().get()), 1);
        }
        // With slot 0 in use as well, all 128 are taken, and a further handler is refused with -1.
        QCOMPARE(reg->AddHandler(&extra), -1);
        // The fillers belong to the unique_ptrs in this function, so they leave the registry
        // before it is released.
        for (int i = 1; i < CLogRegistry::kMaxHandlers; ++i)
            reg->TakeHandler(i);

        CLogRegistry::ReleaseInstance();
        QDir::setCurrent(oldCwd);

        const QStringList files = logFiles(dir.path() + "/log");
        QCOMPARE(files, QStringList{"ClienetLog_2015_03_27_09_05_01.log"});
        const QByteArray text = readAll(dir.path() + "/log/" + files.first());
        QVERIFY(text.startsWith("Logger name: MulitCLog\nLevel: INFO\n"));
        QVERIFY(
            text.contains("Sequence: 0\nSource file: a.cpp\nSource line: 3\nMessage: hello\n\n"));
        // The formatted message is cut to 1023 bytes.
        const int at = text.indexOf("Source file: b.cpp");
        QVERIFY(at > 0);
        // The search starts at the b.cpp record so as not to find the "hello" message before it; 9
        // is the length of "Message: ".
        const QByteArray msg = text.mid(text.indexOf("Message: ", at) + 9);
        QVERIFY(msg.startsWith(QByteArray(1023, 'x') + "\n\n"));
        QVERIFY(text.contains("Sequence: 2\nSource file: c.cpp"));
    }

    void recordsFromManyThreadsStayWhole()
    {
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        CLogRegistry *reg = CLogRegistry::GetInstance();
        // The folder matters only while the registry is created: the file is expected in dir/log
        // although all records are logged after the switch back.
        QVERIFY(QDir::setCurrent(oldCwd));

        constexpr int kThreads = 4, kRecords = 200;
        QList<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads << QThread::create([reg, t] {
                for (int i = 0; i < kRecords; ++i)
                    reg->LogFormat(LOG_INFO, "thread.cpp", t, "thread %d record %d", t, i);
            });
            threads.last()->start();
        }
        // The threads use the plain pointer reg, so all of them must have ended before
        // ReleaseInstance.
        for (QThread *th : threads) {
            QVERIFY(th->wait(30000));
            delete th;
        }
        CLogRegistry::ReleaseInstance();

        const QStringList files = logFiles(dir.path() + "/log");
        QCOMPARE(files.size(), 1);
        const QByteArray text = readAll(dir.path() + "/log/" + files.first());
        const QList<QByteArray> records = text.split('\n');
        int seq = 0;
        for (const QByteArray &line : records) {
            // The numbers must stand in the file in rising order without gaps, which holds only if
            // numbering and writing a record are one step for all threads. Were they apart, 6
            // could land before 5.
            if (line.startsWith("Sequence: "))
                QCOMPARE(line, "Sequence: " + QByteArray::number(seq++));
        }
        // 4 threads with 200 records each make 800, so none was lost.
        QCOMPARE(seq, kThreads * kRecords);
        for (int t = 0; t < kThreads; ++t)
            QVERIFY(text.contains("Message: thread " + QByteArray::number(t) + " record " +
                                  QByteArray::number(kRecords - 1) + "\n\n"));
    }
};

QTEST_GUILESS_MAIN(TestFileLogger)
#include "tst_filelogger.moc"
