#include "emap/EMapRegistration.h"

#include "emap/EMapDlg.h"
#include "emap/EMapEditPage.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"

namespace {

QWidget *CreateEmapWindow(QWidget *mainWindow)
{
    auto *dialog = new CEMapDlg(mainWindow);
    if (auto *window = qobject_cast<CMainWidget *>(mainWindow)) {
        QObject::connect(&window->Devices(), &CDeviceDirectory::sig_DelDevice, dialog,
                         &CEMapDlg::slot_DelDevice);
        QObject::connect(&window->Devices(), &CDeviceDirectory::sig_DelGroupOrg, dialog,
                         &CEMapDlg::slot_DelGroupOrg);
    }
    return dialog;
}

QWidget *CreateEmapEditor(QWidget *businessPage)
{
    return new CEMapEditPage(businessPage);
}

} // namespace

void RegisterEMapPages()
{
    RegisterPage(PAGE_EMAP, &CreateEmapWindow);
    // The module's tool box item is an empty placeholder that the business page makes itself.
    RegisterBusinessModule(BUS_MODULE_EMAP, BusinessWidgetCreator(), &CreateEmapEditor);
}
