// Window players: registration, play/pause/stop states, frame hand-off, display range and zoom,
// the fallback to the QImage renderer, and a stress run of feeder threads against windows that
// come and go.
#include "media/NewPlayer.h"
#include "media/VideoBufferTarget.h"
#include "media/QImageRender.h"
#include "media/RenderTarget.h"
#include "media/VideoRender.h"
#include "media/WndInfo.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A paused window is redrawn by a one-second timer. The waits for its redraws allow a loaded
// machine's late timers many times over; what is checked is what each redraw shows.
constexpr int kRedrawsWaitMs = 30000;

// Records what the window player asks of its renderer.
class FakeRender : public VideoRender
{
public:
    explicit FakeRender(int initResult = 0, int wndWidth = 352, int wndHeight = 288)
        : initResult(initResult), wndWidth(wndWidth), wndHeight(wndHeight)
    {}
    int Init(int, QWidget *, int, int, bool) override { return initResult; }
    int Release() override { return 0; }
    int DrawFrame(const uchar *y, const uchar *u, const uchar *v, int width, int height,
                  const int *range) override
    {
        QMutexLocker lock(&mutex);
        ++draws;
        lastWidth = width;
        lastHeight = height;
        firstY = y[0];
        lastYByte = y[width * height - 1];
        uOffset = int(u - y);
        vOffset = int(v - y);
        hadRange = range != nullptr;
        if (range)
            std::copy(range, range + 4, lastRange);
        return 0;
    }
    int UpdateWndRect() override { return 0; }
    void GetWndSize(int *w, int *h) override
    {
        *w = wndWidth;
        *h = wndHeight;
    }
    bool Show() const { return m_bShow; }
    QPoint P1() const { return m_p1; }
    QPoint P2() const { return m_p2; }

    int initResult, wndWidth, wndHeight;
    QMutex mutex;
    int draws = 0, lastWidth = 0, lastHeight = 0, uOffset = 0, vOffset = 0;
    uchar firstY = 0, lastYByte = 0;
    bool hadRange = false;
    int lastRange[4] = {};
};

// A window's target held by the test (as a decode channel's registry would).
struct HeldTarget
{
    RenderTarget *target;
    explicit HeldTarget(QWidget *w = nullptr) : target(new RenderTarget(w)) { target->AddRef(); }
    ~HeldTarget() { target->Release(); }
    operator RenderTarget *() const { return target; }
};

// A video window as the QImage renderer expects it: keeps the buffer it is given.
class BufferWindow : public QWidget, public CVideoBufferTarget
{
    Q_OBJECT
public:
    void SetVideoBuffer(unsigned long address, int width, int height) override
    {
        buffer = address;
        size = QSize(width, height);
    }

public:
    unsigned long buffer = 0;
    QSize size;
};

std::vector<char> Frame(int w, int h, char fill)
{
    return std::vector<char>(size_t(w) * h * 3 / 2, fill);
}

} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_oldDir;
    int m_factoryCalls = 0;
    int m_initResult = 0;
    int m_wndWidth = 352, m_wndHeight = 288;

    NewPlayer *Player() { return NewPlayer::GetInstance(); }
    FakeRender *Fake(CWndInfo *wnd) { return dynamic_cast<FakeRender *>(wnd->Renderer()); }

    CWndInfo *PlayingWindow(RenderTarget *target)
    {
        Player()->AddWindow(target);
        Player()->PlayWindow(target);
        return Player()->FindWindow(target);
    }

private slots:
    void initTestCase()
    {
        // Log lines go below the working directory.
        QVERIFY(m_dir.isValid());
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldDir); }

    void init()
    {
        m_factoryCalls = 0;
        m_initResult = 0;
        m_wndWidth = 352;
        m_wndHeight = 288;
        CWndInfo::SetHardwareRendererFactory([this]() -> VideoRender * {
            ++m_factoryCalls;
            return new FakeRender(m_initResult, m_wndWidth, m_wndHeight);
        });
        NewPlayer::GetInstance();
    }
    void cleanup()
    {
        NewPlayer::ReleaseInstance();
        CWndInfo::SetHardwareRendererFactory(nullptr);
    }

    void windowStates()
    {
        HeldTarget target;
        QCOMPARE(Player()->StopWindow(target), -1);
        QCOMPARE(Player()->InputFrame(target, Frame(352, 288, 1).data(), 152064), 1);

        Player()->AddWindow(target);
        CWndInfo *wnd = Player()->FindWindow(target);
        QVERIFY(wnd);
        QCOMPARE(target.target->GetRefCount(), 1); // the signal's reference was given back
        QCOMPARE(wnd->State(), 0);
        QVERIFY(!wnd->HasRenderer());

        Player()->PauseWindow(target, true); // pausing a stopped window changes nothing
        QCOMPARE(wnd->State(), 0);

        Player()->PlayWindow(target);
        QCOMPARE(wnd->State(), 1);
        QCOMPARE(wnd->RendererMode(), 0);
        QVERIFY(Fake(wnd));

        Player()->PauseWindow(target, false); // only enabled pauses
        QCOMPARE(wnd->State(), 1);
        Player()->PauseWindow(target, true);
        QCOMPARE(wnd->State(), 2);
        QVERIFY(wnd->TimerRunning());
        Player()->PauseWindow(target, true); // twice: playing again
        QCOMPARE(wnd->State(), 1);
        QVERIFY(!wnd->TimerRunning());

        // Playing again only resets the speed.
        QVERIFY(Player()->PlayFaster(target));
        QVERIFY(Player()->PlayFaster(target));
        QCOMPARE(wnd->SpeedIndex(), 6);
        QCOMPARE(wnd->FrameInterval(), 1000 / 100);
        VideoRender *renderer = wnd->Renderer();
        Player()->PlayWindow(target);
        QCOMPARE(wnd->SpeedIndex(), 4);
        QCOMPARE(wnd->FrameInterval(), 40);
        QCOMPARE(wnd->Renderer(), renderer);

        Player()->PauseWindow(target, true);
        QCOMPARE(Player()->StopWindow(target), 0);
        QCOMPARE(wnd->State(), 0);
        QVERIFY(!wnd->TimerRunning());
        // A stopped window keeps its renderer; a new play re-uses it.
        Player()->PlayWindow(target);
        QCOMPARE(wnd->Renderer(), renderer);
        QCOMPARE(m_factoryCalls, 1);

        Player()->RemoveWindow(target);
        QVERIFY(!Player()->FindWindow(target));
        QCOMPARE(target.target->GetRefCount(), 1);
    }

    // Calls from a decode thread reach the player as queued signals, each holding a reference
    // on the target. Signals thrown away undelivered (the player going away, the program ending
    // with events pending) must give their references back, or the target is never freed.
    void undeliveredSignalsGiveBackTheirReferences()
    {
        HeldTarget target;
        std::thread feeder([&] {
            Player()->AddWindow(target);
            Player()->PlayWindow(target);
            Player()->PauseWindow(target, true);
            Player()->RemoveWindow(target);
        });
        feeder.join();
        QCOMPARE(target.target->GetRefCount(), 5); // the registry's and four queued signals'
        QCoreApplication::removePostedEvents(Player());
        QCOMPARE(target.target->GetRefCount(), 1);
        QVERIFY(!Player()->FindWindow(target));
    }

    void speedLimitsAndBufferCount()
    {
        HeldTarget target;
        CWndInfo *wnd = PlayingWindow(target);
        while (Player()->PlaySlower(target)) {
        }
        QCOMPARE(wnd->SpeedIndex(), 0);
        QCOMPARE(wnd->FrameInterval(), 1000);
        while (Player()->PlayFaster(target)) {
        }
        QCOMPARE(wnd->SpeedIndex(), 8);
        QCOMPARE(wnd->FrameInterval(), 5);

        QCOMPARE(wnd->SetBufferCount(1), 0);
        QCOMPARE(wnd->BufferCount(), 2);
        QCOMPARE(wnd->SetBufferCount(-1), -1);
        QCOMPARE(wnd->BufferCount(), 2);
        QCOMPARE(Player()->SetBufferCount(target, 5), 0);
        QCOMPARE(wnd->BufferCount(), 5);
    }

    // A frame of a new size resizes the window only while it plays.
    void frameSizeOnlyWhilePlaying_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QSize>("size");
        QTest::newRow("stopped") << 0 << QSize(352, 288);
        QTest::newRow("playing") << 1 << QSize(704, 576);
        QTest::newRow("paused") << 2 << QSize(352, 288);
    }

    void frameSizeOnlyWhilePlaying()
    {
        QFETCH(int, state);
        QFETCH(QSize, size);
        HeldTarget target;
        CWndInfo *wnd = PlayingWindow(target);
        if (state == 0)
            Player()->StopWindow(target);
        if (state == 2)
            Player()->PauseWindow(target, true);
        QCOMPARE(wnd->State(), state);
        Player()->SetFrameSize(target, 704, 576);
        QCOMPARE(QSize(wnd->Width(), wnd->Height()), size);
        QCOMPARE(wnd->FrameSize(), size.width() * size.height() * 3 / 2);
    }

    void framesAreCopiedAndDrawn()
    {
        HeldTarget target;
        Player()->AddWindow(target);
        CWndInfo *wnd = Player()->FindWindow(target);
        std::vector<char> frame = Frame(352, 288, 7);
        // Registered but not playing: kept, not drawn, and there is no renderer yet.
        QCOMPARE(Player()->InputFrame(target, frame.data(), int(frame.size())), 1);

        Player()->PlayWindow(target);
        FakeRender *fake = Fake(wnd);
        QCOMPARE(Player()->InputFrame(target, nullptr, 10), 1);
        QCOMPARE(Player()->InputFrame(target, frame.data(), int(frame.size())), 0);
        QCOMPARE(fake->draws, 1);
        QCOMPARE(fake->lastWidth, 352);
        QCOMPARE(fake->uOffset, 352 * 288);
        QCOMPARE(fake->vOffset, 352 * 288 * 5 / 4);
        QVERIFY(!fake->hadRange);

        // A frame that does not match the window's size is dropped, never read past.
        std::vector<char> small = Frame(176, 144, 9);
        QCOMPARE(Player()->InputFrame(target, small.data(), int(small.size())), 0);
        QCOMPARE(fake->draws, 1);

        // Resized while playing: the next frame of the new size is drawn.
        Player()->SetFrameSize(target, 176, 144);
        Player()->InputFrame(target, small.data(), int(small.size()));
        QCOMPARE(fake->draws, 2);
        QCOMPARE(fake->lastWidth, 176);
        QCOMPARE(int(fake->lastYByte), 9);

        // Paused: the timer redraws the window's own copy once a second.
        Player()->PauseWindow(target, true);
        std::fill(small.begin(), small.end(), char(0)); // the caller's buffer changes
        QTRY_VERIFY_WITH_TIMEOUT(fake->draws >= 3, kRedrawsWaitMs);
        QCOMPARE(int(fake->firstY), 9);

        // Stopped: frames are kept but not drawn.
        Player()->StopWindow(target);
        const int before = fake->draws;
        Player()->InputFrame(target, small.data(), int(small.size()));
        QCOMPARE(fake->draws, before);
    }

    // A picture the play library lets the window keep is drawn and redrawn from the library's
    // bytes, never copied, and let go as soon as the window no longer shows it.
    void heldFramesAreKeptNotCopied()
    {
        HeldTarget target;
        CWndInfo *wnd = PlayingWindow(target);
        FakeRender *fake = Fake(wnd);
        auto bytes = std::make_shared<std::vector<char>>(Frame(352, 288, 5));
        std::atomic<int> released{0};
        auto hold = [&](const std::shared_ptr<std::vector<char>> &b) {
            return HeldPicture(b->data(), [&released, b](const char *) { ++released; });
        };
        QCOMPARE(Player()->InputHeldFrame(target, hold(bytes), int(bytes->size())), 0);
        QCOMPARE(fake->draws, 1);
        QCOMPARE(int(fake->firstY), 5);
        QCOMPARE(released.load(), 0);

        // Paused, the window redraws the library's picture itself: what it holds is not a copy.
        Player()->PauseWindow(target, true);
        (*bytes)[0] = 6;
        QTRY_VERIFY_WITH_TIMEOUT(fake->draws >= 2, kRedrawsWaitMs);
        QCOMPARE(int(fake->firstY), 6);
        Player()->PauseWindow(target, true);

        // The next picture replaces it, a copied one too; a picture of another size is refused
        // and not kept.
        QCOMPARE(Player()->InputHeldFrame(target, hold(bytes), int(bytes->size())), 0);
        QCOMPARE(released.load(), 1);
        auto small = std::make_shared<std::vector<char>>(Frame(176, 144, 7));
        Player()->InputHeldFrame(target, hold(small), int(small->size()));
        QCOMPARE(released.load(), 2);
        std::vector<char> copied = Frame(352, 288, 8);
        Player()->InputFrame(target, copied.data(), int(copied.size()));
        QCOMPARE(released.load(), 3);
        QCOMPARE(int(fake->firstY), 8);

        // A new size lets go of the picture of the old one; so does the window's removal.
        Player()->InputHeldFrame(target, hold(bytes), int(bytes->size()));
        Player()->SetFrameSize(target, 176, 144);
        QCOMPARE(released.load(), 4);
        Player()->InputHeldFrame(target, hold(small), int(small->size()));
        QCOMPARE(released.load(), 4);
        Player()->RemoveWindow(target);
        QTRY_COMPARE(released.load(), 5);
    }

    // The QImage renderer's buffer holds the whole picture it drew, so its window keeps none:
    // each picture goes back to the library at once, a copied one is not copied, and the paused
    // window's redraw repaints the renderer's buffer, which still shows the last picture. A
    // stopped window draws nothing and so still keeps what it is given.
    void qimageWindowKeepsNoPicture()
    {
        BufferWindow widget;
        widget.resize(352, 288);
        widget.show();
        HeldTarget target(&widget);
        Player()->AddWindow(target);
        CWndInfo *wnd = Player()->FindWindow(target);
        wnd->SetRendererMode(1);
        Player()->PlayWindow(target);
        auto *qimage = dynamic_cast<QImageRender *>(wnd->Renderer());
        QVERIFY(qimage);
        QSignalSpy repaints(qimage, &QImageRender::sig_RefreshWnd);

        auto bytes = std::make_shared<std::vector<char>>(Frame(352, 288, 40));
        std::atomic<int> released{0};
        auto hold = [&](const std::shared_ptr<std::vector<char>> &b) {
            return HeldPicture(b->data(), [&released, b](const char *) { ++released; });
        };
        QCOMPARE(Player()->InputHeldFrame(target, hold(bytes), int(bytes->size())), 0);
        QCOMPARE(released.load(), 1);
        QTRY_VERIFY(repaints.count() >= 1); // the hand-over to the widget is queued
        QCOMPARE(widget.size, QSize(352, 288));
        const uchar *pixels = reinterpret_cast<const uchar *>(widget.buffer);
        QVERIFY(pixels && pixels[0] != 255); // the picture, not the white start
        const QByteArray drawn(reinterpret_cast<const char *>(pixels), 352 * 288 * 3);

        std::vector<char> copied = Frame(352, 288, 90);
        QCOMPARE(Player()->InputFrame(target, copied.data(), int(copied.size())), 0);
        std::fill(copied.begin(), copied.end(), char(0)); // nobody reads it any more
        QTRY_VERIFY(QByteArray(reinterpret_cast<const char *>(widget.buffer), drawn.size()) !=
                    drawn);
        const QByteArray second(reinterpret_cast<const char *>(widget.buffer), drawn.size());

        // Paused: the timer asks the renderer to repaint, nothing converts again.
        Player()->PauseWindow(target, true);
        const int before = repaints.count();
        QTRY_VERIFY_WITH_TIMEOUT(repaints.count() > before, kRedrawsWaitMs);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(widget.buffer), drawn.size()), second);
        Player()->PauseWindow(target, true);

        Player()->StopWindow(target);
        Player()->InputHeldFrame(target, hold(bytes), int(bytes->size()));
        QCOMPARE(released.load(), 1);
        Player()->RemoveWindow(target);
        QTRY_COMPARE(released.load(), 2);
    }

    // Window pixels become frame pixels (frame 704 x 576 on a 352 x 288 window).
    void displayRange_data()
    {
        QTest::addColumn<QSize>("wnd");
        QTest::addColumn<QPoint>("p1");
        QTest::addColumn<QPoint>("p2");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QList<int>>("range");
        QTest::addColumn<bool>("applied");
        QTest::newRow("mapped") << QSize(352, 288) << QPoint(10, 20) << QPoint(100, 200) << true
                                << QList<int>{20, 40, 200, 400} << true;
        QTest::newRow("integer division") << QSize(300, 250) << QPoint(1, 1) << QPoint(299, 249)
                                          << true << QList<int>{2, 2, 701, 573} << true;
        QTest::newRow("x2 zero not applied") << QSize(352, 288) << QPoint(10, 20) << QPoint(0, 200)
                                             << true << QList<int>{20, 40, 0, 400} << false;
        QTest::newRow("negative p2 clamped") << QSize(352, 288) << QPoint(10, 20) << QPoint(100, -5)
                                             << true << QList<int>{20, 40, 200, 0} << false;
        QTest::newRow("disabled") << QSize(352, 288) << QPoint(10, 20) << QPoint(100, 200) << false
                                  << QList<int>{0, 0, 0, 0} << false;
        QTest::newRow("renderer without size")
            << QSize(0, 288) << QPoint(10, 20) << QPoint(100, 200) << true << QList<int>{0, 0, 0, 0}
            << false;
    }

    void displayRange()
    {
        QFETCH(QSize, wnd);
        QFETCH(QPoint, p1);
        QFETCH(QPoint, p2);
        QFETCH(bool, enable);
        QFETCH(QList<int>, range);
        QFETCH(bool, applied);
        m_wndWidth = wnd.width();
        m_wndHeight = wnd.height();
        HeldTarget target;
        CWndInfo *wnd0 = PlayingWindow(target);
        Player()->SetFrameSize(target, 704, 576);
        if (!enable)
            Player()->SetDisplayRange(target, QPoint(1, 1), QPoint(50, 50), true);
        Player()->SetDisplayRange(target, p1, p2, enable);
        int got[4];
        wnd0->DisplayRange(got);
        QCOMPARE((QList<int>{got[0], got[1], got[2], got[3]}), range);

        std::vector<char> frame = Frame(704, 576, 1);
        Player()->InputFrame(target, frame.data(), int(frame.size()));
        FakeRender *fake = Fake(wnd0);
        QCOMPARE(fake->hadRange, applied);
        if (applied)
            QCOMPARE((QList<int>{fake->lastRange[0], fake->lastRange[1], fake->lastRange[2],
                                 fake->lastRange[3]}),
                     range);
    }

    void zoomRegion()
    {
        HeldTarget target;
        CWndInfo *wnd = PlayingWindow(target);
        FakeRender *fake = Fake(wnd);
        Player()->SetZoomRegion(target, QPoint(5, 6), QPoint(50, 60));
        QVERIFY(fake->Show());
        QCOMPARE(fake->P1(), QPoint(5, 6));
        QCOMPARE(fake->P2(), QPoint(50, 60));
        Player()->SetZoomRegion(target, QPoint(7, 7), QPoint(7, 7)); // equal points hide it
        QVERIFY(!fake->Show());
        Player()->StopWindow(target);
        Player()->SetZoomRegion(target, QPoint(1, 1), QPoint(9, 9)); // stopped: not passed on
        QVERIFY(!fake->Show());
    }

    // A hardware renderer whose set-up fails leaves the window on the QImage renderer for good;
    // a window told to use the QImage renderer never tries the hardware one.
    void fallbackToQImage()
    {
        m_initResult = -1;
        HeldTarget target;
        CWndInfo *wnd = PlayingWindow(target);
        QCOMPARE(m_factoryCalls, 1);
        QCOMPARE(wnd->RendererMode(), 1);
        QImageRender *qimage = dynamic_cast<QImageRender *>(wnd->Renderer());
        QVERIFY(qimage);
        Player()->StopWindow(target);
        m_initResult = 0;
        Player()->PlayWindow(target);
        QCOMPARE(wnd->Renderer(), static_cast<VideoRender *>(qimage));
        QCOMPARE(wnd->RendererMode(), 1);
        QCOMPARE(m_factoryCalls, 1);

        HeldTarget forced;
        Player()->AddWindow(forced);
        CWndInfo *forcedWnd = Player()->FindWindow(forced);
        forcedWnd->SetRendererMode(1);
        Player()->PlayWindow(forced);
        QVERIFY(dynamic_cast<QImageRender *>(forcedWnd->Renderer()));
        QCOMPARE(m_factoryCalls, 1);
    }

    // Feeder threads hand frames of changing sizes to 16 windows while the GUI thread adds,
    // plays, pauses and removes windows. Clean under AddressSanitizer and ThreadSanitizer.
    void stressFeedersAgainstWindowChanges()
    {
        CWndInfo::SetHardwareRendererFactory(nullptr);
        const int kWindows = 16;
        std::vector<std::unique_ptr<BufferWindow>> widgets;
        std::vector<std::unique_ptr<HeldTarget>> targets;
        for (int i = 0; i < kWindows; ++i) {
            widgets.emplace_back(new BufferWindow);
            targets.emplace_back(new HeldTarget(widgets.back().get()));
        }
        const std::vector<char> big = Frame(64, 48, 100), small = Frame(32, 16, 50);
        std::atomic<bool> stop{false};
        std::atomic<int> handed{0};
        std::vector<QThread *> feeders;
        for (int f = 0; f < 4; ++f) {
            feeders.push_back(QThread::create([&, f] {
                int n = f;
                while (!stop.load()) {
                    NewPlayer *player = NewPlayer::Instance();
                    for (auto &t : targets) {
                        const bool useBig = (n++ % 3) != 0;
                        const std::vector<char> &frame = useBig ? big : small;
                        player->SetFrameSize(*t, useBig ? 64 : 32, useBig ? 48 : 16);
                        player->InputFrame(*t, frame.data(), int(frame.size()));
                        handed.fetch_add(1);
                    }
                    QThread::yieldCurrentThread();
                }
            }));
            feeders.back()->start();
        }
        QElapsedTimer clock;
        clock.start();
        int round = 0;
        while (clock.elapsed() < 1500) {
            for (int i = 0; i < kWindows; ++i) {
                RenderTarget *t = *targets[size_t(i)];
                switch ((round + i) % 5) {
                case 0:
                    Player()->AddWindow(t);
                    Player()->PlayWindow(t);
                    break;
                case 1:
                    Player()->PauseWindow(t, true);
                    break;
                case 2:
                    Player()->SetDisplayRange(t, QPoint(1, 1), QPoint(20, 20), true);
                    break;
                case 3:
                    Player()->StopWindow(t);
                    break;
                case 4:
                    Player()->RemoveWindow(t);
                    break;
                }
            }
            ++round;
            QCoreApplication::processEvents();
        }
        stop = true;
        for (QThread *t : feeders) {
            QVERIFY(t->wait(10000));
            delete t;
        }
        QVERIFY(handed.load() > 0);
        QVERIFY(round > 5);
        for (auto &t : targets)
            Player()->RemoveWindow(*t);
        QCoreApplication::processEvents();
        QCOMPARE(Player()->WindowCount(), 0);
        for (auto &t : targets)
            QCOMPARE(t->target->GetRefCount(), 1);
    }
};

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
