#pragma once
// The request of a file playback, a file download or a local-file playback, built by the
// playback pages and kept by the playback registry; and the meta types of the record-search
// records that travel through queued signals.
//
// Threads: plain records, copied by value between threads; never shared while written.
#include "OvrelSDKRecord.h"

#include <QMetaType>
#include <QtGlobal>

#include <cstdint>
#include <vector>

struct Series_Play_Info_t
{
    int localFlag = 0; // set: a local file
    int sessionId = 0; // request or session id
    int deviceId = 0;
    int channel = 0;
    int wndIndex = -1;      // playback window number
    int wndIndex2 = -1;     // a second window value
    quintptr wndKey = 0;    // the window widget: its key with the decode channel
    quintptr wndHandle = 0; // the window widget's native handle
    int fileIndex = 0;      // entry of the list to play
    int decoderCode = 0;    // decode code of a local file session, 0 otherwise
    std::vector<RECORD_FILE_INFO> files;
    uint8_t noQueue = 0;     // first trailing flag byte
    uint8_t pictureFlag = 0; // second trailing flag byte
};

Q_DECLARE_METATYPE(Zelm_Record_Result_Info)
Q_DECLARE_METATYPE(Series_Play_Info_t)
