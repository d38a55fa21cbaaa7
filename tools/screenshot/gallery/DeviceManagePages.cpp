// The device management page (group tree and device list), the device record editor and the
// group manager, on a device file of their own (the program tree's files stay untouched).
#include "GalleryRegistry.h"

#include "devicemgmt/DeviceInfoPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/GroupManagerWidget.h"
#include "store/DataCenter.h"

#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

struct DemoStore
{
    QTemporaryDir dir;
    int rootId = 0;
    int yard = 0;
    long recorder = 0;

    DemoStore()
    {
        // A store of its own, whatever the pages before left in the singleton.
        CDataCenter::ReleaseInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->LoadFile(
            dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO root;
        qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
        // The store numbers a new file's root itself; the program's own root is group 0.
        rootId = store->AddGroup(&root);
        yard = AddGroup("Yard", rootId);
        const int gate = AddGroup("Gate house", yard);
        AddGroup("Warehouse", rootId);
        const struct
        {
            int code;
            const char *model;
        } factories[] = {{0, "Dev.Ovrel"}, {1, "ONVIF"}, {3, "Zelm"}};
        for (const auto &f : factories) {
            SDK_FAC_INFO info;
            info.Available = 1;
            info.fac = f.code;
            qstrncpy(info.Info, f.model, sizeof info.Info);
            store->SetSdkFactory(f.code, info);
        }
        // Devices added from the LAN search keep the MAC it found; a serial-number device keeps
        // its serial number in the same field; a cloud-id device has neither.
        recorder = AddDevice("Lobby NVR", "127.0.0.1", 34567, yard, 0, 4, LOGIN_TYPE_IP,
                             "02:5e:de:00:00:01");
        AddDevice("Gate camera", "127.0.0.1", 34568, gate, 1, 2, LOGIN_TYPE_IP,
                  "02:5e:de:00:00:02");
        AddDevice("", "127.0.0.2", 34567, gate, 0, 2, LOGIN_TYPE_IP, "02:5e:de:00:00:03");
        AddDevice("Remote site", "CLOUD00417", 0, rootId, 3, 1, LOGIN_TYPE_CLOUD_ID, "");
        AddDevice("Branch DVR", "", 0, rootId, 0, 1, LOGIN_TYPE_SERIAL, "SIMDEMO0417");
    }
    ~DemoStore() { CDataCenter::ReleaseInstance(); }

    static int AddGroup(const char *name, int parent)
    {
        ORG_INFO group;
        group.OrgID = parent;
        qstrncpy(group.OrgName, name, sizeof group.OrgName);
        return CDataCenter::GetInstance()->AddGroup(&group);
    }
    static long AddDevice(const char *name, const char *address, int port, int group, int fac,
                          int type, int login, const char *mac)
    {
        DEVICE_INFO d;
        qstrncpy(d.MAC, mac, sizeof d.MAC);
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, address, sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        d.Port = port;
        d.OrgID = group;
        d.DevFac = fac;
        d.DevType = type;
        d.bIp = login;
        return CDataCenter::GetInstance()->AddDevice(&d);
    }
};

void DeviceManagePage(GalleryCamera &camera)
{
    DemoStore demo;
    CDeviceManagePage page;
    page.resize(1000, 600);
    page.GroupManager()->GroupTree()->expandAll();
    camera.Shoot(&page);
}

void DeviceInfoEditor(GalleryCamera &camera)
{
    DemoStore demo;
    {
        DEVICE_INFO record;
        CDataCenter::GetInstance()->CopyDeviceInfo(demo.recorder, &record);
        DeviceInfoPage dialog;
        dialog.SetDeviceInfo(ulong(demo.rootId), &record, false);
        camera.Shoot(&dialog);
    }
    DeviceInfoPage add;
    add.SetDeviceInfo(ulong(demo.rootId), nullptr, false);
    camera.Shoot(&add, "add");
}

void GroupManager(GalleryCamera &camera)
{
    DemoStore demo;
    CGroupManagerWidget page;
    page.resize(213, 420);
    page.GroupTree()->expandAll();
    camera.Shoot(&page);
}

GalleryRegistration g_deviceManage("device-manage-page", DeviceManagePage);
GalleryRegistration g_deviceInfo("device-info-editor", DeviceInfoEditor);
GalleryRegistration g_groupManager("group-manager", GroupManager);
} // namespace
