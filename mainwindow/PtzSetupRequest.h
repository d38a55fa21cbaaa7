#pragma once
// The small shared pieces of the PTZ panel and its settings dialogs: the target of a preset or
// cruise set-up request (a channel, with the window index the replies are matched by; the
// configuration handle makes and posts the requests), a live window's channel and a device's
// factory code, the preset name cut for the device, and the point tables both dialogs set up
// the same way. Any thread, except where a function says GUI thread.
#include "app/messages/ConfigureMessages.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

class QTableWidget;

// The channel a live window shows; false when the window is not live.
struct PtzWindowChannel
{
    int device = 0;
    int channel = 0;
};
bool GetLiveWindowChannel(int window, PtzWindowChannel *out);
bool IsLiveWindow(int window);

// The factory code of the device's SDK; -1 when the device has no record.
int GetDeviceFactory(long device);

std::string PtzChannelKey(int device, int channel);

// The target of a set-up request: the channel, and the window its replies are matched by.
PtzSetupTarget MakePtzSetupTarget(int window, int device, int channel);

// A preset name as the device keeps it: UTF-8 of at most 31 bytes, cut before a character that
// would not fit whole, so that the stored name stays terminated and valid text.
constexpr int kPtzPresetNameBytes = 31;
QByteArray PtzPresetName(const QString &text);

// The style sheet of the point tables of the preset and cruise dialogs: light rows with dark
// text, also while the pointer rests on a cell (the program's skin writes light text and
// darkens the cell under the pointer, which would hide the text on these rows).
QString PtzPointTableStyle();

// GUI thread: a point table of the preset and cruise dialogs set up with its column titles and
// widths, its rows selected whole, read-only, in PtzPointTableStyle.
void SetupPtzPointTable(QTableWidget *table, const QStringList &titles, const QList<int> &widths);
// GUI thread: the text of a cell, empty when the cell has no item (*exists tells which).
QString PtzCellText(const QTableWidget *table, int row, int column, bool *exists = nullptr);
