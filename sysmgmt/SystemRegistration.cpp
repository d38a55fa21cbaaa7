/*
 * Registers the factory of the system settings page; the page context supplies its parent, backup
 * link and shut-down function.
 */
#include "sysmgmt/SystemRegistration.h"

#include "mainwindow/PageRegistry.h"
#include "sysmgmt/SystemManagePage.h"

void RegisterSystemPages()
{
    RegisterPage(PAGE_SYSTEM_MANAGE, [](const PageContext &context) {
        auto *page = new CSystemManagePage(context.parent, context.backUp);
        page->SetShutdownFunction(context.shutDown);
        return page;
    });
}
