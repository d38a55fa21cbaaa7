#include "plans/BusinessRegistration.h"

#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"

void RegisterBusinessPage()
{
    RegisterPage(PAGE_BUSINESS, [](QWidget *main) { return new CBusManagePage(main); });
}
