// Loading the logged-in user's data into the store, the alarm-linkage store's file, and the
// save operations of the loaded file stores.
#include "store/DataCenter.h"

#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/PromptHook.h"
#include "app/SafeFile.h"
#include "store/KeptIds.h"
#include "store/StoreText.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Reads the administrator's data.xml in `folder` into `file`, every record with its full
// details. False when the folder is missing or the file cannot be read.
bool LoadAdminFile(XMLDeviceInfo &file, const QString &folder)
{
    if (!QDir(folder).exists())
        return false;
    file.SetFullRecords(true);
    return file.LoadFile((folder + QStringLiteral("/data.xml")).toUtf8().constData()) == 0;
}

} // namespace

QString CDataCenter::AdminFolder() const
{
    // A sibling of the user folder below ../User.
    return QDir::cleanPath(GetUserFolder() + QStringLiteral("/../") + AdminUserName());
}

void CDataCenter::LoadAll()
{
    // Only after a login has set the user: without one there is no folder to read from.
    if (GetUserFolder().isEmpty() || GetUserName().isEmpty())
        return;

    LoadGroups();
    LoadDevices();
    if (IsAdmin())
        AddMissingRootGroup();
    LoadAlarmLink();
    if (!m_UserDeviceFile.isRunning())
        m_UserDeviceFile.start(QThread::InheritPriority);
    LoadMonitorScheme();
    LoadWallDecoders();
    LoadUserList();
    LoadUserInfo();
    LoadBackupConfig();
    LoadSettings();
    if (!m_ProcessInfoDb.Open()) {
        CInitLanguage *language = CInitLanguage::GetInstance();
        ShowPrompt(PromptInfo, language->Translate(QStringLiteral("System.Prompt")),
                   language->Translate(QStringLiteral("System.Database Error")));
    }
    m_ProcessInfoDb.CreateTables();

    // Files found damaged on the way here (also before the login: the settings, the user
    // list) were kept aside; the user hears which, once.
    ShowDamageNotices();
    // Files loaded from now on (the pages' own files: the TV wall, the maps, the live-view
    // layout) are told about as they are loaded, on the GUI thread, once the loading code there
    // has returned.
    safefile::SetDamageNoticeListener([] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &CDataCenter::ShowDamageNotices, Qt::QueuedConnection);
    });
}

void CDataCenter::ShowDamageNotices()
{
    const std::vector<safefile::DamageNotice> damaged = safefile::TakeDamageNotices();
    if (!damaged.empty()) {
        CInitLanguage *language = CInitLanguage::GetInstance();
        ShowPrompt(PromptInfo, language->Translate(QStringLiteral("System.Prompt")),
                   safefile::DescribeDamageNotices(damaged));
    }
}

void CDataCenter::LoadSubGroupsOf(XMLDeviceInfo *file, std::map<int, ORG_INFO> *groups,
                                  bool lockStore, int parentId, std::vector<int> *children,
                                  std::vector<int> *visited)
{
    std::vector<ORG_INFO> subs;
    file->CollectSubOrgs(parentId, &subs, false);
    for (ORG_INFO &org : subs) {
        // A hand-edited file may repeat an id along a branch; following it again would never end.
        if (std::find(visited->begin(), visited->end(), org.ID) != visited->end())
            continue;
        visited->push_back(org.ID);
        LoadSubGroupsOf(file, groups, lockStore, org.ID, &org.Children, visited);
        if (lockStore) {
            std::lock_guard lock(m_StoreLock);
            (*groups)[org.ID] = org;
        } else {
            (*groups)[org.ID] = org;
        }
        if (children)
            children->push_back(org.ID);
    }
}

void CDataCenter::LoadSubGroups(int parentId, std::vector<int> *children)
{
    std::vector<int> visited{parentId};
    LoadSubGroupsOf(&m_UserDeviceFile, &m_mapOrg, true, parentId, children, &visited);
}

void CDataCenter::LoadAdminSubGroups(int parentId, std::vector<int> *children)
{
    std::vector<int> visited{parentId};
    LoadSubGroupsOf(&m_AdminDeviceFile, &m_mapAdminOrg, false, parentId, children, &visited);
}

void CDataCenter::LoadAdminGroups()
{
    m_mapAdminOrg.clear();
    if (!LoadAdminFile(m_AdminDeviceFile, AdminFolder()))
        return;
    ORG_INFO root;
    if (m_AdminDeviceFile.GetFirstOrg(&root) != 0)
        return;
    LoadAdminSubGroups(root.ID, &root.Children);
    m_mapAdminOrg[root.ID] = root;
}

void CDataCenter::LoadAdminDevices()
{
    m_mapAdminDevice.clear();
    if (!LoadAdminFile(m_AdminDeviceFile, AdminFolder()))
        return;
    DEVICE_INFO device;
    for (int r = m_AdminDeviceFile.GetFirstDevice(&device); r == 0;
         r = m_AdminDeviceFile.GetNextDevice(&device)) {
        m_mapAdminDevice.emplace(device.ID, device);
        device.Clear();
    }
}

void CDataCenter::LoadGroups()
{
    const bool admin = IsAdmin();
    if (!admin)
        LoadAdminGroups();
    m_UserDeviceFile.SetFullRecords(admin);
    if (m_UserDeviceFile.LoadFile(UserFilePath("/data.xml").toUtf8().constData()) != 0)
        return;
    if (admin) {
        ORG_INFO root;
        if (m_UserDeviceFile.GetFirstOrg(&root) != 0)
            return;
        LoadSubGroups(root.ID, &root.Children);
        std::lock_guard lock(m_StoreLock);
        m_mapOrg[root.ID] = root;
    } else {
        // Another user's tree is always the administrator's.
        std::lock_guard lock(m_StoreLock);
        m_mapOrg = m_mapAdminOrg;
    }
}

void CDataCenter::LoadDevices()
{
    const bool admin = IsAdmin();
    if (!admin)
        LoadAdminDevices();
    m_UserDeviceFile.SetFullRecords(admin);
    std::vector<long> missing;
    if (m_UserDeviceFile.LoadFile(UserFilePath("/data.xml").toUtf8().constData()) == 0) {
        DEVICE_INFO device;
        for (int r = m_UserDeviceFile.GetFirstDevice(&device); r == 0;
             r = m_UserDeviceFile.GetNextDevice(&device)) {
            DEVICE_INFO *record = nullptr;
            if (admin) {
                record = new DEVICE_INFO(device);
            } else {
                // The user's file holds ids only; the record is the administrator's.
                auto it = m_mapAdminDevice.find(device.ID);
                if (it == m_mapAdminDevice.end())
                    missing.push_back(device.ID);
                else
                    record = new DEVICE_INFO(it->second);
            }
            device.Clear();
            if (!record)
                continue;
            record->UseCount = 1;
            std::lock_guard lock(m_StoreLock);
            // The first record read under an id stays (also when the store is loaded again).
            if (!m_mapDevice.emplace(record->ID, record).second)
                delete record;
        }
    }
    // The file's next id sets the counter that new devices and groups draw from; it never
    // stays at or below an id in use (a file edited by hand, or one whose GlobalID fell behind),
    // nor at or below an id that any user's kept files still name (the administrator's and the
    // other users' device lists, monitor schemes, alarm links, storage plans, user records, maps,
    // TV walls, and the kept and damaged copies of each), also when this file was lost.
    int nextId = 0;
    m_UserDeviceFile.GetGlobalId(&nextId);
    int highest = m_UserDeviceFile.HighestId();
    if (!admin) {
        int adminNext = 0;
        if (m_AdminDeviceFile.GetGlobalId(&adminNext) == 0)
            highest = std::max(highest, adminNext - 1);
        highest = std::max(highest, m_AdminDeviceFile.HighestId());
    }
    highest = std::max(
        highest, keptids::HighestNamedId(QDir::cleanPath(GetUserFolder() + QStringLiteral("/.."))));
    if (highest < INT_MAX)
        m_UserDeviceFile.RaiseNextId(highest + 1);
    if (!admin) {
        // Devices the administrator no longer has leave the user's list; the saver writes it.
        for (long id : missing)
            m_UserDeviceFile.RemoveDevice(id);
    }
}

void CDataCenter::AddMissingRootGroup()
{
    // Every group and device is added below a group, so a tree without its root takes nothing:
    // a device file that is missing or was kept aside as damaged with no last good copy starts
    // like a new installation's, with the root group, written at once for the next start.
    {
        std::lock_guard lock(m_StoreLock);
        if (!m_mapOrg.empty())
            return;
    }
    if (!m_UserDeviceFile.AddRootOrg("Root"))
        return;
    ORG_INFO root;
    StoreSetText(root.OrgName, "Root");
    {
        std::lock_guard lock(m_StoreLock);
        m_mapOrg[root.ID] = root;
    }
    if (m_UserDeviceFile.SaveFile() != 0)
        qCWarning(lcStore) << "the device file with a new root group could not be written";
}

int CDataCenter::LoadAlarmLink()
{
    m_AlarmLinkConfig.LoadFile(UserFilePath("/alarmlink.xml").toUtf8().constData());
    return 0;
}

int CDataCenter::SaveAlarmLink()
{
    // The alarm-linkage pages report a failed write, so its result goes back to them.
    return m_AlarmLinkConfig.SaveFile(UserFilePath("/alarmlink.xml").toUtf8().constData());
}

int CDataCenter::SaveDeviceFile()
{
    return m_UserDeviceFile.SaveFile();
}

bool CDataCenter::HasAlarmLinkEntry(uint32_t devId, int channel, int channelType)
{
    return m_AlarmLinkConfig.HasEntry(devId, static_cast<int16_t>(channel),
                                      static_cast<int16_t>(channelType));
}
