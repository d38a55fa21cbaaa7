#pragma once
// The process-wide context of the client, reached through CGlobalContext::GetInstance:
// - the GUI inbox, where replies and events of the device logic wait for the main window's
//   message thread, and the GUI's requests pending until their replies come;
// - the record of an alarm-linkage run, which the alarm handle hands on by value;
// - the play state of the 77 video windows (64 live, 9 alarm video, 4 playback);
// - the pool of alarm and system-information notices;
// - the resource folders, the OEM type and a few run values shared between pages.
//
// The inbox, the pending requests and the notice pool each have a mutex; a call takes at most
// one of them. The run values are atomics, read and written directly by the pages that own them.
#include "app/ModelMessage.h"
#include "app/PlayWindows.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QMargins>
#include <QMutex>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>

class CAlarmLinkPolicy;
class QLayout;

// What a button group of a picture-button skin file gives (see CGlobalContext::ReadButtonSkin).
struct ButtonSkinSpec
{
    QStringList pictures;   // Normal, Hover, Click, Disable (+ the four Check* when checkable)
    QStringList textColors; // four style texts, or empty when the group has no FontNormal
    int width = 0;          // fixed size; 0, 0 when the group gives none
    int height = 0;
};

// One alarm-linkage run, handed by value from the alarm handle to the live-view handle and on to
// the alarm video dialog.
struct ALARM_LINK_TASK
{
    int device = 0;
    int channel = 0;
    int alarmType = 0; // 0 alarm input ... 7 disconnect
    // A copy of the source's policy, shared by every copy of the task and freed with the last
    // one; shared ownership lets the copies pass through code below the alarm-linkage store
    // without knowing the policy's type.
    std::shared_ptr<CAlarmLinkPolicy> policy;
};

// One alarm or system-information notice, held by pointer in the context's pool.
struct NOTICE_INFO
{
    int32_t id; // a fresh one each time the pool hands the record out
    int32_t device;
    uint8_t channel;
    uint8_t alarmType; // 10 for system information
    uint8_t alarmFlag; // 1 for a notice made from an alarm event
    uint8_t handled;   // 0 when inserted; 1 once clicked or released
    int64_t time;      // seconds since 1970-01-01 UTC
};

class CGlobalContext
{
public:
    // The windows of each set (CPlayWindows).
    static constexpr int kLiveWindows = CPlayWindows::kLiveWindows;
    static constexpr int kAlarmWindows = CPlayWindows::kAlarmWindows;
    static constexpr int kPlaybackWindows = CPlayWindows::kPlaybackWindows;

    enum OemType { OEM_STANDARD = 0, OEM_POMREL = 1, OEM_VANDEL = 2 };

    static CGlobalContext *GetInstance();
    static void ReleaseInstance();

    CGlobalContext(const CGlobalContext &) = delete;
    CGlobalContext &operator=(const CGlobalContext &) = delete;

    // --- GUI inbox and pending requests ----------------------------------------------------
    // Stores a copy of the message head under a new id (first id 1) and returns the id.
    int PostMessage(const MODEL_MESSAGE_HEAD *message);
    // Moves the oldest message into out: 0, or -1 when the inbox is empty (out unchanged).
    int TakeFirstMessage(MODEL_MESSAGE_HEAD *out);
    // Moves the message of that id into out: 0, or -1 when absent (out unchanged).
    int TakeMessage(int id, MODEL_MESSAGE_HEAD *out);
    // Requests kept at most while waiting for their replies; beyond it the oldest is dropped.
    static constexpr int kMaxPendingRequests = 4096;
    // Writes a new sequence number into the message's seq and keeps a copy under it.
    void AddPendingRequest(MODEL_MESSAGE_HEAD *message);
    // Moves the stored request into out: 0, or -1 when absent (out unchanged).
    int TakePendingRequest(int seq, MODEL_MESSAGE_HEAD *out);
    // The next number of the one id sequence of the client (first 1): request sequence
    // numbers, record-query ids, picture request ids and playback and download session ids
    // all come from it, so they never collide.
    int NextSequenceNumber();
    int NewId() { return NextSequenceNumber(); }
    int PendingRequestCount() const;
    int InboxCount() const;

    // --- window slots ----------------------------------------------------------------------
    // The play-state records of every window, with their snapshot reads and operations.
    CPlayWindows *PlayWindows() { return &m_playWindows; }
    // Stores a window widget and its native handle in the record of live window 0-63, alarm
    // window 0-8 or playback window 0-3; nothing outside.
    void BindLiveWnd(QWidget *widget, WId handle, int index);
    void BindAlarmWnd(QWidget *widget, WId handle, int index);
    void BindPlaybackWnd(QWidget *widget, WId handle, int index);

    // --- notices ---------------------------------------------------------------------------
    // A notice record registered under a fresh id: a released record (its other fields as they
    // were left) or a new zeroed one.
    NOTICE_INFO *AllocNotice();
    NOTICE_INFO *FindNotice(int id);
    // Marks the notice handled, keeps it for reuse and unregisters its id.
    void ReleaseNotice(int id);

    // --- resources -------------------------------------------------------------------------
    int GetOemType() const { return m_nOemType; }
    // Absolute paths of ../Resources/buttons, ../Resources/icons and ../Resources beside the
    // program directory; empty when the folder does not exist.
    QString ButtonsDirectory() const { return m_strButtonsDir; }
    QString IconsDirectory() const { return m_strIconsDir; }
    QString ResourcesDirectory() const { return m_strResourcesDir; }

    // --- skin: colours, borders, margins, icons, button pictures ---------------------------
    // The kept values are read once at construction from the skin files (OEMStyle.conf,
    // icons/IconSetting.Conf, buttons/PicSetting.Conf) and never change afterwards, so any
    // thread may read them. The look-ups open their file at each call (any thread);
    // ApplySysButtonSizes touches widgets and is for the GUI thread only. A picture button is
    // skinned by ApplyButtonSkin (widgets/PictureButtonSkin.h) from what ReadButtonSkin reads.

    // Device-tree icon of a node kind (0 group ... 5 alarm) and state (0-3); never null.
    QIcon *GetIcon(int kind, int state);
    // Icons directory + "/" + the value of group/key in IconSetting.Conf.
    QString GetIconPath(const QString &group, const QString &key) const;
    // The text of key ("/MultiView/X" or "MultiView/X") in a file of the resources directory.
    QString GetStyleValue(const QString &key,
                          const QString &file = QStringLiteral("OEMStyle.conf")) const;
    // Reads what a picture button's skin holds: the pictures Normal, Hover, Click, Disable (and
    // CheckNormal, CheckHover, CheckClick, CheckDisable when checkable), the four text colours
    // as style texts only when the group has a FontNormal, and the group's size (0, 0 when
    // missing, not splitting or holding a 0).
    ButtonSkinSpec ReadButtonSkin(const QString &group,
                                  const QString &file = QStringLiteral("PicSetting.Conf"),
                                  bool checkable = false) const;
    // Paths of the pictures Normal, Hover, Checked, Disable of a group.
    void GetButtonStatePictures(const QString &group, QString &normal, QString &hover,
                                QString &checked, QString &disable,
                                const QString &file = QStringLiteral("PicSetting.Conf")) const;
    // A QToolButton style sheet from a group's pictures and colours; width and height are
    // written only when the group has a size.
    QString GetToolButtonStyle(const QString &group, int &width, int &height, bool checkable,
                               bool border,
                               const QString &file = QStringLiteral("PicSetting.Conf")) const;
    // The style sheet of a tool-box header button, with its font size and colours.
    QString GetToolBoxItemStyle(const QString &group, int &fontSize, QRgb &normalColor,
                                QRgb &checkedColor,
                                const QString &file = QStringLiteral("PicSetting.Conf")) const;
    void GetMainMargins(int &left, int &top, int &right, int &bottom) const;
    void GetMainSpacing(int &spacing) const;
    // 0: the side border style; 1: the sub-side border style; otherwise empty.
    QString GetSideBorderStyle(int which) const;

    QRgb GetMainColor() const { return m_mainColor; }
    QString GetMainColorText() const { return m_strMainColor; }
    QRgb GetSideItemColor() const { return m_sideItemColor; }
    QRgb GetSideItemSelColor() const { return m_sideItemSelColor; }
    QRgb GetSubSideItemColor() const { return m_subSideItemColor; }
    QRgb GetSubSideItemSelColor() const { return m_subSideItemSelColor; }
    QRgb GetBorderColor() const { return m_borderColor; }
    QString GetBorderColorText() const { return m_strBorderColor; }
    int GetSideWidth() const { return m_nSideWidth; }
    int GetSubSideItemBorder() const { return m_nSubSideItemBorder; }
    // MAININTERFACR_SEG/leftright: not 0 puts a page's side panel on the left (the other side).
    int GetLeftRight() const { return m_nLeftRight; }
    int GetMainSideWidth() const { return m_nMainSideWidth; }
    QMargins GetMainSideContentMargins() const { return m_mainSideContentMargins; }
    int GetPlaybackSideWidth() const { return m_nPlaybackSideWidth; }
    QMargins GetPlaybackSideContentMargins() const { return m_playbackSideContentMargins; }
    QSize GetPtzPadSize() const { return m_ptzPadSize; }
    int GetPtzOutRadius() const { return m_nPtzOutRadius; }
    int GetPtzInRadius() const { return m_nPtzInRadius; }
    QSize GetSysButtonSize() const { return m_sysButtonSize; }
    QSize GetSysButtonSingleSize() const { return m_sysButtonSingleSize; }
    int GetSysButtonSpacing() const { return m_nSysButtonSpacing; }
    // A window's system buttons (minimise, maximise, close) take the skin's single size, the
    // widget that holds them its size (each only when the skin gives one), and their layout its
    // spacing. GUI thread.
    void ApplySysButtonSizes(QWidget *holder, std::initializer_list<QWidget *> buttons,
                             QLayout *layout) const;
    // --- end of skin -----------------------------------------------------------------------

    // --- run values shared between pages ---------------------------------------------------
    std::atomic<int> m_nProjectRunning{0}; // a monitor project runs in the live view
    QByteArray m_strProjectName;           // its name (GUI thread only)
    std::atomic<int> m_nBackupState{
        0}; // backup program: 0 not running, 2 timed recording, 3 without
    std::atomic<bool> m_bCloseAfterBackupQuit{false};
    std::atomic<bool> m_bRestartAfterBackupQuit{false};
    std::atomic<int> m_nTalkDevice{0};        // device in two-way talk; 0 none
    std::atomic<int> m_nActiveLiveWnd{0};     // live window with the focus (0-63)
    std::atomic<int> m_nLiveWndCount{0};      // windows the live grid shows
    std::atomic<int> m_nActivePlaybackWnd{0}; // playback window with the focus (0-3)
    std::atomic<int> m_nPtzSpeed{8};
    std::atomic<int> m_nPtzPreset{0};
    std::atomic<int> m_nPtzCruise{0};

private:
    CGlobalContext();
    ~CGlobalContext();
    void LoadResourcePaths();
    void LoadOemType();
    // Skin loading, in this order at construction.
    void LoadIcons();
    void LoadFontColors();
    void LoadBorderStyles();
    void LoadLayoutMargins();
    void LoadPtzDiscGeometry();
    void LoadSysButtonGeometry();
    void ReleaseIcons();

    std::map<int, MODEL_MESSAGE_HEAD> m_inbox;
    mutable QMutex m_inboxMutex;
    int m_nInboxId = 0; // under the inbox mutex

    std::map<int, MODEL_MESSAGE_HEAD> m_pendingRequests;
    mutable QMutex m_pendingMutex;
    std::atomic<int> m_nSequence{0};

    CPlayWindows m_playWindows;

    QString m_strButtonsDir;
    QString m_strIconsDir;
    QString m_strResourcesDir;
    int m_nOemType = OEM_STANDARD;

    // Skin values (written only by the constructor).
    QRgb m_mainColor = 0;
    QString m_strMainColor;
    QRgb m_sideItemColor = 0;
    QRgb m_sideItemSelColor = 0;
    QRgb m_subSideItemColor = 0;
    QRgb m_subSideItemSelColor = 0;
    QRgb m_borderColor = 0;
    QString m_strBorderColor;
    int m_nSideWidth = 0;
    QString m_strSideBorderStyle;
    int m_nSubSideItemBorder = 0;
    QString m_strSubSideBorderStyle;
    int m_nMarginLeft = 0;
    int m_nMarginTop = 0;
    int m_nMarginRight = 0;
    int m_nMarginBottom = 0;
    int m_nSpacing = 0;
    int m_nLeftRight = 0;
    int m_nMainSideWidth = 0;
    QMargins m_mainSideContentMargins;
    int m_nPlaybackSideWidth = 0;
    QMargins m_playbackSideContentMargins;
    QSize m_ptzPadSize{127, 127};
    int m_nPtzOutRadius = 62;
    int m_nPtzInRadius = 25;
    QSize m_sysButtonSize{0, 0};
    QSize m_sysButtonSingleSize{0, 0};
    int m_nSysButtonSpacing = 0;
    QList<QIcon *> m_icons;     // device-tree icons in load order
    int m_iconIndex[6][4] = {}; // kind x state -> position in m_icons

    std::map<int, NOTICE_INFO *> m_notices;
    std::deque<NOTICE_INFO *> m_freeNotices;
    QMutex m_noticeMutex;
    std::atomic<int> m_nNoticeId{0};
};
