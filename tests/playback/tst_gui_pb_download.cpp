// The download queue of the playback window, driven by hand (its tick, and a transfer stand-in
// that hands out session ids as the playback handle does): one transfer at a time from the top,
// rows that wait for their device or for a playback of their channel, the file names in the
// download folder (a name of its own when a complete copy is there), the leftovers of a crash
// removed at start, the progress texts, failures and refused starts saying why (with no part of
// the bar left looking like progress), starts that met no answer tried again after growing waits
// (on a clock the test moves), a start under way saying so, pause, resume and removal, and rows
// that go only after their own handler has returned.
#include "ManualClock.h"
#include "PlaybackFixture.h"

#include "playback/DownloadList.h"
#include "playback/DownloadListItem.h"
#include "widgets/MyToolBox.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace {

struct Start
{
    int session;
    int deviceId;
    int channel;
    QString path;
    size_t files;
};

} // namespace

class TestDownloadQueue : public QObject
{
    Q_OBJECT

private:
    PlaybackFixture f;
    CDownloadList *queue = nullptr;
    QList<Start> starts;
    QList<int> stops;
    int nextSession = 100;
    QString folder;
    std::unique_ptr<ManualClock> clock;

    static QDateTime gateTime() { return QDateTime(QDate(2011, 8, 22), QTime(13, 48)); }

    // A file task of one recording that starts at start (local time), as the result table
    // makes it.
    void add(long device, int channel = 0, const QDateTime &start = gateTime(),
             bool picture = false)
    {
        RECORD_FILE_INFO e{};
        e.deviceId = int32_t(device);
        e.channel = uint8_t(channel);
        e.pictureFlag = picture ? 1 : 0;
        e.startTime = uint32_t(start.toSecsSinceEpoch());
        e.endTime = e.startTime + 600;
        qstrncpy(e.fileName, "rec.h264", sizeof e.fileName);
        auto *task = new DOWNLOAD_TASK;
        task->byFile = true;
        task->deviceId = int(device);
        task->channel = channel;
        task->kind = DOWNLOAD_TASK::KIND_BY_FILE;
        task->files.push_back(e);
        QVERIFY(f.dlg->AddDownloadTask(task));
    }
    // A task of a time span (the transfer logic's other kind of download).
    void addSpan(long device, int channel = 0)
    {
        auto *task = new DOWNLOAD_TASK;
        task->deviceId = int(device);
        task->channel = channel;
        task->start = gateTime().toSecsSinceEpoch();
        task->end = task->start + 600;
        QVERIFY(f.dlg->AddDownloadTask(task));
    }
    long online(const char *name, int fac = 3) { return f.store->AddOnline(name, fac, 7); }
    int state(int row)
    {
        DOWNLOAD_TASK task;
        return queue->TaskOfRow(row, &task) ? task.state : -1;
    }
    CDownloadListItem *row(int n) { return queue->Row(n); }
    // A report of the transfer logic, sent from a thread of its own as the main window's message
    // thread does.
    void progress(int session, int value, int kind = PLAYBACK_EVENT_PROGRESS,
                  int mode = PLAYBACK_MODE_DOWNLOAD_FILE)
    {
        CPlayBackDlg *window = f.dlg.get();
        PlaybackEvent event;
        event.event = kind;
        event.mode = mode;
        event.sessionId = session;
        event.value = value;
        std::thread([window, event] { window->HandlePlaybackEvent(event); }).join();
        QCoreApplication::processEvents();
    }
    // The row's text is shown whole inside the list as the playback window lays it out.
    void shownWhole(int n, const QString &text)
    {
        auto *label = row(n)->findChild<QLabel *>(QStringLiteral("m_lbPercentage"));
        QVERIFY(label);
        QTRY_VERIFY(label->isVisible());
        // Laid out again for the new text.
        QTRY_VERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(text),
                     qPrintable(QString::number(label->width())));
        const QRect shown(label->mapTo(queue->viewport(), QPoint(0, 0)), label->size());
        QVERIFY2(queue->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5 wide")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(queue->viewport()->width())));
    }
    // The grey level of the brightest pixel a button shows (its picture on the row's dark ground).
    static int brightest(QWidget *button)
    {
        const QImage shown = button->grab().toImage();
        int most = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                most = qMax(most, qGray(shown.pixel(x, y)));
        return most;
    }
    // The transfer logic's answer to a start, from the main window's message thread: result, and
    // why a refused download did not start.
    void answerStart(const Start &start, int result, int failure)
    {
        const MODEL_MESSAGE_HEAD request =
            StartPlaybackRequest{start.session, PLAYBACK_MODE_DOWNLOAD_FILE, 0, start.path}
                .Encode();
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        reply.result = result;
        StartPlaybackReply why;
        why.failure = failure;
        msgfields::WriteInto(why, reply);
        CPlayBackDlg *window = f.dlg.get();
        std::thread([window, request, reply] { window->HandleModelReply(request, reply); }).join();
    }
    void report(int session, int state)
    {
        CPlayBackDlg *window = f.dlg.get();
        std::thread([window, session, state] {
            window->FlushDownLoadStatus(session, state, QString());
        }).join();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        queue = f.dlg->DownloadList();
        queue->SetTickEnabled(false);
        clock = std::make_unique<ManualClock>();
        queue->SetClock(clock.get());
        starts.clear();
        stops.clear();
        CDownloadList::Transfer transfer;
        transfer.startFile = [this](Series_Play_Info_t &info, const QString &path) {
            info.sessionId = nextSession++;
            CPlaybackRegistry::GetInstance()->StoreFileSession(info.sessionId, info);
            starts.append(
                Start{info.sessionId, info.deviceId, info.channel, path, info.files.size()});
            return true;
        };
        transfer.startTime = [this](TIME_PLAY_INFO &info, const QString &path) {
            info.sessionId = nextSession++;
            CPlaybackRegistry::GetInstance()->StoreTimeSession(info.sessionId, info);
            starts.append(Start{info.sessionId, info.deviceId, info.channel, path, 0});
            return true;
        };
        transfer.stopFile = [this](int session) {
            stops.append(session);
            return true;
        };
        queue->SetTransfer(transfer);
        folder = f.store->Dir() + QStringLiteral("/downloads/new");
        TestDeviceStore::EditStorage([this](STORAGE_SETTINGS &s) {
            s.deviceRecordPath = folder;
            s.recordFormat = 0;
        });
        // The display area shows the queue while its tool box page is open.
        f.dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
    }
    void cleanup()
    {
        f.tearDown();
        clock.reset();
    }

    void newRowWaits()
    {
        add(online("Gate"));
        QCOMPARE(queue->Count(), 1);
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(row(0)->PercentageText(), QStringLiteral("Waiting"));
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting")); // nothing "Completed" yet
        QCOMPARE(row(0)->CameraText(), QStringLiteral("Gate:1"));
        QCOMPARE(row(0)->StartText(), QStringLiteral("2011.8.22 13:48:0"));
        QCOMPARE(row(0)->EndText(), QStringLiteral("2011.8.22 13:58:0"));
        QVERIFY(!row(0)->PauseButton()->isEnabled());
        QCOMPARE(state(0), 0);
    }

    void progressTexts_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");
        QTest::addColumn<bool>("pauseEnabled");
        QTest::addColumn<int>("state");
        QTest::newRow("52.3") << 523 << "52.3%" << 523 << true << 1;
        QTest::newRow("0.5") << 5 << "0.5%" << 5 << true << 1;
        QTest::newRow("all bytes") << 1000 << "100%" << 1000 << true << 1;
        QTest::newRow("end") << 10000 << "100%" << 1000 << false << 3;
    }
    void progressTexts()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(int, bar);
        QFETCH(bool, pauseEnabled);
        QFETCH(int, state);
        add(online("Gate"));
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        QVERIFY(row(0)->PauseButton()->isEnabled());
        progress(starts[0].session, position);
        QTRY_COMPARE(row(0)->PercentageText(), text);
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Completed: ") + text);
        QCOMPARE(row(0)->ProgressValue(), bar);
        QCOMPARE(row(0)->ProgressMaximum(), 1000);
        QCOMPARE(row(0)->PauseButton()->isEnabled(), pauseEnabled);
        QCOMPARE(this->state(0), state);
        QCOMPARE(stops, state == 3 ? QList<int>{starts[0].session} : QList<int>{});
        QCOMPARE(queue->IsBusy(), state != 3);
    }

    // A transfer the transfer logic reports failed: its row shows it and the queue is free.
    // A failed transfer fails its row, frees the queue and is stopped, whichever its kind: a
    // transfer left running would hold its device channel and its unfinished file. A transfer
    // whose file could not be written says whether the disk was full; one whose connection broke
    // says so. What it had fetched went with it: its bar shows none of it.
    void reportedFailureFailsTheRow_data()
    {
        QTest::addColumn<bool>("byTime");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("by file") << false << int(DOWNLOAD_FAILURE_OTHER) << "Failed";
        QTest::newRow("by time") << true << int(DOWNLOAD_FAILURE_OTHER) << "Failed";
        QTest::newRow("by file, disk full")
            << false << int(DOWNLOAD_FAILURE_DISK_FULL) << "Failed: the disk is full";
        QTest::newRow("by time, disk full")
            << true << int(DOWNLOAD_FAILURE_DISK_FULL) << "Failed: the disk is full";
        QTest::newRow("by file, not written") << false << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
                                              << "Failed: cannot write to the download folder";
        QTest::newRow("by file, connection broke") << false << int(DOWNLOAD_FAILURE_BROKEN)
                                                   << "Failed: the connection to the device broke";
        QTest::newRow("by time, connection broke")
            << true << int(DOWNLOAD_FAILURE_BROKEN) << "Failed: the connection to the device broke";
        // A reason this queue does not know is a failure all the same.
        QTest::newRow("by file, unknown reason") << false << 99 << "Failed";
    }
    void reportedFailureFailsTheRow()
    {
        QFETCH(bool, byTime);
        QFETCH(int, reason);
        QFETCH(QString, text);
        if (byTime)
            addSpan(online("Gate"));
        else
            add(online("Gate"));
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        const int mode = byTime ? PLAYBACK_MODE_DOWNLOAD_TIME : PLAYBACK_MODE_DOWNLOAD_FILE;
        progress(starts[0].session, 400, PLAYBACK_EVENT_PROGRESS, mode);
        QTRY_COMPARE(row(0)->PercentageText(), QStringLiteral("40%"));
        QCOMPARE(row(0)->ProgressValue(), 400);
        const int pauseShown = brightest(row(0)->PauseButton());
        progress(starts[0].session, reason, PLAYBACK_EVENT_FAILED, mode);
        QTRY_COMPARE(row(0)->PercentageText(), text);
        QCOMPARE(row(0)->StatusLine(), text); // a state, with no "Completed:" before it
        QCOMPARE(row(0)->ProgressValue(), 0);
        shownWhole(0, text);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(state(0), 4);
        // Its pause button, which can do nothing now, looks so: greyed, and promising nothing.
        QVERIFY(!row(0)->PauseButton()->isEnabled());
        QVERIFY2(brightest(row(0)->PauseButton()) * 2 < pauseShown,
                 qPrintable(QStringLiteral("%1 after %2")
                                .arg(brightest(row(0)->PauseButton()))
                                .arg(pauseShown)));
        QCOMPARE(row(0)->PauseButton()->toolTip(), QStringLiteral("Nothing to pause"));
        QVERIFY(!queue->IsBusy());
        QList<int> stopped;
        for (const MODEL_MESSAGE_HEAD &m : f.gui->Posted(CMD_STOP_PLAYBACK))
            stopped << StopPlaybackRequest::Decode(m).sessionId;
        QCOMPARE(stopped, QList<int>{starts[0].session});
    }

    // A start the transfer logic refuses (no file can be made for it in the folder, or the
    // device refuses it) fails the row, which says why; the queue does not try it again every
    // second. The same recording downloaded again is refused again, and its row says so too.
    void refusedStartSaysWhy_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("folder not writable") << -9 << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
                                             << "Failed: cannot write to the download folder";
        QTest::newRow("no room for the file")
            << -9 << int(DOWNLOAD_FAILURE_DISK_FULL) << "Failed: the disk is full";
        QTest::newRow("path too long for the device library")
            << -9 << int(DOWNLOAD_FAILURE_PATH_TOO_LONG) << "Failed: the download path is too long";
        QTest::newRow("name taken meanwhile") << -9 << int(DOWNLOAD_FAILURE_OTHER) << "Failed";
        QTest::newRow("device refused")
            << -11 << int(DOWNLOAD_FAILURE_REFUSED) << "Failed: the device refused it";
        QTest::newRow("channel busy") << -10 << int(DOWNLOAD_FAILURE_OTHER) << "Failed";
    }
    void refusedStartSaysWhy()
    {
        QFETCH(int, result);
        QFETCH(int, failure);
        QFETCH(QString, text);
        const long gate = online("Gate");
        add(gate);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0)
                add(gate); // downloaded again
            queue->Tick();
            QCOMPARE(starts.size(), attempt + 1);
            answerStart(starts[attempt], result, failure);
            QTRY_COMPARE(state(attempt), 4);
            QTRY_COMPARE(row(attempt)->PercentageText(), text);
            QCOMPARE(row(attempt)->StatusLine(), text);
            shownWhole(attempt, text);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!row(attempt)->PauseButton()->isEnabled());
            QCOMPARE(row(attempt)->PauseButton()->toolTip(), QStringLiteral("Nothing to pause"));
            QVERIFY(!queue->IsBusy());
            queue->Tick();
            queue->Tick();
            QCOMPARE(starts.size(), attempt + 1);
        }
        // The first row still says why its own start was refused.
        QCOMPARE(row(0)->PercentageText(), text);
    }

    // A start that met no answer of its device (one that takes no new connection for a while)
    // sends its row back to waiting. It is tried again only after a wait, longer after each such
    // start (5, 10, 20, 40 and 60 s), and the row counts down to it; a wait reason such as its
    // device being offline comes first while it holds. Only the sixth such start in a row fails
    // the row, saying that the device did not start the transfer, after more than two minutes of
    // tries; a start the device answered begins the count again, and so does the user's pause and
    // resume (a row paused before its start was answered reads paused, whatever answer comes).
    void unansweredStartsAreTriedAgain_data()
    {
        // To the row's starts: n none, a answered, p the user pauses before the answer (none)
        // comes, and resumes.
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("failed");
        QTest::newRow("five unanswered") << "nnnnn" << false;
        QTest::newRow("six unanswered") << "nnnnnn" << true;
        QTest::newRow("an answered start between") << "nnnnnannnnn" << false;
        QTest::newRow("six unanswered after an answered one") << "nnnnannnnnn" << true;
        QTest::newRow("paused and resumed between") << "nnnnnpnnnnn" << false;
    }
    void unansweredStartsAreTriedAgain()
    {
        QFETCH(QString, answers);
        QFETCH(bool, failed);
        const QString waiting =
            QStringLiteral("Waiting: the device did not start the transfer; trying again in %1 s");
        const int waits[] = {5, 10, 20, 40, 60};
        const long gate = online("Gate");
        add(gate);
        int unanswered = 0;
        qint64 firstUnanswered = -1;
        for (int i = 0; i < answers.size(); ++i) {
            const QChar answer = answers[i];
            queue->Tick();
            QCOMPARE(state(0), 1);
            const int started = int(starts.size());
            if (answer == QLatin1Char('a')) {
                answerStart(starts.last(), 0, DOWNLOAD_FAILURE_OTHER);
                progress(starts.last().session, 100);
                QTRY_COMPARE(row(0)->PercentageText(), QStringLiteral("10%"));
                QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton);
                QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton); // resume
                QCOMPARE(state(0), 0);
                unanswered = 0;
                firstUnanswered = -1;
                continue;
            }
            if (answer == QLatin1Char('p')) {
                QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton);
                QCOMPARE(row(0)->StatusLine(), QStringLiteral("Paused"));
                answerStart(starts.last(), PLAYBACK_START_NO_ANSWER, DOWNLOAD_FAILURE_NO_ANSWER);
                QTest::qWait(20); // the late answer is handled, and changes nothing
                QCOMPARE(state(0), 2);
                QCOMPARE(row(0)->StatusLine(), QStringLiteral("Paused"));
                QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton); // resume
                QCOMPARE(state(0), 0);
                QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting"));
                unanswered = 0;
                firstUnanswered = -1;
                continue;
            }
            answerStart(starts.last(), PLAYBACK_START_NO_ANSWER, DOWNLOAD_FAILURE_NO_ANSWER);
            QTRY_VERIFY(state(0) != 1);
            QVERIFY(!queue->IsBusy());
            if (firstUnanswered < 0)
                firstUnanswered = clock->MonotonicMSecs();
            if (++unanswered == 6)
                break;
            // Not tried again before its time, and the row says how long it still waits.
            const int wait = waits[unanswered - 1];
            QCOMPARE(row(0)->StatusLine(), waiting.arg(wait));
            if (i + 1 == answers.size())
                break;
            clock->advanceSecs(wait - 1);
            queue->Tick();
            QCOMPARE(starts.size(), started);
            QCOMPARE(row(0)->StatusLine(), waiting.arg(1));
            clock->advanceSecs(1);
        }
        if (failed) {
            const QString text = QStringLiteral("Failed: the device did not start the transfer");
            QCOMPARE(state(0), 4);
            QCOMPARE(row(0)->StatusLine(), text);
            QVERIFY2(clock->MonotonicMSecs() - firstUnanswered >= 120 * 1000,
                     qPrintable(QString::number(clock->MonotonicMSecs() - firstUnanswered)));
            shownWhole(0, text);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!row(0)->PauseButton()->isEnabled());
            clock->advanceSecs(600);
            queue->Tick();
            queue->Tick();
            QCOMPARE(starts.size(), answers.size());
            return;
        }
        QCOMPARE(state(0), 0);
        const QString next = waiting.arg(waits[unanswered - 1]);
        QCOMPARE(row(0)->StatusLine(), next);
        shownWhole(0, next);
        if (QTest::currentTestFailed())
            return;
        // Offline, it waits for its device first; back online after its wait, it goes at once.
        TestDeviceStore::SetLoginHandle(gate, 0);
        queue->Tick();
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting: device offline"));
        clock->advanceSecs(waits[unanswered - 1]);
        queue->Tick();
        QCOMPARE(starts.size(), answers.size());
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting: device offline"));
        TestDeviceStore::SetLoginHandle(gate, 9);
        queue->Tick();
        QCOMPARE(starts.size(), answers.size() + 1);
    }

    // While a row's start is under way (its device has yet to answer it, which takes seconds
    // when the device takes no new connection), the row says so, not the wait before it. Its
    // pause button stops the start: the row reads paused, and the late answer of the stopped
    // start changes nothing; resumed, it starts again. Answered, the row shows its progress from
    // none; not answered, it waits for its next try once more.
    void aStartUnderWaySaysSo_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("answered") << "answered";
        QTest::newRow("not answered") << "not answered";
        QTest::newRow("paused before the answer") << "paused";
    }
    void aStartUnderWaySaysSo()
    {
        QFETCH(QString, then);
        const QString starting = QStringLiteral("Starting the transfer...");
        add(online("Gate"));
        queue->Tick();
        QCOMPARE(row(0)->StatusLine(), starting);
        answerStart(starts.last(), PLAYBACK_START_NO_ANSWER, DOWNLOAD_FAILURE_NO_ANSWER);
        QTRY_COMPARE(state(0), 0);
        clock->advanceSecs(4);
        queue->Tick();
        QCOMPARE(row(0)->StatusLine(),
                 QStringLiteral("Waiting: the device did not start the transfer; trying again in "
                                "1 s"));
        clock->advanceSecs(1);
        queue->Tick();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(state(0), 1);
        QCOMPARE(row(0)->StatusLine(), starting);
        QCOMPARE(row(0)->ProgressValue(), 0);
        QVERIFY(row(0)->PauseButton()->isEnabled());
        QCOMPARE(row(0)->PauseButton()->toolTip(), QStringLiteral("Pause the download"));
        shownWhole(0, starting);
        if (QTest::currentTestFailed())
            return;

        if (then == QLatin1String("answered")) {
            answerStart(starts.last(), 0, DOWNLOAD_FAILURE_OTHER);
            QTRY_COMPARE(row(0)->StatusLine(), QStringLiteral("Completed: 0%"));
            progress(starts.last().session, 100);
            QTRY_COMPARE(row(0)->StatusLine(), QStringLiteral("Completed: 10%"));
            QCOMPARE(state(0), 1);
        } else if (then == QLatin1String("not answered")) {
            answerStart(starts.last(), PLAYBACK_START_NO_ANSWER, DOWNLOAD_FAILURE_NO_ANSWER);
            QTRY_COMPARE(state(0), 0);
            QCOMPARE(row(0)->StatusLine(),
                     QStringLiteral("Waiting: the device did not start the transfer; trying "
                                    "again in 10 s"));
        } else {
            QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton);
            QCOMPARE(stops, QList<int>{starts.last().session});
            QCOMPARE(state(0), 2);
            QCOMPARE(row(0)->StatusLine(), QStringLiteral("Paused"));
            QVERIFY(!queue->IsBusy());
            // The device had taken the start before the stop reached it.
            answerStart(starts.last(), 0, DOWNLOAD_FAILURE_OTHER);
            QTest::qWait(20); // the late answer is handled, and changes nothing
            QCOMPARE(state(0), 2);
            QCOMPARE(row(0)->StatusLine(), QStringLiteral("Paused"));
            QVERIFY(!queue->IsBusy());
            QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton); // resume
            QCOMPARE(state(0), 0);
            // The late answer of the stopped start does not make the resumed row run either.
            answerStart(starts.last(), 0, DOWNLOAD_FAILURE_OTHER);
            QTest::qWait(20);
            QCOMPARE(state(0), 0);
            queue->Tick();
            QCOMPARE(starts.size(), 3);
            QCOMPARE(row(0)->StatusLine(), starting);
        }
    }

    // While a row waits for its next try after a start that met no answer, the rows below it go
    // first. Once its try is due while another row runs, it waits for its turn and says so, not
    // that it is tried again; it goes when the queue is free.
    void aRowWaitingForItsNextTryLetsOthersGo()
    {
        const long gate = online("Gate");
        add(gate, 0);
        add(gate, 1);
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        answerStart(starts[0], PLAYBACK_START_NO_ANSWER, DOWNLOAD_FAILURE_NO_ANSWER);
        QTRY_COMPARE(state(0), 0);
        QCOMPARE(
            row(0)->StatusLine(),
            QStringLiteral("Waiting: the device did not start the transfer; trying again in 5 s"));
        queue->Tick();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1].channel, 1);
        clock->advanceSecs(5);
        queue->Tick();
        QCOMPARE(starts.size(), 2);
        const QString turn = QStringLiteral("Waiting: another download runs first");
        QCOMPARE(row(0)->StatusLine(), turn);
        shownWhole(0, turn);
        if (QTest::currentTestFailed())
            return;
        progress(starts[1].session, 10000);
        QTRY_VERIFY(!queue->IsBusy());
        queue->Tick();
        QCOMPARE(starts.size(), 3);
        QCOMPARE(starts[2].channel, 0);
    }

    // A device whose connection is lost keeps its login handle until its login is undone: it is
    // offline all the same. Starts that met no answer because it went away count for nothing,
    // and the row waits for the device (five of them in a row fail nothing), as it waits for a
    // device seen lost before its start.
    void startsThatMeetALostDeviceWaitForIt()
    {
        const long gate = online("Gate");
        add(gate);
        CDataCenter *store = CDataCenter::GetInstance();
        for (int i = 0; i < 5; ++i) {
            store->SetDeviceState(gate, DEVICE_STATE_ONLINE);
            queue->Tick();
            QCOMPARE(state(0), 1);
            // The connection breaks while the start waits for its answer.
            store->SetDeviceState(gate, DEVICE_STATE_RECONNECT);
            answerStart(starts.last(), PLAYBACK_START_NO_ANSWER, DOWNLOAD_FAILURE_NO_ANSWER);
            QTRY_COMPARE(state(0), 0);
            QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting: device offline"));
            queue->Tick();
            QCOMPARE(starts.size(), i + 1);
        }
        QCOMPARE(TestDeviceStore::LoginHandle(gate), 7);
        store->SetDeviceState(gate, DEVICE_STATE_ONLINE);
        queue->Tick();
        QCOMPARE(starts.size(), 6);
        answerStart(starts.last(), 0, DOWNLOAD_FAILURE_OTHER);
        progress(starts.last().session, 10000);
        QTRY_COMPARE(state(0), 3);
    }

    // Three tasks start strictly one after another, top row first; a task reported waiting is
    // tried again before the rows below it; a failed one frees the queue.
    void oneTransferAtATimeFromTheTop()
    {
        const long gate = online("Gate");
        add(gate, 0);
        add(gate, 1);
        add(gate, 2);
        queue->Tick();
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].channel, 0);
        QCOMPARE(starts[0].files, size_t(1));
        QCOMPARE(queue->CurrentRow(), 0);
        for (int below : {1, 2})
            QCOMPARE(row(below)->StatusLine(),
                     QStringLiteral("Waiting: another download runs first"));

        progress(starts[0].session, 10000);
        QTRY_COMPARE(state(0), 3);
        queue->Tick();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1].channel, 1);

        report(starts[1].session, 0); // a failed start: waiting again
        QTRY_COMPARE(row(1)->PercentageText(), QStringLiteral("Waiting"));
        queue->Tick();
        QCOMPARE(starts.size(), 3);
        QCOMPARE(starts[2].channel, 1);

        report(starts[2].session, 4);
        QTRY_COMPARE(row(1)->PercentageText(), QStringLiteral("Failed"));
        QVERIFY(!row(1)->PauseButton()->isEnabled());
        queue->Tick();
        QCOMPARE(starts.size(), 4);
        QCOMPARE(starts[3].channel, 2);
        // A late report of an earlier transfer does not free the queue beside the running one.
        report(starts[0].session, 4);
        queue->Tick();
        QCOMPARE(starts.size(), 4);
    }

    // A row that waits for its device or for a playback of its channel says so, and the rows
    // below it go first.
    void waitingRowDoesNotBlock_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("reason");
        QTest::newRow("device offline") << true << "Waiting: device offline";
        QTest::newRow("channel played back") << false << "Waiting: channel in playback";
    }
    void waitingRowDoesNotBlock()
    {
        QFETCH(bool, offline);
        QFETCH(QString, reason);
        const long gate = online("Gate");
        const long yard = online("Yard");
        if (offline) {
            TestDeviceStore::SetLoginHandle(gate, 0);
        } else {
            PlaybackFixture::update(2, [gate](CPlayWndInfo &wnd) {
                wnd.m_nPlayMode = CPlayWndInfo::PLAY_REMOTE;
                wnd.m_nDeviceId = int(gate);
                wnd.m_nChannel = 1;
            });
        }
        add(gate, 1);
        add(yard, 0);
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].deviceId, int(yard));
        QCOMPARE(state(0), 0);
        QCOMPARE(row(0)->StatusLine(), reason);
        progress(starts[0].session, 10000);
        QTRY_VERIFY(!queue->IsBusy());
        queue->Tick();
        QCOMPARE(starts.size(), 1); // still waiting
        QCOMPARE(row(0)->StatusLine(), reason);
        QCOMPARE(row(1)->StatusLine(), QStringLiteral("Completed: 100%"));

        if (offline) {
            TestDeviceStore::SetLoginHandle(gate, 9);
        } else {
            PlaybackFixture::update(
                2, [](CPlayWndInfo &wnd) { wnd.m_nPlayMode = CPlayWndInfo::PLAY_IDLE; });
        }
        queue->Tick();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1].deviceId, int(gate));
        QCOMPARE(starts[1].channel, 1);
    }

    void fileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("fac");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("recordFormat");
        QTest::addColumn<QString>("file");
        QTest::newRow("recording")
            << QByteArray("Gate") << 3 << false << 0 << "03_Gate_1_20110822_134800.h264";
        QTest::newRow("avi asked")
            << QByteArray("Gate") << 3 << false << 1 << "03_Gate_1_20110822_134800.avi";
        QTest::newRow("avi, factory 4")
            << QByteArray("Gate") << 4 << false << 1 << "04_Gate_1_20110822_134800.h264";
        QTest::newRow("picture") << QByteArray("Gate") << 3 << true << 1
                                 << "03_Gate_1_20110822_134800.jpg";
        QTest::newRow("name with separators")
            << QByteArray("../up/out") << 12 << false << 0 << "12____up_out_1_20110822_134800.h264";
    }
    void fileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, fac);
        QFETCH(bool, picture);
        QFETCH(int, recordFormat);
        QFETCH(QString, file);
        TestDeviceStore::EditStorage(
            [recordFormat](STORAGE_SETTINGS &s) { s.recordFormat = recordFormat; });
        QVERIFY(!QDir(folder).exists());
        add(f.store->AddOnline(name.constData(), fac, 7), 0, gateTime(), picture);
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        QVERIFY(QDir(folder).exists());
        QCOMPARE(starts[0].path, QDir(folder).absoluteFilePath(file));
    }

    // A recording downloaded again never takes the name of the complete earlier copy, nor that
    // of a download under way: it gets a name of its own, "_2", "_3", ... before the extension.
    void sameRecordingAgainGetsANameOfItsOwn()
    {
        QVERIFY(QDir().mkpath(folder));
        const QDir dir(folder);
        for (const char *name :
             {"03_Gate_1_20110822_134800.h264", "03_Gate_1_20110822_134800_2.h264.part"}) {
            QFile taken(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("taken");
        }
        const long gate = online("Gate");
        add(gate, 0);
        queue->Tick();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts[0].path, dir.absoluteFilePath("03_Gate_1_20110822_134800_3.h264"));
        QCOMPARE(dir.entryList(QDir::Files).size(), 2); // the queue itself makes no file
    }

    // What a crash left of a download (its file under the unfinished name) is removed when the
    // queue starts, in the download folder only: complete files, files of other programs, other
    // folders and links stay.
    void leftoversOfACrashAreRemovedAtStart()
    {
        const QDir dir(folder);
        QVERIFY(dir.mkpath(QStringLiteral("inner")));
        const QStringList left = {"03_Gate_1_20110822_134800.h264.part",
                                  "03_Gate_1_20110822_134800.jpg.part",
                                  "03_Gate_2_20110822_134800.avi.part"};
        const QStringList kept = {"03_Gate_1_20110822_134800.h264", "notes.part",
                                  "inner/03_Gate_1_20110822_134800.h264.part",
                                  "../03_Gate_1_20110822_134800.h264.part"};
        for (const QString &name : left + kept) {
            QFile file(dir.filePath(name));
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
            file.write("bytes");
        }
        QVERIFY(QFile::link(dir.filePath("03_Gate_1_20110822_134800.h264"),
                            dir.filePath("03_Gate_3_20110822_134800.h264.part")));

        CDownloadList started(CPlaybackHandle::GetInstance());
        for (const QString &name : left)
            QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo(dir.filePath("03_Gate_3_20110822_134800.h264.part")).isSymLink());
        QCOMPARE(started.Count(), 0);
    }

    // Pause stops the running transfer and frees the queue; the row reads paused, and its bar
    // shows nothing of what the stopped transfer had fetched (a resume starts it again from its
    // start). Resume makes the task wait again, and it starts again under the same file name
    // once the queue is free.
    void pauseAndResume()
    {
        const long gate = online("Gate");
        add(gate, 0);
        add(gate, 1);
        queue->Tick();
        progress(starts[0].session, 300);
        QTRY_COMPARE(row(0)->PercentageText(), QStringLiteral("30%"));

        QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton);
        QVERIFY(row(0)->PauseButton()->isChecked());
        QCOMPARE(stops, QList<int>{starts[0].session});
        QCOMPARE(state(0), 2);
        QVERIFY(!queue->IsBusy());
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Paused"));
        QCOMPARE(row(0)->ProgressValue(), 0);
        QVERIFY(row(0)->PauseButton()->isEnabled());

        queue->Tick();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[1].channel, 1);

        QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton); // resume
        QCOMPARE(state(0), 0);
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting"));
        queue->Tick();
        QCOMPARE(starts.size(), 2); // the queue is busy with row 2
        QCOMPARE(row(0)->StatusLine(), QStringLiteral("Waiting: another download runs first"));
        progress(starts[1].session, 10000);
        QTRY_VERIFY(!queue->IsBusy());
        queue->Tick();
        QCOMPARE(starts.size(), 3);
        QCOMPARE(starts[2].channel, 0);
        QCOMPARE(starts[2].path, starts[0].path);
    }

    // A row goes only after the press on its delete button has been handled; removing a row
    // above the running one keeps the progress landing on the running row; removing the running
    // row stops its transfer.
    void removeRows()
    {
        const long gate = online("Gate");
        add(gate, 0);
        add(gate, 1);
        add(gate, 2);
        queue->Tick();
        QTest::mouseClick(row(0)->PauseButton(), Qt::LeftButton);
        queue->Tick();
        QCOMPARE(queue->CurrentRow(), 1);

        QPointer<CDownloadListItem> first = row(0);
        QTest::mousePress(first->DeleteButton(), Qt::RightButton);
        QTest::mouseRelease(first->DeleteButton(), Qt::RightButton);
        QTest::qWait(20); // a right click deletes nothing, also a moment later
        QCOMPARE(queue->Count(), 3);

        QTest::mousePress(first->DeleteButton(), Qt::LeftButton);
        QVERIFY(!first.isNull());
        QCOMPARE(queue->IndexOf(first), 0);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(queue->Count(), 2);
        QCOMPARE(queue->CurrentRow(), 0);
        progress(starts[1].session, 500);
        QTRY_COMPARE(row(0)->PercentageText(), QStringLiteral("50%"));
        QCOMPARE(row(0)->CameraText(), QStringLiteral("Gate:2"));

        stops.clear();
        QPointer<CDownloadListItem> running = row(0);
        QTest::mousePress(running->DeleteButton(), Qt::LeftButton);
        QCOMPARE(stops, QList<int>{starts[1].session});
        QTRY_VERIFY(running.isNull());
        QCOMPARE(queue->CurrentRow(), -1);
        QVERIFY(!queue->IsBusy());
        DOWNLOAD_TASK left;
        QVERIFY(queue->TaskOfRow(0, &left));
        QCOMPARE(left.channel, 2);
        queue->Tick();
        QCOMPARE(starts.last().channel, 2);
    }
};

QTEST_MAIN(TestDownloadQueue)
#include "tst_gui_pb_download.moc"
