#pragma once
// The grid's tool-button pictures, drawn with QPainter (the grid carries no picture files).
// GUI thread only (pixmaps).
#include "LumselTypes.h"

#include <QIcon>

// The picture of a tool button: normal, on (checked) and disabled looks.
QIcon LumselButtonIcon(Btn_type_EX button, int size);
