// The playback window's search result table with a device search's rows, its local record
// search page, and its download queue with a finished and a running row, rows that failed for
// their reasons (one broken mid-way), and waiting rows: one behind the running transfer, one for
// a channel that a playback window plays, one to be tried again after a start that met no answer.
#include "GalleryRegistry.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "app/messages/PlaybackMessages.h"
#include "playback/DownloadList.h"
#include "playback/DownloadListItem.h"
#include "playback/PlayBackDlg.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"

#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// The download queue's clock: moved by hand past the waits between its tries.
class QueueClock : public IClock
{
public:
    qint64 NowMSecsSinceEpoch() const override { return Clock().NowMSecsSinceEpoch(); }
    qint64 MonotonicMSecs() const override { return m_ms; }
    void Advance(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms = 0;
};

RECORD_FILE_INFO Span(long device, int channel, QTime from, QTime to, int size)
{
    RECORD_FILE_INFO e{};
    e.deviceId = int32_t(device);
    e.channel = uint8_t(channel);
    e.recordType = 3;
    e.fileSize = size;
    e.startTime = uint32_t(QDateTime(QDate::currentDate(), from).toSecsSinceEpoch());
    e.endTime = uint32_t(QDateTime(QDate::currentDate(), to).toSecsSinceEpoch());
    qstrncpy(e.fileName, "rec.h264", sizeof e.fileName);
    return e;
}

long AddDevice(const QTemporaryDir &dir)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    root.ID = root.OrgID = 910000;
    qstrncpy(root.OrgName, "Headquarters", sizeof root.OrgName);
    DEVICE_INFO d;
    d.OrgID = store->AddGroup(&root);
    d.Port = 7101;
    d.TotalChannel = 4;
    d.LoginHandle = 0;
    qstrncpy(d.DevName, "Lobby NVR", sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    return store->AddDevice(&d);
}

void ResultTablePage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    const long nvr = AddDevice(dir);
    {
        CPlayBackDlg dlg(nullptr, CPlaybackHandle::GetInstance());
        dlg.resize(1046, 772);
        std::vector<RECORD_FILE_INFO> spans;
        for (int i = 0; i < 12; ++i)
            spans.push_back(Span(nvr, 1, QTime(i * 2, 0), QTime(i * 2, 45), 20480 + i * 1024));
        CSearchResultFrame *frame = dlg.ResultFrame();
        frame->slot_onSearched(
            nvr, 1,
            QStringLiteral("%1 00:00:00-%1 23:59:59")
                .arg(QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))),
            0);
        Zelm_Record_Result_Info batch{};
        batch.total = int(spans.size());
        batch.entries = spans.data();
        frame->slot_InsertRecords(batch);
        frame->TableWidget()->item(1, 0)->setCheckState(Qt::Checked);
        frame->TableWidget()->item(3, 0)->setCheckState(Qt::Checked);
        camera.Shoot(frame);

        // The same rows from the local record index.
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
        for (RECORD_FILE_INFO &e : spans) {
            e.localFlag = 1;
            e.fileSize /= 4;
        }
        frame->SetSource(1);
        frame->slot_onSearched(nvr, 1, QStringLiteral("%1 00:00:00-%1 23:59:59").arg(day), 1);
        frame->slot_InsertRecords(batch);
        camera.Shoot(frame, "local");

        dlg.ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_LOCAL_SEARCH);
        dlg.slot_InsertDev(nvr, 1);
        camera.Shoot(&dlg, "local-search");
    }
    CDataCenter::ReleaseInstance();
}
GalleryRegistration g_resultTable("playback-result-table", ResultTablePage);

void DownloadListPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    const long nvr = AddDevice(dir);
    {
        CPlayBackDlg dlg(nullptr, CPlaybackHandle::GetInstance());
        dlg.resize(1046, 772);
        CDownloadList *queue = dlg.DownloadList();
        queue->SetTickEnabled(false);
        QueueClock clock;
        queue->SetClock(&clock);
        CDownloadList::Transfer transfer;
        int session = 500;
        transfer.startFile = [&session](Series_Play_Info_t &info, const QString &) {
            info.sessionId = ++session;
            return true;
        };
        transfer.stopFile = [](int) { return true; };
        queue->SetTransfer(transfer);
        for (int i = 0; i < 8; ++i) {
            auto *task = new DOWNLOAD_TASK;
            task->byFile = true;
            task->deviceId = int(nvr);
            task->channel = i;
            task->kind = DOWNLOAD_TASK::KIND_BY_FILE;
            task->files.push_back(Span(nvr, i, QTime(8 + i, 0), QTime(8 + i, 30), 40960));
            dlg.AddDownloadTask(task);
        }
        const QString downloads = dir.filePath(QStringLiteral("downloads"));
        CDataCenter::GetInstance()->EditSystemSettings(
            [&downloads](SYSTEM_SETTINGS &s) { s.storage.deviceRecordPath = downloads; });
        // The device is online for the queue: logged in, its connection up.
        if (const CDeviceRef info = CDataCenter::GetInstance()->GetDevice(nvr)) {
            CDeviceInfoLocker lock(CDataCenter::GetInstance());
            info->LoginHandle = 7;
        }
        CDataCenter::GetInstance()->SetDeviceState(nvr, DEVICE_STATE_ONLINE);
        // Channel 4 plays back from the device in the first playback window.
        CPlayWindows *windows = CGlobalContext::GetInstance()->PlayWindows();
        windows->Update(CPlayWindows::PLAYBACK, 0, [nvr](CPlayWndInfo &wnd) {
            wnd.m_nPlayMode = CPlayWndInfo::PLAY_REMOTE;
            wnd.m_nDeviceId = int(nvr);
            wnd.m_nChannel = 3;
        });
        // One done, one broken mid-way, one that could not be written (a folder that takes
        // nothing); channel 4 waits for its playback; channel 5 failed, its device did not answer
        // any of its starts; channel 6 under way; channel 7 waits to be tried again after a start
        // that met no answer (it met it while channel 6 was paused), channel 8 for its turn.
        queue->Tick();
        queue->slot_DownLoadPose(501, 10000);
        queue->Tick();
        queue->slot_DownLoadPose(502, 400);
        queue->SetTaskFailed(502, DOWNLOAD_FAILURE_BROKEN);
        queue->Tick();
        queue->SetTaskFailed(503, DOWNLOAD_FAILURE_NOT_WRITTEN);
        for (int start = 0; start < CDownloadList::kUnansweredStarts; ++start) {
            queue->Tick();
            queue->SetTaskNotAnswered(ulong(session));
            clock.Advance(60 * 1000);
        }
        queue->Tick();
        queue->Row(5)->PauseButton()->click();
        queue->Tick();
        queue->SetTaskNotAnswered(ulong(session));
        queue->Row(5)->PauseButton()->click();
        queue->Tick();
        queue->slot_DownLoadPose(ulong(session), 523);
        dlg.ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        camera.Shoot(&dlg);
        windows->Update(CPlayWindows::PLAYBACK, 0,
                        [](CPlayWndInfo &wnd) { wnd.m_nPlayMode = CPlayWndInfo::PLAY_IDLE; });
    }
    CDataCenter::ReleaseInstance();
}
GalleryRegistration g_downloadList("playback-download-list", DownloadListPage);

} // namespace
