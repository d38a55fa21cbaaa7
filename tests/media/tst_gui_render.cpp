// The renderers draw a test I420 picture into a window: the OpenGL renderer (skipped when this
// machine cannot make an OpenGL context) and the QImage renderer, checked by probing the pixels
// of the grabbed window. Also the player's fallback when the hardware renderer cannot start.
#include "media/GLRender.h"
#include "media/VideoBufferTarget.h"
#include "media/NewPlayer.h"
#include "media/QImageRender.h"
#include "media/RenderTarget.h"
#include "media/VideoRenderConvert.h"
#include "media/WndInfo.h"

#include <QTemporaryDir>
#include <QAtomicInt>
#include <QThread>

#include <QPainter>
#include <QWidget>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// What the video-window grid's windows do for the QImage renderer: keep the buffer they are
// given and paint it scaled to the window.
class VideoWindow : public QWidget, public CVideoBufferTarget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    const uchar *buffer = nullptr;
    int bufferWidth = 0, bufferHeight = 0;
    QList<QList<unsigned long>> changes;
    int paints = 0;
    int mixedPaints = 0;               // paints of a buffer whose pixels are not all of one colour
    std::function<void()> duringPaint; // run inside the next paint that has a buffer

    void SetVideoBuffer(unsigned long address, int width, int height) override
    {
        buffer = reinterpret_cast<const uchar *>(address);
        bufferWidth = width;
        bufferHeight = height;
        changes.append({address, (unsigned long)width, (unsigned long)height});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (buffer && bufferWidth > 0 && bufferHeight > 0) {
            ++paints;
            const size_t bytes = size_t(bufferWidth) * bufferHeight * 3;
            // One colour give or take the converter's rounding (its edge rows take another path).
            for (size_t i = 3; i < bytes; ++i)
                if (qAbs(int(buffer[i]) - int(buffer[i % 3])) > 8) {
                    ++mixedPaints;
                    break;
                }
            QImage image(buffer, bufferWidth, bufferHeight, bufferWidth * 3, QImage::Format_BGR888);
            p.drawImage(rect(), image);
            if (auto during = std::exchange(duringPaint, nullptr))
                during();
        }
    }
};

// Counts the repaint passes of a top-level window (the update requests it gets).
class UpdateRequestCounter : public QObject
{
public:
    int requests = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++requests;
        return false;
    }
};

struct Yuv
{
    uchar y, u, v;
};
const Yuv kRed{81, 90, 240};
const Yuv kGreen{145, 54, 34};
const Yuv kBlue{41, 240, 110};
const Yuv kWhite{235, 128, 128};

// Contiguous I420 (Y, then U = Cb, then V = Cr) with the colour of each pixel from a function.
std::vector<uchar> MakePicture(int w, int h, const std::function<Yuv(int, int)> &colour)
{
    std::vector<uchar> frame(size_t(w) * h * 3 / 2);
    uchar *u = frame.data() + w * h;
    uchar *v = frame.data() + w * h * 5 / 4;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const Yuv c = colour(x, row);
            frame[size_t(row) * w + x] = c.y;
            if (!(row & 1) && !(x & 1) && row / 2 < h / 2 && x / 2 < w / 2) {
                u[(row / 2) * (w / 2) + x / 2] = c.u;
                v[(row / 2) * (w / 2) + x / 2] = c.v;
            }
        }
    return frame;
}

// Quadrants: red top left, green top right, blue bottom left, white bottom right.
Yuv Quadrants(int x, int y, int w, int h)
{
    if (y < h / 2)
        return x < w / 2 ? kRed : kGreen;
    return x < w / 2 ? kBlue : kWhite;
}

bool Near(QRgb got, QColor want)
{
    return qAbs(qRed(got) - want.red()) < 40 && qAbs(qGreen(got) - want.green()) < 40 &&
           qAbs(qBlue(got) - want.blue()) < 40;
}

QString Describe(QRgb c)
{
    return QString("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Empty when the window shows the four quadrants of Quadrants() in its four quarters, else what
// it shows where.
QString QuadrantsShown(QWidget &window)
{
    const QImage shot = window.grab().toImage();
    const int w = shot.width(), h = shot.height();
    const struct
    {
        QPoint at;
        QColor want;
    } probes[] = {{{w / 4, h / 4}, Qt::red},
                  {{3 * w / 4, h / 4}, Qt::green},
                  {{w / 4, 3 * h / 4}, Qt::blue},
                  {{3 * w / 4, 3 * h / 4}, Qt::white}};
    for (const auto &probe : probes)
        if (!Near(shot.pixel(probe.at), probe.want))
            return QString("%1 at %2,%3")
                .arg(Describe(shot.pixel(probe.at)))
                .arg(probe.at.x())
                .arg(probe.at.y());
    return QString();
}

// A window the window player plays, its pictures fed from another thread as the play library's
// display thread feeds them.
struct PlayedWindow
{
    NewPlayer *player = NewPlayer::GetInstance();
    VideoWindow window;
    RenderTarget *target = nullptr;
    CWndInfo *wnd = nullptr;

    bool Start(QSize size, bool forceQImage)
    {
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        target = new RenderTarget(&window);
        target->AddRef();
        player->AddWindow(target);
        wnd = player->FindWindow(target);
        if (!wnd)
            return false;
        if (forceQImage)
            wnd->SetRendererMode(CWndInfo::RenderQImage);
        player->PlayWindow(target);
        return true;
    }
    bool Feed(const std::vector<uchar> &frame, int w, int h)
    {
        std::unique_ptr<QThread> feeder(QThread::create([&] {
            player->SetFrameSize(target, w, h);
            player->InputFrame(target, reinterpret_cast<const char *>(frame.data()),
                               int(frame.size()));
        }));
        feeder->start();
        return feeder->wait(30000);
    }
    // True when the player no longer knows the window.
    bool Remove()
    {
        if (!target)
            return true;
        player->RemoveWindow(target);
        const bool gone = !player->FindWindow(target);
        target->Release();
        target = nullptr;
        return gone;
    }
    ~PlayedWindow()
    {
        Remove();
        NewPlayer::ReleaseInstance();
    }
};

void Draw(VideoRender &r, const std::vector<uchar> &frame, int w, int h, const int *range = nullptr)
{
    const uchar *y = frame.data();
    QCOMPARE(r.DrawFrame(y, y + w * h, y + w * h * 5 / 4, w, h, range), 0);
}

// Shows the window at the given size and sets the QImage renderer up on it for pictures of the
// given size.
bool ShowWithRenderer(VideoWindow &window, QImageRender &render, QSize windowSize,
                      QSize pictureSize)
{
    window.resize(windowSize);
    window.show();
    return QTest::qWaitForWindowExposed(&window) &&
           render.Init(0, &window, pictureSize.width(), pictureSize.height(), true) == 0;
}

} // namespace

class TestGuiRender : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path()); // log lines of the players go there
    }

    // Through the window player, fed from another thread as the play library's display thread
    // does: the OpenGL renderer (when this machine has OpenGL) and the QImage renderer forced.
    void playerShowsPicture_data()
    {
        QTest::addColumn<bool>("forceQImage");
        QTest::newRow("OpenGL") << false;
        QTest::newRow("QImage") << true;
    }

    void playerShowsPicture()
    {
        QFETCH(bool, forceQImage);
        if (!forceQImage && GLRender::ProbeOpenGL() != 0)
            QSKIP("no OpenGL context on this platform");
        PlayedWindow played;
        QVERIFY(played.Start(QSize(160, 120), forceQImage));
        QCOMPARE(played.wnd->RendererMode(), forceQImage ? 1 : 0);
        QCOMPARE(dynamic_cast<GLRender *>(played.wnd->Renderer()) != nullptr, !forceQImage);

        const auto frame =
            MakePicture(64, 48, [](int x, int y) { return Quadrants(x, y, 64, 48); });
        QVERIFY(played.Feed(frame, 64, 48));
        QTRY_COMPARE(QuadrantsShown(played.window), QString());
        QVERIFY(played.Remove());
    }

    void qimageRendererShowsPicture()
    {
        VideoWindow window;
        QImageRender render;
        QVERIFY(ShowWithRenderer(window, render, QSize(128, 96), QSize(64, 48)));
        QCOMPARE(window.bufferWidth, 64); // white buffer of the set-up size
        const auto frame =
            MakePicture(64, 48, [](int x, int y) { return Quadrants(x, y, 64, 48); });
        Draw(render, frame, 64, 48);
        QTRY_COMPARE(QuadrantsShown(window), QString());

        // Display range (an enlarged region): that part of the picture fills the window, from
        // even corners; without a range the whole picture shows again. The range is chosen in the
        // window's pixels, so the renderer reports the window's size, and follows it.
        int ww = 0, wh = 0;
        render.GetWndSize(&ww, &wh);
        QCOMPARE(QSize(ww, wh), QSize(128, 96));
        window.resize(160, 120);
        render.GetWndSize(&ww, &wh);
        QCOMPARE(QSize(ww, wh), QSize(160, 120));
        window.resize(128, 96);
        const int quarter[4] = {64, 48, 32, 24};
        Draw(render, frame, 64, 48, quarter);
        QTRY_COMPARE(window.bufferWidth, 32);
        QCOMPARE(window.bufferHeight, 24);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(4, 4), Qt::white));
        QVERIFY(Near(window.grab().toImage().pixel(124, 92), Qt::white));
        const int topRight[4] = {33, 1, 64, 23};
        Draw(render, frame, 64, 48, topRight);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(4, 4), Qt::green));
        QCOMPARE(QSize(window.bufferWidth, window.bufferHeight), QSize(32, 22));
        QVERIFY(Near(window.grab().toImage().pixel(124, 92), Qt::green));
        Draw(render, frame, 64, 48);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(32, 24), Qt::red));
        QCOMPARE(window.bufferWidth, 64);

        // A new picture size: the window first forgets the old buffer, then gets the new one.
        window.changes.clear();
        const auto small = MakePicture(32, 16, [](int, int) { return kBlue; });
        Draw(render, small, 32, 16);
        QTRY_COMPARE(window.bufferWidth, 32);
        QCOMPARE(window.changes.size(), 2);
        QCOMPARE(window.changes[0], (QList<unsigned long>{0, 0, 0}));
        QCOMPARE(window.changes[1][1], 32ul);
        QCOMPARE(window.changes[1][2], 16ul);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(64, 48), Qt::blue));

        // Pictures the GUI thread has not taken yet are replaced, not queued: only the newest
        // is handed to the window.
        QSignalSpy refreshes(&render, &QImageRender::sig_RefreshWnd);
        const auto red = MakePicture(32, 16, [](int, int) { return kRed; });
        const auto green = MakePicture(32, 16, [](int, int) { return kGreen; });
        Draw(render, red, 32, 16);
        Draw(render, small, 32, 16);
        Draw(render, green, 32, 16);
        QTRY_COMPARE(refreshes.size(), 1);
        QTest::qWait(50); // no second refresh comes for the replaced pictures
        QCOMPARE(refreshes.size(), 1);
        QVERIFY(Near(window.grab().toImage().pixel(64, 48), Qt::green));
    }

    // A picture much larger than its window is converted at the window's size (the window then
    // paints it one to one), one the window shows at more than half its pixels as it is. Held at
    // the window's size, the picture is no longer the renderer's to redraw once the window grows:
    // the window player keeps it, and a paused window that grows shows it whole again.
    void qimageRendererConvertsLargePicturesAtTheWindowSize()
    {
        PlayedWindow played;
        QVERIFY(played.Start(QSize(160, 90), true));
        VideoWindow &window = played.window;
        auto *render = dynamic_cast<QImageRender *>(played.wnd->Renderer());
        QVERIFY(render);
        const auto large =
            MakePicture(640, 360, [](int x, int y) { return Quadrants(x, y, 640, 360); });
        QVERIFY(played.Feed(large, 640, 360));
        QTRY_COMPARE(QSize(window.bufferWidth, window.bufferHeight), QSize(160, 90));
        QVERIFY(!render->KeepsPicture());
        QTRY_COMPARE(QuadrantsShown(window), QString());

        // Paused, then grown: the kept picture is drawn again at its own size.
        played.player->PauseWindow(played.target, true);
        QTRY_COMPARE(played.wnd->State(), int(CWndInfo::StatePaused));
        window.resize(640, 360);
        QTRY_COMPARE(QSize(window.bufferWidth, window.bufferHeight), QSize(640, 360));
        QVERIFY(render->KeepsPicture());
        QTRY_COMPARE(QuadrantsShown(window), QString());

        // Shown at more than half its pixels: converted as it is.
        played.player->PauseWindow(played.target, true); // the pause toggles
        QTRY_COMPARE(played.wnd->State(), int(CWndInfo::StatePlaying));
        window.resize(160, 120);
        const auto cif =
            MakePicture(176, 144, [](int x, int y) { return Quadrants(x, y, 176, 144); });
        QVERIFY(played.Feed(cif, 176, 144));
        QTRY_COMPARE(QSize(window.bufferWidth, window.bufferHeight), QSize(176, 144));
        QVERIFY(render->KeepsPicture());
    }

    // Pictures of several windows that arrive within one refresh of the display are shown in
    // one pass of the window that holds them (one repaint, one flush), not a pass per picture.
    void windowsShowPicturesOfOneRefreshTogether()
    {
        QWidget top;
        top.resize(4 * 64, 48);
        auto counter = std::make_unique<UpdateRequestCounter>();
        VideoWindow windows[4] = {VideoWindow(&top), VideoWindow(&top), VideoWindow(&top),
                                  VideoWindow(&top)};
        QImageRender renders[4];
        for (int i = 0; i < 4; ++i)
            windows[i].setGeometry(i * 64, 0, 64, 48);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        top.installEventFilter(counter.get());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(renders[i].Init(0, &windows[i], 64, 48, true), 0);
        const auto red = MakePicture(64, 48, [](int, int) { return kRed; });
        const auto blue = MakePicture(64, 48, [](int, int) { return kBlue; });
        for (int i = 0; i < 4; ++i)
            Draw(renders[i], red, 64, 48);
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY(windows[i].paints > 0);
        QTest::qWait(50); // the first pictures' repaints are over before the count starts

        // The four pictures come from the display thread 6 ms apart, more than Qt's own delay
        // before a repaint (which would join them anyway), 18 ms in all: one pass for the first
        // (the clock was idle) and one for each tick among them, three at most, against four
        // passes for four pictures shown as they come. Three at most holds whenever the four
        // came within two ticks; a loaded machine may hold the display thread up longer between
        // them, and such a burst, which shows nothing, is made again (ten times at most).
        const int interval = CDisplayTick::Instance()->IntervalMs();
        if (interval < 14)
            QSKIP("the display refreshes too often for pictures 6 ms apart to share a tick");
        bool compact = false;
        for (int attempt = 0; attempt < 10 && !compact; ++attempt) {
            const std::vector<uchar> &picture = attempt % 2 ? red : blue;
            const Qt::GlobalColor colour = attempt % 2 ? Qt::red : Qt::blue;
            QTRY_VERIFY(!CDisplayTick::Instance()->IsRunning());
            counter->requests = 0;
            int paints[4];
            for (int i = 0; i < 4; ++i)
                paints[i] = windows[i].paints;
            std::chrono::steady_clock::time_point first, last;
            std::unique_ptr<QThread> display(QThread::create([&] {
                first = std::chrono::steady_clock::now();
                for (int i = 0; i < 4; ++i) {
                    if (i > 0)
                        QThread::usleep(6000);
                    Draw(renders[i], picture, 64, 48);
                }
                last = std::chrono::steady_clock::now();
            }));
            // The GUI thread runs its event loop meanwhile, as in the program (QTest's waits
            // would look at events only every 10 ms).
            QEventLoop loop;
            connect(display.get(), &QThread::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            display->start();
            loop.exec();
            QVERIFY(display->wait(30000));
            // Painted by the window's own repaint (a grab would paint them itself).
            for (int i = 0; i < 4; ++i)
                QTRY_VERIFY(windows[i].paints > paints[i]);
            for (int i = 0; i < 4; ++i)
                QVERIFY(Near(windows[i].grab().toImage().pixel(32, 24), colour));
            compact = last - first < std::chrono::milliseconds(2 * interval);
            if (compact)
                QVERIFY2(counter->requests >= 1 && counter->requests <= 3,
                         qPrintable(QString::number(counter->requests)));
        }
        if (!compact)
            QSKIP("the display thread never drew four pictures within two ticks here");
    }

    void qimageRendererNeverPaintsAPictureBeingWritten()
    {
        // The display thread converts picture after picture, each of one colour, as fast as it
        // can while the window paints: every painted buffer is one whole picture.
        // A large picture: a conversion then lasts long enough to meet a paint now and then.
        const int kW = 1280, kH = 720;
        VideoWindow window;
        QImageRender render;
        QVERIFY(ShowWithRenderer(window, render, QSize(160, 120), QSize(kW, kH)));
        // Three colours in turn, so that a buffer is not written over with its own colour.
        const std::vector<uchar> frames[3] = {MakePicture(kW, kH, [](int, int) { return kRed; }),
                                              MakePicture(kW, kH, [](int, int) { return kGreen; }),
                                              MakePicture(kW, kH, [](int, int) { return kWhite; })};
        QAtomicInt stop(0);
        QThread *display = QThread::create([&] {
            for (int drawn = 0; !stop.loadAcquire(); ++drawn) {
                const auto &frame = frames[drawn % 3];
                render.DrawFrame(frame.data(), frame.data() + kW * kH,
                                 frame.data() + kW * kH * 5 / 4, kW, kH, nullptr);
            }
        });
        display->start();
        QTRY_VERIFY_WITH_TIMEOUT(window.paints >= 100, 20000);
        stop.storeRelease(1);
        display->wait();
        delete display;
        QCOMPARE(window.mixedPaints, 0);
        // Once the window has what was converted, the next picture reaches it.
        QTest::qWait(50); // the window paints the last converted picture before the next one comes
        Draw(render, MakePicture(kW, kH, [](int, int) { return kBlue; }), kW, kH);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(80, 60), Qt::blue));
    }

    void qimageRendererPictureArrivingDuringAPaint()
    {
        // The display thread never waits for a paint: a picture that arrives while the window
        // paints is converted beside the painted one and reaches the window next; the pictures
        // after it are written into the one buffer the window then has.
        VideoWindow window;
        QImageRender render;
        QVERIFY(ShowWithRenderer(window, render, QSize(128, 96), QSize(64, 48)));
        const auto red = MakePicture(64, 48, [](int, int) { return kRed; });
        const auto blue = MakePicture(64, 48, [](int, int) { return kBlue; });
        Draw(render, red, 64, 48);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(64, 48), Qt::red));

        QThread *display = QThread::create([&] {
            render.DrawFrame(blue.data(), blue.data() + 64 * 48, blue.data() + 64 * 48 * 5 / 4, 64,
                             48, nullptr);
        });
        bool drawnDuringPaint = false;
        window.duringPaint = [&] {
            display->start();
            drawnDuringPaint = display->wait(30000);
        };
        window.update();
        QTRY_VERIFY(display->isFinished());
        display->wait();
        delete display;
        QVERIFY(drawnDuringPaint);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(64, 48), Qt::blue));

        const uchar *kept = window.buffer;
        const int changes = window.changes.size();
        Draw(render, red, 64, 48);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(64, 48), Qt::red));
        QCOMPARE(window.buffer, kept);
        QCOMPARE(window.changes.size(), changes);
        QCOMPARE(window.mixedPaints, 0);
    }

    void openGLRendererShowsPicture()
    {
        if (GLRender::ProbeOpenGL() != 0) {
            // Without OpenGL the set-up fails cleanly (the player then uses the QImage renderer).
            VideoWindow window;
            GLRender render;
            QVERIFY(render.Init(0, &window, 64, 48, true) != 0);
            QVERIFY(!render.View());
            QSKIP("no OpenGL context on this platform");
        }
        VideoWindow window;
        window.resize(128, 96);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GLRender render;
        QCOMPARE(render.Init(0, &window, 64, 48, true), 0);
        int ww = 0, wh = 0;
        render.GetWndSize(&ww, &wh);
        QCOMPARE(QSize(ww, wh), QSize(128, 96));

        const auto frame =
            MakePicture(64, 48, [](int x, int y) { return Quadrants(x, y, 64, 48); });
        Draw(render, frame, 64, 48);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(32, 24), Qt::red));
        QImage shot = window.grab().toImage();
        QVERIFY2(Near(shot.pixel(96, 24), Qt::green), qPrintable(Describe(shot.pixel(96, 24))));
        QVERIFY2(Near(shot.pixel(32, 72), Qt::blue), qPrintable(Describe(shot.pixel(32, 72))));
        QVERIFY2(Near(shot.pixel(96, 72), Qt::white), qPrintable(Describe(shot.pixel(96, 72))));

        // Display range: the bottom-right quarter of the picture fills the window.
        const int range[4] = {32, 24, 64, 48};
        Draw(render, frame, 64, 48, range);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(10, 10), Qt::white));
        shot = window.grab().toImage();
        QVERIFY2(Near(shot.pixel(118, 86), Qt::white), qPrintable(Describe(shot.pixel(118, 86))));

        // Zoom rectangle: one green pixel wide, drawn over the picture.
        const auto blue = MakePicture(64, 48, [](int, int) { return kBlue; });
        render.SetZoomRegion(true, 20, 20, 80, 60);
        Draw(render, blue, 64, 48);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(50, 20), Qt::green));
        shot = window.grab().toImage();
        QVERIFY2(Near(shot.pixel(20, 40), Qt::green), qPrintable(Describe(shot.pixel(20, 40))));
        QVERIFY2(Near(shot.pixel(80, 40), Qt::green), qPrintable(Describe(shot.pixel(80, 40))));
        QVERIFY2(Near(shot.pixel(50, 40), Qt::blue), qPrintable(Describe(shot.pixel(50, 40))));
        QVERIFY2(Near(shot.pixel(50, 22), Qt::blue), qPrintable(Describe(shot.pixel(50, 22))));
        render.SetZoomRegion(false, 0, 0, 0, 0);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(50, 20), Qt::blue));

        // Odd sizes: rows of the planes are not 4-byte aligned.
        const auto odd = MakePicture(33, 17, [](int, int) { return kRed; });
        Draw(render, odd, 33, 17);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(64, 48), Qt::red));
        Draw(render, blue, 64, 48);

        // The view follows the window's size.
        window.resize(200, 100);
        QTRY_VERIFY(Near(window.grab().toImage().pixel(190, 90), Qt::blue));
        render.GetWndSize(&ww, &wh);
        QCOMPARE(QSize(ww, wh), QSize(200, 100));
    }
};

QTEST_MAIN(TestGuiRender)
#include "tst_gui_render.moc"
