/*
 * Registers a function that builds the business page and, when page links are given, connects
 * their show signal to the new page.
 */
#include "plans/BusinessRegistration.h"

#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"

void RegisterBusinessPage()
{
    RegisterPage(PAGE_BUSINESS, [](const PageContext &context) {
        auto *page = new CBusManagePage(context.parent, context);
        if (CPageLinks *links = context.links)
            QObject::connect(links, &CPageLinks::sig_ShowBusinessPage, page,
                             &CBusManagePage::slot_showBusImage);
        return page;
    });
}
