#pragma once
// What a playback or download session reports to its owner (the playback model).
//
// Threads: called on the session's watchdog thread and on the adapter's callback threads; an
// implementation must only hand the event on (post a message), never block.
class CPlaybackSession;

class IPlaybackListener
{
public:
    // event 3: progress or end, value as the session's mode gives it; event 7: a download
    // failed, value its reason, DOWNLOAD_FAILURE_ (PlaybackMessages.h names them).
    virtual int OnPlaybackEvent(int event, CPlaybackSession *session, int value) = 0;

protected:
    ~IPlaybackListener() = default;
};
