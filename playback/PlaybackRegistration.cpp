#include "playback/PlaybackRegistration.h"

#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "playback/PlayBackDlg.h"

namespace {

QWidget *CreatePlaybackDlg(QWidget *mainWindow)
{
    auto *dialog = new CPlayBackDlg(mainWindow);
    auto *main = qobject_cast<CMainWidget *>(mainWindow);
    if (!main)
        return dialog;
    QObject::connect(&main->Devices(), &CDeviceDirectory::sig_insertDeviceToPlaybackDlg, dialog,
                     &CPlayBackDlg::slot_InsertDev);
    QObject::connect(&main->Devices(), &CDeviceDirectory::sig_delGroupDevFromPlaybackDlg, dialog,
                     &CPlayBackDlg::slot_DelGroupDev);
    QObject::connect(&main->Devices(), &CDeviceDirectory::sig_UpdateDevice, dialog,
                     &CPlayBackDlg::slot_UpDateDevice);
    QObject::connect(dialog, &CPlayBackDlg::sig_changeMainPage, main,
                     &CMainWidget::slot_ChangePage);

    // Replies and events arrive on the main window's message thread; the window lives as long
    // as the main window, whose message thread stops before its children go.
    CMessageDispatcher &dispatcher = main->Dispatcher();
    dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_PLAYBACK,
        [dialog](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            dialog->HandleModelReply(request, reply);
        });
    dispatcher.SetEventReceiver(
        CMessageDispatcher::EVENT_PLAYBACK,
        [dialog](const MODEL_MESSAGE_HEAD &event) { dialog->HandlePlaybackEvent(event); });
    QObject::connect(dialog, &QObject::destroyed, main, [main] {
        main->Dispatcher().SetReplyReceiver(CMessageDispatcher::REPLY_PLAYBACK, nullptr);
        main->Dispatcher().SetEventReceiver(CMessageDispatcher::EVENT_PLAYBACK, nullptr);
    });
    return dialog;
}

} // namespace

void RegisterPlaybackPages()
{
    RegisterPage(PAGE_PLAYBACK, &CreatePlaybackDlg);
}
