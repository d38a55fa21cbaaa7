#pragma once
// The playback window: a frameless window with the main window's frame (logo, system buttons,
// page tabs, full screen; the chrome shared through CPageFrame), a side panel with the record
// searches and the download list page, and a display area with the four-window playback grid
// and its day time bar (or the download queue).
// It carries out the grid's window commands through the playback handle, receives the playback
// replies and events that the main window's dispatcher hands it, paints query results into the
// day bar and follows every playing window's position.
//
// Threads: the window lives on the GUI thread. HandleModelReply, HandlePlaybackEvent,
// SetWndMessage, FlushDownLoadStatus, FailDownload and ResetWndBtnStatus may be called from any
// thread (the main window's message thread); they reach widgets only through the window's own
// signals, whose connections queue into the GUI thread, and a query reply is handed over whole
// to the GUI thread, where the search page's query chain and the day bar live. Everything else
// is for the GUI thread only.
#include "LumselTypes.h"
#include "app/ModelMessage.h"
#include "app/PlaybackRegistry.h"
#include "app/SeriesPlayInfo.h"
#include "widgets/PageFrame.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QRect>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace Ui {
class CPlayBackDlg;
}
class CDevRecordSearchWidget;
class CDownloadList;
class CLocalRecordSearchWidget;
class CLumsel;
class CSearchResultFrame;
struct DOWNLOAD_TASK;
struct FileIdentity;
class CMyToolBox;
class CPlaybackHandle;
class CPlayWndInfo;
struct PlaybackEvent;
class QButtonGroup;
class QMenu;

class CPlayBackDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWindows = 4;
    // Colour of a second without any recording.
    static constexpr quint32 kEmptySecond = 0xff808080u; // qRgb(128, 128, 128)
    // Tool box pages.
    enum { PAGE_DEVICE_SEARCH = 0, PAGE_LOCAL_SEARCH = 1, PAGE_DOWNLOAD = 2 };
    // What MakeRecordFileName builds.
    enum { FILE_SNAPSHOT = 1, FILE_CLIP = 2 };

    // The window's requests go through the playback controller given.
    CPlayBackDlg(QWidget *mainWindow, CPlaybackHandle *playback);
    ~CPlayBackDlg() override;

    // Replies 402-406 and 408 with their request; any thread.
    int HandleModelReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    // Progress, end, failure of a playback or download; any thread.
    void HandlePlaybackEvent(const PlaybackEvent &event);

    // The playback handle's download status and window reset (any thread; windows other than
    // 0-3 are passed over).
    void FlushDownLoadStatus(int sessionId, int state, const QString &text);
    // A download the transfer logic reports failed, or whose start it refused, and why
    // (DOWNLOAD_FAILURE_); any thread.
    void FailDownload(int sessionId, int reason);
    void ResetWndBtnStatus(int window);

    // Builds the path of a snapshot (FILE_SNAPSHOT) or clip (FILE_CLIP) of window n in the
    // storage folders and makes the file there, empty, under that name or, when another file
    // has it, that name with "_2", "_3", ... (file tells which file it made); false when the
    // window's device is gone, the kind is unknown or no file could be made.
    bool MakeRecordFileName(int kind, int window, QString &path, int format,
                            FileIdentity *file = nullptr);
    void RefreshViewType();
    // The day bar now shown (a copy), the grid and the search page; tests and the gallery.
    std::vector<quint32> DayBar() const { return m_dayBar; }
    CLumsel *Grid() const { return m_pLumsel; }
    CDevRecordSearchWidget *DeviceSearchPage() const { return m_pDevSearch; }
    CLocalRecordSearchWidget *LocalSearchPage() const { return m_pLocalSearch; }
    CSearchResultFrame *ResultFrame() const { return m_pResultFrame; }
    CDownloadList *DownloadList() const { return m_pDownloadList; }
    // The result table's downloads: queued in the download list, which takes the task.
    bool AddDownloadTask(DOWNLOAD_TASK *task);
    CMyToolBox *ToolBox() const { return m_pToolBox; }
    bool IsFullScreenMode() const;

signals:
    void sig_wndPose(int window, ulong value, bool isTime);
    void sig_Messagebox(QString title, QString text);
    // The result table's rows (the entries are shared, so the batch may cross threads).
    void sig_ShowDevRecords(RecordQueryResult result);
    void sig_ResetWndBtnStatus(int window);
    void sig_SetSpeedInfo(int window, int speed);
    void sig_changeMainPage(int page);
    // The full-screen button: the main window goes along.
    void sig_mainFullScreen(bool on);
    void sig_SetWndBtnStatus(int window, Btn_type_EX button, int state);
    void sig_SetWndMessage(int window, QString text);
    void sig_FlushDownLoadStatus(ulong sessionId, int state, QString text);
    void sig_DownloadFailed(ulong sessionId, int reason);
    void sig_ClearSearchResult();
    // The user leaves the window (a page button, the close button) out of full screen: the main
    // window, shown again, takes the place the window had.
    void sig_leavePlace(const CPageFrame::Place &place);

public slots:
    // What the main window asks through its page links (PlaybackRegistration.cpp).
    void ShowInMainWindow(QRect rect, bool fullScreen);
    void SetMaxButtonChecked(bool checked);
    // The geometry the restore button goes back to: the main window's own.
    void SetNormalGeometry(const QRect &geometry);
    // Any thread: the decode-password message of window n, shown only while it plays.
    void SetWndMessage(int window, QString text);

    void slot_onActiveWnd(int window);
    void slot_SliderMoved(int window, int position);
    void slot_VoiceChange(int window, int volume);
    void slot_BtnClicked(int window, Btn_type_EX button);
    // A right click on window n: a local file that waits for its decode password offers to
    // take it.
    void slot_OnRBtnWnd(int window);
    void slot_InsertDev(long deviceId, int page);
    void slot_DelGroupDev(long deviceId, long groupId, int pages);
    void slot_SetWndPose(int window, ulong value, bool isTime);
    void slot_Messagebox(QString title, QString text);
    void slot_ResetWndBtnStatus(int window);
    void slot_SetWndBtnStatus(int window, Btn_type_EX button, int state);
    void slot_SetWndMessage(int window, QString text);
    void slot_SetSpeedInfo(int window, int speed);
    void slot_btnClicked(int id);
    void slot_switPage(QWidget *page);
    void slot_FlushDownLoadStatus(ulong sessionId, int state, QString text);
    void slot_DownloadFailed(ulong sessionId, int reason);
    void slot_UpDateDevice(long deviceId);
    void slot_StartFilePlayback(Series_Play_Info_t request);
    void slot_StartTimePlayback();
    void slot_SeekTimePlayback(int window);
    void slot_ShowSearchResult();
    void slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end,
                               int queryId);
    void slot_fullScreen(bool on);
    void on_closeBtn_clicked();

private:
    // The chrome shared with the main window, on this window's form.
    void BuildFrame();
    void ApplyLook();
    void TranslateTexts();
    void SetFullScreenMode(bool on);
    // Hands the window's place to the main window (sig_leavePlace).
    void LeavePlace();
    void SetWndBtnState(int window, Btn_type_EX button, int state);
    // GUI thread: a query reply handed over from the message thread.
    void OnQueryReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void OnSeekReply(const MODEL_MESSAGE_HEAD &request);
    void HandlePlaybackProgress(int mode, int sessionId, int value);
    void HandlePlaybackFailure(int mode, int sessionId, int reason);
    void ShowQueryResult(const RecordQueryResult &result);
    // The channel and the day the time bar shows come from the last query.
    void RememberQuery(const RECORD_QUERY &query);
    // "name:channel" of a device channel, as the result labels show it (the address for a
    // device without a name), isolated for the prompt's sentence (app/IsolatedName.h).
    static QString ChannelLabel(long deviceId, int channel);
    void ClearDayBar();
    // Hands a copy of the day bar to the grid (GUI thread).
    void ShowDayBar();
    // Any thread: the download queue's progress of a transfer.
    void NotifyDownloadProgress(int sessionId, int value);
    // The window whose decode channel a command goes to: n itself or its primary partner.
    static int PrimaryWindow(int window);
    static void ShowPrompt(const char *key);
    // GUI thread: a new file for a device picture fetched to be shown, where the operator's
    // downloads go, named as the download list names a download of it and under a name of its
    // own; empty when there is no download folder or it cannot be made.
    static QString NewPictureFile(const Series_Play_Info_t &request);
    // GUI thread: a picture fetched to be shown has arrived whole; its transfer has stopped
    // (opened when it arrived whole, else the failure is said).
    void PictureFetchComplete(int sessionId);
    void PictureFetchFailed(int sessionId, int reason);
    void PictureFetchStopped(int sessionId);
    // GUI thread: hands a picture file to the desktop; when no program opens it (none is there,
    // or the opener fails), says so and where the file is.
    void OpenPicture(const QString &file);
    CPlaybackHandle *Handle() const { return m_playback; }
    // Asks for the decode password of the local file window n plays and hands it over.
    void AskDecodePassword(int window);

    QWidget *m_pMainWnd;
    CPlaybackHandle *m_playback;
    Ui::CPlayBackDlg *m_pUi;
    std::unique_ptr<CPageFrame> m_pFrame;
    CDevRecordSearchWidget *m_pDevSearch = nullptr;
    CLocalRecordSearchWidget *m_pLocalSearch = nullptr;
    CLumsel *m_pLumsel = nullptr;
    // The search result table, a dialog of its own, hidden until shown.
    CSearchResultFrame *m_pResultFrame = nullptr;
    // The download queue: the display area shows it while tool box page 2 is open.
    CDownloadList *m_pDownloadList = nullptr;
    QButtonGroup *m_pTabGroup = nullptr;
    CMyToolBox *m_pToolBox = nullptr;
    QWidget *m_pShownWidget = nullptr;
    std::vector<quint32> m_dayBar; // GUI thread only
    int m_nLastQueryDevice = 0;
    int m_nLastQueryChannel = -1;
    QDate m_lastQueryDay;        // the day the last query searched, the day of the time bar
    QStringList m_emptyChannels; // channels of the running multi-channel search without an entry
    // The device pictures on their way, by session: their file, whether all of it came, and why
    // its download failed (DOWNLOAD_FAILURE_; -1 while it did not). GUI thread only.
    struct PictureFetch
    {
        QString file;
        bool complete = false;
        int failure = -1;
    };
    std::map<int, PictureFetch> m_pictureFetches;
};
