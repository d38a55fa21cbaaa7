/*
 * Holds which actions follow an alarm, by device channel and alarm type, and turns them into XML
 * and back. A config maps a text key to entries, an entry maps an alarm type to policies, and a
 * policy keeps its actions in a vector. LoadFile parses first, then empties the entries and lets
 * ReadDocument rebuild them through AddEntry, AddPolicy and AddAction; SaveFile has WriteDocument
 * build the document and then stores it. Copies are deep at each level, because the maps hold
 * plain owning pointers. A walk keeps its position inside the object, so each policy or config
 * supports one walk at a time.
 */
#include "store/AlarmLinkConfig.h"

#include "store/StoreMaps.h"
#include "store/StoreText.h"
#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// The four types the file knows, in the order they are written and read.
struct TypeName
{
    int16_t type;
    const char *name;
};
// These names serve both the AlarmSet and the AlarmDevice children. Their spelling must stay: with
// another one, FirstChildElement finds nothing in files already saved and the type is silently
// skipped.
const TypeName kFileTypes[] = {
    {ALARM_LINK_MOTION, "MotionDetecet"},
    {ALARM_LINK_LOST, "VideoLost"},
    {ALARM_LINK_SENSOR, "AlarmSensor"},
    {ALARM_LINK_SHELTER, "VideoShelter"},
};

// Blanks, an optional sign, then the decimal digits up to the first other character; a text
// without digits is 0. The caller stores the result into its field's width.
long long ParseNumber(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    unsigned long long value = 0;
    const unsigned long long cap =
        static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The cast matters because isdigit is undefined for negative values, which bytes above 127
    // give where char is signed.
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        if (value > cap)
            value = cap;
        ++text;
    }
    // At this point value is at most the long long maximum, so neither the cast nor the negation
    // can overflow.
    const long long v = static_cast<long long>(value);
    return negative ? -v : v;
}

// False means the attribute is absent and leaves *value alone; an attribute that is present but
// empty or without digits succeeds with 0.
bool ReadNumber(const TiXmlElement *element, const char *name, long long *value)
{
    const char *text = element->Attribute(name);
    if (!text)
        return false;
    *value = ParseNumber(text);
    return true;
}

// Brings each integer width through long long. "70000" read into an int16_t keeps 70000 - 65536 =
// 4464, and "-1" read into a uint32_t becomes 4294967295. An absent attribute leaves *field as it
// was.
template <typename Field>
bool ReadField(const TiXmlElement *element, const char *name, Field *field)
{
    long long value = 0;
    if (!ReadNumber(element, name, &value))
        return false;
    // Only the field's low bits are kept, as a store into a narrower integer does.
    *field = static_cast<Field>(static_cast<typename std::make_unsigned<Field>::type>(value));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CAlarmLinkPolicy

CAlarmLinkPolicy::CAlarmLinkPolicy(int16_t alarmType) : AlarmType(alarmType)
{}

CAlarmLinkPolicy::~CAlarmLinkPolicy()
{
    ClearActions();
}

// Gives the first match in list order. AddAction does not look for duplicates, so a second action
// for the same pair stays hidden from find, update and remove until the first is gone.
int CAlarmLinkPolicy::IndexOf(uint32_t devId, int16_t channel) const
{
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i].DevID == devId && m_actions[i].Channel == channel)
            return static_cast<int>(i);
    }
    return -1;
}

bool CAlarmLinkPolicy::HasAction(uint32_t devId, int16_t channel) const
{
    return IndexOf(devId, channel) >= 0;
}

// A null out makes this a plain existence check; on -1 out is left unchanged.
int CAlarmLinkPolicy::FindAction(uint32_t devId, int16_t channel, ALARM_LINK_ACTION *out) const
{
    const int i = IndexOf(devId, channel);
    if (i < 0)
        return -1;
    if (out)
        *out = m_actions[static_cast<std::size_t>(i)];
    return 0;
}

int CAlarmLinkPolicy::AddAction(ALARM_LINK_ACTION action)
{
    m_actions.push_back(action);
    return 0;
}

// Replaces the whole record in place, DevID and Channel included, so an action carrying another
// pair is from then on found under that pair.
int CAlarmLinkPolicy::UpdateAction(uint32_t devId, int16_t channel, ALARM_LINK_ACTION action)
{
    const int i = IndexOf(devId, channel);
    if (i < 0)
        return -1;
    m_actions[static_cast<std::size_t>(i)] = action;
    return 0;
}

// Leaves m_cursor alone while later actions move down one index. With A, B, C and the cursor on B
// at 1, removing B puts C at 1, and GetNextAction steps to 2 and ends; restart the walk after a
// removal.
int CAlarmLinkPolicy::RemoveAction(uint32_t devId, int16_t channel)
{
    const int i = IndexOf(devId, channel);
    if (i < 0)
        return -1;
    m_actions.erase(m_actions.begin() + i);
    return 0;
}

void CAlarmLinkPolicy::ClearActions()
{
    m_actions.clear();
    m_cursor = 0;
}

// Passes over the asking pair's own actions, so a pair can keep its window: with (5, 0) on window
// 2, the answer is false for (5, 0) and true for (5, 1).
bool CAlarmLinkPolicy::IsWindowUsed(uint32_t devId, int16_t channel, int16_t window) const
{
    for (const ALARM_LINK_ACTION &a : m_actions) {
        if ((a.DevID != devId || a.Channel != channel) && a.window == window)
            return true;
    }
    return false;
}

// Decoder and output must both match. Zero gets no special treatment, so another pair's action
// left at its defaults counts as using output 0 of decoder 0.
bool CAlarmLinkPolicy::IsDecoderChannelUsed(uint32_t devId, int16_t channel, uint32_t decoder,
                                            int16_t decoderChannel) const
{
    for (const ALARM_LINK_ACTION &a : m_actions) {
        if ((a.DevID != devId || a.Channel != channel) && a.Decoder == decoder &&
            a.DecoderChanner == decoderChannel)
            return true;
    }
    return false;
}

// Resets the cursor even for an empty list; out is written only when the result is 0.
int CAlarmLinkPolicy::GetFirstAction(ALARM_LINK_ACTION *out)
{
    m_cursor = 0;
    if (m_actions.empty())
        return -1;
    if (out)
        *out = m_actions.front();
    return 0;
}

// Needs a GetFirstAction before it: the cursor starts at 0, so without that call the first action
// would be passed over.
int CAlarmLinkPolicy::GetNextAction(ALARM_LINK_ACTION *out)
{
    // An index never dangles: a list changed since the last GetFirstAction only makes the walk
    // end early or skip, never read freed memory.
    if (m_cursor >= m_actions.size())
        return -1;
    // The increment comes first because the cursor still names the action handed out last. At the
    // end it equals the size, and the check above keeps further calls from moving it on.
    if (++m_cursor >= m_actions.size())
        return -1;
    if (out)
        *out = m_actions[m_cursor];
    return 0;
}

int CAlarmLinkPolicy::CopyFrom(const CAlarmLinkPolicy *other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    // The type is copied too. An entry files its policies by this value, so copying another type
    // into a policy that an entry holds would leave it under the wrong key.
    AlarmType = other->AlarmType;
    Emap = other->Emap;
    Capture = other->Capture;
    Sound = other->Sound;
    AlarmRecord = other->AlarmRecord;
    TimeBefore = other->TimeBefore;
    TimeAfter = other->TimeAfter;
    m_actions = other->m_actions;
    // The old position belongs to the replaced list, so a new walk has to begin with
    // GetFirstAction.
    m_cursor = 0;
    return 0;
}

// The caller owns the result until it hands it on, as CAlarmLinkEntry::CopyFrom does through
// StorePolicy.
CAlarmLinkPolicy *CAlarmLinkPolicy::Clone() const
{
    auto *copy = new CAlarmLinkPolicy(AlarmType);
    copy->CopyFrom(this);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// CAlarmLinkEntry

CAlarmLinkEntry::CAlarmLinkEntry(uint32_t devId, int16_t channel, int16_t channelType)
    : m_devId(devId), m_channel(channel), m_channelType(channelType)
{}

// The map holds plain pointers, so its own destruction would free no policy.
CAlarmLinkEntry::~CAlarmLinkEntry()
{
    ClearPolicies();
}

bool CAlarmLinkEntry::HasPolicy(int16_t alarmType) const
{
    return m_policies.count(alarmType) != 0;
}

// The entry keeps ownership, so the pointer is good only until the policy is removed or replaced.
// Callers must expect null, as WriteDocument does.
CAlarmLinkPolicy *CAlarmLinkEntry::GetPolicy(int16_t alarmType) const
{
    return StoreFindOwned(m_policies, alarmType);
}

// Takes ownership and files the policy under its AlarmType, so that field must be set beforehand
// and policy must not be null.
void CAlarmLinkEntry::StorePolicy(CAlarmLinkPolicy *policy)
{
    StoreReplaceOwned(m_policies, policy->AlarmType, policy);
}

// Gives a policy with default values and no actions in place of one already held for the type;
// fetch an older pointer again after this call.
CAlarmLinkPolicy *CAlarmLinkEntry::AddPolicy(int16_t alarmType)
{
    auto *policy = new CAlarmLinkPolicy(alarmType);
    StorePolicy(policy);
    return policy;
}

int CAlarmLinkEntry::RemovePolicy(int16_t alarmType)
{
    return StoreEraseOwned(m_policies, alarmType) ? 0 : -1;
}

void CAlarmLinkEntry::ClearPolicies()
{
    StoreClearOwned(m_policies);
}

int CAlarmLinkEntry::CopyFrom(const CAlarmLinkEntry *other)
{
    if (!other)
        return -1;
    // This has to precede the clearing below, which would otherwise destroy the policies about to
    // be copied.
    if (other == this)
        return 0;
    ClearPolicies();
    // The identity changes along with the contents. An entry already in a config stays under its
    // old map key, so copy there only between entries of the same device, channel and kind.
    m_devId = other->m_devId;
    m_channel = other->m_channel;
    m_channelType = other->m_channelType;
    // Each policy is cloned because shared pointers would make both entries free the same objects.
    for (const auto &p : other->m_policies) {
        if (CAlarmLinkPolicy *copy = p.second->Clone())
            StorePolicy(copy);
    }
    return 0;
}

CAlarmLinkEntry *CAlarmLinkEntry::Clone() const
{
    auto *copy = new CAlarmLinkEntry(m_devId, m_channel, m_channelType);
    copy->CopyFrom(this);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// CAlarmLinkConfig

CAlarmLinkConfig::CAlarmLinkConfig() = default;

CAlarmLinkConfig::~CAlarmLinkConfig()
{
    ClearAlarmSets();
    ClearEntries();
}

// The colons keep the numbers apart: device 1, channel 23 gives "1:23:0" and device 12, channel 3
// gives "12:3:0", where bare digits would give "1230" for both.
std::string CAlarmLinkConfig::MakeKey(uint32_t devId, int16_t channel, int16_t channelType)
{
    return std::to_string(devId) + ":" + std::to_string(channel) + ":" +
           std::to_string(channelType);
}

CAlarmLinkEntry *CAlarmLinkConfig::FindEntry(uint32_t devId, int16_t channel,
                                             int16_t channelType) const
{
    return StoreFindOwned(m_entries, MakeKey(devId, channel, channelType));
}

bool CAlarmLinkConfig::HasEntry(uint32_t devId, int16_t channel, int16_t channelType) const
{
    return m_entries.count(MakeKey(devId, channel, channelType)) != 0;
}

// An entry already stored under this key gives way to the new one, which has no policies.
CAlarmLinkEntry *CAlarmLinkConfig::AddEntry(uint32_t devId, int16_t channel, int16_t channelType)
{
    auto *entry = new CAlarmLinkEntry(devId, channel, channelType);
    SetEntry(entry);
    return entry;
}

// Takes ownership; null is ignored. The key is built once, here, and does not follow later changes
// to the entry.
void CAlarmLinkConfig::SetEntry(CAlarmLinkEntry *entry)
{
    if (!entry)
        return;
    StoreReplaceOwned(
        m_entries, MakeKey(entry->GetDevID(), entry->GetChannel(), entry->GetChannelType()), entry);
}

int CAlarmLinkConfig::RemoveEntry(uint32_t devId, int16_t channel, int16_t channelType)
{
    return StoreEraseOwned(m_entries, MakeKey(devId, channel, channelType)) ? 0 : -1;
}

void CAlarmLinkConfig::ClearEntries()
{
    StoreClearOwned(m_entries);
    // The remembered key belongs to an entry that is gone, so the walk must not go on from it.
    m_cursorValid = false;
}

CAlarmLinkEntry *CAlarmLinkConfig::GetFirstEntry()
{
    // The helper hands the entry it finds to the lambda; when it finds none, this null is the
    // result and ends the caller's loop.
    CAlarmLinkEntry *entry = nullptr;
    StoreCursorFirst(m_entries, m_cursorKey, m_cursorValid, [&](CAlarmLinkEntry *e) { entry = e; });
    return entry;
}

CAlarmLinkEntry *CAlarmLinkConfig::GetNextEntry()
{
    CAlarmLinkEntry *entry = nullptr;
    StoreCursorNext(m_entries, m_cursorKey, m_cursorValid, [&](CAlarmLinkEntry *e) { entry = e; });
    return entry;
}

ALARM_SET_ITEM *CAlarmLinkConfig::AddAlarmSet(int alarmType)
{
    auto *item = new ALARM_SET_ITEM(static_cast<int16_t>(alarmType));
    StoreReplaceOwned(m_alarmSets, alarmType, item);
    return item;
}

ALARM_SET_ITEM *CAlarmLinkConfig::GetAlarmSet(int alarmType) const
{
    return StoreFindOwned(m_alarmSets, alarmType);
}

int CAlarmLinkConfig::RemoveAlarmSet(int alarmType)
{
    return StoreEraseOwned(m_alarmSets, alarmType) ? 0 : -1;
}

void CAlarmLinkConfig::ClearAlarmSets()
{
    StoreClearOwned(m_alarmSets);
}

int CAlarmLinkConfig::CopyFrom(const CAlarmLinkConfig *other)
{
    if (!other)
        return -1;
    if (other == this)
        return 0;
    ClearEntries();
    ClearAlarmSets();
    for (const auto &e : other->m_entries) {
        if (CAlarmLinkEntry *copy = e.second->Clone())
            SetEntry(copy);
    }
    // An item holds no pointers, so its copy constructor is enough. Assigning straight into the
    // map loses no older item because ClearAlarmSets has just emptied it.
    for (const auto &s : other->m_alarmSets)
        m_alarmSets[s.first] = new ALARM_SET_ITEM(*s.second);
    return 0;
}

CAlarmLinkConfig *CAlarmLinkConfig::Clone() const
{
    auto *copy = new CAlarmLinkConfig;
    if (copy->CopyFrom(this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// alarmlink.xml

int CAlarmLinkConfig::LoadFile(const char *path)
{
    if (!path)
        return storexml::kNullPath;
    TiXmlDocument doc;
    if (!storexml::LoadDocument(doc, path))
        return storexml::kFileError;
    // ReadDocument only adds or replaces, so without this call entries that the file lacks would
    // survive the load.
    ClearEntries();
    return ReadDocument(&doc);
}

int CAlarmLinkConfig::SaveFile(const char *path)
{
    if (!path)
        return storexml::kNullPath;
    TiXmlDocument doc;
    const int result = WriteDocument(&doc);
    if (result < 0)
        return result;
    return storexml::SaveDocument(doc, path, false) ? storexml::kOk : storexml::kFileError;
}

int CAlarmLinkConfig::WriteDocument(TiXmlDocument *doc)
{
    if (!doc)
        return -1;
    storexml::AddDeclaration(*doc);
    // TinyXML's LinkEndChild takes over the node it is given, so the elements made here are freed
    // with the document and need no delete.
    auto *root = new TiXmlElement("AlarmLink");

    auto *sets = new TiXmlElement("AlarmSet");
    for (const TypeName &t : kFileTypes) {
        // Only types in the table reach the file; one without a set gets no element, and
        // ReadDocument skips it in turn.
        const ALARM_SET_ITEM *item = GetAlarmSet(t.type);
        if (!item)
            continue;
        auto *e = new TiXmlElement(t.name);
        storexml::WriteInt(e, "Enable", item->Enable);
        storexml::WriteInt(e, "Sound", item->Sound);
        storexml::WriteInt(e, "Capture", item->Capture);
        e->SetAttribute("SoundPath", StoreFieldText(item->SoundPath).c_str());
        sets->LinkEndChild(e);
    }
    root->LinkEndChild(sets);

    // Entries come out in the text order of their keys, so device 10 is written before device 2.
    for (const auto &pair : m_entries) {
        const CAlarmLinkEntry *entry = pair.second;
        auto *device = new TiXmlElement("AlarmDevice");
        storexml::WriteUInt(device, "DevID", entry->GetDevID());
        storexml::WriteInt(device, "Channel", entry->GetChannel());
        storexml::WriteInt(device, "ChannelType", entry->GetChannelType());
        for (const TypeName &t : kFileTypes) {
            CAlarmLinkPolicy *policy = entry->GetPolicy(t.type);
            if (!policy)
                continue;
            auto *p = new TiXmlElement(t.name);
            storexml::WriteInt(p, "AlarmRecord", policy->AlarmRecord);
            storexml::WriteInt(p, "TimeBefore", policy->TimeBefore);
            storexml::WriteInt(p, "TimeAfter", policy->TimeAfter);
            storexml::WriteInt(p, "Emap", policy->Emap);
            storexml::WriteInt(p, "Capture", policy->Capture);
            storexml::WriteInt(p, "Sound", policy->Sound);
            ALARM_LINK_ACTION action;
            // Uses the policy's own cursor, so writing ends a walk in progress on that policy.
            // Actions keep their list order, and ReadDocument appends them in the same order.
            for (int r = policy->GetFirstAction(&action); r == 0;
                 r = policy->GetNextAction(&action)) {
                auto *a = new TiXmlElement("Policy");
                storexml::WriteUInt(a, "DevID", action.DevID);
                storexml::WriteInt(a, "Channel", action.Channel);
                storexml::WriteInt(a, "window", action.window);
                storexml::WriteInt(a, "Prepoint", action.Prepoint);
                storexml::WriteInt(a, "stayTime", action.stayTime);
                storexml::WriteUInt(a, "Decoder", action.Decoder);
                storexml::WriteInt(a, "DecoderChanner", action.DecoderChanner);
                p->LinkEndChild(a);
            }
            device->LinkEndChild(p);
        }
        root->LinkEndChild(device);
    }
    doc->LinkEndChild(root);
    return 0;
}

int CAlarmLinkConfig::ReadDocument(TiXmlDocument *doc)
{
    if (!doc)
        return storexml::kNoTopElement;
    TiXmlElement *root = doc->FirstChildElement("AlarmLink");
    if (!root)
        return storexml::kNoTopElement;
    const int missing = storexml::kMissingNumber;

    for (TiXmlElement *device = root->FirstChildElement("AlarmDevice"); device;
         device = device->NextSiblingElement("AlarmDevice")) {
        uint32_t devId = 0;
        int16_t channel = 0, channelType = 0;
        // Nothing is stored for a device until its whole key has been read.
        if (!ReadField(device, "DevID", &devId) || !ReadField(device, "Channel", &channel) ||
            !ReadField(device, "ChannelType", &channelType))
            return missing;
        // Stored before its policies are read, so a missing attribute further down leaves it
        // partly filled. When two elements share a key, the later one replaces the earlier with
        // all its policies.
        CAlarmLinkEntry *entry = AddEntry(devId, channel, channelType);
        for (const TypeName &t : kFileTypes) {
            // A type without an element is allowed and gives no policy; of several elements with
            // the same name only the first is read.
            TiXmlElement *p = device->FirstChildElement(t.name);
            if (!p)
                continue;
            CAlarmLinkPolicy *policy = entry->AddPolicy(t.type);
            if (!ReadField(p, "AlarmRecord", &policy->AlarmRecord) ||
                !ReadField(p, "TimeBefore", &policy->TimeBefore) ||
                !ReadField(p, "TimeAfter", &policy->TimeAfter) ||
                !ReadField(p, "Emap", &policy->Emap) ||
                !ReadField(p, "Capture", &policy->Capture) ||
                !ReadField(p, "Sound", &policy->Sound))
                return missing;
            for (TiXmlElement *a = p->FirstChildElement("Policy"); a;
                 a = a->NextSiblingElement("Policy")) {
                // Added only once all its attributes are read, so an incomplete action never
                // enters the policy.
                ALARM_LINK_ACTION action;
                if (!ReadField(a, "DevID", &action.DevID) ||
                    !ReadField(a, "Channel", &action.Channel) ||
                    !ReadField(a, "window", &action.window) ||
                    !ReadField(a, "stayTime", &action.stayTime) ||
                    !ReadField(a, "Prepoint", &action.Prepoint) ||
                    !ReadField(a, "Decoder", &action.Decoder) ||
                    !ReadField(a, "DecoderChanner", &action.DecoderChanner))
                    return missing;
                policy->AddAction(action);
            }
        }
    }

    // Read after the devices, so a missing attribute there returns with the alarm sets as they
    // were. The AlarmSet element itself is optional.
    if (TiXmlElement *sets = root->FirstChildElement("AlarmSet")) {
        for (const TypeName &t : kFileTypes) {
            TiXmlElement *e = sets->FirstChildElement(t.name);
            if (!e)
                continue;
            ALARM_SET_ITEM *item = AddAlarmSet(t.type);
            if (!ReadField(e, "Enable", &item->Enable) || !ReadField(e, "Sound", &item->Sound) ||
                !ReadField(e, "Capture", &item->Capture))
                return missing;
            // Unlike the numbers above, the path may be absent; the item is new, so its path then
            // stays empty.
            if (const char *path = e->Attribute("SoundPath"))
                StoreSetText(item->SoundPath, path);
        }
    }
    return 0;
}
