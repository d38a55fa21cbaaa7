#include "devicemgmt/DeviceManageRegistration.h"

#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "mainwindow/MessageDispatcher.h"
#include "mainwindow/PageRegistry.h"

void RegisterDeviceManagePages()
{
    RegisterPage(PAGE_DEVICE_MANAGE, [](const PageContext &context) -> QWidget * {
        auto *page = new CDeviceManagePage(context.parent, context.devices);
        // LAN search results and the replies of network changes reach the page from the message
        // thread. The page is a child of the window, so it outlives the window's message thread,
        // which stops first.
        if (CMessageDispatcher *dispatcher = context.dispatcher) {
            dispatcher->SetEventReceiver(CMessageDispatcher::EVENT_SEARCH_RESULT,
                                         [page](const MODEL_MESSAGE_HEAD &m) {
                                             page->EmitSearchResult(m.result, m.w16, m.w20);
                                         });
            dispatcher->SetReplyReceiver(
                CMessageDispatcher::REPLY_CHANGE_NET,
                [page](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                    page->OnChangeDevNetReply(request, reply);
                });
            dispatcher->SetReplyReceiver(
                CMessageDispatcher::REPLY_CHANGE_NET_LAN,
                [page](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                    page->OnChangeDevNetOverNetReply(request, reply);
                });
        }
        return page;
    });
    RegisterPage(PAGE_REMOTE_CONFIG, [](const PageContext &context) -> QWidget * {
        auto *host = new CSubRemoteCfg(context.parent);
        if (CMessageDispatcher *dispatcher = context.dispatcher) {
            dispatcher->SetReplyReceiver(
                CMessageDispatcher::REPLY_GET_CONFIG,
                [host](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                    host->OnGetConfigReply(request.seq, reply.w44,
                                           reinterpret_cast<void *>(reply.p32), reply.result);
                });
            dispatcher->SetReplyReceiver(
                CMessageDispatcher::REPLY_SET_CONFIG,
                [host](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                    host->OnSetConfigReply(request.seq, reply.w44,
                                           reinterpret_cast<void *>(reply.p32), reply.result);
                });
        }
        return host;
    });
}
