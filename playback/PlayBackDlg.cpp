#include "playback/PlayBackDlg.h"

#include "Lumsel.h"
#include "app/Clock.h"
#include "app/FileDialogHook.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/OpenUrlHook.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "device/PlaybackHandle.h"
#include "device/WndInfoLocker.h"
#include "device/messages/PlaybackMessages.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/DownloadList.h"
#include "playback/PlayBackDlgDetail.h"
#include "playback/LocalRecordSearchWidget.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"
#include "widgets/PictureButton.h"
#include "widgets/TipsDlg.h"

#include "ui_PlayBackDlg.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QUrl>

using namespace PlayBackDlgDetail;

CPlayBackDlg::CPlayBackDlg(QWidget *mainWindow)
    : QDialog(mainWindow), m_pMainWnd(mainWindow), m_pUi(new Ui::CPlayBackDlg),
      m_dayBar(size_t(kLumselDaySeconds), kEmptySecond)
{
    CORVANE_ASSERT_GUI_THREAD();
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    qRegisterMetaType<RecordQueryResult>("RecordQueryResult");
    qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
    qRegisterMetaType<Zelm_Record_Result_Info>("Zelm_Record_Result_Info");

    m_pUi->setupUi(this);
    if (m_pMainWnd)
        m_normalRect = m_pMainWnd->geometry();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ApplyLook();
    m_pUi->m_topWidget->installEventFilter(this);
    m_pUi->TextLogoWidget->installEventFilter(this);

    m_pToolBox = new CMyToolBox(this);
    m_pUi->leftLayout->addWidget(m_pToolBox);

    m_pResultFrame = new CSearchResultFrame(this);
    m_pResultFrame->hide();

    // Tool box pages: the device search, the local search and the download list, whose empty
    // page only brings the download queue into the display area.
    m_pDevSearch = new CDevRecordSearchWidget(this);
    m_pDevSearch->hide();
    m_pDevSearch->show();
    m_pToolBox->AddItem(Tr("Playback.Device record"), m_pDevSearch, 0);
    m_pLocalSearch = new CLocalRecordSearchWidget(this);
    m_pToolBox->AddItem(Tr("Playback.Local record"), m_pLocalSearch, 0);
    m_pToolBox->AddItem(Tr("Playback.Download list"), new QWidget(this), 0);
    m_pToolBox->setCurrentItem(PAGE_DEVICE_SEARCH);

    m_pLumsel = new CLumsel(this, WND_TYPE_PLAYBACK, kWindows);
    m_pLumsel->SetShowWndNo(kWindows);
    m_pUi->verticalLayout->addWidget(m_pLumsel);
    m_pShownWidget = m_pLumsel;

    m_pDownloadList = new CDownloadList(this);
    m_pDownloadList->hide();

    m_pTabGroup = new QButtonGroup(this);
    QToolButton *tabs[] = {m_pUi->tabpage_Monitor,         m_pUi->tabpage_PlayBack,
                           m_pUi->tabpage_PersonnelManage, m_pUi->tabpage_DevManage,
                           m_pUi->tabpage_BusinessManage,  m_pUi->tabpage_SystemManage};
    for (int i = 0; i < 6; ++i)
        m_pTabGroup->addButton(tabs[i], i);
    m_pTabGroup->setExclusive(true);
    m_pUi->tabpage_PlayBack->setCheckable(true);
    m_pUi->tabpage_PlayBack->setChecked(true);

    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->IsAdmin()) {
        m_pUi->tabpage_PersonnelManage->hide();
        m_pUi->tabpage_DevManage->setVisible(store->HasRight(RightDeviceManage));
        m_pUi->tabpage_PlayBack->setVisible(store->HasRight(RightPlayback));
        m_pUi->tabpage_BusinessManage->setVisible(
            store->HasRight(RightMonitorPlan) || store->HasRight(RightBackup) ||
            store->HasRight(RightAlarmLink) || store->HasRight(RightEmap));
    }

    for (int n = 0; n < kWindows; ++n) {
        if (QWidget *window = static_cast<QWidget *>(m_pLumsel->GetHWND(n)))
            Context()->BindPlaybackWnd(window, window->winId(), n);
    }
    CPlaybackDlgLink::Register(this);

    connect(m_pToolBox, qOverload<QWidget *>(&CMyToolBox::currentItemChanged), this,
            &CPlayBackDlg::slot_switPage);
    connect(m_pLumsel, &CLumsel::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_pTabGroup, &QButtonGroup::idClicked, this, &CPlayBackDlg::slot_btnClicked);
    connect(Handle(), &CPlaybackHandle::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_pUi->tabpage_fullScreen, &QToolButton::clicked, this, &CPlayBackDlg::slot_fullScreen);
    connect(m_pLumsel, &CLumsel::sig_SliderMoved, this, &CPlayBackDlg::slot_SliderMoved);
    connect(m_pLumsel, &CLumsel::sig_VoiceChanged, this, &CPlayBackDlg::slot_VoiceChange);
    connect(m_pLumsel, &CLumsel::sig_OnWndBtnClick, this, &CPlayBackDlg::slot_BtnClicked);
    connect(this, &CPlayBackDlg::sig_wndPose, this, &CPlayBackDlg::slot_SetWndPose);
    // Queued even on the GUI thread: a prompt never runs inside the reply that asked for it.
    connect(this, &CPlayBackDlg::sig_Messagebox, this, &CPlayBackDlg::slot_Messagebox,
            Qt::QueuedConnection);
    connect(this, &CPlayBackDlg::sig_ResetWndBtnStatus, this,
            &CPlayBackDlg::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetSpeedInfo, this, &CPlayBackDlg::slot_SetSpeedInfo);
    connect(this, &CPlayBackDlg::sig_SetWndBtnStatus, this, &CPlayBackDlg::slot_SetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetWndMessage, this, &CPlayBackDlg::slot_SetWndMessage);
    connect(this, &CPlayBackDlg::sig_FlushDownLoadStatus, this,
            &CPlayBackDlg::slot_FlushDownLoadStatus);
    connect(m_pDevSearch, qOverload<int>(&CDevRecordSearchWidget::sig_PlayeMode), m_pToolBox,
            qOverload<int>(&CMyToolBox::setCurrentItem));
    connect(m_pDevSearch, &CDevRecordSearchWidget::sig_chanelListChange, this,
            &CPlayBackDlg::slot_chanelListChange);
    connect(m_pDevSearch, &CDevRecordSearchWidget::sig_showSearchResult, this,
            &CPlayBackDlg::slot_ShowSearchResult);
    connect(m_pLumsel, &CLumsel::sig_TimerSliderdbClicked, this,
            &CPlayBackDlg::slot_StartTimePlayback);
    connect(m_pLumsel, &CLumsel::sig_TimerSliderReleased, this,
            &CPlayBackDlg::slot_SeekTimePlayback);
    // The result table and the local search page.
    connect(this, &CPlayBackDlg::sig_ShowDevRecords, m_pResultFrame,
            qOverload<RecordQueryResult>(&CSearchResultFrame::slot_InsertRecords));
    connect(m_pResultFrame, &CSearchResultFrame::sig_startfilePlayback, this,
            &CPlayBackDlg::slot_StartFilePlayback);
    connect(this, &CPlayBackDlg::sig_ClearSearchResult, m_pResultFrame,
            &CSearchResultFrame::slot_ClearResult);
    connect(m_pLocalSearch, &CLocalRecordSearchWidget::sig_ClearResult, this,
            &CPlayBackDlg::sig_ClearSearchResult);
    connect(m_pLocalSearch, &CLocalRecordSearchWidget::sig_setWndPose, this,
            &CPlayBackDlg::slot_SetWndPose);
    connect(m_pLocalSearch, qOverload<int>(&CLocalRecordSearchWidget::sig_PlayeMode), m_pToolBox,
            qOverload<int>(&CMyToolBox::setCurrentItem));
    connect(m_pDevSearch, &CDevRecordSearchWidget::sig_Searched, m_pResultFrame,
            &CSearchResultFrame::slot_onSearched);
    connect(m_pLocalSearch, &CLocalRecordSearchWidget::sig_Searched, m_pResultFrame,
            &CSearchResultFrame::slot_onSearched);
    connect(m_pDevSearch, &CDevRecordSearchWidget::sig_MultiChecked, m_pResultFrame,
            &CSearchResultFrame::slot_onMultiChecked);
    connect(m_pDevSearch, &CDevRecordSearchWidget::sig_chanelListChange, m_pResultFrame,
            &CSearchResultFrame::slot_chanelListChange);
    connect(m_pLocalSearch, &CLocalRecordSearchWidget::sig_InsertRecords, m_pResultFrame,
            qOverload<Zelm_Record_Result_Info>(&CSearchResultFrame::slot_InsertRecords));
    connect(m_pLocalSearch, &CLocalRecordSearchWidget::sig_showSearchResult, this,
            &CPlayBackDlg::slot_ShowSearchResult);
    connect(m_pResultFrame, &CSearchResultFrame::sig_ShowDevQueryResult, m_pDevSearch,
            &CDevRecordSearchWidget::slot_ShowLastQueryResult);

    ShowDayBar();
    RefreshViewType();
}

CPlayBackDlg::~CPlayBackDlg()
{
    CPlaybackDlgLink::Unregister(this);
    delete m_pUi;
}

void CPlayBackDlg::ApplyLook()
{
    CGlobalContext *context = Context();
    context->ApplyButtonSkin(m_pUi->Minibtn, QStringLiteral("MainWig_Min_Btn"));
    context->ApplyButtonSkin(m_pUi->closeBtn, QStringLiteral("MainWig_Close_Btn"));
    context->ApplyButtonSkin(m_pUi->maxBtn, QStringLiteral("MainWig_MaxNorm_Chk"));
    context->ApplySysButtonSizes(m_pUi->sysButton, {m_pUi->Minibtn, m_pUi->maxBtn, m_pUi->closeBtn},
                                 m_pUi->m_sysbtnLayout);

    if (context->GetPlaybackSideWidth() > 0)
        m_pUi->left->setFixedWidth(context->GetPlaybackSideWidth());
    m_pUi->leftLayout->setContentsMargins(context->GetPlaybackSideContentMargins());
    int l = 0, t = 0, r = 0, b = 0, spacing = 0;
    context->GetMainMargins(l, t, r, b);
    context->GetMainSpacing(spacing);
    m_pUi->m_gridLayout->setContentsMargins(l, t, r, b);
    if (context->GetLeftRight() != 0) {
        m_pUi->m_gridLayout->removeWidget(m_pUi->left);
        m_pUi->m_gridLayout->removeWidget(m_pUi->m_disPlayWidget);
        m_pUi->m_gridLayout->addWidget(m_pUi->left, 1, 1);
        m_pUi->m_gridLayout->addWidget(m_pUi->m_disPlayWidget, 1, 0);
        m_pUi->m_gridLayout->setHorizontalSpacing(spacing);
        m_pUi->m_gridLayout->setVerticalSpacing(0);
        if (context->GetOemType() == 1) {
            m_pUi->horizontalLayout_3->removeWidget(m_pUi->tabpage_fullScreen);
            m_pUi->horizontalLayout_3->insertWidget(6, m_pUi->tabpage_fullScreen);
        }
    } else {
        m_pUi->m_gridLayout->setSpacing(spacing);
        if (context->GetOemType() == 2)
            m_pUi->TextLogoWidget->setMinimumSize(465, 40);
    }

    const QString logo = context->ResourcesDirectory() + QStringLiteral("/NVRLogoText.png");
    // The strip is as large as its picture, so the picture shows once.
    const QSize logoSize = QPixmap(logo).size();
    if (!logoSize.isEmpty()) {
        m_pUi->TextLogoWidget->setFixedSize(logoSize);
        m_pUi->m_topWidget->setFixedHeight(logoSize.height());
    }
    m_pUi->TextLogoWidget->setStyleSheet(
        QStringLiteral("QWidget{background-image:url(%1);}").arg(logo));
    m_pUi->m_topWidget->setStyleSheet(
        QStringLiteral("QWidget#m_topWidget{background-image:url(%1);}")
            .arg(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("titleBack"))));
    m_pUi->left->setStyleSheet(
        QStringLiteral("QWidget#left{%1}")
            .arg(context->GetStyleValue(QStringLiteral("MultiView/MAIN_BKGround"))));
    m_pUi->topWiget->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget")));
    m_pUi->tabWidget_3->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget")));
    m_pUi->statusBar->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar")));
    m_pUi->m_disPlayWidget->setStyleSheet(
        QStringLiteral("QWidget#m_disPlayWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    TranslateTexts();
}

void CPlayBackDlg::TranslateTexts()
{
    m_pUi->tabpage_Monitor->setText(Tr("Playback.Monitor"));
    m_pUi->tabpage_PlayBack->setText(Tr("Playback.Playback"));
    m_pUi->tabpage_PersonnelManage->setText(Tr("Playback.UserManage"));
    m_pUi->tabpage_DevManage->setText(Tr("Playback.DeviceManage"));
    m_pUi->tabpage_BusinessManage->setText(Tr("Playback.Business"));
    m_pUi->tabpage_SystemManage->setText(Tr("Playback.SystemManage"));
    m_pUi->tabpage_fullScreen->setText(m_bFullScreen ? Tr("Tab.ExitFullScreen")
                                                     : Tr("Tab.FullScreen"));
}

void CPlayBackDlg::ShowPrompt(const char *key)
{
    TipsDlg().ShowMessage(Tr(key), Tr("System.Prompt"), true, 0);
}

// ---- main window -------------------------------------------------------------------------

void CPlayBackDlg::ShowInMainWindow(QRect rect, bool fullScreen)
{
    CORVANE_ASSERT_GUI_THREAD();
    setGeometry(rect);
    show();
    SetFullScreenMode(fullScreen);
    m_pUi->topWiget->show();
}

void CPlayBackDlg::SetMaxButtonChecked(bool checked)
{
    m_pUi->maxBtn->setChecked(checked);
    m_pUi->maxBtn->SetPictureState(checked ? CPictureButton::CheckedNormal
                                           : CPictureButton::Normal);
}

void CPlayBackDlg::slot_btnClicked(int id)
{
    if (id == 1)
        return;
    hide();
    if (m_pResultFrame)
        m_pResultFrame->hide();
    emit sig_changeMainPage(id);
    m_pUi->tabpage_PlayBack->setChecked(true);
}

void CPlayBackDlg::slot_switPage(QWidget *page)
{
    if (m_pShownWidget) {
        m_pShownWidget->hide();
        m_pUi->verticalLayout->removeWidget(m_pShownWidget);
    }
    if (page == m_pDevSearch || page == m_pLocalSearch) {
        m_pUi->verticalLayout->addWidget(m_pLumsel);
        m_pLumsel->show();
        m_pShownWidget = m_pLumsel;
        RefreshViewType();
    } else {
        m_pUi->verticalLayout->addWidget(m_pDownloadList);
        m_pDownloadList->show();
        m_pShownWidget = m_pDownloadList;
    }
}

void CPlayBackDlg::slot_fullScreen(bool on)
{
    if (m_pMainWnd)
        QMetaObject::invokeMethod(m_pMainWnd, "SetFullScreen", Q_ARG(bool, on));
    SetFullScreenMode(on);
}

void CPlayBackDlg::SetFullScreenMode(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(this), m_pUi->m_disPlayWidget,
                       static_cast<QWidget *>(m_pLumsel), static_cast<QWidget *>(m_pDownloadList)})
        w->setMouseTracking(on);
    m_pUi->tabpage_fullScreen->setChecked(on);
    QWidget *watched[] = {m_pUi->m_disPlayWidget, m_pUi->topWiget, m_pUi->left, m_pDownloadList};
    if (on) {
        for (QWidget *w : watched)
            w->installEventFilter(this);
        showFullScreen();
        m_bFullScreen = true;
        m_pUi->tabpage_fullScreen->setText(Tr("Tab.ExitFullScreen"));
        m_pUi->left->hide();
    } else {
        for (QWidget *w : watched)
            w->removeEventFilter(this);
        showNormal();
        if (m_pMainWnd)
            setGeometry(m_pMainWnd->geometry());
        m_bFullScreen = false;
        m_pUi->tabpage_fullScreen->setText(Tr("Tab.FullScreen"));
        m_pUi->left->show();
        m_pUi->topWiget->show();
    }
}

void CPlayBackDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bFullScreen) {
        const QPoint pos = event->position().toPoint();
        if (pos.y() < 3)
            m_pUi->topWiget->show();
        const bool right = Context()->GetLeftRight() != 0;
        if ((!right && pos.x() < 3) || (right && pos.x() > width() - 3))
            m_pUi->left->show();
    }
    QDialog::mouseMoveEvent(event);
}

bool CPlayBackDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pUi->m_topWidget && event->type() == QEvent::Resize) {
        m_pUi->sysButton->move(m_pUi->m_topWidget->width() - m_pUi->sysButton->width() - 1, 0);
    } else if (event->type() == QEvent::Leave && m_bFullScreen) {
        if (watched == m_pUi->topWiget)
            m_pUi->topWiget->hide();
        else if (watched == m_pUi->left)
            m_pUi->left->hide();
    }
    return QDialog::eventFilter(watched, event);
}

void CPlayBackDlg::on_maxBtn_clicked(bool checked)
{
    if (checked) {
        m_normalRect = geometry();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else {
        setGeometry(m_normalRect);
    }
}

void CPlayBackDlg::on_Minibtn_clicked()
{
    showMinimized();
}

void CPlayBackDlg::on_closeBtn_clicked()
{
    hide();
}

// ---- device relays -----------------------------------------------------------------------

void CPlayBackDlg::slot_InsertDev(long deviceId, int page)
{
    if (page == 0)
        m_pDevSearch->InsertDevice(deviceId);
    else
        m_pLocalSearch->InsertDevice(deviceId);
}

void CPlayBackDlg::slot_DelGroupDev(long deviceId, long groupId, int pages)
{
    if (pages & 2)
        m_pLocalSearch->RemoveDevice(deviceId, groupId);
    if (!(pages & 1))
        return;
    m_pDevSearch->RemoveDevice(deviceId, groupId);
    for (int n = 0; n < kWindows; ++n) {
        const WndState s = ReadWnd(n);
        if (s.mode != CPlayWndInfo::PLAY_REMOTE || s.deviceId != deviceId)
            continue;
        if (Handle()->IsMultiPlay()) {
            Handle()->StopAllWindows();
            break;
        }
        Handle()->StopWindow(n);
    }
}

void CPlayBackDlg::slot_UpDateDevice(long deviceId)
{
    m_pLocalSearch->UpdateDevice(deviceId);
}

// ---- forwarding slots --------------------------------------------------------------------

void CPlayBackDlg::slot_Messagebox(QString title, QString text)
{
    TipsDlg().ShowMessage(text, title, true, 0);
}

void CPlayBackDlg::slot_ResetWndBtnStatus(int window)
{
    m_pLumsel->ResetWnd(window);
}

void CPlayBackDlg::slot_SetWndBtnStatus(int window, Btn_type_EX button, int state)
{
    m_pLumsel->SetWndBtnState(window, button, state);
}

void CPlayBackDlg::slot_SetWndMessage(int window, QString text)
{
    m_pLumsel->SetMessage(window, text);
}

void CPlayBackDlg::slot_SetSpeedInfo(int window, int speed)
{
    m_pLumsel->SetSpeedInfo(window, speed);
}

void CPlayBackDlg::slot_ShowSearchResult()
{
    if (m_pResultFrame)
        m_pResultFrame->show();
}

void CPlayBackDlg::ResetWndBtnStatus(int window)
{
    if (window >= 0 && window < kWindows)
        emit sig_ResetWndBtnStatus(window);
}

void CPlayBackDlg::SetWndMessage(int window, QString text)
{
    const WndState s = ReadWnd(window);
    emit sig_SetWndMessage(window,
                           s.exists && s.mode != CPlayWndInfo::PLAY_IDLE ? text : QString());
}

void CPlayBackDlg::FlushDownLoadStatus(int sessionId, int state, const QString &text)
{
    emit sig_FlushDownLoadStatus(ulong(sessionId), state, text);
}

void CPlayBackDlg::slot_FlushDownLoadStatus(ulong sessionId, int state, QString text)
{
    m_pDownloadList->SetTaskState(sessionId, state, text);
}

void CPlayBackDlg::NotifyDownloadProgress(int sessionId, int value)
{
    // The queue's own signal carries the report into the GUI thread.
    m_pDownloadList->NotifyProgress(ulong(uint(sessionId)), value);
}

bool CPlayBackDlg::AddDownloadTask(DOWNLOAD_TASK *task)
{
    return m_pDownloadList->AddTask(task);
}

void CPlayBackDlg::slot_SetWndPose(int window, ulong value, bool isTime)
{
    if (!isTime) {
        m_pLumsel->SetProgressValue(window, int(value));
        return;
    }
    const QTime time = QDateTime::fromSecsSinceEpoch(qint64(value)).time();
    short hour = short(time.hour()), minute = short(time.minute()), second = short(time.second());
    m_pLumsel->SetTimerSliderPose(hour, minute, second);
}

// ---- window commands ---------------------------------------------------------------------

int CPlayBackDlg::PrimaryWindow(int window)
{
    const WndState s = ReadWnd(window);
    return s.partner >= 0 && !s.primary ? s.partner : window;
}

void CPlayBackDlg::SetWndBtnState(int window, Btn_type_EX button, int state)
{
    if (window >= 0 && window < kWindows)
        m_pLumsel->SetWndBtnState(window, button, state);
}

void CPlayBackDlg::slot_BtnClicked(int window, Btn_type_EX button)
{
    CORVANE_ASSERT_GUI_THREAD();
    WndState s = ReadWnd(window);
    if (!s.exists || s.mode == CPlayWndInfo::PLAY_IDLE)
        m_pLumsel->ResetWnd(window);
    if (button == BTN_OPEN_FILE) {
        if (!s.exists)
            return;
        if (Handle()->IsMultiPlay()) {
            ShowPrompt("Tip.Multiplaying now,please first close multiplay!");
            return;
        }
        const QString file = AskOpenFileName(this, Tr("Select Files"), QDir::currentPath(),
                                             QStringLiteral("records (*.dav *.h264 *.264 *.avi)"));
        if (file.isEmpty())
            return;
        RECORD_FILE_INFO entry{};
        const QByteArray name = file.toUtf8();
        qstrncpy(entry.fileName, name.constData(), sizeof entry.fileName);
        Series_Play_Info_t request;
        request.files.push_back(entry);
        request.fileIndex = 0;
        request.decoderCode = 0;
        QWidget *widget = m_pLumsel->Window(window);
        request.wndIndex = window;
        request.wndKey = quintptr(widget);
        request.wndHandle = widget ? quintptr(widget->winId()) : 0;
        Handle()->PlayLocalFile(request, true);
        return;
    }
    if (!IsPlaying(s))
        return;
    CPlaybackHandle *handle = Handle();
    switch (button) {
    case BTN_CLOSE:
        if (handle->IsMultiPlay()) {
            handle->StopAllWindows();
            for (int n = 0; n < kWindows; ++n)
                ResetWndBtnStatus(n);
        } else {
            handle->StopWindow(PrimaryWindow(window));
            ResetWndBtnStatus(window);
            ResetWndBtnStatus(s.partner);
        }
        break;
    case BTN_RECORD:
        if (s.recording) {
            handle->SetClipRecord(window, QString(), 0, false);
            {
                CWndInfoLocker locker;
                if (CPlayWndInfo *info = Wnd(window))
                    info->m_byRecording = 0;
            }
            SetWndBtnState(window, BTN_RECORD, 0);
        } else {
            // The formats live only in the settings record; the storage copy leaves them out.
            const STORAGE_SETTINGS storage =
                CDataCenter::GetInstance()->GetSystemSettings().storage;
            QString path;
            if (MakeRecordFileName(FILE_CLIP, window, path, storage.recordFormat) &&
                handle->SetClipRecord(window, path, storage.recordFormat, true)) {
                {
                    CWndInfoLocker locker;
                    if (CPlayWndInfo *info = Wnd(window))
                        info->m_byRecording = 1;
                }
                SetWndBtnState(window, BTN_RECORD, 1);
            }
        }
        break;
    case BTN_SNAPSHOT: {
        const STORAGE_SETTINGS storage = CDataCenter::GetInstance()->GetSystemSettings().storage;
        QString path;
        if (MakeRecordFileName(FILE_SNAPSHOT, window, path, storage.captureFormat))
            handle->CapturePicture(window, path, storage.captureFormat);
        break;
    }
    case BTN_SOUND: {
        handle->SetSound(window, !s.sound);
        const bool sound = ReadWnd(window).sound;
        SetWndBtnState(window, BTN_SOUND, sound ? 1 : 0);
        if (sound)
            m_pLumsel->SetVoiceValue(window, handle->GetVolume(window));
        break;
    }
    case BTN_PAUSE:
        if (handle->IsMultiPlay()) {
            for (int n = 0; n < kWindows; ++n) {
                handle->PausePlayback(n);
                const WndState now = ReadWnd(n);
                if (now.exists && now.mode != CPlayWndInfo::PLAY_IDLE)
                    SetWndBtnState(n, BTN_PAUSE, now.playStatus != 1 ? 1 : 0);
            }
        } else {
            SetWndBtnState(window, BTN_PAUSE, s.playStatus == 1 ? 1 : 0);
            handle->PausePlayback(window);
        }
        break;
    case BTN_FAST:
    case BTN_SLOW: {
        const bool fast = button == BTN_FAST;
        if (handle->IsMultiPlay()) {
            for (int n = 0; n < kWindows; ++n) {
                if (fast ? handle->PlayFast(n) : handle->PlaySlow(n))
                    emit sig_SetSpeedInfo(n, ReadWnd(n).speed);
            }
        } else {
            const int primary = PrimaryWindow(window);
            if (fast ? handle->PlayFast(primary) : handle->PlaySlow(primary)) {
                const int speed = ReadWnd(window).speed;
                emit sig_SetSpeedInfo(window, speed);
                if (s.partner >= 0)
                    emit sig_SetSpeedInfo(s.partner, speed);
            }
        }
        break;
    }
    default:
        break;
    }
}

void CPlayBackDlg::slot_onActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (window < 0 || window >= kWindows)
        return;
    const int previous = Context()->m_nActivePlaybackWnd.exchange(window);
    CPlaybackHandle *handle = Handle();
    const WndState s = ReadWnd(window, true);
    if (!s.exists || s.mode == CPlayWndInfo::PLAY_IDLE) {
        handle->SetSound(window, false);
        m_pLumsel->ResetWnd(window);
        RefreshViewType();
        return;
    }
    if (Context()->m_nTalkDevice.load() == 0) {
        if (previous != window)
            handle->SetSound(previous, false);
        if (s.sound) {
            handle->SetSound(window, true);
            SetWndBtnState(window, BTN_SOUND, 1);
            m_pLumsel->SetVoiceValue(window, handle->GetVolume(window));
        }
    }
    if (s.mode == CPlayWndInfo::PLAY_REMOTE && !s.dayBar.empty())
        m_pLumsel->SetTimerPeriod(std::make_shared<const LumselDayBar>(s.dayBar));
    SetWndBtnState(window, BTN_PAUSE, s.playStatus == 2 ? 1 : 0);
    SetWndBtnState(window, BTN_RECORD, s.recording ? 1 : 0);
    m_pLumsel->SetToolBtnEnable(true, s.tool);
    Series_Play_Info_t session;
    if (CPlaybackRegistry::GetInstance()->FindFileSession(s.sessionId, &session) &&
        (session.decoderCode == 4 || session.decoderCode == 9))
        SetWndBtnState(window, BTN_RECORD, -1);
    RefreshViewType();
}

void CPlayBackDlg::slot_SliderMoved(int window, int position)
{
    if (Handle()->IsMultiPlay()) {
        for (int n = 0; n < kWindows; ++n)
            Handle()->SeekPlayback(n, position);
    } else {
        Handle()->SeekPlayback(window, position);
    }
}

void CPlayBackDlg::slot_VoiceChange(int window, int volume)
{
    Handle()->SetVolume(window, volume);
}

void CPlayBackDlg::RefreshViewType()
{
    const int active = Context()->m_nActivePlaybackWnd.load();
    const WndState s = ReadWnd(active);
    PlaybackViewType view = PLAYBACK_VIEW_TIMEBAR;
    int source = 0;
    if (s.exists) {
        if (s.mode == CPlayWndInfo::PLAY_REMOTE) {
            view = s.byTime ? PLAYBACK_VIEW_TIMEBAR : PLAYBACK_VIEW_PROGRESS;
        } else if (s.mode == CPlayWndInfo::PLAY_LOCAL_FILE) {
            view = PLAYBACK_VIEW_PROGRESS;
        } else if (m_pToolBox->CurrentWidget() == m_pLocalSearch) {
            view = PLAYBACK_VIEW_PROGRESS;
            source = 1;
        }
    }
    m_pLumsel->ChangePlaybackViewType(view);
    // The result table shows the results of the search that goes with this choice.
    m_pResultFrame->SetSource(source);
}

void CPlayBackDlg::slot_StartFilePlayback(Series_Play_Info_t request)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (Handle()->IsMultiPlay())
        Handle()->StopAllWindows();
    const int active = Context()->m_nActivePlaybackWnd.load();
    if (!Wnd(active)) {
        ShowPrompt("Tip.Please select one Window!");
        return;
    }
    QWidget *widget = m_pLumsel->Window(active);
    request.wndIndex = active;
    request.wndKey = quintptr(widget);
    request.wndHandle = widget ? quintptr(widget->winId()) : 0;
    const RECORD_FILE_INFO *first = request.files.empty() ? nullptr : &request.files.front();
    if (request.localFlag) {
        if (request.pictureFlag) {
            if (first)
                OpenUrl(QUrl::fromLocalFile(QString::fromUtf8(first->fileName)));
            return;
        }
        Handle()->PlayLocalFile(request, true);
        return;
    }
    if (request.pictureFlag)
        Handle()->DownloadRecordFile(request, QStringLiteral("tmp.jpg"));
    else
        Handle()->PlayRecordFile(request);
}

bool CPlayBackDlg::MakeRecordFileName(int kind, int window, QString &path, int format)
{
    if (kind != FILE_SNAPSHOT && kind != FILE_CLIP)
        return false;
    const QString time = QDateTime::fromMSecsSinceEpoch(Clock().NowMSecsSinceEpoch())
                             .toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const WndState s = ReadWnd(window);
    const bool remote = s.mode == CPlayWndInfo::PLAY_REMOTE;
    QString device;
    if (remote) {
        CWndInfoLocker locker;
        const CPlayWndInfo *info = Wnd(window);
        if (!info || !info->GetDeviceName(&device))
            return false;
        device = SafeFileNamePart(device);
    }
    STORAGE_SETTINGS storage;
    CDataCenter::GetInstance()->GetStorageSettings(&storage);
    QString folder;
    QString name;
    if (kind == FILE_SNAPSHOT) {
        folder = storage.picturePath;
        const QString ext = format == 0 ? QStringLiteral("jpg") : QStringLiteral("bmp");
        name = remote ? QStringLiteral("%1_%2_%3CapTime_%4.%5")
                            .arg(device)
                            .arg(s.channel + 1)
                            .arg(window)
                            .arg(time, ext)
                      : QStringLiteral("WndNo_%1CapTime_%2.%3").arg(window).arg(time, ext);
    } else {
        folder = storage.manualRecordPath;
        const QString ext = format == 1 ? QStringLiteral("avi") : QStringLiteral("h264");
        Series_Play_Info_t session;
        if (CPlaybackRegistry::GetInstance()->FindFileSession(s.sessionId, &session)) {
            name = remote ? QStringLiteral("%1_Net_%2_%3_%4_StartTime_%5.%6")
                                .arg(session.decoderCode)
                                .arg(device)
                                .arg(s.channel + 1)
                                .arg(window)
                                .arg(time, ext)
                          : QStringLiteral("%1_Local_WndNo_%2_StartTime_%3.%4")
                                .arg(session.decoderCode)
                                .arg(window)
                                .arg(time, ext);
        } else {
            name =
                remote
                    ? QStringLiteral("Net_%1_%2_%3_StartTime_%4.%5")
                          .arg(device)
                          .arg(s.channel + 1)
                          .arg(window)
                          .arg(time, ext)
                    : QStringLiteral("Local_WndNo_%1_StartTime_%2.%3").arg(window).arg(time, ext);
        }
    }
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    // The folder and the name are joined with this platform's separator.
    path = QDir::cleanPath(dir.absolutePath() + QLatin1Char('/') + name);
    return QFileInfo(path).absolutePath() == QDir::cleanPath(dir.absolutePath());
}

// ---- replies -----------------------------------------------------------------------------

int CPlayBackDlg::HandleModelReply(const MODEL_MESSAGE_HEAD &request,
                                   const MODEL_MESSAGE_HEAD &reply)
{
    switch (request.command) {
    case CMD_QUERY_RECORD_FILES: {
        // The search page's query chain and the day bar live on the GUI thread: the reply goes
        // there whole.
        const MODEL_MESSAGE_HEAD q = request;
        const MODEL_MESSAGE_HEAD r = reply;
        QMetaObject::invokeMethod(
            this, [this, q, r] { OnQueryReply(q, r); }, Qt::QueuedConnection);
        break;
    }
    case CMD_START_PLAYBACK:
    case CMD_STOP_PLAYBACK:
        Handle()->OnReply(request, reply);
        break;
    case CMD_SEEK_PLAYBACK:
        OnSeekReply(request);
        break;
    default:
        break;
    }
    return 0;
}

void CPlayBackDlg::OnSeekReply(const MODEL_MESSAGE_HEAD &request)
{
    const SeekPlaybackRequest seek = SeekPlaybackRequest::Decode(request);
    const int window = seek.windowNumber;
    const int pair = seek.linkedWindow;
    {
        CWndInfoLocker locker;
        if (CPlayWndInfo *info = Wnd(window)) {
            info->m_nSpeed = CPlayWndInfo::kNormalSpeed;
            info->m_nPlayStatus = 1;
            info->m_byStartPending = 0;
        }
        if (CPlayWndInfo *info = Wnd(pair))
            info->m_nSpeed = CPlayWndInfo::kNormalSpeed;
    }
    if (window >= 0 && window < kWindows) {
        emit sig_SetSpeedInfo(window, CPlayWndInfo::kNormalSpeed);
        emit sig_SetWndBtnStatus(window, BTN_PAUSE, 0);
    }
    if (pair >= 0 && pair < kWindows)
        emit sig_SetSpeedInfo(pair, CPlayWndInfo::kNormalSpeed);
}

void CPlayBackDlg::OnQueryReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply)
{
    CORVANE_ASSERT_GUI_THREAD();
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    const int id = QueryRecordFilesRequest::Decode(request).queryId;
    RECORD_QUERY query{};
    // A reply whose query is no longer known belongs to no search: nothing moves on.
    if (registry->GetQuery(id, &query) != 0)
        return;
    RememberQuery(query);
    const bool deviceQuery = query.localFlag == 0;

    auto forget = [registry, id] {
        registry->RemoveQuery(id);
        registry->RemoveQueryResult(id);
    };
    if (deviceQuery && id != m_pDevSearch->CurrentQueryId()) {
        // A reply of an earlier search.
        forget();
        m_pDevSearch->EnableSearch(true);
        return;
    }
    // The result shown is the first channel's (or the single query's); a later channel of a
    // multi-channel search never wipes it.
    const bool shownQuery = !deviceQuery || id == m_pDevSearch->GetQueryId(0, false);
    const bool multiSearch = deviceQuery && m_pDevSearch->QueryCount() > 1;
    if (deviceQuery && id == m_pDevSearch->GetQueryId(0, false))
        m_emptyChannels.clear();
    if (reply.result != 0) {
        emit sig_Messagebox(Tr("System.Prompt"), Tr("Tip.Query Failed"));
        forget();
    } else {
        RecordQueryResult result;
        if (registry->GetQueryResult(id, &result) < 0) {
            forget();
        } else if (result.total > 0) {
            if (deviceQuery && shownQuery)
                ShowQueryResult(result);
        } else {
            if (shownQuery) {
                emit sig_ClearSearchResult();
                ClearDayBar();
                ShowDayBar();
            }
            if (multiSearch)
                m_emptyChannels.append(ChannelLabel(query.deviceId, query.channel));
            else
                emit sig_Messagebox(Tr("System.Prompt"),
                                    query.pictureFlag ? Tr("Tip.No Picture") : Tr("Tip.No record"));
        }
    }
    if (!deviceQuery)
        return;
    // One prompt for the whole search, after its last reply, naming the channels without
    // an entry.
    if (multiSearch && m_pDevSearch->IsLastQuery() && !m_emptyChannels.isEmpty()) {
        const QString head = query.pictureFlag ? Tr("Tip.No picture in these channels:")
                                               : Tr("Tip.No record in these channels:");
        emit sig_Messagebox(Tr("System.Prompt"),
                            head + QLatin1Char('\n') + m_emptyChannels.join(QLatin1Char('\n')));
        m_emptyChannels.clear();
    }
    m_pDevSearch->StartNextQuery();
}

QString CPlayBackDlg::ChannelLabel(long deviceId, int channel)
{
    DEVICE_INFO device;
    QString name;
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device)) {
        name =
            QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
        if (name.isEmpty())
            name = QString::fromUtf8(device.Adress,
                                     int(qstrnlen(device.Adress, sizeof device.Adress)));
    }
    if (name.isEmpty())
        name = QString::number(deviceId);
    return QStringLiteral("%1:%2").arg(name).arg(channel + 1);
}

void CPlayBackDlg::ShowQueryResult(const RecordQueryResult &result)
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_ShowDevRecords(result);
    const int active = Context()->m_nActivePlaybackWnd.load();
    const WndState s = ReadWnd(active);
    const bool playsByTime = s.mode == CPlayWndInfo::PLAY_REMOTE && s.byTime;
    const bool sameChannel = s.deviceId == m_nLastQueryDevice && s.channel == m_nLastQueryChannel;
    // The bar keeps showing the channel that the active window plays.
    if (playsByTime && !sameChannel)
        return;
    ClearDayBar();
    CPlaybackHandle::PaintTimeBar(result, reinterpret_cast<QRgb *>(m_dayBar.data()),
                                  m_lastQueryDay);
    if (playsByTime && sameChannel) {
        CWndInfoLocker locker;
        if (CPlayWndInfo *info = Wnd(active))
            info->SetTimeBarData(reinterpret_cast<const QRgb *>(m_dayBar.data()));
    }
    ShowDayBar();
}

void CPlayBackDlg::RememberQuery(const RECORD_QUERY &query)
{
    m_nLastQueryDevice = query.deviceId;
    m_nLastQueryChannel = query.channel;
    m_lastQueryDay = QDateTime::fromSecsSinceEpoch(query.startTime).date();
}

void CPlayBackDlg::ClearDayBar()
{
    std::fill(m_dayBar.begin(), m_dayBar.end(), kEmptySecond);
}

void CPlayBackDlg::ShowDayBar()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The grid keeps what it is given: it gets its own copy of the day.
    m_pLumsel->SetTimerPeriod(std::make_shared<const LumselDayBar>(m_dayBar));
}

void CPlayBackDlg::slot_chanelListChange(long, int, QDateTime, QDateTime, int queryId)
{
    RecordQueryResult result;
    if (CPlaybackRegistry::GetInstance()->GetQueryResult(queryId, &result) < 0)
        result = RecordQueryResult();
    RECORD_QUERY query{};
    if (CPlaybackRegistry::GetInstance()->GetQuery(queryId, &query) == 0) {
        RememberQuery(query);
    }
    ShowQueryResult(result);
}

// ---- playback events ---------------------------------------------------------------------

void CPlayBackDlg::HandlePlaybackEvent(const MODEL_MESSAGE_HEAD &notification)
{
    const PlaybackEvent event = PlaybackEvent::Decode(notification);
    if (event.event == PLAYBACK_EVENT_PROGRESS)
        HandlePlaybackProgress(event.mode, event.sessionId, event.value);
    else if (event.event == PLAYBACK_EVENT_FAILED)
        HandlePlaybackFailure(notification, event.mode, event.sessionId);
    Handle()->OnNotify(notification);
}

void CPlayBackDlg::HandlePlaybackProgress(int mode, int sessionId, int value)
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    switch (mode) {
    case PLAYBACK_MODE_FILE: {
        Series_Play_Info_t session;
        if (!registry->FindFileSession(sessionId, &session))
            return;
        if (ReadWnd(session.wndIndex).sessionId != sessionId)
            return;
        emit sig_wndPose(session.wndIndex, ulong(value), false);
        if (value == kPlaybackEndValue) {
            const bool last = size_t(session.fileIndex) + 1 >= session.files.size();
            Handle()->StopFilePlayback(sessionId, last, 0, false);
        }
        break;
    }
    case PLAYBACK_MODE_DOWNLOAD_FILE: {
        Series_Play_Info_t session;
        if (!registry->FindFileSession(sessionId, &session))
            return;
        if (!session.noQueue)
            NotifyDownloadProgress(sessionId, value);
        else if (value == kPlaybackEndValue)
            Handle()->StopFileDownload(sessionId);
        break;
    }
    case PLAYBACK_MODE_TIME: {
        TIME_PLAY_INFO session;
        if (!registry->FindTimeSession(sessionId, &session))
            return;
        const WndState s = ReadWnd(session.wndIndex);
        if (s.sessionId != sessionId)
            return;
        if (session.wndIndex == Context()->m_nActivePlaybackWnd.load() && !s.startPending)
            emit sig_wndPose(session.wndIndex, ulong(uint32_t(value)), true);
        if (qint64(uint32_t(value)) == session.spanEnd)
            Handle()->StopTimePlayback(sessionId, 0, false);
        break;
    }
    case PLAYBACK_MODE_DOWNLOAD_TIME: {
        TIME_PLAY_INFO session;
        if (registry->FindTimeSession(sessionId, &session))
            NotifyDownloadProgress(sessionId, value);
        break;
    }
    default:
        break;
    }
}

void CPlayBackDlg::HandlePlaybackFailure(const MODEL_MESSAGE_HEAD &notification, int mode,
                                         int sessionId)
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    Series_Play_Info_t file;
    TIME_PLAY_INFO time;
    switch (mode) {
    case PLAYBACK_MODE_FILE:
        if (registry->FindFileSession(sessionId, &file))
            Handle()->StopFilePlayback(sessionId, true, 0, false);
        break;
    case PLAYBACK_MODE_DOWNLOAD_FILE:
        if (registry->FindFileSession(sessionId, &file)) {
            FlushDownLoadStatus(sessionId, 4, GetMessageErrorText(notification));
            Handle()->StopFileDownload(sessionId);
        }
        break;
    case PLAYBACK_MODE_TIME:
        if (registry->FindTimeSession(sessionId, &time))
            Handle()->StopTimePlayback(sessionId, 0, false);
        break;
    case PLAYBACK_MODE_DOWNLOAD_TIME:
        if (registry->FindTimeSession(sessionId, &time))
            FlushDownLoadStatus(sessionId, 4, GetMessageErrorText(notification));
        break;
    default:
        break;
    }
}

// ---- playback by time from the time bar --------------------------------------------------

void CPlayBackDlg::slot_StartTimePlayback()
{
    CORVANE_ASSERT_GUI_THREAD();
    const int active = Context()->m_nActivePlaybackWnd.load();
    const WndState s = ReadWnd(active);
    if (!s.exists) {
        ShowPrompt("Tip.Please select one Window!");
        return;
    }
    if (s.mode == CPlayWndInfo::PLAY_REMOTE || s.byTime) {
        slot_SeekTimePlayback(active);
        return;
    }
    if (Handle()->IsMultiPlay()) {
        Handle()->StopAllWindows();
        return;
    }
    if (m_pToolBox->CurrentIndex() != PAGE_DEVICE_SEARCH)
        return;
    short hour = 0, minute = 0, second = 0, r1 = 0, r2 = 0, r3 = 0;
    m_pLumsel->GetSelectedTime(hour, minute, second, r1, r2, r3);
    TIME_PLAY_INFO items[CDevRecordSearchWidget::kMaxChannels];
    bool multi = false;
    const int count = m_pDevSearch->GetTimePlayItems(items, hour, minute, second, multi);
    if (count < 1)
        return;
    auto fillWindow = [this](TIME_PLAY_INFO &item, int window) {
        QWidget *widget = m_pLumsel->Window(window);
        item.wndIndex = window;
        item.wndKey = quintptr(widget);
        item.wndHandle = widget ? quintptr(widget->winId()) : 0;
    };
    if (multi) {
        QList<TIME_PLAY_INFO> list;
        for (int i = 0; i < count; ++i) {
            fillWindow(items[i], i);
            list.append(items[i]);
        }
        Handle()->StartMultiTimePlayback(list);
    } else {
        fillWindow(items[0], active);
        Handle()->PlayByTime(items[0]);
    }
    RefreshViewType();
}

void CPlayBackDlg::slot_SeekTimePlayback(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    const WndState s = ReadWnd(window);
    if (s.mode != CPlayWndInfo::PLAY_REMOTE)
        return;
    TIME_PLAY_INFO session;
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    if (!registry->FindTimeSession(s.sessionId, &session))
        return;
    short hour = 0, minute = 0, second = 0, r1 = 0, r2 = 0, r3 = 0;
    m_pLumsel->GetSelectedTime(hour, minute, second, r1, r2, r3);
    const QDate day = QDateTime::fromSecsSinceEpoch(session.spanEnd).date();
    const qint64 target = QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch();
    registry->UpdateTimeSession(s.sessionId, [target](TIME_PLAY_INFO &r) { r.playStart = target; });
    session.playStart = target;
    Handle()->SeekTimePlayback(session);
}
