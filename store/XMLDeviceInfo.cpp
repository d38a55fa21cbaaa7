/*
 * Keeps groups and devices as one TinyXML document in memory and writes it to its file. The top
 * elements GlobalID, OrgInfo and DeviceInfo hold the next free number, the nested groups and the
 * flat device list, where a device names its group by OrgID. Edits change the document and set
 * m_bChanged; the write follows from SaveFile, from the thread's loop in run, or at once in
 * UpdateDevice and ChangeAndSave. One recursive mutex guards the document, the walk cursors and
 * the number counter, so locked methods can call one another.
 */
#include "store/XMLDeviceInfo.h"
#include "app/LogCategories.h"

#include "store/StoreText.h"
#include "store/StoreXmlIo.h"
#include "app/GlobalFunc.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const char kGlobalId[] = "GlobalID";
const char kOrgInfo[] = "OrgInfo";
const char kDeviceInfo[] = "DeviceInfo";
const char kOrg[] = "Org";
const char kDevice[] = "Device";

// The saver's tick counter: one for the whole process, counted only while a change waits.
std::atomic<int> g_saveTicks{0};
// Passes that must count a waiting change before it is saved. run pauses up to a second between
// passes, so from 0 a single instance saves on its 30th pass, after about half a minute. Instances
// with changes waiting at the same time share the count and get there sooner.
const int kTicksPerSave = 30;

// A signed 32-bit decimal from its leading digits; text that is no number reads 0.
int ParseInt32(const char *text)
{
    if (!text)
        return 0;
    errno = 0;
    char *end = nullptr;
    // strtoll stops at the limits of long long by itself, so the range checks below also cover
    // longer numbers: "3000000000" gives INT_MAX, and "12abc" gives 12.
    long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// False only when the attribute is missing, and *out is then untouched. An attribute that is
// present but holds no number reads as 0 and counts as found.
bool ReadInt(const TiXmlElement *element, const char *name, int *out)
{
    const char *value = element->Attribute(name);
    if (!value)
        return false;
    *out = ParseInt32(value);
    return true;
}

void SetSigned(TiXmlElement *element, const char *name, long long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", value);
    element->SetAttribute(name, buf);
}

void SetUnsigned(TiXmlElement *element, const char *name, long long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
    element->SetAttribute(name, buf);
}

// Takes the field as an array reference so that its size stays part of the type; a plain pointer
// does not compile here.
template <std::size_t N>
void SetText(TiXmlElement *element, const char *name, const char (&field)[N])
{
    element->SetAttribute(name, StoreFieldText(field));
}

} // namespace

XMLDeviceInfo::XMLDeviceInfo() = default;

XMLDeviceInfo::~XMLDeviceInfo()
{
    // Destroying a running QThread aborts the program; the store stops the saver first, but
    // a forgotten Stop must not take the process down.
    if (isRunning())
        Stop();
    // Only a document made by EnsureDocument is freed here.
    if (m_bOwnsDoc)
        delete m_pDoc;
}

// Choose the mode before records are read or written. Without full records ReadDevice and
// WriteDevice handle only the ID, so address, name and group of a device never reach the document.
void XMLDeviceInfo::SetFullRecords(bool full)
{
    m_bFullRecords = full;
}

std::string XMLDeviceInfo::Path() const
{
    Lock lock(m_mutex);
    return m_path;
}

int XMLDeviceInfo::NextId() const
{
    Lock lock(m_mutex);
    return m_nNextId;
}

// Creates the document on first use. The created flag tells the caller that nothing was loaded
// before, so that it can put the XML declaration in front of its first element.
TiXmlDocument *XMLDeviceInfo::EnsureDocument(bool *created)
{
    if (created)
        *created = false;
    if (!m_pDoc) {
        m_pDoc = new TiXmlDocument;
        m_bOwnsDoc = true;
        if (created)
            *created = true;
    }
    return m_pDoc;
}

TiXmlElement *XMLDeviceInfo::TopElement(const char *name) const
{
    return m_pDoc ? m_pDoc->FirstChildElement(name) : nullptr;
}

// The path is kept even when the load fails, so a later save creates the file there. The number
// counter is not touched; GetGlobalId takes it over from the loaded document.
int XMLDeviceInfo::LoadFile(const char *path)
{
    if (!path)
        return XML_NULL_PATH;
    Lock lock(m_mutex);
    m_path = path;
    EnsureDocument(nullptr);
    // The cursors point into the content that the load is about to free.
    m_pDeviceCursor = nullptr;
    m_pOrgCursor = nullptr;
    // LoadFile drops the earlier content first.
    if (!storexml::LoadDocument(*m_pDoc, path)) {
        // Missing, empty or broken: an empty document, without declaration, stays in place.
        m_pDoc->Clear();
        return XML_FILE_ERROR;
    }
    return XML_OK;
}

int XMLDeviceInfo::SaveFile()
{
    Lock lock(m_mutex);
    return SaveFileLocked();
}

// The caller holds m_mutex. Both flags are cleared only after a successful write, so a failed one
// leaves the change waiting for the saver thread.
int XMLDeviceInfo::SaveFileLocked()
{
    if (m_path.empty() || !m_pDoc)
        return XML_NULL_PATH;

    // Written beside the target and renamed over it, owner-only, so that a reader or a crash
    // never sees a half-written data.xml.
    if (!storexml::SaveDocument(*m_pDoc, m_path.c_str(), true))
        return XML_FILE_ERROR;
    m_bChanged = false;
    m_bSaveSoon = false;
    return XML_OK;
}

// Lets the next SaveIfChanged skip the tick count. The thread is not woken, so the write comes
// when its current pause of at most a second is over.
void XMLDeviceInfo::SaveSoon()
{
    Lock lock(m_mutex);
    m_bSaveSoon = true;
    m_bChanged = true;
}

// Runs the change and writes the file as one step: either both succeed or the document, the
// counter and the flags go back to what they were. The lock is held throughout, and the change may
// call the locking methods of this class because the mutex is recursive. The whole document is
// copied beforehand, so the cost grows with the file.
int XMLDeviceInfo::ChangeAndSave(const std::function<bool()> &change)
{
    Lock lock(m_mutex);
    // What goes back when the file cannot be written. Every element pointer into the document
    // (the cursors) is void after a restore.
    std::unique_ptr<TiXmlDocument> before;
    if (m_pDoc)
        before = std::make_unique<TiXmlDocument>(*m_pDoc);
    const int nextId = m_nNextId;
    const bool changed = m_bChanged;
    const bool saveSoon = m_bSaveSoon;
    // Nothing is restored on this way out, so a change that returns false must have left the
    // document alone.
    if (!change())
        return NOT_CHANGED;
    // Without a path there is nothing to write; the change stays in memory and counts as done.
    if (m_path.empty())
        return XML_OK;
    const int result = SaveFileLocked();
    if (result == XML_OK)
        return XML_OK;
    // The content is copied back into the same document object, so m_pDoc itself stays valid.
    // Without a copy there was no document before, and the one the change created is dropped
    // again.
    if (before) {
        *m_pDoc = *before;
    } else if (m_bOwnsDoc) {
        delete m_pDoc;
        m_pDoc = nullptr;
        m_bOwnsDoc = false;
    }
    m_pDeviceCursor = nullptr;
    m_pOrgCursor = nullptr;
    m_nNextId = nextId;
    m_bChanged = changed;
    m_bSaveSoon = saveSoon;
    qCWarning(lcStore).noquote() << "the device file" << m_path.c_str()
                                 << "could not be written; the change is undone:" << result;
    return result;
}

// One pass of the saver. The result steers run: 0 makes it go round again at once, anything else
// makes it pause first.
int XMLDeviceInfo::SaveIfChanged()
{
    Lock lock(m_mutex);
    if (!m_bChanged)
        return 1;
    // Read before the save, because a successful SaveFileLocked clears the flag and the return
    // value below still needs it.
    const bool soon = m_bSaveSoon;
    if (!soon && ++g_saveTicks < kTicksPerSave)
        return 1;
    // Reset before the result is known: after a failure an ordinary change counts 30 ticks again,
    // while one marked by SaveSoon is tried on the next pass.
    g_saveTicks = 0;
    const int result = SaveFileLocked();
    // A save that keeps failing (a full disk) is retried every pass; it is told once, and again
    // when it works.
    if (result != m_nLastLoggedSave) {
        if (result == XML_OK)
            qCInfo(lcStore).noquote() << "device file" << m_path.c_str() << "saved again";
        else
            qCWarning(lcStore).noquote() << "device file" << m_path.c_str()
                                         << "could not be saved:" << result << "- retrying";
        m_nLastLoggedSave = result;
    }
    return soon ? 1 : result;
}

void XMLDeviceInfo::run()
{
    while (!m_bStop) {
        if (SaveIfChanged() != 0) {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            // The predicate ends the pause early on Stop and sends a spurious wake-up back to
            // waiting.
            m_wake.wait_for(lock, std::chrono::milliseconds(1000),
                            [this] { return m_bStop.load(); });
        }
    }
}

int XMLDeviceInfo::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        // Set under the sleep mutex so that it cannot fall between run's check of the flag and its
        // going to sleep; the notification would then be missed and Stop would wait out the full
        // second.
        m_bStop = true;
    }
    m_wake.notify_all();
    // Joins the thread, so do not call Stop while holding m_mutex: a pass of run may be waiting
    // for that lock. No save is made here.
    wait();
    return 0;
}

int XMLDeviceInfo::GetGlobalId(int *nextId)
{
    Lock lock(m_mutex);
    TiXmlElement *global = TopElement(kGlobalId);
    if (!global)
        return -1;
    int value = 0;
    if (!ReadInt(global, "ID", &value))
        return XML_NO_NUMBER;
    // Besides reporting the number this sets the counter from which AddOrg and AddDevice take new
    // IDs. On both failures above the counter keeps its value.
    m_nNextId = value;
    if (nextId)
        *nextId = value;
    return XML_OK;
}

namespace {

int HighestOrgId(const TiXmlElement *parent)
{
    int highest = 0;
    for (const TiXmlElement *org = parent->FirstChildElement(kOrg); org;
         org = org->NextSiblingElement(kOrg)) {
        int id = 0;
        if (ReadInt(org, "ID", &id))
            highest = std::max(highest, id);
        // Goes down into every group, also one without an ID of its own, since groups are nested
        // to any depth.
        highest = std::max(highest, HighestOrgId(org));
    }
    return highest;
}

} // namespace

// Groups and devices draw from the same counter, so the highest number is sought over both. An
// empty document gives 0.
int XMLDeviceInfo::HighestId() const
{
    Lock lock(m_mutex);
    int highest = 0;
    if (const TiXmlElement *orgInfo = TopElement(kOrgInfo))
        highest = HighestOrgId(orgInfo);
    if (const TiXmlElement *deviceInfo = TopElement(kDeviceInfo)) {
        for (const TiXmlElement *e = deviceInfo->FirstChildElement(kDevice); e;
             e = e->NextSiblingElement(kDevice)) {
            int id = 0;
            if (ReadInt(e, "ID", &id))
                highest = std::max(highest, id);
        }
    }
    return highest;
}

// Only ever raises the counter. With a highest stored ID of 41, a floor of 42 turns a counter of 7
// into 42 and leaves one of 50 alone.
void XMLDeviceInfo::RaiseNextId(int floor)
{
    Lock lock(m_mutex);
    if (m_nNextId < floor)
        m_nNextId = floor;
}

TiXmlElement *XMLDeviceInfo::SetGlobalId(int nextId)
{
    Lock lock(m_mutex);
    return SetGlobalIdLocked(nextId);
}

// Creates the GlobalID element when it is missing. Only the document is changed: m_nNextId and
// m_bChanged are left to the caller.
TiXmlElement *XMLDeviceInfo::SetGlobalIdLocked(int nextId)
{
    EnsureDocument(nullptr);
    TiXmlElement *global = TopElement(kGlobalId);
    if (!global)
        global = m_pDoc->LinkEndChild(new TiXmlElement(kGlobalId))->ToElement();
    SetSigned(global, "ID", nextId);
    return global;
}

// ---------------------------------------------------------------------------------------------
// Records <-> elements

int XMLDeviceInfo::ReadOrg(TiXmlElement *element, ORG_INFO *org)
{
    if (!element || !org)
        return XML_NO_NUMBER;
    int value = 0;
    if (!ReadInt(element, "ID", &value))
        return XML_NO_NUMBER;
    // Stored before OrgID is checked, so a record that fails below still carries its ID.
    org->ID = value;
    if (!ReadInt(element, "OrgID", &value))
        return XML_NO_NUMBER;
    org->OrgID = value;
    StoreSetText(org->OrgName, element->Attribute("OrgName"));
    return XML_OK;
}

int XMLDeviceInfo::WriteOrg(TiXmlElement *element, const ORG_INFO &org)
{
    if (!element)
        return -1;
    SetUnsigned(element, "ID", org.ID);
    SetUnsigned(element, "OrgID", org.OrgID);
    SetText(element, "OrgName", org.OrgName);
    return XML_OK;
}

int XMLDeviceInfo::ReadDevice(TiXmlElement *element, DEVICE_INFO *device) const
{
    if (!element || !device)
        return XML_NO_NUMBER;
    int value = 0;
    if (!ReadInt(element, "ID", &value))
        return XML_NO_NUMBER;
    device->ID = value;
    // In this mode an ID is enough for a valid record. With full records each number read below
    // must be present, while a missing text does not fail the record.
    if (!m_bFullRecords) {
        device->UseCount = 0;
        return XML_OK;
    }
    // Read in file order; the login type, factory, device type and texts are stored only once
    // the whole record proved complete, the counts as soon as they are read.
    int bIp = 0, devFac = 0, devType = 0;
    if (!ReadInt(element, "bIp", &bIp))
        return XML_NO_NUMBER;
    const char *devName = element->Attribute("DevName");
    const char *adress = element->Attribute("Adress");
    const char *mac = element->Attribute("MAC");
    if (!ReadInt(element, "Port", &value))
        return XML_NO_NUMBER;
    device->Port = value;
    const char *userName = element->Attribute("UserName");
    const char *passWord = element->Attribute("PassWord");
    if (!ReadInt(element, "TotalChannel", &value))
        return XML_NO_NUMBER;
    device->TotalChannel = value;
    if (!ReadInt(element, "DigitChannel", &value))
        return XML_NO_NUMBER;
    device->DigitChannel = value;
    if (!ReadInt(element, "AlarmChannel", &value))
        return XML_NO_NUMBER;
    device->AlarmChannel = value;
    if (!ReadInt(element, "DevFac", &devFac))
        return XML_NO_NUMBER;
    if (!ReadInt(element, "DevType", &devType))
        return XML_NO_NUMBER;
    if (!ReadInt(element, "OrgID", &value))
        return XML_NO_NUMBER;
    device->OrgID = value;
    device->bIp = bIp;
    device->DevFac = devFac;
    device->DevType = devType;
    StoreSetText(device->DevName, devName);
    StoreSetText(device->Adress, adress);
    StoreSetText(device->MAC, mac);
    StoreSetText(device->UserName, userName);
    StoreSetText(device->PassWord, passWord);
    device->UseCount = 0;
    return XML_OK;
}

int XMLDeviceInfo::WriteDevice(TiXmlElement *element, const DEVICE_INFO &device) const
{
    if (!element)
        return -1;
    // Attributes are set in place, so an element that already exists keeps its position and any
    // attribute not named here.
    SetUnsigned(element, "ID", device.ID);
    if (!m_bFullRecords)
        return XML_OK;
    SetSigned(element, "bIp", device.bIp);
    SetText(element, "MAC", device.MAC);
    SetText(element, "DevName", device.DevName);
    SetText(element, "Adress", device.Adress);
    SetUnsigned(element, "Port", device.Port);
    SetText(element, "UserName", device.UserName);
    SetText(element, "PassWord", device.PassWord);
    SetSigned(element, "TotalChannel", device.TotalChannel);
    SetSigned(element, "DigitChannel", device.DigitChannel);
    SetSigned(element, "AlarmChannel", device.AlarmChannel);
    SetSigned(element, "DevFac", device.DevFac);
    SetSigned(element, "DevType", device.DevType);
    SetUnsigned(element, "OrgID", device.OrgID);
    return XML_OK;
}

// ---------------------------------------------------------------------------------------------
// Groups

TiXmlElement *XMLDeviceInfo::FindOrgNode(TiXmlElement *parent, int orgId)
{
    if (!parent)
        return nullptr;
    // Searches depth first: a group is compared before its subgroups, and those before its next
    // sibling. The parent passed in is not compared itself, and the first match wins if a number
    // occurs twice.
    for (TiXmlElement *org = parent->FirstChildElement(kOrg); org;
         org = org->NextSiblingElement(kOrg)) {
        int id = 0;
        if (ReadInt(org, "ID", &id) && id == orgId)
            return org;
        if (TiXmlElement *found = FindOrgNode(org, orgId))
            return found;
    }
    return nullptr;
}

// Adds the group below the one its OrgID names, or directly below OrgInfo when no such group
// exists. The returned element belongs to the document.
TiXmlElement *XMLDeviceInfo::AddOrg(ORG_INFO *org)
{
    if (!org)
        return nullptr;
    Lock lock(m_mutex);
    bool created = false;
    EnsureDocument(&created);
    if (created)
        m_pDoc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement *orgInfo = TopElement(kOrgInfo);
    // An ID of 0 asks for a new number, which the caller finds in its record. With the counter at
    // 7 the group gets 7 and GlobalID is then stored as 8; a number given by the caller does not
    // move the counter.
    if (org->ID == 0)
        org->ID = m_nNextId++;
    const bool newOrgInfo = (orgInfo == nullptr);
    if (newOrgInfo)
        orgInfo = new TiXmlElement(kOrgInfo);
    TiXmlElement *parent = FindOrgNode(orgInfo, org->OrgID);
    auto *element = new TiXmlElement(kOrg);
    WriteOrg(element, *org);
    (parent ? parent : orgInfo)->LinkEndChild(element);
    // A new OrgInfo is linked only now; until then it belongs to no document, and the search above
    // simply finds it empty.
    if (newOrgInfo)
        m_pDoc->LinkEndChild(orgInfo);
    SetGlobalIdLocked(m_nNextId);
    m_bChanged = true;
    return element;
}

// Creates the first group, and returns null without a change when there is one already. The root
// keeps the numbers of a fresh ORG_INFO and takes none from the counter.
TiXmlElement *XMLDeviceInfo::AddRootOrg(const char *name)
{
    Lock lock(m_mutex);
    EnsureDocument(nullptr);
    TiXmlElement *orgInfo = TopElement(kOrgInfo);
    if (orgInfo && orgInfo->FirstChildElement(kOrg))
        return nullptr;
    // A missing or unusable file left the document empty, declaration included.
    if (!m_pDoc->FirstChild())
        m_pDoc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    if (!orgInfo) {
        orgInfo = new TiXmlElement(kOrgInfo);
        m_pDoc->LinkEndChild(orgInfo);
    }
    ORG_INFO root;
    StoreSetText(root.OrgName, name ? name : "");
    auto *element = new TiXmlElement(kOrg);
    WriteOrg(element, root);
    orgInfo->LinkEndChild(element);
    SetGlobalIdLocked(m_nNextId);
    m_bChanged = true;
    return element;
}

TiXmlElement *XMLDeviceInfo::UpdateOrg(const ORG_INFO &org)
{
    Lock lock(m_mutex);
    // Nested groups are found too: every group but the root is stored below its parent.
    TiXmlElement *element = FindOrgNode(TopElement(kOrgInfo), org.ID);
    if (!element)
        return nullptr;
    // Rewrites only the attributes: subgroups stay attached, and the element stays in its place in
    // the tree even when OrgID differs.
    WriteOrg(element, org);
    m_bChanged = true;
    return element;
}

void XMLDeviceInfo::CollectSubOrgsLocked(TiXmlElement *element, std::vector<ORG_INFO> *out,
                                         bool recursive)
{
    for (TiXmlElement *child = element->FirstChildElement(kOrg); child;
         child = child->NextSiblingElement(kOrg)) {
        ORG_INFO org;
        ReadOrg(child, &org);
        // A group is listed ahead of its own subgroups, and the starting group is not part of the
        // list.
        out->push_back(org);
        if (recursive)
            CollectSubOrgsLocked(child, out, true);
    }
}

int XMLDeviceInfo::CollectSubOrgs(int orgId, std::vector<ORG_INFO> *out, bool recursive)
{
    if (!out)
        return 0;
    Lock lock(m_mutex);
    if (TiXmlElement *element = FindOrgNode(TopElement(kOrgInfo), orgId))
        CollectSubOrgsLocked(element, out, recursive);
    return 0;
}

// Removes a group with all its subgroups, or with whole false only the subgroups. The devices of
// the group itself go in both cases, also when no group with this number is found.
int XMLDeviceInfo::RemoveOrg(int orgId, bool whole)
{
    Lock lock(m_mutex);
    TiXmlElement *orgInfo = TopElement(kOrgInfo);
    if (!orgInfo)
        return 0;
    std::vector<ORG_INFO> descendants;
    if (TiXmlElement *element = FindOrgNode(orgInfo, orgId)) {
        // Collected before the removal, which frees the elements; the numbers are needed
        // afterwards to find the devices of the subgroups.
        CollectSubOrgsLocked(element, &descendants, true);
        if (whole) {
            element->Parent()->RemoveChild(element);
        } else {
            // RemoveChild frees the element, so the loop asks for the first remaining child each
            // time and does not step on from a removed one.
            while (TiXmlElement *child = element->FirstChildElement(kOrg))
                element->RemoveChild(child);
        }
        // The cursor may point at a removed group, so a walk in progress ends here.
        m_pOrgCursor = nullptr;
    }
    RemoveDevicesOfOrgLocked(orgId);
    for (const ORG_INFO &org : descendants)
        RemoveDevicesOfOrgLocked(org.ID);
    m_bChanged = true;
    return 0;
}

namespace {

// The walks over the Org and Device records keep as cursor the element to read next, null once
// the walk is over. `read` fills the caller's record where one is given.
template <typename Record, typename Read>
int ReadFirstElement(TiXmlElement *parent, const char *name, TiXmlElement *&cursor, Record *out,
                     Read read)
{
    // A result of 0 says that an element was there, not that its record was complete: what the
    // read function returns is ignored.
    TiXmlElement *first = parent ? parent->FirstChildElement(name) : nullptr;
    if (!first) {
        cursor = nullptr;
        return -1;
    }
    if (out)
        read(first, out);
    // Stepping on before returning lets the caller remove the record it was just given without
    // breaking the walk.
    cursor = first->NextSiblingElement(name);
    return 0;
}

template <typename Record, typename Read>
int ReadNextElement(bool haveDocument, const char *name, TiXmlElement *&cursor, Record *out,
                    Read read)
{
    if (!haveDocument || !cursor)
        return -1;
    if (out)
        read(cursor, out);
    cursor = cursor->NextSiblingElement(name);
    return 0;
}

} // namespace

int XMLDeviceInfo::GetFirstOrg(ORG_INFO *org)
{
    Lock lock(m_mutex);
    // Walks only the groups directly below OrgInfo; CollectSubOrgs reaches the nested ones.
    // ReadOrg can be passed as it is because it needs no object, whereas ReadDevice depends on
    // m_bFullRecords and is wrapped in a lambda.
    return ReadFirstElement(TopElement(kOrgInfo), kOrg, m_pOrgCursor, org, &XMLDeviceInfo::ReadOrg);
}

int XMLDeviceInfo::GetNextOrg(ORG_INFO *org)
{
    Lock lock(m_mutex);
    return ReadNextElement(m_pDoc != nullptr, kOrg, m_pOrgCursor, org, &XMLDeviceInfo::ReadOrg);
}

// ---------------------------------------------------------------------------------------------
// Devices

TiXmlElement *XMLDeviceInfo::AddDevice(DEVICE_INFO *device)
{
    if (!device)
        return nullptr;
    Lock lock(m_mutex);
    bool created = false;
    EnsureDocument(&created);
    if (created) {
        m_pDoc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        // Linked ahead of DeviceInfo so that GlobalID comes first in a new file. When a document
        // already exists, SetGlobalIdLocked adds a missing one at the end.
        m_pDoc->LinkEndChild(new TiXmlElement(kGlobalId));
    }
    TiXmlElement *deviceInfo = TopElement(kDeviceInfo);
    // Works as in AddOrg: 0 draws the next number and hands it back in the caller's record.
    if (device->ID == 0)
        device->ID = m_nNextId++;
    if (!deviceInfo)
        deviceInfo = m_pDoc->LinkEndChild(new TiXmlElement(kDeviceInfo))->ToElement();
    auto *element = new TiXmlElement(kDevice);
    WriteDevice(element, *device);
    deviceInfo->LinkEndChild(element);
    SetGlobalIdLocked(m_nNextId);
    m_bChanged = true;
    return element;
}

TiXmlElement *XMLDeviceInfo::FindDeviceNodeLocked(long deviceId)
{
    TiXmlElement *deviceInfo = TopElement(kDeviceInfo);
    if (!deviceInfo)
        return nullptr;
    for (TiXmlElement *e = deviceInfo->FirstChildElement(kDevice); e;
         e = e->NextSiblingElement(kDevice)) {
        DEVICE_INFO d;
        // A device whose record does not read completely is no match, so it can be neither updated
        // nor removed by its number.
        if (ReadDevice(e, &d) == XML_OK && d.ID == deviceId)
            return e;
    }
    return nullptr;
}

// The lock ends with the call. The element stays valid only until it is removed or the document is
// cleared, loaded again or restored by ChangeAndSave.
TiXmlElement *XMLDeviceInfo::FindDeviceNode(long deviceId)
{
    Lock lock(m_mutex);
    return FindDeviceNodeLocked(deviceId);
}

TiXmlElement *XMLDeviceInfo::UpdateDevice(long deviceId, const DEVICE_INFO &device)
{
    Lock lock(m_mutex);
    TiXmlElement *element = FindDeviceNodeLocked(deviceId);
    if (!element)
        return nullptr;
    // The ID in the record is written too, so a record with another number renumbers the element
    // found under deviceId.
    WriteDevice(element, device);
    m_bChanged = true;
    // Written at once, without the tick count. If that fails, m_bChanged stays set and the saver
    // thread tries again later.
    SaveFileLocked();
    return element;
}

int XMLDeviceInfo::RemoveDevice(long deviceId)
{
    Lock lock(m_mutex);
    TiXmlElement *element = FindDeviceNodeLocked(deviceId);
    if (!element) {
        return -1;
    }
    // The cursor names the device to read next. If that one is removed, the walk goes on with its
    // successor: after device 5 was returned and 6 is removed, 7 follows.
    if (element == m_pDeviceCursor)
        m_pDeviceCursor = element->NextSiblingElement(kDevice);
    element->Parent()->RemoveChild(element);
    m_bChanged = true;
    return 0;
}

void XMLDeviceInfo::RemoveDevicesOfOrgLocked(int orgId)
{
    TiXmlElement *deviceInfo = TopElement(kDeviceInfo);
    if (!deviceInfo)
        return;
    TiXmlElement *e = deviceInfo->FirstChildElement(kDevice);
    while (e) {
        // Taken before the removal, which frees e together with its sibling links.
        TiXmlElement *next = e->NextSiblingElement(kDevice);
        DEVICE_INFO d;
        if (ReadDevice(e, &d) == XML_OK && d.OrgID == orgId) {
            if (e == m_pDeviceCursor)
                m_pDeviceCursor = next;
            deviceInfo->RemoveChild(e);
            m_bChanged = true;
        }
        e = next;
    }
}

void XMLDeviceInfo::RemoveDevicesOfOrg(int orgId)
{
    Lock lock(m_mutex);
    RemoveDevicesOfOrgLocked(orgId);
}

int XMLDeviceInfo::GetFirstDevice(DEVICE_INFO *device)
{
    Lock lock(m_mutex);
    return ReadFirstElement(TopElement(kDeviceInfo), kDevice, m_pDeviceCursor, device,
                            [this](TiXmlElement *e, DEVICE_INFO *d) { ReadDevice(e, d); });
}

int XMLDeviceInfo::GetNextDevice(DEVICE_INFO *device)
{
    Lock lock(m_mutex);
    return ReadNextElement(m_pDoc != nullptr, kDevice, m_pDeviceCursor, device,
                           [this](TiXmlElement *e, DEVICE_INFO *d) { ReadDevice(e, d); });
}

// Tests the devices that read completely and stops at the first hit. The lock is held while pred
// runs.
template <typename Pred> bool XMLDeviceInfo::AnyDevice(Pred pred)
{
    Lock lock(m_mutex);
    TiXmlElement *deviceInfo = TopElement(kDeviceInfo);
    if (!deviceInfo)
        return false;
    for (TiXmlElement *e = deviceInfo->FirstChildElement(kDevice); e;
         e = e->NextSiblingElement(kDevice)) {
        DEVICE_INFO d;
        if (ReadDevice(e, &d) == XML_OK && pred(d))
            return true;
    }
    return false;
}

bool XMLDeviceInfo::HasDeviceAddress(const char *address, int port)
{
    // A null address is compared as an empty text, so it matches a device stored without address
    // on this port. The comparison is exact, case included.
    const std::string wanted = address ? address : "";
    return AnyDevice(
        [&](const DEVICE_INFO &d) { return d.Port == port && StoreFieldText(d.Adress) == wanted; });
}

bool XMLDeviceInfo::HasDeviceMac(const char *mac)
{
    // Null and empty are the same question here: is there a device without a MAC?
    const std::string wanted = mac ? mac : "";
    return AnyDevice([&](const DEVICE_INFO &d) { return StoreFieldText(d.MAC) == wanted; });
}

bool XMLDeviceInfo::HasDeviceName(const char *name)
{
    const std::string wanted = name ? name : "";
    return AnyDevice([&](const DEVICE_INFO &d) { return StoreFieldText(d.DevName) == wanted; });
}

// Unlike HasDeviceAddress this ignores the port, so of several devices behind one address the
// first in the file is returned.
TiXmlElement *XMLDeviceInfo::FindDeviceNodeByAddress(const char *address)
{
    const std::string wanted = address ? address : "";
    Lock lock(m_mutex);
    TiXmlElement *deviceInfo = TopElement(kDeviceInfo);
    if (!deviceInfo)
        return nullptr;
    for (TiXmlElement *e = deviceInfo->FirstChildElement(kDevice); e;
         e = e->NextSiblingElement(kDevice)) {
        DEVICE_INFO d;
        if (ReadDevice(e, &d) == XML_OK && StoreFieldText(d.Adress) == wanted)
            return e;
    }
    return nullptr;
}

// Empties the document but keeps the path, the counter and the change flags. Nothing is written
// until a later save, and new records go on with the numbers that follow.
void XMLDeviceInfo::Clear()
{
    Lock lock(m_mutex);
    // An instance that never loaded gets an empty document here, so that the additions that
    // follow a Clear build a file without declaration.
    EnsureDocument(nullptr);
    m_pDoc->Clear();
    m_pDeviceCursor = nullptr;
    m_pOrgCursor = nullptr;
}
