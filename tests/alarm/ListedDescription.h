#pragma once
// An alarm's description as the alarm list and the log search show it: the device's name
// between its brackets is one isolated piece of the line (app/IsolatedName.h).
#include "app/IsolatedName.h"

#include <QString>

// "Device[Gate].Channel[3].Motion" as shown.
inline QString ListedDescription(const QString &plain)
{
    const qsizetype open = plain.indexOf(QLatin1Char('['));
    const qsizetype close = plain.indexOf(QStringLiteral("]."), open);
    if (open < 0 || close < 0)
        return plain;
    return plain.left(open + 1) + IsolatedName(plain.mid(open + 1, close - open - 1)) +
           plain.mid(close);
}
