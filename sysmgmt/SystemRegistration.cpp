#include "sysmgmt/SystemRegistration.h"

#include "mainwindow/PageRegistry.h"
#include "sysmgmt/SystemManagePage.h"

void RegisterSystemPages()
{
    RegisterPage(PAGE_SYSTEM_MANAGE,
                 [](const PageContext &context) { return new CSystemManagePage(context.parent); });
}
