#include "devicemgmt/DeviceManageRegistration.h"

#include "devicemgmt/DeviceManagePage.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"

void RegisterDeviceManagePages()
{
    RegisterPage(PAGE_DEVICE_MANAGE, [](QWidget *mainWindow) -> QWidget * {
        auto *page = new CDeviceManagePage(mainWindow);
        // LAN search results reach the page from the message thread. The page is a child of
        // the window, so it outlives the window's message thread, which stops first.
        if (auto *window = qobject_cast<CMainWidget *>(mainWindow)) {
            window->Dispatcher().SetEventReceiver(CMessageDispatcher::EVENT_SEARCH_RESULT,
                                                  [page](const MODEL_MESSAGE_HEAD &m) {
                                                      page->EmitSearchResult(m.result, m.w16, m.w20);
                                                  });
        }
        return page;
    });
}
