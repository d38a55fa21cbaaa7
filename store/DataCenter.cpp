/*
 * Keeps the client's devices and groups in memory in step with the user's data.xml and hands
 * devices out as counted records. Look-ups raise a record's use count under the store lock, so a
 * record can outlive its removal from the map. Adding or updating a device holds that lock across
 * the file save and the map change, while deleting one saves first and locks afterwards. Deleting
 * a group walks down its tree and drops the devices with their runtime data. Device walks keep
 * their position per thread, group walks in the store itself.
 */
#include "store/DataCenter.h"

#include "store/StoreMaps.h"
#include "store/StoreText.h"
#include "app/PlayWndInfo.h"
#include "app/SafeFile.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

using StoreLock = std::lock_guard<std::recursive_mutex>;

// Written under g_instanceMutex but read without it, so the pointer is stored with release order
// and loaded with acquire order: a thread that sees it also sees the constructed store.
std::atomic<CDataCenter *> g_instance{nullptr};
QMutex g_instanceMutex;

std::string AddressKey(const DEVICE_INFO &d)
{
    return StoreFieldText(d.Adress) + ":" + std::to_string(d.Port);
}

// A walk's `take` for devices: the caller is handed a reference of its own.
auto AddRefInto(DEVICE_INFO **info)
{
    // Runs inside the cursor step, while the caller holds the store lock, so the use is counted
    // before another thread can remove the device. It keeps the caller's pointer and must not
    // outlive that variable.
    return [info](DEVICE_INFO *entry) {
        AddRefDeviceInfo(entry);
        *info = entry;
    };
}

// IP and domain logins share one unique key, address and port; serial and cloud id logins are told
// apart by one field each.
bool IsAddressLogin(int bIp)
{
    return bIp == LOGIN_TYPE_IP || bIp == LOGIN_TYPE_DOMAIN;
}

// The video windows' look-up of a shown device's name (they sit below the store).
bool LookupDeviceName(int deviceId, QString *name)
{
    // Reads the pointer directly instead of calling GetInstance, so that asking for a title never
    // creates a store. Without a store the look-up answers false.
    CDataCenter *store = g_instance.load(std::memory_order_acquire);
    const CDeviceRef info = store ? store->GetDevice(deviceId) : CDeviceRef();
    if (!info)
        return false;
    // The name may be edited on another thread while we read it.
    CDeviceInfoLocker lock(store);
    *name = QString::fromUtf8(info->DevName,
                              static_cast<int>(strnlen(info->DevName, sizeof(info->DevName))));
    if (name->isEmpty())
        *name = QString::fromUtf8(info->Adress,
                                  static_cast<int>(strnlen(info->Adress, sizeof(info->Adress))));
    return true;
}

} // namespace

// The first load spares later callers the mutex. Threads that arrive together before the store
// exists queue on the mutex, and the second test lets just one of them create it.
CDataCenter *CDataCenter::GetInstance()
{
    CDataCenter *store = g_instance.load(std::memory_order_acquire);
    if (store)
        return store;
    QMutexLocker lock(&g_instanceMutex);
    // Relaxed order is enough here because the mutex already orders this load after the creating
    // thread's store.
    store = g_instance.load(std::memory_order_relaxed);
    if (!store) {
        store = new CDataCenter;
        g_instance.store(store, std::memory_order_release);
        // Registered after the pointer is published, since the look-up finds the store through
        // g_instance.
        CPlayWndInfo::SetDeviceNameLookup(&LookupDeviceName);
    }
    return store;
}

void CDataCenter::ReleaseInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    // The pointer is emptied before the destructor runs, so a name look-up that starts meanwhile
    // finds no store. Pointers fetched earlier must no longer be in use.
    CDataCenter *store = g_instance.exchange(nullptr);
    delete store;
}

namespace {

// The device walk of one thread: the store it walks (by serial, so that a walk of a store that
// was released never goes on in a new one) and the key the cursor stands on.
struct DeviceWalk
{
    // Serials start at 1, so 0 stands for a thread that has begun no walk. If a thread walked
    // store 1 and that store was released, its next step in store 2 compares 1 with 2 and ends.
    unsigned long long store = 0;
    long cursor = 0;
    bool valid = false;
};
thread_local DeviceWalk t_deviceWalk;
std::atomic<unsigned long long> g_walkSerials{0};

} // namespace

CDataCenter::CDataCenter() : m_nWalkSerial(++g_walkSerials)
{}

CDataCenter::~CDataCenter()
{
    // The listener and both device files are shut down before the maps are emptied.
    safefile::SetDamageNoticeListener(nullptr);
    m_UserDeviceFile.Stop();
    m_AdminDeviceFile.Stop();
    ClearAllPtzPresets();
    ClearAllPtzCruises();
    // The store's own use of every device record; holders that still have one keep it valid.
    for (auto &entry : m_mapDevice)
        ::ReleaseDeviceInfo(entry.second);
    m_mapDevice.clear();
}

// ---------------------------------------------------------------------------------------------
// Device lookups

DEVICE_INFO *CDataCenter::GetDeviceInfo(long deviceId)
{
    StoreLock lock(m_StoreLock);
    auto it = m_mapDevice.find(deviceId);
    if (it == m_mapDevice.end())
        return nullptr;
    AddRefDeviceInfo(it->second);
    return it->second;
}

// The caller holds the store lock. The map is walked in ascending id order, so of several matching
// devices the one with the lowest id is returned, with its use count raised. The match is a plain
// function pointer, which is why the lambdas capture nothing and get the key as an argument.
DEVICE_INFO *CDataCenter::FindDeviceLocked(bool (*match)(const DEVICE_INFO &, const std::string &),
                                           const std::string &key)
{
    for (auto &entry : m_mapDevice) {
        if (match(*entry.second, key)) {
            AddRefDeviceInfo(entry.second);
            return entry.second;
        }
    }
    return nullptr;
}

DEVICE_INFO *CDataCenter::GetDeviceInfoByAddress(const char *addressAndPort)
{
    const std::string key = addressAndPort ? addressAndPort : "";
    StoreLock lock(m_StoreLock);
    return FindDeviceLocked(
        [](const DEVICE_INFO &d, const std::string &k) { return AddressKey(d) == k; }, key);
}

DEVICE_INFO *CDataCenter::GetDeviceInfoByLoginHandle(int loginHandle)
{
    StoreLock lock(m_StoreLock);
    for (auto &entry : m_mapDevice) {
        // The handle is an int, so this look-up has its own loop instead of the text match. When
        // several records carry the same handle, the lowest id wins.
        if (entry.second->LoginHandle == loginHandle) {
            AddRefDeviceInfo(entry.second);
            return entry.second;
        }
    }
    return nullptr;
}

DEVICE_INFO *CDataCenter::GetDeviceInfoBySerialNo(const char *serialNo)
{
    // Serial numbers and cloud ids are compared on their first 32 bytes.
    const std::string key = std::string(serialNo ? serialNo : "").substr(0, 32);
    StoreLock lock(m_StoreLock);
    return FindDeviceLocked(
        [](const DEVICE_INFO &d, const std::string &k) {
            return d.bIp == LOGIN_TYPE_SERIAL && StoreFieldText(d.MAC) == k;
        },
        key);
}

DEVICE_INFO *CDataCenter::GetDeviceInfoByCloudId(const char *cloudId)
{
    const std::string key = std::string(cloudId ? cloudId : "").substr(0, 32);
    StoreLock lock(m_StoreLock);
    return FindDeviceLocked(
        [](const DEVICE_INFO &d, const std::string &k) {
            return d.bIp == LOGIN_TYPE_CLOUD_ID && StoreFieldText(d.Adress) == k;
        },
        key);
}

DEVICE_INFO *CDataCenter::GetFirstDeviceInfo()
{
    DeviceWalk &walk = t_deviceWalk;
    // Ties this thread's cursor to this store; GetNextDeviceInfo refuses to go on from a cursor
    // set by another one.
    walk.store = m_nWalkSerial;
    StoreLock lock(m_StoreLock);
    DEVICE_INFO *info = nullptr;
    StoreCursorFirst(m_mapDevice, walk.cursor, walk.valid, AddRefInto(&info));
    return info;
}

DEVICE_INFO *CDataCenter::GetNextDeviceInfo()
{
    DeviceWalk &walk = t_deviceWalk;
    if (walk.store != m_nWalkSerial)
        return nullptr; // this thread began no walk of this store
    StoreLock lock(m_StoreLock);
    // The cursor names a key; a device deleted meanwhile is skipped rather than followed.
    DEVICE_INFO *info = nullptr;
    StoreCursorNext(m_mapDevice, walk.cursor, walk.valid, AddRefInto(&info));
    return info;
}

bool CDataCenter::CopyDeviceInfo(long deviceId, DEVICE_INFO *out)
{
    if (!out)
        return false;
    StoreLock lock(m_StoreLock);
    auto it = m_mapDevice.find(deviceId);
    if (it == m_mapDevice.end())
        return false;
    out->Assign(*it->second);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Adding, changing, comparing and deleting devices

int CDataCenter::AddDevice(DEVICE_INFO *info)
{
    if (!info)
        return -1;
    // The whole addition holds the store lock, so that two threads adding the same device
    // cannot both pass the file's duplicate test, and no one sees the device before it is on
    // disk.
    StoreLock lock(m_StoreLock);
    // GetGroup takes the store lock again, which works because the lock is recursive.
    ORG_INFO group;
    if (GetGroup(info->OrgID, &group) != 0)
        return -1;
    // Serial logins are looked up by the MAC field, and the other login types by address and port.
    const bool exists =
        info->bIp == LOGIN_TYPE_SERIAL
            ? m_UserDeviceFile.HasDeviceMac(StoreFieldText(info->MAC).c_str())
            : m_UserDeviceFile.HasDeviceAddress(StoreFieldText(info->Adress).c_str(), info->Port);
    if (exists)
        return 0;
    // The file works on a scratch copy, so the caller's record keeps its old id when the save
    // fails.
    DEVICE_INFO copy(*info);
    const int saved = m_UserDeviceFile.ChangeAndSave(
        [&] { return m_UserDeviceFile.AddDevice(&copy) != nullptr; });
    if (saved == XMLDeviceInfo::NOT_CHANGED)
        return static_cast<int>(copy.ID);
    if (saved != XMLDeviceInfo::XML_OK)
        return DEVICE_FILE_NOT_SAVED;
    // Set before the stored record is built from info, so that the caller's record, the stored
    // record and the map key carry the same id.
    info->ID = copy.ID;
    auto *stored = new DEVICE_INFO(*info);
    // This one use belongs to the store, whatever count the copied record had. Deleting the device
    // or destroying the store gives it back.
    stored->UseCount = 1;
    auto old = m_mapDevice.find(stored->ID);
    if (old != m_mapDevice.end()) {
        // An id the file handed out twice (a file edited by hand): the new record wins,
        // the old one is given back rather than lost.
        ::ReleaseDeviceInfo(old->second);
        old->second = stored;
    } else {
        m_mapDevice.emplace(stored->ID, stored);
    }
    return static_cast<int>(copy.ID);
}

int CDataCenter::UpdateDevice(long deviceId, DEVICE_INFO *info)
{
    if (!info)
        return -1;
    // The record keeps the id it is stored under, whatever id the caller's copy carries: the
    // map key and the file element must go on naming the same device.
    DEVICE_INFO record(*info);
    record.ID = deviceId;
    // Checking the unique key, writing the file and overwriting the record happen under one
    // hold of the store lock, so that two updates cannot both claim the same key and the record
    // changes only once the file has it.
    StoreLock lock(m_StoreLock);
    // Which key is tested depends on the login type, and another type is saved without a test. The
    // look-ups take the recursive store lock again. Finding the device itself is no conflict, so
    // saving device 7 with its address unchanged passes.
    bool conflict = false;
    if (IsAddressLogin(record.bIp)) {
        const CDeviceRef found = GetDeviceByAddress(AddressKey(record).c_str());
        conflict = found && found->ID != deviceId && IsAddressLogin(found->bIp);
    } else if (record.bIp == LOGIN_TYPE_SERIAL) {
        const CDeviceRef found = GetDeviceBySerialNo(StoreFieldText(record.MAC).c_str());
        conflict = found && found->ID != deviceId;
    } else if (record.bIp == LOGIN_TYPE_CLOUD_ID) {
        const CDeviceRef found = GetDeviceByCloudId(StoreFieldText(record.Adress).c_str());
        conflict = found && found->ID != deviceId;
    }
    if (conflict)
        return -1;
    const int saved = m_UserDeviceFile.ChangeAndSave([&] {
        TiXmlElement *element = m_UserDeviceFile.FindDeviceNode(deviceId);
        return element && m_UserDeviceFile.WriteDevice(element, record) == XMLDeviceInfo::XML_OK;
    });
    if (saved != XMLDeviceInfo::XML_OK && saved != XMLDeviceInfo::NOT_CHANGED)
        return DEVICE_FILE_NOT_SAVED;
    auto it = m_mapDevice.find(deviceId);
    // The record is overwritten in place, not replaced, so holders of a guard see the new values
    // through the same pointer. That is why they need the store lock to read several fields
    // together.
    if (it != m_mapDevice.end())
        it->second->Assign(record);
    return 0;
}

// The later test wins: a changed password alone gives 1, but a changed password together with a
// changed DevFac gives 2. Address, port or MAC are compared just as far as the new record's login
// type uses them.
int CDataCenter::CompareDeviceInfo(const DEVICE_INFO &newInfo, const DEVICE_INFO &stored)
{
    int result = 0;
    if (newInfo.bIp != stored.bIp)
        result = 1;
    if (IsAddressLogin(newInfo.bIp)) {
        if (StoreFieldText(newInfo.Adress) != StoreFieldText(stored.Adress) ||
            newInfo.Port != stored.Port)
            result = 1;
    } else if (newInfo.bIp == LOGIN_TYPE_SERIAL) {
        if (StoreFieldText(newInfo.MAC) != StoreFieldText(stored.MAC))
            result = 1;
    } else if (newInfo.bIp == LOGIN_TYPE_CLOUD_ID) {
        if (StoreFieldText(newInfo.Adress) != StoreFieldText(stored.Adress))
            result = 1;
    }
    if (StoreFieldText(newInfo.UserName) != StoreFieldText(stored.UserName) ||
        StoreFieldText(newInfo.PassWord) != StoreFieldText(stored.PassWord))
        result = 1;
    if (newInfo.DevFac != stored.DevFac)
        result = 2;
    return result;
}

int CDataCenter::DeleteDevice(long deviceId)
{
    // The file first: a device that cannot be removed from it stays in the store too.
    const int saved = m_UserDeviceFile.ChangeAndSave(
        [&] { return m_UserDeviceFile.RemoveDevice(deviceId) == XMLDeviceInfo::XML_OK; });
    if (saved != XMLDeviceInfo::XML_OK && saved != XMLDeviceInfo::NOT_CHANGED)
        return DEVICE_FILE_NOT_SAVED;
    {
        StoreLock lock(m_StoreLock);
        auto it = m_mapDevice.find(deviceId);
        if (it != m_mapDevice.end()) {
            // The entry leaves the map before the store's use is given back, so no look-up can
            // find a record that may already be gone.
            DEVICE_INFO *info = it->second;
            m_mapDevice.erase(it);
            ::ReleaseDeviceInfo(info);
        }
    }
    // Runs after the store lock's scope has ended, and also for an id the store did not hold,
    // which clears leftover runtime data.
    ClearDeviceRuntimeData(deviceId);
    return 0;
}

void CDataCenter::SaveDeviceInfo(long deviceId)
{
    DEVICE_INFO copy;
    if (!CopyDeviceInfo(deviceId, &copy))
        return;
    m_UserDeviceFile.UpdateDevice(deviceId, copy);
}

// Appends to ids in ascending order without clearing it first. A null ids just asks whether the
// group has a device: 0 if so, -1 if not.
int CDataCenter::GetDeviceIdsOfGroup(int orgId, std::vector<long> *ids)
{
    StoreLock lock(m_StoreLock);
    bool found = false;
    for (const auto &entry : m_mapDevice) {
        if (entry.second->OrgID == orgId) {
            if (ids)
                ids->push_back(entry.first);
            found = true;
        }
    }
    return found ? 0 : -1;
}

// Changes memory only. A caller that wants the devices out of data.xml too must see to the file
// first, as DeleteGroup does with inFile.
int CDataCenter::DeleteDevicesOfGroup(int orgId)
{
    StoreLock lock(m_StoreLock);
    for (auto it = m_mapDevice.begin(); it != m_mapDevice.end();) {
        if (it->second->OrgID == orgId) {
            // The id is copied before the erase because the iterator is invalid afterwards, and
            // the runtime data still has to be cleared by that id.
            const long id = it->first;
            DEVICE_INFO *info = it->second;
            it = m_mapDevice.erase(it);
            ::ReleaseDeviceInfo(info);
            ClearDeviceRuntimeData(id);
        } else {
            ++it;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Device states

int CDataCenter::GetDeviceState(long deviceId)
{
    QMutexLocker lock(&m_StateMutex);
    auto it = m_mapDeviceState.find(deviceId);
    // A device without an entry counts as logged out, and asking does not create one.
    return it == m_mapDeviceState.end() ? DEVICE_STATE_LOGGED_OUT : it->second;
}

void CDataCenter::SetDeviceState(long deviceId, int state)
{
    QMutexLocker lock(&m_StateMutex);
    m_mapDeviceState[deviceId] = state;
}

void CDataCenter::RemoveDeviceState(long deviceId)
{
    QMutexLocker lock(&m_StateMutex);
    m_mapDeviceState.erase(deviceId);
}

// ---------------------------------------------------------------------------------------------
// Groups

int CDataCenter::GetGroup(int orgId, ORG_INFO *out)
{
    StoreLock lock(m_StoreLock);
    return StoreCopyEntry(m_mapOrg, orgId, out) ? 0 : -1;
}

int CDataCenter::GetFirstGroup(ORG_INFO *out)
{
    StoreLock lock(m_StoreLock);
    // The cursor belongs to the store, not to the thread, so starting a second group walk moves
    // the first one as well.
    return StoreCursorFirst(m_mapOrg, m_nGroupCursor, m_bGroupCursorValid, StoreCopyTo(out)) ? 0
                                                                                             : -1;
}

int CDataCenter::GetNextGroup(ORG_INFO *out)
{
    StoreLock lock(m_StoreLock);
    return StoreCursorNext(m_mapOrg, m_nGroupCursor, m_bGroupCursorValid, StoreCopyTo(out)) ? 0
                                                                                            : -1;
}

// An exact, case-sensitive comparison over the groups in memory; null is treated as an empty name.
int CDataCenter::HasGroupName(const char *name)
{
    const std::string wanted = name ? name : "";
    StoreLock lock(m_StoreLock);
    for (const auto &entry : m_mapOrg) {
        if (StoreFieldText(entry.second.OrgName) == wanted)
            return 1;
    }
    return 0;
}

int CDataCenter::AddGroup(ORG_INFO *org)
{
    if (!org)
        return -1;
    StoreLock lock(m_StoreLock);
    ORG_INFO added(*org);
    const int saved =
        m_UserDeviceFile.ChangeAndSave([&] { return m_UserDeviceFile.AddOrg(&added) != nullptr; });
    if (saved == XMLDeviceInfo::NOT_CHANGED)
        return -1;
    if (saved != XMLDeviceInfo::XML_OK)
        return DEVICE_FILE_NOT_SAVED;
    *org = added;
    // A group's OrgID is its parent's id, whereas a device's OrgID is the group it sits in. Group
    // 5 with OrgID 2 is added to the Children of group 2. A group that names itself as parent,
    // such as 0 with 0, is not linked, or it would be its own child.
    if (org->OrgID != org->ID) {
        auto parent = m_mapOrg.find(org->OrgID);
        if (parent != m_mapOrg.end())
            parent->second.Children.push_back(org->ID);
    }
    m_mapOrg[org->ID] = *org;
    return org->ID;
}

int CDataCenter::UpdateGroup(ORG_INFO org)
{
    StoreLock lock(m_StoreLock);
    auto it = m_mapOrg.find(org.ID);
    if (it == m_mapOrg.end())
        return 0;
    ORG_INFO &stored = it->second;
    // Only the name is taken from the caller's copy; the stored parent and children stay as they
    // are. An unchanged name writes nothing.
    const bool renamed = StoreFieldText(stored.OrgName) != StoreFieldText(org.OrgName);
    if (renamed)
        StoreSetText(stored.OrgName, StoreFieldText(org.OrgName).c_str());
    if (renamed)
        m_UserDeviceFile.UpdateOrg(stored);
    return 0;
}

int CDataCenter::DeleteGroup(int orgId, bool inFile)
{
    StoreLock lock(m_StoreLock);
    if (inFile) {
        // The group leaves memory only once the file no longer has it.
        const int saved = m_UserDeviceFile.ChangeAndSave(
            [&] { return m_UserDeviceFile.RemoveOrg(orgId, orgId != 0) == XMLDeviceInfo::XML_OK; });
        if (saved != XMLDeviceInfo::XML_OK && saved != XMLDeviceInfo::NOT_CHANGED)
            return DEVICE_FILE_NOT_SAVED;
    }
    std::vector<int> visited;
    DeleteGroupLocked(orgId, &visited);
    return 0;
}

// The caller holds the store lock. Subgroups go before their parent. If 0 has children 1 and 2,
// and 2 has child 3, the devices and entries of 1, 3 and 2 go in that order, then the devices of
// 0. Group 0 itself stays in the map.
int CDataCenter::DeleteGroupLocked(int orgId, std::vector<int> *visited)
{
    // A group listed twice in the tree (a hand-edited file) is visited once.
    if (std::find(visited->begin(), visited->end(), orgId) != visited->end())
        return 0;
    visited->push_back(orgId);
    auto it = m_mapOrg.find(orgId);
    if (it == m_mapOrg.end())
        return 0;
    // A copy, because the recursion erases entries from the map that holds this list.
    const std::vector<int> children = it->second.Children;
    for (int child : children)
        DeleteGroupLocked(child, visited);
    DeleteDevicesOfGroup(orgId);
    if (orgId != 0)
        m_mapOrg.erase(orgId);
    return 0;
}

int CDataCenter::GetGroupDeviceList(int orgId, std::vector<GROUP_DEVICE_ITEM> *list)
{
    StoreLock lock(m_StoreLock);
    // Tells an unknown group (-1) from a known one without devices, which gives 0 and adds nothing
    // to the list.
    if (m_mapOrg.find(orgId) == m_mapOrg.end())
        return -1;
    std::vector<int> visited;
    GetGroupDeviceListLocked(orgId, list, &visited);
    return 0;
}

// The caller holds the store lock. A group's own devices are appended in id order, followed by
// those of its subgroups, depth first. As in the deletion, visited stops a group that is listed
// twice or in a circle.
void CDataCenter::GetGroupDeviceListLocked(int orgId, std::vector<GROUP_DEVICE_ITEM> *list,
                                           std::vector<int> *visited)
{
    if (std::find(visited->begin(), visited->end(), orgId) != visited->end())
        return;
    visited->push_back(orgId);
    auto it = m_mapOrg.find(orgId);
    if (it == m_mapOrg.end())
        return;
    for (const auto &entry : m_mapDevice) {
        const DEVICE_INFO *d = entry.second;
        if (d->OrgID != orgId)
            continue;
        GROUP_DEVICE_ITEM item;
        item.DevID = static_cast<int>(entry.first);
        item.OrgID = orgId;
        item.LoginHandle = d->LoginHandle;
        item.DevFac = d->DevFac;
        // Takes the state mutex while the store lock is held. Code that holds the state mutex must
        // therefore never wait for the store lock, or the two threads could block each other.
        item.State = GetDeviceState(entry.first);
        if (list)
            list->push_back(item);
    }
    const std::vector<int> children = it->second.Children;
    for (int child : children)
        GetGroupDeviceListLocked(child, list, visited);
}
