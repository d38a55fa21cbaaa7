#include "sysmgmt/PersonnelRegistration.h"

#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/PageRegistry.h"
#include "sysmgmt/PersonnelManagePage.h"
#include "sysmgmt/UserDeviceModel.h"

namespace {
QWidget *CreatePersonnelPage(const PageContext &context)
{
    // The permitted-device tree is built from the store now and then follows the window's
    // device and group changes; it goes with the page, which goes with the window.
    CUserDeviceModel *model = CUserDeviceModel::GetInstance();
    if (CDeviceDirectory *devices = context.devices) {
        QObject::connect(devices, &CDeviceDirectory::sig_AddDevice, model,
                         &CUserDeviceModel::slot_AddDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_DelDevice, model,
                         &CUserDeviceModel::slot_DelDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_UpdateDevice, model,
                         &CUserDeviceModel::slot_UpDateDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_DelGroupOrg, model,
                         &CUserDeviceModel::slot_DelGroup);
        QObject::connect(devices, &CDeviceDirectory::sig_EditGroupOrg, model,
                         &CUserDeviceModel::slot_UpDateGroup);
    }
    auto *page = new CPersonnelManagePage(context.parent);
    // The alarm list's log search follows the users.
    if (CPageLinks *links = context.links)
        QObject::connect(page, &CPersonnelManagePage::sig_UsersChanged, links,
                         &CPageLinks::sig_UsersChanged);
    QObject::connect(page, &QObject::destroyed, [] { CUserDeviceModel::ReleaseInstance(); });
    return page;
}
} // namespace

void RegisterPersonnelPages()
{
    RegisterPage(PAGE_PERSONNEL_MANAGE, &CreatePersonnelPage);
}
