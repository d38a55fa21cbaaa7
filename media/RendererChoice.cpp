/*
 * Picks the software or the OpenGL renderer and keeps the answer in file-level globals, guarded by
 * GUI thread assertions instead of a lock. ChosenRenderer decides on its first call: from the
 * environment variable, else from a stored choice for the same display, else by timing both
 * renderers on one test picture. SetRendererChoiceStore has to come before that call, since
 * without a load function nothing is read or saved. VerifyRendererChoice can later find that the
 * driver behind a stored choice has changed and measure again.
 */
#include "media/RendererChoice.h"

#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "media/GLRender.h"
#include "media/QImageRender.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <ctime>
#include <optional>

namespace {

// Empty until the first choice; once set, ChosenRenderer returns it without looking at the
// environment or the store again.
std::optional<RendererKind> g_chosen;
RendererCosts g_costs;
bool g_measured = false;
RendererChoiceStore g_store;
// A choice taken from the store, the driver it was made for; checked later (VerifyRendererChoice).
bool g_verify = false;
QString g_keptDriver;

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
    // QSize division rounds each side: 1920 x 1080 gives a tile of 480 x 270, 1366 x 768 one of
    // 342 x 192.
    scene.tile = scene.window / 4;
    return scene;
}

// The cheapest of a few batches: other work of the process only ever adds to a batch.
template <typename Measure> double Cheapest(Measure measure)
{
    double best = -1;
    for (int batch = 0; batch < 3; ++batch) {
        const double cost = measure();
        // A negative cost means the measurement could not be made, so it is passed on at once and
        // the remaining batches are skipped.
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
    // CPU time of all threads of the process: work a renderer does on other threads counts, time
    // spent waiting does not.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QByteArray MakeTestPicture(QSize size)
{
    const int w = qMax(2, size.width()), h = qMax(2, size.height());
    // I420 layout, a full luma plane and two quarter-size chroma planes: 352 x 288 needs 101376 +
    // 2 * 25344 = 152064 bytes. QImageRender::MeasureDrawCost rejects a smaller array.
    QByteArray picture(w * h + 2 * (w / 2) * (h / 2), Qt::Uninitialized);
    uchar *p = reinterpret_cast<uchar *>(picture.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *p++ = uchar(16 + (x * 7 + y * 3 + ((x * y) & 15)) % 220);
    // Both chroma planes in one run, with values from 96 to 159; the luma above stays within 16 to
    // 235.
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
    // The probe comes before the names, so even a preference for OpenGL ends at QImage when it
    // fails.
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
            return GLRender::MeasureDrawCost(picture, scene.picture, scene.tile, scene.window,
                                             pictures);
        });
        measured.qimage = Cheapest([&] {
            return QImageRender::MeasureDrawCost(picture, scene.picture, scene.tile, scene.window,
                                                 pictures);
        });
        // A tie goes to OpenGL, and a cost of zero or less counts as no result. If neither
        // renderer could be measured, QImage is taken.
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

namespace {
// Measures both renderers on this display and keeps the choice with the display and driver.
RendererKind MeasureAndKeep(RendererCosts *costs)
{
    StoredRendererChoice choice;
    // An empty preference matches no name, so this reaches the measurement whenever the probe
    // succeeds. The costs pointer is read on the next line and must not be null.
    choice.kind = ChooseRenderer(QByteArray(), costs);
    choice.costs = *costs;
    choice.display = DisplayIdentity();
    choice.driver = GLRender::DriverIdentity();
    if (g_store.save)
        g_store.save(choice);
    return choice.kind;
}
} // namespace

void SetRendererChoiceStore(RendererChoiceStore store)
{
    CORVANE_ASSERT_GUI_THREAD();
    g_store = std::move(store);
}

QString DisplayIdentity()
{
    QStringList parts{QGuiApplication::platformName()};
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        parts << screen->name() << screen->manufacturer() << screen->model()
              << screen->serialNumber()
              << QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height())
              << QString::number(screen->depth());
    }
    return parts.join(QStringLiteral(" | "));
}

RendererKind ChosenRenderer()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (g_chosen)
        return *g_chosen;
    const QByteArray preference = qgetenv("CORVANE_RENDERER").trimmed().toLower();
    const bool named = preference == "opengl" || preference == "gl" || preference == "qimage";
    // A renderer named in the environment bypasses the store in both directions, so a trial run
    // does not replace the kept choice.
    if (named || !g_store.load) {
        g_chosen = ChooseRenderer(named ? preference : QByteArray(), &g_costs);
        g_measured = !named;
        return *g_chosen;
    }
    StoredRendererChoice kept;
    // The value "measure" skips loading, but the new result is still saved below.
    if (preference != "measure" && g_store.load(&kept) && kept.display == DisplayIdentity()) {
        g_chosen = kept.kind;
        g_costs = kept.costs;
        g_measured = false;
        g_keptDriver = kept.driver;
        g_verify = true;
        qCInfo(lcMedia, "renderer: %s, as chosen before for this display",
               kept.kind == RendererKind::OpenGL ? "OpenGL" : "QImage");
        return *g_chosen;
    }
    g_chosen = MeasureAndKeep(&g_costs);
    g_measured = true;
    return *g_chosen;
}

bool VerifyRendererChoice()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_verify)
        return false;
    g_verify = false;
    const QString driver = GLRender::DriverIdentity();
    if (driver == g_keptDriver)
        return false;
    qCInfo(lcMedia) << "renderer: the OpenGL driver changed to" << driver
                    << "- measured again for the next start";
    RendererCosts costs;
    // The result goes to the store only: g_chosen and g_costs stay as they are, so the renderer
    // does not change while the program runs.
    MeasureAndKeep(&costs);
    return true;
}

bool ChosenRendererMeasured()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Makes the choice if there is none yet, because g_measured means nothing before that.
    ChosenRenderer();
    return g_measured;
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
    // The store is left alone, so the next ChosenRenderer may load the same choice again.
    g_chosen.reset();
    g_costs = RendererCosts();
    g_measured = false;
    g_verify = false;
    g_keptDriver.clear();
}
