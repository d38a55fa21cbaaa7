// The playback window as a user drives it, with the program's own main window and device logic
// and a simulated recorder on loopback that holds a day of recordings: Playback opened from the
// main window, a channel ticked and today searched, the day bar coloured, a double click on the
// bar plays that time in a window, a click elsewhere on the bar seeks, and pause and fast change
// the window's state. The pictures show the recorded time, which the time bar follows at the
// speed the user chose: one second a second at 1x, two at 2x.
#include "E2eProgram.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "app/SkinPalette.h"
#include "kestrin_wire.h"
#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/RTMonitorOption.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "store/DataCenter.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <climits>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

struct WndState
{
    int mode = 0;
    int status = 0;
    int speed = 0;
};

WndState Wnd(int window)
{
    PlayWndState info;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::PLAYBACK, window, &info);
    return {info.m_nPlayMode, info.m_nPlayStatus, info.m_nSpeed};
}

// The time bar's strip: 8 pixels of margin on either side, rows 3..16.
constexpr int kStripMargin = 8;
constexpr int kStripRow = 10;

QPoint BarPoint(QWidget *bar, QTime time)
{
    const int width = bar->width() - 2 * kStripMargin;
    return QPoint(kStripMargin + int(qint64(time.msecsSinceStartOfDay() / 1000) * width / 86400) +
                      1,
                  kStripRow);
}

// Share of the strip's pixels (one row) painted in a record type's colour: the skin's colour
// for the type, the day's own colour where the skin names none.
double ColouredShare(QWidget *bar)
{
    const QImage shot = bar->grab().toImage();
    if (shot.isNull())
        return 0;
    const QList<QRgb> colours = {SkinPaletteColor("dayBarNormal", QColor(0, 255, 0)).rgb(),
                                 SkinPaletteColor("dayBarAlarm", QColor(255, 0, 0)).rgb(),
                                 SkinPaletteColor("dayBarMotion", QColor(255, 255, 0)).rgb(),
                                 SkinPaletteColor("dayBarManual", QColor(0, 0, 255)).rgb()};
    const int y = int(kStripRow * shot.devicePixelRatio());
    const int left = int(kStripMargin * shot.devicePixelRatio());
    const int right = shot.width() - left;
    int coloured = 0;
    for (int x = left; x < right; ++x)
        coloured += colours.contains(shot.pixel(x, y) | 0xff000000u) ? 1 : 0;
    return right > left ? double(coloured) / (right - left) : 0;
}

// Playback controls of a kind the device received: 0 pause, 1 resume, 3 fast.
int Controls(const devsim::Simulator &sim, int device, int code)
{
    int n = 0;
    for (const devsim::Received &r : sim.ReceivedMessages(device))
        n += r.type == uint16_t(kestrin::Msg::MediaControl) && r.command == code;
    return n;
}

int SelectedSecond(CLumsel *grid)
{
    short h = 0, m = 0, s = 0, r1 = 0, r2 = 0, r3 = 0;
    grid->GetSelectedTime(h, m, s, r1, r2, r3);
    return h * 3600 + m * 60 + s;
}

int SecondOfDay(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time).time().msecsSinceStartOfDay() / 1000;
}

// A playing window watched for a while: when the recorded second in its picture changed and
// when the time bar's second changed, and how far the bar was from the picture at most. A change
// is known to have happened between two looks; on a loaded machine (a sanitizer build) one look
// can take a second, so a change keeps both looks' times (wall milliseconds) with the new second.
struct Change
{
    qint64 after = 0;  // the last look that still saw the old second
    qint64 before = 0; // the look that saw the new one
    int second = 0;
};

struct Watched
{
    QList<Change> pictureChanges;
    QList<Change> barChanges;
    // How far the bar was from the picture, in seconds, at the look where it was nearest and at
    // the one where it was farthest. The two follow the playback on their own ways (the bar on
    // the session's reports through the message thread, the picture through the decoder), so on a
    // loaded machine either can lag the other a while; a bar that shows another time than the
    // picture's is never near it.
    int nearest = INT_MAX;
    int farthest = 0;

    // The recorded seconds per second that the first and the last change seen allow: the fewest
    // (the changes as far apart as their looks let them be) and the most (as close). `slack` is
    // how far, in recorded seconds, a shown second may be off the playback's time at the moment
    // it changes.
    static constexpr int kChangesForASpeed = 3;
    static QPair<double, double> Speed(const QList<Change> &changes, double slack = 0)
    {
        if (changes.size() < kChangesForASpeed)
            return {0, 0};
        const Change &first = changes.first(), &last = changes.last();
        const double seconds = last.second - first.second;
        const qint64 longest = last.before - first.after, shortest = last.after - first.before;
        return {(seconds - slack) * 1000.0 / double(longest),
                shortest > 0 ? (seconds + slack) * 1000.0 / double(shortest) : 1e9};
    }
    // A picture's second changes when the playback reaches it.
    QPair<double, double> PictureSpeed() const { return Speed(pictureChanges); }
    // The bar moves on the session's position reports, about one a second: each shows the second
    // reached at the report, anywhere within it, so the two ends may each be a second behind.
    // On an idle machine the reports keep their phase and the slack is never needed; on a loaded
    // one a late report shifts it.
    QPair<double, double> BarSpeed() const { return Speed(barChanges, 1.0); }
};

// Watches for `ms` at least, and on until picture and bar have each changed often enough for a
// speed (a look may take a second on a loaded machine), or for a minute at most.
Watched Watch(CLumsel *grid, QWidget *window, QSize picture, int ms)
{
    Watched w;
    QElapsedTimer clock;
    clock.start();
    int lastPicture = -1, lastBar = -1;
    qint64 lastLook = 0;
    const auto enough = [&w] {
        return w.pictureChanges.size() >= Watched::kChangesForASpeed &&
               w.barChanges.size() >= Watched::kChangesForASpeed;
    };
    while (clock.elapsed() < ms || (!enough() && clock.elapsed() < 60000)) {
        QTest::qWait(15); // the watch samples picture and bar over time, one look each 15 ms
        const qint64 lookStart = clock.elapsed();
        const qint64 shown = E2eProgram::ShownTime(window, picture);
        if (shown < 0)
            continue;
        const int second = SecondOfDay(shown), bar = SelectedSecond(grid);
        const qint64 look = clock.elapsed();
        if (second != lastPicture) {
            if (lastPicture >= 0)
                w.pictureChanges.append({lastLook, look, second});
            lastPicture = second;
        }
        if (bar != lastBar) {
            if (lastBar >= 0)
                w.barChanges.append({lastLook, look, bar});
            lastBar = bar;
        }
        w.nearest = qMin(w.nearest, qAbs(bar - second));
        w.farthest = qMax(w.farthest, qAbs(bar - second));
        // The next change may have happened from the start of this look on.
        lastLook = lookStart;
    }
    return w;
}

QString Describe(const Watched &w)
{
    const auto picture = w.PictureSpeed(), bar = w.BarSpeed();
    QString text =
        QStringLiteral("picture %1..%2/s, bar %3..%4/s, bar off the picture %5..%6 s; picture:")
            .arg(picture.first)
            .arg(picture.second)
            .arg(bar.first)
            .arg(bar.second)
            .arg(w.nearest)
            .arg(w.farthest);
    for (const Change &c : w.pictureChanges)
        text += QStringLiteral(" %1-%2ms=%3").arg(c.after).arg(c.before).arg(c.second);
    text += QStringLiteral("; bar:");
    for (const Change &c : w.barChanges)
        text += QStringLiteral(" %1-%2ms=%3").arg(c.after).arg(c.before).arg(c.second);
    return text;
}

// The picture's time runs at `speed` recorded seconds a second, and the bar's with it: what the
// looks saw allows a speed within 10 % of it for both.
bool RunsAt(const Watched &w, double speed)
{
    const auto allows = [speed](QPair<double, double> range) {
        return range.second >= 0.9 * speed && range.first <= 1.1 * speed;
    };
    return allows(w.PictureSpeed()) && allows(w.BarSpeed());
}

} // namespace

class TestPlaybackE2eMain : public QObject
{
    Q_OBJECT

private slots:
    void userSearchesPlaysSeeksPausesAndSpeedsUp()
    {
        E2eProgram program;

        // A recorder with today's recordings: back to back from 00:10, in half hours.
        devsim::DeviceSpec spec;
        spec.name = "Archive Recorder";
        spec.recordDays = 1;
        spec.recordFrom = QDate::currentDate().toString(Qt::ISODate).toStdString();
        spec.recordSegmentMinutes = 30;
        RegisterPlaybackPages();
        const long id = program.Open(spec, QSize(1046, 772));
        QVERIFY(id > 0);
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        CDataCenter *store = program.Store();
        CMainWidget *window = program.Window();
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);

        // Playback from the main window's button.
        auto *playbackButton = window->findChild<QToolButton *>(QStringLiteral("tabpage_PlayBack"));
        QVERIFY(playbackButton);
        QTest::mouseClick(playbackButton, Qt::LeftButton);
        QTRY_VERIFY(window->Page(PAGE_PLAYBACK) && window->Page(PAGE_PLAYBACK)->isVisible());
        auto *dlg = qobject_cast<CPlayBackDlg *>(window->Page(PAGE_PLAYBACK));
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        CDevRecordSearchWidget *search = dlg->DeviceSearchPage();
        CLumsel *grid = dlg->Grid();

        // Channel 1 ticked, today chosen, Search: the day bar fills with the recordings' colours.
        QTRY_VERIFY_WITH_TIMEOUT(search->ChannelBox(id, 0), kWaitMs);
        QCheckBox *box = search->ChannelBox(id, 0);
        search->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree"))
            ->scrollToItem(search->ChannelNode(id, 0));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QTRY_COMPARE(search->CheckedChannels().size(), 1);
        auto *calendar = search->findChild<QCalendarWidget *>(QStringLiteral("m_calendar"));
        QVERIFY(calendar);
        calendar->setSelectedDate(QDate::currentDate());
        QWidget *bar = grid->TimeBar();
        QCOMPARE(ColouredShare(bar), 0.0);
        auto *searchButton = search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch"));
        QVERIFY(searchButton);
        QTest::mouseClick(searchButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dlg->DayBar().size() == 86400 &&
                                     dlg->DayBar()[12 * 3600] != CPlayBackDlg::kEmptySecond,
                                 kWaitMs);
        QCOMPARE(dlg->DayBar()[5 * 60], CPlayBackDlg::kEmptySecond);
        QTRY_VERIFY_WITH_TIMEOUT(searchButton->isEnabled(), kWaitMs);
        QTRY_VERIFY2(ColouredShare(bar) > 0.9, qPrintable(QString::number(ColouredShare(bar))));

        // A double click on noon plays the channel from there in window 1.
        QWidget *picture = grid->Window(0);
        QVERIFY(!E2eProgram::ShowsPicture(picture));
        QElapsedTimer sincePlay;
        sincePlay.start();
        QTest::mouseDClick(bar, Qt::LeftButton, {}, BarPoint(bar, QTime(12, 0)));
        const int clicked = SelectedSecond(grid); // noon, to the bar's pixel
        QTRY_COMPARE_WITH_TIMEOUT(Wnd(0).mode, int(CPlayWndInfo::PLAY_REMOTE), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(picture), kWaitMs);
        // The pictures show noon on, one recorded second a second, and the bar follows them.
        // The first look that reads a recorded time decides where the playback began. It may come
        // seconds after the double click (a look under a sanitizer on a loaded machine takes that
        // long), so the playback may have gone on from the clicked second by the seconds since.
        const QSize size(spec.mainWidth, spec.mainHeight);
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShownTime(picture, size) > 0, kWaitMs);
        const qint64 firstShown = E2eProgram::ShownTime(picture, size);
        const qint64 secondsSincePlay = sincePlay.elapsed() / 1000;
        QVERIFY2(SecondOfDay(firstShown) >= clicked - 2 &&
                     SecondOfDay(firstShown) <= clicked + 2 + secondsSincePlay,
                 qPrintable(QStringLiteral("shows %1, clicked %2, %3 s after the click")
                                .arg(SecondOfDay(firstShown))
                                .arg(clicked)
                                .arg(secondsSincePlay)));
        const Watched normal = Watch(grid, picture, size, 4500);
        QVERIFY2(RunsAt(normal, 1.0), qPrintable(Describe(normal)));
        QVERIFY2(normal.nearest <= 2, qPrintable(Describe(normal)));
        QVERIFY(SelectedSecond(grid) > clicked + 1 &&
                SelectedSecond(grid) < clicked + 60 + sincePlay.elapsed() / 1000);

        // A click at 09:00 seeks back there: the bar then moves on from 09:00, which a playback
        // that went on from noon never shows.
        QElapsedTimer sinceSeek;
        sinceSeek.start();
        QTest::mouseClick(bar, Qt::LeftButton, {}, BarPoint(bar, QTime(9, 0)));
        const int seekedTo = SelectedSecond(grid);
        QVERIFY(qAbs(seekedTo - 9 * 3600) < 300);
        // The pictures then show the second clicked, or one the playback reached from it since
        // the click (a look can take seconds on a loaded machine).
        const auto showsFromSeek = [&] {
            const int shown = SecondOfDay(E2eProgram::ShownTime(picture, size));
            return shown >= seekedTo - 1 && shown <= seekedTo + 1 + sinceSeek.elapsed() / 1000;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            showsFromSeek(),
            qPrintable(QStringLiteral("shows %1, sought %2, %3 ms after the click")
                           .arg(SecondOfDay(E2eProgram::ShownTime(picture, size)))
                           .arg(seekedTo)
                           .arg(sinceSeek.elapsed())),
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(SelectedSecond(grid) > seekedTo + 1 &&
                                     SelectedSecond(grid) <
                                         seekedTo + 60 + sinceSeek.elapsed() / 1000,
                                 kWaitMs);
        QCOMPARE(Wnd(0).mode, int(CPlayWndInfo::PLAY_REMOTE));
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(picture), kWaitMs);

        // Pause, then play on, then fast: the window's record and its buttons follow.
        QAbstractButton *pause = grid->ToolButton(0, BTN_PAUSE);
        QAbstractButton *fast = grid->ToolButton(0, BTN_FAST);
        QVERIFY(pause && fast);
        QTRY_VERIFY(pause->isEnabled() && fast->isEnabled());
        QTest::mouseClick(pause, Qt::LeftButton);
        QTRY_COMPARE(Wnd(0).status, 2);
        QCOMPARE(grid->WndBtnState(0, BTN_PAUSE), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Controls(sim, simDevice, 0), 1, kWaitMs);
        QTest::mouseClick(pause, Qt::LeftButton);
        QTRY_COMPARE(Wnd(0).status, 1);
        QCOMPARE(grid->WndBtnState(0, BTN_PAUSE), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Controls(sim, simDevice, 1), 1, kWaitMs);
        QTest::mouseClick(fast, Qt::LeftButton);
        QTRY_COMPARE(Wnd(0).speed, 2048);
        QTRY_COMPARE(grid->SpeedText(0), QString("2X"));
        QTRY_COMPARE_WITH_TIMEOUT(Controls(sim, simDevice, 3), 1, kWaitMs);
        // Twice as fast: two recorded seconds a second, in the pictures and on the bar.
        const Watched fast2x = Watch(grid, picture, size, 4000);
        QVERIFY2(RunsAt(fast2x, 2.0), qPrintable(Describe(fast2x)));
        QCOMPARE(Wnd(0).mode, int(CPlayWndInfo::PLAY_REMOTE));

        // A snapshot takes the picture format the user chose (BMP here) from the settings.
        SYSTEM_SETTINGS settings = store->GetSystemSettings();
        settings.storage.captureFormat = 1;
        settings.storage.picturePath = program.Tree().path("Pictures");
        store->SetSystemSettings(settings);
        QAbstractButton *snapshot = grid->ToolButton(0, BTN_SNAPSHOT);
        QVERIFY(snapshot);
        QTest::mouseClick(snapshot, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(program.Tree().path("Pictures")).entryList({"*.bmp"}, QDir::Files).size(), 1,
            kWaitMs);
        QVERIFY(QDir(program.Tree().path("Pictures")).entryList({"*.jpg"}, QDir::Files).isEmpty());

        CPlaybackHandle::GetInstance()->StopAllWindows();
        QTRY_COMPARE_WITH_TIMEOUT(Wnd(0).mode, int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }
};

QTEST_MAIN(TestPlaybackE2eMain)
#include "tst_playback_gui_e2e_main.moc"
