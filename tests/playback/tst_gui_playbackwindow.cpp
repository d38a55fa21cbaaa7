// The playback window as the device logic and the user reach it: query replies arriving from
// another thread, the day bar painted from a result, playback events moving through a file
// list or ending a playback by time, the seek reply, the window commands during multi-play,
// the names of snapshots and clips, and found pictures shown (or the failure said).
#include "PlaybackFixture.h"

#include "Lumsel.h"
#include "ManualClock.h"
#include "FakeOpener.h"
#include "OpenUrlRecorder.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"

#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

Q_DECLARE_METATYPE(std::vector<RECORD_FILE_INFO>)

namespace {

QRgb At(const std::vector<quint32> &bar, QTime time)
{
    return QRgb(bar[size_t(time.msecsSinceStartOfDay() / 1000)]);
}

const QRgb kGrey = qRgb(128, 128, 128);

// The main window as the playback window reaches it: its geometry, and its full screen, which
// the window's registration connects to the window's sig_mainFullScreen.
class MainWindowStandIn : public QWidget
{
    Q_OBJECT
public:
    QList<bool> fullScreenCalls;
    void SetFullScreen(bool on) { fullScreenCalls << on; }
};

} // namespace

class TestPlaybackWindow : public QObject
{
    Q_OBJECT
    PlaybackFixture f;
    long m_gate = 0;

    // The user searches channel 0 of Gate; returns the id of the posted query.
    int Search()
    {
        const int before = f.postedQueries().size();
        if (f.page()->CheckedChannels().isEmpty() && !f.clickChannel(m_gate, 0))
            return 0;
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        const QList<int> ids = f.postedQueries();
        return ids.size() == before + 1 ? ids.last() : 0;
    }

    // A playback by time of Gate channel 0 today 08:00-18:00 in window n (started as the time
    // bar does it).
    static TIME_PLAY_INFO PlayByTime(int window, long device, QTime end = QTime(18, 0))
    {
        TIME_PLAY_INFO item;
        const QDate today = QDate::currentDate();
        item.spanStart = QDateTime(today, QTime(0, 0)).toSecsSinceEpoch();
        item.playStart = QDateTime(today, QTime(8, 0)).toSecsSinceEpoch();
        item.spanEnd = QDateTime(today, end).toSecsSinceEpoch();
        item.deviceId = int(device);
        item.channel = 0;
        item.wndIndex = window;
        CPlaybackHandle::GetInstance()->PlayByTime(item);
        return item;
    }

    void SendEvent(int mode, int session, int value, int event = PLAYBACK_EVENT_PROGRESS)
    {
        PlaybackEvent e;
        e.event = event;
        e.mode = mode;
        e.sessionId = session;
        e.value = value;
        CPlayBackDlg *window = f.dlg.get();
        std::thread worker([window, e] { window->HandlePlaybackEvent(e); });
        worker.join();
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        m_gate = f.addDevice("Gate");
    }
    void cleanup() { f.tearDown(); }

    // What the user sees after the reply of a query, by what the reply holds.
    void queryReply_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("barFilled");
        QTest::addColumn<bool>("queryKept");
        QTest::newRow("found") << false << false << 0 << 2 << "" << true << true;
        QTest::newRow("nothing found")
            << false << false << 0 << 0 << "No recording was found!" << false << true;
        QTest::newRow("no picture")
            << false << true << 0 << 0 << "No picture was found!" << false << true;
        QTest::newRow("failed") << false << false << -1 << 0 << "The search failed!" << false
                                << false;
        QTest::newRow("earlier search") << true << false << 0 << 2 << "" << false << false;
    }
    void queryReply()
    {
        QFETCH(bool, stale);
        QFETCH(bool, picture);
        QFETCH(int, result);
        QFETCH(int, entries);
        QFETCH(QString, prompt);
        QFETCH(bool, barFilled);
        QFETCH(bool, queryKept);

        if (picture)
            QTest::mouseClick(f.page()->findChild<QAbstractButton *>("m_radioPicture"),
                              Qt::LeftButton);
        QSignalSpy shown(f.dlg.get(), &CPlayBackDlg::sig_ShowDevRecords);
        QSignalSpy cleared(f.dlg.get(), &CPlayBackDlg::sig_ClearSearchResult);
        int id = Search();
        QVERIFY(id > 0);
        QVERIFY(!f.button("m_btnSearch")->isEnabled());
        if (stale) {
            // The search button came back early (an earlier late reply) and the user searched
            // again; the first search's reply comes late.
            f.page()->EnableSearch(true);
            QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
            const int second = Search();
            QVERIFY(second > id);
        }
        std::vector<RECORD_FILE_INFO> found;
        for (int i = 0; i < entries; ++i)
            found.push_back(
                PlaybackFixture::entry(m_gate, 0, QTime(9 + i, 0), QTime(9 + i, 30), 3));
        f.replyFromWorker(id, result, found);

        QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
        QCoreApplication::sendPostedEvents(f.dlg.get(),
                                           QEvent::MetaCall); // a prompt is queued behind the reply
        QCOMPARE(f.prompts->count(), prompt.isEmpty() ? 0 : 1);
        if (!prompt.isEmpty())
            QCOMPARE(f.prompts->at(0).text, prompt);
        QCOMPARE(shown.count(), barFilled ? 1 : 0);
        QCOMPARE(cleared.count(), !stale && result == 0 && entries == 0 ? 1 : 0);
        const std::vector<quint32> bar = f.dlg->DayBar();
        QCOMPARE(At(bar, QTime(9, 10)), barFilled ? qRgb(0, 255, 0) : kGrey);
        // The grid shows the window's bar.
        QVERIFY(f.dlg->Grid()->TimerPeriod());
        QVERIFY(*f.dlg->Grid()->TimerPeriod() == bar);
        RECORD_QUERY query;
        QCOMPARE(CPlaybackRegistry::GetInstance()->GetQuery(id, &query) == 0, queryKept);
    }

    // Each record type's seconds in its colour; an entry that ends the next day runs to the
    // end of the bar; a type without a colour of its own stays grey.
    void timeBarColours_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("all") << 0 << 0 << qRgb(0, 255, 0);
        QTest::newRow("alarm") << 1 << 0 << qRgb(255, 0, 0);
        QTest::newRow("motion") << 2 << 0 << qRgb(255, 255, 0);
        QTest::newRow("normal") << 3 << 0 << qRgb(0, 255, 0);
        QTest::newRow("manual") << 4 << 0 << qRgb(0, 0, 255);
        QTest::newRow("over midnight") << 4 << 1 << qRgb(0, 0, 255);
        QTest::newRow("unknown type") << 7 << 0 << kGrey;
    }
    void timeBarColours()
    {
        QFETCH(int, type);
        QFETCH(int, dayOffset);
        QFETCH(QRgb, colour);
        const int id = Search();
        QVERIFY(id > 0);
        f.replyFromWorker(
            id, 0,
            {PlaybackFixture::entry(m_gate, 0, QTime(22, 0), QTime(23, 0), type, dayOffset)});
        QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
        const std::vector<quint32> bar = f.dlg->DayBar();
        QCOMPARE(At(bar, QTime(21, 59, 59)), kGrey);
        QCOMPARE(At(bar, QTime(22, 0)), colour);
        QCOMPARE(At(bar, QTime(22, 59, 59)), colour);
        QCOMPARE(At(bar, QTime(23, 0)), dayOffset ? colour : kGrey);
        QCOMPARE(At(bar, QTime(23, 59, 58)), dayOffset ? colour : kGrey);
        QVERIFY(*f.dlg->Grid()->TimerPeriod() == bar);
    }

    // A reply handled on another thread changes nothing the grid holds until the GUI thread
    // runs: the bar reaches the grid only there.
    void dayBarReachesGridOnGuiThread()
    {
        const int id = Search();
        QVERIFY(id > 0);
        const LumselDayBarPtr before = f.dlg->Grid()->TimerPeriod();
        f.replyFromWorker(id, 0,
                          {PlaybackFixture::entry(m_gate, 0, QTime(10, 0), QTime(11, 0), 1)});
        QVERIFY(f.dlg->Grid()->TimerPeriod() == before);
        QTRY_VERIFY(f.dlg->Grid()->TimerPeriod() != before);
        QCOMPARE(QRgb((*f.dlg->Grid()->TimerPeriod())[10 * 3600]), qRgb(255, 0, 0));
    }

    // A list of three files plays them in order and stops after the third.
    void fileListPlaysInOrder()
    {
        Series_Play_Info_t request;
        request.deviceId = int(m_gate);
        for (int i = 0; i < 3; ++i)
            request.files.push_back(
                PlaybackFixture::entry(m_gate, 0, QTime(9 + i, 0), QTime(9 + i, 30), 3));
        request.wndIndex = 0;
        QVERIFY(CPlaybackHandle::GetInstance()->PlayRecordFile(request));
        const int session = request.sessionId;
        for (int i = 0; i < 3; ++i) {
            SendEvent(PLAYBACK_MODE_FILE, session, 500);
            QTRY_COMPARE(f.dlg->Grid()->ProgressValue(0), 500);
            SendEvent(PLAYBACK_MODE_FILE, session, kPlaybackEndValue);
            Series_Play_Info_t stored;
            const bool more = i < 2;
            QCOMPARE(CPlaybackRegistry::GetInstance()->FindFileSession(session, &stored), true);
            if (more)
                QCOMPARE(stored.fileIndex, i + 1);
            QCOMPARE(PlaybackFixture::wnd(0).m_nPlayMode,
                     more ? int(CPlayWndInfo::PLAY_REMOTE) : int(CPlayWndInfo::PLAY_IDLE));
        }
        // One start per file, one stop per end.
        QCOMPARE(f.gui->Posted(CMD_START_PLAYBACK).size(), 3);
        QCOMPARE(f.gui->Posted(CMD_STOP_PLAYBACK).size(), 3);
    }

    // A playback by time stops when its position reaches the span's end; positions before
    // that move the time slider of the active window.
    void timePlaybackStopsAtItsEnd()
    {
        const TIME_PLAY_INFO item = PlayByTime(0, m_gate);
        PlaybackFixture::update(0, [](CPlayWndInfo &wnd) { wnd.m_byStartPending = 0; });
        const qint64 noon = QDateTime(QDate::currentDate(), QTime(12, 0)).toSecsSinceEpoch();
        SendEvent(PLAYBACK_MODE_TIME, item.sessionId, int(noon));
        short h = 0, m = 0, s = 0, r1, r2, r3;
        QTRY_VERIFY((f.dlg->Grid()->GetSelectedTime(h, m, s, r1, r2, r3), h == 12));
        QCOMPARE(PlaybackFixture::wnd(0).m_nPlayMode, int(CPlayWndInfo::PLAY_REMOTE));
        SendEvent(PLAYBACK_MODE_TIME, item.sessionId, int(item.spanEnd));
        QCOMPARE(PlaybackFixture::wnd(0).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE));
        QCOMPARE(f.gui->Posted(CMD_STOP_PLAYBACK).size(), 1);
    }

    // After fast and pause, the seek reply puts the window back to normal speed, playing.
    void seekReplyResetsSpeedAndPause()
    {
        PlayByTime(0, m_gate);
        f.dlg->slot_BtnClicked(0, BTN_FAST);
        f.dlg->slot_BtnClicked(0, BTN_FAST);
        QCOMPARE(PlaybackFixture::wnd(0).m_nSpeed, 4096);
        f.dlg->slot_BtnClicked(0, BTN_PAUSE);
        QCOMPARE(f.dlg->Grid()->WndBtnState(0, BTN_PAUSE), 1);
        QCOMPARE(f.dlg->Grid()->SpeedText(0), QString("4X"));

        SeekPlaybackRequest seek;
        seek.sessionId = PlaybackFixture::wnd(0).m_nSessionId;
        seek.mode = PLAYBACK_MODE_TIME;
        seek.windowNumber = 0;
        seek.linkedWindow = -1;
        const MODEL_MESSAGE_HEAD request = seek.Encode();
        MODEL_MESSAGE_HEAD reply = request;
        reply.kind = MSG_REPLY;
        CPlayBackDlg *window = f.dlg.get();
        std::thread([window, request, reply] { window->HandleModelReply(request, reply); }).join();
        QTRY_COMPARE(f.dlg->Grid()->WndBtnState(0, BTN_PAUSE), 0);
        QCOMPARE(PlaybackFixture::wnd(0).m_nSpeed, 1024);
        QCOMPARE(PlaybackFixture::wnd(0).m_nPlayStatus, 1);
        QTRY_COMPARE(f.dlg->Grid()->SpeedText(0), QString("1X"));
    }

    // "Play" on a found picture: a local one is handed to the desktop at once, a device one once
    // its download has stopped whole. A device picture is kept where the operator's downloads go,
    // so the place a message names is still there after the program has ended. A desktop that
    // opens nothing, an opener that starts but fails, or a download that fails, is said, with the
    // place of the picture; a download whose file could not be written, or not even made, says
    // whether the disk was full.
    void picturesAreShownOrTheFailureSaid_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("arrives");       // the device picture comes whole
        QTest::addColumn<QString>("desktop");    // "opens", "no program", "opener fails"
        QTest::addColumn<int>("failure");        // why the download failed
        QTest::addColumn<QString>("failedText"); // the key of what is said then
        QTest::addColumn<int>("startResult");    // the answer to the download's start
        const int other = DOWNLOAD_FAILURE_OTHER;
        QTest::newRow("local, opened") << true << true << "opens" << other << "" << 0;
        QTest::newRow("local, no program") << true << true << "no program" << other << "" << 0;
        QTest::newRow("local, opener fails") << true << true << "opener fails" << other << "" << 0;
        QTest::newRow("device, opened") << false << true << "opens" << other << "" << 0;
        QTest::newRow("device, no program") << false << true << "no program" << other << "" << 0;
        QTest::newRow("device, opener fails")
            << false << true << "opener fails" << other << "" << 0;
        QTest::newRow("device, download failed")
            << false << false << "opens" << other << "Tip.Playback or download error!" << 0;
        QTest::newRow("device, no room on the disk")
            << false << false << "opens" << int(DOWNLOAD_FAILURE_DISK_FULL)
            << "Tip.The picture could not be saved: the disk is full!" << 0;
        QTest::newRow("device, file not written")
            << false << false << "opens" << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
            << "Tip.The picture could not be saved in the download folder!" << 0;
        // Its file could not even be made: the start is refused, saying why.
        QTest::newRow("device, no room for the file")
            << false << false << "opens" << int(DOWNLOAD_FAILURE_DISK_FULL)
            << "Tip.The picture could not be saved: the disk is full!"
            << int(PLAYBACK_START_NO_FILE);
        QTest::newRow("device, folder takes no file")
            << false << false << "opens" << int(DOWNLOAD_FAILURE_NOT_WRITTEN)
            << "Tip.The picture could not be saved in the download folder!"
            << int(PLAYBACK_START_NO_FILE);
        QTest::newRow("device, path too long")
            << false << false << "opens" << int(DOWNLOAD_FAILURE_PATH_TOO_LONG)
            << "Tip.The picture could not be saved in the download folder!"
            << int(PLAYBACK_START_NO_FILE);
    }
    void picturesAreShownOrTheFailureSaid()
    {
        QFETCH(bool, local);
        QFETCH(bool, arrives);
        QFETCH(QString, desktop);
        QFETCH(int, failure);
        QFETCH(QString, failedText);
        QFETCH(int, startResult);
        const QString downloads = QDir(f.store->Dir()).filePath(QStringLiteral("Device records"));
        TestDeviceStore::EditStorage(
            [&downloads](STORAGE_SETTINGS &s) { s.deviceRecordPath = downloads; });
        // The real opener runs (a program of the test's own that starts and fails), or the hook
        // stands in for the desktop.
        std::unique_ptr<FakeOpener> opener;
        std::unique_ptr<OpenUrlRecorder> opened;
        if (desktop == "opener fails") {
            opener = std::make_unique<FakeOpener>(3);
            QVERIFY(opener->IsValid());
        } else {
            opened = std::make_unique<OpenUrlRecorder>(desktop == "opens");
        }
        auto asked = [&] {
            return opener ? opener->Calls() : [&] {
                QStringList urls;
                for (const QUrl &url : opened->Urls())
                    urls << url.toLocalFile();
                return urls;
            }();
        };
        CPlayBackDlg *window = f.dlg.get();
        auto replyFromWorker = [window](const MODEL_MESSAGE_HEAD &request, int result = 0,
                                        int refusal = DOWNLOAD_FAILURE_OTHER) {
            MODEL_MESSAGE_HEAD reply = request;
            reply.kind = MSG_REPLY;
            reply.result = result;
            StartPlaybackReply why;
            why.failure = refusal;
            if (result != 0)
                msgfields::WriteInto(why, reply);
            std::thread([window, request, reply] {
                window->HandleModelReply(request, reply);
            }).join();
        };
        RECORD_FILE_INFO picture = PlaybackFixture::entry(m_gate, 0, QTime(9, 0), QTime(9, 0), 12);
        picture.pictureFlag = 1;
        const QString localFile = QDir(f.tree->root()).filePath("Pictures/gate.jpg");
        if (local) {
            picture.localFlag = 1;
            qstrncpy(picture.fileName, localFile.toUtf8().constData(), sizeof picture.fileName);
        }
        Series_Play_Info_t request;
        request.localFlag = local ? 1 : 0;
        request.deviceId = int(m_gate);
        request.files = {picture};
        request.pictureFlag = 1;
        request.noQueue = 1;
        f.dlg->slot_StartFilePlayback(request);

        QString file = localFile;
        if (!local) {
            const QList<MODEL_MESSAGE_HEAD> starts = f.gui->Posted(CMD_START_PLAYBACK);
            QCOMPARE(starts.size(), 1);
            const StartPlaybackRequest start = StartPlaybackRequest::Decode(starts.at(0));
            QCOMPARE(start.mode, int(PLAYBACK_MODE_DOWNLOAD_FILE));
            file = start.savePath;
            // In the download folder, named as the download list names a download of it.
            QCOMPARE(QFileInfo(file).absolutePath(), QDir(downloads).absolutePath());
            QVERIFY2(QFileInfo(file).fileName().endsWith(
                         QStringLiteral("_1_") +
                         QDateTime(QDate::currentDate(), QTime(9, 0)).toString("yyyyMMdd_hhmmss") +
                         QStringLiteral(".jpg")),
                     qPrintable(file));
            if (startResult != 0) {
                // Its file could not be made, or the device refused it: nothing ran, so nothing
                // is stopped.
                replyFromWorker(starts.at(0), startResult, failure);
            } else {
                replyFromWorker(starts.at(0));
                if (arrives) {
                    // What the transfer leaves once it is complete.
                    QFile saved(file);
                    QVERIFY(saved.open(QIODevice::WriteOnly));
                    saved.write("\xff\xd8 picture");
                }
                SendEvent(PLAYBACK_MODE_DOWNLOAD_FILE, start.sessionId,
                          arrives ? kPlaybackEndValue : failure,
                          arrives ? PLAYBACK_EVENT_PROGRESS : PLAYBACK_EVENT_FAILED);
                QTRY_COMPARE(f.gui->Posted(CMD_STOP_PLAYBACK).size(), 1);
                // Nothing is shown before the transfer has stopped.
                QCoreApplication::processEvents();
                QVERIFY(asked().isEmpty());
                replyFromWorker(f.gui->Posted(CMD_STOP_PLAYBACK).at(0));
            }
        }
        const QString failedOpen = CInitLanguage::GetInstance()->Translate(QStringLiteral(
                                       "Tip.The picture could not be opened. It is saved here:")) +
                                   QLatin1Char('\n') + QDir::toNativeSeparators(file);
        const QString failedDownload = CInitLanguage::GetInstance()->Translate(failedText);
        if (!arrives) {
            QVERIFY2(failedDownload != failedText, qPrintable(failedText)); // English, not a key
            QTRY_COMPARE(f.prompts->count(), 1);
            QCOMPARE(f.prompts->at(0).text, failedDownload);
            QVERIFY(asked().isEmpty());
            if (startResult != 0)
                QCOMPARE(f.gui->Posted(CMD_STOP_PLAYBACK).size(), 0);
            return;
        }
        QTRY_COMPARE(asked(), QStringList{file});
        if (desktop == "opens") {
            QTest::qWait(50);
            QCOMPARE(f.prompts->count(), 0);
        } else {
            QTRY_COMPARE(f.prompts->count(), 1);
            QCOMPARE(f.prompts->at(0).text, failedOpen);
        }
        if (local)
            return;
        // The program ends: the device picture it named is still there.
        CPlaybackHandle::GetInstance()->StopAllWindows();
        f.dlg.reset();
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    // Several windows playing together: pause toggles all four, fast and slow stop at their
    // limits, close stops them all.
    void multiPlayCommands()
    {
        QList<TIME_PLAY_INFO> list;
        for (int n = 0; n < 4; ++n) {
            TIME_PLAY_INFO item;
            item.spanStart = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
            item.playStart = item.spanStart + 3600;
            item.spanEnd = item.spanStart + 7200;
            item.deviceId = int(m_gate);
            item.channel = n;
            item.wndIndex = n;
            list.append(item);
        }
        CPlaybackHandle *handle = CPlaybackHandle::GetInstance();
        handle->StartMultiTimePlayback(list);
        QVERIFY(handle->IsMultiPlay());

        f.dlg->slot_BtnClicked(1, BTN_PAUSE);
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(PlaybackFixture::wnd(n).m_nPlayStatus, 2);
            QCOMPARE(f.dlg->Grid()->WndBtnState(n, BTN_PAUSE), 1);
        }
        // Paused windows keep their speed.
        f.dlg->slot_BtnClicked(1, BTN_FAST);
        QCOMPARE(PlaybackFixture::wnd(2).m_nSpeed, 1024);
        f.dlg->slot_BtnClicked(1, BTN_PAUSE);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(f.dlg->Grid()->WndBtnState(n, BTN_PAUSE), 0);

        for (int i = 0; i < 5; ++i)
            f.dlg->slot_BtnClicked(0, BTN_FAST);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(PlaybackFixture::wnd(n).m_nSpeed, CPlaybackHandle::kMaxSpeed);
        for (int i = 0; i < 8; ++i)
            f.dlg->slot_BtnClicked(0, BTN_SLOW);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(PlaybackFixture::wnd(n).m_nSpeed, CPlaybackHandle::kMinSpeed);
        QTRY_VERIFY(!f.dlg->Grid()->SpeedText(3).isEmpty());

        const int stopsBefore = f.gui->Posted(CMD_STOP_PLAYBACK).size();
        f.dlg->slot_BtnClicked(2, BTN_CLOSE);
        QVERIFY(!handle->IsMultiPlay());
        QCOMPARE(f.gui->Posted(CMD_STOP_PLAYBACK).size() - stopsBefore, 4);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(PlaybackFixture::wnd(n).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE));
        // Opening a local file is refused while windows play together.
        handle->StartMultiTimePlayback(list);
        f.dlg->slot_BtnClicked(0, BTN_OPEN_FILE);
        QCOMPARE(f.prompts->count(), 1);
    }

    // Snapshot and clip names: window, device name (made safe), channel from 1, time.
    void recordFileNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("snapshot of a local file")
            << int(CPlayBackDlg::FILE_SNAPSHOT) << "" << 0 << "WndNo_2CapTime_20150301_140305.jpg";
        QTest::newRow("snapshot of a device, bmp") << int(CPlayBackDlg::FILE_SNAPSHOT) << "Gate"
                                                   << 1 << "Gate_4_2CapTime_20150301_140305.bmp";
        QTest::newRow("clip by time") << int(CPlayBackDlg::FILE_CLIP) << "Gate" << 0
                                      << "Net_Gate_4_2_StartTime_20150301_140305.h264";
        QTest::newRow("clip of a local file, avi") << int(CPlayBackDlg::FILE_CLIP) << "" << 1
                                                   << "Local_WndNo_2_StartTime_20150301_140305.avi";
        QTest::newRow("device name with separators")
            << int(CPlayBackDlg::FILE_SNAPSHOT) << "../../etc/x" << 0
            << "______etc_x_4_2CapTime_20150301_140305.jpg";
    }
    void recordFileNames()
    {
        QFETCH(int, kind);
        QFETCH(QString, device);
        QFETCH(int, format);
        QFETCH(QString, name);
        ManualClock clock(QDateTime(QDate(2015, 3, 1), QTime(14, 3, 5)));
        long id = 0;
        if (!device.isEmpty()) {
            DEVICE_INFO record = TestDeviceStore::Record(f.store->Root(), "127.0.0.1", 9100, 3);
            qstrncpy(record.DevName, device.toUtf8().constData(), sizeof record.DevName);
            id = f.store->Add(record);
            QVERIFY(id > 0);
        }
        PlaybackFixture::update(2, [&](CPlayWndInfo &info) {
            info.m_nPlayMode =
                device.isEmpty() ? CPlayWndInfo::PLAY_LOCAL_FILE : CPlayWndInfo::PLAY_REMOTE;
            info.m_nDeviceId = int(id);
            info.m_nChannel = 3;
            info.m_byByTime = 1;
        });
        QString path;
        QVERIFY(f.dlg->MakeRecordFileName(kind, 2, path, format));
        const STORAGE_SETTINGS &storage = TestDeviceStore::Storage();
        const QString folder =
            kind == CPlayBackDlg::FILE_SNAPSHOT ? storage.picturePath : storage.manualRecordPath;
        QCOMPARE(path, QDir::cleanPath(QDir(folder).absolutePath() + "/" + name));
        QVERIFY(QDir(folder).exists());
        QFile::remove(path);
    }

    // Snapshots and clips made in one second never share a file: the first name that is free
    // (the file is made at once, so a second window or click cannot take it too), and a file
    // that stands under the name is left as it was.
    void recordFileNamesTakeAFreeName_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::newRow("snapshot") << int(CPlayBackDlg::FILE_SNAPSHOT)
                                  << "WndNo_2CapTime_20150301_140305"
                                  << ".jpg";
        QTest::newRow("clip") << int(CPlayBackDlg::FILE_CLIP)
                              << "Local_WndNo_2_StartTime_20150301_140305"
                              << ".h264";
    }
    void recordFileNamesTakeAFreeName()
    {
        QFETCH(int, kind);
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        ManualClock clock(QDateTime(QDate(2015, 3, 1), QTime(14, 3, 5)));
        PlaybackFixture::update(2, [&](CPlayWndInfo &info) {
            info.m_nPlayMode = CPlayWndInfo::PLAY_LOCAL_FILE;
            info.m_byByTime = 1;
        });
        const STORAGE_SETTINGS &storage = TestDeviceStore::Storage();
        const QDir folder(kind == CPlayBackDlg::FILE_SNAPSHOT ? storage.picturePath
                                                              : storage.manualRecordPath);
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString taken = folder.absoluteFilePath(stem + extension);
        {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("kept"), qint64(4));
        }
        QStringList paths;
        for (int i = 0; i < 2; ++i) {
            QString path;
            QVERIFY(f.dlg->MakeRecordFileName(kind, 2, path, 0));
            paths << path;
        }
        QCOMPARE(paths, QStringList({folder.absoluteFilePath(stem + "_2" + extension),
                                     folder.absoluteFilePath(stem + "_3" + extension)}));
        QFile file(taken);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
        for (const QString &path : paths)
            QVERIFY(QFile::remove(path));
        QVERIFY(QFile::remove(taken));
    }

    // A window whose device left the store gets no file name.
    void recordFileNameOfAGoneDevice()
    {
        PlaybackFixture::update(1, [](CPlayWndInfo &wnd) {
            wnd.m_nPlayMode = CPlayWndInfo::PLAY_REMOTE;
            wnd.m_nDeviceId = 99999;
        });
        QString path;
        QVERIFY(!f.dlg->MakeRecordFileName(CPlayBackDlg::FILE_CLIP, 1, path, 0));
        QVERIFY(path.isEmpty());
    }

    // The decode-password message shows only on a window that plays.
    void decodePasswordMessage()
    {
        f.dlg->SetWndMessage(0, "Please input the right decode password!");
        QTRY_COMPARE(f.dlg->Grid()->Message(0), QString());
        PlayByTime(0, m_gate);
        f.dlg->SetWndMessage(0, "Please input the right decode password!");
        QTRY_COMPARE(f.dlg->Grid()->Message(0), QString("Please input the right decode password!"));
    }

    // The window's page bar shows the pages the user may open, as the main window's bar does.
    void pageBarFollowsRights_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("power");
        QTest::addColumn<QString>("visible"); // one letter per page button, in bar order
        QTest::newRow("administrator") << "admin" << 0 << "111111";
        QTest::newRow("no rights") << "operator" << 0 << "100001";
        QTest::newRow("playback") << "operator" << (1 << 1) << "110001";
        QTest::newRow("devices") << "operator" << (1 << 4) << "100101";
        QTest::newRow("alarm linkage only") << "operator" << (1 << 6) << "100011";
    }
    void pageBarFollowsRights()
    {
        QFETCH(QString, user);
        QFETCH(int, power);
        QFETCH(QString, visible);
        QVERIFY(f.logIn(user));
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = power;
        CPlayBackDlg window(nullptr, CPlaybackHandle::GetInstance());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString shown;
        for (const char *name :
             {"tabpage_Monitor", "tabpage_PlayBack", "tabpage_PersonnelManage", "tabpage_DevManage",
              "tabpage_BusinessManage", "tabpage_SystemManage"}) {
            auto *button = window.findChild<QToolButton *>(QLatin1String(name));
            QVERIFY(button);
            shown += button->isVisible() ? '1' : '0';
        }
        QCOMPARE(shown, visible);
    }

    // Full screen from the window's own button: the main window follows, the side area hides
    // and comes back at the window's edge, the top bar hides when the mouse leaves it and comes
    // back at the top edge; leaving full screen puts the window back on the main window.
    void fullScreenRoundTrip()
    {
        MainWindowStandIn main;
        main.setGeometry(40, 30, 1100, 800);
        CPlayBackDlg window(&main, CPlaybackHandle::GetInstance());
        connect(&window, &CPlayBackDlg::sig_mainFullScreen, &main,
                &MainWindowStandIn::SetFullScreen);
        window.ShowInMainWindow(main.geometry(), false);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect moved(100, 80, 1046, 772); // the user moved it off the main window
        window.setGeometry(moved);
        QTRY_COMPARE(window.geometry(), moved);
        auto *full = window.findChild<QToolButton *>("tabpage_fullScreen");
        QWidget *top = window.findChild<QWidget *>("topWiget");
        QWidget *side = window.findChild<QWidget *>("left");
        QVERIFY(full && top && side);
        const QString normalText = full->text();

        QTest::mouseClick(full, Qt::LeftButton);
        QCOMPARE(main.fullScreenCalls, QList<bool>{true});
        QVERIFY(window.IsFullScreenMode());
        QVERIFY(full->isChecked());
        QVERIFY(full->text() != normalText);
        QVERIFY(!side->isVisible());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(top, &leave);
        QVERIFY(!top->isVisible());
        QTest::mouseMove(&window, QPoint(300, 1));
        QTRY_VERIFY(top->isVisible());
        const int sideEdge =
            CGlobalContext::GetInstance()->GetLeftRight() != 0 ? window.width() - 1 : 1;
        QTest::mouseMove(&window, QPoint(sideEdge, 300));
        QTRY_VERIFY(side->isVisible());
        QApplication::sendEvent(side, &leave);
        QVERIFY(!side->isVisible());

        QTest::mouseClick(full, Qt::LeftButton);
        QCOMPARE(main.fullScreenCalls, (QList<bool>{true, false}));
        QVERIFY(!window.IsFullScreenMode());
        QCOMPARE(full->text(), normalText);
        QVERIFY(side->isVisible());
        QVERIFY(top->isVisible());
        QTRY_COMPARE(window.geometry(), main.geometry());
        // Out of full screen, leaving the bars hides nothing.
        QApplication::sendEvent(top, &leave);
        QVERIFY(top->isVisible());
    }

    // Maximise and restore: restored, the window is where it was before maximising; maximised
    // in the main window and restored here, it takes the main window's place.
    void maximiseAndRestore_data()
    {
        QTest::addColumn<bool>("maximisedByMainWindow");
        QTest::newRow("maximised here") << false;
        QTest::newRow("maximised in the main window") << true;
    }
    void maximiseAndRestore()
    {
        QFETCH(bool, maximisedByMainWindow);
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        MainWindowStandIn main;
        main.setGeometry(40, 30, 1100, 800);
        CPlayBackDlg window(&main, CPlaybackHandle::GetInstance());
        connect(&window, &CPlayBackDlg::sig_mainFullScreen, &main,
                &MainWindowStandIn::SetFullScreen);
        window.ShowInMainWindow(main.geometry(), false);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect before(100, 80, 1046, 772);
        window.setGeometry(before);
        QTRY_COMPARE(window.geometry(), before);
        auto *maximise = window.findChild<QAbstractButton *>("maxBtn");
        QVERIFY(maximise);
        if (maximisedByMainWindow) {
            window.SetMaxButtonChecked(true);
        } else {
            QTest::mouseClick(maximise, Qt::LeftButton);
            QTRY_COMPARE(window.geometry(), screen->availableGeometry());
        }
        QVERIFY(maximise->isChecked());
        QTest::mouseClick(maximise, Qt::LeftButton);
        QVERIFY(!maximise->isChecked());
        QTRY_COMPARE(window.geometry(), maximisedByMainWindow ? main.geometry() : before);
    }
};

QTEST_MAIN(TestPlaybackWindow)
#include "tst_gui_playbackwindow.moc"
