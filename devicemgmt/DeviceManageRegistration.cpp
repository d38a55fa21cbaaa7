/*
 * Registers two page factories, which build their page when called and connect it to the message
 * dispatcher. Search results and replies then flow from the dispatcher through the lambdas into
 * the page's methods. The lambdas hold plain pointers to the page, so it has to live as long as
 * the dispatcher can call them.
 */
#include "devicemgmt/DeviceManageRegistration.h"

#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "app/messages/DeviceConfigMessages.h"
#include "mainwindow/MessageDispatcher.h"
#include "mainwindow/PageRegistry.h"

void RegisterDeviceManagePages()
{
    RegisterPage(PAGE_DEVICE_MANAGE, [](const PageContext &context) -> QWidget * {
        auto *page = new CDeviceManagePage(context.parent, context);
        // LAN search results and the replies of network changes reach the page from the message
        // thread. The page is a child of the window, so it outlives the window's message thread,
        // which stops first.
        if (CMessageDispatcher *dispatcher = context.dispatcher) {
            // The count that the page passes on is the number of libraries searched. Without a
            // dispatcher the page is still built, but no results or replies are connected to it.
            dispatcher->SetSearchResultReceiver([page](const SearchResultEvent &event) {
                page->EmitSearchResult(event.result, event.librariesSearched, event.factory);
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
        // The host takes the configure controller and the parent, not the whole context.
        auto *host = new CSubRemoteCfg(context.controllers.configure, context.parent);
        // Naming host as the context object makes Qt drop the connection when the host is
        // destroyed. The device is set before the window is moved, so the move already works with
        // the requested device.
        if (CPageLinks *links = context.links)
            QObject::connect(links, &CPageLinks::sig_ShowRemoteConfigure, host,
                             [host](ulong device) {
                                 host->SetDevice(device);
                                 host->MoveConfigureWindow(true);
                             });
        if (CMessageDispatcher *dispatcher = context.dispatcher) {
            dispatcher->SetReplyReceiver(
                CMessageDispatcher::REPLY_GET_CONFIG,
                [host](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                    // The command and buffer are decoded from the reply, while the sequence number
                    // comes from the request, which lets the host match an answer to what it
                    // asked.
                    const GetDevConfigRequest get = GetDevConfigRequest::Decode(reply);
                    host->OnGetConfigReply(request.seq, get.configCommand,
                                           reinterpret_cast<void *>(get.output), reply.result);
                });
            dispatcher->SetReplyReceiver(
                CMessageDispatcher::REPLY_SET_CONFIG,
                [host](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
                    // Same split as for reading, but the buffer handed back is the input that was
                    // to be written.
                    const SetDevConfigRequest set = SetDevConfigRequest::Decode(reply);
                    host->OnSetConfigReply(request.seq, set.configCommand,
                                           reinterpret_cast<void *>(set.input), reply.result);
                });
        }
        return host;
    });
}
