#pragma once
// The process-wide context of the client, reached through CGlobalContext::GetInstance:
// - the GUI inbox, where replies and events of the device logic wait for the main window's
//   message thread, and the GUI's requests pending until their replies come;
// - the pending alarm-linkage runs;
// - the device-logic hub, created on first use;
// - the play state of the 77 video windows (64 live, 9 alarm video, 4 playback);
// - the pool of alarm and system-information notices;
// - the resource folders, the OEM type and a few run values shared between pages.
//
// The inbox, the pending requests, the alarm-linkage tasks and the notice pool each have a
// mutex; a call takes at most one of them. The run values are atomics, read and written
// directly by the pages that own them.
#include "ModelMessage.h"
#include "PlayWndInfo.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

class CLogicMdl;
class CAlarmLinkPolicy;

// One pending alarm-linkage run, copied by value.
struct ALARM_LINK_TASK
{
    int id = 0;         // written by AddAlarmLinkTask
    int device = 0;
    int channel = 0;
    int alarmType = 0;  // 0 alarm input ... 7 disconnect
    CAlarmLinkPolicy *policy = nullptr;  // a copy owned by the task; passes to whoever takes it
};

// One alarm or system-information notice, held by pointer in the context's pool.
struct NOTICE_INFO
{
    int32_t id;         // a fresh one each time the pool hands the record out
    int32_t device;
    uint8_t channel;
    uint8_t alarmType;  // 10 for system information
    uint8_t alarmFlag;  // 1 for a notice made from an alarm event
    uint8_t handled;    // 0 when inserted; 1 once clicked or released
    int64_t time;       // seconds since 1970-01-01 UTC
};

class CGlobalContext
{
public:
    // Window slots: 0-63 live view, 64-72 alarm video, 73-76 playback.
    static constexpr int kLiveWindows = 64;
    static constexpr int kAlarmWindows = 9;
    static constexpr int kPlaybackWindows = 4;
    static constexpr int kAlarmSlotBase = kLiveWindows;
    static constexpr int kPlaybackSlotBase = kLiveWindows + kAlarmWindows;
    static constexpr int kWindowSlots = kPlaybackSlotBase + kPlaybackWindows;

    enum OemType { OEM_STANDARD = 0, OEM_POMREL = 1, OEM_VANDEL = 2 };

    static CGlobalContext *GetInstance();
    static void ReleaseInstance();

    CGlobalContext(const CGlobalContext &) = delete;
    CGlobalContext &operator=(const CGlobalContext &) = delete;

    // --- GUI inbox and pending requests ----------------------------------------------------
    // Stores a copy of the message head under a new id (first id 1) and returns the id.
    int PostMessage(const MODEL_MESSAGE_HEAD *message);
    // Moves the oldest message into out: 0, or -1 when the inbox is empty (out unchanged).
    int TakeFirstMessage(MODEL_MESSAGE_HEAD *out);
    // Moves the message of that id into out: 0, or -1 when absent (out unchanged).
    int TakeMessage(int id, MODEL_MESSAGE_HEAD *out);
    // Writes a new sequence number into the message's seq and keeps a copy under it.
    void AddPendingRequest(MODEL_MESSAGE_HEAD *message);
    // Moves the stored request into out: 0, or -1 when absent (out unchanged).
    int TakePendingRequest(int seq, MODEL_MESSAGE_HEAD *out);
    // The next number of the one id sequence of the client (first 1): request sequence
    // numbers, record-query ids, picture request ids and playback and download session ids
    // all come from it, so they never collide.
    int NextSequenceNumber();
    int NewId() { return NextSequenceNumber(); }
    int PendingRequestCount() const;
    int InboxCount() const;

    // --- alarm-linkage tasks ---------------------------------------------------------------
    // Writes a new task id into task, keeps a copy and returns the id.
    int AddAlarmLinkTask(ALARM_LINK_TASK *task);
    // Moves the task (with its policy) into out: 0, or -1 when absent (out unchanged).
    int TakeAlarmLinkTask(int id, ALARM_LINK_TASK *out);
    // Deletes every stored task with its policy.
    void ClearAlarmLinkTasks();
    int AlarmLinkTaskCount();

    // --- device-logic hub ------------------------------------------------------------------
    // Creates the hub on the first call (which starts the model threads).
    CLogicMdl *GetLogicMdl();
    // Stops and deletes the hub; nothing when there is none.
    void ReleaseLogicMdl();
    bool HasLogicMdl() const { return m_pLogicMdl != nullptr; }

    // --- window slots ----------------------------------------------------------------------
    // Live window 0-63; null outside.
    CPlayWndInfo *GetLiveWndInfo(int index);
    void BindLiveWnd(QWidget *widget, WId handle, int index);
    // First live slot in live mode showing that device channel; null when none.
    CPlayWndInfo *FindLiveWndInfo(int deviceId, int channel);
    // Alarm window 0-8; null outside.
    CPlayWndInfo *GetAlarmWndInfo(int index);
    void BindAlarmWnd(QWidget *widget, WId handle, int index);
    // Playback window 0-3; null outside.
    CPlayWndInfo *GetPlaybackWndInfo(int index);
    void BindPlaybackWnd(QWidget *widget, WId handle, int index);
    // First playback slot that plays (neither idle nor live) that device channel; null when none.
    CPlayWndInfo *FindPlaybackWndInfo(int deviceId, int channel);

    // --- notices ---------------------------------------------------------------------------
    // A notice record registered under a fresh id: a released record (its other fields as they
    // were left) or a new zeroed one.
    NOTICE_INFO *AllocNotice();
    NOTICE_INFO *FindNotice(int id);
    // Marks the notice handled, keeps it for reuse and unregisters its id.
    void ReleaseNotice(int id);

    // --- resources -------------------------------------------------------------------------
    int GetOemType() const { return m_nOemType; }
    // Absolute paths of ../Resources/buttons, ../Resources/icons and ../Resources beside the
    // program directory; empty when the folder does not exist.
    QString ButtonsDirectory() const { return m_strButtonsDir; }
    QString IconsDirectory() const { return m_strIconsDir; }
    QString ResourcesDirectory() const { return m_strResourcesDir; }

    // --- run values shared between pages ---------------------------------------------------
    std::atomic<int> m_nProjectRunning{0};   // a monitor project runs in the live view
    QByteArray m_strProjectName;             // its name (GUI thread only)
    std::atomic<int> m_nBackupState{0};      // backup program: 0 not running, 2 timed recording, 3 without
    std::atomic<bool> m_bCloseAfterBackupQuit{false};
    std::atomic<bool> m_bRestartAfterBackupQuit{false};
    std::atomic<int> m_nTalkDevice{0};       // device in two-way talk; 0 none
    std::atomic<int> m_nActiveLiveWnd{0};    // live window with the focus (0-63)
    std::atomic<int> m_nLiveWndCount{0};     // windows the live grid shows
    std::atomic<int> m_nActivePlaybackWnd{0};  // playback window with the focus (0-3)
    std::atomic<int> m_nPtzSpeed{8};
    std::atomic<int> m_nPtzPreset{0};
    std::atomic<int> m_nPtzCruise{0};

private:
    CGlobalContext();
    ~CGlobalContext();
    void LoadResourcePaths();
    void LoadOemType();

    std::map<int, MODEL_MESSAGE_HEAD> m_inbox;
    mutable QMutex m_inboxMutex;
    int m_nInboxId = 0;  // under the inbox mutex

    std::map<int, MODEL_MESSAGE_HEAD> m_pendingRequests;
    mutable QMutex m_pendingMutex;
    std::atomic<int> m_nSequence{0};

    CLogicMdl *m_pLogicMdl = nullptr;

    CPlayWndInfo *m_slots[kWindowSlots] = {};

    std::map<int, ALARM_LINK_TASK> m_alarmLinkTasks;
    QMutex m_taskMutex;
    std::atomic<int> m_nTaskId{0};

    QString m_strButtonsDir;
    QString m_strIconsDir;
    QString m_strResourcesDir;
    int m_nOemType = OEM_STANDARD;

    std::map<int, NOTICE_INFO *> m_notices;
    std::deque<NOTICE_INFO *> m_freeNotices;
    QMutex m_noticeMutex;
    std::atomic<int> m_nNoticeId{0};
};
