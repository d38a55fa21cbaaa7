// The main window of the administrator, without device logic, with the demo's devices, at its
// form's size (1010 x 700) and at 1280 x 800: the live view, the user page and its edit panel,
// the device management page, the system page, and each module of the business page with its
// device trees opened (the alarm linkage with its first source shown). Named
// main-pages-<what>-<width>x<height>.
#include "GalleryRegistry.h"

#include "alarm/AlarmRegistration.h"
#include "alarm/AlarmSourceList.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "emap/EMapRegistration.h"
#include "mainwindow/MainWidget.h"
#include "plans/BusManagePage.h"
#include "plans/BusinessRegistration.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "sysmgmt/SystemRegistration.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstring>

namespace {
// Fills the store with one group of four devices, names for the recorder's channels and two alarm
// sources. The device file lies in the caller's folder, so that folder has to outlive the use of
// the store by the page.
void AddDemoDevices(const QTemporaryDir &dir)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    // The root group is its own parent, and the devices go under the id that AddGroup returns.
    root.ID = root.OrgID = 900000;
    qstrncpy(root.OrgName, "Root", sizeof root.OrgName);
    const int group = store->AddGroup(&root);
    const auto add = [&](const char *name, int type, int channels, int port) {
        DEVICE_INFO d;
        d.OrgID = group;
        d.Port = port;
        d.DevType = type;
        d.TotalChannel = channels;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        return long(store->AddDevice(&d));
    };
    const long recorder = add("Demo Recorder", 1, 4, 34567);
    const long gate = add("Gate Camera", 2, 1, 34571);
    add("Yard Camera", 2, 1, 34572);
    add("Wall Decoder", 4, 4, 34573);
    CHANNEL_NAME_TABLE names;
    // Clears the whole table first, so that entries past the four set below hold zeros and not
    // leftover stack contents.
    std::memset(&names, 0, sizeof names);
    const char *channels[] = {"Front Door", "Lobby", "Car Park", "Loading Bay"};
    for (int i = 0; i < 4; ++i) {
        names.entries[i].channel = i;
        qstrncpy(names.entries[i].name, channels[i], sizeof names.entries[i].name);
    }
    store->SetChannelNameTable(recorder, &names);

    // Two alarm sources, one with linked channels, for the alarm-linkage module.
    store->LockAlarmLinkConfig();
    CAlarmLinkConfig *config = store->GetAlarmLinkConfig();
    // The policy is added to the entry and stays there; motion only points into the configuration,
    // so it is used within the lock.
    CAlarmLinkPolicy *motion =
        config->AddEntry(uint32_t(recorder), 2, 0)->AddPolicy(ALARM_LINK_MOTION);
    // Links one channel of each of two devices: the first round gives the recorder's channel 0 to
    // window 0, the second the gate camera's channel 0 to window 1, both with a stay time of 20.
    for (int channel = 0; channel < 2; ++channel) {
        ALARM_LINK_ACTION action;
        action.DevID = uint32_t(channel == 0 ? recorder : gate);
        action.Channel = 0;
        action.window = int16_t(channel);
        action.stayTime = 20;
        motion->AddAction(action);
    }
    // The second source gets no policy, so the list also has an entry without links.
    config->AddEntry(uint32_t(gate), 0, 0);
    store->UnlockAlarmLinkConfig();
}

// Gives null for a null page as well as for a name that is not found or is not a button, so
// callers need a single check.
QAbstractButton *Button(QWidget *page, const char *name)
{
    return page ? page->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
}

// Handling an event can post further ones, such as a layout followed by a repaint, so several
// rounds are made. It does not wait: a timer that is not yet due stays pending.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void MainPages(GalleryCamera &camera)
{
    QTemporaryDir dir;
    CDataCenter *store = CDataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"));
    AddDemoDevices(dir);
    // All pages are registered before the window is constructed, so that it can find them when it
    // is built or switched.
    RegisterAlarmPages();
    RegisterDeviceManagePages();
    RegisterEMapPages();
    RegisterBusinessPage();
    RegisterPersonnelPages();
    RegisterSystemPages();
    MainWidgetOptions options;
    // No hub is created and the backup is not started, which keeps the window free of device
    // logic.
    options.createHub = [] { return nullptr; };
    options.startBackup = false;
    options.cpuWidget = false;
    CMainWidget window(nullptr, options);
    // One window serves both sizes, so what was opened or selected at 1010 x 700 carries over to
    // 1280 x 800. The tag, such as 1010x700, keeps the file names of the two rounds apart.
    for (const QSize size : {QSize(1010, 700), QSize(1280, 800)}) {
        window.resize(size);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        window.intPageMonitor(true);
        Settle();
        camera.Shoot(&window, QStringLiteral("live-") + tag);

        window.intPagePersManage(true);
        Settle();
        camera.Shoot(&window, QStringLiteral("users-") + tag);
        // The edit panel is opened for its own shot and cancelled again, so the user page is not
        // left in the middle of an entry when the next page opens.
        if (QAbstractButton *add = Button(window.CenterPage(), "m_btnAdd")) {
            QTest::mouseClick(add, Qt::LeftButton);
            Settle();
            camera.Shoot(&window, QStringLiteral("users-add-") + tag);
            if (QAbstractButton *cancel = Button(window.CenterPage(), "m_btnCancel"))
                QTest::mouseClick(cancel, Qt::LeftButton);
        }

        window.intPageDevManage(true);
        Settle();
        camera.Shoot(&window, QStringLiteral("devices-") + tag);
        window.intPageSysManage(true);
        Settle();
        camera.Shoot(&window, QStringLiteral("system-") + tag);

        window.intPageBusManage(true);
        Settle();
        // If the centre page is of another type, the business shots of this size are left out and
        // the loop goes on with the next size.
        auto *business = qobject_cast<CBusManagePage *>(window.CenterPage());
        if (!business)
            continue;
        for (int m = 0; m < business->ToolBox()->Count(); ++m) {
            // The header is clicked only when its module is not already open. The index m also
            // goes into the file name, as in business0-1010x700.
            if (business->ToolBox()->CurrentIndex() != m)
                QTest::mouseClick(business->ToolBox()->Header(m), Qt::LeftButton);
            // The alarm linkage shows its editor for the first source.
            if (business->ModuleAt(m) == BUS_MODULE_ALARMLINK) {
                if (auto *sources = qobject_cast<CAlarmSourceList *>(
                        business->ModuleItem(BUS_MODULE_ALARMLINK)))
                    sources->SetCurrentItem(0);
            }
            // Looked up again for each module, since trees may have been created by the click. The
            // search goes through the whole page and not just the open module.
            for (QTreeView *tree : business->findChildren<QTreeView *>())
                tree->expandAll();
            Settle();
            camera.Shoot(&window, QStringLiteral("business%1-").arg(m) + tag);
        }
    }
    window.close();
}

GalleryRegistration g_mainPages("main-pages", MainPages);
} // namespace
