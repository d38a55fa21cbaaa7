// Per picture: the whole picture converted to 24-bit colour and scaled by the window to its own
// size, against the conversion picking the window's pixels itself and the window painting them
// one to one. The label says which one the renderer uses for that picture and window.
#include "media/QImageRender.h"
#include "media/VideoRenderConvert.h"

#include <benchmark/benchmark.h>

#include <QSize>
#include <random>
#include <vector>

namespace {

struct Case
{
    QSize picture, window;
};

const Case kCases[] = {
    {{352, 288}, {480, 270}},  // CIF, 16-window grid on a 1920x1080 screen
    {{352, 288}, {240, 135}},  // CIF, 64-window grid
    {{352, 288}, {160, 112}},  // CIF, 64-window grid on a small screen
    {{1280, 720}, {480, 270}}, // 720p, 16-window grid
    {{1280, 720}, {960, 540}}, // 720p, 4-window grid
    {{1920, 1080}, {480, 270}}, {{1920, 1080}, {960, 540}}, {{1920, 1080}, {1280, 860}},
};

// A noisy picture, so that the conversion's work does not depend on repeated samples.
std::vector<uchar> Picture(QSize size)
{
    std::vector<uchar> planes(size_t(size.width()) * size.height() * 3 / 2);
    std::mt19937 random(7);
    for (uchar &b : planes)
        b = uchar(random());
    return planes;
}

void Show(benchmark::State &state, bool scaledWhileConverting)
{
    const Case &c = kCases[state.range(0)];
    const int w = c.picture.width(), h = c.picture.height();
    const int ww = c.window.width(), wh = c.window.height();
    const std::vector<uchar> picture = Picture(c.picture);
    const uchar *y = picture.data(), *u = y + w * h, *v = u + (w / 2) * (h / 2);
    // Converting while scaling never makes more pixels than the picture has: the window scales
    // what is left.
    const QSize converted = scaledWhileConverting ? c.picture.boundedTo(c.window) : c.picture;
    std::vector<uchar> bgr(size_t(converted.width()) * converted.height() * 3);
    std::vector<uchar> window(size_t(ww) * wh * 4);
    InitBGR24Tables();
    for (auto _ : state) {
        if (scaledWhileConverting)
            ConvertI420ToBGR24Scaled(bgr.data(), converted.width() * 3, y, u, v, w, w / 2, w, h,
                                     converted.width(), converted.height());
        else
            ConvertI420ToBGR24(bgr.data(), w * 3, y, u, v, w, w / 2, w, h);
        ScaleBGR24ToRGB32(bgr.data(), converted.width(), converted.height(), window.data(), ww * 4,
                          ww, wh);
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    const bool chosen =
        (QImageRender::ConvertedSize(c.picture, c.window) != c.picture) == scaledWhileConverting;
    state.SetLabel(QString("%1x%2 in %3x%4%5")
                       .arg(w)
                       .arg(h)
                       .arg(ww)
                       .arg(wh)
                       .arg(chosen ? ", the renderer's choice" : "")
                       .toStdString());
}

void BM_WholeThenWindowScales(benchmark::State &state)
{
    Show(state, false);
}
void BM_ConvertedAtWindowSize(benchmark::State &state)
{
    Show(state, true);
}

} // namespace

BENCHMARK(BM_WholeThenWindowScales)
    ->DenseRange(0, std::size(kCases) - 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertedAtWindowSize)
    ->DenseRange(0, std::size(kCases) - 1)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
