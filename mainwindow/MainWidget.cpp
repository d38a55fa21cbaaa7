#include "mainwindow/MainWidget.h"

#include "ui_MainWidget.h"

#include "Tamsin.h"
#include "app/GlobalContext.h"
#include "app/LogCategories.h"
#include "app/MyThread.h"
#include "app/ProgramDir.h"
#include "app/RequestHook.h"
#include "app/ThreadCheck.h"
#include "device/AlarmHandle.h"
#include "device/ConfigureHandle.h"
#include "device/LogicMdl.h"
#include "device/PlaybackHandle.h"
#include "device/RealPlayHandle.h"
#include "device/WndInfoLocker.h"
#include "device/SdkManager.h"
#include "device/messages/DeviceMessages.h"
#include "device/messages/LiveViewMessages.h"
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
#include "widgets/PictureButton.h"
#include "widgets/TipMessageWidget.h"
#include "widgets/TipsDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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

// The page buttons in the form's order; their index is also slot_ChangePage's page number.
enum { BTN_MONITOR = 0, BTN_PLAYBACK, BTN_PERSONNEL, BTN_DEVICES, BTN_BUSINESS, BTN_SYSTEM };

CLogicMdl *CreateProgramHub()
{
    CSdkManager::GetInstance()->LoadLibraries();
    CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
    return new CLogicMdl();
}

} // namespace

CMainWidget::CMainWidget(QObject *languageSource, const Options &options)
    : CTranslationBase(languageSource), m_pUi(new Ui::CMainWidget), m_options(options),
      m_pRecordingStopThread(new CMyThread), m_backUp(this)
{
    CORVANE_ASSERT_GUI_THREAD();
    g_pMainWidget = this;
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    // Pointer arguments of the window's signals cross to the GUI thread as plain pointers.
    qRegisterMetaType<QTreeWidgetItem *>("QTreeWidgetItem*");
    qRegisterMetaType<CPlayWndInfo *>("CPlayWndInfo*");
    m_pUi->setupUi(this);

    QToolButton *buttons[6] = {m_pUi->tabpage_Monitor,         m_pUi->tabpage_PlayBack,
                               m_pUi->tabpage_PersonnelManage, m_pUi->tabpage_DevManage,
                               m_pUi->tabpage_BusinessManage,  m_pUi->tabpage_SystemManage};
    for (int i = 0; i < 6; ++i)
        m_pPageButtons[i] = buttons[i];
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

    m_pCurrentPageButton = m_pUi->tabpage_Monitor;
    intPageMonitor(true);

    // The pages built during construction, when their folders provide them.
    for (MainPage page : {PAGE_PLAYBACK, PAGE_ALARM_VIDEO, PAGE_ALARM_LIST, PAGE_EMAP}) {
        if (QWidget *widget = CreatePage(page, this)) {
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
    connect(this, &CMainWidget::sig_showAlarmVideoDlg, this, &CMainWidget::slot_ShowAlarmLumsel);
    connect(this, &CMainWidget::sig_freshRtMonitor, this, &CMainWidget::slot_freshRtMonitor);
    connect(this, &CMainWidget::sig_ShowEmap, this, &CMainWidget::slot_ShowEmap);
    connect(this, &CMainWidget::sig_SetAudioVoice, this, &CMainWidget::slot_setVoice);
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
    connect(m_pUi->m_KeyMenu, &QToolButton::clicked, this, &CMainWidget::slot_KeyBtnClick);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CMainWidget::SavePreview);
    connect(&m_backUp, &CBackUpControl::sig_BackStatusChange, this,
            &CMainWidget::sig_BackStatusChange);
    m_backUp.SetShutdownFunction(
        [this](bool restart, bool ask) { on_closeBtn_clicked(restart, ask); });

    ApplyRights();

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(qMax(area.left(), area.left() + (area.width() - width()) / 2),
             qMax(area.top(), area.top() + (area.height() - height()) / 2));
    }
    m_pUi->m_topWidget->installEventFilter(this);
    m_pUi->TextLogoWidget->installEventFilter(this);
    m_pUi->statusBar->installEventFilter(this);

    if (userFolder) {
        ConnectReceivers();
        m_dispatcher.Start();
        InitDeviceLogic();
        NotifyAllDevicesAdded();
        m_nTimeCheckTimer = startTimer(1000);
        // The window players live on the GUI thread: the decode threads hand them pictures.
        NewPlayer::GetInstance();
        CMyDeviceListModel *devices = CMyDeviceListModel::GetInstance();
        connect(this, &CMainWidget::sig_AddDevice, devices, &CMyDeviceListModel::slot_AddDevice);
        connect(this, &CMainWidget::sig_DelDevice, devices, &CMyDeviceListModel::slot_DelDevice);
        connect(this, &CMainWidget::sig_UpdateDevice, devices,
                &CMyDeviceListModel::slot_UpDateDevice);
        connect(this, &CMainWidget::sig_DelGroupOrg, devices, &CMyDeviceListModel::slot_DelGroup);
        connect(this, &CMainWidget::sig_EditGroupOrg, devices,
                &CMyDeviceListModel::slot_UpDateGroup);
        if (m_options.startBackup)
            m_backUp.StartBackUp(
                CDataCenter::GetInstance()->GetSystemSettings().basic.startRecordPlan);

        MODEL_MESSAGE_HEAD login{};
        login.command = EVT_NOTICE;
        login.kind = MSG_NOTIFY;
        login.w20 = NOTICE_SYSTEM_INFO;
        login.w44 = static_cast<int32_t>(QDateTime::currentSecsSinceEpoch());
        const QString text = Tr("Tip.Login System") +
                             QStringLiteral("[%1]").arg(CDataCenter::GetInstance()->GetUserName());
        SetMessageText(login.a56, text.toUtf8().constData());
        InsertOperateInfo(login);
    }
}

CMainWidget::~CMainWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    StopManualRecordings();
    CloseAllWork();
    // The pages go while this window is still whole: their own teardown (a page's registration
    // clears the message receivers it set on this window's dispatcher) may call into it, which
    // the base class's deletion of the children, after this window's members are gone, cannot allow.
    for (QPointer<QWidget> &page : m_pages)
        delete page.data();
    delete m_pUi;
    if (g_pMainWidget == this)
        g_pMainWidget = nullptr;
}

// ---- skin and rights --------------------------------------------------------------------------

void CMainWidget::BuildSkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->CenterWidget->setStyleSheet(
        QStringLiteral("QWidget#CenterWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    setStyleSheet(QStringLiteral("QFrame#CMainWidget{border: 1px solid %1}")
                      .arg(context->GetBorderColorText()));
    if (context->GetMainSideWidth() > 0)
        m_pUi->OptionWidget->setFixedWidth(context->GetMainSideWidth());
    m_pUi->vLayout_option->setContentsMargins(context->GetMainSideContentMargins());
    int left = 0, top = 0, right = 0, bottom = 0, spacing = 1;
    context->GetMainMargins(left, top, right, bottom);
    context->GetMainSpacing(spacing);
    m_pUi->horizontalLayout->setContentsMargins(left, top, right, bottom);
    m_pUi->horizontalLayout->setSpacing(spacing);
    if (context->GetLeftRight() != 0) {
        m_pUi->horizontalLayout->removeWidget(m_pUi->OptionWidget);
        m_pUi->horizontalLayout->addWidget(m_pUi->OptionWidget);
        if (context->GetOemType() == 1) {
            m_pUi->horizontalLayout_3->removeWidget(m_pUi->m_btnFullScreen);
            m_pUi->horizontalLayout_3->insertWidget(6, m_pUi->m_btnFullScreen);
        }
    } else if (context->GetOemType() == 2) {
        m_pUi->TextLogoWidget->setMinimumSize(465, 40);
    }

    const QString logo = ProgramDirectory() + QStringLiteral("/../Resources/NVRLogoText.png");
    const QSize logoSize = QPixmap(logo).size();
    m_pUi->TextLogoWidget->setFixedSize(logoSize);
    m_pUi->TextLogoWidget->setStyleSheet(
        QStringLiteral("QWidget{background-image:url(%1);}").arg(logo));
    m_pUi->m_topWidget->setFixedHeight(logoSize.height());

    m_pUi->m_topWidget->setStyleSheet(
        QStringLiteral("QWidget#m_topWidget{ background-image:url(%1);}")
            .arg(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("titleBack"))));
    m_pUi->tabWidget->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget")));
    m_pUi->topWiget->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget")));
    m_pUi->statusBar->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar")));
    m_pUi->OptionWidget->setStyleSheet(
        QStringLiteral("QWidget#OptionWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));

    context->ApplyButtonSkin(m_pUi->Minibtn, QStringLiteral("MainWig_Min_Btn"));
    context->ApplyButtonSkin(m_pUi->closeBtn, QStringLiteral("MainWig_Close_Btn"));
    context->ApplyButtonSkin(m_pUi->maxBtn, QStringLiteral("MainWig_MaxNorm_Chk"));
    context->ApplyButtonSkin(m_pUi->m_KeyMenu, QStringLiteral("MainWig_MenuNorm_Chk"));
    context->ApplySysButtonSizes(m_pUi->sysButton, {m_pUi->Minibtn, m_pUi->maxBtn, m_pUi->closeBtn},
                                 m_pUi->m_sysbtnLayout);
}

bool CMainWidget::MayOpen(int right) const
{
    CDataCenter *store = CDataCenter::GetInstance();
    if (store->IsAdmin())
        return true;
    switch (right) {
    case BTN_PERSONNEL:
        return false;
    case BTN_PLAYBACK:
        return store->HasRight(RightPlayback);
    case BTN_DEVICES:
        return store->HasRight(RightDeviceManage);
    case BTN_BUSINESS:
        return store->HasRight(RightMonitorPlan) || store->HasRight(RightBackup) ||
               store->HasRight(RightAlarmLink) || store->HasRight(RightEmap);
    default:
        return true;
    }
}

void CMainWidget::ApplyRights()
{
    for (int i = 0; i < 6; ++i)
        m_pPageButtons[i]->setVisible(MayOpen(i));
}

QToolButton *CMainWidget::PageButton(int page) const
{
    return page >= 0 && page < 6 ? m_pPageButtons[page] : nullptr;
}

QWidget *CMainWidget::Page(MainPage page) const
{
    return page >= 0 && page < PAGE_KIND_COUNT ? m_pages[page].data() : nullptr;
}

// ---- texts --------------------------------------------------------------------------------------

void CMainWidget::translation(LanguageType)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (QToolButton *button : m_pPageButtons) {
        QFont font = button->font();
        font.setBold(button == m_pCurrentPageButton);
        button->setFont(font);
    }
    translation();
}

void CMainWidget::translation()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->tabpage_Monitor->setText(Tr("Tab.Monitor"));
    m_pUi->tabpage_PlayBack->setText(Tr("Tab.Playback"));
    m_pUi->tabpage_PersonnelManage->setText(Tr("Tab.UserManage"));
    m_pUi->tabpage_DevManage->setText(Tr("Tab.DeviceManage"));
    m_pUi->tabpage_BusinessManage->setText(Tr("Tab.Business"));
    m_pUi->tabpage_SystemManage->setText(Tr("Tab.SystemManage"));
    m_pUi->m_btnFullScreen->setText(m_bFullScreen ? Tr("Tab.ExitFullScreen")
                                                  : Tr("Tab.FullScreen"));
}

// ---- pages --------------------------------------------------------------------------------------

void CMainWidget::SwapCurrentButton(QToolButton *button)
{
    if (!button)
        return;
    if (m_pCurrentPageButton && m_pCurrentPageButton != button) {
        QFont normal = m_pCurrentPageButton->font();
        normal.setBold(false);
        m_pCurrentPageButton->setFont(normal);
        m_pCurrentPageButton->setChecked(false);
    }
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    if (button->isCheckable())
        button->setChecked(true);
    m_pCurrentPageButton = button;
}

void CMainWidget::TakeCenterPage()
{
    if (!m_pCurrentCenterPage)
        return;
    m_pUi->CenterLayout->removeWidget(m_pCurrentCenterPage);
    m_pCurrentCenterPage->hide();
    m_pCurrentCenterPage = nullptr;
}

void CMainWidget::ShowCenterPage(MainPage page, QToolButton *button)
{
    m_pUi->OptionWidget->hide();
    TakeCenterPage();
    if (!m_pages[page]) {
        m_pages[page] = CreatePage(page, this);
        if (page == PAGE_BUSINESS && m_pages[page])
            connect(this, SIGNAL(sig_ShowbusPage()), m_pages[page], SLOT(slot_showBusImage()));
    }
    QWidget *widget = m_pages[page] ? m_pages[page].data() : m_pEmptyCenter;
    m_pUi->CenterLayout->addWidget(widget);
    m_pCurrentCenterPage = widget;
    if (page == PAGE_BUSINESS && m_pages[page])
        emit sig_ShowbusPage();
    else
        widget->show();
    SwapCurrentButton(button);
}

void CMainWidget::intPageMonitor(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pCurrentSidePage) {
        m_pUi->vLayout_option->removeWidget(m_pCurrentSidePage);
        m_pCurrentSidePage->hide();
    }
    if (!m_pSidePanel) {
        auto *panel = new CRTMonitorOption(this);
        connect(panel, &CRTMonitorOption::sig_ShowAlarmLumsel, this,
                &CMainWidget::slot_ShowAlarmLumsel);
        m_pSidePanel = panel;
    }
    m_pUi->vLayout_option->addWidget(m_pSidePanel);
    m_pSidePanel.load()->show();
    m_pCurrentSidePage = m_pSidePanel;
    TakeCenterPage();
    if (!m_pDisplayWidget) {
        m_pDisplayWidget = new CDisplayWidget(this);
        connect(this, &CMainWidget::sig_resetWnd, m_pDisplayWidget, &CDisplayWidget::slot_resetWnd);
        connect(this, &CMainWidget::sig_startReconnectTimer, m_pDisplayWidget,
                &CDisplayWidget::slot_startReconnectTimer);
        connect(this, &CMainWidget::sig_SetWndBtnState, m_pDisplayWidget,
                &CDisplayWidget::slot_SetWndBtnState);
        connect(this, &CMainWidget::sig_SetWndMessage, m_pDisplayWidget,
                &CDisplayWidget::slot_SetMessage);
        connect(this, &CMainWidget::sig_SetWndTitle, m_pDisplayWidget,
                &CDisplayWidget::slot_SetWindTitle);
        connect(this, &CMainWidget::sig_RefreshWndBtnStatus, m_pDisplayWidget,
                &CDisplayWidget::refreshWndStatus);
        connect(this, &CMainWidget::sig_setActiceWnd, m_pDisplayWidget,
                &CDisplayWidget::slot_setActiveWnd);
    }
    if (!m_pCpuWidget && m_options.cpuWidget) {
        CTamsin::SetTextSource(
            [](const QString &key) { return CInitLanguage::GetInstance()->Translate(key); });
        m_pCpuWidget = new CTamsin(this);
        m_pCpuWidget->setGeometry(800, 665, 180, 25);
        m_pCpuWidget->show();
    }
    m_pUi->CenterLayout->addWidget(m_pDisplayWidget);
    m_pCurrentCenterPage = m_pDisplayWidget;
    m_pDisplayWidget->show();
    SwapCurrentButton(m_pUi->tabpage_Monitor);
    m_pUi->OptionWidget->show();
}

void CMainWidget::intPlayback(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!MayOpen(BTN_PLAYBACK))
        return;
    if (!m_pages[PAGE_PLAYBACK])
        m_pages[PAGE_PLAYBACK] = CreatePage(PAGE_PLAYBACK, this);
    slot_ShowPlaybackDlg();
}

void CMainWidget::intPagePersManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Rights are checked here too: hiding a button is not enough when the page is reached by
    // number (slot_ChangePage) or by a stray signal.
    if (!MayOpen(BTN_PERSONNEL))
        return;
    ShowCenterPage(PAGE_PERSONNEL_MANAGE, m_pUi->tabpage_PersonnelManage);
}

void CMainWidget::intPageDevManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!MayOpen(BTN_DEVICES))
        return;
    ShowCenterPage(PAGE_DEVICE_MANAGE, m_pUi->tabpage_DevManage);
}

void CMainWidget::intPageBusManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!MayOpen(BTN_BUSINESS))
        return;
    ShowCenterPage(PAGE_BUSINESS, m_pUi->tabpage_BusinessManage);
}

void CMainWidget::intPageSysManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    ShowCenterPage(PAGE_SYSTEM_MANAGE, m_pUi->tabpage_SystemManage);
}

void CMainWidget::slot_ShowRemoteConfigure(DEVICE_INFO *device)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!device)
        return;
    intPageRemoteCfg(static_cast<ulong>(device->ID));
    if (m_pages[PAGE_REMOTE_CONFIG] && m_pCurrentCenterPage == m_pages[PAGE_REMOTE_CONFIG])
        QMetaObject::invokeMethod(m_pages[PAGE_REMOTE_CONFIG], "MoveConfigureWindow",
                                  Q_ARG(bool, true));
}

void CMainWidget::slot_LumselMessage(int window, Btn_type_EX button)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pDisplayWidget)
        m_pDisplayWidget->slot_OnWndBtnClicked(window, button);
}

void CMainWidget::intPageRemoteCfg()
{
    intPageRemoteCfg(0);
}

void CMainWidget::intPageRemoteCfg(ulong device)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A device's remote configuration is device management.
    if (!CDataCenter::GetInstance()->HasRight(RightDeviceManage))
        return;
    m_pUi->OptionWidget->hide();
    TakeCenterPage();
    if (!m_pages[PAGE_REMOTE_CONFIG])
        m_pages[PAGE_REMOTE_CONFIG] = CreatePage(PAGE_REMOTE_CONFIG, this);
    QWidget *host =
        m_pages[PAGE_REMOTE_CONFIG] ? m_pages[PAGE_REMOTE_CONFIG].data() : m_pEmptyCenter;
    m_pUi->CenterLayout->addWidget(host);
    m_pCurrentCenterPage = host;
    host->show();
    if (host != m_pEmptyCenter) {
        QMetaObject::invokeMethod(host, "SetDevice", Q_ARG(ulong, device));
        QMetaObject::invokeMethod(host, "MoveConfigureWindow", Q_ARG(bool, true));
    }
}

void CMainWidget::slot_ChangePage(int page)
{
    CORVANE_ASSERT_GUI_THREAD();
    switch (page) {
    case 0:
        intPageMonitor(true);
        break;
    case 1:
        intPlayback(true);
        break;
    case 2:
        intPagePersManage(true);
        break;
    case 3:
        intPageDevManage(true);
        break;
    case 4:
        intPageBusManage(true);
        break;
    case 5:
        intPageSysManage(true);
        break;
    default:
        break;
    }
    m_pUi->topWiget->show();
}

void CMainWidget::slot_ShowPlaybackDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (QWidget *playback = m_pages[PAGE_PLAYBACK]) {
        QMetaObject::invokeMethod(playback, "ShowInMainWindow", Q_ARG(QRect, geometry()),
                                  Q_ARG(bool, m_bFullScreen));
        QMetaObject::invokeMethod(playback, "SetMaxButtonChecked",
                                  Q_ARG(bool, m_pUi->maxBtn->isChecked()));
    }
}

void CMainWidget::slot_onActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int previous = context->m_nActiveLiveWnd.exchange(window);
    CPlayWndInfo *info = context->GetLiveWndInfo(window);
    if (!info)
        return;
    int playMode = 0;
    bool sound = false;
    {
        CWndInfoLocker lock;
        playMode = info->m_nPlayMode;
        sound = info->m_bySound != 0;
    }
    const bool talking = context->m_nTalkDevice != 0;
    if (playMode == CPlayWndInfo::PLAY_LIVE) {
        if (m_pDisplayWidget)
            m_pDisplayWidget->refreshWndStatus(info);
        if (!talking && previous != window) {
            if (sound) {
                CRealPlayHandle::GetInstance()->OpenSound(info);
                CRealPlayHandle::GetInstance()->GetVolume(info);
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

void CMainWidget::slot_changeWndNum(int count)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pDisplayWidget)
        m_pDisplayWidget->setPageNum(count);
}

void CMainWidget::slot_setDecVoice(int window, int volume)
{
    CORVANE_ASSERT_GUI_THREAD();
    CPlayWndInfo *info = CGlobalContext::GetInstance()->GetLiveWndInfo(window);
    if (!info)
        return;
    bool live = false;
    {
        CWndInfoLocker lock;
        live = info->m_nPlayMode == CPlayWndInfo::PLAY_LIVE && info->m_bySound;
    }
    if (live)
        CRealPlayHandle::GetInstance()->SetVolume(info, volume);
}

void CMainWidget::slot_freshRtMonitor(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pSidePanel && window == CGlobalContext::GetInstance()->m_nActiveLiveWnd)
        m_pSidePanel.load()->OnActiveWndChanged(window);
}

void CMainWidget::slot_setVoice(int volume)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pDisplayWidget)
        m_pDisplayWidget->SetVoiceValue(volume);
}

void CMainWidget::slot_ShowAllInfoDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (QWidget *list = m_pages[PAGE_ALARM_LIST])
        list->show();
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
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        tip->move(area.right() - tip->width(), area.bottom() - tip->height());
    }
    tip->show();
}

// ---- window buttons and full screen ------------------------------------------------------------

void CMainWidget::on_m_btnFullScreen_clicked(bool checked)
{
    SetFullScreen(checked);
}

void CMainWidget::on_Minibtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    showMinimized();
}

void CMainWidget::on_maxBtn_clicked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (checked) {
        m_normalGeometry = geometry();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else if (m_normalGeometry.isValid()) {
        setGeometry(m_normalGeometry);
    }
}

void CMainWidget::SetFullScreen(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    setMouseTracking(true);
    m_pUi->topWiget->setHidden(on);
    // Full screen has nothing to maximise.
    m_pUi->maxBtn->SetButtonEnabled(!on);
    m_pUi->m_btnFullScreen->setChecked(on);
    if (on) {
        m_pUi->topWiget->installEventFilter(this);
        m_pUi->OptionWidget->installEventFilter(this);
        showFullScreen();
        m_bFullScreen = true;
        m_pUi->m_btnFullScreen->setText(Tr("Tab.ExitFullScreen"));
        m_pUi->OptionWidget->hide();
    } else {
        m_pUi->topWiget->removeEventFilter(this);
        m_pUi->OptionWidget->removeEventFilter(this);
        showNormal();
        m_bFullScreen = false;
        m_pUi->m_btnFullScreen->setText(Tr("Tab.FullScreen"));
        // The side area belongs to the live view only.
        if (m_pCurrentPageButton == m_pUi->tabpage_Monitor)
            m_pUi->OptionWidget->show();
    }
}

bool CMainWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == m_pUi->TextLogoWidget && CGlobalContext::GetInstance()->GetOemType() == 0 &&
            static_cast<QMouseEvent *>(event)->position().x() < 200) {
            VersionDlg dialog(this);
            dialog.ShowVersion(BuildVersionText());
        }
        break;
    case QEvent::Leave:
        if (m_bFullScreen && (watched == m_pUi->topWiget || watched == m_pUi->OptionWidget))
            static_cast<QWidget *>(watched)->hide();
        break;
    case QEvent::Resize:
        if (watched == m_pUi->m_topWidget)
            m_pUi->sysButton->move(m_pUi->m_topWidget->width() - m_pUi->sysButton->width() - 1, 0);
        [[fallthrough]];
    case QEvent::Move:
        if (watched == m_pUi->statusBar && m_pCpuWidget)
            m_pCpuWidget->move(width() - m_pCpuWidget->width(), height() - m_pCpuWidget->height());
        break;
    default:
        break;
    }
    return CTranslationBase::eventFilter(watched, event);
}

void CMainWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A page with a wider minimum (the business page's editors) grows the window; keep it on
    // its screen so that nothing of it ends up past the screen's edge.
    if (isMaximized() || isFullScreen() || !isVisible())
        return;
    QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    if (frame.right() <= area.right() && frame.bottom() <= area.bottom())
        return;
    frame.moveRight(qMin(frame.right(), area.right()));
    frame.moveBottom(qMin(frame.bottom(), area.bottom()));
    move(qMax(area.left(), frame.left()), qMax(area.top(), frame.top()));
}

void CMainWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bFullScreen) {
        const QPoint at = event->position().toPoint();
        if (at.y() < 3)
            m_pUi->topWiget->show();
        const bool sideLeft = CGlobalContext::GetInstance()->GetLeftRight() == 0;
        if ((sideLeft && at.x() < 3) || (!sideLeft && at.x() > width() - 3)) {
            if (m_pCurrentPageButton == m_pUi->tabpage_Monitor)
                m_pUi->OptionWidget->show();
        }
    }
    CTranslationBase::mouseMoveEvent(event);
}

void CMainWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_nTimeCheckTimer)
        m_timeCheck.Tick();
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
    CDataCenter::GetInstance()->SaveDeviceFile();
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
    StopManualRecordings();
    if (context->m_nBackupState != 0) {
        context->m_bCloseAfterBackupQuit = true;
        if (!m_backUp.Client().QuitBackupProcess())
            return;
    }
    QApplication::closeAllWindows();
    if (restart)
        QCoreApplication::exit(773);
}

int CMainWidget::RecordingStopThread(void *user)
{
    auto *self = static_cast<CMainWidget *>(user);
    CDataCenter *store = CDataCenter::GetInstance();
    QElapsedTimer waited;
    waited.start();
    while (!self->m_bRecordingStopCancelled) {
        bool anySet = false;
        bool flag = false;
        std::string key;
        for (int more = store->GetFirstChannelRecordFlag(&flag, &key); more == 0;
             more = store->GetNextChannelRecordFlag(&flag, &key)) {
            if (!flag)
                continue;
            const size_t colon = key.find(':');
            if (colon == std::string::npos)
                continue;
            anySet = true;
            StopRecordRequest stop;
            stop.deviceId = std::atoi(key.substr(0, colon).c_str());
            stop.channel = std::atoi(key.substr(colon + 1).c_str());
            MODEL_MESSAGE_HEAD message = stop.Encode();
            self->PostModelRequest(&message);
        }
        if (!anySet || waited.elapsed() >= kRecordingStopLimitMs)
            break;
        CMyThread::Sleep(1000);
    }
    return 0;
}

void CMainWidget::StopManualRecordings()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pLogicMdl)
        return;
    m_bRecordingStopCancelled = false;
    m_pRecordingStopThread->SetThreadFunction(&CMainWidget::RecordingStopThread, this);
    m_pRecordingStopThread->start(QThread::InheritPriority);
    m_pRecordingStopThread->wait();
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
    CAlarmHandle::ReleaseInstance();
    CPlaybackHandle::GetInstance()->StopAllWindows();
    // The hub first: its models end their streams and logins, and nothing new reaches the inbox.
    if (m_pLogicMdl) {
        m_pLogicMdl->SetGuiCallback(nullptr, nullptr);
        delete m_pLogicMdl;
        m_pLogicMdl = nullptr;
    }
    m_dispatcher.Stop();
    // Nothing reaches the handles any more.
    CRealPlayHandle::ReleaseInstance();
    CPlaybackHandle::ReleaseInstance();
    CConfigureHandle::ReleaseInstance();
    if (m_pLogicMdlCreated)
        CDecodeChannelMgr::ReleaseInstance();
    NewPlayer::ReleaseInstance();
    CMyDeviceListModel::ReleaseInstance();
}

// ---- device logic ---------------------------------------------------------------------------------

void CMainWidget::InitDeviceLogic()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLogicMdl = m_options.createHub ? m_options.createHub() : CreateProgramHub();
    m_pLogicMdlCreated = !m_options.createHub;
    if (m_pLogicMdl)
        m_pLogicMdl->SetGuiCallback(&CMainWidget::ModelMessageCallback, this);
}

int CMainWidget::ModelMessageCallback(MODEL_MESSAGE *message, void *user)
{
    if (user && message)
        CGlobalContext::GetInstance()->PostMessage(message);
    return 0;
}

int CMainWidget::PostModelRequest(MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return 0;
    CGlobalContext *context = CGlobalContext::GetInstance();
    if (message->kind == MSG_REQUEST)
        context->AddPendingRequest(message);
    if (InterceptRequest(message))
        return 0;
    if (m_pLogicMdl)
        m_pLogicMdl->PostGuiRequest(message);
    return 0;
}

void CMainWidget::NotifyAllDevicesAdded()
{
    std::vector<long> devices;
    CDataCenter *store = CDataCenter::GetInstance();
    store->LockDevices();
    for (DEVICE_INFO *info = store->GetFirstDeviceInfo(); info; info = store->GetNextDeviceInfo()) {
        devices.push_back(info->ID);
        CDataCenter::ReleaseDeviceInfo(info);
    }
    store->UnlockDevices();
    for (long device : devices)
        CRealPlayHandle::GetInstance()->NotifyDeviceAdded(device);
}

void CMainWidget::ConnectReceivers()
{
    m_dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_REALPLAY,
        [](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            CRealPlayHandle::GetInstance()->OnReply(request, reply);
        });
    m_dispatcher.SetEventReceiver(
        CMessageDispatcher::EVENT_REALPLAY,
        [](const MODEL_MESSAGE_HEAD &m) { CRealPlayHandle::GetInstance()->OnNotify(m); });
    m_dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_CONFIGURE,
        [](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            CConfigureHandle::GetInstance()->OnReply(request, reply);
        });
    m_dispatcher.SetReplyReceiver(
        CMessageDispatcher::REPLY_PTZ,
        [this](const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply) {
            if (CRTMonitorOption *panel = m_pSidePanel)
                panel->HandlePtzReply(request, reply);
        });
    m_dispatcher.SetEventReceiver(CMessageDispatcher::EVENT_VIDEO_COLOR,
                                  [this](const MODEL_MESSAGE_HEAD &m) {
                                      if (CRTMonitorOption *panel = m_pSidePanel)
                                          panel->HandleModelMessage(&m);
                                  });
    CAlarmHandle::GetInstance()->Start(QThread::InheritPriority);
    m_dispatcher.SetEventReceiver(CMessageDispatcher::EVENT_ALARM, [](const MODEL_MESSAGE_HEAD &m) {
        CAlarmHandle::GetInstance()->PushMessage(m);
    });
    m_dispatcher.SetEventReceiver(CMessageDispatcher::EVENT_ALARM_NOTICE,
                                  [this](const MODEL_MESSAGE_HEAD &m) { InsertAlarmInfo(m); });
    m_dispatcher.SetEventReceiver(CMessageDispatcher::EVENT_OPERATE_NOTICE,
                                  [this](const MODEL_MESSAGE_HEAD &m) { InsertOperateInfo(m); });
    m_dispatcher.SetEventReceiver(
        CMessageDispatcher::EVENT_DEVICE_INFO,
        [](const MODEL_MESSAGE_HEAD &m) { CDataCenter::GetInstance()->SaveDeviceInfo(m.w40); });
    m_dispatcher.SetEventReceiver(CMessageDispatcher::EVENT_DECODE_ERROR,
                                  [this](const MODEL_MESSAGE_HEAD &m) { OnDecodeError(m); });
    m_dispatcher.SetEventReceiver(CMessageDispatcher::EVENT_VOLUME,
                                  [this](const MODEL_MESSAGE_HEAD &m) { OnVolume(m); });
}

void CMainWidget::OnDecodeError(const MODEL_MESSAGE_HEAD &message)
{
    const int index = message.w16;
    const QString text = Tr("Tip.Please input right decode password!");
    if (index >= 0 && index < CDecodeChannelMgr::kLivePorts) {
        // A live port is taken by whichever channel opens first, so its number is no window
        // number: the prompt goes to the live windows that show the port's stream.
        CDecodeChannel *channel = CDecodeChannelMgr::GetInstance()->GetChannel(index);
        if (!channel)
            return;
        QWidget *windows[CGlobalContext::kLiveWindows] = {};
        {
            CWndInfoLocker lock;
            for (int i = 0; i < CGlobalContext::kLiveWindows; ++i)
                if (CPlayWndInfo *info = CGlobalContext::GetInstance()->GetLiveWndInfo(i))
                    windows[i] = info->m_pWnd;
        }
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i)
            if (windows[i] && channel->HasWnd(windows[i]))
                SetWndMessage(i, 0, text);
    } else if (index >= CDecodeChannelMgr::kLivePorts &&
               index < CDecodeChannelMgr::kLivePorts + CGlobalContext::kPlaybackWindows) {
        if (QWidget *playback = m_pages[PAGE_PLAYBACK])
            QMetaObject::invokeMethod(playback, "SetWndMessage", Qt::QueuedConnection,
                                      Q_ARG(int, index - CDecodeChannelMgr::kLivePorts),
                                      Q_ARG(QString, text));
    }
    // Any other number names no window and is ignored.
}

void CMainWidget::OnVolume(const MODEL_MESSAGE_HEAD &message)
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    CPlayWndInfo *window = context->FindLiveWndInfo(message.w40, message.w16);
    if (window && window->m_bySound && window->m_nWndNo == context->m_nActiveLiveWnd)
        emit sig_SetAudioVoice(message.w20);
}

// ---- notices ----------------------------------------------------------------------------------------

void CMainWidget::InsertAlarmInfo(MODEL_MESSAGE_HEAD message)
{
    NOTICE_INFO *notice = CGlobalContext::GetInstance()->AllocNotice();
    notice->alarmType = static_cast<uint8_t>(message.w20);
    notice->alarmFlag = 1;
    notice->handled = 0;
    notice->device = message.w40;
    notice->channel = static_cast<uint8_t>(message.w16);
    notice->time = static_cast<int64_t>(static_cast<uint32_t>(message.w44));
    // The alarm list keeps the log when it exists; until then the window does, so no alarm is
    // left out of the log.
    if (!HasPage(PAGE_ALARM_LIST))
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertAlarmLog(*notice);
    emit sig_InsertAlarmInfo(notice->id);
}

void CMainWidget::InsertOperateInfo(MODEL_MESSAGE_HEAD message)
{
    NOTICE_INFO *notice = CGlobalContext::GetInstance()->AllocNotice();
    notice->alarmType = static_cast<uint8_t>(message.w20);
    notice->alarmFlag = 0;
    notice->handled = 0;
    notice->device = message.w40;
    notice->channel = static_cast<uint8_t>(message.w16);
    notice->time = static_cast<int64_t>(static_cast<uint32_t>(message.w44));
    // The text is read within its area even when a sender left it without its terminating NUL.
    const QString text =
        QString::fromUtf8(message.a56, static_cast<int>(strnlen(message.a56, sizeof(message.a56))));
    if (!HasPage(PAGE_ALARM_LIST)) {
        const QByteArray bytes = text.toUtf8();
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertOperatorLog(notice,
                                                                          bytes.constData());
    }
    emit sig_InsertOperateInfo(notice->id, text);
}

// ---- signal operations ------------------------------------------------------------------------------

void CMainWidget::StartReconnectTimer()
{
    emit sig_startReconnectTimer();
}
void CMainWidget::SetWndBtnState(int window, int button, int state)
{
    emit sig_SetWndBtnState(window, static_cast<Btn_type_EX>(button), state);
}
void CMainWidget::ResetWnd(int window, int kind)
{
    if (kind == 0 && m_pDisplayWidget)
        emit sig_resetWnd(window);
    else if (kind == 1 && m_pages[PAGE_ALARM_VIDEO])
        emit sig_resetAlarmWnd(window);
}
void CMainWidget::SetActiveWnd(int window)
{
    if (!m_pDisplayWidget)
        return;
    const int count = CGlobalContext::GetInstance()->m_nLiveWndCount;
    emit sig_setActiceWnd(window >= 0 && window < count ? window : 0);
}
void CMainWidget::SetWndTitle(int window, int kind, const QString &text)
{
    emit sig_SetWndTitle(window, kind, text);
}
void CMainWidget::SetWndMessage(int window, int kind, const QString &text)
{
    emit sig_SetWndMessage(window, kind, text);
}
void CMainWidget::FreshRtMonitor(int window)
{
    emit sig_freshRtMonitor(window);
}
void CMainWidget::RefreshWndBtnStatus(CPlayWndInfo *window)
{
    emit sig_RefreshWndBtnStatus(window);
}
void CMainWidget::ShowAlarmVideoDlg()
{
    emit sig_showAlarmVideoDlg(true);
}
void CMainWidget::ShowEmap()
{
    emit sig_ShowEmap();
}
void CMainWidget::CreateDevChannelItem(long device, int channels, int alarmOutputs, bool logged)
{
    emit sig_CreateDevChannelItem(device, channels, alarmOutputs, logged);
}
void CMainWidget::SetDevImage(long device, int state, bool refresh)
{
    emit sig_SetDevImage(device, state, refresh);
}
void CMainWidget::SetChannelImage(long device, int index, int state, bool camera, bool flag)
{
    emit sig_SetChannelImage(device, index, state, camera, flag);
}
void CMainWidget::InsertDeviceToPlaybackDlg(long device, int flag)
{
    emit sig_insertDeviceToPlaybackDlg(device, flag);
}
void CMainWidget::DelGroupDevFromPlaybackDlg(long device, long group, int flag)
{
    emit sig_delGroupDevFromPlaybackDlg(device, group, flag);
}
void CMainWidget::NotifyDeviceUpdated(long device)
{
    emit sig_UpdateDevice(device);
}
void CMainWidget::NotifyDeviceLogined(long device)
{
    CConfigureHandle::GetInstance()->OnDeviceLogined(device);
}
void CMainWidget::SetFunctionParam(int window, int param)
{
    // Called from the message thread as well: the grid is changed on the GUI thread.
    QMetaObject::invokeMethod(this, [this, window, param] {
        if (m_pDisplayWidget)
            m_pDisplayWidget->Grid()->SetFunctionParam(window, param);
    });
}

void CMainWidget::HandleRtMonitorMessage(MODEL_MESSAGE_HEAD message)
{
    if (CRTMonitorOption *panel = m_pSidePanel)
        panel->HandleModelMessage(&message);
}

void CMainWidget::ShowTipMessage(const QString &text, bool show)
{
    if (show)
        emit sig_showTipMessage(text);
}

// ---- devices and groups ----------------------------------------------------------------------------

int CMainWidget::AddDevice(const DEVICE_INFO &device)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO record;
    static_cast<DEVICE_INFO_FIELDS &>(record) = device;
    record.ID = 0;
    const int id = CDataCenter::GetInstance()->AddDevice(&record);
    if (id <= 0)
        return -1;
    emit sig_AddDevice(id);
    InsertDeviceToPlaybackDlg(id, 1);
    CRealPlayHandle::GetInstance()->NotifyDeviceAdded(id);
    return 0;
}

int CMainWidget::UpdateDevice(const DEVICE_INFO &device)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO old;
    if (!store->CopyDeviceInfo(device.ID, &old))
        return -1;
    const int change = CDataCenter::CompareDeviceInfo(device, old);
    DEVICE_INFO record;
    static_cast<DEVICE_INFO_FIELDS &>(record) = device;
    // The login's own values stay as the running login made them.
    record.LoginHandle = old.LoginHandle;
    const int result = store->UpdateDevice(device.ID, &record);
    if (result != 0)
        return result;
    emit sig_UpdateDevice(device.ID);
    if (old.LoginHandle != 0 && change == 2) {
        // Another factory means another library: the old login ends through the library that
        // made it, and the device logs in anew through its new one.
        CRealPlayHandle::GetInstance()->CloseDeviceVideosAndLogout(device.ID, old.LoginHandle,
                                                                   old.DevFac);
        CRealPlayHandle::GetInstance()->NotifyDeviceAdded(device.ID);
    } else if (old.LoginHandle != 0 && change == 1) {
        CRealPlayHandle::GetInstance()->NotifyDeviceModified(device.ID);
    }
    return 0;
}

void CMainWidget::DeleteDevice(const DEVICE_INFO &device)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO old;
    if (!store->CopyDeviceInfo(device.ID, &old))
        return;
    const int state = store->GetDeviceState(device.ID);
    store->DeleteDevice(device.ID);
    if (old.LoginHandle != 0 || state == 3)
        CRealPlayHandle::GetInstance()->CloseDeviceVideosAndLogout(device.ID, old.LoginHandle,
                                                                   old.DevFac);
    CRealPlayHandle::GetInstance()->NotifyDeviceDeleted(device.ID);
    emit sig_DelDevTreeItem(device.ID, true);
    emit sig_DelDevice(device.ID, old.OrgID);
    DelGroupDevFromPlaybackDlg(device.ID, old.OrgID, 3);
}

int CMainWidget::AddGroup(ORG_INFO *group)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    if (!group || store->HasGroupName(group->OrgName))
        return -1;
    const int id = store->AddGroup(group);
    if (id < 0)
        return -1;
    emit sig_AddGroupOrg(id);
    return 0;
}

int CMainWidget::UpdateGroup(const ORG_INFO &group)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int result = CDataCenter::GetInstance()->UpdateGroup(group);
    if (result == 0)
        emit sig_EditGroupOrg(group.ID);
    return result;
}

int CMainWidget::DeleteGroup(const ORG_INFO &group)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    std::vector<GROUP_DEVICE_ITEM> devices;
    const bool listed = store->GetGroupDeviceList(group.ID, &devices) == 0;
    store->DeleteGroup(group.ID, true);
    if (listed) {
        for (const GROUP_DEVICE_ITEM &item : devices) {
            if (item.LoginHandle > 0 || item.State == 3)
                CRealPlayHandle::GetInstance()->CloseDeviceVideosAndLogout(
                    item.DevID, item.LoginHandle, item.DevFac);
            emit sig_delGroupDevFromPlaybackDlg(item.DevID, item.OrgID, 3);
        }
    }
    emit sig_DelGroupTreeItem(group.ID);
    emit sig_DelGroupOrg(group.ID);
    return 0;
}
