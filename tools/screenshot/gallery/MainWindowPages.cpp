// The main window of the administrator, without device logic, at its form's size.
#include "GalleryRegistry.h"

#include "mainwindow/MainWidget.h"
#include "store/DataCenter.h"

namespace {
void MainWindowPage(GalleryCamera &camera)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"));
    MainWidgetOptions options;
    options.createHub = [] { return nullptr; };
    options.startBackup = false;
    CMainWidget window(nullptr, options);
    window.resize(1010, 700);
    camera.Shoot(&window);
}
GalleryRegistration g_mainWindow("main-window", MainWindowPage);
} // namespace
