#pragma once
// The play-state records of every video window: 64 live windows, 9 alarm video windows and 4
// playback windows, each with one record for the whole run, behind one lock.
//
// Readers take a snapshot: a copy of a record's plain state (or of a whole set) made under the
// lock, so a reader never sees a record half written. Writers run an operation on the record
// with the lock held for the whole operation (Update). The records are read and written by the
// GUI thread (grid, side panels, playback window), by the main window's message thread (the
// replies and events of the GUI handles) and by the callers of the handles' request
// operations; the handles' operations are read-modify-write sequences over several fields and
// often over two records, so the GUI handles run such a sequence under Hold and reach the
// records through Record().
//
// The lock is recursive (handle operations call each other). Lock order: it may be held while
// the data store's locks, the application context's inbox, pending-request and notice mutexes
// and a model's queue are taken (posting a request is allowed); it is never taken while one of
// those is held. An operation run under it must not wait for another thread.
//
// Threads: any.
#include "app/PlayWndInfo.h"

#include <functional>
#include <mutex>
#include <vector>

class CPlayWindows
{
public:
    enum Set { LIVE = 0, ALARM = 1, PLAYBACK = 2 };
    static constexpr int kLiveWindows = 64;
    static constexpr int kAlarmWindows = 9;
    static constexpr int kPlaybackWindows = 4;

    CPlayWindows();
    ~CPlayWindows();
    CPlayWindows(const CPlayWindows &) = delete;
    CPlayWindows &operator=(const CPlayWindows &) = delete;

    // The windows in a set.
    static int Count(Set set);

    // ---- snapshot reads -----------------------------------------------------------------------
    // A copy of the window's state: true, or false (out unchanged) outside the set.
    bool Snapshot(Set set, int index, PlayWndState *out) const;
    // A copy of the state of a record handed out by this set (a handle's or the main window's
    // record pointer); false (out unchanged) for null.
    bool Snapshot(const CPlayWndInfo *record, PlayWndState *out) const;
    // Every window of the set, copied under one hold of the lock (element i is window i).
    std::vector<PlayWndState> SnapshotAll(Set set) const;
    // The first live window that shows the device channel live; -1 when none. state, when
    // given, receives a copy of the window found, taken under the same hold.
    int FindLive(int deviceId, int channel, PlayWndState *state = nullptr) const;
    // The first playback window that plays the device channel (neither idle nor live); -1
    // when none. state as for FindLive.
    int FindPlayback(int deviceId, int channel, PlayWndState *state = nullptr) const;

    // Runs read on the window's record with the lock held, for what a snapshot leaves out (the
    // time bar, the partner's window number): true, or false (nothing run) outside the set.
    // read must not take a lock that is ordered before this one.
    bool Read(Set set, int index, const std::function<void(const CPlayWndInfo &)> &read) const;

    // ---- operations ---------------------------------------------------------------------------
    // Runs change on the window's record with the lock held: true, or false (nothing run)
    // outside the set. change must not take a lock that is ordered before this one.
    bool Update(Set set, int index, const std::function<void(CPlayWndInfo &)> &change);
    // Runs change on every window of the set in order, under one hold of the lock.
    void UpdateEach(Set set, const std::function<void(CPlayWndInfo &)> &change);
    // Stores the window widget and its native handle; nothing outside the set.
    void Bind(Set set, int index, QWidget *widget, WId handle);
    // Back to idle (CPlayWndInfo::Reset); false outside the set.
    bool Reset(Set set, int index);

    // Runs sequence with the lock held for the whole call and returns what it returns: for the
    // GUI handles' read-modify-write sequences over one or more records reached through Record()
    // (an open's decision and fill, a window pair, an exchange of two windows), since a record
    // must already be filled when the request that it describes goes out. sequence must not
    // take a lock that is ordered before this one.
    template <class Sequence> static auto Hold(Sequence &&sequence) -> decltype(sequence())
    {
        std::lock_guard<std::recursive_mutex> lock(Mutex());
        return sequence();
    }

    // ---- the records themselves ---------------------------------------------------------------
    // The record of the window; null outside the set. For the GUI handles, which run their
    // sequences under Hold and pass records to one another; every other user reads snapshots
    // and writes through Update.
    CPlayWndInfo *Record(Set set, int index) const;

private:
    // The one lock of every window record; taken only by the operations above.
    static std::recursive_mutex &Mutex();
    static int Base(Set set);
    static constexpr int kWindows = kLiveWindows + kAlarmWindows + kPlaybackWindows;
    CPlayWndInfo *m_records[kWindows] = {};
};
