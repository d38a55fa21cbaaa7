#pragma once
// The colour a video window shows while it has no picture: the renderers fill the window with it
// until their first picture is drawn, so that opening a video never flashes another colour
// (a white buffer, a black view) on the skin. The window widget names it in its dynamic property
// "videoWindowColor" (a QColor); without one, its palette's window colour. GUI thread only.
#include <QColor>

class QWidget;

QColor VideoWindowColor(const QWidget *target);
