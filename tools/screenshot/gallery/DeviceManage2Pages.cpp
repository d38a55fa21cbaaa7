// The LAN search side of the device list page, the network change dialog in both its forms and
// the remote-configuration panel, on data of their own.
#include "GalleryRegistry.h"

#include "Configure.h"
#include "OvrelSDK.h"
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/GroupAddDialog.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "app/InitLanguage.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstring>

namespace {

// A private device store for one gallery page, built in the constructor and dropped in the
// destructor. The destructor body runs before the members are destroyed, so the store is released
// while the temporary folder with its data.xml still exists. Pages declare it first, so that their
// widgets are destroyed before the store they read from.
struct LanStore
{
    QTemporaryDir dir;
    int rootId = 0;

    LanStore()
    {
        // Releasing first makes GetInstance build a new store, so devices left by an earlier page
        // cannot mix with these.
        CDataCenter::ReleaseInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->LoadFile(
            dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO root;
        qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
        // The root goes in without an ID, so the number the store returns is kept and used as the
        // parent of the device below.
        rootId = store->AddGroup(&root);
        // Each fac code used in the found table further down (0, 1 and 2) has an entry here, so
        // keep the two tables in step.
        const struct
        {
            int code;
            const char *model;
        } factories[] = {{0, "Dev.Ovrel"}, {2, "Zelm"}, {1, "ONVIF"}};
        for (const auto &f : factories) {
            SDK_FAC_INFO info;
            info.Available = 1;
            info.fac = f.code;
            qstrncpy(info.Info, f.model, sizeof info.Info);
            store->SetSdkFactory(f.code, info);
        }
        // This device has the same address, port and name as the first search result, so the
        // search list holds one device that is already managed beside four that are not.
        DEVICE_INFO managed;
        qstrncpy(managed.DevName, "Lobby NVR", sizeof managed.DevName);
        qstrncpy(managed.Adress, "127.0.0.21", sizeof managed.Adress);
        managed.Port = 34567;
        managed.OrgID = rootId;
        managed.DevType = 4;
        store->AddDevice(&managed);
        // Two rows have an empty name, to show how the list treats devices that report none.
        const struct
        {
            const char *name, *ip;
            int port, fac, type;
        } found[] = {
            {"Lobby NVR", "127.0.0.21", 34567, 0, 4},
            {"", "127.0.0.22", 34567, 0, 2},
            {"Gate camera", "127.0.0.23", 34567, 0, 2},
            {"Yard recorder", "127.0.0.24", 37777, 2, 1},
            {"", "127.0.0.25", 80, 1, 2},
        };
        for (const auto &f : found)
            store->AddSearchDevice(Found(f.name, f.ip, f.port, f.fac, f.type));
    }
    ~LanStore() { CDataCenter::ReleaseInstance(); }

    // Static, so a page can also build a single search record without taking it from the store.
    // The braces zero the record, which leaves fields not set here at zero.
    static DEVICE_SEARCH_INFO Found(const char *name, const char *ip, int port, int fac, int type)
    {
        DEVICE_SEARCH_INFO d{};
        qstrncpy(d.name, name, sizeof d.name);
        qstrncpy(d.ip, ip, sizeof d.ip);
        qstrncpy(d.user, "admin", sizeof d.user);
        d.port = port;
        qsnprintf(d.mac, sizeof d.mac, "00:12:41:6c:0a:%s", ip + 8);
        d.devFac = fac;
        d.devType = type;
        const uint8_t mask[4] = {255, 255, 255, 0}, gateway[4] = {127, 0, 0, 1};
        std::memcpy(d.netConfig.mask, mask, 4);
        std::memcpy(d.netConfig.gateway, gateway, 4);
        return d;
    }
};

void LanSearchPage(GalleryCamera &camera)
{
    LanStore demo;
    CDeviceManagePage page;
    page.resize(1000, 600);
    page.switchPage(0);
    // Children are looked up by object name and used without a null check here, so renaming one in
    // the page means changing it here too.
    page.DeviceAddPage()->findChild<QWidget *>(QStringLiteral("widget_radio"))->show();
    camera.Shoot(&page);
    // A click, unlike setChecked, also emits the clicked signal, so handlers run as they would for
    // an operator.
    page.DeviceAddPage()->findChild<QCheckBox *>(QStringLiteral("m_ckAll"))->click();
    camera.Shoot(&page, "all-ticked");
}

void ChangeNetDialog(GalleryCamera &camera)
{
    LanStore demo;
    // Repeats the third row of the store's search results. The record is declared before the
    // dialog that receives its address, so it outlives the dialog.
    DEVICE_SEARCH_INFO found = LanStore::Found("Gate camera", "127.0.0.23", 34567, 0, 2);
    CChangeDeviceNetWidget change;
    change.SetSearchDevice(&found);
    camera.Shoot(&change);
    DEVICE_INFO first;
    // Only the address and user are filled in; the other fields keep the defaults of DEVICE_INFO.
    qstrncpy(first.Adress, "127.0.0.22", sizeof first.Adress);
    qstrncpy(first.UserName, "admin", sizeof first.UserName);
    CChangeDeviceNetWidget add;
    add.SetDeviceInfo(&first);
    add.SetAddMode(ulong(demo.rootId)); // this store numbered its root itself
    camera.Shoot(&add, "add");
}

// Stands in for the device when the panel reads: it picks a record by command alone and copies it
// to out, which must be large enough for that record. It returns 0 when it has answered, and -1
// with out untouched for any other command.
int PanelGet(int command, int, void *, void *out, void *, int)
{
    switch (command) {
    case 0: {
        DEVICE_LOGIN_RESULT summary{};
        // The total of 8 matches the eight names written for DEV_CONFIG_CHANNEL_NAME; change both
        // together.
        summary.totalChannel = 8;
        summary.digitChannel = 4;
        summary.alarmChannel = 4;
        summary.countB = 1;
        std::memcpy(out, &summary, sizeof summary);
        return 0;
    }
    case DEV_CONFIG_NETWORK: {
        // Zeroed before it is filled, so fields not set here reach the panel as zero instead of
        // whatever its buffer held.
        Zelm_NET_CONFIGURE net{};
        qstrncpy(net.ip, "127.0.0.21", sizeof net.ip);
        qstrncpy(net.mask, "255.255.255.0", sizeof net.mask);
        qstrncpy(net.gateway, "127.0.0.1", sizeof net.gateway);
        net.port = 34567;
        std::memcpy(out, &net, sizeof net);
        return 0;
    }
    case DEV_CONFIG_CHANNEL_NAME: {
        // Written straight into the caller's array, which needs room for eight entries; only the
        // name of each is touched.
        auto *names = static_cast<CHANNEL_NAME_INFO *>(out);
        const char *texts[] = {"Lobby",       "Gate",   "Yard east", "Yard west",
                               "Loading bay", "Stairs", "Roof",      "Car park"};
        for (int i = 0; i < 8; ++i)
            qstrncpy(names[i].name, texts[i], sizeof names[i].name);
        return 0;
    }
    case DEV_CONFIG_DEVICE_TIME: {
        // A fixed clock instead of the machine's keeps the picture the same from run to run.
        const int32_t clock[7] = {2026, 12, 13, 0, 8, 5, 9};
        std::memcpy(out, clock, sizeof clock);
        return 0;
    }
    default:
        return -1;
    }
}

// As the host answers: a record with a field the device would take as something else is
// refused with the host's prompt, and nothing is sent.
int PanelSet(int command, int, void *in, void *, int)
{
    const QString refused = CSubRemoteCfg::RefusedField(command, in);
    // An empty text means no field was refused. The accepted record is not kept, so a later
    // PanelGet still returns its original values.
    if (refused.isEmpty())
        return 0;
    TipsDlg().ShowMessage(
        refused, CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Prompt")), true, 0);
    return CONFIGURE_NOT_SENT;
}

void RemoteConfigPanel(GalleryCamera &camera)
{
    QWidget host;
    host.resize(760, 460);
    Configure_Language(QStringLiteral("../Language/English.ini"));
    Configure_Init(&host);
    // Set before Configure_Refresh, so that what the refresh reads comes from PanelGet.
    Configure_SetCallbackFunc(&PanelGet, &PanelSet, 1);
    // The host has not been moved, so its geometry starts at 0,0 and the panel gets the full 760
    // by 460.
    QRect area = host.geometry();
    Configure_MoveWindow(&area, true);
    Configure_Refresh();
    camera.Shoot(&host);
    Configure_Panel()->findChild<QTabWidget *>(QStringLiteral("m_tabs"))->setCurrentIndex(1);
    camera.Shoot(&host, "network");
    Configure_Panel()->findChild<QTabWidget *>(QStringLiteral("m_tabs"))->setCurrentIndex(2);
    camera.Shoot(&host, "channels");
    // Called while the host widget still exists, since the panel was set up on it.
    Configure_UnInit();
}

// The network tab after a save the device took, with an address that is none: the host's
// prompt (photographed as the page's dialog), then the panel with the field kept and its status.
void RemoteConfigRefusal(GalleryCamera &camera)
{
    QWidget host;
    host.resize(760, 460);
    Configure_Language(QStringLiteral("../Language/English.ini"));
    Configure_Init(&host);
    Configure_SetCallbackFunc(&PanelGet, &PanelSet, 1);
    QRect area = host.geometry();
    Configure_MoveWindow(&area, true);
    Configure_Refresh();
    QWidget *panel = Configure_Panel();
    panel->findChild<QTabWidget *>(QStringLiteral("m_tabs"))->setCurrentIndex(1);
    // The same button serves both saves: the first with a valid gateway, the second with a bad
    // address.
    auto *save = panel->findChild<QPushButton *>(QStringLiteral("m_btnSaveNet"));
    panel->findChild<QLineEdit *>(QStringLiteral("m_edGateway"))
        ->setText(QStringLiteral("127.0.0.254"));
    save->click();
    // 300 is above 255, the most one part of an IPv4 address can hold. The second click therefore
    // ends in PanelSet's refusal, where the first one got 0.
    panel->findChild<QLineEdit *>(QStringLiteral("m_edIp"))->setText(QStringLiteral("127.0.0.300"));
    save->click();
    camera.Shoot(&host, "panel");
    Configure_UnInit();
}

// The name of a new group, asked by the group manager's "Add group".
void GroupAddDialog(GalleryCamera &camera)
{
    CGroupAddDialog dialog;
    camera.Shoot(&dialog);
}

// These objects are constructed during static initialisation, which ties each page function to its
// name without a central list to edit.
GalleryRegistration g_lanSearch("device-lan-search", LanSearchPage);
GalleryRegistration g_groupAdd("group-add-dialog", GroupAddDialog);
GalleryRegistration g_changeNet("device-change-net", ChangeNetDialog);
GalleryRegistration g_remoteConfig("remote-config", RemoteConfigPanel);
GalleryRegistration g_remoteConfigRefusal("remote-config-refusal", RemoteConfigRefusal);
} // namespace
