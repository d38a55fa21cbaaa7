#include "alarm/AlarmVideoDlg.h"

#include "alarm/AlarmDeviceLabel.h"
#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/LogCategories.h"
#include "app/ProgramDir.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "store/DataCenter.h"

#include "Lumsel.h"

#include <QAction>
#include <QAudioDevice>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMenu>
#include <QSoundEffect>
#include <QUrl>
#include <QVBoxLayout>

namespace {

qint64 Now()
{
    return Clock().NowSecsSinceEpoch();
}

} // namespace

CAlarmVideoDlg::CAlarmVideoDlg(QWidget *parent, const Controllers &controllers)
    : CTitleDialog(parent), m_controllers(controllers)
{
    CORVANE_ASSERT_GUI_THREAD();
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    setObjectName(QStringLiteral("CAlarmVideoDlg"));
    SetTitle(AlarmTr("Alarm.Alarm Video"));
    setWindowTitle(AlarmTr("Alarm.Alarm Video"));
    resize(768, 576);

    m_pLumsel = new CLumsel(this, WND_TYPE_ALARM, kAlarmWindows);
    m_pLumsel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    BodyLayout()->addWidget(m_pLumsel, 0);
    m_pLumsel->SetShowWndNo(kAlarmWindows);
    CGlobalContext *context = CGlobalContext::GetInstance();
    for (int i = 0; i < kAlarmWindows; ++i) {
        if (auto *window = static_cast<QWidget *>(m_pLumsel->GetHWND(i)))
            context->BindAlarmWnd(window, window->winId(), i);
    }

    connect(&m_timer, &QTimer::timeout, this, &CAlarmVideoDlg::slot_timerOut);
    connect(this, &CAlarmVideoDlg::sig_playSound, this, &CAlarmVideoDlg::slot_playSound);
    connect(this, &CAlarmVideoDlg::sig_setWndTitle, this, &CAlarmVideoDlg::slot_showTitle);
    connect(m_controllers.configure, &CConfigureHandle::linkWallResponse, this,
            &CAlarmVideoDlg::onLinkWallResponse);
    connect(m_pLumsel, &CLumsel::sig_OnWndBtnClick, this, &CAlarmVideoDlg::slot_OnWndBtnClicked);
    connect(m_pLumsel, &CLumsel::sig_OnRightMouseClick, this, &CAlarmVideoDlg::slot_OnRBtnWnd);
    // The alarm windows' titles, messages and resets, queued to the GUI thread when the handle
    // tells them on its message thread (kind 1: an alarm window).
    if (CRealPlayHandle *live = m_controllers.liveView) {
        connect(live, &CRealPlayHandle::sig_setWndMessage, this, &CAlarmVideoDlg::slot_SetMessage);
        connect(live, &CRealPlayHandle::sig_setWndTitle, this, &CAlarmVideoDlg::slot_SetWindTitle);
        connect(live, &CRealPlayHandle::sig_resetWnd, this, [this](int window, int kind) {
            if (kind == 1)
                slot_resetWnd(window);
        });
        // A stream began or ended its wait for a decode password (a password given in a live
        // window ends it here too).
        m_passwordWaits = live->PasswordWaits();
        connect(m_passwordWaits, &CDecodePasswordWaits::changed, this,
                &CAlarmVideoDlg::RefreshPasswordPrompts);
    }
    // The timer that closes windows whose stay time has run out runs only while a linked video
    // is open or opening (WakeTimer): an alarm pop-up with nothing to show wakes nobody.
    m_timer.setInterval(1000);
    // What the live-view handle asks of the dialog, on the alarm handle's thread and on its
    // message thread: connected directly, as the dialog's operations pass the work on to the GUI
    // thread themselves. The handle's resumed open carries the words it parked with the alarm
    // window's open (the stay time, the record type in the capture-kind word).
    CRealPlayHandle *live = m_controllers.liveView;
    connect(
        live, &CRealPlayHandle::sig_openAlarmLinkVideo, this,
        [this](ALARM_LINK_TASK task) { OpenAlarmLinkVideo(std::move(task)); },
        Qt::DirectConnection);
    connect(
        live, &CRealPlayHandle::sig_playLinkVideo, this,
        [this](long device, int channel, int stayTime, int window, bool capture, const QString &,
               qint64 recordType) {
            PlayLinkVideo(device, channel, stayTime, window, capture, int(recordType));
        },
        Qt::DirectConnection);
}

CAlarmVideoDlg::~CAlarmVideoDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    // No call from the message thread reaches the dialog once this returns. The handle may be
    // gone already (the main window ends the device logic before its pages): both are static.
    CRealPlayHandle::DetachAlarmVideo(this);
    CRealPlayHandle::ReleaseAlarmWindows();
    delete m_pLumsel;
    m_pLumsel = nullptr;
    StopTimer();
}

// ---- opening and closing (any thread) -------------------------------------------------------------

int CAlarmVideoDlg::OpenAlarmLinkVideo(ALARM_LINK_TASK task)
{
    if (!task.policy)
        return -1;
    QString label;
    if (!AlarmDeviceLabel(task.device, &label))
        return -1;
    CAlarmLinkPolicy &policy = *task.policy;
    if (policy.Sound)
        emit sig_playSound(task.alarmType);
    static const char *const kTypeKeys[] = {"Alarm.AlarmSensor", "Alarm.Motion", "Alarm.Shelter",
                                            "Alarm.Lost"};
    const QString alarmText = task.alarmType >= 0 && task.alarmType < 4
                                  ? QStringLiteral("[%1]").arg(AlarmTr(kTypeKeys[task.alarmType]))
                                  : QString();
    const QString title = label + QStringLiteral(":") + alarmText;
    const bool capture = policy.Capture != 0;

    CRealPlayHandle *live = m_controllers.liveView;
    ALARM_LINK_ACTION action;
    for (int r = policy.GetFirstAction(&action); r != -1; r = policy.GetNextAction(&action)) {
        // Without such an alarm window only the decoder link below is made.
        const int result = live->RunAlarmLinkAction(action, capture, task.alarmType);
        OpenPosted(result);
        if (result != CRealPlayHandle::ALARM_NO_WINDOW) {
            if (action.Prepoint != 0)
                m_controllers.configure->GotoPtzPreset(long(action.DevID), action.Channel,
                                                       action.Prepoint);
            emit sig_setWndTitle(action.window, title);
        }
        if (action.Decoder != 0)
            m_controllers.configure->LinkWallChannel(long(action.DevID), action.Channel,
                                                     long(action.Decoder), action.DecoderChanner);
    }
    return 0;
}

int CAlarmVideoDlg::PlayLinkAction(ALARM_LINK_ACTION action, int window, bool capture,
                                   int alarmType)
{
    OpenPosted(m_controllers.liveView->OpenAlarmAction(action, window, capture, alarmType));
    return 0;
}

int CAlarmVideoDlg::PlayLinkVideo(long device, int channel, int stayTime, int window, bool capture,
                                  int recordType)
{
    OpenPosted(m_controllers.liveView->OpenAlarmVideo(device, channel, stayTime, window, capture,
                                                      recordType));
    return 0;
}

void CAlarmVideoDlg::OpenPosted(int result)
{
    if (result == CRealPlayHandle::ALARM_OPEN_POSTED)
        QMetaObject::invokeMethod(this, &CAlarmVideoDlg::WakeTimer, Qt::QueuedConnection);
}

int CAlarmVideoDlg::CaptureLinkPicture(ALARM_LINK_ACTION action, int alarmType)
{
    m_controllers.liveView->CaptureAlarmPicture(action, alarmType);
    return 0;
}

int CAlarmVideoDlg::CloseAlarmLinkVideoInside(int window)
{
    m_controllers.liveView->CloseAlarmVideo(window);
    return 0;
}

// ---- GUI thread -------------------------------------------------------------------------------------

void CAlarmVideoDlg::StopTimer()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_stopped = true;
    if (m_timer.isActive())
        m_timer.stop();
}

void CAlarmVideoDlg::WakeTimer()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_stopped && !m_timer.isActive())
        m_timer.start();
}

void CAlarmVideoDlg::slot_timerOut()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_controllers.liveView->CloseExpiredAlarmVideos(Now(), kOpenTimeLimit))
        m_timer.stop();
}

void CAlarmVideoDlg::slot_setActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pLumsel)
        m_pLumsel->SetActiveWnd(window);
}

void CAlarmVideoDlg::slot_resetWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pLumsel)
        m_pLumsel->ResetWnd(window);
    m_prompted.remove(window);
    RefreshPasswordPrompts();
}

void CAlarmVideoDlg::slot_OnWndBtnClicked(int window, Btn_type_EX button)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (button == BTN_CLOSE) {
        CloseAlarmLinkVideoInside(window);
        slot_resetWnd(window);
    }
}

void CAlarmVideoDlg::RefreshPasswordPrompts()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_passwordWaits || !m_pLumsel)
        return;
    m_passwordWaits->Refresh(CPlayWindows::ALARM, &m_prompted, [this](int window, bool waits) {
        if (window < kAlarmWindows)
            m_pLumsel->SetMessage(window, waits ? AlarmTr("Tip.Please input right decode password!")
                                                : QString());
    });
}

void CAlarmVideoDlg::slot_OnRBtnWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    RefreshPasswordPrompts();
    if (!m_prompted.contains(window))
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *ask = menu->addAction(AlarmTr("Dis.Input Decode Password"));
    connect(ask, &QAction::triggered, this, [this, window] { AskDecodePassword(window); });
    menu->popup(QCursor::pos());
}

void CAlarmVideoDlg::AskDecodePassword(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The handle looks again once the box is closed: whether it is still there, and whether the
    // window still waits. Given, the stream's wait ends and every prompt of it goes (changed()).
    CDecodePasswordDlg::AskForStream(this, m_controllers.liveView, CPlayWindows::ALARM, window);
}

QString CAlarmVideoDlg::SoundFile()
{
    QDir resources(ProgramDirectory() + QStringLiteral("/../Resources"));
    const QString base = resources.exists() ? resources.absolutePath() : QString();
    return base + QStringLiteral("/sound/alarmsound.wav");
}

void CAlarmVideoDlg::slot_playSound(int)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString file = SoundFile();
    // A machine without a sound card or without the file stays silent.
    if (!QFileInfo::exists(file) || QMediaDevices::defaultAudioOutput().isNull()) {
        qCDebug(lcGui) << "alarm sound not played:" << file;
        return;
    }
    if (!m_pSound) {
        m_pSound = new QSoundEffect(this);
        m_pSound->setSource(QUrl::fromLocalFile(file));
    }
    m_pSound->play();
}

void CAlarmVideoDlg::slot_SetMessage(int window, int kind, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (kind != 1)
        return;
    // Another message takes the prompt's place until the next look.
    m_prompted.remove(window);
    if (m_pLumsel)
        m_pLumsel->SetMessage(window, text);
}

void CAlarmVideoDlg::slot_SetWindTitle(int window, int kind, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (kind == 1 && m_pLumsel)
        m_pLumsel->SetTitle(window, text);
    // A video opened in an alarm window (also one that waited for its device's login): its
    // stay time is watched from now on, and the stream it plays may wait for its password.
    if (kind == 1) {
        WakeTimer();
        RefreshPasswordPrompts();
    }
}

void CAlarmVideoDlg::slot_showTitle(int window, QString title)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pLumsel)
        m_pLumsel->SetTitle(window, title);
}

void CAlarmVideoDlg::onLinkWallResponse(bool ok)
{
    CORVANE_ASSERT_GUI_THREAD();
    qCDebug(lcGui) << (ok ? "Link successfully" : "Link failed");
}

QString CAlarmVideoDlg::SaveSnapshot(QString first, QString second, long device, short channel,
                                     QDateTime time)
{
    STORAGE_SETTINGS storage;
    CDataCenter::GetInstance()->GetStorageSettings(&storage);
    QDir().mkpath(storage.picturePath);
    QString label;
    AlarmDeviceLabel(device, &label);
    return storage.picturePath + QStringLiteral("/") +
           QStringLiteral("%1[%2][%3_%4]%5.bmp")
               .arg(first, second, label)
               .arg(channel + 1)
               .arg(time.toString(QStringLiteral("yyyyMMddhhmmss")));
}
