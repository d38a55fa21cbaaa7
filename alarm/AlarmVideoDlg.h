#pragma once
// The pop-up in which alarm linkage shows live video: nine alarm windows in one grid. When an
// alarm with a linkage policy starts, each action of the policy opens its channel in its alarm
// window, calls the preset, links the decoder output, takes a snapshot when asked and plays the
// alarm sound; each window closes by itself one second after its stay time has run out, and a
// window whose video never started is freed after kOpenTimeLimit seconds.
//
// The windows' videos are opened, closed and snapshotted by the live-view handle, which builds
// those requests and keeps the windows' records; the dialog keeps the grid, the titles, the
// sound, the timer and the windows' decode-password prompts, whose right-button menu takes the
// password as a live window's does.
//
// Threads: OpenAlarmLinkVideo is called on the alarm handle's thread and PlayLinkVideo on the
// main window's message thread (through the live-view handle's alarm-video signals, connected
// directly); they and the other operations on the windows may be called from any thread, and
// reach the grid only through queued signals. Everything else (construction, slots, the timer,
// the destructor) runs on the GUI thread.
#include "app/GlobalContext.h"
#include "controllers/Controllers.h"
#include "store/AlarmLinkConfig.h"
#include "widgets/TitleDialog.h"

#include "LumselTypes.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class CDecodePasswordWaits;
class CLumsel;
class QSoundEffect;

class CAlarmVideoDlg : public CTitleDialog
{
    Q_OBJECT

public:
    static constexpr int kAlarmWindows = 9;
    // Seconds an opened window may wait for its video before it is closed again.
    static constexpr int kOpenTimeLimit = 30;

    // The linked videos, presets and walls go through the live-view and configuration
    // controllers given.
    CAlarmVideoDlg(QWidget *parent, const Controllers &controllers);
    ~CAlarmVideoDlg() override;

    // Runs the linkage actions of one starting alarm: 0, or -1 without a policy or when the
    // task's device is not in the store. Any thread.
    int OpenAlarmLinkVideo(ALARM_LINK_TASK task);
    // Opens one channel in one alarm window (whatever the window showed is closed first); parks
    // the open behind a login while the device is logged out. Always 0. Any thread.
    int PlayLinkVideo(long device, int channel, int stayTime, int window, bool capture,
                      int recordType);
    // Any thread.
    int PlayLinkAction(ALARM_LINK_ACTION action, int window, bool capture, int alarmType);
    // Snapshot of an action's channel that is already shown. Any thread.
    int CaptureLinkPicture(ALARM_LINK_ACTION action, int alarmType);
    // Closes the video of one alarm window. Any thread.
    int CloseAlarmLinkVideoInside(int window);
    void StopTimer();
    // GUI thread: the stay-time timer runs (until no alarm window is in use).
    void WakeTimer();
    bool IsTimerRunning() const { return m_timer.isActive(); }
    // The picture folder of the storage settings (created) + "/first[second][device_channel]time.bmp".
    QString SaveSnapshot(QString first, QString second, long device, short channel, QDateTime time);

    CLumsel *Grid() const { return m_pLumsel; }
    // The alarm sound file: ../Resources beside the program + "/sound/alarmsound.wav".
    static QString SoundFile();

signals:
    void sig_setWndTitle(int window, QString title);
    void sig_playSound(int alarmType);

public slots:
    void slot_timerOut();
    void slot_setActiveWnd(int window);
    void slot_resetWnd(int window);
    void slot_OnWndBtnClicked(int window, Btn_type_EX button);
    void slot_playSound(int alarmType);
    void slot_SetMessage(int window, int kind, QString text);
    void slot_SetWindTitle(int window, int kind, QString text);
    void onLinkWallResponse(bool ok);

    // The right-button menu of an alarm window: while the window's stream waits for its decode
    // password, "Enter Decode Password..." (as in a live window); no menu otherwise.
    void slot_OnRBtnWnd(int window);

private slots:
    void slot_showTitle(int window, QString title);

private:
    // After an open went out: the stay-time timer runs (queued to the GUI thread).
    void OpenPosted(int result);
    // A window that plays a live stream waiting for its decode password says so, as the live
    // grid's windows do (its menu takes the password); the others do not.
    void RefreshPasswordPrompts();
    // Asks for the decode password of the window's stream; given, every window of the stream
    // plays (here and in the live grid).
    void AskDecodePassword(int window);

    CLumsel *m_pLumsel = nullptr;
    QTimer m_timer;
    bool m_stopped = false; // StopTimer: no more wake-ups (shut-down)
    QSoundEffect *m_pSound = nullptr;
    Controllers m_controllers;
    // The live-view handle's streams that wait for their decode password; null once the handle
    // is gone (the device logic ends before the pages).
    QPointer<CDecodePasswordWaits> m_passwordWaits;
    // The windows that show the decode-password prompt (and offer to take the password).
    QSet<int> m_prompted;
};
