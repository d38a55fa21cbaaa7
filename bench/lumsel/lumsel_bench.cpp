// The video-window grid under load: N windows of a 64-window live grid, each fed CIF pictures at
// the frame rate from one feeder thread (standing in for the play library's display threads)
// through the real window players and drawn by the OpenGL or the QImage renderer.
//
// Figures over the measured span after a warm-up: pictures handed over and pictures painted per
// second per window, this process's CPU time (every thread: the feeder's copies and, for the
// QImage renderer, its colour conversion; the GUI thread's painting and composition) per picture
// handed over, and the same as a share of one processor. No decoding is measured here.
//
//   lumsel_bench [--windows 16] [--renderer gl|qimage] [--seconds 8] [--fps 25] [--size 352x288]
//                [--native]
//
// --native asks every window for its native handle first, as the pages do when they bind the
// windows (LUMSEL_BENCH_LIST_NATIVE=1 then lists the widgets that became native windows). The OpenGL renderer needs a display (xvfb-run with QT_QPA_PLATFORM=xcb); where no
// OpenGL context can be made the window players fall back to the QImage renderer, which is
// reported.
#include "Lumsel.h"

#include "media/GLRender.h"
#include "media/NewPlayer.h"
#include "media/RenderTarget.h"
#include "media/WndInfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLWidget>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options
{
    int windows = 16, seconds = 8, fps = 25, width = 352, height = 288;
    std::string renderer = "gl";
    bool native = false;
};

double ProcessSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts paint events of the windows and of the renderers' views put over them. It watches the
// whole application: the QImage renderer takes its window's paint events in a filter of its own,
// which a filter on the window installed before it would never see.
class PaintCounter : public QObject
{
public:
    std::atomic<long> paints{0};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The message label and the rubber band are not pictures.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (qobject_cast<QOpenGLWidget *>(watched) ||
             watched->objectName().startsWith(QLatin1String("lumselWnd"))))
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--windows")
            o.windows = std::stoi(next());
        else if (a == "--renderer")
            o.renderer = next();
        else if (a == "--seconds")
            o.seconds = std::stoi(next());
        else if (a == "--fps")
            o.fps = std::stoi(next());
        else if (a == "--size") {
            const std::string s = next();
            if (sscanf(s.c_str(), "%dx%d", &o.width, &o.height) != 2)
                return 2;
        } else if (a == "--native")
            o.native = true;
        else {
            fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    o.windows = qBound(1, o.windows, 64);
    // The renderer named, not the one the program would measure as cheaper (and the grid's
    // windows only hold an OpenGL surface when they draw with OpenGL).
    qputenv("CORVANE_RENDERER", o.renderer == "qimage" ? "qimage" : "opengl");
    QApplication app(argc, argv);

    CLumsel grid(nullptr, WND_TYPE_LIVE, 64);
    grid.resize(1280, 960);
    grid.SetShowWndNo(o.windows);
    grid.show();
    PaintCounter counter;
    app.installEventFilter(&counter);
    for (int i = 0; i < o.windows; ++i) {
        grid.SetTitle(i, QStringLiteral("Bench %1").arg(i + 1));
        if (o.native)
            static_cast<QWidget *>(grid.GetHWND(i))->winId();
    }
    if (qEnvironmentVariableIsSet("LUMSEL_BENCH_LIST_NATIVE")) {
        for (QWidget *w : grid.findChildren<QWidget *>())
            if (w->internalWinId())
                fprintf(stderr, "native: %s %s\n", w->metaObject()->className(),
                        qPrintable(w->objectName()));
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 20);

    NewPlayer *player = NewPlayer::GetInstance();
    std::vector<RenderTarget *> targets;
    int qimageWindows = 0;
    for (int i = 0; i < o.windows; ++i) {
        auto *t = new RenderTarget(static_cast<QWidget *>(grid.GetHWND(i)));
        t->AddRef();
        player->AddWindow(t);
        CWndInfo *w = player->FindWindow(t);
        if (!w) {
            fprintf(stderr, "no window player\n");
            return 1;
        }
        if (o.renderer == "qimage")
            w->SetRendererMode(CWndInfo::RenderQImage);
        player->PlayWindow(t);
        if (w->RendererMode() == CWndInfo::RenderQImage)
            ++qimageWindows;
        player->SetFrameSize(t, o.width, o.height);
        targets.push_back(t);
    }

    // A moving picture: the luma ramp shifts every frame (the renderers do not care, but a
    // static picture could hide nothing either way).
    const size_t luma = size_t(o.width) * o.height;
    std::vector<std::vector<char>> frames(8, std::vector<char>(luma * 3 / 2, char(128)));
    for (size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x)
                frames[f][size_t(y) * o.width + x] = char(16 + (x + y + int(f) * 8) % 220);

    std::atomic<bool> stop{false};
    std::atomic<long> fed{0};
    std::thread feeder([&] {
        const auto period = std::chrono::microseconds(1000000 / o.fps);
        auto next = std::chrono::steady_clock::now();
        size_t f = 0;
        while (!stop.load()) {
            for (RenderTarget *t : targets) {
                player->InputFrame(t, frames[f % frames.size()].data(), int(frames[0].size()));
                ++fed;
            }
            ++f;
            next += period;
            std::this_thread::sleep_until(next);
        }
    });

    auto run = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            app.processEvents(QEventLoop::AllEvents, 5);
    };
    run(1500); // warm-up
    const long fed0 = fed.load(), paints0 = counter.paints.load();
    const double cpu0 = ProcessSeconds();
    QElapsedTimer span;
    span.start();
    run(o.seconds * 1000);
    const double wall = span.nsecsElapsed() / 1e9;
    const double cpu = ProcessSeconds() - cpu0;
    const long pictures = fed.load() - fed0, paints = counter.paints.load() - paints0;
    stop = true;
    feeder.join();

    printf("windows %d, renderer %s (%d of them QImage), picture %dx%d at %d fps, %s\n", o.windows,
           o.renderer.c_str(), qimageWindows, o.width, o.height, o.fps,
           qPrintable(QGuiApplication::platformName()));
    printf("  handed over: %.1f pictures/s per window; painted: %.1f/s per window\n",
           pictures / wall / o.windows, paints / wall / o.windows);
    printf("  CPU: %.2f ms per picture, %.0f%% of one processor\n",
           pictures ? cpu * 1000.0 / pictures : 0.0, cpu / wall * 100.0);

    for (RenderTarget *t : targets) {
        player->RemoveWindow(t);
        t->Release();
    }
    NewPlayer::ReleaseInstance();
    return 0;
}
