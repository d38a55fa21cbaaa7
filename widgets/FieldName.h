#pragma once
// How a message names a field of a form: as the field's label names it. Any thread.
#include <QString>

// A label's text without its closing colon, to name the field in a message: "Channel name:"
// gives "Channel name". Takes the label's text, or the translated text of the label's key where
// the field is named away from its form.
QString FieldNameFromLabel(const QString &labelText);
