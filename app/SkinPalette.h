#pragma once
// The colours of the skin that widgets painting themselves take (the day bar, the calendars'
// marked days, the TV wall's canvas grid): group "Palette" of OEMStyle.conf, each a
// red:green:blue value, so that one file of the skin holds them beside the style fragments.
//
// Threads: any (the skin file is read at each call).
#include <QColor>

// The colour of key in the skin's palette; fallback when the skin has no such key or its value
// is no red:green:blue.
QColor SkinPaletteColor(const char *key, const QColor &fallback);
