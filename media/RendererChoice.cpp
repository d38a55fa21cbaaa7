#include "media/RendererChoice.h"

#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "media/GLRender.h"
#include "media/QImageRender.h"

#include <QGuiApplication>
#include <QScreen>
#include <ctime>
#include <optional>

namespace {

std::optional<RendererKind> g_chosen;
RendererCosts g_costs;

// The situation the choice is made for: a CIF picture in one tile of a 4 x 4 grid filling a
// window of the screen's size (at most full HD).
struct Scene
{
    QSize picture{352, 288};
    QSize window{1280, 720};
    QSize tile{320, 180};
};

Scene MakeScene()
{
    Scene scene;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size().boundedTo(QSize(1920, 1080));
        if (s.width() >= 64 && s.height() >= 64)
            scene.window = s;
    }
    scene.tile = scene.window / 4;
    return scene;
}

// The cheapest of a few batches: other work of the process only ever adds to a batch.
template <typename Measure>
double Cheapest(Measure measure)
{
    double best = -1;
    for (int batch = 0; batch < 3; ++batch) {
        const double cost = measure();
        if (cost < 0)
            return cost;
        if (best < 0 || cost < best)
            best = cost;
    }
    return best;
}

} // namespace

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QByteArray MakeTestPicture(QSize size)
{
    const int w = qMax(2, size.width()), h = qMax(2, size.height());
    QByteArray picture(w * h + 2 * (w / 2) * (h / 2), Qt::Uninitialized);
    uchar *p = reinterpret_cast<uchar *>(picture.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *p++ = uchar(16 + (x * 7 + y * 3 + ((x * y) & 15)) % 220);
    for (int i = 0; i < 2 * (w / 2) * (h / 2); ++i)
        *p++ = uchar(96 + (i * 5) % 64);
    return picture;
}

RendererKind ChooseRenderer(const QByteArray &preference, RendererCosts *costs)
{
    CORVANE_ASSERT_GUI_THREAD();
    RendererCosts measured;
    RendererKind kind = RendererKind::QImage;
    const QByteArray named = preference.trimmed().toLower();
    if (GLRender::ProbeOpenGL() != 0) {
        kind = RendererKind::QImage;
    } else if (named == "opengl" || named == "gl") {
        kind = RendererKind::OpenGL;
    } else if (named == "qimage") {
        kind = RendererKind::QImage;
    } else {
        const Scene scene = MakeScene();
        const QByteArray picture = MakeTestPicture(scene.picture);
        const int pictures = 4;
        measured.openGL = Cheapest([&] {
            return GLRender::MeasureDrawCost(picture, scene.picture, scene.tile, scene.window, pictures);
        });
        measured.qimage = Cheapest([&] {
            return QImageRender::MeasureDrawCost(picture, scene.picture, scene.tile, scene.window, pictures);
        });
        kind = measured.openGL > 0 && (measured.qimage <= 0 || measured.openGL <= measured.qimage)
                   ? RendererKind::OpenGL
                   : RendererKind::QImage;
        qCInfo(lcMedia, "renderer: OpenGL %.0f us, QImage %.0f us of CPU per picture; %s chosen",
               measured.openGL * 1e6, measured.qimage * 1e6,
               kind == RendererKind::OpenGL ? "OpenGL" : "QImage");
    }
    if (costs)
        *costs = measured;
    return kind;
}

RendererKind ChosenRenderer()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_chosen)
        g_chosen = ChooseRenderer(qgetenv("CORVANE_RENDERER"), &g_costs);
    return *g_chosen;
}

RendererCosts ChosenRendererCosts()
{
    CORVANE_ASSERT_GUI_THREAD();
    ChosenRenderer();
    return g_costs;
}

void ForgetChosenRenderer()
{
    CORVANE_ASSERT_GUI_THREAD();
    g_chosen.reset();
    g_costs = RendererCosts();
}
