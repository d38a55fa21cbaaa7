#include "sysmgmt/SystemRegistration.h"

#include "mainwindow/PageRegistry.h"
#include "sysmgmt/SystemManagePage.h"

void RegisterSystemPages()
{
    RegisterPage(PAGE_SYSTEM_MANAGE, [](QWidget *main) { return new CSystemManagePage(main); });
}
