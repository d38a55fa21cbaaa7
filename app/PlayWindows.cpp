/*
 * Holds the window records in one flat array of pointers, addressed by a set and an index within
 * that set. Record() turns the pair into a slot or null; Snapshot, Read and Update by index rely
 * on it and then take the one recursive mutex, while the searches and whole-set operations walk
 * their slots under a single hold. Bind and Reset are small changes passed to Update, which gives
 * them its range check and its lock. Records are created in the constructor and deleted in the
 * destructor, so their addresses stay fixed in between.
 */
#include "app/PlayWindows.h"

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
}

CPlayWindows::CPlayWindows()
{
    // Each record carries its number within its own set.
    for (Set set : {LIVE, ALARM, PLAYBACK}) {
        // The seventh alarm window (i = 6) sits in slot 64 + 6 = 70, yet its record is numbered 6.
        for (int i = 0; i < Count(set); ++i)
            m_records[Base(set) + i] = new CPlayWndInfo(i);
    }
}

CPlayWindows::~CPlayWindows()
{
    // The last user is gone: no other thread can hold the lock.
    for (CPlayWndInfo *&record : m_records) {
        record->Reset();
        delete record;
        record = nullptr;
    }
}

int CPlayWindows::Count(Set set)
{
    switch (set) {
    case LIVE:
        return kLiveWindows;
    case ALARM:
        return kAlarmWindows;
    case PLAYBACK:
        return kPlaybackWindows;
    }
    return 0;
}

int CPlayWindows::Base(Set set)
{
    // Slots: 0-63 live view, 64-72 alarm video, 73-76 playback.
    switch (set) {
    case LIVE:
        return 0;
    case ALARM:
        return kLiveWindows;
    case PLAYBACK:
        return kLiveWindows + kAlarmWindows;
    }
    return 0;
}

std::recursive_mutex &CPlayWindows::Mutex()
{
    // A standard mutex rather than Qt's: the thread sanitizer follows it.
    static std::recursive_mutex mutex;
    // Being static, the mutex serves Hold() too, which has no object to work with.
    return mutex;
}

CPlayWndInfo *CPlayWindows::Record(Set set, int index) const
{
    // Past a set's end the slots belong to the next set; further on is no slot at all.
    if (index < 0 || index >= Count(set))
        return nullptr;
    // Playback window 2 is slot 73 + 2 = 75. Alarm index 9 would give slot 73, the first playback
    // window, so the check has to use the set's own count.
    return m_records[Base(set) + index];
}

bool CPlayWindows::Snapshot(Set set, int index, PlayWndState *out) const
{
    return Snapshot(Record(set, index), out);
}

bool CPlayWindows::Snapshot(const CPlayWndInfo *record, PlayWndState *out) const
{
    if (!record || !out)
        return false;
    // The assignment goes through PlayWndState, so only that base part is copied and the time-bar
    // pointer stays with the record.
    Lock lock(Mutex());
    *out = *record;
    return true;
}

std::vector<PlayWndState> CPlayWindows::SnapshotAll(Set set) const
{
    std::vector<PlayWndState> states;
    // Allocated before the lock is taken, which shortens the hold.
    states.reserve(size_t(Count(set)));
    Lock lock(Mutex());
    for (int i = 0; i < Count(set); ++i)
        states.push_back(*m_records[Base(set) + i]);
    return states;
}

bool CPlayWindows::Read(Set set, int index,
                        const std::function<void(const CPlayWndInfo &)> &read) const
{
    const CPlayWndInfo *record = Record(set, index);
    if (!record)
        return false;
    Lock lock(Mutex());
    read(*record);
    return true;
}

int CPlayWindows::FindLive(int deviceId, int channel, PlayWndState *state) const
{
    Lock lock(Mutex());
    for (int i = 0; i < kLiveWindows; ++i) {
        const CPlayWndInfo *info = m_records[Base(LIVE) + i];
        // The mode has to be tested as well: an idle record holds device 0 and channel 0 and would
        // match a search for that pair.
        if (info->m_nPlayMode == PlayWndState::PLAY_LIVE && info->IsChannel(deviceId, channel)) {
            if (state)
                *state = *info;
            return i;
        }
    }
    return -1;
}

int CPlayWindows::FindPlayback(int deviceId, int channel, PlayWndState *state) const
{
    Lock lock(Mutex());
    for (int i = 0; i < kPlaybackWindows; ++i) {
        const CPlayWndInfo *info = m_records[Base(PLAYBACK) + i];
        // What passes is a remote playback or a local file.
        if (info->m_nPlayMode != PlayWndState::PLAY_IDLE &&
            info->m_nPlayMode != PlayWndState::PLAY_LIVE && info->IsChannel(deviceId, channel)) {
            if (state)
                *state = *info;
            return i;
        }
    }
    return -1;
}

bool CPlayWindows::Update(Set set, int index, const std::function<void(CPlayWndInfo &)> &change)
{
    CPlayWndInfo *record = Record(set, index);
    if (!record)
        return false;
    Lock lock(Mutex());
    change(*record);
    return true;
}

void CPlayWindows::UpdateEach(Set set, const std::function<void(CPlayWndInfo &)> &change)
{
    Lock lock(Mutex());
    for (int i = 0; i < Count(set); ++i)
        change(*m_records[Base(set) + i]);
}

void CPlayWindows::Bind(Set set, int index, QWidget *widget, WId handle)
{
    // Capturing by reference works because Update runs the change before it returns.
    Update(set, index, [&](CPlayWndInfo &record) { record.SetWindow(widget, handle); });
}

bool CPlayWindows::Reset(Set set, int index)
{
    return Update(set, index, [](CPlayWndInfo &record) { record.Reset(); });
}
