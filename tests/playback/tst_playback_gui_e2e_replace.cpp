// A play into a playback window that shows something replaces what it showed, whatever the two
// are: a recording of the device (a row of the result table, or the time bar), a local recording
// (a row of the local search, or a file opened with the window's button). The program's own main
// window and device logic, a simulated recorder on loopback with a day of recordings, and local
// recordings made of a simulated device's recordings in the local record index; the pictures
// show their recorded time, so the window's pixels tell which recording it shows.
#include "E2eProgram.h"
#include "FileDialogScript.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "app/PlaybackRegistry.h"
#include "controllers/PlaybackHandle.h"
#include "device/RealPlaySession.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/LocalRecordSearchWidget.h"
#include "playback/OpratingCell.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

// Windows count from 0 here, while the texts of this test call the same one window 1. The state is
// returned by value, as it was at the call, so a wait has to call Wnd again on each try to see a
// change.
PlayWndState Wnd(int window)
{
    PlayWndState info;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::PLAYBACK, window, &info);
    return info;
}

// Local time of day turned into epoch seconds, the unit in which ShownTime and the record entries
// are compared.
qint64 Today(QTime time)
{
    return QDateTime(QDate::currentDate(), time).toSecsSinceEpoch();
}

// What a play is to show in the window: the span its pictures' recorded times lie in.
struct Expected
{
    // Epoch seconds, with both ends included in the span.
    qint64 from = 0;
    qint64 to = 0;
    // Needed besides the span, because a device recording and a local one can cover the same time
    // of day.
    int mode = CPlayWndInfo::PLAY_IDLE;
};

} // namespace

// All data rows share one program, one recorder and one pair of local recordings, so each row has
// to leave window 1 idle for the next. A row plays twice through Play, which fills an Expected
// before it clicks, and Shows then compares the window's mode and pixels with it.
class TestPlaybackE2eReplace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void playReplacesWhatTheWindowShows_data();
    void playReplacesWhatTheWindowShows();

private:
    // The steps a user takes to play something in window 1 (the active one): what it is to show.
    void PlayDeviceRow(int row, Expected *out);
    void PlayOnTheTimeBar(QTime time, Expected *out);
    // The row is one of the result table, whatever recording stands there; OpenLocalFile's index
    // is a position in m_local.
    void PlayLocalRow(int row, Expected *out);
    void OpenLocalFile(int index, Expected *out);
    void Play(const QString &what, Expected *out);
    void OpenPage(int page);
    // The device logic has answered the stop of every device playback the test played.
    bool DevicePlaybacksStopped() const;
    // A local recording of the channel: a simulated recording written where manual recordings
    // go and put into the local record index.
    bool AddLocalRecording(QTime from, int seconds);
    bool Shows(const Expected &e) const;
    QString Describe() const;

    // Set first in initTestCase and destroyed last in cleanupTestCase, so that the teardown order
    // does not hang on the test object's destructor.
    std::unique_ptr<E2eProgram> m_program;
    devsim::DeviceSpec m_spec;
    long m_id = 0;
    // Belongs to the main window, which hands it out as its playback page; it is not deleted here.
    CPlayBackDlg *m_dlg = nullptr;
    // The entries the record index accepted, in the order added: 03:00 at index 0, 04:00 at index
    // 1. PlayLocalRow takes its size as the number of rows a local search must give.
    QList<RECORD_FILE_INFO> m_local;
    // Sessions of the device playbacks seen in the current data row; cleanup waits for their end
    // and then empties the list.
    QList<int> m_remoteSessions;
};

void TestPlaybackE2eReplace::initTestCase()
{
    m_program = std::make_unique<E2eProgram>();
    // The recorder the program has, with today's recordings in minutes from 00:10; and a second
    // simulated device, not in the program, whose recordings become the local ones.
    m_spec.name = "Archive Recorder";
    m_spec.recordDays = 1;
    m_spec.recordFrom = QDate::currentDate().toString(Qt::ISODate).toStdString();
    m_spec.recordSegmentMinutes = 10;
    // The copy keeps the recorder's picture size, which Shows and Describe pass to ShownTime for
    // local recordings as well.
    devsim::DeviceSpec source = m_spec;
    source.name = "Local Source";
    source.recordDays = 0;
    RegisterPlaybackPages();
    // The order of this list gives the simulator's device indexes: 0 is the recorder, which
    // AddDevice takes below, and 1 is the source, which AddLocalRecording reads from.
    QVERIFY(m_program->Start({m_spec, source}));
    QVERIFY(m_program->Show(QSize(1046, 772)));
    m_id = m_program->AddDevice(0);
    QVERIFY(m_id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_program->InTree(m_id, 4), kWaitMs);
    // Comes after AddDevice because the index entries carry m_id. The two recordings lie an hour
    // apart, so the recorded time in the picture tells one from the other.
    QVERIFY(AddLocalRecording(QTime(3, 0), 90));
    QVERIFY(AddLocalRecording(QTime(4, 0), 90));

    CMainWidget *window = m_program->Window();
    auto *playbackButton = window->findChild<QToolButton *>(QStringLiteral("tabpage_PlayBack"));
    QVERIFY(playbackButton);
    QTest::mouseClick(playbackButton, Qt::LeftButton);
    QTRY_VERIFY(window->Page(PAGE_PLAYBACK) && window->Page(PAGE_PLAYBACK)->isVisible());
    m_dlg = qobject_cast<CPlayBackDlg *>(window->Page(PAGE_PLAYBACK));
    QVERIFY(m_dlg);
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));

    // The device search: channel 1 ticked, today.
    CDevRecordSearchWidget *search = m_dlg->DeviceSearchPage();
    QTRY_VERIFY_WITH_TIMEOUT(search->ChannelBox(m_id, 0), kWaitMs);
    QCheckBox *box = search->ChannelBox(m_id, 0);
    // The box must be scrolled into view, or the simulated click would not land on it.
    search->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree"))
        ->scrollToItem(search->ChannelNode(m_id, 0));
    // Clicks near the left edge, where the check mark is, as the middle of a wide box can lie
    // outside the part that reacts.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QTRY_COMPARE(search->CheckedChannels().size(), 1);
    // Only the choice is made here. The steps that need device results press Search themselves,
    // because a local search in between fills the same result table.
    search->findChild<QCalendarWidget *>(QStringLiteral("m_calendar"))
        ->setSelectedDate(QDate::currentDate());
    // The play buttons of the rows name no window and use the active one, while the checks all
    // read window 0, so the two have to be the same.
    QCOMPARE(CGlobalContext::GetInstance()->m_nActivePlaybackWnd.load(), 0);
}

void TestPlaybackE2eReplace::cleanupTestCase()
{
    if (!m_program)
        return;
    // Playback stops while the window it draws in still exists. The registry and the record
    // manager are singletons outside m_program, so they are cleared separately, before the program
    // closes.
    CPlaybackHandle::GetInstance()->StopAllWindows();
    m_program->CloseWindow();
    CPlaybackRegistry::GetInstance()->Clear();
    CRecordFileManager::ReleaseInstance();
    m_program->Close();
    m_program.reset();
}

// Runs after each data row, also after one that failed halfway with a playback still going.
void TestPlaybackE2eReplace::cleanup()
{
    // The window idle again, and no playback of the device left running.
    CPlaybackHandle::GetInstance()->StopAllWindows();
    QTRY_COMPARE_WITH_TIMEOUT(Wnd(0).m_nPlayMode, int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
    // An idle window is not enough: the device logic answers a stop later, and an answer still due
    // could fall into the next row.
    QTRY_VERIFY_WITH_TIMEOUT(DevicePlaybacksStopped(), kWaitMs);
    m_remoteSessions.clear();
}

// The list does not keep whether a session plays a file or a span of time, so each number is
// looked up as both. The two structures only receive the lookup's result and are not read. With no
// sessions noted the answer is true at once.
bool TestPlaybackE2eReplace::DevicePlaybacksStopped() const
{
    for (int session : m_remoteSessions) {
        Series_Play_Info_t file;
        TIME_PLAY_INFO time;
        if (CPlaybackRegistry::GetInstance()->FindFileSession(session, &file) ||
            CPlaybackRegistry::GetInstance()->FindTimeSession(session, &time))
            return false;
    }
    return true;
}

bool TestPlaybackE2eReplace::AddLocalRecording(QTime from, int seconds)
{
    devsim::Recording recording;
    recording.channel = 0;
    recording.type = 4; // manual
    recording.start = Today(from);
    // The end second belongs to the recording: 90 seconds from 03:00:00 end at 03:01:29.
    recording.end = recording.start + seconds - 1;
    devsim::Simulator &sim = m_program->Sim();
    const std::string name = sim.AddRecording(1, recording);
    const std::vector<uint8_t> bytes = sim.RecordingContent(1, name);
    const QString folder = m_program->Tree().path("ManualRecord");
    if (bytes.empty() || !QDir().mkpath(folder))
        return false;
    // The program's own naming function makes the file name, with the recorder's name in it and
    // not the source device's.
    const QString path = QDir(folder).filePath(CRealPlaySession::RecordFileName(
        0, QString::fromStdString(m_spec.name), 0, recording.start, 0));
    QFile file(path);
    // A write cut short counts as a failure too, since write returns the number of bytes it took.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()))
        return false;
    // Closing flushes the buffered bytes, so the file is whole before the index names it.
    file.close();
    RECORD_FILE_INFO e{};
    // The bytes come from simulated device 1, but the entry names the recorder, so the local
    // search finds it under the recorder's channel.
    e.deviceId = int32_t(m_id);
    e.channel = 0;
    e.recordType = 4;
    e.startTime = uint32_t(recording.start);
    e.endTime = uint32_t(recording.end);
    e.fileSize = uint32_t(bytes.size());
    // PlayLocalRow waits for this flag to know that the table holds local rows.
    e.localFlag = 1;
    qstrncpy(e.fileName, path.toUtf8().constData(), sizeof e.fileName);
    qstrncpy(e.address, "127.0.0.1", sizeof e.address);
    if (!CRecordFileManager::GetInstance()->AddRecord(e))
        return false;
    // Appended only once the index has taken the entry, which keeps m_local.size() equal to the
    // rows expected from a search.
    m_local.append(e);
    return true;
}

void TestPlaybackE2eReplace::OpenPage(int page)
{
    CMyToolBox *box = m_dlg->ToolBox();
    if (box->CurrentIndex() != page)
        QTest::mouseClick(box->Header(page), Qt::LeftButton);
    QTRY_COMPARE(box->CurrentIndex(), page);
}

void TestPlaybackE2eReplace::PlayDeviceRow(int row, Expected *out)
{
    OpenPage(CPlayBackDlg::PAGE_DEVICE_SEARCH);
    CDevRecordSearchWidget *search = m_dlg->DeviceSearchPage();
    auto *button = search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch"));
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    CSearchResultFrame *frame = m_dlg->ResultFrame();
    QTableWidget *table = frame->TableWidget();
    // The local search uses the same table, so a row count alone could be met by its old rows;
    // localFlag 0 shows that the row is the device's.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && table->rowCount() > row &&
                                 frame->RowEntry(row) && frame->RowEntry(row)->localFlag == 0,
                             kWaitMs);
    if (!frame->isVisible())
        QTest::mouseClick(search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearchResult")),
                          Qt::LeftButton);
    QTRY_VERIFY(frame->isVisible());
    // The expected span is read from the row itself and copied before the click, so it holds
    // whatever order the table has and whatever happens to the entry later.
    const RECORD_FILE_INFO *entry = frame->RowEntry(row);
    auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(row, 2));
    QVERIFY(entry && cell);
    *out = {entry->startTime, entry->endTime, CPlayWndInfo::PLAY_REMOTE};
    QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
}

void TestPlaybackE2eReplace::PlayOnTheTimeBar(QTime time, Expected *out)
{
    OpenPage(CPlayBackDlg::PAGE_DEVICE_SEARCH);
    // The bar shows the day's recordings once the day is searched.
    CDevRecordSearchWidget *search = m_dlg->DeviceSearchPage();
    auto *button = search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch"));
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    // The day bar has one entry a second, so the second of the day is its index: 43200 for noon.
    const size_t second = size_t(time.msecsSinceStartOfDay() / 1000);
    QTRY_VERIFY_WITH_TIMEOUT(
        button->isEnabled() && m_dlg->DayBar()[second] != CPlayBackDlg::kEmptySecond, kWaitMs);
    QWidget *bar = m_dlg->Grid()->TimeBar();
    QTRY_VERIFY(bar->isVisible());
    // The bar's strip: 8 pixels of margin on either side, at row 10.
    const int width = bar->width() - 16;
    // With a bar 1016 pixels wide, the strip has 1000, noon falls on 43200 * 1000 / 86400 = 500,
    // and the click goes to x = 509. The division rounds down, and the added pixel keeps the click
    // from landing before the time. One pixel is then 86.4 seconds, so the span expected below is
    // loose: five minutes before the time to ten after it.
    const QPoint at(8 + int(qint64(second) * width / 86400) + 1, 10);
    *out = {Today(time) - 300, Today(time) + 600, CPlayWndInfo::PLAY_REMOTE};
    // It takes a double click to start a playback; a single one seeks in a playback that runs.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, at);
}

void TestPlaybackE2eReplace::PlayLocalRow(int row, Expected *out)
{
    OpenPage(CPlayBackDlg::PAGE_LOCAL_SEARCH);
    CLocalRecordSearchWidget *page = m_dlg->LocalSearchPage();
    auto *tree = page->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree"));
    QTreeWidgetItem *device = page->FindDeviceNode(m_id);
    // A missing device gives a null channel, which the check below reports instead of a crash.
    QTreeWidgetItem *channel = device ? device->child(0) : nullptr;
    QVERIFY(tree && channel);
    tree->scrollToItem(channel);
    // visualItemRect is in the viewport's coordinates, so the click goes to the viewport and not
    // to the tree. The comparison after it confirms that the click hit the channel.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(channel).center());
    QCOMPARE(tree->currentItem(), channel);
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch")),
                      Qt::LeftButton);
    CSearchResultFrame *frame = m_dlg->ResultFrame();
    QTableWidget *table = frame->TableWidget();
    // Both conditions are needed: the count shows that the search found all the local recordings,
    // the flag that the rows are not left from a device search.
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible() && table->rowCount() == m_local.size() &&
                                 frame->RowEntry(row) && frame->RowEntry(row)->localFlag == 1,
                             kWaitMs);
    const RECORD_FILE_INFO *entry = frame->RowEntry(row);
    auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(row, 2));
    QVERIFY(entry && cell);
    *out = {entry->startTime, entry->endTime, CPlayWndInfo::PLAY_LOCAL_FILE};
    QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
}

void TestPlaybackE2eReplace::OpenLocalFile(int index, Expected *out)
{
    FileDialogScript files;
    const RECORD_FILE_INFO &entry = m_local[index];
    // The answer has to be ready before the click, as the file dialog is asked for while the click
    // is handled.
    files.Answer(QString::fromUtf8(entry.fileName));
    QAbstractButton *open = m_dlg->Grid()->ToolButton(0, BTN_OPEN_FILE);
    QVERIFY(open && open->isVisible());
    *out = {entry.startTime, entry.endTime, CPlayWndInfo::PLAY_LOCAL_FILE};
    QTest::mouseClick(open, Qt::LeftButton);
    // Exactly one dialog shows that the button did ask for a file, so the playback that follows
    // comes from the scripted answer.
    QCOMPARE(files.Asked().size(), 1);
}

// The names count from 1 and the indexes from 0. The opened file is m_local[1], the 04:00
// recording. A name not listed fails the test, so a typing error in the data table cannot pass
// unseen.
void TestPlaybackE2eReplace::Play(const QString &what, Expected *out)
{
    if (what == "device row 1")
        PlayDeviceRow(0, out);
    else if (what == "device row 2")
        PlayDeviceRow(1, out);
    else if (what == "time bar")
        PlayOnTheTimeBar(QTime(12, 0), out);
    else if (what == "local row 1")
        PlayLocalRow(0, out);
    else if (what == "local row 2")
        PlayLocalRow(1, out);
    else if (what == "opened file")
        OpenLocalFile(1, out);
    else
        QFAIL(qPrintable(what));
}

// The mode alone would pass before a picture of the new recording is up, and the time alone would
// not tell a local recording from a device's. A picture without a readable time gives a negative
// value, which lies below any span set by a play.
bool TestPlaybackE2eReplace::Shows(const Expected &e) const
{
    const qint64 shown =
        E2eProgram::ShownTime(m_dlg->Grid()->Window(0), QSize(m_spec.mainWidth, m_spec.mainHeight));
    return Wnd(0).m_nPlayMode == e.mode && shown >= e.from && shown <= e.to;
}

QString TestPlaybackE2eReplace::Describe() const
{
    const qint64 shown =
        E2eProgram::ShownTime(m_dlg->Grid()->Window(0), QSize(m_spec.mainWidth, m_spec.mainHeight));
    return QStringLiteral("window 1: state %1, session %2, shows %3")
        .arg(Wnd(0).m_nPlayMode)
        .arg(Wnd(0).m_nSessionId)
        .arg(shown < 0 ? QStringLiteral("no recorded time")
                       : QDateTime::fromSecsSinceEpoch(shown).toString(Qt::ISODate));
}

void TestPlaybackE2eReplace::playReplacesWhatTheWindowShows_data()
{
    // The columns are in playing order, but the row names put the new recording first: "local row
    // into device row" plays the device row, then the local one over it.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("local row into device row") << "device row 1"
                                               << "local row 1";
    QTest::newRow("local row into time bar playback") << "time bar"
                                                      << "local row 1";
    QTest::newRow("opened file into device row") << "device row 1"
                                                 << "opened file";
    // Here, as in the last row, both plays have the same mode, so only the recorded time and the
    // session number show that the window changed.
    QTest::newRow("local row into local row") << "local row 1"
                                              << "local row 2";
    QTest::newRow("device row into local row") << "local row 1"
                                               << "device row 2";
    QTest::newRow("device row into device row") << "device row 1"
                                                << "device row 2";
}

void TestPlaybackE2eReplace::playReplacesWhatTheWindowShows()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    Expected was;
    Play(first, &was);
    // A failed check inside Play returns from that helper only, so the failure has to be looked up
    // here to end the test.
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(Shows(was), qPrintable(Describe()), kWaitMs);
    // Kept now because the window's state holds one session number, which the second play
    // replaces.
    const int firstSession = Wnd(0).m_nSessionId;
    if (was.mode == CPlayWndInfo::PLAY_REMOTE)
        m_remoteSessions << firstSession;

    Expected now;
    Play(second, &now);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY2_WITH_TIMEOUT(Shows(now), qPrintable(Describe()), kWaitMs);
    // A new number proves that a new playback was started and the old one was not just moved to
    // another time.
    QVERIFY(Wnd(0).m_nSessionId != firstSession);
    if (now.mode == CPlayWndInfo::PLAY_REMOTE)
        m_remoteSessions << Wnd(0).m_nSessionId;

    // What the window showed has stopped: a device's playback is over once the device logic has
    // answered its stop, and the window goes on showing the new one after that.
    if (was.mode == CPlayWndInfo::PLAY_REMOTE) {
        Series_Play_Info_t file;
        TIME_PLAY_INFO time;
        QTRY_VERIFY_WITH_TIMEOUT(
            !CPlaybackRegistry::GetInstance()->FindFileSession(firstSession, &file) &&
                !CPlaybackRegistry::GetInstance()->FindTimeSession(firstSession, &time),
            kWaitMs);
    }
    // Checked again after the old session's end, since a late stop answer could have cleared the
    // window under the new playback.
    QTRY_VERIFY2_WITH_TIMEOUT(Shows(now), qPrintable(Describe()), kWaitMs);
    // A frozen last picture would still satisfy Shows, so this second is the mark that a later
    // picture has to pass.
    const qint64 shown =
        E2eProgram::ShownTime(m_dlg->Grid()->Window(0), QSize(m_spec.mainWidth, m_spec.mainHeight));
    // It plays on: a later second of the recording comes.
    QTRY_VERIFY2_WITH_TIMEOUT(E2eProgram::ShownTime(m_dlg->Grid()->Window(0),
                                                    QSize(m_spec.mainWidth, m_spec.mainHeight)) >
                                  shown,
                              qPrintable(Describe()), kWaitMs);
}

QTEST_MAIN(TestPlaybackE2eReplace)
#include "tst_playback_gui_e2e_replace.moc"
