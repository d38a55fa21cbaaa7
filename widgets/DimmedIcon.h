#pragma once
// An icon whose disabled form is its picture faded. The style's own disabled form of a light
// glyph stays nearly as bright on the dark skin, so a disabled button would not read as one.
// GUI thread only.
#include <QIcon>

class QPixmap;

QIcon IconDimmedWhenDisabled(const QPixmap &picture);
