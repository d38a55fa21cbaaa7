#pragma once
// Which renderer the video windows use. Where OpenGL works, the OpenGL renderer is not always the
// cheaper one: without a GPU the driver rasterises on the CPU, and every window holding an OpenGL
// view is then composed through it. So the choice is made once per process by measuring both on
// the same picture before any video plays: a CIF picture drawn into a tile of a grid on a window
// of the screen's size, CPU time of the whole process (the software driver works on threads of
// its own). GUI thread only.
//
// CORVANE_RENDERER=opengl or qimage in the environment names the renderer instead (tests and
// benchmarks that exercise one of them); opengl still needs OpenGL to work.
#include <QByteArray>
#include <QSize>

enum class RendererKind { OpenGL, QImage };

// CPU seconds per picture; 0 when not measured (no OpenGL, or the renderer was named).
struct RendererCosts
{
    double openGL = 0;
    double qimage = 0;
};

// Made on the first call and kept.
RendererKind ChosenRenderer();
RendererCosts ChosenRendererCosts();
// Makes the next ChosenRenderer() choose again (tests).
void ForgetChosenRenderer();

// The choice itself: preference is the environment's value ("" for none).
RendererKind ChooseRenderer(const QByteArray &preference, RendererCosts *costs);

// The process's CPU time so far, all threads, in seconds.
double ProcessCpuSeconds();

// A test picture (I420) of the given size, the same every time.
QByteArray MakeTestPicture(QSize size);
