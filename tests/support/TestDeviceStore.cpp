/*
 * Builds a throw-away device store around the CDataCenter singleton, whose files lie in a
 * temporary folder. Open comes first: it loads the device file and adds the root group, under
 * which AddAt and AddOnline place their devices. The static helpers go straight to the singleton,
 * not through m_store, so they work on whichever instance is current.
 */
#include "TestDeviceStore.h"

bool TestDeviceStore::Open(bool fullRecords)
{
    // Lets Open be called again: the earlier instance and folder go first, so no devices carry
    // over.
    Close();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;
    m_store = CDataCenter::GetInstance();
    if (fullRecords)
        m_store->GetUserDeviceFile()->SetFullRecords(true);
    m_store->GetUserDeviceFile()->LoadFile(
        m_dir->filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    qstrncpy(root.OrgName, "root", sizeof root.OrgName);
    m_root = m_store->AddGroup(&root);
    EditStorage([this](STORAGE_SETTINGS &s) {
        s.picturePath = m_dir->filePath(QStringLiteral("pictures"));
        s.manualRecordPath = RecordDir();
        // As the user's own settings give it: downloads, and pictures fetched to be shown.
        s.deviceRecordPath = m_dir->filePath(QStringLiteral("DeviceRecord"));
        s.manualPackInterval = 0;
        s.captureFormat = 0;
        s.overwriteManual = false;
    });
    return m_root > 0;
}

void TestDeviceStore::Close()
{
    if (!m_dir)
        return;
    // The store is released while its folder still exists; resetting m_dir afterwards deletes the
    // folder with its contents.
    CDataCenter::ReleaseInstance();
    m_store = nullptr;
    m_dir.reset();
    m_root = 0;
}

DEVICE_INFO TestDeviceStore::Record(int orgId, const char *address, int port, int fac,
                                    int loginType, const char *mac)
{
    DEVICE_INFO d;
    d.OrgID = orgId;
    d.bIp = loginType;
    d.Port = port;
    d.DevFac = fac;
    qstrncpy(d.DevName, address, sizeof d.DevName);
    qstrncpy(d.Adress, address, sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    qstrncpy(d.MAC, mac, sizeof d.MAC);
    return d;
}

long TestDeviceStore::Add(DEVICE_INFO device)
{
    // Before Open and after Close there is no store, and the result is 0.
    return m_store ? m_store->AddDevice(&device) : 0;
}

long TestDeviceStore::AddAt(const char *name, int port, int fac)
{
    DEVICE_INFO d = Record(m_root, "127.0.0.1", port, fac);
    qstrncpy(d.DevName, name, sizeof d.DevName);
    return Add(d);
}

long TestDeviceStore::AddOnline(const char *name, int fac, int loginHandle)
{
    // Gives each online device its own port: the first gets 9000, the second 9001. Close does not
    // reset the counter.
    DEVICE_INFO d = Record(m_root, "127.0.0.1", 9000 + (m_nextPort++), fac);
    qstrncpy(d.DevName, name, sizeof d.DevName);
    d.LoginHandle = loginHandle;
    d.TotalChannel = 64;
    const long id = Add(d);
    if (id > 0)
        m_store->SetDeviceState(id, DEVICE_STATE_ONLINE);
    return id;
}

DEVICE_INFO TestDeviceStore::Copy(long id)
{
    DEVICE_INFO d;
    CDataCenter::GetInstance()->CopyDeviceInfo(id, &d);
    return d;
}

int TestDeviceStore::LoginHandle(long id)
{
    return Copy(id).LoginHandle;
}

void TestDeviceStore::SetLoginHandle(long id, int handle)
{
    // Starts from the whole stored record, so that the update changes the handle and keeps the
    // other copied fields.
    DEVICE_INFO d = Copy(id);
    d.LoginHandle = handle;
    CDataCenter::GetInstance()->UpdateDevice(id, &d);
}

int TestDeviceStore::State(long id)
{
    return CDataCenter::GetInstance()->GetDeviceState(id);
}

STORAGE_SETTINGS TestDeviceStore::Storage()
{
    return CDataCenter::GetInstance()->GetSystemSettings().storage;
}

void TestDeviceStore::EditStorage(const std::function<void(STORAGE_SETTINGS &)> &edit)
{
    CDataCenter::GetInstance()->EditSystemSettings([&](SYSTEM_SETTINGS &s) { edit(s.storage); });
}
