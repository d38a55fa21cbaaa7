#pragma once
// What the client does when an alarm arrives, per alarm source and alarm type, and the global
// alarm sets; kept in memory and in the user's alarmlink.xml.
//
// CAlarmLinkConfig owns its entries and alarm-set items, an entry owns its policies, a policy
// holds its actions by value. None of the classes locks: the data store guards its instance
// with its alarm-link mutex (CDataCenter::LockAlarmLinkConfig). The cursors change the objects,
// so even a read-only walk needs that lock.
//
// Threads: any thread, holding CDataCenter::LockAlarmLinkConfig for every call.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TiXmlDocument;

// Alarm types that the file knows.
enum ALARM_LINK_TYPE {
    ALARM_LINK_SENSOR = 0,  // alarm input, "AlarmSensor"
    ALARM_LINK_MOTION = 1,  // "MotionDetecet"
    ALARM_LINK_SHELTER = 2, // tamper, "VideoShelter"
    ALARM_LINK_LOST = 3,    // video loss, "VideoLost"
};
// How many alarm types the file knows: their codes run from 0 to kAlarmLinkTypes - 1.
constexpr int kAlarmLinkTypes = ALARM_LINK_LOST + 1;

// One linked action: show a device channel in an alarm window, call a preset, and optionally put
// the channel on a decoder output.
struct ALARM_LINK_ACTION
{
    uint32_t DevID = 0;
    int16_t Channel = 0;
    int16_t Prepoint = 0;
    int16_t window = 0;
    int32_t stayTime = 0;
    uint32_t Decoder = 0;
    int16_t DecoderChanner = 0;
};

// One global alarm set.
struct ALARM_SET_ITEM
{
    explicit ALARM_SET_ITEM(int16_t type = 0) : alarmType(type) {}
    int16_t alarmType = 0;
    int16_t Enable = 0;
    int16_t Sound = 0;
    char SoundPath[256] = {};
    int16_t Capture = 0;
};

class CAlarmLinkPolicy
{
public:
    explicit CAlarmLinkPolicy(int16_t alarmType);
    ~CAlarmLinkPolicy();
    CAlarmLinkPolicy(const CAlarmLinkPolicy &) = delete;
    CAlarmLinkPolicy &operator=(const CAlarmLinkPolicy &) = delete;

    bool HasAction(uint32_t devId, int16_t channel) const;
    int FindAction(uint32_t devId, int16_t channel, ALARM_LINK_ACTION *out) const;
    int AddAction(ALARM_LINK_ACTION action);
    int UpdateAction(uint32_t devId, int16_t channel, ALARM_LINK_ACTION action);
    int RemoveAction(uint32_t devId, int16_t channel);
    void ClearActions();
    // True when an action of another (device, channel) pair uses the window.
    bool IsWindowUsed(uint32_t devId, int16_t channel, int16_t window) const;
    // True when an action of another (device, channel) pair uses the decoder output.
    bool IsDecoderChannelUsed(uint32_t devId, int16_t channel, uint32_t decoder,
                              int16_t decoderChannel) const;
    int GetFirstAction(ALARM_LINK_ACTION *out);
    int GetNextAction(ALARM_LINK_ACTION *out);
    bool IsEmpty() const { return m_actions.empty(); }
    int ActionCount() const { return static_cast<int>(m_actions.size()); }
    int CopyFrom(const CAlarmLinkPolicy *other);
    CAlarmLinkPolicy *Clone() const;

    int16_t AlarmType = 0;
    int16_t Emap = 0;
    int16_t Capture = 0;
    int16_t Sound = 0;
    int16_t AlarmRecord = 0;
    int16_t TimeBefore = 10;
    int16_t TimeAfter = 60;

private:
    int IndexOf(uint32_t devId, int16_t channel) const;

    std::vector<ALARM_LINK_ACTION> m_actions;
    // Index of the action last handed out by the walk; past the end when the walk is over.
    std::size_t m_cursor = 0;
};

class CAlarmLinkEntry
{
public:
    CAlarmLinkEntry(uint32_t devId, int16_t channel, int16_t channelType);
    ~CAlarmLinkEntry();
    CAlarmLinkEntry(const CAlarmLinkEntry &) = delete;
    CAlarmLinkEntry &operator=(const CAlarmLinkEntry &) = delete;

    uint32_t GetDevID() const { return m_devId; }
    int16_t GetChannel() const { return m_channel; }
    int16_t GetChannelType() const { return m_channelType; }

    bool HasPolicy(int16_t alarmType) const;
    CAlarmLinkPolicy *GetPolicy(int16_t alarmType) const;
    CAlarmLinkPolicy *AddPolicy(int16_t alarmType);
    int RemovePolicy(int16_t alarmType);
    void ClearPolicies();
    int PolicyCount() const { return static_cast<int>(m_policies.size()); }
    int CopyFrom(const CAlarmLinkEntry *other);
    CAlarmLinkEntry *Clone() const;

private:
    friend class CAlarmLinkConfig;
    void StorePolicy(CAlarmLinkPolicy *policy);

    uint32_t m_devId;
    int16_t m_channel;
    int16_t m_channelType;
    std::map<int16_t, CAlarmLinkPolicy *> m_policies;
};

class CAlarmLinkConfig
{
public:
    CAlarmLinkConfig();
    ~CAlarmLinkConfig();
    CAlarmLinkConfig(const CAlarmLinkConfig &) = delete;
    CAlarmLinkConfig &operator=(const CAlarmLinkConfig &) = delete;

    // 0; -101 null path; -102 the file cannot be read or parsed (the store is untouched);
    // otherwise the entries are emptied (the alarm sets stay) and ReadDocument's result.
    int LoadFile(const char *path);
    // 0; -101 null path; -102 the file cannot be written (the previous file stays).
    int SaveFile(const char *path);
    // 0; -201 without AlarmLink; -401 when a required attribute is missing (what was read stays).
    int ReadDocument(TiXmlDocument *doc);
    int WriteDocument(TiXmlDocument *doc);

    CAlarmLinkEntry *FindEntry(uint32_t devId, int16_t channel, int16_t channelType) const;
    bool HasEntry(uint32_t devId, int16_t channel, int16_t channelType) const;
    CAlarmLinkEntry *AddEntry(uint32_t devId, int16_t channel, int16_t channelType);
    void SetEntry(CAlarmLinkEntry *entry);
    int RemoveEntry(uint32_t devId, int16_t channel, int16_t channelType);
    void ClearEntries();
    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    CAlarmLinkEntry *GetFirstEntry();
    CAlarmLinkEntry *GetNextEntry();

    ALARM_SET_ITEM *AddAlarmSet(int alarmType);
    ALARM_SET_ITEM *GetAlarmSet(int alarmType) const;
    int RemoveAlarmSet(int alarmType);
    void ClearAlarmSets();

    int CopyFrom(const CAlarmLinkConfig *other);
    CAlarmLinkConfig *Clone() const;

    // "%1:%2:%3": device id unsigned, channel and kind signed.
    static std::string MakeKey(uint32_t devId, int16_t channel, int16_t channelType);

private:
    std::map<std::string, CAlarmLinkEntry *> m_entries;
    std::map<int, ALARM_SET_ITEM *> m_alarmSets;
    // The key of the entry the next GetNextEntry returns; a key keeps the walk safe when the
    // entry under it is removed.
    std::string m_cursorKey;
    bool m_cursorValid = false;
};
