// The main window's links to the GUI controllers: it makes them with its request sink and
// connects what they tell the windows to its operations.
#include "mainwindow/MainWidget.h"

#include "controllers/ConfigureHandle.h"
#include "controllers/PlaybackHandle.h"
#include "controllers/RealPlayHandle.h"

Controllers CMainWidget::CreateControllers()
{
    // The request sink of the controllers and pages: the client core's entry.
    const ModelRequestSink sink = [this](MODEL_MESSAGE_HEAD *message) {
        return m_core.PostModelRequest(message);
    };
    CRealPlayHandle *live = CRealPlayHandle::Create(sink);
    CConfigureHandle *configure = CConfigureHandle::Create(sink);
    CPlaybackHandle *playback = CPlaybackHandle::Create(sink);

    // Direct: each operation runs on the thread that emitted, as the controllers need (the
    // notices are kept at once, the active window is checked against the grid); what the
    // operations show they pass on as the window's own signals, which Qt queues to the GUI
    // thread. What the window only shows goes to its GUI-thread slots, queued there by Qt when
    // emitted on another thread. The window's grid, the device tree and the pages connect to
    // the controllers' other signals themselves (MainWidgetFrame.cpp, RTMonitorOption.cpp), and
    // the device directory and the configuration handle take theirs here without a step
    // through the window.
    const Qt::ConnectionType direct = Qt::DirectConnection;
    connect(live, &CRealPlayHandle::sig_insertAlarmInfo, this, &CMainWidget::InsertAlarmInfo,
            direct);
    connect(live, &CRealPlayHandle::sig_insertOperateInfo, this, &CMainWidget::InsertOperateInfo,
            direct);
    connect(live, &CRealPlayHandle::sig_setActiveWnd, this, &CMainWidget::SetActiveWnd, direct);
    connect(live, &CRealPlayHandle::sig_freshRtMonitor, this, &CMainWidget::slot_freshRtMonitor);
    connect(live, &CRealPlayHandle::sig_showAlarmVideoDlg, this,
            &CMainWidget::slot_ShowAlarmLumsel);
    connect(live, &CRealPlayHandle::sig_showEmap, this, &CMainWidget::slot_ShowEmap);
    connect(live, &CRealPlayHandle::sig_insertDeviceToPlaybackDlg, &m_devices,
            &CDeviceDirectory::InsertDeviceToPlaybackDlg, direct);
    connect(live, &CRealPlayHandle::sig_delGroupDevFromPlaybackDlg, &m_devices,
            &CDeviceDirectory::DelGroupDevFromPlaybackDlg, direct);
    connect(live, &CRealPlayHandle::sig_deviceUpdated, &m_devices,
            &CDeviceDirectory::NotifyDeviceUpdated, direct);
    connect(live, &CRealPlayHandle::sig_deviceLoginDone, configure,
            &CConfigureHandle::OnDeviceLogined, direct);
    connect(live, &CRealPlayHandle::sig_showTipMessage, this, &CMainWidget::ShowTipMessage, direct);
    return Controllers{live, playback, configure};
}
