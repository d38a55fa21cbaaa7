#include "mainwindow/MainWidget.h"

#include "ui_MainWidget.h"

#include "Tamsin.h"
#include "app/GlobalContext.h"
#include "app/LogCategories.h"
#include "app/ProgramDir.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "app/messages/AlarmMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "Lumsel.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/RTMonitorOption.h"
#include "mainwindow/TourPlanList.h"
#include "mainwindow/UserMenu.h"
#include "mainwindow/VersionText.h"
#include "widgets/VersionDlg.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "media/NewPlayer.h"
#include "store/DataCenter.h"
#include "widgets/PageFrame.h"
#include "widgets/PictureButton.h"
#include "widgets/TipMessageWidget.h"
#include "widgets/TipsDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTreeWidgetItem>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

CMainWidget::CMainWidget(CLanguageManage *languageSource, const Options &options)
    : CTranslationBase(languageSource), m_pUi(new Ui::CMainWidget), m_options(options),
      m_core(options.createHub), m_backUp(this)
{
    CORVANE_ASSERT_GUI_THREAD();
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    // Pointer arguments of the window's signals cross to the GUI thread as plain pointers.
    qRegisterMetaType<QTreeWidgetItem *>("QTreeWidgetItem*");
    qRegisterMetaType<CPlayWndInfo *>("CPlayWndInfo*");
    m_pUi->setupUi(this);
    // Before any page: the pages connect to the controllers when they are made.
    m_pageContext.controllers = CreateControllers();
    m_timeCheck = std::make_unique<CDeviceTimeCheck>(m_pageContext.controllers.configure);
    m_devices.SetLiveView(m_pageContext.controllers.liveView);
    m_pageContext.parent = this;
    m_pageContext.links = &m_pageLinks;
    m_pageContext.showTip = [this](const QString &text) { ShowTipMessage(text, true); };
    m_pageContext.setActiveWnd = [this](int window) { SetActiveWnd(window); };
    m_pageContext.freshRtMonitor = [this](int window) { slot_freshRtMonitor(window); };
    m_pageContext.devices = &m_devices;
    m_pageContext.dispatcher = &m_core.Dispatcher();
    m_pageContext.backUp = &m_backUp;
    m_pageContext.changePage = [this](int page) { slot_ChangePage(page); };
    m_pageContext.setFullScreen = [this](bool on) { SetFullScreen(on); };
    m_pageContext.takePlace = [this](const CPageFrame::Place &place) {
        m_pFrame->TakePlace(place);
    };
    m_pageContext.shutDown = [this](bool restart, bool ask) { on_closeBtn_clicked(restart, ask); };
    // Opened from the live view, the e-map window takes the main window's size (the user may
    // have resized or maximised the main window since the e-map window was made).
    m_pageContext.showEmap = [this] {
        if (QWidget *emap = Page(PAGE_EMAP))
            emap->resize(size());
        slot_ShowEmap();
    };
    m_pageContext.showRemoteConfigure = [this](long device) {
        DEVICE_INFO info;
        if (CDataCenter::GetInstance()->CopyDeviceInfo(device, &info))
            intPageRemoteCfg(static_cast<ulong>(info.ID));
    };
    m_pageContext.followNotices = [this](QObject *receiver, std::function<void(long)> alarm,
                                         std::function<void(long, const QString &)> info) {
        connect(this, &CMainWidget::sig_InsertAlarmInfo, receiver, std::move(alarm));
        connect(this, &CMainWidget::sig_InsertOperateInfo, receiver, std::move(info));
    };

    BuildFrame();
    translation();
    BuildSkin();

    // A page that no issue of the program provides yet keeps its place empty.
    m_pEmptyCenter = new QWidget(this);
    m_pEmptyCenter->setObjectName(QStringLiteral("EmptyCenter"));
    m_pEmptyCenter->hide();

    const bool userFolder = QDir(ProgramDirectory() + QStringLiteral("/../User")).exists();
    if (!userFolder) {
        TipsDlg(this).ShowMessage(Tr("Tip.Can't find the user!"), Tr("System.Prompt"), true, 0);
    } else {
        QSettings config(ProgramDirectory() + QStringLiteral("/../User/Config.ini"),
                         QSettings::IniFormat);
        setWindowTitle(config.value(QStringLiteral("Basic/Title")).toString());
        setWindowIcon(QIcon(CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"),
                                                                       QStringLiteral("IPC"))));
    }

    m_pFrame->SetCurrentPageButton(m_pUi->tabpage_Monitor);
    intPageMonitor(true);

    // The pages built during construction, when their folders provide them.
    for (MainPage page : {PAGE_PLAYBACK, PAGE_ALARM_VIDEO, PAGE_ALARM_LIST, PAGE_EMAP}) {
        if (QWidget *widget = CreatePage(page, m_pageContext)) {
            widget->hide();
            m_pages[page] = widget;
        }
    }
    if (m_pages[PAGE_EMAP])
        m_pages[PAGE_EMAP]->resize(size());

    connect(m_pUi->tabpage_Monitor, &QToolButton::clicked, this, &CMainWidget::intPageMonitor);
    connect(m_pUi->tabpage_PlayBack, &QToolButton::clicked, this, &CMainWidget::intPlayback);
    connect(m_pUi->tabpage_PersonnelManage, &QToolButton::clicked, this,
            &CMainWidget::intPagePersManage);
    connect(m_pUi->tabpage_DevManage, &QToolButton::clicked, this, &CMainWidget::intPageDevManage);
    connect(m_pUi->tabpage_BusinessManage, &QToolButton::clicked, this,
            &CMainWidget::intPageBusManage);
    connect(m_pUi->tabpage_SystemManage, &QToolButton::clicked, this,
            &CMainWidget::intPageSysManage);
    connect(m_pUi->m_btnFullScreen, &QToolButton::clicked, this, &CMainWidget::SetFullScreen);
    // The close button's flag is the restart flag: it shuts down after asking.
    connect(m_pUi->closeBtn, &QAbstractButton::clicked, this,
            [this](bool restart) { on_closeBtn_clicked(restart, true); });
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
    connect(m_pUi->m_KeyMenu, &QToolButton::clicked, this, &CMainWidget::slot_KeyBtnClick);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWidget::SavePreview);
    m_backUp.SetShutdownFunction(
        [this](bool restart, bool ask) { on_closeBtn_clicked(restart, ask); });
    connect(&m_backUp, &CBackUpControl::sig_showTipMessage, this,
            [this](const QString &text) { ShowTipMessage(text, true); });

    ApplyRights();

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(qMax(area.left(), area.left() + (area.width() - width()) / 2),
             qMax(area.top(), area.top() + (area.height() - height()) / 2));
    }
    m_pUi->TextLogoWidget->installEventFilter(this);
    m_pUi->statusBar->installEventFilter(this);

    if (userFolder) {
        ConnectReceivers();
        m_core.Start();
        m_nTimeCheckTimer = startTimer(1000);
        // The window players live on the GUI thread: the decode threads hand them pictures.
        NewPlayer::GetInstance();
        CMyDeviceListModel *devices = CMyDeviceListModel::GetInstance();
        connect(&m_devices, &CDeviceDirectory::sig_AddDevice, devices,
                &CMyDeviceListModel::slot_AddDevice);
        connect(&m_devices, &CDeviceDirectory::sig_DelDevice, devices,
                &CMyDeviceListModel::slot_DelDevice);
        connect(&m_devices, &CDeviceDirectory::sig_UpdateDevice, devices,
                &CMyDeviceListModel::slot_UpDateDevice);
        connect(&m_devices, &CDeviceDirectory::sig_DelGroupOrg, devices,
                &CMyDeviceListModel::slot_DelGroup);
        connect(&m_devices, &CDeviceDirectory::sig_EditGroupOrg, devices,
                &CMyDeviceListModel::slot_UpDateGroup);
        if (m_options.startBackup)
            m_backUp.StartBackUp(
                CDataCenter::GetInstance()->GetSystemSettings().basic.startRecordPlan);

        NoticeEvent login;
        login.noticeKind = NOTICE_SYSTEM_INFO;
        login.time = static_cast<int32_t>(QDateTime::currentSecsSinceEpoch());
        login.text = Tr("Tip.Login System") +
                     QStringLiteral("[%1]").arg(CDataCenter::GetInstance()->GetUserName());
        InsertOperateInfo(login.Encode());
    }
}

CMainWidget::~CMainWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_core.StopManualRecordings();
    CloseAllWork();
    // The pages go while this window is still whole: their own teardown (a page's registration
    // clears the message receivers it set on this window's dispatcher) may call into it, which
    // the base class's deletion of the children, after this window's members are gone, cannot allow.
    for (QPointer<QWidget> &page : m_pages)
        delete page.data();
    delete m_pUi;
}

void CMainWidget::slot_onActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int previous = context->m_nActiveLiveWnd.exchange(window);
    PlayWndState state;
    if (!context->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &state))
        return;
    // The handles and the grid still take the record itself.
    CPlayWndInfo *info = context->PlayWindows()->Record(CPlayWindows::LIVE, window);
    const int playMode = state.m_nPlayMode;
    const bool sound = state.m_bySound != 0;
    const bool talking = context->m_nTalkDevice != 0;
    if (playMode == CPlayWndInfo::PLAY_LIVE) {
        if (m_pDisplayWidget)
            m_pDisplayWidget->refreshWndStatus(info);
        if (!talking && previous != window) {
            if (sound) {
                m_pageContext.controllers.liveView->OpenSound(info);
                m_pageContext.controllers.liveView->GetVolume(info);
            } else {
                StopAllSound();
            }
        }
    } else {
        if (m_pDisplayWidget)
            m_pDisplayWidget->refreshWndStatus(nullptr);
        if (!talking)
            StopAllSound();
    }
    if (m_pSidePanel)
        m_pSidePanel.load()->OnActiveWndChanged(window);
}

void CMainWidget::slot_setDecVoice(int window, int volume)
{
    CORVANE_ASSERT_GUI_THREAD();
    CPlayWindows *windows = CGlobalContext::GetInstance()->PlayWindows();
    PlayWndState state;
    if (!windows->Snapshot(CPlayWindows::LIVE, window, &state))
        return;
    if (state.m_nPlayMode == PlayWndState::PLAY_LIVE && state.m_bySound)
        m_pageContext.controllers.liveView->SetVolume(windows->Record(CPlayWindows::LIVE, window),
                                                      volume);
}

void CMainWidget::slot_freshRtMonitor(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pSidePanel && window == CGlobalContext::GetInstance()->m_nActiveLiveWnd)
        m_pSidePanel.load()->OnActiveWndChanged(window);
}

// Shows a window that an alarm pops up. A prompt that waits for an answer blocks it, so the
// prompt is put back on top: hidden under the pop-up, it would leave a program that takes no input.
static void ShowAlarmPopUp(QWidget *popUp)
{
    popUp->show();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != popUp->window()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CMainWidget::slot_ShowAlarmLumsel()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (isMinimized())
        return;
    if (QWidget *alarm = m_pages[PAGE_ALARM_VIDEO])
        ShowAlarmPopUp(alarm);
}

void CMainWidget::slot_ShowEmap()
{
    CORVANE_ASSERT_GUI_THREAD();
    // An alarm pops the e-map up only for a user who may see the e-map.
    if (!CDataCenter::GetInstance()->HasRight(RightEmap))
        return;
    if (QWidget *emap = m_pages[PAGE_EMAP])
        ShowAlarmPopUp(emap);
}

void CMainWidget::slot_showTipMessage(QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *tip = new CTipMessageWidget(this);
    tip->SetTipText(text);
    // The notice places itself: out of sight at the bottom-right corner, then rising on top of
    // the notices still shown.
    tip->show();
}

void CMainWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_nTimeCheckTimer && m_timeCheck)
        m_timeCheck->Tick();
    CTranslationBase::timerEvent(event);
}

void CMainWidget::slot_KeyBtnClick()
{
    CORVANE_ASSERT_GUI_THREAD();
    ShowUserMenu(this, m_pUi->m_KeyMenu, [this] { on_closeBtn_clicked(true, false); });
}

void CMainWidget::closeEvent(QCloseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    // Changes the device file still lacks (its saves failed) are lost when it cannot be written
    // now either: the operator hears it, and the log keeps it.
    if (store->SaveDeviceFile() != 0 && store->DeviceFileHasUnsavedChanges()) {
        const QString file = QDir::cleanPath(store->DeviceFilePath());
        qCWarning(lcGui).noquote() << "closing with device and group changes that could not be "
                                      "written to"
                                   << file;
        TipsDlg(this).ShowMessage(Tr("Tip.The device file was not saved at closing!").arg(file),
                                  Tr("System.Prompt"), true, 0);
    }
    CTranslationBase::closeEvent(event);
    QApplication::closeAllWindows();
}

// ---- shut-down ------------------------------------------------------------------------------------

void CMainWidget::on_closeBtn_clicked(bool restart, bool ask)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (ask && TipsDlg(this).ShowMessage(Tr("Tip.Are you sure to Shutdown?"), Tr("System.Prompt"),
                                         false, 0) != 1)
        return;
    qCInfo(lcGui) << "shutting down, restart" << restart;
    CGlobalContext *context = CGlobalContext::GetInstance();
    context->m_bRestartAfterBackupQuit = restart;
    m_core.StopManualRecordings();
    if (context->m_nBackupState != 0) {
        context->m_bCloseAfterBackupQuit = true;
        if (!m_backUp.Client().QuitBackupProcess())
            return;
    }
    QApplication::closeAllWindows();
    if (restart)
        QCoreApplication::exit(773);
}

void CMainWidget::CloseAllWork()
{
    if (m_bClosedWork)
        return;
    m_bClosedWork = true;
    qCInfo(lcGui) << "closing the device logic";
    // The monitor-task runner opens and closes videos from its own thread: it ends first.
    const TourTaskRunner &tour = CTourPlanList::TaskRunner();
    if (CGlobalContext::GetInstance()->m_nProjectRunning == 1 && tour.stop)
        tour.stop();
    if (tour.release)
        tour.release();
    if (m_pCpuWidget)
        m_pCpuWidget->StopGetInfo();
    if (m_nTimeCheckTimer)
        killTimer(m_nTimeCheckTimer);
    m_core.Shutdown();
    NewPlayer::ReleaseInstance();
    CMyDeviceListModel::ReleaseInstance();
}

void CMainWidget::ConnectReceivers()
{
    m_core.SetAlarmNoticeReceiver([this](const NoticeEvent &alarm) { InsertAlarmNotice(alarm); });
    CMessageDispatcher &dispatcher = m_core.Dispatcher();
    dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_PTZ,
        [this](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            if (CRTMonitorOption *panel = m_pSidePanel)
                panel->HandlePtzReply(request, reply);
        });
    dispatcher.SetVideoColorReceiver([this](const VideoColorEvent &color) {
        if (CRTMonitorOption *panel = m_pSidePanel)
            panel->HandleVideoColor(color);
    });
    dispatcher.SetAlarmNoticeReceiver([this](const NoticeEvent &n) { InsertAlarmNotice(n); });
    dispatcher.SetOperateNoticeReceiver([this](const NoticeEvent &n) { InsertOperateNotice(n); });
    dispatcher.SetDecodeErrorReceiver([this](const DecodeErrorEvent &e) { OnDecodeError(e); });
    dispatcher.SetVolumeReceiver([this](const VolumeEvent &v) { OnVolume(v); });
}

void CMainWidget::OnDecodeError(const DecodeErrorEvent &error)
{
    const int index = error.decodeChannel;
    if (index >= 0 && index < CDecodeChannelMgr::kLivePorts) {
        // The event may come after the stream that reported has closed, with its port serving
        // another channel by now: only a stream the port still serves gets the prompt, in the
        // windows that show its channel (the live grid decides which those are).
        int device = 0;
        int channel = 0;
        if (!CDecodeChannelMgr::GetInstance()->LiveStreamOf(index, error.streamSerial, &device,
                                                            &channel))
            return;
        emit sig_DecodePasswordWanted(index, error.streamSerial, device, channel);
    } else if (index >= CDecodeChannelMgr::kLivePorts &&
               index < CDecodeChannelMgr::kLivePorts + CGlobalContext::kPlaybackWindows) {
        emit m_pageLinks.sig_PlaybackWndMessage(index - CDecodeChannelMgr::kLivePorts,
                                                Tr("Tip.Please input right decode password!"));
    }
    // Any other number names no window and is ignored.
}

void CMainWidget::OnVolume(const VolumeEvent &volume)
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    PlayWndState window;
    if (context->PlayWindows()->FindLive(volume.deviceId, volume.channel, &window) >= 0 &&
        window.m_bySound && window.m_nWndNo == context->m_nActiveLiveWnd)
        emit sig_SetAudioVoice(volume.level);
}

// ---- notices ----------------------------------------------------------------------------------------

void CMainWidget::InsertAlarmInfo(MODEL_MESSAGE_HEAD message)
{
    InsertAlarmNotice(NoticeEvent::Decode(message));
}

void CMainWidget::InsertAlarmNotice(const NoticeEvent &alarm)
{
    NOTICE_INFO *notice = CGlobalContext::GetInstance()->AllocNotice();
    notice->alarmType = static_cast<uint8_t>(alarm.noticeKind);
    notice->alarmFlag = 1;
    notice->handled = 0;
    notice->device = alarm.deviceId;
    notice->channel = static_cast<uint8_t>(alarm.channel);
    // The word holds the time as 32 unsigned bits.
    notice->time = static_cast<int64_t>(static_cast<uint32_t>(alarm.time));
    // The alarm list keeps the log when it exists; until then the window does, so no alarm is
    // left out of the log.
    if (!HasPage(PAGE_ALARM_LIST))
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertAlarmLog(*notice);
    emit sig_InsertAlarmInfo(notice->id);
}

void CMainWidget::InsertOperateInfo(MODEL_MESSAGE_HEAD message)
{
    // The text is read within its area even when a sender left it without its terminating NUL.
    InsertOperateNotice(NoticeEvent::Decode(message));
}

void CMainWidget::InsertOperateNotice(const NoticeEvent &info)
{
    NOTICE_INFO *notice = CGlobalContext::GetInstance()->AllocNotice();
    notice->alarmType = static_cast<uint8_t>(info.noticeKind);
    notice->alarmFlag = 0;
    notice->handled = 0;
    notice->device = info.deviceId;
    notice->channel = static_cast<uint8_t>(info.channel);
    // The word holds the time as 32 unsigned bits.
    notice->time = static_cast<int64_t>(static_cast<uint32_t>(info.time));
    const QString text = info.text;
    if (!HasPage(PAGE_ALARM_LIST)) {
        const QByteArray bytes = text.toUtf8();
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertOperatorLog(notice,
                                                                          bytes.constData());
    }
    emit sig_InsertOperateInfo(notice->id, text);
}

// ---- signal operations ------------------------------------------------------------------------------

void CMainWidget::SetActiveWnd(int window)
{
    if (!m_pDisplayWidget)
        return;
    const int count = CGlobalContext::GetInstance()->m_nLiveWndCount;
    emit sig_setActiceWnd(window >= 0 && window < count ? window : 0);
}
void CMainWidget::ShowTipMessage(const QString &text, bool show)
{
    if (show)
        emit sig_showTipMessage(text);
}
