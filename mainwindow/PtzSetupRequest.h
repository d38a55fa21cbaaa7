#pragma once
// Building and posting the requests of the PTZ panel and its settings dialogs that the
// live-view handle does not make itself (preset and cruise set-up): a configuration request for
// a channel, with the window index the replies are matched by, posted through the request sink
// the page was given.
// Also the small shared look-ups of these pages: a live window's channel and a device's factory
// code, and the preset name cut for the device. Any thread.
#include "app/ModelMessage.h"
#include "controllers/ModelRequestSink.h"
#include "app/messages/ConfigureMessages.h"

#include <QByteArray>
#include <QString>

#include <string>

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
// Hands the request to the sink; false when there is none or the user may not use PTZ.
bool PostPtzSetupRequest(const ModelRequestSink &post, MODEL_MESSAGE_HEAD message);

// A preset name as the device keeps it: UTF-8 of at most 31 bytes, cut before a character that
// would not fit whole, so that the stored name stays terminated and valid text.
constexpr int kPtzPresetNameBytes = 31;
QByteArray PtzPresetName(const QString &text);

// The style sheet of the point tables of the preset and cruise dialogs: light rows with dark
// text, also while the pointer rests on a cell (the program's skin writes light text and
// darkens the cell under the pointer, which would hide the text on these rows).
QString PtzPointTableStyle();
