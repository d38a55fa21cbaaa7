// The video-window grid driven with real mouse events: what it emits for clicks, tool buttons,
// right clicks, drags, PTZ by mouse sector, region selection, double clicks, split changes and
// volume; the layout of every split; titles, messages and button states; a picture handed to a
// window through the real window players, painted scaled to it with both renderers.
#include "Lumsel.h"
#include "media/VideoBufferTarget.h"

#include "media/GLRender.h"
#include "media/NewPlayer.h"
#include "media/RenderTarget.h"
#include "media/WndInfo.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <set>
#include <vector>

namespace {

// A solid I420 picture.
std::vector<uchar> SolidPicture(int w, int h, uchar y, uchar u, uchar v)
{
    std::vector<uchar> frame(size_t(w) * h * 3 / 2, y);
    std::fill(frame.begin() + w * h, frame.begin() + w * h * 5 / 4, u);
    std::fill(frame.begin() + w * h * 5 / 4, frame.end(), v);
    return frame;
}

bool Near(QRgb got, QColor want)
{
    return qAbs(qRed(got) - want.red()) < 40 && qAbs(qGreen(got) - want.green()) < 40 &&
           qAbs(qBlue(got) - want.blue()) < 40;
}

QWidget *Wnd(CLumsel &grid, int n)
{
    return static_cast<QWidget *>(grid.GetHWND(n));
}

// A point of window `to` in the coordinates of window `from`.
QPoint Across(CLumsel &grid, int from, int to, QPoint inTo)
{
    return Wnd(grid, from)->mapFrom(&grid, Wnd(grid, to)->mapTo(&grid, inTo));
}

} // namespace

class TestLumselGuiGrid : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    std::unique_ptr<CLumsel> Live(int split = 9)
    {
        auto grid = std::make_unique<CLumsel>(nullptr, WND_TYPE_LIVE, 64);
        grid->resize(800, 600);
        grid->SetShowWndNo(split);
        grid->show();
        if (!QTest::qWaitForWindowExposed(grid.get()))
            return nullptr;
        return grid;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path()); // log lines of the players go there
    }

    void everySplitLaysOutItsSquare_data()
    {
        QTest::addColumn<int>("split");
        for (int n : {1, 4, 9, 16, 25, 36, 64})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }

    void everySplitLaysOutItsSquare()
    {
        QFETCH(int, split);
        auto grid = Live(4);
        QVERIFY(grid);
        std::vector<void *> handles;
        for (int i = 0; i < 64; ++i)
            handles.push_back(grid->GetHWND(i));
        grid->SetShowWndNo(split);
        QCOMPARE(grid->ShowWndNo(), split);
        int k = 1;
        while (k * k < split)
            ++k;
        std::set<int> xs, ys;
        for (int i = 0; i < 64; ++i) {
            QCOMPARE(grid->GetHWND(i), handles[size_t(i)]); // stable for the grid's life
            QVERIFY(grid->GetHWND(i));
            QWidget *cell = grid->Cell(i);
            QCOMPARE(cell->isVisible(), i < split);
            if (i >= split)
                continue;
            const QRect g = cell->geometry();
            QVERIFY(grid->rect().contains(g));
            xs.insert(g.x());
            ys.insert(g.y());
            QVERIFY2(qAbs(g.width() - 800 / k) <= k + 2, qPrintable(QString::number(g.width())));
            // The live grid keeps its bottom 20 pixels for the split bar.
            QVERIFY2(qAbs(g.height() - 580 / k) <= k + 2, qPrintable(QString::number(g.height())));
            QCOMPARE(g.x(), grid->Cell(i % k)->geometry().x()); // row-major order
            QCOMPARE(g.y(), grid->Cell((i / k) * k)->geometry().y());
            for (int j = 0; j < i; ++j)
                QVERIFY(!grid->Cell(j)->geometry().intersects(g));
        }
        QCOMPARE(int(xs.size()), k);
        QCOMPARE(int(ys.size()), k);
        QVERIFY(!grid->GetHWND(64));
        QVERIFY(!grid->GetHWND(-1));
    }

    void clickSelectsAndFramesTheWindow()
    {
        auto grid = Live();
        QVERIFY(grid);
        QSignalSpy active(grid.get(), &CLumsel::sig_activeWnd);
        QTest::mouseClick(Wnd(*grid, 4), Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toInt(), 4);
        QCOMPARE(grid->ActiveWnd(), 4);
        QVERIFY(grid->ToolButton(4, BTN_CLOSE)->isVisible());
        QVERIFY(!grid->ToolButton(0, BTN_CLOSE)->isVisible());
        // The active frame is blue, the others grey.
        const QImage activeCell = grid->Cell(4)->grab().toImage();
        const QImage otherCell = grid->Cell(0)->grab().toImage();
        const int mid = activeCell.height() / 2;
        QVERIFY(Near(activeCell.pixel(0, mid), QColor(58, 160, 235)));
        QVERIFY(!Near(otherCell.pixel(0, mid), QColor(58, 160, 235)));
    }

    void toolButtons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("emitted");
        QTest::newRow("live close") << int(WND_TYPE_LIVE) << int(BTN_CLOSE) << 0 << int(BTN_CLOSE);
        QTest::newRow("live record")
            << int(WND_TYPE_LIVE) << int(BTN_RECORD) << 0 << int(BTN_RECORD);
        QTest::newRow("live record while recording")
            << int(WND_TYPE_LIVE) << int(BTN_RECORD) << 1 << int(BTN_STOP_RECORD);
        QTest::newRow("live snapshot")
            << int(WND_TYPE_LIVE) << int(BTN_SNAPSHOT) << 0 << int(BTN_SNAPSHOT);
        QTest::newRow("live sound on")
            << int(WND_TYPE_LIVE) << int(BTN_SOUND) << 1 << int(BTN_SOUND);
        QTest::newRow("alarm close")
            << int(WND_TYPE_ALARM) << int(BTN_CLOSE) << 0 << int(BTN_CLOSE);
        QTest::newRow("playback clip while clipping")
            << int(WND_TYPE_PLAYBACK) << int(BTN_RECORD) << 1 << int(BTN_RECORD);
        QTest::newRow("playback open file")
            << int(WND_TYPE_PLAYBACK) << int(BTN_OPEN_FILE) << 0 << int(BTN_OPEN_FILE);
        QTest::newRow("playback pause")
            << int(WND_TYPE_PLAYBACK) << int(BTN_PAUSE) << 1 << int(BTN_PAUSE);
        QTest::newRow("playback fast")
            << int(WND_TYPE_PLAYBACK) << int(BTN_FAST) << 0 << int(BTN_FAST);
        QTest::newRow("playback slow")
            << int(WND_TYPE_PLAYBACK) << int(BTN_SLOW) << 0 << int(BTN_SLOW);
    }

    void toolButtons()
    {
        QFETCH(int, type);
        QFETCH(int, button);
        QFETCH(int, state);
        QFETCH(int, emitted);
        const int count = type == WND_TYPE_ALARM ? 9 : (type == WND_TYPE_PLAYBACK ? 4 : 64);
        CLumsel grid(nullptr, _WND_TYPE(type), count);
        grid.resize(800, 600);
        grid.SetShowWndNo(type == WND_TYPE_PLAYBACK ? 4 : 9);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int n = 2;
        if (type != WND_TYPE_ALARM) {
            grid.SetActiveWnd(n);
            grid.SetToolBtnEnable(true, false);
        }
        grid.SetWndBtnState(n, Btn_type_EX(button), state);
        QAbstractButton *b = grid.ToolButton(n, Btn_type_EX(button));
        QVERIFY(b);
        QVERIFY(b->isVisible());
        QCOMPARE(b->isChecked(), state == 1);
        QSignalSpy clicks(&grid, &CLumsel::sig_OnWndBtnClick);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), n);
        QCOMPARE(int(clicks.at(0).at(1).value<Btn_type_EX>()), emitted);
        // The look stays what the page set until the page changes it.
        QCOMPARE(b->isChecked(), state == 1);

        // Unavailable buttons take no click.
        grid.SetWndBtnState(n, Btn_type_EX(button), -1);
        QVERIFY(!b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
    }

    void liveButtonsFollowToolEnable()
    {
        auto grid = Live();
        QVERIFY(grid);
        QAbstractButton *snap = grid->ToolButton(0, BTN_SNAPSHOT);
        QVERIFY(!snap->isEnabled()); // the live grid starts without a playing window
        grid->SetToolBtnEnable(true, true);
        QVERIFY(snap->isEnabled());
        grid->SetToolBtnEnable(false, false);
        QSignalSpy clicks(grid.get(), &CLumsel::sig_OnWndBtnClick);
        QTest::mouseClick(snap, Qt::LeftButton);
        QCOMPARE(clicks.count(), 0);
        // In playback, opening a file never needs a playing window.
        CLumsel playback(nullptr, WND_TYPE_PLAYBACK, 4);
        playback.SetToolBtnEnable(false, false);
        QVERIFY(playback.ToolButton(0, BTN_OPEN_FILE)->isEnabled());
        QVERIFY(!playback.ToolButton(0, BTN_PAUSE)->isEnabled());
    }

    void rightClickSelectsThenAsksForTheMenu()
    {
        auto grid = Live();
        QVERIFY(grid);
        QStringList order;
        connect(grid.get(), &CLumsel::sig_activeWnd, this,
                [&](int n) { order << QStringLiteral("active %1").arg(n); });
        connect(grid.get(), &CLumsel::sig_OnRightMouseClick, this,
                [&](int n) { order << QStringLiteral("menu %1").arg(n); });
        QTest::mouseClick(Wnd(*grid, 7), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(order, (QStringList{QStringLiteral("active 7"), QStringLiteral("menu 7")}));
    }

    void dragOneWindowOntoAnother()
    {
        auto grid = Live();
        QVERIFY(grid);
        QSignalSpy change(grid.get(), &CLumsel::sig_ChangeWnd);
        QWidget *source = Wnd(*grid, 2);
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        QTest::mouseMove(source, QPoint(60, 60));
        QTest::mouseMove(source, Across(*grid, 2, 5, QPoint(40, 40)));
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier,
                            Across(*grid, 2, 5, QPoint(40, 40)));
        QCOMPARE(change.count(), 1);
        QCOMPARE(change.at(0).at(0).toInt(), 2);
        QCOMPARE(change.at(0).at(1).toInt(), 5);

        // A drop on the source itself or outside every window exchanges nothing; nor does a
        // plain click.
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        QTest::mouseMove(source, QPoint(80, 80));
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
        QTest::mouseClick(Wnd(*grid, 3), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        QCOMPARE(change.count(), 1);
    }

    void ptzByMouseSector_data()
    {
        QTest::addColumn<double>("fx");
        QTest::addColumn<double>("fy");
        QTest::addColumn<int>("direction");
        QTest::newRow("up") << 0.5 << 0.1 << 1;
        QTest::newRow("down") << 0.5 << 0.9 << 2;
        QTest::newRow("left") << 0.1 << 0.5 << 3;
        QTest::newRow("right") << 0.9 << 0.5 << 4;
        QTest::newRow("up-left") << 0.1 << 0.1 << 5;
        QTest::newRow("down-left") << 0.1 << 0.9 << 6;
        QTest::newRow("up-right") << 0.9 << 0.1 << 7;
        QTest::newRow("down-right") << 0.9 << 0.9 << 8;
    }

    void ptzByMouseSector()
    {
        QFETCH(double, fx);
        QFETCH(double, fy);
        QFETCH(int, direction);
        auto grid = Live();
        QVERIFY(grid);
        grid->SetFunctionParam(4, LUMSEL_FUNC_PTZ);
        QSignalSpy ptz(grid.get(), &CLumsel::sig_SendPtzCommand);
        QSignalSpy active(grid.get(), &CLumsel::sig_activeWnd);
        QWidget *w = Wnd(*grid, 4);
        const QPoint at(int(w->width() * fx), int(w->height() * fy));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(active.count(), 1); // the PTZ request acts on the active window
        QCOMPARE(ptz.count(), 1);
        QCOMPARE(ptz.at(0), (QVariantList{4, direction, 0}));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(ptz.count(), 2);
        QCOMPARE(ptz.at(1), (QVariantList{4, direction, 1}));
    }

    void ptzCentreAndWheel()
    {
        auto grid = Live();
        QVERIFY(grid);
        QWidget *w = Wnd(*grid, 0);
        QSignalSpy ptz(grid.get(), &CLumsel::sig_SendPtzCommand);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        QCOMPARE(ptz.count(), 0); // mode none
        grid->SetFunctionParam(0, LUMSEL_FUNC_PTZ);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        QCOMPARE(ptz.count(), 0); // the centre is no direction
        QWheelEvent wheel(QPointF(w->rect().center()), w->mapToGlobal(QPointF(w->rect().center())),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(w, &wheel);
        QCOMPARE(ptz.count(), 2);
        QCOMPARE(ptz.at(0), (QVariantList{0, 9, 0}));
        QCOMPARE(ptz.at(1), (QVariantList{0, 9, 1}));
        grid->SetFunctionParam(0, LUMSEL_FUNC_RESET);
        QCOMPARE(grid->FunctionParam(0), 0);
    }

    void regionSelection()
    {
        auto grid = Live();
        QVERIFY(grid);
        grid->SetFunctionParam(1, LUMSEL_FUNC_REGION);
        QSignalSpy rect(grid.get(), &CLumsel::sig_RectanglePoint);
        QSignalSpy region(grid.get(), &CLumsel::sig_SelectRegion);
        QSignalSpy change(grid.get(), &CLumsel::sig_ChangeWnd);
        QWidget *w = Wnd(*grid, 1);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
        QTest::mouseMove(w, QPoint(50, 40));
        QVERIFY(rect.count() >= 1);
        QCOMPARE(rect.last(), (QVariantList{1, QPoint(10, 12), QPoint(50, 40)}));
        QTest::mouseMove(w, QPoint(70, 60));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
        QCOMPARE(region.count(), 1);
        QCOMPARE(region.at(0), (QVariantList{1, QPoint(10, 12), QPoint(70, 60)}));
        // The drawn rectangle is taken away again (equal points).
        QCOMPARE(rect.last(), (QVariantList{1, QPoint(10, 12), QPoint(10, 12)}));
        QCOMPARE(change.count(), 0);

        // Dragged out of the window: the second point stays on the window's edge.
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
        QTest::mouseMove(w, QPoint(w->width() + 300, -50));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() + 300, -50));
        QCOMPARE(region.count(), 2);
        QCOMPARE(region.at(1), (QVariantList{1, QPoint(10, 12), QPoint(w->width() - 1, 0)}));
    }

    // The split bar under the live grid: one button per square split up to the grid's count;
    // a click shows that many windows, tells the page, and marks the button.
    void splitBarChangesTheSplit()
    {
        auto grid = Live(4);
        QVERIFY(grid);
        QSignalSpy number(grid.get(), &CLumsel::sig_wndNumberChanged);
        QStringList offered;
        for (QToolButton *b :
             grid->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^split\\d+$"))))
            offered << b->text();
        QCOMPARE(offered, (QStringList{"1", "4", "9", "16", "25", "36", "49", "64"}));
        auto *nine = grid->findChild<QToolButton *>(QStringLiteral("split9"));
        QVERIFY(nine && nine->isVisible());
        QTest::mouseClick(nine, Qt::LeftButton);
        QCOMPARE(grid->ShowWndNo(), 9);
        QCOMPARE(number.count(), 1);
        QCOMPARE(number.at(0).at(0).toInt(), 9);
        QVERIFY(nine->isChecked());
        QVERIFY(!grid->findChild<QToolButton *>(QStringLiteral("split4"))->isChecked());
        QVERIFY(grid->Cell(8)->isVisible());
        QVERIFY(!grid->Cell(9)->isVisible());
        // A split set by the page shows on the bar too.
        grid->SetShowWndNo(16);
        QVERIFY(grid->findChild<QToolButton *>(QStringLiteral("split16"))->isChecked());
        QVERIFY(!nine->isChecked());
    }

    // A split that hides the active window makes window 0 the active one and says so; a split
    // that keeps it shown leaves it.
    void splitKeepsTheActiveWindowShown()
    {
        auto grid = Live(9);
        QVERIFY(grid);
        QTest::mouseClick(Wnd(*grid, 6), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(grid->ActiveWnd(), 6);
        QSignalSpy active(grid.get(), &CLumsel::sig_activeWnd);
        QTest::mouseClick(grid->findChild<QToolButton *>(QStringLiteral("split4")), Qt::LeftButton);
        QCOMPARE(grid->ActiveWnd(), 0);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toInt(), 0);
        QVERIFY(grid->ToolButton(0, BTN_CLOSE)->isVisible());
        QTest::mouseClick(Wnd(*grid, 3), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        active.clear();
        grid->SetShowWndNo(9); // window 3 still shown
        QCOMPARE(grid->ActiveWnd(), 3);
        QCOMPARE(active.count(), 0);
        grid->SetShowWndNo(1); // the page's split hides it
        QCOMPARE(grid->ActiveWnd(), 0);
        QCOMPARE(active.count(), 1);
    }

    // Every live window shows its buttons that are on (a recording, the sound), pressed and
    // enabled whichever window is active; the active window shows all of them. A playback
    // window that is not active keeps its buttons hidden.
    void onButtonsShowOnEveryLiveWindow()
    {
        auto grid = Live(4);
        QVERIFY(grid);
        grid->SetToolBtnEnable(true, false);
        grid->SetWndBtnState(1, BTN_RECORD, 1);
        grid->SetWndBtnState(2, BTN_SOUND, 1);
        QAbstractButton *record = grid->ToolButton(1, BTN_RECORD);
        QAbstractButton *sound = grid->ToolButton(2, BTN_SOUND);
        for (QAbstractButton *on : {record, sound})
            QVERIFY(on->isVisible() && on->isChecked() && on->isEnabled());
        QVERIFY(!grid->ToolButton(1, BTN_SNAPSHOT)->isVisible());
        QVERIFY(!grid->ToolButton(1, BTN_CLOSE)->isVisible());
        QVERIFY(!grid->ToolButton(3, BTN_RECORD)->isVisible());
        // An idle active window disables the tools, not another window's state.
        grid->SetToolBtnEnable(false, false);
        QVERIFY(record->isEnabled() && sound->isEnabled());
        QVERIFY(!grid->ToolButton(0, BTN_RECORD)->isEnabled());
        // Its click picks the window first, then stops the recording.
        QSignalSpy clicks(grid.get(), &CLumsel::sig_OnWndBtnClick);
        QTest::mouseClick(record, Qt::LeftButton);
        QCOMPARE(grid->ActiveWnd(), 1);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(int(clicks.at(0).at(1).value<Btn_type_EX>()), int(BTN_STOP_RECORD));
        // Off again: hidden on a window that is not the active one.
        grid->SetWndBtnState(2, BTN_SOUND, 0);
        QVERIFY(!sound->isVisible() && !sound->isChecked());

        CLumsel playback(nullptr, WND_TYPE_PLAYBACK, 4);
        playback.resize(800, 600);
        playback.show();
        QVERIFY(QTest::qWaitForWindowExposed(&playback));
        playback.SetWndBtnState(2, BTN_PAUSE, 1);
        QVERIFY(!playback.ToolButton(2, BTN_PAUSE)->isVisible());
    }

    void doubleClickEnlargesAndRestores()
    {
        auto grid = Live(9);
        QVERIFY(grid);
        QSignalSpy dbl(grid.get(), &CLumsel::sig_DbClickWnd);
        QSignalSpy number(grid.get(), &CLumsel::sig_wndNumberChanged);
        QWidget *w = Wnd(*grid, 5);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.at(0).at(0).toInt(), 5);
        QCOMPARE(number.count(), 1);
        QCOMPARE(number.at(0).at(0).toInt(), 1);
        QCOMPARE(grid->ShowWndNo(), 1);
        QVERIFY(grid->Cell(5)->isVisible());
        QVERIFY(!grid->Cell(0)->isVisible());
        QCOMPARE(grid->Cell(5)->geometry(), grid->rect().adjusted(0, 0, 0, -20));
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(number.count(), 2);
        QCOMPARE(number.at(1).at(0).toInt(), 9);
        QCOMPARE(grid->ShowWndNo(), 9);
        QVERIFY(grid->Cell(0)->isVisible());

        // In region mode a double click is the page's (it leaves the mode), not a split change.
        grid->SetFunctionParam(5, LUMSEL_FUNC_REGION);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(dbl.count(), 3);
        QCOMPARE(number.count(), 2);
    }

    void volumeAndProgress()
    {
        CLumsel grid(nullptr, WND_TYPE_PLAYBACK, 4);
        grid.resize(800, 600);
        grid.SetShowWndNo(4);
        grid.ChangePlaybackViewType(PLAYBACK_VIEW_PROGRESS);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QVERIFY(!grid.TimeBar()->isVisible());
        QSignalSpy voice(&grid, &CLumsel::sig_VoiceChanged);
        QSignalSpy moved(&grid, &CLumsel::sig_SliderMoved);
        QWidget *volume = grid.Cell(3)->findChild<QWidget *>(QStringLiteral("volume"));
        QWidget *progress = grid.Cell(3)->findChild<QWidget *>(QStringLiteral("progress"));
        QVERIFY(volume && progress && progress->isVisible());
        QTest::mouseClick(volume, Qt::LeftButton, Qt::NoModifier,
                          QPoint(volume->width() - 1, volume->height() / 2));
        QCOMPARE(voice.count(), 1);
        QCOMPARE(voice.at(0), (QVariantList{3, 10}));
        QTest::mouseClick(volume, Qt::LeftButton, Qt::NoModifier, QPoint(0, volume->height() / 2));
        QCOMPARE(voice.at(1), (QVariantList{3, 0}));
        grid.SetVoiceValue(3, 7);
        QCOMPARE(grid.VoiceValue(3), 7);
        grid.SetActiveWnd(3);
        grid.SetVoiceValue(-1, 4); // -1: the active window
        QCOMPARE(grid.VoiceValue(3), 4);

        QTest::mouseClick(progress, Qt::LeftButton, Qt::NoModifier,
                          QPoint(progress->width() / 2, progress->height() / 2));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), 3);
        QVERIFY(qAbs(moved.at(0).at(1).toInt() - 500) <= 10);
        // While the user holds the slider, playback positions do not move it.
        QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier,
                          QPoint(progress->width() / 4, progress->height() / 2));
        grid.SetProgressValue(3, 900);
        QVERIFY(qAbs(grid.ProgressValue(3) - 250) <= 10);
        QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier,
                            QPoint(progress->width() / 4, progress->height() / 2));
        grid.SetProgressValue(3, 900);
        QCOMPARE(grid.ProgressValue(3), 900);

        grid.ChangePlaybackViewType(PLAYBACK_VIEW_TIMEBAR);
        QVERIFY(grid.TimeBar()->isVisible());
        QVERIFY(!progress->isVisible());
    }

    void speedTitlesMessagesAndReset()
    {
        CLumsel grid(nullptr, WND_TYPE_PLAYBACK, 4);
        grid.resize(800, 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QList<QPair<int, QString>> speeds{
            {1024, "1X"}, {2048, "2X"}, {8192, "8X"}, {512, "1/2X"}, {128, "1/8X"}};
        for (const auto &s : speeds) {
            grid.SetSpeedInfo(1, s.first);
            QCOMPARE(grid.SpeedText(1), s.second);
        }
        grid.SetTitle(1, QStringLiteral("Yard - Channel 2"));
        grid.SetMessage(1, QStringLiteral("Please input right decode password!"));
        auto *title = grid.Cell(1)->findChild<QLabel *>(QStringLiteral("title"));
        auto *message = Wnd(grid, 1)->findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(title && message);
        QCOMPARE(title->text(), QStringLiteral("Yard - Channel 2"));
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("Please input right decode password!"));
        grid.SetWndBtnState(1, BTN_PAUSE, 1);
        grid.SetProgressValue(1, 300);
        grid.SetFunctionParam(1, LUMSEL_FUNC_REGION);
        grid.ResetWnd(1);
        QCOMPARE(grid.Title(1), QString());
        QVERIFY(!message->isVisible());
        QCOMPARE(grid.WndBtnState(1, BTN_PAUSE), 0);
        QCOMPARE(grid.ProgressValue(1), 0);
        QCOMPARE(grid.SpeedText(1), QString());
        QCOMPARE(grid.FunctionParam(1), 0);
    }

    // A day with coloured spans: each second range shows in its colour on the bar; a short or
    // missing day reads nothing beyond what it holds; the grid shares the day's ownership.
    void timeBarPaintsTheDay()
    {
        CLumsel grid(nullptr, WND_TYPE_PLAYBACK, 4);
        grid.resize(8 + 864 + 8, 600); // 100 seconds per pixel of the strip
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QWidget *bar = grid.TimeBar();
        QVERIFY(bar->isVisible());
        auto day = std::make_shared<LumselDayBar>(kLumselDaySeconds, qRgb(128, 128, 128));
        auto paint = [&](int from, int to, QRgb c) {
            for (int s = from; s < to; ++s)
                (*day)[size_t(s)] = c;
        };
        paint(1 * 3600, 3 * 3600, qRgb(0, 255, 0));             // normal
        paint(10 * 3600, 10 * 3600 + 1800, qRgb(255, 0, 0));    // alarm
        paint(12 * 3600, 13 * 3600, qRgb(0, 0, 255));           // manual
        paint(23 * 3600, kLumselDaySeconds, qRgb(255, 255, 0)); // motion up to the day's end
        std::weak_ptr<const LumselDayBar> watch = day;
        grid.SetTimerPeriod(day);
        day.reset(); // the caller lets go; the grid keeps the day alive
        QVERIFY(!watch.expired());
        QCOMPARE(grid.TimerPeriod().get(), watch.lock().get());

        const int stripLeft = 8, stripTop = 3 + 7;
        auto at = [&](int seconds) {
            return bar->grab().toImage().pixel(stripLeft + seconds / 100, stripTop);
        };
        QVERIFY(Near(at(2 * 3600), QColor(0, 255, 0)));
        QVERIFY(Near(at(10 * 3600 + 900), QColor(255, 0, 0)));
        QVERIFY(Near(at(12 * 3600 + 1800), QColor(0, 0, 255)));
        QVERIFY(Near(at(86399), QColor(255, 255, 0)));
        QVERIFY(Near(at(6 * 3600), QColor(128, 128, 128)));
        QVERIFY(Near(at(11 * 3600), QColor(128, 128, 128)));

        // A day that holds fewer seconds: the rest is grey, nothing beyond it is read.
        short h = 20, m = 0, sec = 0; // the slider's time label out of the way
        grid.SetTimerSliderPose(h, m, sec);
        auto shortDay = std::make_shared<LumselDayBar>(3600, qRgb(255, 0, 0));
        grid.SetTimerPeriod(shortDay);
        QVERIFY(watch.expired()); // the previous day is let go
        QVERIFY(Near(at(1800), QColor(255, 0, 0)));
        QVERIFY(Near(at(5 * 3600), QColor(128, 128, 128)));
        grid.SetTimerPeriod(nullptr);
        QVERIFY(Near(at(1800), QColor(128, 128, 128)));
    }

    void timeBarSelectionAndSignals()
    {
        CLumsel grid(nullptr, WND_TYPE_PLAYBACK, 4);
        grid.resize(8 + 864 + 8, 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.SetActiveWnd(2);
        QWidget *bar = grid.TimeBar();
        QSignalSpy released(&grid, &CLumsel::sig_TimerSliderReleased);
        QSignalSpy dbl(&grid, &CLumsel::sig_TimerSliderdbClicked);
        short h = 0, m = 0, s = 0, r1 = 7, r2 = 7, r3 = 7;

        short ph = 9, pm = 30, ps = 15;
        grid.SetTimerSliderPose(ph, pm, ps);
        grid.GetSelectedTime(h, m, s, r1, r2, r3);
        QCOMPARE(QList<int>({h, m, s, r1, r2, r3}), QList<int>({9, 30, 15, 0, 0, 0}));

        // Dragged to 14:00 and released: the window is the active one.
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 10 * 36, 10));
        QTest::mouseMove(bar, QPoint(8 + 14 * 36, 10));
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 14 * 36, 10));
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).toInt(), 2);
        grid.GetSelectedTime(h, m, s, r1, r2, r3);
        QCOMPARE(QList<int>({h, m, s}), QList<int>({14, 0, 0}));

        // A double click at 18:00.
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 18 * 36, 10));
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(dbl.at(0).at(0).toInt(), 2);
        grid.GetSelectedTime(h, m, s, r1, r2, r3);
        QCOMPARE(QList<int>({h, m, s}), QList<int>({18, 0, 0}));

        // Positions outside a day move nothing.
        short bad = 24;
        grid.SetTimerSliderPose(bad, pm, ps);
        grid.GetSelectedTime(h, m, s, r1, r2, r3);
        QCOMPARE(int(h), 18);
    }

    // A picture given to a window's player is painted over the whole window, scaled, with the
    // OpenGL renderer (when this machine can make an OpenGL context) and the QImage renderer.
    void pictureFillsTheWindow_data()
    {
        QTest::addColumn<bool>("forceQImage");
        QTest::addColumn<bool>("native");
        QTest::newRow("OpenGL") << false << false;
        QTest::newRow("QImage") << true << false;
        // As the pages bind them: every window asked for its native handle first.
        QTest::newRow("OpenGL, native windows") << false << true;
        QTest::newRow("QImage, native windows") << true << true;
    }

    void pictureFillsTheWindow()
    {
        QFETCH(bool, forceQImage);
        QFETCH(bool, native);
        if (!forceQImage && GLRender::ProbeOpenGL() != 0)
            QSKIP("no OpenGL context on this platform");
        auto grid = Live(9);
        QVERIFY(grid);
        grid->SetMessage(4, QStringLiteral("Connecting"));
        QWidget *window = Wnd(*grid, 4);
        if (native) {
            for (int i = 0; i < 64; ++i)
                QVERIFY(Wnd(*grid, i)->winId());
            // Only the video windows become native, not the bars beside them.
            QVERIFY(
                !grid->Cell(4)->findChild<QWidget *>(QStringLiteral("titleBar"))->internalWinId());
        }
        NewPlayer *player = NewPlayer::GetInstance();
        RenderTarget *target = new RenderTarget(window);
        target->AddRef();
        player->AddWindow(target);
        CWndInfo *wnd = player->FindWindow(target);
        QVERIFY(wnd);
        if (forceQImage)
            wnd->SetRendererMode(CWndInfo::RenderQImage);
        player->PlayWindow(target);
        QCOMPARE(wnd->RendererMode(), forceQImage ? 1 : 0);

        // Red, 64 x 48, fed from another thread as the play library's display thread does.
        const auto frame = SolidPicture(64, 48, 81, 90, 240);
        QThread *feeder = QThread::create([&] {
            player->SetFrameSize(target, 64, 48);
            player->InputFrame(target, reinterpret_cast<const char *>(frame.data()),
                               int(frame.size()));
        });
        feeder->start();
        QVERIFY(feeder->wait(5000));
        delete feeder;
        const QSize size = window->size();
        QVERIFY(size.width() > 128 && size.height() > 96); // scaled up, not drawn 1:1
        QTRY_VERIFY(
            Near(window->grab().toImage().pixel(size.width() - 3, size.height() - 3), Qt::red));
        const QImage shot = window->grab().toImage();
        for (QPoint p : {QPoint(2, 2), QPoint(size.width() - 3, 2), QPoint(2, size.height() - 3),
                         QPoint(size.width() / 2, size.height() / 4)})
            QVERIFY2(Near(shot.pixel(p), Qt::red),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // The message line stays above the picture.
        auto *message = window->findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(message->isVisible());
        QTRY_VERIFY(!Near(window->grab().toImage().pixel(message->geometry().center()), Qt::red));

        player->RemoveWindow(target);
        QVERIFY(!player->FindWindow(target));
        target->Release();
        NewPlayer::ReleaseInstance();
        // With the player gone the window shows no picture (the buffer went with the renderer).
        QTRY_VERIFY(!Near(window->grab().toImage().pixel(2, 2), Qt::red));
    }

    // The QImage renderer's 24-bit buffer (B, G, R) scaled by the nearest pixel: every widget
    // pixel shows the picture pixel it covers, in its own colour.
    void bufferPaintedScaled()
    {
        auto grid = Live(4);
        QVERIFY(grid);
        QWidget *window = Wnd(*grid, 1);
        const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                                    {qRgb(255, 255, 255), qRgb(10, 20, 30), qRgb(255, 255, 0)}};
        std::vector<uchar> bgr;
        for (const auto &row : colours)
            for (QRgb c : row)
                bgr.insert(bgr.end(), {uchar(qBlue(c)), uchar(qGreen(c)), uchar(qRed(c))});
        // As the renderer reaches the window.
        auto setBuffer = [window](const uchar *buffer, int width, int height) {
            auto *target = dynamic_cast<CVideoBufferTarget *>(window);
            if (target)
                target->SetVideoBuffer(reinterpret_cast<unsigned long>(buffer), width, height);
            return target != nullptr;
        };
        QVERIFY(setBuffer(bgr.data(), 3, 2));
        const QImage shot = window->grab().toImage();
        const int w = window->width(), h = window->height();
        QVERIFY(w > 30 && h > 20);
        for (int y : {0, h / 2 - 1, h / 2, h - 1})
            for (int x : {0, w / 3 - 1, w / 3 + 1, w / 2, w - 1}) {
                const QRgb want = colours[y * 2 / h][x * 3 / w];
                QVERIFY2(shot.pixel(x, y) == want,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        QVERIFY(setBuffer(nullptr, 0, 0));
    }
};

QTEST_MAIN(TestLumselGuiGrid)
#include "tst_lumsel_gui_grid.moc"
