/*
 * Looks up one colour in the skin's style values, handing back the caller's fallback when it is
 * unusable.
 */
#include "app/SkinPalette.h"

#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"

QColor SkinPaletteColor(const char *key, const QColor &fallback)
{
    const QString text = CGlobalContext::GetInstance()
                             ->GetStyleValue(QStringLiteral("/Palette/") + QLatin1String(key))
                             .trimmed();
    // A missing value gives -1, ":10:20" gives 0.
    if (text.indexOf(QLatin1Char(':')) < 1) // missing, or no red:green:blue
        return fallback;
    return QColor(ParseRgbColor(text));
}
