// The backup program link against the real Orbek on a loopback test port: one program however
// often it is started, the answers that move the backup state (a scripted listener stands in
// for the program where the answer is not one the program gives), the token that keeps
// strangers out, the time limit of a command, a program that breaks down or cannot start, the
// absolute path it is started by, the notice of a program whose timed recording stopped, and
// what the operator sees of the program's notice lines (a stand-in program writes them).
#include "BackupLinkFixture.h"
#include "app/IsolatedName.h"
#include "BuiltLanguage.h"
#include "LiveRig.h"
#include "store/XMLDeviceInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

class TestClient : public QObject
{
    Q_OBJECT

private:
    BackupLinkFixture f;

    // Starts the program and waits until it listens.
    bool StartAndListen(bool timeRecord)
    {
        const int before = f.listeningCount();
        f.control->StartBackUp(timeRecord);
        if (f.client().ProcessId() == 0)
            return false;
        if (QTest::qWaitFor([&] { return f.listeningCount() > before; }, 10000))
            return true;
        // Seen once in a parallel run and not understood: the program's own words say why.
        qWarning().noquote() << "the backup program does not listen on port" << f.port
                             << "; its log:\n"
                             << f.log();
        return false;
    }

    // The Yard Camera in the user's device list (the store holds it until the test ends), and a
    // stand-in program that writes the lines (%1: the camera's device id), then a write failure
    // of its first channel in /srv/rec, whose box comes last; it is started and the test waits
    // for that box.
    void StandInSays(const QList<QByteArray> &lines)
    {
        QVERIFY(QDir().mkpath(f.tree->userDir() + QStringLiteral("/admin")));
        CDataCenter::GetInstance()->LoadAll();
        ORG_INFO group;
        qstrncpy(group.OrgName, "root", sizeof group.OrgName);
        DEVICE_INFO device;
        device.OrgID = CDataCenter::GetInstance()->AddGroup(&group);
        qstrncpy(device.DevName, "Yard Camera", sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        const long id = CDataCenter::GetInstance()->AddDevice(&device);
        QVERIFY(id > 0);
        QByteArray script = "#!/bin/sh\n";
        for (const QByteArray &line : lines + QList<QByteArray>{"orbek::notice::writefailed %1 0 "
                                                                "/srv/rec"})
            script += "echo '" + QByteArray(line).replace("%1", QByteArray::number(qlonglong(id))) +
                      "'\n";
        script += "exec sleep 60\n";
        QVERIFY(QFile::remove(f.orbekPath()));
        QVERIFY(f.tree->writeFile(QStringLiteral("bin/Orbek"), script));
        QVERIFY(QFile::setPermissions(f.orbekPath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        f.control->StartBackUp(true);
        QVERIFY(f.client().ProcessId() != 0);
        QTRY_VERIFY(f.prompts->count() > 0 &&
                    f.prompts->prompts().last().text == WriteFailedText("/srv/rec", {1}));
    }

    // Devices named "Yard Camera" in the user's device list (the store holds them until the test
    // ends), their ids in order.
    QList<long> AddCameras(int count, const QString &name = QStringLiteral("Yard Camera"))
    {
        [&] { QVERIFY(QDir().mkpath(f.tree->userDir() + QStringLiteral("/admin"))); }();
        CDataCenter::GetInstance()->LoadAll();
        ORG_INFO group;
        qstrncpy(group.OrgName, "root", sizeof group.OrgName);
        const long org = CDataCenter::GetInstance()->AddGroup(&group);
        QList<long> ids;
        for (int i = 0; i < count; ++i) {
            DEVICE_INFO device;
            device.OrgID = org;
            qstrncpy(device.DevName, name.toUtf8().constData(), sizeof device.DevName);
            qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
            device.Port = 8000 + i; // two devices, one name
            ids << CDataCenter::GetInstance()->AddDevice(&device);
        }
        return ids;
    }

    // Starts a stand-in program that writes the lines (%1 and @2: the first and second device's
    // ids), then, unless it is to end, says that a camera waits for its decode password, whose
    // prompt comes last; the test waits for that prompt (or for the program's end).
    void StandInTells(const QList<QByteArray> &lines, const QList<long> &ids, bool ends = false)
    {
        QByteArray script = "#!/bin/sh\n";
        for (QByteArray line : lines) {
            line.replace("%1", QByteArray::number(qlonglong(ids.value(0))));
            line.replace("@2", QByteArray::number(qlonglong(ids.value(1))));
            script += "echo '" + line + "'\n";
        }
        script += ends ? "exit 1\n"
                       : "echo 'orbek::notice::streamlocked " +
                             QByteArray::number(qlonglong(ids.value(0))) + " 3'\nexec sleep 60\n";
        QFile::remove(f.orbekPath());
        QVERIFY(f.tree->writeFile(QStringLiteral("bin/Orbek"), script));
        QVERIFY(QFile::setPermissions(f.orbekPath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const int before = f.prompts->count();
        f.control->StartBackUp(true);
        QVERIFY(f.client().ProcessId() != 0);
        if (ends) {
            QTRY_COMPARE(f.client().ProcessId(), qint64(0));
            return;
        }
        QTRY_VERIFY(f.prompts->count() > before &&
                    f.prompts->prompts().last().text.contains(QStringLiteral("decode password")));
    }

    // A channel of the Yard Camera as the boxes name it in their sentences: one isolated piece of
    // text, each name isolated in it (1 for the first channel).
    static QString YardTitle(int channel)
    {
        return IsolatedName(IsolatedName(QStringLiteral("Yard Camera")) + QLatin1Char(':') +
                            IsolatedName(QStringLiteral("Channel%1").arg(channel)));
    }

    // The box of a program that ended unasked: what happened and how recording comes back.
    static QString BrokeDownText()
    {
        return BackupLinkFixture::tr("Tip.The backup progress brake down!") + QLatin1Char('\n') +
               BackupLinkFixture::tr("Tip.Timed and alarm recording of the backup program are off "
                                     "until it runs again: it starts again when you switch Timed "
                                     "recording on (Live View, Tools, More) or log in again. What "
                                     "it recorded is kept.");
    }

    // The box of the folder whose disk is gone, naming the Yard Camera's channels.
    static QString DiskGoneText(const QString &folder, const QList<int> &channels)
    {
        QString text =
            BackupLinkFixture::tr("Tip.The disk of the backup folder is gone, so backup recording "
                                  "into it stopped:") +
            QLatin1Char('\n') + folder + QStringLiteral("\n\n") +
            BackupLinkFixture::tr("Tip.These recordings are held off. Recording goes on by itself "
                                  "once the disk is back:");
        for (int channel : channels)
            text += QLatin1Char('\n') + YardTitle(channel);
        return text;
    }

    // The box of failed writes in the folder, naming the Yard Camera's channels (1 for the
    // first).
    static QString WriteFailedText(const QString &folder, const QList<int> &channels)
    {
        QString text = BackupLinkFixture::tr("Tip.The backup program could not write into this "
                                             "folder (a disk error, a disk gone or a file size "
                                             "limit):") +
                       QLatin1Char('\n') + folder + QStringLiteral("\n\n") +
                       BackupLinkFixture::tr("Tip.These recordings ended. Each is tried again at "
                                             "its next alarm, and within a minute while it is to "
                                             "record:");
        for (int channel : channels)
            text += QLatin1Char('\n') + YardTitle(channel);
        return text;
    }

    // The box of recordings cut short, before and after recording went on again.
    static QString CutShortText(const QList<int> &channels, bool roomAgain)
    {
        QString text = BackupLinkFixture::tr("Tip.Backup recording stopped for want of disk "
                                             "space, so these recordings were cut short:");
        for (int channel : channels)
            text += QLatin1Char('\n') + YardTitle(channel);
        return text + QStringLiteral("\n\n") +
               BackupLinkFixture::tr(
                   roomAgain ? "Tip.Backup recording goes on: there is room on the disk again."
                             : "Tip.Recording goes on by itself when there is room again.");
    }

    static QStringList Texts(const QList<PromptRecorder::Prompt> &prompts)
    {
        QStringList texts;
        for (const PromptRecorder::Prompt &prompt : prompts)
            texts << prompt.text;
        return texts;
    }

private slots:
    void initTestCase() { QVERIFY(ReadBuiltLanguage()); }
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void twoStartsRunOneProgram()
    {
        QSignalSpy status(f.control.get(), &CBackUpControl::sig_BackStatusChange);
        QVERIFY(StartAndListen(true));
        const qint64 pid = f.client().ProcessId();
        QCOMPARE(f.state(), 2);

        QVERIFY(f.client().StartBackupProcess(true));
        f.control->slot_SendBackUpProgress(0);
        QCOMPARE(f.client().ProcessId(), pid);
        QCOMPARE(f.log().count("Orbek started"), 1);
        QCOMPARE(status.count(), 1);
        QVERIFY(f.prompts->count() == 0);
    }

    void startWithoutTimedRecording()
    {
        QVERIFY(StartAndListen(false));
        QCOMPARE(f.state(), 3);
        QVERIFY(f.log().contains("timed recording off"));
    }

    // What the real program answers, through the main window's operations.
    void programAnswersMoveTheState()
    {
        QVERIFY(StartAndListen(true));
        QSignalSpy status(f.control.get(), &CBackUpControl::sig_BackStatusChange);

        f.control->PauseBackUp(); // "qprocess::pause\n" -> 3
        QTRY_COMPARE(f.state(), 3);
        f.control->ResumeBackUp(); // "qprocess::resum\n" -> 2
        QTRY_COMPARE(f.state(), 2);
        QVERIFY(f.client().SendStart()); // "qprocess::start\n" -> 2
        QTRY_VERIFY(!f.client().IsConnected());
        QCOMPARE(f.state(), 2);
        QVERIFY(f.client().SendRestart()); // "qprocess::restart\n" -> unchanged
        QTRY_VERIFY(!f.client().IsConnected());
        QCOMPARE(f.state(), 2);
        QVERIFY(f.log().contains("restart: reading the plan again"));
        // Each operation and each answer that set the state.
        QVERIFY(status.count() >= 4);

        // In state 2 resume sends nothing.
        f.control->ResumeBackUp();
        QVERIFY(!f.client().IsConnected());
    }

    // Answers the program does not give come from a scripted listener that takes the commands
    // in its place. Answers are lines, and only the five known lines count.
    void answerTable_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("pause") << QList<QByteArray>{"qprocess::pause\n"} << 2 << 3;
        QTest::newRow("start") << QList<QByteArray>{"qprocess::start\n"} << 3 << 2;
        QTest::newRow("resume") << QList<QByteArray>{"qprocess::resum\n"} << 3 << 2;
        QTest::newRow("restart") << QList<QByteArray>{"qprocess::restart\n"} << 3 << 3;
        QTest::newRow("quit") << QList<QByteArray>{"qprocess::quite\n"} << 3 << 3;
        QTest::newRow("unknown line") << QList<QByteArray>{"hello\n"} << 3 << 3;
        QTest::newRow("empty line") << QList<QByteArray>{"\n"} << 3 << 3;
        QTest::newRow("known text without line feed, then closed")
            << QList<QByteArray>{"qprocess::start"} << 3 << 3;
        QTest::newRow("line in two pieces") << QList<QByteArray>{"qprocess::pa", "use\n"} << 2 << 3;
        QTest::newRow("two lines at once")
            << QList<QByteArray>{"qprocess::start\nqprocess::pause\n"} << 2 << 3;
        QTest::newRow("known line after an unknown one")
            << QList<QByteArray>{"noise\n", "qprocess::pause\n"} << 2 << 3;
    }

    void answerTable()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, before);
        QFETCH(int, after);
        QVERIFY(StartAndListen(true));

        QTcpServer program;
        QVERIFY(program.listen(QHostAddress::LocalHost, 0));
        f.client().SetCommandPort(program.serverPort());
        QByteArray received;
        QTcpSocket *peer = nullptr;
        connect(&program, &QTcpServer::newConnection, this, [&] {
            peer = program.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [&, peer] {
                received += peer->readAll();
                if (!received.endsWith('\n'))
                    return;
                for (int i = 0; i < chunks.size(); ++i) {
                    QTimer::singleShot(40 * i, peer,
                                       [peer, chunk = chunks.at(i), last = i == chunks.size() - 1] {
                                           peer->write(chunk);
                                           peer->flush();
                                           if (last)
                                               peer->disconnectFromHost();
                                       });
                }
            });
        });

        CGlobalContext::GetInstance()->m_nBackupState = before;
        QVERIFY(f.client().SendPause());
        QTRY_VERIFY(peer && peer->state() == QAbstractSocket::UnconnectedState);
        QTRY_VERIFY(!f.client().IsConnected());
        QCOMPARE(f.state(), after);
        // Every line the client sends carries the token of this start.
        QVERIFY2(QRegularExpression("^[0-9a-f]{32} qprocess::pause\\n$")
                     .match(QString::fromLatin1(received))
                     .hasMatch(),
                 received.constData());
    }

    // Only this client commands the program: a stranger's quit is refused and the program runs on.
    void strangersCannotCommandTheProgram_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("bare quit") << QByteArray("qprocess::quite\n");
        QTest::newRow("guessed token")
            << QByteArray("00000000000000000000000000000000 qprocess::quite\n");
    }

    void strangersCannotCommandTheProgram()
    {
        QFETCH(QByteArray, line);
        QVERIFY(StartAndListen(true));
        const qint64 pid = f.client().ProcessId();

        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, f.port);
        QVERIFY(stranger.waitForConnected(30000));
        stranger.write(line);
        QTRY_COMPARE(stranger.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(stranger.bytesAvailable(), qint64(0));

        f.control->PauseBackUp();
        QTRY_COMPARE(f.state(), 3);
        QCOMPARE(f.client().ProcessId(), pid);
        QVERIFY(f.prompts->count() == 0);
        QVERIFY(f.log().contains("refused a command line without this run's token"));
    }

    void commandWithoutListenerFailsInTime()
    {
        QVERIFY(StartAndListen(true));
        f.client().SetCommandPort(BackupLinkFixture::freePort());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!f.client().SendPause());
        QVERIFY(!f.client().SendRestart());
        QVERIFY(timer.elapsed() < 2 * CClient::kConnectTimeoutMs);
        QCOMPARE(f.state(), 2);
    }

    // The quit command cannot be delivered: the program is ended at once, without a notice.
    void quitWithoutListenerEndsTheProgram()
    {
        QVERIFY(StartAndListen(true));
        f.client().SetCommandPort(BackupLinkFixture::freePort());
        QVERIFY(f.client().QuitBackupProcess());
        QCOMPARE(f.client().ProcessId(), qint64(0));
        QCOMPARE(f.state(), 0);
        QVERIFY(f.notices.isEmpty());
        QVERIFY(f.shutdowns.isEmpty());
        QCOMPARE(f.prompts->count(), 0);
    }

    void quitWithoutProgram()
    {
        QVERIFY(!f.client().QuitBackupProcess());
        QCOMPARE(f.state(), 0);
        QVERIFY(f.notices.isEmpty());
    }

    // A program that ends by itself is reported; a later start starts a new one.
    void breakdownIsReportedAndALaterStartStarts()
    {
        QVERIFY(StartAndListen(true));
        QSignalSpy status(f.control.get(), &CBackUpControl::sig_BackStatusChange);
        const qint64 pid = f.client().ProcessId();
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);

        QTRY_COMPARE(f.state(), 0);
        QTRY_COMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).kind, PromptInfo);
        QCOMPARE(f.prompts->at(0).title, BackupLinkFixture::tr("System.Prompt"));
        QCOMPARE(f.prompts->at(0).text, BrokeDownText());
        QVERIFY(status.count() >= 1);
        QVERIFY(f.shutdowns.isEmpty());
        QCOMPARE(f.client().ProcessId(), qint64(0));

        QVERIFY(StartAndListen(true));
        QVERIFY(f.client().ProcessId() != 0 && f.client().ProcessId() != pid);
        QCOMPARE(f.state(), 2);
        f.control->PauseBackUp();
        QTRY_COMPARE(f.state(), 3);
    }

    // A program that cannot start is reported, and a start after it has been installed works.
    void failedStartIsReportedAndALaterStartStarts()
    {
        QVERIFY(QFile::remove(f.orbekPath()));
        f.control->StartBackUp(true);
        QCOMPARE(f.state(), 0);
        QCOMPARE(f.client().ProcessId(), qint64(0));
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).title, BackupLinkFixture::tr("System.Prompt"));
        QCOMPARE(f.prompts->at(0).text, BackupLinkFixture::tr("Tip.Start backup error!"));
        QVERIFY(!f.client().SendPause());

        QVERIFY(f.installOrbek());
        QVERIFY(StartAndListen(true));
        QCOMPARE(f.state(), 2);
        f.control->PauseBackUp();
        QTRY_COMPARE(f.state(), 3);
    }

    // Timed recording that the program stops by itself reaches the operator: the record folder
    // is a real file system made here with less room than the program keeps free, the plan's
    // camera is on a device that never answers, and the program, inside its section, stops for
    // want of room at once. The client shows the disk-space message, once; the program keeps
    // running and answers. When the file system grows, the program goes on by itself: the
    // disk-space box is closed and the corner notice says that recording goes on.
    void timedRecordingStoppedForSpaceIsTold()
    {
        const QString records = f.tree->path(QStringLiteral("rec"));
        QVERIFY(QDir().mkpath(records));
        if (::mount("tmpfs", records.toUtf8().constData(), "tmpfs", 0, "size=512k,mode=0700") != 0)
            QSKIP("a file system cannot be mounted here (not root)");
        auto unmount = qScopeGuard([&] { ::umount2(records.toUtf8().constData(), MNT_DETACH); });

        const QString sdk = f.tree->binDir() + QStringLiteral("/SDK");
        QVERIFY(QDir().mkpath(sdk));
        for (const QString &file : ProgramSdkFiles())
            QVERIFY2(
                QFile::copy(BuiltSdkDir() + QLatin1Char('/') + file, sdk + QLatin1Char('/') + file),
                qPrintable(file));
        XMLDeviceInfo list;
        list.SetFullRecords(true);
        const QString admin = f.tree->userDir() + QStringLiteral("/admin");
        QVERIFY(QDir().mkpath(admin));
        list.LoadFile((admin + QStringLiteral("/data.xml")).toUtf8().constData());
        DEVICE_INFO device;
        device.ID = 1;
        qstrncpy(device.DevName, "Yard", sizeof device.DevName);
        qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
        device.Port = BackupLinkFixture::freePort(); // nobody listens there
        device.DevFac = kProgramSdkFac;
        QVERIFY(list.AddDevice(&device));
        QCOMPARE(list.SaveFile(), 0);
        QVERIFY(f.tree->writeFile(QStringLiteral("User/admin/Config.ini"),
                                  "[Storage]\nBackupRecordPath=" + records.toUtf8() +
                                      "\nMiniLimitSpace=1\n"));
        QVERIFY(f.tree->writeFile(
            QStringLiteral("User/admin/backup.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Maininfo Name=\"\" "
            "PacketTime=\"15\" Cover=\"0\" Reservetime=\"5\" Linkpackettime=\"1\" /><ChannelS>"
            "<Channel DevID=\"1\" ChannelNo=\"0\" Name=\"Channel0\" channeltype=\"2\" />"
            "</ChannelS></BackupManager>\n"));
        QByteArray weeks;
        for (int day = 0; day < 7; ++day)
            weeks += "<Week WeekNo=\"" + QByteArray::number(day) +
                     "\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"86400\" /></Week>";
        QVERIFY(f.tree->writeFile(
            QStringLiteral("User/admin/backupPeriod.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<BackupManager><Weeks>" + weeks +
                "</Weeks></BackupManager>\n"));

        QVERIFY(StartAndListen(true));
        // The program tells a stop for room once it has lasted its grace.
        QTRY_COMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).kind, PromptInfo);
        QCOMPARE(f.prompts->at(0).title, BackupLinkFixture::tr("System.Prompt"));
        QCOMPARE(f.prompts->at(0).text,
                 BackupLinkFixture::tr("Tip.There is no enough disk space!"));
        QVERIFY2(f.log().contains("overwriting is off: recording stopped until there is room"),
                 qPrintable(f.log()));
        QTest::qWait(1500); // the program looks once a second: it does not say it again
        QCOMPARE(f.prompts->count(), 1);
        QVERIFY(f.prompts->withdrawn().isEmpty());

        QSignalSpy shown(f.control.get(), &CBackUpControl::sig_showTipMessage);
        QCOMPARE(::mount("tmpfs", records.toUtf8().constData(), "tmpfs", MS_REMOUNT,
                         "size=4m,mode=0700"),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->withdrawn().size(), 1, 10000);
        QCOMPARE(f.prompts->withdrawn().at(0).text,
                 BackupLinkFixture::tr("Tip.There is no enough disk space!"));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toString(),
                 BackupLinkFixture::tr(
                     "Tip.Backup recording goes on: there is room on the disk again."));
        QVERIFY2(f.log().contains("there is room again in " + records + ": recording goes on"),
                 qPrintable(f.log()));
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.state(), 2);
        f.control->PauseBackUp();
        QTRY_COMPARE(f.state(), 3);
    }

    void programNoticesReachTheOperator_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines"); // %1: the camera's device id
        QTest::addColumn<QStringList>("prompts");     // language keys
        QTest::addColumn<QStringList>("withdrawn");   // language keys
        QTest::addColumn<QStringList>("tips");        // language keys
        const QString noSpace = QStringLiteral("Tip.There is no enough disk space!");
        const QString room = QStringLiteral("Tip.Backup recording goes on: there is room on the "
                                            "disk again.");
        const QString locked =
            QStringLiteral("Tip.The backup program did not record: AVI files cannot keep the "
                           "decode password this stream waits for. Record h264 files (System "
                           "page).");
        QTest::newRow("a camera waiting for its decode password")
            << QList<QByteArray>{"orbek::notice::streamlocked %1 1"} << QStringList{locked}
            << QStringList{} << QStringList{};
        QTest::newRow("room again: a corner notice")
            << QList<QByteArray>{"orbek::notice::roomagain"} << QStringList{} << QStringList{}
            << QStringList{room};
        QTest::newRow("a stop for room said twice: one prompt")
            << QList<QByteArray>{"orbek::notice::nospace", "orbek::notice::nospace"}
            << QStringList{noSpace} << QStringList{} << QStringList{};
        QTest::newRow("a stop, room again (its box closed), another stop")
            << QList<QByteArray>{"orbek::notice::nospace", "orbek::notice::roomagain",
                                 "orbek::notice::nospace"}
            << QStringList{noSpace, noSpace} << QStringList{noSpace} << QStringList{room};
        const QList<QPair<const char *, QByteArray>> notNotices{
            {"no channel", "orbek::notice::streamlocked %1"},
            {"a word more", "orbek::notice::streamlocked %1 1 1"},
            {"a leading zero", "orbek::notice::streamlocked %1 01"},
            {"a negative device", "orbek::notice::streamlocked -%1 1"},
            {"a channel beyond any device's", "orbek::notice::streamlocked %1 256"},
            {"two spaces", "orbek::notice::streamlocked %1  1"},
            {"a camera named on a notice of none", "orbek::notice::roomagain %1 1"},
            {"a space before", " orbek::notice::nospace"},
            {"a write failure without its folder", "orbek::notice::writefailed %1 1"},
            {"a write failure without its camera", "orbek::notice::writefailed /srv/rec"},
            {"a folder with a line feed", "orbek::notice::writefailed %1 1 /srv%0Arec"},
            {"a folder with a direction mark", "orbek::notice::writefailed %1 1 /srv%E2%80%AErec"},
            {"a folder that is not UTF-8", "orbek::notice::writefailed %1 1 /srv%FFrec"},
            {"a folder encoded otherwise", "orbek::notice::writefailed %1 1 %2Fsrv%2Frec"},
            {"a bad escape", "orbek::notice::writefailed %1 1 /srv%zzrec"},
            {"a cut-short recording without its camera", "orbek::notice::cutshort"},
            {"a disk gone without its folder", "orbek::notice::diskgone %1 1"},
            {"a disk gone without its camera", "orbek::notice::diskgone /srv/rec"},
            {"a disk back with a camera", "orbek::notice::diskback %1 1 /srv/rec"},
            {"a disk back without its folder", "orbek::notice::diskback"},
            {"a disk back with a folder holding a paragraph separator",
             "orbek::notice::diskback /srv%E2%80%A9rec"},
            {"a camera writing again without its folder", "orbek::notice::writesagain %1 1"},
            {"a camera writing again with a space in its folder",
             "orbek::notice::writesagain %1 1 /srv rec"},
            {"a word run on", "orbek::notice::diskbackk /srv/rec"},
            {"a word in capitals", "ORBEK::NOTICE::DISKBACK /srv/rec"},
            {"a tab for a space", "orbek::notice::diskback\t/srv/rec"}};
        for (const auto &[what, line] : notNotices)
            QTest::addRow("not a notice: %s", what)
                << QList<QByteArray>{line} << QStringList{} << QStringList{} << QStringList{};
    }

    // What the program says without being asked reaches the operator: a stop for room in a box
    // that does not hold up the client, one for one stop however often it is said until recording
    // goes on, and closed when recording goes on, which a corner notice says; a camera left out
    // because its stream waits for its decode password as a prompt that names it as its live
    // window is titled. Only a line that is exactly a notice is one. A stand-in program writes the
    // lines, then a write failure whose box comes last.
    void programNoticesReachTheOperator()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QStringList, prompts);
        QFETCH(QStringList, withdrawn);
        QFETCH(QStringList, tips);
        auto release = qScopeGuard([] { CDataCenter::ReleaseInstance(); });
        QSignalSpy shown(f.control.get(), &CBackUpControl::sig_showTipMessage);
        StandInSays(lines);
        if (QTest::currentTestFailed())
            return;
        const auto translated = [](const QStringList &keys) {
            QStringList texts;
            for (const QString &key : keys) {
                const QString text = CInitLanguage::GetInstance()->Translate(key);
                texts << text;
            }
            return texts;
        };
        // The camera waiting for its password is named on a line of its own.
        QStringList expected;
        for (const QString &key : prompts)
            expected << CInitLanguage::GetInstance()->Translate(key) +
                            (key.contains(QLatin1String("decode password"))
                                 ? QLatin1Char('\n') + YardTitle(2)
                                 : QString());
        QCOMPARE(Texts(f.prompts->prompts()), expected << WriteFailedText("/srv/rec", {1}));
        QCOMPARE(Texts(f.prompts->withdrawn()), translated(withdrawn));

        QStringList tipTexts;
        for (const QList<QVariant> &tip : shown)
            tipTexts << tip.at(0).toString();
        QStringList expectedTips;
        for (const QString &key : tips) {
            const QString text = CInitLanguage::GetInstance()->Translate(key);
            QVERIFY2(text != key, qPrintable(key)); // English, not the key
            expectedTips << text;
        }
        QCOMPARE(tipTexts, expectedTips);
    }

    // Recordings cut short by a stop for room and recordings ended by a failed write are named
    // as their live windows are titled, in a box that gathers those that come while it is open
    // (a fuller box takes its place). Once recording goes on after the stop, the disk-space box
    // is closed and the box of recordings cut short says that it goes on. The folder of a failed
    // write is shown as the line names it, whatever it holds (after the sentence, so that the
    // box does not take it for markup).
    void programNoticeBoxesNameTheirChannels()
    {
        auto release = qScopeGuard([] { CDataCenter::ReleaseInstance(); });
        QSignalSpy shown(f.control.get(), &CBackUpControl::sig_showTipMessage);
        StandInSays({"orbek::notice::cutshort %1 0", "orbek::notice::cutshort %1 1",
                     "orbek::notice::cutshort %1 1", "orbek::notice::nospace",
                     "orbek::notice::roomagain", "orbek::notice::writefailed %1 2 /srv/b%20%3Cb%3E",
                     "orbek::notice::writefailed %1 3 /srv/b%20%3Cb%3E"});
        if (QTest::currentTestFailed())
            return;
        const QString noSpace = BackupLinkFixture::tr("Tip.There is no enough disk space!");
        const QString folder = QStringLiteral("/srv/b <b>");
        // A channel named again while its box is open changes nothing; a failed write in another
        // folder has a box of its own.
        QCOMPARE(Texts(f.prompts->prompts()),
                 (QStringList{CutShortText({1}, false), CutShortText({1, 2}, false), noSpace,
                              CutShortText({1, 2}, true), WriteFailedText(folder, {3}),
                              WriteFailedText(folder, {3, 4}), WriteFailedText("/srv/rec", {1})}));
        // Each box that a fuller one replaced, and the disk-space box once room came back.
        QCOMPARE(Texts(f.prompts->withdrawn()),
                 (QStringList{CutShortText({1}, false), noSpace, CutShortText({1, 2}, false),
                              WriteFailedText(folder, {3})}));
        QCOMPARE(shown.size(), 1);
    }

    void programNoticeBoxesFollowTheProgram_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines"); // %1, @2: the two devices' ids
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QStringList>("withdrawn");
        QTest::addColumn<QStringList>("tips");
        const QString noSpace = BackupLinkFixture::tr("Tip.There is no enough disk space!");
        QTest::newRow("cameras that write again leave the box; the last closes it, told")
            << QList<QByteArray>{"orbek::notice::writefailed %1 1 /srv/rec",
                                 "orbek::notice::writefailed %1 2 /srv/rec",
                                 "orbek::notice::writesagain %1 1 /srv/rec",
                                 "orbek::notice::writesagain %1 1 /srv/rec",
                                 "orbek::notice::writesagain %1 2 /srv/rec"}
            << QStringList{WriteFailedText("/srv/rec", {2}), WriteFailedText("/srv/rec", {2, 3}),
                           WriteFailedText("/srv/rec", {3})}
            << QStringList{WriteFailedText("/srv/rec", {2}), WriteFailedText("/srv/rec", {2, 3}),
                           WriteFailedText("/srv/rec", {3})}
            << QStringList{BackupLinkFixture::tr(
                   "Tip.Backup recording goes on: writing into the backup folder works again.")};
        QTest::newRow("a camera writing again into another folder leaves the box as it is")
            << QList<QByteArray>{"orbek::notice::writefailed %1 1 /srv/rec",
                                 "orbek::notice::writesagain %1 1 /srv/other"}
            << QStringList{WriteFailedText("/srv/rec", {2})} << QStringList{} << QStringList{};
        QTest::newRow("channels of one title on two devices are two")
            << QList<QByteArray>{"orbek::notice::writefailed %1 1 /srv/rec",
                                 "orbek::notice::writefailed @2 1 /srv/rec",
                                 "orbek::notice::writefailed @2 1 /srv/rec"}
            << QStringList{WriteFailedText("/srv/rec", {2}), WriteFailedText("/srv/rec", {2, 2})}
            << QStringList{WriteFailedText("/srv/rec", {2})} << QStringList{};
        QTest::newRow("the disk gone: its box takes the disk-space box's place, closed once back")
            << QList<QByteArray>{"orbek::notice::nospace", "orbek::notice::diskgone %1 0 /srv/rec",
                                 "orbek::notice::diskgone %1 1 /srv/rec",
                                 "orbek::notice::diskback /srv/rec"}
            << QStringList{noSpace, DiskGoneText("/srv/rec", {1}), DiskGoneText("/srv/rec", {1, 2})}
            << QStringList{noSpace, DiskGoneText("/srv/rec", {1}), DiskGoneText("/srv/rec", {1, 2})}
            << QStringList{BackupLinkFixture::tr(
                   "Tip.Backup recording goes on: the disk of the backup folder is back.")};
    }

    // The boxes follow what the program says after them: a camera that writes again leaves the
    // box of failed writes (its folder's), which closes with a corner notice once none is left;
    // a box names each camera by device and channel, so two channels titled alike are two; the
    // box of a disk gone replaces the disk-space box and closes, with a corner notice, once the
    // disk is back.
    void programNoticeBoxesFollowTheProgram()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QStringList, prompts);
        QFETCH(QStringList, withdrawn);
        QFETCH(QStringList, tips);
        auto release = qScopeGuard([] { CDataCenter::ReleaseInstance(); });
        QSignalSpy shown(f.control.get(), &CBackUpControl::sig_showTipMessage);
        StandInTells(lines, AddCameras(2));
        if (QTest::currentTestFailed())
            return;
        QStringList seen = Texts(f.prompts->prompts());
        seen.removeLast(); // the stand-in's last word
        QCOMPARE(seen, prompts);
        QCOMPARE(Texts(f.prompts->withdrawn()), withdrawn);
        QStringList tipTexts;
        for (const QList<QVariant> &tip : shown)
            tipTexts << tip.at(0).toString();
        QCOMPARE(tipTexts, tips);
    }

    // A device whose name holds a direction override, a line separator and an escape: in the
    // boxes that name its channels the client's own sentences keep their lines and their order,
    // and the name stays on the one line of its channel.
    void namesFromADeviceCannotRewriteABox()
    {
        auto release = qScopeGuard([] { CDataCenter::ReleaseInstance(); });
        const QString forged = QStringLiteral("Gate\u202E Camera\u2028Backup recording goes "
                                              "on\x1b");
        StandInTells({"orbek::notice::cutshort %1 0", "orbek::notice::cutshort %1 1",
                      "orbek::notice::writefailed %1 2 /srv/rec"},
                     AddCameras(1, forged));
        if (QTest::currentTestFailed())
            return;
        const QStringList prompts = Texts(f.prompts->prompts());
        const QString cutShort = prompts.at(1);
        const QString writeFailed = prompts.at(2);
        const QString room =
            BackupLinkFixture::tr("Tip.Recording goes on by itself when there is room again.");
        for (const QString &box : {cutShort, writeFailed}) {
            QVERIFY(!box.contains(QChar(0x2028)) && !box.contains(QChar(0x1b)));
            // Each name is closed in on itself: its override cannot reach past its line.
            for (const QString &line : box.split(QLatin1Char('\n')))
                QCOMPARE(line.count(QChar(0x2068)), line.count(QChar(0x2069)));
        }
        const QStringList lines = cutShort.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5); // the sentence, two channels, a blank line, the last sentence
        QCOMPARE(lines.first(), BackupLinkFixture::tr("Tip.Backup recording stopped for want of "
                                                      "disk space, so these recordings were cut "
                                                      "short:"));
        QVERIFY(lines.at(1).startsWith(QChar(0x2068)) && lines.at(1).endsWith(QChar(0x2069)));
        QVERIFY(lines.at(1).contains(QStringLiteral("Channel1")));
        QVERIFY(lines.at(2).contains(QStringLiteral("Channel2")));
        QCOMPARE(lines.last(), room);
        const QStringList failed = writeFailed.split(QLatin1Char('\n'));
        QCOMPARE(failed.size(), 5); // sentence, folder, blank, sentence, the channel
        QCOMPARE(failed.at(1), QStringLiteral("/srv/rec"));
        QVERIFY(failed.last().contains(QStringLiteral("Channel3")));
    }

    // A program that ended left its disk-space box open; the next one says that recording stopped
    // for room again, then that it goes on: one box stands, and it goes when there is room.
    // The box of a program that ended unasked says how backup recording comes back.
    void diskSpaceBoxOfAnEndedProgramGoesWithRoom()
    {
        auto release = qScopeGuard([] { CDataCenter::ReleaseInstance(); });
        const QList<long> ids = AddCameras(1);
        const QString noSpace = BackupLinkFixture::tr("Tip.There is no enough disk space!");
        StandInTells({"orbek::notice::nospace"}, ids, true);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(f.prompts->count(), 2);
        QStringList seen = Texts(f.prompts->prompts());
        seen.sort();
        QStringList expected{noSpace, BrokeDownText()};
        expected.sort();
        QCOMPARE(seen, expected);
        StandInTells({"orbek::notice::nospace", "orbek::notice::roomagain"}, ids);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.prompts->count(), 3); // no second disk-space box, then the last word
        QCOMPARE(Texts(f.prompts->withdrawn()), QStringList{noSpace});
    }

    void programOutputNeverHoldsUpTheClient_data()
    {
        QTest::addColumn<QString>("output"); // what the client's standard output is
        QTest::newRow("closed") << "closed";
        QTest::newRow("a pipe nobody reads any more (broken)") << "broken";
        QTest::newRow("a pipe nobody reads, full") << "full";
    }

    // The program's lines that are not notices never reach the client's own standard output,
    // whatever it is: a closed one, a broken pipe (which would end the client with SIGPIPE, as
    // the environment's default has it) or a full pipe (which would block the GUI thread). The
    // client lives and the notice after a flood of such lines is shown.
    void programOutputNeverHoldsUpTheClient()
    {
        QFETCH(QString, output);
        auto release = qScopeGuard([] { CDataCenter::ReleaseInstance(); });
        const QList<long> ids = AddCameras(1);
        // QtTest writes its messages to the standard output too: silent while it is taken away.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        QVERIFY(saved >= 0);
        int pipeEnds[2] = {-1, -1};
        std::atomic<bool> stop{false};
        std::atomic<bool> drained{false};
        std::thread unblocker;
        const auto oldPipe = std::signal(SIGPIPE, SIG_DFL);
        auto restore = qScopeGuard([&] {
            stop = true;
            if (unblocker.joinable())
                unblocker.join();
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
            for (int end : pipeEnds)
                if (end >= 0)
                    ::close(end);
            std::signal(SIGPIPE, oldPipe);
            qInstallMessageHandler(previous);
        });
        if (output == QLatin1String("closed")) {
            // Writes fail there as on a closed descriptor (EBADF); closing it for real would let
            // the next file the test opens take its number.
            const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            QVERIFY(readOnly >= 0);
            QVERIFY(::dup2(readOnly, STDOUT_FILENO) == STDOUT_FILENO);
            ::close(readOnly);
        } else {
            QCOMPARE(::pipe(pipeEnds), 0);
            if (output == QLatin1String("full")) {
                // Filled to the last byte; a write would then wait for a reader.
                ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
                const QByteArray chunk(4096, 'x');
                while (::write(pipeEnds[1], chunk.constData(), size_t(chunk.size())) > 0) {
                }
                ::fcntl(pipeEnds[1], F_SETFL, 0);
                // A client that blocks is let go after a while, so that the test ends and fails.
                unblocker = std::thread([&] {
                    for (int i = 0; i < 600 && !stop; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (stop)
                        return;
                    drained = true;
                    char sink[65536];
                    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
                    while (!stop)
                        if (::read(pipeEnds[0], sink, sizeof sink) <= 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                });
            } else {
                ::close(pipeEnds[0]);
                pipeEnds[0] = -1;
            }
            QVERIFY(::dup2(pipeEnds[1], STDOUT_FILENO) == STDOUT_FILENO);
        }
        QList<QByteArray> chatter;
        for (int i = 0; i < 2000; ++i)
            chatter << "library chatter, line " + QByteArray::number(i) + ": " +
                           QByteArray(60, 'c');
        StandInTells(chatter + QList<QByteArray>{"orbek::notice::nospace"}, ids);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!drained);
        QCOMPARE(Texts(f.prompts->prompts()).first(),
                 BackupLinkFixture::tr("Tip.There is no enough disk space!"));
    }

    // The program beside the client is started even when another "Orbek" comes first on PATH
    // or sits in the current directory.
    void programIsStartedByItsAbsolutePath()
    {
        QTemporaryDir decoyDir;
        QVERIFY(decoyDir.isValid());
        const QString marker = decoyDir.filePath("decoy-ran");
        const QString decoy = decoyDir.filePath("Orbek");
        {
            QFile file(decoy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\nexec sleep 30\n");
        }
        QVERIFY(
            QFile::setPermissions(decoy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        const QString oldCwd = QDir::currentPath();
        qputenv("PATH", decoyDir.path().toUtf8() + ':' + oldPath);
        QDir::setCurrent(decoyDir.path());

        const bool started = StartAndListen(true);
        const qint64 pid = f.client().ProcessId();
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCwd);

        QVERIFY(started);
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
                 QFileInfo(f.orbekPath()).canonicalFilePath());
        QVERIFY(!QFile::exists(marker));
    }
};

QTEST_MAIN(TestClient)
#include "tst_client.moc"
