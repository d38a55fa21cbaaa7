/*
 * Trims the label, then drops one closing colon at most: " Port: " gives "Port".
 */
#include "widgets/FieldName.h"

QString FieldNameFromLabel(const QString &labelText)
{
    QString name = labelText.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}
