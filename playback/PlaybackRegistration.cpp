/*
 * Registers a factory for the playback page and, when the factory runs, builds the dialog and
 * wires it to whatever the page context offers. Signals of the page links and the device directory
 * run into the dialog, its own requests run out to the context's callbacks, and model replies and
 * playback events reach it through receivers set on the message dispatcher. Those receivers hold a
 * bare dialog pointer, which is why they are cleared when the dialog is destroyed.
 */
#include "playback/PlaybackRegistration.h"

#include "app/messages/PlaybackMessages.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/MessageDispatcher.h"
#include "mainwindow/PageRegistry.h"
#include "playback/PlayBackDlg.h"

namespace {

QWidget *CreatePlaybackDlg(const PageContext &context)
{
    auto *dialog = new CPlayBackDlg(context.parent, context.controllers.playback);
    if (CPageLinks *links = context.links) {
        // The dialog is also the connection's context object, so the lambda is no longer called
        // once the dialog is gone.
        QObject::connect(links, &CPageLinks::sig_ShowPlayback, dialog,
                         [dialog](const CPageFrame::Place &main, bool fullScreen) {
                             dialog->ShowInMainWindow(main.geometry, fullScreen);
                             dialog->SetMaxButtonChecked(main.maximised);
                             dialog->SetNormalGeometry(main.normal);
                         });
        // Told on the main window's message thread: queued to the window's thread.
        QObject::connect(links, &CPageLinks::sig_PlaybackWndMessage, dialog,
                         &CPlayBackDlg::SetWndMessage, Qt::QueuedConnection);
    }
    if (context.setFullScreen)
        QObject::connect(dialog, &CPlayBackDlg::sig_mainFullScreen, dialog, context.setFullScreen);
    if (context.takePlace)
        QObject::connect(dialog, &CPlayBackDlg::sig_leavePlace, dialog, context.takePlace);
    CDeviceDirectory *devices = context.devices;
    CMessageDispatcher *dispatcher = context.dispatcher;
    // Both are needed from here on; with either one null the dialog goes back with only the
    // connections made above, and changePage stays unconnected.
    if (!devices || !dispatcher)
        return dialog;
    QObject::connect(devices, &CDeviceDirectory::sig_insertDeviceToPlaybackDlg, dialog,
                     &CPlayBackDlg::slot_InsertDev);
    QObject::connect(devices, &CDeviceDirectory::sig_delGroupDevFromPlaybackDlg, dialog,
                     &CPlayBackDlg::slot_DelGroupDev);
    QObject::connect(devices, &CDeviceDirectory::sig_UpdateDevice, dialog,
                     &CPlayBackDlg::slot_UpDateDevice);
    if (context.changePage)
        QObject::connect(dialog, &CPlayBackDlg::sig_changeMainPage, context.parent,
                         context.changePage);

    // Replies and events arrive on the main window's message thread; the window lives as long
    // as the main window, whose message thread stops before its children go.
    dispatcher->SetReplyReceiver(
        CMessageDispatcher::REPLY_PLAYBACK,
        [dialog](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            dialog->HandleModelReply(request, reply);
        });
    dispatcher->SetPlaybackEventReceiver(
        [dialog](const PlaybackEvent &event) { dialog->HandlePlaybackEvent(event); });
    // destroyed comes when the dialog's own class part is already gone, so the lambda captures the
    // dispatcher alone.
    QObject::connect(dialog, &QObject::destroyed, context.parent, [dispatcher] {
        dispatcher->SetReplyReceiver(CMessageDispatcher::REPLY_PLAYBACK, nullptr);
        dispatcher->SetPlaybackEventReceiver(nullptr);
    });
    return dialog;
}

} // namespace

void RegisterPlaybackPages()
{
    RegisterPage(PAGE_PLAYBACK, &CreatePlaybackDlg);
}
