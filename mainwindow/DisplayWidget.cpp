#include "mainwindow/DisplayWidget.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"
#include "widgets/FieldName.h"
#include "widgets/TipsDlg.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QMenu>

#include <vector>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

enum MenuAction {
    MENU_PTZ = 2,
    MENU_REGION = 3,
    MENU_CLOSE = 4,
    MENU_CLOSE_ALL = 5,
    MENU_RECORD = 6,
    MENU_DECODE_PASSWORD = 7
};

// The channels a refused recording start names at most; the rest are counted.
constexpr int kNamedChannels = 8;

// What a live window says while its stream waits for the right decode password.
QString DecodePasswordPrompt()
{
    return Tr("Tip.Please input right decode password!");
}

// Factories whose decoders draw into the window themselves: no region enlargement, no exchange.
bool DrawsItself(int factory)
{
    return factory == 4 || factory == 9;
}

CPlayWindows *Windows()
{
    return CGlobalContext::GetInstance()->PlayWindows();
}

int DeviceFactory(int deviceId, bool *known)
{
    DEVICE_INFO device;
    *known = CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device);
    return *known ? device.DevFac : -1;
}

} // namespace

CDisplayWidget::CDisplayWidget(QWidget *parent, const PageContext &links)
    : QWidget(parent), m_freshRtMonitor(links.freshRtMonitor),
      m_liveView(links.controllers.liveView)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_reconnectTimer.setInterval(1000);
    m_pLayout = new QGridLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(2);
    m_pLayout->setSizeConstraint(QLayout::SetMaximumSize);
    CLumsel::SetLanguageFile(CInitLanguage::GetInstance()->GetCurrentLanguageFile());
    m_pLumsel = new CLumsel(this, WND_TYPE_LIVE, CGlobalContext::kLiveWindows);
    m_pLayout->addWidget(m_pLumsel, 0, 0);
    setPageNum(4);
    refreshWndStatus(nullptr);

    CGlobalContext *context = CGlobalContext::GetInstance();
    // The native handle is only handed out, never forced: winId() would turn every window (and
    // its siblings) into a native window, under which the GL-drawn pictures are not composed.
    for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
        if (auto *window = static_cast<QWidget *>(m_pLumsel->GetHWND(i)))
            context->BindLiveWnd(window, window->internalWinId(), i);
    }

    connect(&m_reconnectTimer, &QTimer::timeout, this, &CDisplayWidget::slot_TimerOut);
    connect(m_pLumsel, &CLumsel::sig_activeWnd, this, &CDisplayWidget::sig_activeWnd);
    connect(m_pLumsel, &CLumsel::sig_OnWndBtnClick, this, &CDisplayWidget::slot_OnWndBtnClicked);
    connect(m_pLumsel, &CLumsel::sig_OnRightMouseClick, this, &CDisplayWidget::slot_OnRBtnWnd);
    connect(m_pLumsel, &CLumsel::sig_SendPtzCommand, this, &CDisplayWidget::slot_OnPTZSend);
    connect(m_pLumsel, &CLumsel::sig_RectanglePoint, this, &CDisplayWidget::slot_RectanglePoint);
    connect(m_pLumsel, &CLumsel::sig_ChangeWnd, this, &CDisplayWidget::slot_ExchangeDisplay);
    connect(m_pLumsel, &CLumsel::sig_SelectRegion, this, &CDisplayWidget::slot_RealRange);
    connect(m_pLumsel, &CLumsel::sig_wndNumberChanged, this, &CDisplayWidget::onWndNumberChanged);
    connect(m_pLumsel, &CLumsel::sig_DbClickWnd, this, &CDisplayWidget::slot_DbClickWnd);
    // A stream began or ended its wait for a decode password (also by a password given
    // elsewhere).
    if (m_liveView) {
        m_passwordWaits = m_liveView->PasswordWaits();
        connect(m_passwordWaits, &CDecodePasswordWaits::changed, this,
                &CDisplayWidget::RefreshPasswordPrompts);
    }
}

CDisplayWidget::~CDisplayWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_reconnectTimer.stop();
}

void CDisplayWidget::SetVoiceValue(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetVoiceValue(-1, value);
}

void CDisplayWidget::setPageNum(int count)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetShowWndNo(count);
    CGlobalContext::GetInstance()->m_nLiveWndCount = count;
}

void CDisplayWidget::onWndNumberChanged(int count)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext::GetInstance()->m_nLiveWndCount = count;
}

void CDisplayWidget::slot_setActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetActiveWnd(window);
    // The grid reports only the user's own choice; a window chosen by the program (the next
    // free one after an open from the tree) must become the context's active window as well,
    // or the next open lands in the same window again.
    if (window != CGlobalContext::GetInstance()->m_nActiveLiveWnd)
        emit sig_activeWnd(window);
}

void CDisplayWidget::slot_resetWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->ResetWnd(window);
    m_prompted.remove(window);
    // Every way a window is emptied (its close button, the tree, a tour, the device going) ends
    // here: the side panel must stop acting on a channel the active window no longer shows, and
    // the active window's bar must not offer buttons for a video it no longer has.
    FreshRtMonitor(window);
    PlayWndState state;
    if (window == CGlobalContext::GetInstance()->m_nActiveLiveWnd &&
        Windows()->Snapshot(CPlayWindows::LIVE, window, &state) &&
        state.m_nPlayMode != CPlayWndInfo::PLAY_LIVE)
        refreshWndStatus(nullptr);
    RefreshPasswordPrompts();
}

void CDisplayWidget::slot_startReconnectTimer()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start();
    // A window whose device went away waits for the device, not for a password: its stream is
    // gone, and the one opened when the device is back asks again.
    RefreshPasswordPrompts();
}

void CDisplayWidget::slot_SetWndBtnState(int window, Btn_type_EX button, int state)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLumsel->SetWndBtnState(window, button, state);
}

void CDisplayWidget::slot_SetMessage(int window, int kind, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (kind != 0)
        return;
    // The live-view handle clears the line of a window whose stream it has just handed the
    // stored decode password; any other message takes the prompt's place until the next refresh.
    if (text.isEmpty() && m_prompted.contains(window))
        PasswordGiven(window);
    m_prompted.remove(window);
    m_pLumsel->SetMessage(window, text);
}

void CDisplayWidget::slot_SetWindTitle(int window, int kind, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (kind != 0)
        return;
    m_pLumsel->SetTitle(window, text);
    // A title comes with every video that came up, and with both windows of an exchange: the
    // prompt follows the stream to the window that shows it now.
    RefreshPasswordPrompts();
}

void CDisplayWidget::slot_DecodePasswordWanted(int port, int streamSerial)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The stream asks again after each wrong password. The windows that wait are those that
    // play this very stream, as their opens' answers named it: the one that started it and every
    // one that joined it, before or after this report (a tour or alarm window that opens the
    // channel while it streams). A later stream of the channel asks for itself.
    if (m_passwordWaits)
        m_passwordWaits->Asked(port, streamSerial);
}

void CDisplayWidget::RefreshPasswordPrompts()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_passwordWaits)
        return;
    m_passwordWaits->Refresh(CPlayWindows::LIVE, &m_prompted, [this](int window, bool waits) {
        m_pLumsel->SetMessage(window, waits ? DecodePasswordPrompt() : QString());
    });
}

void CDisplayWidget::PasswordGiven(int window)
{
    PlayWndState state;
    if (!m_passwordWaits || !Windows()->Snapshot(CPlayWindows::LIVE, window, &state))
        return;
    // Every window of the stream stops asking, here and in the alarm pop-up (their refresh on
    // changed()).
    m_passwordWaits->Given(state.m_nStreamSerial);
}

void CDisplayWidget::refreshWndStatus(CPlayWndInfo *info)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!info) {
        m_pLumsel->SetToolBtnEnable(false, false);
        return;
    }
    PlayWndState state;
    Windows()->Snapshot(info, &state);
    const int window = state.m_nWndNo;
    m_pLumsel->SetToolBtnEnable(true, state.m_byChannelCount != 0);
    m_pLumsel->SetWndBtnState(window, BTN_SOUND, state.m_bySound);
    m_pLumsel->SetWndBtnState(window, BTN_RECORD, state.m_byRecording);
    // A message goes once the user picks its window; the decode-password prompt stays while
    // the window's stream waits for its password.
    RefreshPasswordPrompts();
    if (!m_prompted.contains(window))
        m_pLumsel->SetMessage(window, QString());
}

// ---- tool buttons ------------------------------------------------------------------------------

bool CDisplayWidget::ConfirmStopRecording(int window)
{
    PlayWndState state;
    if (!Windows()->Snapshot(CPlayWindows::LIVE, window, &state) || state.m_byRecording == 0)
        return true;
    return TipsDlg(this).ShowMessage(
               Tr("Tip.This operation will stop local record,continue or not?"),
               Tr("System.Prompt"), false, 0) == 1;
}

void CDisplayWidget::ShowRecordResult(int result, const QStringList &notStarted)
{
    if (result == 0)
        return;
    QString text;
    if (result == CRealPlayHandle::RECORD_NO_PATH)
        text = Tr("Tip.The directory is not exist!");
    else if (result == CRealPlayHandle::RECORD_NO_SPACE)
        text = Tr("Tip.There is no enough disk space!");
    else if (result == CRealPlayHandle::RECORD_PATH_TOO_LONG)
        text = Tr("Tip.The path of the record file would be too long. Please choose a shorter "
                  "folder on the System page for:") +
               QLatin1Char('\n') + FieldNameFromLabel(Tr("Sys.HandleRecordingPath:"));
    else
        text = Tr("Tip.Recording could not be started!");
    // Which channels do not record, while others may: a long list names the first few.
    if (!notStarted.isEmpty()) {
        const int shown = int(std::min<qsizetype>(notStarted.size(), kNamedChannels));
        text += QLatin1String("\n\n") + Tr("Tip.Not recording:");
        for (int i = 0; i < shown; ++i)
            text += QLatin1Char('\n') + notStarted.at(i);
        if (notStarted.size() > shown)
            text += QLatin1Char('\n') + Tr("Tip.and %1 more").arg(notStarted.size() - shown);
    }
    TipsDlg(this).ShowMessage(text, Tr("System.Prompt"), true, 0);
}

QString CDisplayWidget::SnapshotPath(int window, int *pictureFormat)
{
    PlayWndState info;
    if (!Windows()->Snapshot(CPlayWindows::LIVE, window, &info) ||
        info.m_nPlayMode != CPlayWndInfo::PLAY_LIVE)
        return QString();
    const int deviceId = info.m_nDeviceId;
    const int channel = info.m_nChannel;
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return QString();
    // The capture format lives only in the settings record; the storage copy leaves it out.
    const STORAGE_SETTINGS storage = CDataCenter::GetInstance()->GetSystemSettings().storage;
    if (storage.picturePath.isEmpty())
        return QString();
    QDir().mkpath(storage.picturePath);
    QString name = QString::fromUtf8(device.DevName);
    if (name.isEmpty())
        name = QString::fromUtf8(device.Adress);
    name = CInitLanguage::GetInstance()->Translate(name);
    const QString channelText = QStringLiteral("%1_%2").arg(Tr("Dev.Channel")).arg(channel + 1);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString extension =
        storage.captureFormat == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
    if (pictureFormat)
        *pictureFormat = storage.captureFormat;
    // A device's name is outside input: it must not lead the picture out of its folder.
    return storage.picturePath + QLatin1Char('/') +
           SafeFileNamePart(name + QLatin1Char('_') + channelText) + QLatin1Char('-') + time +
           extension;
}

void CDisplayWidget::ToggleSound(int window)
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    CPlayWindows *windows = context->PlayWindows();
    // The handle's sound operations take the record itself.
    CPlayWndInfo *info = windows->Record(CPlayWindows::LIVE, window);
    PlayWndState state;
    if (!windows->Snapshot(info, &state))
        return;
    CRealPlayHandle *handle = m_liveView;
    const bool soundOn = state.m_bySound != 0;
    if (state.m_nPlayMode != CPlayWndInfo::PLAY_LIVE) {
        m_pLumsel->SetWndBtnState(window, BTN_SOUND, 0);
        FreshRtMonitor(window);
        return;
    }
    if (soundOn) {
        handle->CloseSound(info);
        StopAllSound();
        windows->Update(CPlayWindows::LIVE, window, [](CPlayWndInfo &record) {
            record.m_bySound = 0;
            record.m_bySoundButton = 0;
        });
        m_pLumsel->SetWndBtnState(window, BTN_SOUND, 0);
        PlayWndState partner;
        if (windows->Snapshot(state.m_pPartner, &partner)) {
            const int partnerWindow = partner.m_nWndNo;
            m_pLumsel->SetWndBtnState(partnerWindow, BTN_SOUND, 0);
            FreshRtMonitor(partnerWindow);
        }
        FreshRtMonitor(window);
        return;
    }
    if (context->m_nTalkDevice != 0) {
        // The microphone and the speaker belong to the talk while it runs.
        m_pLumsel->SetWndBtnState(window, BTN_SOUND, 0);
        FreshRtMonitor(window);
        return;
    }
    StopAllSound();
    windows->Update(CPlayWindows::LIVE, window, [](CPlayWndInfo &record) { record.m_bySound = 1; });
    handle->OpenSound(info);
    windows->Update(CPlayWindows::LIVE, window,
                    [](CPlayWndInfo &record) { record.m_bySoundButton = 1; });
    handle->GetVolume(info);
    // Only one window has sound at a time.
    for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
        if (i == window) {
            m_pLumsel->SetWndBtnState(i, BTN_SOUND, 1);
            FreshRtMonitor(i);
            continue;
        }
        bool live = false;
        windows->Update(CPlayWindows::LIVE, i, [&live](CPlayWndInfo &other) {
            live = other.m_nPlayMode == CPlayWndInfo::PLAY_LIVE;
            if (live)
                other.m_bySound = 0;
        });
        if (live)
            m_pLumsel->SetWndBtnState(i, BTN_SOUND, 0);
    }
}

void CDisplayWidget::slot_OnWndBtnClicked(int window, Btn_type_EX button)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!Windows()->Record(CPlayWindows::LIVE, window))
        return;
    CRealPlayHandle *handle = m_liveView;
    switch (button) {
    case BTN_CLOSE:
        if (ConfirmStopRecording(window))
            handle->CloseVideoInWindow(window, CRealPlayHandle::OPEN_KIND_LIVE);
        RefreshPasswordPrompts();
        break;
    case BTN_RECORD: {
        QStringList notStarted;
        const int result = handle->StartRecordAll(&notStarted);
        ShowRecordResult(result, notStarted);
        break;
    }
    case BTN_STOP_RECORD:
        handle->StopRecordAll();
        break;
    case BTN_SNAPSHOT: {
        int format = 0;
        const QString path = SnapshotPath(window, &format);
        if (path.isEmpty())
            break;
        // A picture folder set too long by hand (the System page refuses one): said as the
        // record button says it, naming the field to change.
        if (handle->CapturePicture(window, path, format) == CRealPlayHandle::PICTURE_PATH_TOO_LONG)
            TipsDlg(this).ShowMessage(
                Tr("Tip.The picture was not taken: the path of its file would be too long. "
                   "Please choose a shorter folder on the System page for:") +
                    QLatin1Char('\n') + FieldNameFromLabel(Tr("Sys.PicturePath:")),
                Tr("System.Prompt"), true, 0);
        break;
    }
    case BTN_SOUND:
        ToggleSound(window);
        break;
    default:
        break;
    }
}

// ---- right-button menu ---------------------------------------------------------------------------

void CDisplayWidget::slot_OnRBtnWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    PlayWndState info;
    if (!Windows()->Snapshot(CPlayWindows::LIVE, window, &info) ||
        info.m_nPlayMode != CPlayWndInfo::PLAY_LIVE)
        return;
    const int deviceId = info.m_nDeviceId;
    const int channel = info.m_nChannel;
    const int mouse = info.m_nMouseFunction;
    bool known = false;
    const int factory = DeviceFactory(deviceId, &known);
    if (!known)
        return;
    delete m_pMenu;
    m_pMenu = new QMenu(this);
    if (factory != 12 && CDataCenter::GetInstance()->HasRight(RightPTZControl)) {
        QAction *ptz = m_pMenu->addAction(Tr("Dis.Ptz simulate"));
        ptz->setData(int(MENU_PTZ));
        ptz->setCheckable(true);
        ptz->setChecked(mouse == CPlayWndInfo::MOUSE_PTZ);
    }
    if (!DrawsItself(factory)) {
        QAction *region = m_pMenu->addAction(Tr("Dis.Region enlarge"));
        region->setData(int(MENU_REGION));
        region->setCheckable(true);
        region->setChecked(mouse == CPlayWndInfo::MOUSE_ZOOM);
    }
    const bool recording =
        CDataCenter::GetInstance()->GetChannelRecordFlag(MakeChannelKey(deviceId, channel)) != 0;
    m_pMenu->addAction(recording ? Tr("Dis.Stop Record") : Tr("Dis.Start Record"))
        ->setData(int(MENU_RECORD));
    // A window whose stream waits for its decode password offers to take it.
    RefreshPasswordPrompts();
    if (m_prompted.contains(window))
        m_pMenu->addAction(Tr("Dis.Input Decode Password"))->setData(int(MENU_DECODE_PASSWORD));
    m_pMenu->addSeparator();
    m_pMenu->addAction(Tr("Dis.Close Video"))->setData(int(MENU_CLOSE));
    m_pMenu->addAction(Tr("Dis.Close All Video"))->setData(int(MENU_CLOSE_ALL));
    connect(m_pMenu, &QMenu::triggered, this, &CDisplayWidget::slot_OnMenuTriggered);
    m_pMenu->popup(QCursor::pos());
}

void CDisplayWidget::SetMouseFunction(int window, int mode)
{
    m_pLumsel->SetFunctionParam(window, mode);
    Windows()->Update(CPlayWindows::LIVE, window,
                      [mode](CPlayWndInfo &info) { info.m_nMouseFunction = mode; });
}

void CDisplayWidget::slot_OnMenuTriggered(QAction *action)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!action)
        return;
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int window = context->m_nActiveLiveWnd;
    PlayWndState info;
    if (!context->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &info) ||
        info.m_nPlayMode != CPlayWndInfo::PLAY_LIVE)
        return;
    const int mouse = info.m_nMouseFunction;
    CRealPlayHandle *handle = m_liveView;
    switch (action->data().toInt()) {
    case MENU_PTZ:
        if (!CDataCenter::GetInstance()->HasRight(RightPTZControl))
            break;
        if (mouse == CPlayWndInfo::MOUSE_PTZ) {
            SetMouseFunction(window, CPlayWndInfo::MOUSE_NONE);
        } else {
            SetMouseFunction(window, CPlayWndInfo::MOUSE_PTZ);
            if (mouse == CPlayWndInfo::MOUSE_ZOOM)
                slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
        }
        break;
    case MENU_REGION:
        if (mouse == CPlayWndInfo::MOUSE_ZOOM) {
            slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
            SetMouseFunction(window, CPlayWndInfo::MOUSE_NONE);
        } else {
            SetMouseFunction(window, CPlayWndInfo::MOUSE_ZOOM);
        }
        break;
    case MENU_CLOSE:
        if (ConfirmStopRecording(window))
            handle->CloseVideoInWindow(window, CRealPlayHandle::OPEN_KIND_LIVE);
        SetMouseFunction(window, CPlayWndInfo::MOUSE_UNSET);
        RefreshPasswordPrompts();
        break;
    case MENU_CLOSE_ALL:
        for (int i = 0; i < CGlobalContext::kLiveWindows; ++i) {
            handle->CloseVideoInWindow(i, CRealPlayHandle::OPEN_KIND_LIVE);
            SetMouseFunction(window, CPlayWndInfo::MOUSE_UNSET);
        }
        RefreshPasswordPrompts();
        break;
    case MENU_RECORD: {
        QStringList notStarted;
        const int result = handle->ToggleRecord(window, &notStarted);
        ShowRecordResult(result, notStarted);
        break;
    }
    case MENU_DECODE_PASSWORD:
        AskDecodePassword(window);
        break;
    default:
        break;
    }
}

void CDisplayWidget::FreshRtMonitor(int window)
{
    if (m_freshRtMonitor)
        m_freshRtMonitor(window);
}

void CDisplayWidget::AskDecodePassword(int window)
{
    // The live-view handle looks again once the box is closed: whether it is still there, and
    // whether the window still waits.
    CDecodePasswordDlg::AskForStream(this, m_liveView, CPlayWindows::LIVE, window);
}

// ---- mouse functions ---------------------------------------------------------------------------

int CDisplayWidget::PtzCodeOfDirection(int direction)
{
    static const int codes[10] = {0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
    return direction >= 1 && direction <= 10 ? codes[direction - 1] : 255;
}

void CDisplayWidget::slot_OnPTZSend(int, int direction, int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_liveView->SendPtzCommand(PtzCodeOfDirection(direction), value, 0);
}

void CDisplayWidget::slot_RectanglePoint(int window, QPoint first, QPoint second)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_liveView->SetZoomRegion(window, first, second);
}

void CDisplayWidget::slot_RealRange(int window, QPoint first, QPoint second)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_liveView->SetDisplayRange(window, first, second);
}

void CDisplayWidget::slot_DbClickWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    PlayWndState info;
    if (!Windows()->Snapshot(CPlayWindows::LIVE, window, &info) ||
        info.m_nMouseFunction != CPlayWndInfo::MOUSE_ZOOM)
        return;
    slot_RealRange(window, QPoint(0, 0), QPoint(0, 0));
    SetMouseFunction(window, CPlayWndInfo::MOUSE_NONE);
}

void CDisplayWidget::slot_ExchangeDisplay(int source, int target)
{
    CORVANE_ASSERT_GUI_THREAD();
    qCInfo(lcGui) << "exchanging window" << source << "with" << target;
    m_liveView->ExchangeDisplay(source, target);
}

// ---- reconnection ----------------------------------------------------------------------------------

void CDisplayWidget::slot_TimerOut()
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool pending = m_liveView->ReopenLostVideos();
    if (!pending)
        m_reconnectTimer.stop();
}
