// The store's per-device, per-channel, PTZ, decoder, LAN-search and factory tables. Each table
// has its own mutex, held for one operation and never together with another table's.
#include "store/DataCenter.h"

#include "store/StoreMaps.h"
#include "store/StoreText.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// These bounds must not exceed the array sizes in the records they guard. The loops below trust
// them in place of the counts the records carry, so a larger value would let them read or write
// past an array.
const int kMaxTalkFormats = 68;
const int kMaxChannelNames = 32;
const int kMaxPresets = 256;
const int kMaxCruisePoints = 64;
const int kMaxCruises = 32;

// Copies a possibly unterminated field into a fixed field, cut to the smaller of the two.
template <std::size_t N, std::size_t M> void CopyField(char (&dst)[N], const char (&src)[M])
{
    // The source goes through a bounded text first because it may fill its array without a
    // terminator. The copy is then limited by the target's size N.
    StoreCopyText(dst, N, StoreFieldText(src).c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Per-device runtime data

int CDataCenter::SetTalkAudioFormats(long deviceId, const TALK_AUDIO_FORMATS *formats)
{
    // A null table is refused before the lock, so whatever was stored for the device earlier stays
    // as it is.
    if (!formats)
        return -1;
    QMutexLocker lock(&m_TalkFormatMutex);
    m_mapTalkFormats[deviceId] = *formats;
    return 0;
}

int CDataCenter::GetTalkAudioFormats(long deviceId, TALK_AUDIO_FORMATS *out)
{
    QMutexLocker lock(&m_TalkFormatMutex);
    return StoreCopyEntry(m_mapTalkFormats, deviceId, out) ? 0 : -1;
}

// Picks the entry for a codec and falls back to the first entry when the codec is not listed. A
// result of 0 therefore does not prove a match: a caller that needs this very codec has to compare
// out->codec. The result is -1 only when the device has no table or its table is empty.
int CDataCenter::FindTalkAudioFormat(long deviceId, int codec, TALK_AUDIO_FORMAT *out)
{
    QMutexLocker lock(&m_TalkFormatMutex);
    auto it = m_mapTalkFormats.find(deviceId);
    if (it == m_mapTalkFormats.end())
        return -1;
    const TALK_AUDIO_FORMATS &formats = it->second;
    // The count comes from the device: never look past the table.
    const int count = std::clamp<int>(formats.count, 0, kMaxTalkFormats);
    // An empty table has to leave here, since the fallback below takes entry 0 as a real format. A
    // count of 100 was cut to 68 above, and a negative one became 0 and ends here.
    if (count == 0)
        return -1;
    const TALK_AUDIO_FORMAT *chosen = &formats.formats[0];
    for (int i = 0; i < count; ++i) {
        if (formats.formats[i].codec == codec) {
            chosen = &formats.formats[i];
            break;
        }
    }
    if (out)
        *out = *chosen;
    return 0;
}

int CDataCenter::SetChannelNameTable(long deviceId, const CHANNEL_NAME_TABLE *table)
{
    if (!table)
        return -1;
    QMutexLocker lock(&m_ChannelNameMutex);
    m_mapChannelNames[deviceId] = *table;
    return 0;
}

int CDataCenter::GetChannelNameTable(long deviceId, CHANNEL_NAME_TABLE *out)
{
    QMutexLocker lock(&m_ChannelNameMutex);
    return StoreCopyEntry(m_mapChannelNames, deviceId, out) ? 0 : -1;
}

QString CDataCenter::GetChannelName(long deviceId, int channel)
{
    // The channel is a zero-based index into the name table, so 0 to 31 are accepted. The check
    // comes before the lookup because the index is used on the fixed array without another test.
    if (channel < 0 || channel >= kMaxChannelNames)
        return QString();
    QMutexLocker lock(&m_ChannelNameMutex);
    auto it = m_mapChannelNames.find(deviceId);
    if (it == m_mapChannelNames.end())
        return QString();
    const std::string name = StoreFieldText(it->second.entries[channel].name);
    return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

void CDataCenter::ClearDeviceRuntimeData(long deviceId)
{
    // Called before any mutex of this method is taken. The blocks below release each table's mutex
    // before the next one is locked, so no two are held together and no lock order can arise
    // between them. Another thread may therefore see the device gone from one table and still
    // present in the next.
    RemoveDeviceState(deviceId);
    {
        QMutexLocker lock(&m_TalkFormatMutex);
        m_mapTalkFormats.erase(deviceId);
    }
    {
        QMutexLocker lock(&m_ChannelNameMutex);
        m_mapChannelNames.erase(deviceId);
    }
    QMutexLocker lock(&m_ChannelStateMutex);
    // Channel entries are keyed by text, not by device id, so the whole map is walked and each key
    // tested. erase() returns the following element, which is why the iterator advances only in
    // the other branch.
    for (auto it = m_mapChannelState.begin(); it != m_mapChannelState.end();) {
        if (IsChannelKeyOfDevice(it->first, deviceId))
            it = m_mapChannelState.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------------------------
// Channels

bool CDataCenter::GetChannelState(const std::string &key, CHANNEL_STATE *out)
{
    QMutexLocker lock(&m_ChannelStateMutex);
    return StoreCopyEntry(m_mapChannelState, key, out);
}

void CDataCenter::SetChannelState(const std::string &key, const CHANNEL_STATE &state)
{
    QMutexLocker lock(&m_ChannelStateMutex);
    m_mapChannelState[key] = state;
}

// Overwrites the state of those channels of the device that already have an entry. Channels
// without one are not created, so a device whose channels were never set through SetChannelState
// is left unchanged.
void CDataCenter::SetDeviceChannelStates(long deviceId, int playState, int streamType,
                                         int wndKindMask, int openReturned)
{
    QMutexLocker lock(&m_ChannelStateMutex);
    for (auto &entry : m_mapChannelState) {
        if (IsChannelKeyOfDevice(entry.first, deviceId))
            entry.second = CHANNEL_STATE{playState, streamType, wndKindMask, openReturned};
    }
}

int CDataCenter::GetChannelRecordFlag(const std::string &key)
{
    QMutexLocker lock(&m_RecordFlagMutex);
    auto it = m_mapRecordFlag.find(key);
    // A channel that was never flagged reads as 0, the same as one whose flag was cleared. find()
    // is used so that asking does not add an entry that the First/Next walk would then hand out.
    return it == m_mapRecordFlag.end() ? 0 : it->second;
}

int CDataCenter::SetChannelRecordFlag(const std::string &key, int flag)
{
    QMutexLocker lock(&m_RecordFlagMutex);
    // The flag is kept in one byte, so values from 0 to 255 come back unchanged.
    m_mapRecordFlag[key] = static_cast<quint8>(flag);
    return 0;
}

namespace {

// Moves the record-flag cursor onto `entry` and hands out its flag and key where asked for.
// The caller holds the record-flag mutex.
int HandOutRecordFlag(const std::pair<const std::string, quint8> &entry, std::string &cursor,
                      bool *flag, std::string *key)
{
    // The key is copied into the cursor, not an iterator, so the position survives any change to
    // the map between two calls.
    cursor = entry.first;
    if (flag)
        *flag = entry.second != 0;
    if (key)
        *key = entry.first;
    return 0;
}

} // namespace

// Starts a walk over the record flags in key order. The store has a single cursor for this table,
// so a second walk started before the first has ended moves the first one too. On an empty table
// the cursor becomes invalid and Next fails as well.
int CDataCenter::GetFirstChannelRecordFlag(bool *flag, std::string *key)
{
    QMutexLocker lock(&m_RecordFlagMutex);
    auto it = m_mapRecordFlag.begin();
    m_bRecordFlagCursorValid = it != m_mapRecordFlag.end();
    if (!m_bRecordFlagCursorValid)
        return -1;
    return HandOutRecordFlag(*it, m_recordFlagCursor, flag, key);
}

int CDataCenter::GetNextChannelRecordFlag(bool *flag, std::string *key)
{
    QMutexLocker lock(&m_RecordFlagMutex);
    if (!m_bRecordFlagCursorValid)
        return -1;
    // The cursor is the last key handed out; a key removed meanwhile cannot strand it.
    auto it = m_mapRecordFlag.upper_bound(m_recordFlagCursor);
    // With keys a, b and c and the cursor on b, upper_bound gives c even if b was erased
    // meanwhile. Past the last key the walk ends for good: later calls return -1 until First is
    // called again, even if a higher key has been added.
    if (it == m_mapRecordFlag.end()) {
        m_bRecordFlagCursorValid = false;
        return -1;
    }
    return HandOutRecordFlag(*it, m_recordFlagCursor, flag, key);
}

int CDataCenter::GetChannelPtzState(const std::string &key, CHANNEL_PTZ_STATE *out)
{
    QMutexLocker lock(&m_ChannelPtzStateMutex);
    return StoreCopyEntry(m_mapChannelPtzState, key, out) ? 0 : -1;
}

int CDataCenter::SetChannelPtzState(const std::string &key, const CHANNEL_PTZ_STATE &state)
{
    QMutexLocker lock(&m_ChannelPtzStateMutex);
    m_mapChannelPtzState[key] = state;
    return 0;
}

int CDataCenter::GetChannelDecodeInfo(long deviceId, int channel, CHANNEL_DECODE_INFO *out)
{
    QMutexLocker lock(&m_ChannelDecodeMutex);
    // The decode table is addressed by device and channel number. Reader and writer must both
    // build the key with MakeChannelKey, or an entry would not be found again.
    return StoreCopyEntry(m_mapChannelDecode, MakeChannelKey(deviceId, channel), out) ? 0 : -1;
}

void CDataCenter::SetChannelDecodeInfo(long deviceId, int channel, const CHANNEL_DECODE_INFO &info)
{
    QMutexLocker lock(&m_ChannelDecodeMutex);
    m_mapChannelDecode[MakeChannelKey(deviceId, channel)] = info;
}

// ---------------------------------------------------------------------------------------------
// PTZ presets

namespace {

// The first point of preset `presetNo` in a list of points; list.end() when there is none.
template <typename List> auto FindPresetPoint(List &list, int presetNo)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const PTZ_PRESET_POINT &p) { return p.presetNo == presetNo; });
}

} // namespace

// Tells whether an entry exists for the channel, not whether it holds a preset. An entry with an
// empty list counts, which lets a caller tell a channel loaded without presets from one never
// loaded.
bool CDataCenter::HasPtzPresets(const std::string &key)
{
    QMutexLocker lock(&m_PresetMutex);
    return m_mapPreset.count(key) != 0;
}

// Merges the record into the channel's list: presets with the same number are replaced and others
// already stored stay. A caller that wants only the new ones has to clear the old ones first.
void CDataCenter::LoadPtzPresets(const std::string &key, const PTZ_PRESET_CONFIG &config)
{
    const int count = std::clamp<int>(config.count, 0, kMaxPresets);
    if (count == 0) {
        QMutexLocker lock(&m_PresetMutex);
        // The bare index expression creates an empty list if there is none, so that HasPtzPresets
        // reports the channel as loaded. An existing list is kept.
        m_mapPreset[key];
        return;
    }
    // SetPtzPreset locks for each point, so the mutex must not be held around this loop. Another
    // thread may see the list partly filled.
    for (int i = 0; i < count; ++i)
        SetPtzPreset(key, &config.points[i]);
}

void CDataCenter::SetPtzPreset(const std::string &key, const PTZ_PRESET_POINT *point)
{
    if (!point)
        return;
    QMutexLocker lock(&m_PresetMutex);
    std::vector<PTZ_PRESET_POINT> &list = m_mapPreset[key];
    auto found = FindPresetPoint(list, point->presetNo);
    // A known preset number is replaced in its place, so the list keeps its order and holds each
    // number once. A new number goes to the end.
    if (found != list.end())
        *found = *point;
    else
        list.push_back(*point);
}

void CDataCenter::DeletePtzPreset(const std::string &key, const PTZ_PRESET_POINT *point)
{
    if (!point)
        return;
    QMutexLocker lock(&m_PresetMutex);
    // find() instead of an index expression: deleting from an unknown channel must not create an
    // entry, which HasPtzPresets would take for a loaded channel.
    auto it = m_mapPreset.find(key);
    if (it == m_mapPreset.end())
        return;
    auto &list = it->second;
    auto found = FindPresetPoint(list, point->presetNo);
    if (found != list.end())
        list.erase(found);
}

void CDataCenter::UpdatePtzPreset(const std::string &key, const PTZ_PRESET_POINT *point)
{
    if (!point)
        return;
    QMutexLocker lock(&m_PresetMutex);
    auto it = m_mapPreset.find(key);
    if (it == m_mapPreset.end())
        return;
    auto found = FindPresetPoint(it->second, point->presetNo);
    if (found != it->second.end()) {
        // Only speed and stay time are taken over; the other fields of the stored preset stay. An
        // unknown preset number is ignored here, while SetPtzPreset would add it.
        found->speed = point->speed;
        found->stayTime = point->stayTime;
    }
}

bool CDataCenter::FindPtzPreset(const std::string &key, int presetNo, PTZ_PRESET_POINT *out)
{
    QMutexLocker lock(&m_PresetMutex);
    auto it = m_mapPreset.find(key);
    if (it == m_mapPreset.end())
        return false;
    auto found = FindPresetPoint(it->second, presetNo);
    if (found == it->second.end())
        return false;
    if (out)
        *out = *found;
    return true;
}

bool CDataCenter::GetPtzPresetList(const std::string &key, PTZ_PRESET_CONFIG *out)
{
    QMutexLocker lock(&m_PresetMutex);
    auto it = m_mapPreset.find(key);
    if (it == m_mapPreset.end())
        return false;
    // Without a target the call only tests for an entry. With one, an empty list also returns true
    // and sets the count to 0.
    if (!out)
        return true;
    // The record holds 256 points; a longer list is handed out up to that.
    const auto &list = it->second;
    const int count = static_cast<int>(std::min<std::size_t>(list.size(), kMaxPresets));
    out->count = count;
    // Entries of out->points from count onwards are not written and keep what the caller had
    // there.
    std::copy_n(list.begin(), count, out->points);
    return true;
}

// ---------------------------------------------------------------------------------------------
// PTZ cruises

namespace {

// The points of cruise `cruiseNo` of channel `key`; null when the channel or the cruise has none.
// The caller holds the cruise mutex.
template <typename CruiseMap>
auto FindCruise(CruiseMap &cruises, const std::string &key, int cruiseNo)
    -> decltype(&cruises.begin()->second.begin()->second)
{
    // The result points into the map itself, so it may be used only while the cruise mutex is
    // still held. The return type follows the map's constness and is spelled out because the
    // function also returns nullptr.
    auto table = cruises.find(key);
    if (table == cruises.end())
        return nullptr;
    auto cruise = table->second.find(cruiseNo);
    if (cruise == table->second.end())
        return nullptr;
    return &cruise->second;
}

} // namespace

bool CDataCenter::HasPtzCruises(const std::string &key)
{
    QMutexLocker lock(&m_CruiseMutex);
    return m_mapCruise.count(key) != 0;
}

void CDataCenter::LoadPtzCruises(const std::string &key, const PTZ_CRUISE_CONFIG *config)
{
    // Points are appended below, so the old cruises must go first; loading the same record twice
    // would otherwise double each cruise. With a null config the channel ends up without an entry.
    ClearPtzCruises(key);
    if (!config)
        return;
    const int cruises = std::clamp<int>(config->count, 0, kMaxCruises);
    for (int i = 0; i < cruises; ++i) {
        const PTZ_CRUISE &cruise = config->cruises[i];
        // Only the upper bound needs cutting: a count of 80 becomes 64, and a negative count
        // simply runs the loop zero times.
        const int points = std::min<int>(cruise.count, kMaxCruisePoints);
        for (int j = 0; j < points; ++j) {
            PTZ_CRUISE_POINT point;
            point.Channel = 0;
            point.CruiseNo = cruise.cruiseNo;
            point.Point = cruise.points[j];
            AddPtzCruisePoint(key, &point);
        }
    }
    // A record without cruises still leaves an empty entry, so HasPtzCruises can tell it from a
    // channel that was never loaded. The lock is taken anew because the calls above lock for
    // themselves.
    if (config->count == 0) {
        QMutexLocker lock(&m_CruiseMutex);
        m_mapCruise[key];
    }
}

void CDataCenter::AddPtzCruisePoint(const std::string &key, const PTZ_CRUISE_POINT *point)
{
    if (!point)
        return;
    QMutexLocker lock(&m_CruiseMutex);
    // Creates the channel and the cruise on first use. Points are appended without a duplicate
    // check, so a cruise may visit one preset several times. The channel comes from the key;
    // point->Channel is not read.
    m_mapCruise[key][point->CruiseNo].push_back(point->Point);
}

// Removes one point, chosen in one of two ways. Position -1 takes the first point with the given
// preset number; any other position is a zero-based index. In a cruise over presets 5, 7, 5,
// position -1 with preset 5 leaves 7, 5, while position 2 leaves 5, 7. An index out of range
// changes nothing.
void CDataCenter::DeletePtzCruisePoint(const std::string &key, const PTZ_CRUISE_POINT *point,
                                       int position)
{
    if (!point)
        return;
    QMutexLocker lock(&m_CruiseMutex);
    auto *cruise = FindCruise(m_mapCruise, key, point->CruiseNo);
    if (!cruise)
        return;
    auto &list = *cruise;
    if (position == -1) {
        auto found = FindPresetPoint(list, point->Point.presetNo);
        if (found != list.end())
            list.erase(found);
    } else if (position >= 0 && static_cast<std::size_t>(position) < list.size()) {
        // The entry at the position goes whether or not its preset number matches.
        list.erase(list.begin() + position);
    }
}

void CDataCenter::RemovePresetFromPtzCruises(const std::string &key, const PTZ_PRESET_POINT *point)
{
    if (!point)
        return;
    QMutexLocker lock(&m_CruiseMutex);
    auto table = m_mapCruise.find(key);
    if (table == m_mapCruise.end())
        return;
    for (auto &cruise : table->second) {
        auto &list = cruise.second;
        // Unlike DeletePtzCruisePoint, this drops every visit to the preset in all cruises of the
        // channel: 5, 7, 5 without preset 5 becomes 7. A cruise that loses its last point stays as
        // an empty list.
        list.erase(std::remove_if(
                       list.begin(), list.end(),
                       [&](const PTZ_PRESET_POINT &p) { return p.presetNo == point->presetNo; }),
                   list.end());
    }
}

void CDataCenter::DeletePtzCruise(const std::string &key, int cruiseNo)
{
    QMutexLocker lock(&m_CruiseMutex);
    auto table = m_mapCruise.find(key);
    // The channel's entry stays even when its last cruise goes, so HasPtzCruises still returns
    // true. ClearPtzCruises is the call that removes the entry.
    if (table != m_mapCruise.end())
        table->second.erase(cruiseNo);
}

void CDataCenter::ClearPtzCruises(const std::string &key)
{
    QMutexLocker lock(&m_CruiseMutex);
    m_mapCruise.erase(key);
}

void CDataCenter::GetPtzCruisePoints(const std::string &key, int cruiseNo, PTZ_CRUISE *out)
{
    if (!out)
        return;
    QMutexLocker lock(&m_CruiseMutex);
    const auto *cruise = FindCruise(m_mapCruise, key, cruiseNo);
    if (!cruise)
        return;
    // The record holds 64 points; a longer cruise is handed out up to that.
    const auto &list = *cruise;
    const std::size_t count = std::min<std::size_t>(list.size(), kMaxCruisePoints);
    for (std::size_t i = 0; i < count; ++i) {
        // Points are written from index 0 while out->count is raised from the value it came in
        // with. The caller has to pass a count of 0 for the two to agree.
        out->points[i] = list[i];
        ++out->count;
    }
}

int CDataCenter::GetPtzCruisePointList(const std::string &key, int cruiseNo,
                                       std::vector<PTZ_PRESET_POINT> *out)
{
    QMutexLocker lock(&m_CruiseMutex);
    const auto *cruise = FindCruise(m_mapCruise, key, cruiseNo);
    if (!cruise)
        return 0;
    // The points are appended to what the vector already holds. The return value counts the
    // cruise's points only, and is 0 both for a missing and for an empty cruise.
    if (out)
        out->insert(out->end(), cruise->begin(), cruise->end());
    return static_cast<int>(cruise->size());
}

void CDataCenter::ClearAllPtzPresets()
{
    QMutexLocker lock(&m_PresetMutex);
    m_mapPreset.clear();
}

void CDataCenter::ClearAllPtzCruises()
{
    QMutexLocker lock(&m_CruiseMutex);
    m_mapCruise.clear();
}

// ---------------------------------------------------------------------------------------------
// Decoders

void CDataCenter::SetDecoderScreenMode(long deviceId, int mode)
{
    QMutexLocker lock(&m_ScreenModeMutex);
    m_mapDecoderScreenMode[deviceId] = mode;
}

int CDataCenter::GetDecoderScreenMode(long deviceId)
{
    // The state is asked for before this table's mutex is taken, so the two locks do not nest. A
    // device that is not online reports mode 0, but its stored mode is kept and shows again once
    // it is online.
    if (GetDeviceState(deviceId) != DEVICE_STATE_ONLINE)
        return 0;
    QMutexLocker lock(&m_ScreenModeMutex);
    auto it = m_mapDecoderScreenMode.find(deviceId);
    return it == m_mapDecoderScreenMode.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------
// LAN search results

void CDataCenter::ClearSearchDevices()
{
    QMutexLocker lock(&m_SearchMutex);
    // The factories keep their keys and only their lists are emptied. The cursor is dropped as
    // well, or a walk begun before the clearing would go on at its old index in a refilled list.
    for (auto &entry : m_mapSearch)
        entry.second.clear();
    m_bSearchCursorValid = false;
}

void CDataCenter::AddSearchDevice(DEVICE_SEARCH_INFO info)
{
    const std::string ip = StoreFieldText(info.ip);
    auto sameIp = [&](const DEVICE_SEARCH_INFO &e) { return StoreFieldText(e.ip) == ip; };
    QMutexLocker lock(&m_SearchMutex);
    if (info.devFac == 1) {
        // Factory 1 answers for devices that another factory may already have found.
        for (const auto &entry : m_mapSearch) {
            // A result from factory 1 is dropped when its address is known under any factory, its
            // own included. Results of the other factories are compared only within their own
            // list.
            if (std::any_of(entry.second.begin(), entry.second.end(), sameIp))
                return;
        }
        m_mapSearch[1].push_back(info);
        return;
    }
    auto &list = m_mapSearch[info.devFac];
    // A repeated address replaces the earlier result, so the newest answer counts, except for
    // factory 0, where the first answer stays.
    auto found = std::find_if(list.begin(), list.end(), sameIp);
    if (found == list.end())
        list.push_back(info);
    else if (info.devFac != 0)
        *found = info;
}

int CDataCenter::GetFirstSearchDevice(DEVICE_SEARCH_INFO *out, int fac)
{
    QMutexLocker lock(&m_SearchMutex);
    // The old walk is ended first, so after a failed First a call to Next cannot continue an
    // earlier one.
    m_bSearchCursorValid = false;
    auto it = m_mapSearch.find(fac);
    if (it == m_mapSearch.end() || it->second.empty())
        return -1;
    m_nSearchCursorFac = fac;
    m_nSearchCursor = 0;
    m_bSearchCursorValid = true;
    if (out)
        *out = it->second.front();
    return 0;
}

int CDataCenter::GetNextSearchDevice(DEVICE_SEARCH_INFO *out, int fac)
{
    QMutexLocker lock(&m_SearchMutex);
    // The factory must be the one First was called with. Asking for another returns -1 and leaves
    // the running walk where it is.
    if (!m_bSearchCursorValid || m_nSearchCursorFac != fac)
        return -1;
    auto it = m_mapSearch.find(fac);
    // The index is that of the result last handed out. With three results, First gives 0 and Next
    // gives 1 and 2; then 2 + 1 >= 3 ends the walk. Adding before comparing avoids size() - 1,
    // which would wrap on an emptied list.
    if (it == m_mapSearch.end() || m_nSearchCursor + 1 >= it->second.size()) {
        m_bSearchCursorValid = false;
        return -1;
    }
    ++m_nSearchCursor;
    if (out)
        *out = it->second[m_nSearchCursor];
    return 0;
}

namespace {

// The first search result, over all factories in their order, whose address is `ip`; null when
// there is none. The caller holds the search mutex.
template <typename SearchMap>
auto FindSearchResult(SearchMap &results, const std::string &ip)
    -> decltype(&results.begin()->second.front())
{
    for (auto &entry : results) {
        for (auto &e : entry.second) {
            // Addresses are compared as text up to the terminator, so bytes after it do not
            // matter. The pointer returned refers to the stored element and must not outlive the
            // caller's lock.
            if (StoreFieldText(e.ip) == ip)
                return &e;
        }
    }
    return nullptr;
}

} // namespace

int CDataCenter::GetSearchDeviceByIp(DEVICE_SEARCH_INFO *inout)
{
    if (!inout)
        return -1;
    // The address in the record is the search key. It is copied out first, and on failure the
    // caller's record stays unchanged.
    const std::string ip = StoreFieldText(inout->ip);
    QMutexLocker lock(&m_SearchMutex);
    const DEVICE_SEARCH_INFO *e = FindSearchResult(m_mapSearch, ip);
    if (!e)
        return -1;
    *inout = *e;
    return 0;
}

int CDataCenter::FillDeviceInfoFromSearch(DEVICE_INFO *inout)
{
    if (!inout)
        return -1;
    // The device's own address selects the result. Only the fields copied below are overwritten,
    // so the id and other fields of the record survive, and without a match nothing is changed.
    const std::string address = StoreFieldText(inout->Adress);
    QMutexLocker lock(&m_SearchMutex);
    const DEVICE_SEARCH_INFO *e = FindSearchResult(m_mapSearch, address);
    if (!e)
        return -1;
    CopyField(inout->Adress, e->ip);
    CopyField(inout->DevName, e->name);
    CopyField(inout->MAC, e->mac);
    CopyField(inout->UserName, e->user);
    CopyField(inout->PassWord, e->password);
    inout->Port = e->port;
    inout->DevFac = e->devFac;
    inout->DevType = e->devType;
    return 0;
}

namespace {

// The four numbers of a dotted IPv4 text; missing parts read 0.
void ParseDottedIp(const std::string &text, uint8_t out[4])
{
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        bool any = false;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            // Capping the running value keeps a long row of digits from overflowing it.
            if (value > 0xFFFF)
                value = 0xFFFF;
            ++pos;
            any = true;
        }
        out[i] = any ? static_cast<uint8_t>(value) : 0;
        if (pos < text.size() && text[pos] == '.')
            ++pos;
    }
}

} // namespace

int CDataCenter::UpdateSearchDeviceNetInfo(const char *oldIp, Zelm_NET_CONFIGURE config)
{
    const std::string old = oldIp ? oldIp : "";
    const std::string newIp = StoreFieldText(config.ip);
    QMutexLocker lock(&m_SearchMutex);
    DEVICE_SEARCH_INFO *e = FindSearchResult(m_mapSearch, old);
    if (!e)
        return -1;
    // The address is held twice, as text and as four numbers in netConfig, and both are changed
    // under one lock. From here on the result is found by its new address only.
    StoreSetText(e->ip, newIp.c_str());
    e->port = config.port;
    e->netConfig.port = config.port;
    ParseDottedIp(newIp, e->netConfig.ip);
    return 0;
}

int CDataCenter::UpdateSearchDeviceNetConfig(const char *oldIp,
                                             const Zelm_CONFIG_NET_COMMON *config)
{
    if (!config)
        return -1;
    const std::string old = oldIp ? oldIp : "";
    char dotted[32];
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", config->ip[0], config->ip[1], config->ip[2],
                  config->ip[3]);
    QMutexLocker lock(&m_SearchMutex);
    DEVICE_SEARCH_INFO *e = FindSearchResult(m_mapSearch, old);
    if (!e)
        return -1;
    StoreSetText(e->ip, dotted);
    // The whole configuration is replaced, while UpdateSearchDeviceNetInfo changes only the port
    // and address within it.
    e->netConfig = *config;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Factories

void CDataCenter::SetSdkFactory(int fac, SDK_FAC_INFO info)
{
    QMutexLocker lock(&m_SdkFactoryMutex);
    m_mapSdkFactory[fac] = info;
}

int CDataCenter::GetSdkFactory(int fac, SDK_FAC_INFO *out)
{
    QMutexLocker lock(&m_SdkFactoryMutex);
    return StoreCopyEntry(m_mapSdkFactory, fac, out) ? 0 : -1;
}

int CDataCenter::GetFirstSdkFactory(SDK_FAC_INFO *out)
{
    QMutexLocker lock(&m_SdkFactoryMutex);
    // First and Next pass the same cursor members, so the store supports one walk over the
    // factories at a time. The mutex covers a single call, not the whole walk.
    return StoreCursorFirst(m_mapSdkFactory, m_nSdkFactoryCursor, m_bSdkFactoryCursorValid,
                            StoreCopyTo(out))
               ? 0
               : -1;
}

int CDataCenter::GetNextSdkFactory(SDK_FAC_INFO *out)
{
    QMutexLocker lock(&m_SdkFactoryMutex);
    return StoreCursorNext(m_mapSdkFactory, m_nSdkFactoryCursor, m_bSdkFactoryCursorValid,
                           StoreCopyTo(out))
               ? 0
               : -1;
}
