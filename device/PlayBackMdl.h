#pragma once
// The device-logic thread that searches the recordings stored on devices and plays or
// downloads them. The playback handle keeps every query and request in the playback registry
// under an id and sends the request codes 402-408 with that id. The model runs a record query
// through the device's adapter and accumulates its parts in the registry; it keeps one playback
// or download session per device channel (key "<device>:<channel>") and forwards start, stop,
// pause, seek, speed and decode password to it; the sessions' progress becomes
// EVT_PLAYBACK_EVENT for the GUI. The downloads of a device the hub reports lost fail at once.
//
// Threads: the model thread runs every request handler; the query result arrives on the
// adapter's query thread and the playback events on the sessions' watchdog threads and the
// adapter's callback threads, and both only post messages. The session map is guarded by the
// session mutex; only the model thread adds, uses and destroys sessions.
#include "app/messages/PlaybackMessages.h"
#include "device/PlaybackListener.h"
#include "device/ProcessBase.h"

#include <QMutex>

#include <atomic>
#include <map>
#include <string>

class CPlaybackSession;
struct RECORD_FILE_INFO;

class CPlayBackMdl : public CProcessBase, public IPlaybackListener
{
public:
    // Results of a start (PlaybackMessages.h): the device is not in the data store, a download's
    // file cannot be made, the device channel already plays or downloads, the device refused a
    // download, a download's start met no answer. A download that did not start says why in its
    // reply (StartPlaybackReply).
    enum {
        START_NO_DEVICE = PLAYBACK_START_NO_DEVICE,
        START_NO_FILE = PLAYBACK_START_NO_FILE,
        START_BUSY = PLAYBACK_START_BUSY,
        START_REFUSED = PLAYBACK_START_REFUSED,
        START_NO_ANSWER = PLAYBACK_START_NO_ANSWER
    };

    explicit CPlayBackMdl(CProcessBase *hub);
    ~CPlayBackMdl() override;

    int DealWithOneRequest(MODEL_MESSAGE *message) override;
    // The one notification: a device was lost (its downloads fail). The model sends no requests
    // of its own.
    int HandleNotify(MODEL_MESSAGE *message) override;
    int HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pendingRequest) override;

    int OnPlaybackEvent(int event, CPlaybackSession *session, int value) override;

    // The adapter's record-query callback; user is the query's context.
    static void RecordQueryCallback(const RECORD_FILE_INFO *entries, int count, void *user);

    static std::string SessionKey(int deviceId, int channel);
    // For tests: the sessions in the map, and the adapter's handle of a device channel's
    // session (0 for none).
    int SessionCount();
    int SessionHandle(int deviceId, int channel);

private:
    int HandleQuery(MODEL_MESSAGE *m);
    int HandleStart(MODEL_MESSAGE *m);
    int HandleStop(MODEL_MESSAGE *m);
    int HandlePause(MODEL_MESSAGE *m);
    int HandleSeek(MODEL_MESSAGE *m);
    int HandleSpeed(MODEL_MESSAGE *m);
    int HandleDecodePassword(MODEL_MESSAGE *m);
    void FailDownloadsOf(int deviceId);
    // The query's part came in (adapter's query thread): stores it and answers the parked
    // request.
    void OnQueryResult(const RECORD_FILE_INFO *entries, int count, int parkedKey);

    // The device channel of a stored request by session id and mode; false when none is stored.
    static bool RequestKey(int sessionId, int mode, std::string *key);
    CPlaybackSession *Find(const std::string &key);
    void SendReply(const MODEL_MESSAGE *request, int result);

    // How long a query waits for the adapter's query thread to finish the previous part.
    static constexpr int kQueryBusyWaitMs = 1000;
    static constexpr int kQueryBusyStepMs = 10;

    std::map<std::string, CPlaybackSession *> m_sessions;
    QMutex m_sessionMutex;
    // Queries started in the adapter whose result has not come yet.
    std::atomic<int> m_nQueriesRunning{0};
};
