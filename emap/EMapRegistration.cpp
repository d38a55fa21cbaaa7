#include "emap/EMapRegistration.h"

#include "emap/EMapDlg.h"
#include "emap/EMapEditPage.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/PageRegistry.h"

namespace {

QWidget *CreateEmapWindow(const PageContext &context)
{
    auto *dialog = new CEMapDlg(context.parent, context.controllers.liveView);
    if (CDeviceDirectory *devices = context.devices) {
        QObject::connect(devices, &CDeviceDirectory::sig_DelDevice, dialog,
                         &CEMapDlg::slot_DelDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_DelGroupOrg, dialog,
                         &CEMapDlg::slot_DelGroupOrg);
    }
    return dialog;
}

QWidget *CreateEmapEditor(QWidget *businessPage, const PageContext &context)
{
    return new CEMapEditPage(businessPage, context.devices, context.controllers.configure);
}

// Leaving the editor's tool box item asks about the editor's unsaved changes.
void LinkEmapEditor(QWidget *, QWidget *page, CBusinessLinks *links)
{
    auto *editor = qobject_cast<CEMapEditPage *>(page);
    if (editor && links)
        QObject::connect(links, &CBusinessLinks::sig_LeavingEmapEditor, editor,
                         &CEMapEditPage::onShowWaringMesaage);
}

} // namespace

void RegisterEMapPages()
{
    RegisterPage(PAGE_EMAP, &CreateEmapWindow);
    // The module's tool box item is an empty placeholder that the business page makes itself.
    RegisterBusinessModule(BUS_MODULE_EMAP, BusinessWidgetCreator(), &CreateEmapEditor,
                           &LinkEmapEditor);
}
