// The business page and its storage plan module: the storage page with a plan of three cameras
// and sections on several days, its time-section editor (business-timesect), and the business page with every
// module's item, on a device file and plan files of their own.
#include "GalleryRegistry.h"

#include "app/GlobalContext.h"
#include "mainwindow/MyDeviceListModel.h"
#include "plans/BusManagePage.h"
#include "plans/StorePlanPage.h"
#include "plans/StorePlanTable.h"
#include "store/DataCenter.h"
#include "store/XMLBackupPlan.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyToolBox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

namespace {
long AddDevice(int group, const char *name, int type, int channels, int port)
{
    DEVICE_INFO d;
    d.OrgID = group;
    d.Port = port;
    d.DevType = type;
    d.TotalChannel = channels;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    return CDataCenter::GetInstance()->AddDevice(&d);
}

// A store with a recorder and a camera, a stored plan and two monitor tasks.
void FillStore(const QTemporaryDir &dir)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    root.ID = root.OrgID = 900000;
    qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
    const int rootId = store->AddGroup(&root);
    const long nvr = AddDevice(rootId, "Lobby NVR", 1, 4, 7001);
    const long yard = AddDevice(rootId, "Yard camera", 2, 1, 7002);

    CXmlBackUpManager *plan = store->GetBackupManager();
    plan->LoadFile(dir.filePath(QStringLiteral("backup.xml")).toUtf8().constData());
    plan->AddChannel(int32_t(nvr), 0, "Channel0", 2);
    plan->AddChannel(int32_t(nvr), 2, "Channel2", 2);
    plan->AddChannel(int32_t(yard), 0, "Channel0", 2);
    CXmlBackupPeriodTimeManager *periods = store->GetBackupPeriodManager();
    periods->LoadFile(dir.filePath(QStringLiteral("backupPeriod.xml")).toUtf8().constData());
    for (int d = 1; d <= 5; ++d) {
        CXmlBackupWeek *day = periods->AddWeek(d);
        day->AddPeriod(0, 2, 0, 7 * 3600);
        day->AddPeriod(1, 2, 18 * 3600, 86400);
    }
    periods->AddWeek(0)->AddPeriod(0, 2, 0, 86400);
    periods->AddWeek(6)->AddPeriod(0, 2, 8 * 3600, 17 * 3600 + 1800);

    const QString schemePath = dir.filePath(QStringLiteral("MonitorScheme.xml"));
    QFile file(schemePath);
    if (file.open(QIODevice::WriteOnly))
        file.write("<MonitorScheme><Tasks idCreator=\"0\"/></MonitorScheme>");
    file.close();
    XMLMonitorScheme *scheme = store->GetMonitorScheme();
    scheme->LoadFile(schemePath.toUtf8().constData());
    scheme->CreateTask("Entrance tour", 4)->SetWindowCount(4);
    scheme->CreateTask("Night round", 1);
}

void StoragePage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    FillStore(dir);
    {
        // Timed recording off (the backup program not started): the page says so.
        CStorePlanPage page;
        page.resize(1000, 640);
        page.findChild<QTreeView *>(QStringLiteral("m_TreeDevice"))->expandAll();
        camera.Shoot(&page);
        CGlobalContext::GetInstance()->m_nBackupState = 2;
        page.hide();
        camera.Shoot(&page, QStringLiteral("timed-recording-on"));
        CGlobalContext::GetInstance()->m_nBackupState = 0;
    }
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}

// The time-section editor of Monday (photographed while it runs).
void TimeSectionEditor(GalleryCamera &)
{
    QTemporaryDir dir;
    FillStore(dir);
    {
        CStorePlanPage page;
        page.resize(1000, 640);
        page.show();
        page.Table()->EditDay(1);
    }
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}

void BusinessPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    FillStore(dir);
    CDataCenter::GetInstance()->GetUserInfo()->UserPower = 0xFF;
    {
        CBusManagePage page;
        page.resize(1220, 680);
        page.slot_showBusImage();
        camera.Shoot(&page);
        page.ToolBox()->setCurrentItem(1);
        camera.Shoot(&page, "tourplan");
    }
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}

GalleryRegistration g_businessStorage("business-storage", StoragePage);
GalleryRegistration g_businessPage("business-page", BusinessPage);
GalleryRegistration g_businessTimeSect("business-timesect", TimeSectionEditor);
} // namespace
