#pragma once
// Typed messages of record search, remote playback and download: the requests the playback
// handle sends to the playback model and the playback event that comes back. The only place
// that knows which word of the record carries what for these codes. Any thread.
#include "app/messages/MessageFields.h"

// What a start asks for (word 20 of CMD_START_PLAYBACK, and the mode of a session).
enum {
    PLAYBACK_MODE_FILE = 0,          // play one file of a list
    PLAYBACK_MODE_TIME = 1,          // play a time span
    PLAYBACK_MODE_DOWNLOAD_FILE = 2, // download one file
    PLAYBACK_MODE_DOWNLOAD_TIME = 3  // download a time span
};

// Word 16 of EVT_PLAYBACK_EVENT.
enum {
    PLAYBACK_EVENT_PROGRESS = 3, // progress or end, the value in word 44
    PLAYBACK_EVENT_FAILED = 7    // a download failed, why in word 44
};

// Why a download failed (the value of PLAYBACK_EVENT_FAILED), or why its start was refused
// (StartPlaybackReply).
enum {
    DOWNLOAD_FAILURE_OTHER = 0,         // none of the below (a file name taken meanwhile, ...)
    DOWNLOAD_FAILURE_DISK_FULL = 1,     // no room on the disk for its file
    DOWNLOAD_FAILURE_NOT_WRITTEN = 2,   // its file could not be made (here or by the device
                                        // library) or written otherwise
    DOWNLOAD_FAILURE_PATH_TOO_LONG = 3, // its path is too long for the device library's field
    DOWNLOAD_FAILURE_REFUSED = 4,       // the device answered its start with a refusal
    DOWNLOAD_FAILURE_NO_ANSWER = 5,     // the device did not answer its start (or its library
                                        // did not say why it did not start)
    DOWNLOAD_FAILURE_BROKEN = 6,        // once under way, its connection broke, its device was
                                        // lost, or nothing more came for 30 s
};

// Results of CMD_START_PLAYBACK besides 0 (started) and -1 (the start failed; a download waits
// for its next try).
enum {
    PLAYBACK_START_NO_DEVICE = -7,  // the device is not in the data store
    PLAYBACK_START_NO_FILE = -9,    // a download's file cannot be made (why: StartPlaybackReply)
    PLAYBACK_START_BUSY = -10,      // the device channel already plays or downloads
    PLAYBACK_START_REFUSED = -11,   // the device refused a download (StartPlaybackReply)
    PLAYBACK_START_NO_ANSWER = -12, // a download's start met no answer (StartPlaybackReply)
};

// The progress value that marks the end of a file playback or of a download.
constexpr int kPlaybackEndValue = 10000;

// Modes 0 and 2 name a file session, every other mode a time session.
constexpr bool IsFileSessionMode(int mode)
{
    return mode == PLAYBACK_MODE_FILE || mode == PLAYBACK_MODE_DOWNLOAD_FILE;
}

// Sent by the hub when a device was lost: its downloads fail at once.
using DeviceLostFailDownloadsNotice = DeviceMessage<CMD_DEVICE_LOST_FAIL_DOWNLOADS, MSG_NOTIFY>;

// Runs the query stored in the playback registry under queryId. The reply's result (also in
// word 16): 0 the results were stored, -1 the query failed or could not run.
struct QueryRecordFilesRequest
{
    MODEL_MESSAGE_CODEC(QueryRecordFilesRequest, CMD_QUERY_RECORD_FILES, MSG_REQUEST)
    int queryId = 0;

    template <class Self, class M> static void Map(Self &s, M &map) { map(s.queryId, &H::w16); }
};

// The reply to a query repeats its result in the query id's word.
struct QueryRecordFilesReply
{
    MODEL_MESSAGE_CODEC(QueryRecordFilesReply, CMD_QUERY_RECORD_FILES, MSG_REPLY)
    int result = 0;

    template <class Self, class M> static void Map(Self &s, M &map) { map(s.result, &H::w16); }
};

// Starts the request stored in the playback registry under sessionId: a file request for
// modes 0 and 2, a time request for modes 1 and 3.
struct StartPlaybackRequest
{
    MODEL_MESSAGE_CODEC(StartPlaybackRequest, CMD_START_PLAYBACK, MSG_REQUEST)
    int sessionId = 0;
    int mode = PLAYBACK_MODE_FILE;
    int byTimeInFile = 0; // modes 0 and 2: play the file's time span instead of the file
    QString savePath;     // downloads

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.sessionId, &H::w16);
        map(s.mode, &H::w20);
        map(s.byTimeInFile, &H::w40);
        map(s.savePath, &H::a56);
    }
};

// The reply to a start: the request's words, and for a download that did not start why
// (DOWNLOAD_FAILURE_; DOWNLOAD_FAILURE_OTHER when the model names no reason).
struct StartPlaybackReply
{
    MODEL_MESSAGE_CODEC(StartPlaybackReply, CMD_START_PLAYBACK, MSG_REPLY)
    int failure = DOWNLOAD_FAILURE_OTHER;

    template <class Self, class M> static void Map(Self &s, M &map) { map(s.failure, &H::w44); }
};

// Stops a session. The model reads the session id and the mode; the other words are the
// GUI's own, read back from the request when the reply comes.
struct StopPlaybackRequest
{
    MODEL_MESSAGE_CODEC(StopPlaybackRequest, CMD_STOP_PLAYBACK, MSG_REQUEST)
    int sessionId = 0;
    int mode = PLAYBACK_MODE_FILE;
    int noFollow = 0;
    int linkedWindow = -1;
    int stopOnly = 0;
    int followSessionId = 0;
    int windowNumber = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.sessionId, &H::w16);
        map(s.mode, &H::w20);
        map(s.noFollow, &H::w24);
        map(s.linkedWindow, &H::w28);
        map(s.stopOnly, &H::w40);
        map(s.followSessionId, &H::w44);
        map(s.windowNumber, &H::w48);
    }
};

// Toggles the pause of a playback. Reply 0 done, 1 the adapter refused, -1 no such session.
struct PausePlaybackRequest
{
    MODEL_MESSAGE_CODEC(PausePlaybackRequest, CMD_PAUSE_PLAYBACK, MSG_REQUEST)
    int sessionId = 0;
    int mode = PLAYBACK_MODE_FILE;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.sessionId, &H::w16);
        map(s.mode, &H::w20);
    }
};

// Restarts a playback at a position: per mille of the file for a file session; a time session
// restarts at the play start of its stored request.
struct SeekPlaybackRequest
{
    MODEL_MESSAGE_CODEC(SeekPlaybackRequest, CMD_SEEK_PLAYBACK, MSG_REQUEST)
    int sessionId = 0;
    int mode = PLAYBACK_MODE_FILE;
    int linkedWindow = -1; // the GUI's own
    int restart = 1;
    int position = 0;
    int windowNumber = 0; // the GUI's own

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.sessionId, &H::w16);
        map(s.mode, &H::w20);
        map(s.linkedWindow, &H::w28);
        map(s.restart, &H::w40);
        map(s.position, &H::w44);
        map(s.windowNumber, &H::w48);
    }
};

struct PlaybackSpeedRequest
{
    MODEL_MESSAGE_CODEC(PlaybackSpeedRequest, CMD_PLAYBACK_SPEED, MSG_REQUEST)
    int sessionId = 0;
    int kind = 0;      // 0 a file session, any other value a time session
    int direction = 1; // 1 faster, 0 slower
    int level = 0;     // 0..3

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.sessionId, &H::w16);
        map(s.kind, &H::w20);
        map(s.direction, &H::w24);
        map(s.level, &H::w44);
    }
};

// Applies the decode password stored for the file session's playback window.
struct SetPlaybackDecodePasswordRequest
{
    MODEL_MESSAGE_CODEC(SetPlaybackDecodePasswordRequest, CMD_SET_PLAYBACK_DECODE_PASSWORD,
                        MSG_REQUEST)
    int sessionId = 0;
    int kind = 0; // only 0, a file session, is served
    quintptr windowA = 0;
    quintptr windowB = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.sessionId, &H::w16);
        map(s.kind, &H::w20);
        map(s.windowA, &H::p32);
        map(s.windowB, &H::p36);
    }
};

// Progress, end or failure of a session. Progress values: a file playback per mille of the
// file's span (0..999) and kPlaybackEndValue at its end; a playback by time the play time
// (time_t) and the span's end time at its end; a download per mille of its bytes (or of its
// time span) and kPlaybackEndValue when it is complete. The value of a failure is its
// DOWNLOAD_FAILURE_ reason.
struct PlaybackEvent
{
    MODEL_MESSAGE_CODEC(PlaybackEvent, EVT_PLAYBACK_EVENT, MSG_NOTIFY)
    int event = PLAYBACK_EVENT_PROGRESS;
    int mode = PLAYBACK_MODE_FILE;
    int sessionId = 0;
    int value = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.event, &H::w16);
        map(s.mode, &H::w20);
        map(s.sessionId, &H::w40);
        map(s.value, &H::w44);
    }
};
