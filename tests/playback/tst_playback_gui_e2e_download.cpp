// Downloads as a user makes them, with the program's own main window and device logic and a
// simulated recorder on loopback: today searched on a channel, two rows of the result table
// ticked and downloaded, the queue fetches them one after the other into the download folder,
// and each file holds exactly the bytes of the device's recording, as long as the recording; and
// "Play" on a row plays its recording from its start. Pictures searched with the type "All" are
// pictures: they download as the device's JPEGs named ".jpg", and "Play" hands the desktop the
// picture, fetched into the download folder, where it stays after the program has ended. A
// download folder with no room left for the next recording: the first download completes, the
// ones after it fail, each row saying that the disk is full, and the log naming the cause and the
// file; nothing unfinished is left. A download folder that takes no new file (a plain file in its
// place, a read-only disk, a disk with no room for one more file): each download is refused at
// its start, again when downloaded again, and its row says why. A download whose start the
// device does not answer (it takes no new connection for a while) waits, tried again after
// growing waits, and outlasts 10 s of it; held back for good, it fails after a few minutes of
// tries, saying so; one the device refuses (it no longer has the recording) fails at once, saying
// so. A program under a file size limit smaller than a recording lives on past the download's
// failed write, whose row says that the download folder cannot be written to.
#include "E2eProgram.h"
#include "OpenUrlRecorder.h"
#include "PrivateMounts.h"
#include "PromptRecorder.h"

#include "Lumsel.h"
#include "StreamFormat.h"
#include "kestrin_wire.h"
#include "controllers/PlaybackHandle.h"
#include "playback/OpratingCell.h"

#include "app/Clock.h"
#include "app/CrashDump.h"
#include "app/GlobalContext.h"
#include "app/PlaybackRegistry.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/RTMonitorOption.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/DownloadList.h"
#include "playback/DownloadListItem.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <csignal>
#include <optional>

#include <sys/mount.h>
#include <sys/resource.h>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

// Bytes a file of this size takes on a tmpfs: whole pages.
qint64 Pages(qint64 bytes)
{
    constexpr qint64 kPage = 4096;
    return (bytes + kPage - 1) / kPage * kPage;
}

// The video frames of a downloaded recording (the stream format), and the times of the first
// and the last.
int CountFrames(const QByteArray &bytes, qint64 *first, qint64 *last)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    int frames = 0;
    for (size_t at = 0; at < size;) {
        const streamformat::ParsedBlock b = streamformat::ParseBlock(data + at, size - at);
        if (b.consumed == 0)
            return -1;
        if (b.status == streamformat::ParseStatus::kFrame) {
            if (frames++ == 0)
                *first = b.frame.seconds;
            *last = b.frame.seconds;
        }
        at += b.consumed;
    }
    return frames;
}

// Set in the copy of this program that runs one test function in a process of its own.
constexpr const char *kChildVariable = "CORVANE_TEST_DOWNLOAD_CHILD";

// Runs the test function now running again in a copy of this program, its output going to ours:
// empty when it passed there, else what went wrong.
QString RunTestInChild()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromUtf8(QTest::currentTestFunction())});
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1))
        return QStringLiteral("the copy of the test did not run");
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the copy of the test died of signal %1").arg(child.exitCode());
    if (child.exitCode() != 0)
        return QStringLiteral("the test failed in its copy (its output above)");
    return QString();
}

// A limit to the size of every file this process writes (as `ulimit -f` sets it), until it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(bytes);
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// The downloads the device was asked to open.
int DownloadOpens(const devsim::Simulator &sim, int device)
{
    int n = 0;
    for (const devsim::Received &r : sim.ReceivedMessages(device))
        n += r.type == uint16_t(kestrin::Msg::MediaOpen) && r.command == kestrin::kMediaDownload;
    return n;
}

// The download queue's clock here: the system's, which the test moves on at once past the waits
// between the queue's tries (everything else keeps the system clock).
class SkippingClock : public IClock
{
public:
    qint64 NowMSecsSinceEpoch() const override
    {
        return Clock().NowMSecsSinceEpoch() + m_skipped.load();
    }
    qint64 MonotonicMSecs() const override { return Clock().MonotonicMSecs() + m_skipped.load(); }
    void Skip(int seconds) { m_skipped += qint64(seconds) * 1000; }

private:
    std::atomic<qint64> m_skipped{0};
};

// A recorder with today's recordings cut into one-minute files: small downloads.
devsim::DeviceSpec ArchiveRecorder()
{
    devsim::DeviceSpec recorder;
    recorder.name = "Archive Recorder";
    recorder.recordDays = 1;
    recorder.recordFrom = QDate::currentDate().toString(Qt::ISODate).toStdString();
    recorder.recordSegmentMinutes = 1;
    return recorder;
}

} // namespace

class TestPlaybackE2eDownload : public QObject
{
    Q_OBJECT

    // The playback window opened from the main window's tab, the simulated device's channel 1
    // ticked, today chosen, recordings or pictures of type "All", Search: the result table is
    // up with at least two rows.
    // Points the program's download folder at a folder of its tree (made when a download needs
    // it) and sets the record format (0 h264, 1 AVI); the folder's path.
    static QString UseDownloadFolder(E2eProgram &program, const char *name, int recordFormat = 0)
    {
        const QString folder = program.Tree().path(name);
        program.Store()->EditSystemSettings([&folder, recordFormat](SYSTEM_SETTINGS &s) {
            s.storage.deviceRecordPath = folder;
            s.storage.recordFormat = recordFormat;
        });
        return folder;
    }

    void SearchToday(E2eProgram &program, int simDevice, bool pictures, CPlayBackDlg **dlgOut,
                     CSearchResultFrame **frameOut)
    {
        RegisterPlaybackPages();
        QVERIFY(program.Show(QSize(1046, 772)));
        CMainWidget *window = program.Window();
        const long id = program.AddDevice(simDevice);
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);

        auto *playbackButton = window->findChild<QToolButton *>(QStringLiteral("tabpage_PlayBack"));
        QVERIFY(playbackButton);
        QTest::mouseClick(playbackButton, Qt::LeftButton);
        QTRY_VERIFY(window->Page(PAGE_PLAYBACK) && window->Page(PAGE_PLAYBACK)->isVisible());
        auto *dlg = qobject_cast<CPlayBackDlg *>(window->Page(PAGE_PLAYBACK));
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        CDevRecordSearchWidget *search = dlg->DeviceSearchPage();

        QTRY_VERIFY_WITH_TIMEOUT(search->ChannelBox(id, 0), kWaitMs);
        QCheckBox *box = search->ChannelBox(id, 0);
        search->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree"))
            ->scrollToItem(search->ChannelNode(id, 0));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QTRY_COMPARE(search->CheckedChannels().size(), 1);
        search->findChild<QCalendarWidget *>(QStringLiteral("m_calendar"))
            ->setSelectedDate(QDate::currentDate());
        if (pictures) {
            auto *radio = search->findChild<QRadioButton *>(QStringLiteral("m_radioPicture"));
            QVERIFY(radio);
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
            QVERIFY(radio->isChecked());
        }
        auto *types = search->findChild<QComboBox *>(QStringLiteral("m_cmbsearchtype"));
        QVERIFY(types);
        QCOMPARE(types->currentIndex(), 0);
        QCOMPARE(types->currentText(),
                 CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Record All")));
        QTest::mouseClick(search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch")),
                          Qt::LeftButton);
        CSearchResultFrame *frame = dlg->ResultFrame();
        QTableWidget *table = frame->TableWidget();
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() >= 2 && frame->RowEntry(0), kWaitMs);
        if (!frame->isVisible())
            QTest::mouseClick(
                search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearchResult")),
                Qt::LeftButton);
        QTRY_VERIFY(frame->isVisible());
        *dlgOut = dlg;
        *frameOut = frame;
    }

private slots:
    void userDownloadsTwoRecordings()
    {
        E2eProgram program;
        PromptRecorder prompts(1);

        devsim::DeviceSpec spec;
        spec.name = "Archive Recorder";
        spec.recordDays = 1;
        spec.recordFrom = QDate::currentDate().toString(Qt::ISODate).toStdString();
        spec.recordSegmentMinutes = 1; // minutes of video: quick to make and to fetch
        QVERIFY(program.Start({spec}));
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        const QString folder = UseDownloadFolder(program, "Downloads/today");

        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, simDevice, false, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        QTableWidget *table = frame->TableWidget();

        // Rows 1 and 2 ticked, "Download selected".
        QStringList names;
        for (int row = 0; row < 2; ++row) {
            QTableWidgetItem *item = table->item(row, 0);
            const QRect rect = table->visualItemRect(item);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              QPoint(rect.left() + 10, rect.center().y()));
            QCOMPARE(item->checkState(), Qt::Checked);
            names << QString::fromUtf8(frame->RowEntry(row)->fileName);
        }
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QStringLiteral("m_btnDownLoad")),
                          Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);

        // The download list page shows the queue; both rows finish, one after the other.
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(queue->Count(), 2);
        for (int row = 0; row < 2; ++row)
            QTRY_COMPARE_WITH_TIMEOUT(queue->Row(row)->PercentageText(), QStringLiteral("100%"),
                                      kWaitMs);
        for (int row = 0; row < 2; ++row) {
            // 100 % shows with the last block; the end of the download follows as its own event.
            DOWNLOAD_TASK task;
            QTRY_VERIFY_WITH_TIMEOUT(queue->TaskOfRow(row, &task) &&
                                         task.state == int(DOWNLOAD_TASK::STATE_DONE),
                                     kWaitMs);
            QVERIFY(!queue->Row(row)->PauseButton()->isEnabled());
            const QString file =
                QDir(folder).absoluteFilePath(CDownloadList::MakeFileName(task, nullptr));
            QVERIFY2(QFileInfo(file).fileName().contains(QStringLiteral("_Archive Recorder_1_")),
                     qPrintable(file));
            QFile saved(file);
            QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(file));
            const std::vector<uint8_t> expected =
                sim.RecordingContent(simDevice, names[row].toStdString());
            QVERIFY(!expected.empty());
            const QByteArray bytes = saved.readAll();
            QCOMPARE(bytes.size(), qsizetype(expected.size()));
            QVERIFY(std::equal(expected.begin(), expected.end(),
                               reinterpret_cast<const uint8_t *>(bytes.constData())));
            // As long as the recording: a picture every 25th of a second from its first second to
            // its last.
            const RECORD_FILE_INFO *entry = frame->RowEntry(row);
            qint64 first = 0, last = 0;
            QCOMPARE(CountFrames(bytes, &first, &last),
                     int(entry->endTime - entry->startTime + 1) * 25);
            QCOMPARE(first, qint64(entry->startTime));
            QCOMPARE(last, qint64(entry->endTime));
        }

        // "Play" on the first row plays its recording from its start: the window shows the
        // recorded time of its first second, then the time runs on.
        const qint64 start = frame->RowEntry(0)->startTime;
        auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(0, 2));
        QVERIFY(cell);
        QElapsedTimer sincePlay;
        sincePlay.start();
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QWidget *picture = dlg->Grid()->Window(0);
        const QSize size(spec.mainWidth, spec.mainHeight);
        // The first look that sees the recording decides. It may come seconds in (a grab under a
        // sanitizer on a loaded machine takes that long), so the playback may have gone on from
        // its start by the seconds since the click; one from the middle of the minute would be
        // further on.
        qint64 firstShown = -1;
        QTRY_VERIFY_WITH_TIMEOUT((firstShown = E2eProgram::ShownTime(picture, size)) >= start,
                                 kWaitMs);
        const qint64 seconds = sincePlay.elapsed() / 1000;
        QVERIFY2(firstShown <= start + 1 + seconds,
                 qPrintable(QStringLiteral("%1 s in, %2 s after the click")
                                .arg(firstShown - start)
                                .arg(seconds)));
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShownTime(picture, size) >= start + 2, kWaitMs);
        CPlaybackHandle::GetInstance()->StopAllWindows();

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }

    // The download folder on a disk of its own (a tmpfs, in a mount namespace of the test's own)
    // with room for the first of three recordings and half the next: the queue fetches the first
    // whole; the second and the third cannot be written, and their rows say that the disk is
    // full, in English; the log names the cause and the file; the folder holds the first
    // recording alone, nothing unfinished.
    void downloadsIntoAFullFolderSaySo()
    {
        RERUN_IN_PRIVATE_MOUNTS();
        E2eProgram program;
        PromptRecorder prompts(1);
        QVERIFY(program.Start({ArchiveRecorder()}));
        const int simDevice = 0;
        const QString folder = UseDownloadFolder(program, "Downloads/small disk");
        QVERIFY(QDir().mkpath(folder));
        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, simDevice, false, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        QTableWidget *table = frame->TableWidget();
        QVERIFY(table->rowCount() >= 3);
        qint64 sizes[3] = {};
        for (int row = 0; row < 3; ++row) {
            sizes[row] =
                qint64(program.Sim()
                           .RecordingContent(simDevice, std::string(frame->RowEntry(row)->fileName))
                           .size());
            QVERIFY(sizes[row] > 64 * 1024);
        }
        const qint64 room = Pages(sizes[0]) + Pages(qMin(sizes[1], sizes[2]) / 2);
        // Gone before the program tree is removed, whatever the end of the test.
        const PrivateTmpfs disk(folder, "size=" + QByteArray::number(room) + ",mode=0755");
        QVERIFY2(disk.isValid(), qPrintable(disk.Error()));
        for (int failing = 0; failing < 2; ++failing)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("^download of session \\d+ stopped at \\d+ of "
                                                  "\\d+ bytes: No space left on device writing ") +
                                   QRegularExpression::escape(QDir(folder).absolutePath()) +
                                   QStringLiteral("/[^/]+\\.h264\\.part$")));

        for (int row = 0; row < 3; ++row) {
            QTableWidgetItem *item = table->item(row, 0);
            const QRect rect = table->visualItemRect(item);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              QPoint(rect.left() + 10, rect.center().y()));
            QCOMPARE(item->checkState(), Qt::Checked);
        }
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QStringLiteral("m_btnDownLoad")),
                          Qt::LeftButton);
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(queue->Count(), 3);
        const QString full = QStringLiteral("Failed: the disk is full");
        QCOMPARE(
            CInitLanguage::GetInstance()->Translate(QStringLiteral("Playback.Failed: disk full")),
            full);
        DOWNLOAD_TASK task;
        QTRY_VERIFY_WITH_TIMEOUT(
            queue->TaskOfRow(0, &task) && task.state == int(DOWNLOAD_TASK::STATE_DONE), kWaitMs);
        QCOMPARE(queue->Row(0)->PercentageText(), QStringLiteral("100%"));
        const QString first = CDownloadList::MakeFileName(task, nullptr);
        for (int row = 1; row < 3; ++row) {
            QTRY_COMPARE_WITH_TIMEOUT(queue->Row(row)->PercentageText(), full, kWaitMs);
            QVERIFY(queue->TaskOfRow(row, &task));
            QCOMPARE(task.state, int(DOWNLOAD_TASK::STATE_FAILED));
            QVERIFY(!queue->Row(row)->PauseButton()->isEnabled());
        }
        // The failed ones were stopped, which takes their unfinished files away: the folder
        // holds the first recording, whole.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                                  QStringList{first}, kWaitMs);
        QFile saved(QDir(folder).absoluteFilePath(first));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.size(), sizes[0]);
        QVERIFY(!queue->IsBusy());
        QCOMPARE(prompts.count(), 1); // "Added to the download list!" only

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }

    // A program running under a file size limit (`ulimit -f`) smaller than a recording: the
    // download's write past the limit fails, and the program lives on; the row says that the
    // download folder cannot be written to, the log names the cause and the file, and nothing
    // unfinished is left. In a copy of the test of its own, where the limit is set and the signal
    // of a write past it has its default action (ending the process), as the program's start-up
    // finds it, until that start-up's own setting: neither may reach the test's process, where
    // the signal set aside would hide a program that dies of it.
    void aDownloadPastTheFileSizeLimitFailsAndTheProgramLives()
    {
        if (!qEnvironmentVariableIsSet(kChildVariable)) {
            const QString failed = RunTestInChild();
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            return;
        }
        std::signal(SIGXFSZ, SIG_DFL);
        IgnoreWriteSignals(); // as the program's start-up does
        E2eProgram program;
        PromptRecorder prompts(1);
        QVERIFY(program.Start({ArchiveRecorder()}));
        const QString text = QStringLiteral("Failed: cannot write to the download folder");
        QCOMPARE(CInitLanguage::GetInstance()->Translate(
                     QStringLiteral("Playback.Failed: folder not writable")),
                 text);
        const QString folder = UseDownloadFolder(program, "Downloads/limited");
        QVERIFY(QDir().mkpath(folder));
        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, 0, false, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        const qint64 size = qint64(
            program.Sim().RecordingContent(0, std::string(frame->RowEntry(0)->fileName)).size());
        QVERIFY(size > 64 * 1024);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^download of session \\d+ stopped at \\d+ of "
                                              "\\d+ bytes: File too large writing ") +
                               QRegularExpression::escape(QDir(folder).absolutePath()) +
                               QStringLiteral("/[^/]+\\.h264\\.part$")));
        const FileSizeLimit limit(size / 2);
        QVERIFY(limit.isSet());

        QTableWidget *table = frame->TableWidget();
        auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(queue->Count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(queue->Row(0)->PercentageText(), text, kWaitMs);
        DOWNLOAD_TASK task;
        QVERIFY(queue->TaskOfRow(0, &task));
        QCOMPARE(task.state, int(DOWNLOAD_TASK::STATE_FAILED));
        QVERIFY(!queue->Row(0)->PauseButton()->isEnabled());
        QTRY_VERIFY(!queue->IsBusy());
        // The failed download was stopped, which takes its unfinished file away.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(),
                                  kWaitMs);

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }

    // A download folder that takes no new file: the download is refused at its start, before
    // the device is asked; its row says why (a disk with no room for one more file is full, any
    // other folder cannot be written to) and the log names the cause and the file. Downloaded
    // again, the recording is refused again and its new row says so too. Nothing is left in the
    // folder.
    void refusedDownloadsSayWhy_data()
    {
        QTest::addColumn<QString>("folder"); // what stands at the download folder's path
        QTest::addColumn<QString>("key");    // of the row's text
        QTest::addColumn<QString>("cause");  // what the log says of it
        const QString notWritten = QStringLiteral("Playback.Failed: folder not writable");
        QTest::newRow("a plain file in place of the folder")
            << "plain file" << notWritten << "Not a directory";
        QTest::newRow("a read-only disk")
            << "read-only disk" << notWritten << "Read-only file system";
        QTest::newRow("no room for one more file") << "no room"
                                                   << "Playback.Failed: disk full"
                                                   << "No space left on device";
    }
    void refusedDownloadsSayWhy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, key);
        QFETCH(QString, cause);
        if (folder != "plain file")
            RERUN_IN_PRIVATE_MOUNTS();
        E2eProgram program;
        PromptRecorder prompts(1);
        QVERIFY(program.Start({ArchiveRecorder()}));
        // As the language of this program reads it (a program made after another one in this
        // process reads the language of the first).
        const QString text = CInitLanguage::GetInstance()->Translate(key);
        if (InPrivateMounts())
            QVERIFY2(text != key, qPrintable(key)); // the first program of its process: English
        const QString downloads = program.Tree().path("Downloads/refused");
        program.Store()->EditSystemSettings([&downloads](SYSTEM_SETTINGS &s) {
            s.storage.deviceRecordPath = downloads;
            s.storage.recordFormat = 0;
        });
        std::optional<PrivateTmpfs> disk;
        if (folder == "plain file") {
            QVERIFY(QDir().mkpath(QFileInfo(downloads).absolutePath()));
            QFile blocker(downloads);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("not a folder");
        } else {
            // A tmpfs has one file (its root) per inode: with one inode it takes no new file.
            disk.emplace(downloads, folder == "no room" ? "size=64k,nr_inodes=1" : "size=64k",
                         folder == "read-only disk" ? MS_RDONLY : 0);
            QVERIFY2(disk->isValid(), qPrintable(disk->Error()));
        }
        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, 0, false, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        const QRegularExpression refusal(
            QStringLiteral("^download refused: cannot make ") +
            QRegularExpression::escape(QDir(downloads).absolutePath()) +
            QStringLiteral("/[^/]+\\.h264\\.part: ") + QRegularExpression::escape(cause) +
            QStringLiteral("$"));
        QTableWidget *table = frame->TableWidget();
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QTRY_VERIFY(queue->isVisible());
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtWarningMsg, refusal);
            // The first row's Download, once and again.
            auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(0, 2));
            QVERIFY(cell);
            if (!frame->isVisible())
                frame->show();
            QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
            QTRY_COMPARE(queue->Count(), attempt + 1);
            QTRY_COMPARE_WITH_TIMEOUT(queue->Row(attempt)->PercentageText(), text, kWaitMs);
            DOWNLOAD_TASK task;
            QVERIFY(queue->TaskOfRow(attempt, &task));
            QCOMPARE(task.state, int(DOWNLOAD_TASK::STATE_FAILED));
            QVERIFY(!queue->Row(attempt)->PauseButton()->isEnabled());
            QTRY_VERIFY(!queue->IsBusy());
        }
        QCOMPARE(queue->Row(0)->PercentageText(), text);
        // Refused before the device was asked: nothing was made, nothing is left.
        if (folder == "plain file") {
            QFile blocker(downloads);
            QVERIFY(blocker.open(QIODevice::ReadOnly));
            QCOMPARE(blocker.readAll(), QByteArray("not a folder"));
        } else {
            QCOMPARE(QDir(downloads).entryList(QDir::Files | QDir::Hidden), QStringList());
        }

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }

    // A download whose start the device refuses: it no longer has the recording (overwritten
    // since the search). The row fails at once, saying that the device refused it, the log says
    // so, and it is not tried again. Nothing unfinished is left.
    void refusedStartFailsAtOnce()
    {
        E2eProgram program;
        PromptRecorder prompts(1);
        QVERIFY(program.Start({ArchiveRecorder()}));
        // As the language of this program reads it (a program made after another one in this
        // process reads the language of the first).
        const QString text = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("Playback.Failed: device refused"));
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        const QString folder = UseDownloadFolder(program, "Downloads/refused");
        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, simDevice, false, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sim.RemoveRecording(simDevice, frame->RowEntry(0)->fileName));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^download refused: the device refused the transfer "
                                              "of session \\d+ \\(channel 0\\) into ") +
                               QRegularExpression::escape(QDir(folder).absolutePath()) +
                               QStringLiteral("/[^/]+\\.h264\\.part$")));

        auto *cell = qobject_cast<COpratingCell *>(frame->TableWidget()->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(queue->Count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(queue->Row(0)->PercentageText(), text, kWaitMs);
        QTest::qWait(2500); // two ticks of the queue: nothing more happens
        DOWNLOAD_TASK task;
        QVERIFY(queue->TaskOfRow(0, &task));
        QCOMPARE(task.state, int(DOWNLOAD_TASK::STATE_FAILED));
        QCOMPARE(queue->Row(0)->PercentageText(), text);
        QCOMPARE(DownloadOpens(sim, simDevice), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }

    // The device stays logged in (online) but takes no new connection, as one does whose
    // connection limit is reached or whose media service restarts: each start meets no answer at
    // once. The row waits, saying when it is tried again, and the log says that the device did
    // not answer; it is not tried again before its time, and each wait is longer than the last
    // (the waits pass on the queue's own clock, which the test moves on; the device is held back
    // in real time). Held back for 10 s, the device then takes connections again: the next try
    // downloads the recording whole. Held back for good: after the sixth start that met no
    // answer, more than two minutes of tries, the row fails, saying that the device did not start
    // the transfer. Nothing unfinished is left.
    void heldBackConnectionsAreOutlasted_data()
    {
        QTest::addColumn<bool>("forGood");
        QTest::newRow("held back for 10 s") << false;
        QTest::newRow("held back for good") << true;
    }
    void heldBackConnectionsAreOutlasted()
    {
        QFETCH(bool, forGood);
        SkippingClock clock; // outlives the program and its queue
        E2eProgram program;
        PromptRecorder prompts(1);
        QVERIFY(program.Start({ArchiveRecorder()}));
        CInitLanguage *language = CInitLanguage::GetInstance();
        // "... trying again in %1 s", as the language of this program reads it (a program made
        // after another one in this process reads the language of the first, and may show the
        // key, which names no time).
        const QString retryText =
            language->Translate(QStringLiteral("Playback.Waiting: device did not start"));
        const bool timeShown = retryText.contains(QLatin1String("%1"));
        QStringList parts = retryText.split(QStringLiteral("%1"));
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        const QRegularExpression waiting(
            QStringLiteral("^") + parts.join(QStringLiteral("(\\d+)")) + QStringLiteral("$"));
        QVERIFY(waiting.isValid());
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        const QString folder = UseDownloadFolder(program, "Downloads/held back");
        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, simDevice, false, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        const std::vector<uint8_t> expected =
            sim.RecordingContent(simDevice, frame->RowEntry(0)->fileName);
        QVERIFY(!expected.empty());
        CDownloadList *queue = dlg->DownloadList();
        queue->SetClock(&clock);

        const int waits[] = {5, 10, 20, 40, 60};
        const int unanswered = forGood ? 6 : 3;
        for (int i = 0; i < unanswered; ++i)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(
                    QStringLiteral("^download not started: the device did not answer the start "
                                   "of session \\d+ \\(channel 0\\) into ") +
                    QRegularExpression::escape(QDir(folder).absolutePath()) +
                    QStringLiteral("/[^/]+\\.h264\\.part$")));
        sim.SetListening(simDevice, false);
        QElapsedTimer heldBack;
        heldBack.start();

        auto *cell = qobject_cast<COpratingCell *>(frame->TableWidget()->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(queue->Count(), 1);
        DOWNLOAD_TASK task;
        for (int n = 1; n <= qMin(unanswered, 5); ++n) {
            QTRY_VERIFY_WITH_TIMEOUT(queue->TaskOfRow(0, &task) && task.unansweredStarts == n &&
                                         task.state == int(DOWNLOAD_TASK::STATE_WAITING),
                                     kWaitMs);
            const QRegularExpressionMatch shown = waiting.match(queue->Row(0)->PercentageText());
            QVERIFY2(shown.hasMatch(), qPrintable(queue->Row(0)->PercentageText()));
            QVERIFY2(!timeShown || (shown.captured(1).toInt() >= 1 &&
                                    shown.captured(1).toInt() <= waits[n - 1]),
                     qPrintable(queue->Row(0)->PercentageText()));
            if (n == 1) {
                // Not before its time: the ticks in between start nothing.
                const int session = task.transferHandle;
                QTest::qWait(2500);
                QVERIFY(queue->TaskOfRow(0, &task));
                QCOMPARE(task.transferHandle, session);
                QCOMPARE(task.unansweredStarts, 1);
                QVERIFY(waiting.match(queue->Row(0)->PercentageText()).hasMatch());
            }
            if (!forGood && n == unanswered) {
                // 10 s of refusal, in real time, outlasted: the row still waits.
                QTest::qWait(int(qMax(qint64(0), 10000 - heldBack.elapsed())));
                QVERIFY(queue->TaskOfRow(0, &task));
                QCOMPARE(task.state, int(DOWNLOAD_TASK::STATE_WAITING));
                sim.SetListening(simDevice, true);
            }
            clock.Skip(waits[n - 1]);
        }

        if (forGood) {
            const QString failed =
                language->Translate(QStringLiteral("Playback.Failed: device did not start"));
            QTRY_COMPARE_WITH_TIMEOUT(queue->Row(0)->PercentageText(), failed, kWaitMs);
            QVERIFY(queue->TaskOfRow(0, &task));
            QCOMPARE(task.state, int(DOWNLOAD_TASK::STATE_FAILED));
            QCOMPARE(task.unansweredStarts, 6);
            QVERIFY(!queue->Row(0)->PauseButton()->isEnabled());
            QVERIFY(!queue->IsBusy());
            QCOMPARE(DownloadOpens(sim, simDevice), 0);
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(queue->TaskOfRow(0, &task) &&
                                         task.state == int(DOWNLOAD_TASK::STATE_DONE),
                                     kWaitMs);
            QCOMPARE(queue->Row(0)->PercentageText(), QStringLiteral("100%"));
            // The tries before never reached the device.
            QCOMPARE(DownloadOpens(sim, simDevice), 1);
            const QString file = CDownloadList::MakeFileName(task, nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                                      QStringList{file}, kWaitMs);
            QFile saved(QDir(folder).absoluteFilePath(file));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            const QByteArray bytes = saved.readAll();
            QCOMPARE(bytes.size(), qsizetype(expected.size()));
            QVERIFY(std::equal(expected.begin(), expected.end(),
                               reinterpret_cast<const uint8_t *>(bytes.constData())));
        }

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }

    // Pictures searched with the type "All" (which asks the device for every picture): each row
    // is a picture. Downloaded, it is the device's JPEG under a ".jpg" name; "Play" fetches it
    // into the download folder (never the program's folder), each time under a name of its own,
    // and hands it to the desktop.
    void picturesOfTypeAllArePictures()
    {
        E2eProgram program;
        PromptRecorder prompts(1);
        OpenUrlRecorder opened;

        devsim::DeviceSpec spec;
        spec.name = "Archive Recorder";
        spec.recordDays = 1;
        spec.recordFrom = QDate::currentDate().toString(Qt::ISODate).toStdString();
        spec.recordSegmentMinutes = 1;
        QVERIFY(program.Start({spec}));
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        // AVI asked for recordings: a picture stays a JPEG.
        const QString folder = UseDownloadFolder(program, "Downloads/pictures", 1);

        CPlayBackDlg *dlg = nullptr;
        CSearchResultFrame *frame = nullptr;
        SearchToday(program, simDevice, true, &dlg, &frame);
        if (QTest::currentTestFailed())
            return;
        QTableWidget *table = frame->TableWidget();
        for (int row = 0; row < table->rowCount(); ++row) {
            const RECORD_FILE_INFO *entry = frame->RowEntry(row);
            QVERIFY(entry);
            QCOMPARE(int(entry->pictureFlag), 1);
            QVERIFY2(entry->recordType > 10, qPrintable(QString::number(entry->recordType)));
        }
        auto jpeg = [&sim, simDevice](const QString &name) {
            const std::vector<uint8_t> bytes = sim.RecordingContent(simDevice, name.toStdString());
            return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                              qsizetype(bytes.size()));
        };

        // Row 1 downloaded: a JPEG named ".jpg", the device's bytes.
        const QString name = QString::fromUtf8(frame->RowEntry(0)->fileName);
        const QByteArray expected = jpeg(name);
        QVERIFY(expected.startsWith("\xff\xd8"));
        auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QCOMPARE(queue->Count(), 1);
        DOWNLOAD_TASK task;
        QTRY_VERIFY_WITH_TIMEOUT(
            queue->TaskOfRow(0, &task) && task.state == int(DOWNLOAD_TASK::STATE_DONE), kWaitMs);
        const QString file =
            QDir(folder).absoluteFilePath(CDownloadList::MakeFileName(task, nullptr));
        QVERIFY2(file.endsWith(QStringLiteral(".jpg")), qPrintable(file));
        QFile saved(file);
        QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(file));
        QCOMPARE(saved.readAll(), expected);

        // "Play" on row 2: the desktop is handed the picture, a JPEG in the download folder.
        const QByteArray second = jpeg(QString::fromUtf8(frame->RowEntry(1)->fileName));
        cell = qobject_cast<COpratingCell *>(table->cellWidget(1, 2));
        QVERIFY(cell);
        if (!frame->isVisible())
            frame->show();
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened.Urls().size(), 1, kWaitMs);
        const QString shown = opened.Urls().at(0).toLocalFile();
        QCOMPARE(QFileInfo(shown).absolutePath(), QDir(folder).absolutePath());
        QVERIFY2(shown.endsWith(QStringLiteral(".jpg")), qPrintable(shown));
        QVERIFY(!QFileInfo::exists(program.Tree().path("bin/tmp.jpg")));
        QFile picture(shown);
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(shown));
        QCOMPARE(picture.readAll(), second);
        QVERIFY(QImage::fromData(second).width() > 0);

        // A desktop with no program that opens it: the window says so, and where the picture is.
        {
            OpenUrlRecorder refused(false);
            const int before = prompts.count();
            QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(refused.Urls().size(), 1, kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(prompts.count(), before + 1, kWaitMs);
            const QString kept = refused.Urls().at(0).toLocalFile();
            QVERIFY2(kept != shown, qPrintable(kept)); // the first one shown stays as it is
            QCOMPARE(QFileInfo(kept).absolutePath(), QDir(folder).absolutePath());
            QCOMPARE(prompts.at(before).text,
                     CInitLanguage::GetInstance()->Translate(
                         QStringLiteral("Tip.The picture could not be opened. It is saved here:")) +
                         QLatin1Char('\n') + QDir::toNativeSeparators(kept));
            QFile keptFile(kept);
            QVERIFY2(keptFile.open(QIODevice::ReadOnly), qPrintable(kept));
            QCOMPARE(keptFile.readAll(), second);
        }

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
        // The fetched pictures stay where the message said they are, and nothing unfinished is
        // left beside them.
        QFile after(shown);
        QVERIFY2(after.open(QIODevice::ReadOnly), qPrintable(shown));
        QCOMPARE(after.readAll(), second);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestPlaybackE2eDownload)
#include "tst_playback_gui_e2e_download.moc"
