#include "plans/BusinessRegistration.h"

#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"

void RegisterBusinessPage()
{
    RegisterPage(PAGE_BUSINESS, [](const PageContext &context) {
        return new CBusManagePage(context.parent, context);
    });
}
