// The main window's links to the GUI controllers: it makes them with its request sink and
// connects what they tell the windows to its operations.
#include "mainwindow/MainWidget.h"

#include "controllers/ConfigureHandle.h"
#include "controllers/PlaybackHandle.h"
#include "controllers/RealPlayHandle.h"

Controllers CMainWidget::CreateControllers()
{
    const ModelRequestSink sink = [this](MODEL_MESSAGE_HEAD *message) {
        return PostModelRequest(message);
    };
    CRealPlayHandle *live = CRealPlayHandle::Create(sink);
    CConfigureHandle *configure = CConfigureHandle::Create(sink);
    CPlaybackHandle *playback = CPlaybackHandle::Create(sink);

    // Direct: each operation runs on the thread that emitted, as the controllers need (the
    // reset of a window checks the window exists, the side panel takes device events on the
    // message thread); what the operations show they pass on as the window's own signals,
    // which Qt queues to the GUI thread.
    const Qt::ConnectionType direct = Qt::DirectConnection;
    connect(live, &CRealPlayHandle::sig_insertAlarmInfo, this, &CMainWidget::InsertAlarmInfo,
            direct);
    connect(live, &CRealPlayHandle::sig_insertOperateInfo, this, &CMainWidget::InsertOperateInfo,
            direct);
    connect(live, &CRealPlayHandle::sig_startReconnectTimer, this,
            &CMainWidget::StartReconnectTimer, direct);
    connect(live, &CRealPlayHandle::sig_setWndBtnState, this, &CMainWidget::SetWndBtnState, direct);
    connect(live, &CRealPlayHandle::sig_resetWnd, this, &CMainWidget::ResetWnd, direct);
    connect(live, &CRealPlayHandle::sig_setActiveWnd, this, &CMainWidget::SetActiveWnd, direct);
    connect(live, &CRealPlayHandle::sig_setWndTitle, this, &CMainWidget::SetWndTitle, direct);
    connect(live, &CRealPlayHandle::sig_setWndMessage, this, &CMainWidget::SetWndMessage, direct);
    connect(live, &CRealPlayHandle::sig_freshRtMonitor, this, &CMainWidget::FreshRtMonitor, direct);
    connect(live, &CRealPlayHandle::sig_refreshWndBtnStatus, this,
            &CMainWidget::RefreshWndBtnStatus, direct);
    connect(live, &CRealPlayHandle::sig_showAlarmVideoDlg, this, &CMainWidget::ShowAlarmVideoDlg,
            direct);
    connect(live, &CRealPlayHandle::sig_showEmap, this, &CMainWidget::ShowEmap, direct);
    connect(live, &CRealPlayHandle::sig_createDevChannelItem, this,
            &CMainWidget::CreateDevChannelItem, direct);
    connect(live, &CRealPlayHandle::sig_setDevImage, this, &CMainWidget::SetDevImage, direct);
    connect(live, &CRealPlayHandle::sig_setChannelImage, this, &CMainWidget::SetChannelImage,
            direct);
    connect(live, &CRealPlayHandle::sig_insertDeviceToPlaybackDlg, this,
            &CMainWidget::InsertDeviceToPlaybackDlg, direct);
    connect(live, &CRealPlayHandle::sig_delGroupDevFromPlaybackDlg, this,
            &CMainWidget::DelGroupDevFromPlaybackDlg, direct);
    connect(live, &CRealPlayHandle::sig_deviceUpdated, this, &CMainWidget::NotifyDeviceUpdated,
            direct);
    connect(live, &CRealPlayHandle::sig_deviceLoginDone, this, &CMainWidget::NotifyDeviceLogined,
            direct);
    connect(live, &CRealPlayHandle::sig_showTipMessage, this, &CMainWidget::ShowTipMessage, direct);
    connect(live, &CRealPlayHandle::sig_setFunctionParam, this, &CMainWidget::SetFunctionParam,
            direct);
    connect(live, &CRealPlayHandle::sig_deviceStateChanged, this, &CMainWidget::HandleDeviceState,
            direct);
    connect(configure, &CConfigureHandle::sig_setChannelImage, this, &CMainWidget::SetChannelImage,
            direct);
    return Controllers{live, playback, configure};
}
