/*
 * Runs the playback window: builds the two search pages, the result table, the video windows and
 * the download queue, and wires their signals together. Reports from the playback handle re-enter
 * as the dialog's own signals, whose slots update the widgets on the GUI thread. Commands go the
 * other way: a click or a chosen search result is checked against a snapshot of the window's
 * shared state, passed to the handle, and then shown on the buttons. The active window number
 * lives in the global context, and with the open tool box page it decides which view and which
 * results are shown. Fetched pictures are tracked by session id until their transfer stops.
 */
#include "playback/PlayBackDlg.h"

#include "Lumsel.h"
#include "app/Clock.h"
#include "app/FileDialogHook.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/NewFileName.h"
#include "app/OpenUrlHook.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "controllers/PlaybackHandle.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "app/messages/PlaybackMessages.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/DownloadList.h"
#include "playback/PlayBackDlgDetail.h"
#include "playback/LocalRecordSearchWidget.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "store/PageRights.h"
#include "widgets/MyToolBox.h"
#include "widgets/PageFrame.h"
#include "widgets/PictureButton.h"
#include "widgets/TipsDlg.h"

#include "ui_PlayBackDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QUrl>

using namespace PlayBackDlgDetail;

// The order matters: the form comes first because its layouts take the other widgets, and each
// widget has to exist before it is wired. The day bar starts with one empty entry for each second
// of the day.
CPlayBackDlg::CPlayBackDlg(QWidget *mainWindow, CPlaybackHandle *playback)
    : QDialog(mainWindow), m_pMainWnd(mainWindow), m_playback(playback),
      m_pUi(new Ui::CPlayBackDlg), m_dayBar(size_t(kLumselDaySeconds), kEmptySecond)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Queued connections copy their arguments, so these types must be known to the meta-object
    // system before a signal carrying one of them is queued.
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    qRegisterMetaType<RecordQueryResult>("RecordQueryResult");
    qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
    qRegisterMetaType<Zelm_Record_Result_Info>("Zelm_Record_Result_Info");

    m_pUi->setupUi(this);
    BuildFrame();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ApplyLook();

    m_pToolBox = new CMyToolBox(this);
    m_pUi->leftLayout->addWidget(m_pToolBox);

    m_pResultFrame = new CSearchResultFrame(this);
    m_pResultFrame->hide();

    // Tool box pages: the device search, the local search and the download list, whose empty
    // page only brings the download queue into the display area.
    m_pDevSearch = new CDevRecordSearchWidget(playback, this);
    m_pDevSearch->hide();
    m_pDevSearch->show();
    m_pToolBox->AddItem(Tr("Playback.Device record"), m_pDevSearch, 0);
    m_pLocalSearch = new CLocalRecordSearchWidget(this);
    m_pToolBox->AddItem(Tr("Playback.Local record"), m_pLocalSearch, 0);
    m_pToolBox->AddItem(Tr("Playback.Download list"), new QWidget(this), 0);
    // Chosen before currentItemChanged is connected, so slot_switPage does not run for this first
    // page, at a time when the video windows and the download queue are not made yet.
    m_pToolBox->setCurrentItem(PAGE_DEVICE_SEARCH);

    m_pLumsel = new CLumsel(this, WND_TYPE_PLAYBACK, kWindows);
    m_pLumsel->SetShowWndNo(kWindows);
    m_pUi->verticalLayout->addWidget(m_pLumsel);
    m_pShownWidget = m_pLumsel;

    m_pDownloadList = new CDownloadList(playback, this);
    m_pDownloadList->hide();

    // The button ids are the page indexes, so slot_btnClicked receives the page number directly.
    // idClicked reports user clicks only; checking a button from code does not raise it.
    m_pTabGroup = new QButtonGroup(this);
    for (int i = 0; i < CPageFrame::kPageButtons; ++i)
        m_pTabGroup->addButton(m_pFrame->PageButton(i), i);
    m_pTabGroup->setExclusive(true);
    m_pUi->tabpage_PlayBack->setCheckable(true);
    m_pUi->tabpage_PlayBack->setChecked(true);

    // The bar shows the pages the main window's bar shows.
    m_pFrame->ShowPageButtonsByRights();

    // Calling winId() makes Qt create the native window if there is none yet, so the context gets
    // a handle that can be drawn on before anything plays.
    for (int n = 0; n < kWindows; ++n) {
        if (QWidget *window = static_cast<QWidget *>(m_pLumsel->GetHWND(n)))
            Context()->BindPlaybackWnd(window, window->winId(), n);
    }
    CPlaybackHandle *handle = playback;
    connect(handle, &CPlaybackHandle::sig_downloadStatus, this, &CPlayBackDlg::FlushDownLoadStatus);
    connect(handle, &CPlaybackHandle::sig_downloadFailed, this, &CPlayBackDlg::FailDownload);
    // A start that met no answer goes back to the queue (queued into the GUI thread), which
    // tries it again.
    CDownloadList *queue = m_pDownloadList;
    // Going through uint keeps a negative id from being sign-extended where ulong has 64 bits: -1
    // becomes 4294967295 there, the same value NotifyDownloadProgress forms. With the queue as
    // context object the lambda runs in the queue's thread and is dropped when the queue is
    // destroyed.
    connect(handle, &CPlaybackHandle::sig_downloadNotAnswered, queue,
            [queue](int sessionId) { queue->SetTaskNotAnswered(ulong(uint(sessionId))); });
    connect(handle, &CPlaybackHandle::sig_resetWindow, this, &CPlayBackDlg::ResetWndBtnStatus);

    connect(m_pToolBox, qOverload<QWidget *>(&CMyToolBox::currentItemChanged), this,
            &CPlayBackDlg::slot_switPage);
    connect(m_pLumsel, &CLumsel::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_pTabGroup, &QButtonGroup::idClicked, this, &CPlayBackDlg::slot_btnClicked);
    // The handle can activate a window too; sharing the slot with the view's own signal keeps
    // sound, buttons and view type in step either way.
    connect(Handle(), &CPlaybackHandle::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
    connect(m_pUi->tabpage_fullScreen, &QToolButton::clicked, this, &CPlayBackDlg::slot_fullScreen);
    connect(m_pLumsel, &CLumsel::sig_SliderMoved, this, &CPlayBackDlg::slot_SliderMoved);
    connect(m_pLumsel, &CLumsel::sig_VoiceChanged, this, &CPlayBackDlg::slot_VoiceChange);
    connect(m_pLumsel, &CLumsel::sig_OnWndBtnClick, this, &CPlayBackDlg::slot_BtnClicked);
    connect(m_pLumsel, &CLumsel::sig_OnRightMouseClick, this, &CPlayBackDlg::slot_OnRBtnWnd);
    connect(this, &CPlayBackDlg::sig_wndPose, this, &CPlayBackDlg::slot_SetWndPose);
    // Queued even on the GUI thread: a prompt never runs inside the reply that asked for it.
    connect(this, &CPlayBackDlg::sig_Messagebox, this, &CPlayBackDlg::slot_Messagebox,
            Qt::QueuedConnection);
    // The dialog's signals are wired to its own slots so that an emit from another thread is
    // queued into the GUI thread, while one from the GUI thread runs the slot at once.
    connect(this, &CPlayBackDlg::sig_ResetWndBtnStatus, this,
            &CPlayBackDlg::slot_ResetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetSpeedInfo, this, &CPlayBackDlg::slot_SetSpeedInfo);
    connect(this, &CPlayBackDlg::sig_SetWndBtnStatus, this, &CPlayBackDlg::slot_SetWndBtnStatus);
    connect(this, &CPlayBackDlg::sig_SetWndMessage, this, &CPlayBackDlg::slot_SetWndMessage);
    connect(this, &CPlayBackDlg::sig_FlushDownLoadStatus, this,
            &CPlayBackDlg::slot_FlushDownLoadStatus);
    connect(this, &CPlayBackDlg::sig_DownloadFailed, this, &CPlayBackDlg::slot_DownloadFailed);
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
    // Signal to signal: the local page's request to clear leaves again as sig_ClearSearchResult,
    // which is connected to the result table above.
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
    // Reads the tool box and sets the video view and the result table, so it can run only after
    // all three exist. It gives the window its first view before any window has been activated.
    RefreshViewType();
}

// The child widgets are deleted by QObject through their parent; the Ui object has no parent and
// must be deleted by hand.
CPlayBackDlg::~CPlayBackDlg()
{
    delete m_pUi;
}

// ---- device relays -----------------------------------------------------------------------

void CPlayBackDlg::slot_InsertDev(long deviceId, int page)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Here page is a choice, 0 for the device search and anything else for the local search.
    // slot_DelGroupDev takes a bit mask instead, so the two arguments cannot be exchanged.
    if (page == 0)
        m_pDevSearch->InsertDevice(deviceId);
    else
        m_pLocalSearch->InsertDevice(deviceId);
}

// Bit 1 of pages stands for the device search and bit 2 for the local search, so 3 removes the
// device from both. Playback is stopped only when bit 1 is set: with pages 2 the method returns
// early and remote playback from the device goes on.
void CPlayBackDlg::slot_DelGroupDev(long deviceId, long groupId, int pages)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (pages & 2)
        m_pLocalSearch->RemoveDevice(deviceId, groupId);
    if (!(pages & 1))
        return;
    m_pDevSearch->RemoveDevice(deviceId, groupId);
    for (int n = 0; n < kWindows; ++n) {
        const WndState s = ReadWnd(n);
        if (s.mode != CPlayWndInfo::PLAY_REMOTE || s.deviceId != deviceId)
            continue;
        // In multi-play one match ends the whole group, so the remaining windows need no look of
        // their own.
        if (Handle()->IsMultiPlay()) {
            Handle()->StopAllWindows();
            break;
        }
        Handle()->StopWindow(n);
    }
}

void CPlayBackDlg::slot_UpDateDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLocalSearch->UpdateDevice(deviceId);
}

// ---- forwarding slots --------------------------------------------------------------------

void CPlayBackDlg::slot_Messagebox(QString title, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    TipsDlg().ShowMessage(text, title, true, 0);
}

void CPlayBackDlg::slot_ResetWndBtnStatus(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->ResetWnd(window);
}

void CPlayBackDlg::slot_SetWndBtnStatus(int window, Btn_type_EX button, int state)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetWndBtnState(window, button, state);
}

void CPlayBackDlg::slot_SetWndMessage(int window, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetMessage(window, text);
}

void CPlayBackDlg::slot_SetSpeedInfo(int window, int speed)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetSpeedInfo(window, speed);
}

void CPlayBackDlg::slot_ShowSearchResult()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pResultFrame)
        m_pResultFrame->show();
}

// Numbers outside the window range are dropped, which lets callers pass a partner of -1 without
// testing for it first.
void CPlayBackDlg::ResetWndBtnStatus(int window)
{
    if (window >= 0 && window < kWindows)
        emit sig_ResetWndBtnStatus(window);
}

// A text for a window that is missing or idle is replaced by an empty one, so a message that
// arrives after playback has ended clears the window instead of staying on it.
void CPlayBackDlg::SetWndMessage(int window, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    const WndState s = ReadWnd(window);
    emit sig_SetWndMessage(window,
                           s.exists && s.mode != CPlayWndInfo::PLAY_IDLE ? text : QString());
}

// Touches no widget: the state travels through sig_FlushDownLoadStatus to the slot below, which
// hands it to the download queue on the GUI thread. FailDownload takes the same route.
void CPlayBackDlg::FlushDownLoadStatus(int sessionId, int state, const QString &text)
{
    emit sig_FlushDownLoadStatus(ulong(sessionId), state, text);
}

void CPlayBackDlg::slot_FlushDownLoadStatus(ulong sessionId, int state, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pDownloadList->SetTaskState(sessionId, state, text);
}

void CPlayBackDlg::FailDownload(int sessionId, int reason)
{
    emit sig_DownloadFailed(ulong(sessionId), reason);
}

void CPlayBackDlg::slot_DownloadFailed(ulong sessionId, int reason)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pDownloadList->SetTaskFailed(sessionId, reason);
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

// The meaning of value depends on isTime. When false it is a progress position for the given
// window. When true it is seconds since the epoch, turned into local time of day, and window is
// not used: with a local zone of UTC, 3661 puts the slider at 01:01:01.
void CPlayBackDlg::slot_SetWndPose(int window, ulong value, bool isTime)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!isTime) {
        m_pLumsel->SetProgressValue(window, int(value));
        return;
    }
    const QTime time = QDateTime::fromSecsSinceEpoch(qint64(value)).time();
    short hour = short(time.hour()), minute = short(time.minute()), second = short(time.second());
    m_pLumsel->SetTimerSliderPose(hour, minute, second);
}

// ---- window commands ---------------------------------------------------------------------

void CPlayBackDlg::slot_OnRBtnWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A recording of a stream that needs a decode password waits at its first picture, the
    // window saying so, until the password is given.
    if (!Handle()->LocalFileWaitsForDecodePassword(window))
        return;
    // popup() returns at once, so the menu must outlive this call; it is made on the heap and
    // deletes itself when closed. The window number is copied into the lambda because the choice
    // comes later.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *ask = menu->addAction(Tr("Dis.Input Decode Password"));
    connect(ask, &QAction::triggered, this, [this, window] { AskDecodePassword(window); });
    menu->popup(QCursor::pos());
}

// Cancelling or giving an empty password leaves the window as it was, still waiting, and the menu
// can be opened again. The message on the window is cleared only when the handle accepts the
// password.
void CPlayBackDlg::AskDecodePassword(int window)
{
    CDecodePasswordDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QByteArray password = dialog.TakePassword();
    if (password.isEmpty())
        return;
    const bool set = Handle()->SetLocalFileDecodePassword(window, password);
    // Zeroes this variable's bytes before the result is looked at, so it happens whether or not
    // the password was taken.
    password.fill('\0');
    // The file says again when this password is wrong too.
    if (set)
        m_pLumsel->SetMessage(window, QString());
}

// Two windows can play as a pair in which one is primary. If window 2 has partner 1 and is not
// primary, the result is 1; window 1, being primary, gives itself, and so does a window whose
// partner is -1.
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

// The state in s is read once, before any command. Opening a file is handled first because it is
// the one command that makes sense on an idle window; the others need a playing one. Branches that
// must show the outcome of a command read the window again instead of using s.
void CPlayBackDlg::slot_BtnClicked(int window, Btn_type_EX button)
{
    CORVANE_ASSERT_GUI_THREAD();
    WndState s = ReadWnd(window);
    if (!s.exists || s.mode == CPlayWndInfo::PLAY_IDLE)
        m_pLumsel->ResetWnd(window);
    if (button == BTN_OPEN_FILE) {
        if (!s.exists)
            return;
        // Opening a file is refused during multi-play, while slot_StartFilePlayback ends
        // multi-play and carries on.
        if (Handle()->IsMultiPlay()) {
            ShowPrompt("Tip.Multiplaying now,please first close multiplay!");
            return;
        }
        const QString file = AskOpenFileName(this, Tr("Select Files"), QDir::currentPath(),
                                             QStringLiteral("records (*.dav *.h264 *.264 *.avi)"));
        if (file.isEmpty())
            return;
        // The entry is zeroed first, so apart from the name it carries no leftover values. The
        // name is stored as UTF-8, the encoding OpenPicture's caller also expects in this field.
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
        // Outside multi-play the stop goes to the primary window of a pair, but both windows have
        // their buttons reset. The partner comes from the snapshot taken before the stop, and -1
        // for no partner is ignored by ResetWndBtnStatus.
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
        // The same button starts and stops a clip. The recording flag is set only after the handle
        // has accepted the clip, so a failed start leaves both the flag and the button off.
        if (s.recording) {
            handle->SetClipRecord(window, QString(), 0, false);
            Windows()->Update(CPlayWindows::PLAYBACK, window,
                              [](CPlayWndInfo &info) { info.m_byRecording = 0; });
            SetWndBtnState(window, BTN_RECORD, 0);
        } else {
            // The formats live only in the settings record; the storage copy leaves them out.
            const STORAGE_SETTINGS storage =
                CDataCenter::GetInstance()->GetSystemSettings().storage;
            QString path;
            FileIdentity file;
            if (MakeRecordFileName(FILE_CLIP, window, path, storage.recordFormat, &file)) {
                if (handle->SetClipRecord(window, path, storage.recordFormat, true)) {
                    Windows()->Update(CPlayWindows::PLAYBACK, window,
                                      [](CPlayWndInfo &info) { info.m_byRecording = 1; });
                    SetWndBtnState(window, BTN_RECORD, 1);
                } else {
                    // MakeRecordFileName has already created the file to hold its name, so a
                    // refused start would leave it behind. The identity limits the removal to the
                    // file made here.
                    RemoveFileIfSame(path, file);
                }
            }
        }
        break;
    case BTN_SNAPSHOT: {
        const STORAGE_SETTINGS storage = CDataCenter::GetInstance()->GetSystemSettings().storage;
        QString path;
        FileIdentity file;
        // The order of the tests matters: without a name nothing is captured or removed, and the
        // reserved file is removed only when the capture fails.
        if (MakeRecordFileName(FILE_SNAPSHOT, window, path, storage.captureFormat, &file) &&
            !handle->CapturePicture(window, path, storage.captureFormat))
            RemoveFileIfSame(path, file);
        break;
    }
    case BTN_SOUND: {
        // The button follows the state read back after the call, not the state asked for, so it
        // stays off when the sound could not be switched on.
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
                // Each window is paused first and read afterwards, so a status of 1 turns the
                // button off here. The single-window branch tests the status from before the call,
                // where 1 turns the button on; both arrive at the same display.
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
            // A pair changes speed through its primary window, and the new speed is then shown on
            // the clicked window and its partner. When the handle refuses the step, the displayed
            // speed is left alone.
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

// Makes the window active and brings the sound, day bar, buttons and view type in line with it. It
// is called for clicks as well as by the handle, so it must cope with the window already being
// active.
void CPlayBackDlg::slot_onActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (window < 0 || window >= kWindows)
        return;
    // exchange stores the new number and returns the old one in a single step; the old one is
    // needed below to mute the window being left.
    const int previous = Context()->m_nActivePlaybackWnd.exchange(window);
    CPlaybackHandle *handle = Handle();
    const WndState s = ReadWnd(window, true);
    // An idle window returns early but still refreshes the view type, which depends on the active
    // window and on the open page.
    if (!s.exists || s.mode == CPlayWndInfo::PLAY_IDLE) {
        handle->SetSound(window, false);
        m_pLumsel->ResetWnd(window);
        RefreshViewType();
        return;
    }
    // While a talk device is set, changing the window leaves all sound as it is. Activating the
    // same window again must not mute it, hence the comparison with previous.
    if (Context()->m_nTalkDevice.load() == 0) {
        if (previous != window)
            handle->SetSound(previous, false);
        if (s.sound) {
            handle->SetSound(window, true);
            SetWndBtnState(window, BTN_SOUND, 1);
            m_pLumsel->SetVoiceValue(window, handle->GetVolume(window));
        }
    }
    // The view gets its own shared, constant copy of the day bar, so later changes to the window
    // state cannot alter what it is drawing.
    if (s.mode == CPlayWndInfo::PLAY_REMOTE && !s.dayBar.empty())
        m_pLumsel->SetTimerPeriod(std::make_shared<const LumselDayBar>(s.dayBar));
    SetWndBtnState(window, BTN_PAUSE, s.playStatus == 2 ? 1 : 0);
    SetWndBtnState(window, BTN_RECORD, s.recording ? 1 : 0);
    m_pLumsel->SetToolBtnEnable(true, s.tool);
    // Must follow the general record state set above: for file sessions with decoder code 4 or 9
    // the button is given -1 in place of on or off.
    Series_Play_Info_t session;
    if (CPlaybackRegistry::GetInstance()->FindFileSession(s.sessionId, &session) &&
        (session.decoderCode == 4 || session.decoderCode == 9))
        SetWndBtnState(window, BTN_RECORD, -1);
    RefreshViewType();
}

void CPlayBackDlg::slot_SliderMoved(int window, int position)
{
    CORVANE_ASSERT_GUI_THREAD();
    // In multi-play one slider moves all windows to the same position.
    if (Handle()->IsMultiPlay()) {
        for (int n = 0; n < kWindows; ++n)
            Handle()->SeekPlayback(n, position);
    } else {
        Handle()->SeekPlayback(window, position);
    }
}

void CPlayBackDlg::slot_VoiceChange(int window, int volume)
{
    CORVANE_ASSERT_GUI_THREAD();
    Handle()->SetVolume(window, volume);
}

// The result depends on the active window and the open tool box page, so it has to be worked out
// again when either changes. Remote playback by time shows the time bar and by file the progress
// bar, both with source 0. A local file shows the progress bar, with source 1 only while the local
// page is open. An idle window follows the page: local gives progress and 1, others the time bar
// and 0. A missing window keeps the defaults.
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
            // A local file was found by the local search: while its page is open the table
            // goes on showing (and naming) that search's results.
            if (m_pToolBox->CurrentWidget() == m_pLocalSearch)
                source = 1;
        } else if (m_pToolBox->CurrentWidget() == m_pLocalSearch) {
            view = PLAYBACK_VIEW_PROGRESS;
            source = 1;
        }
    }
    m_pLumsel->ChangePlaybackViewType(view);
    // The result table shows the results of the search that goes with this choice.
    m_pResultFrame->SetSource(source);
}

// Takes a chosen result down one of four paths: a local picture is opened directly, a local
// recording is played from disk, a device picture is downloaded and then opened, and a device
// recording is streamed. Multi-play is ended before the active window is checked, so it stops even
// if the prompt follows.
void CPlayBackDlg::slot_StartFilePlayback(Series_Play_Info_t request)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (Handle()->IsMultiPlay())
        Handle()->StopAllWindows();
    const int active = Context()->m_nActivePlaybackWnd.load();
    if (active < 0 || active >= CPlayWindows::kPlaybackWindows) {
        ShowPrompt("Tip.Please select one Window!");
        return;
    }
    QWidget *widget = m_pLumsel->Window(active);
    // The target window is decided here, so whatever the request carried in these three fields is
    // overwritten.
    request.wndIndex = active;
    request.wndKey = quintptr(widget);
    request.wndHandle = widget ? quintptr(widget->winId()) : 0;
    // Null for an empty list, in which case a local picture request ends without doing anything.
    // The pointer refers into request.files and would dangle if the list were changed.
    const RECORD_FILE_INFO *first = request.files.empty() ? nullptr : &request.files.front();
    if (request.localFlag) {
        if (request.pictureFlag) {
            if (first)
                OpenPicture(QString::fromUtf8(first->fileName));
            return;
        }
        Handle()->PlayLocalFile(request, true);
        return;
    }
    if (request.pictureFlag) {
        const QString file = NewPictureFile(request);
        if (file.isEmpty()) {
            ShowPrompt("Tip.Playback or download error!");
            return;
        }
        // Shown once the transfer has stopped with all of it (PictureFetchStopped).
        Handle()->DownloadRecordFile(request, file);
        // Filed under the session id the request holds after the call. The three PictureFetch
        // methods find the entry by that id; they and this slot run on the GUI thread, so the map
        // needs no lock.
        m_pictureFetches[request.sessionId] = PictureFetch{file, false};
    } else {
        Handle()->PlayRecordFile(request);
    }
}

// Only marks the fetch as complete; the picture is opened by PictureFetchStopped, once the
// transfer has ended. An id without an entry is ignored.
void CPlayBackDlg::PictureFetchComplete(int sessionId)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto it = m_pictureFetches.find(sessionId);
    if (it != m_pictureFetches.end())
        it->second.complete = true;
}

// Keeps the reason for the prompt that PictureFetchStopped shows. The entry stays, and a later
// reason replaces an earlier one.
void CPlayBackDlg::PictureFetchFailed(int sessionId, int reason)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto it = m_pictureFetches.find(sessionId);
    if (it != m_pictureFetches.end())
        it->second.failure = reason;
}

void CPlayBackDlg::PictureFetchStopped(int sessionId)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto it = m_pictureFetches.find(sessionId);
    if (it == m_pictureFetches.end())
        return;
    // Copied because erasing the entry invalidates the iterator. With the entry gone before
    // anything is opened or reported, a second stop for the same id does nothing.
    const PictureFetch fetch = it->second;
    m_pictureFetches.erase(it);
    // Completeness is tested first, so a picture that arrived whole is opened even if a failure
    // reason was also recorded.
    if (fetch.complete) {
        OpenPicture(fetch.file);
        return;
    }
    // A picture the download folder had no room for, or could not take, says so.
    const char *text = fetch.failure == DOWNLOAD_FAILURE_DISK_FULL
                           ? "Tip.The picture could not be saved: the disk is full!"
                       : fetch.failure == DOWNLOAD_FAILURE_NOT_WRITTEN ||
                               fetch.failure == DOWNLOAD_FAILURE_PATH_TOO_LONG
                           ? "Tip.The picture could not be saved in the download folder!"
                           : "Tip.Playback or download error!";
    emit sig_Messagebox(Tr("System.Prompt"), Tr(text));
}

void CPlayBackDlg::OpenPicture(const QString &file)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A file URL needs a full path; a relative name is resolved against the current directory
    // here. The lambda holds its own copy of the path for the message, since the answer comes
    // through a callback.
    const QString path = QFileInfo(file).absoluteFilePath();
    OpenUrl(QUrl::fromLocalFile(path), this, [this, path](bool opened) {
        if (opened)
            return;
        qCWarning(lcGui) << "no program opened the picture" << path;
        emit sig_Messagebox(Tr("System.Prompt"),
                            Tr("Tip.The picture could not be opened. It is saved here:") +
                                QLatin1Char('\n') + QDir::toNativeSeparators(path));
    });
}

// The task is filled in only to let the download list derive a path from it; it is a local object
// and never joins the queue. An empty result makes the caller show a prompt and start no transfer.
QString CPlayBackDlg::NewPictureFile(const Series_Play_Info_t &request)
{
    CORVANE_ASSERT_GUI_THREAD();
    DOWNLOAD_TASK task;
    task.byFile = true;
    task.deviceId = request.deviceId;
    task.channel = request.channel;
    task.kind = DOWNLOAD_TASK::KIND_BY_FILE;
    task.files = request.files;
    // A name of its own for each picture: a viewer may still show the one before, and a picture
    // kept earlier stays as it is.
    const QString path = CDownloadList::NewDownloadPath(task);
    if (path.isEmpty())
        qCWarning(lcGui) << "no download folder to keep a picture in";
    return path;
}

// Builds the name for a snapshot or clip and creates the file that reserves it. On true, path
// names an existing file and the caller must remove it if nothing is written. A remote snapshot of
// device Gate, channel 0, window 2 begins with Gate_1_2CapTime_, as channels are shown counting
// from one; a local one begins with WndNo_2CapTime_.
bool CPlayBackDlg::MakeRecordFileName(int kind, int window, QString &path, int format,
                                      FileIdentity *file)
{
    if (kind != FILE_SNAPSHOT && kind != FILE_CLIP)
        return false;
    const QString time = QDateTime::fromMSecsSinceEpoch(Clock().NowMSecsSinceEpoch())
                             .toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const WndState s = ReadWnd(window);
    const bool remote = s.mode == CPlayWndInfo::PLAY_REMOTE;
    QString device;
    // Names for remote playback contain the device name, so without one no file is made.
    // Characters in it could upset a file name, which is why it passes through SafeFileNamePart
    // first.
    if (remote) {
        PlayWndState info;
        if (!Windows()->Snapshot(CPlayWindows::PLAYBACK, window, &info) ||
            !info.GetDeviceName(&device))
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
        // Clips from a file session put its decoder code in front of the name, for example
        // 3_Local_WndNo_2_StartTime_ for code 3. Without such a session the name starts at Net or
        // Local.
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
    // An empty path has to be refused here, because QDir would take it as the current directory
    // and the file would land there.
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    // The folder and the name are joined with this platform's separator.
    const QString planned = QDir::cleanPath(dir.absolutePath() + QLatin1Char('/') + name);
    // The name must stay a single component inside the folder. If it held a separator, as a/b.avi
    // in the folder /rec would, the cleaned parent would be /rec/a instead of /rec and the name is
    // refused.
    if (QFileInfo(planned).absolutePath() != QDir::cleanPath(dir.absolutePath()))
        return false;
    // The name is taken by making the file: a second click in the same second, or another
    // window of a device of the same name, goes on to the next one.
    path = ReserveNewFileName(planned, file);
    // An empty path means that no file could be reserved.
    return !path.isEmpty();
}
