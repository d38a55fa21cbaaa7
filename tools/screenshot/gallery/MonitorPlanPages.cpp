// The monitor-task pages: the task list beside the editor with a stored task of four windows
// open, as the tour plan module shows them, on a device file and scheme file of their own.
#include "GalleryRegistry.h"

#include "mainwindow/MyDeviceListModel.h"
#include "plans/MonitorPlanTable.h"
#include "plans/MonitorPlanWidget.h"
#include "plans/MonitorTaskList.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyListItem.h"

#include <QFile>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>

namespace {
// Enters a camera in the current store and returns its id, which the task's channels refer to. The
// device file has to be loaded first.
long AddCamera(int group, const char *name, int channels, int port)
{
    DEVICE_INFO d;
    d.OrgID = group;
    d.Port = port;
    d.TotalChannel = channels;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    return CDataCenter::GetInstance()->AddDevice(&d);
}

void MonitorPlanEditorPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    root.ID = root.OrgID = 900000;
    qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
    const int rootId = store->AddGroup(&root);
    const long nvr = AddCamera(rootId, "Lobby NVR", 4, 7001);
    const long yard = AddCamera(rootId, "Yard camera", 1, 7002);

    const QString schemePath = dir.filePath(QStringLiteral("MonitorScheme.xml"));
    QFile file(schemePath);
    // Writes an empty scheme with its id counter at 0, so the tasks created below are the only
    // ones in it.
    if (file.open(QIODevice::WriteOnly))
        file.write("<MonitorScheme><Tasks idCreator=\"0\"/></MonitorScheme>");
    // Closing flushes the text to disk; LoadFile opens the same path by itself and must find it
    // complete.
    file.close();
    XMLMonitorScheme *scheme = store->GetMonitorScheme();
    scheme->LoadFile(schemePath.toUtf8().constData());
    XMLTask *hall = scheme->CreateTask("Entrance tour", 4);
    hall->SetWindowCount(4);
    // The windows are filled unevenly on purpose of the table: window 0 gets three channels from
    // two devices, windows 1 and 2 get one each, and window 3 stays empty. The fourth argument
    // differs per row, from 10 to 60.
    hall->GetWindow(0)->AddChannel(int32_t(nvr), 0, 1, 10, 0);
    hall->GetWindow(0)->AddChannel(int32_t(nvr), 1, 1, 20, 0);
    hall->GetWindow(0)->AddChannel(int32_t(yard), 0, 2, 15, 0);
    hall->GetWindow(1)->AddChannel(int32_t(nvr), 2, 1, 60, 0);
    hall->GetWindow(2)->AddChannel(int32_t(nvr), 3, 2, 30, 0);
    scheme->CreateTask("Night round", 1);

    {
        // The page is in a block of its own and owns the list and the editor as their parent. All
        // three are gone before the shared objects below are released.
        QWidget page;
        auto *layout = new QHBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *list = new CMonitorTaskList(&page);
        list->setFixedWidth(200);
        auto *editor = new CMonitorPlanWidget(&page);
        layout->addWidget(list);
        layout->addWidget(editor);
        // Connected before the first item is selected. The editor learns of the task only through
        // this signal, so a selection made earlier would not reach it.
        QObject::connect(list, qOverload<CMyListItem *>(&CMyCtrlList::currentItemChanged), editor,
                         &CMonitorPlanWidget::changeCurrentTask);
        page.resize(1180, 620);
        list->SetCurrentItem(0);
        editor->findChild<QTreeView *>(QStringLiteral("treeView"))->expandAll();
        camera.Shoot(&page);
        // One window's table.
        editor->TabBar()->setCurrentIndex(1);
        camera.Shoot(&page, "window");
    }
    // The device list model is released before the store, and both after the widgets that used
    // them, so the next page starts with new instances.
    CMyDeviceListModel::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}
GalleryRegistration g_monitorPlanEditor("monitor-plan-editor", MonitorPlanEditorPage);
} // namespace
