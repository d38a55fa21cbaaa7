#pragma once
// Which renderer the video windows use. Where OpenGL works, the OpenGL renderer is not always the
// cheaper one: without a GPU the driver rasterises on the CPU, and every window holding an OpenGL
// view is then composed through it. So the choice is made by measuring both on the same picture
// before any video plays: a CIF picture drawn into a tile of a grid on a window of the screen's
// size, CPU time of the whole process (the software driver works on threads of its own).
//
// The measurement takes a good part of a second, so it is made once per installation and
// display: with a store installed (the program keeps the choice in its settings), a choice made
// for the same display is taken from there and a new display measures again. Naming the OpenGL
// driver means loading it (a tenth of a second and more), which the login does not wait for:
// VerifyRendererChoice, called once the program is up, compares the driver with the kept one
// and, when it changed, measures again and keeps the new choice for the next start. GUI thread
// only.
//
// CORVANE_RENDERER=opengl or qimage in the environment names the renderer instead (tests and
// benchmarks that exercise one of them; opengl still needs OpenGL to work); =measure measures
// again and keeps the new choice (the user's way to ask for it).
#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

enum class RendererKind { OpenGL, QImage };

// CPU seconds per picture; 0 when not measured (no OpenGL, or the renderer was named).
struct RendererCosts
{
    double openGL = 0;
    double qimage = 0;
};

// A choice as it is kept between runs.
struct StoredRendererChoice
{
    QString display; // DisplayIdentity() it was made for
    QString driver;  // the OpenGL driver's identity then (empty: no OpenGL)
    RendererKind kind = RendererKind::QImage;
    RendererCosts costs;
};

// Where the choice is kept: load gives false when nothing is kept. Without a store (tests, tools)
// every process measures.
struct RendererChoiceStore
{
    std::function<bool(StoredRendererChoice *)> load;
    std::function<void(const StoredRendererChoice &)> save;
};
void SetRendererChoiceStore(RendererChoiceStore store);

// The display the program shows on: the platform and the primary screen (name, maker, model,
// size, depth). No OpenGL needed.
QString DisplayIdentity();

// Made on the first call and kept.
RendererKind ChosenRenderer();
// Whether the first call measured (false: taken from the store or named).
bool ChosenRendererMeasured();
// After a choice taken from the store: when the OpenGL driver is not the one it was made for,
// measures again and keeps the new choice (used from the next start: the windows of this run
// keep theirs). True when it measured.
bool VerifyRendererChoice();
RendererCosts ChosenRendererCosts();
// Makes the next ChosenRenderer() choose again (tests).
void ForgetChosenRenderer();

// The choice itself: preference is the environment's value ("" for none).
RendererKind ChooseRenderer(const QByteArray &preference, RendererCosts *costs);

// The process's CPU time so far, all threads, in seconds.
double ProcessCpuSeconds();

// A test picture (I420) of the given size, the same every time.
QByteArray MakeTestPicture(QSize size);
