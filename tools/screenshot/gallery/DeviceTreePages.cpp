// The live view's device tree with groups, recorders, cameras, channels and alarm outputs in
// their states, on a device file of its own (the program tree's files stay untouched).
#include "GalleryRegistry.h"

#include "app/ModelMessage.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/DeviceMessages.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "store/DataCenter.h"
#include "widgets/MyFilterTreeView.h"

#include <QTemporaryDir>

#include <cstring>

namespace {
// Returns the id the store gives the device, which later calls use to find its record and its tree
// item. All devices here share one address, so each gets a port of its own.
long AddDevice(int group, const char *name, int devType, int fac, int channels, int alarmOut,
               int port)
{
    DEVICE_INFO d;
    d.OrgID = group;
    d.Port = port;
    d.DevFac = fac;
    d.DevType = devType;
    d.TotalChannel = channels;
    d.AlarmOutChannel = alarmOut;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    return CDataCenter::GetInstance()->AddDevice(&d);
}

// Makes a device look logged in without any connection. The state must be in the store before the
// tree is told, because HandleDeviceState receives only the id.
void LogIn(CDeviceTreeWidget &tree, long device)
{
    CDataCenter::GetInstance()->SetDeviceState(device, DEVICE_STATE_ONLINE);
    tree.HandleDeviceState(device);
}

void DeviceTreePage(GalleryCamera &camera)
{
    // Declared first, so the folder outlives both the tree and the store that loaded its file from
    // it.
    QTemporaryDir dir;
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    // The root group is its own parent.
    ORG_INFO root;
    root.ID = root.OrgID = 900000;
    qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
    const int rootId = store->AddGroup(&root);
    ORG_INFO gate;
    gate.OrgID = rootId;
    qstrncpy(gate.OrgName, "Gate house", sizeof gate.OrgName);
    const int gateId = store->AddGroup(&gate);

    const long nvr = AddDevice(gateId, "Lobby NVR", 0, 0, 4, 0, 7001);
    CHANNEL_NAME_TABLE names;
    // Zeroing the table leaves entry 2 with an empty name, so the recorder shows one unnamed
    // channel among its four.
    std::memset(&names, 0, sizeof names);
    qstrncpy(names.entries[0].name, "Entrance", sizeof names.entries[0].name);
    qstrncpy(names.entries[1].name, "Lobby", sizeof names.entries[1].name);
    qstrncpy(names.entries[3].name, "Parking", sizeof names.entries[3].name);
    store->SetChannelNameTable(nvr, &names);
    AddDevice(gateId, "Back door", 2, 0, 1, 0, 7002);
    // One channel and two alarm outputs; the output switched on further down needs at least one of
    // them.
    const long yard = AddDevice(rootId, "Yard camera", 2, 3, 1, 2, 7003);
    // This recorder and "Back door" are never passed to LogIn, so the tree also shows devices that
    // are not online.
    AddDevice(rootId, "Warehouse DVR", 0, 0, 8, 0, 7004);

    {
        // The inner block destroys the tree before the store is released.
        CDeviceTreeWidget tree(
            Controllers{CRealPlayHandle::GetInstance(), nullptr, CConfigureHandle::GetInstance()});
        LogIn(tree, nvr);
        LogIn(tree, yard);
        QTreeWidgetItem *nvrItem = tree.DeviceItem(nvr);
        // The second argument is an index from 0 and the third the state to show. The fourth is
        // false for the recorder's channels and true for the camera; when the last is true, the
        // index counts alarm outputs instead of channels.
        tree.slot_SetChannelImage(nvrItem, 0, 2, false, false); // playing
        tree.slot_SetChannelImage(nvrItem, 1, 3, false, false); // recording
        QTreeWidgetItem *yardItem = tree.DeviceItem(yard);
        tree.slot_SetChannelImage(yardItem, 0, 2, true, false); // the camera plays
        tree.slot_SetChannelImage(yardItem, 0, 0, true, true);  // first alarm output on
        tree.View()->expandAll();
        // Only the height changes; the tree keeps its own width.
        tree.resize(tree.width(), 360);
        camera.Shoot(&tree);
    }
    // The next page starts from a store of its own.
    CDataCenter::ReleaseInstance();
}
// Registered at static initialisation under the name the page is known by.
GalleryRegistration g_deviceTree("device-tree", DeviceTreePage);
} // namespace
