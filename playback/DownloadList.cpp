#include "playback/DownloadList.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/NewFileName.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/PlayWindows.h"
#include "app/ThreadCheck.h"
#include "controllers/PlaybackHandle.h"
#include "app/PlaybackRegistry.h"
#include "app/messages/PlaybackMessages.h"
#include "playback/DownloadListItem.h"
#include "store/ChannelTitle.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <atomic>
#include <ctime>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Keys of all queues of the process: 1, 2, 3 ... never reused.
std::atomic<int> g_taskCounter{0};

QString SpanText(qint64 t)
{
    CalendarFields f;
    TimeToFields(f, time_t(t));
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(f.year)
        .arg(f.month)
        .arg(f.day)
        .arg(f.hour)
        .arg(f.minute)
        .arg(f.second);
}

QString FileTimeText(qint64 t)
{
    CalendarFields f;
    TimeToFields(f, time_t(t));
    return QString::asprintf("%04d%02d%02d_%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute,
                             f.second);
}

bool ChannelPlayedRemotely(int deviceId, int channel)
{
    PlayWndState info;
    return CGlobalContext::GetInstance()->PlayWindows()->FindPlayback(deviceId, channel, &info) >=
               0 &&
           info.m_nPlayMode == CPlayWndInfo::PLAY_REMOTE;
}

// The key of the text of a row whose transfer failed for the reason (DOWNLOAD_FAILURE_).
const char *FailureTextKey(int reason)
{
    switch (reason) {
    case DOWNLOAD_FAILURE_DISK_FULL:
        return "Playback.Failed: disk full";
    case DOWNLOAD_FAILURE_NOT_WRITTEN:
        return "Playback.Failed: folder not writable";
    case DOWNLOAD_FAILURE_PATH_TOO_LONG:
        return "Playback.Failed: path too long";
    case DOWNLOAD_FAILURE_REFUSED:
        return "Playback.Failed: device refused";
    case DOWNLOAD_FAILURE_NO_ANSWER:
        return "Playback.Failed: device did not start";
    case DOWNLOAD_FAILURE_BROKEN:
        return "Playback.Failed: connection broke";
    default:
        return "Playback.Failed";
    }
}

// Why the task's device cannot take a start now (the key of the row's text); null when it can.
// A device whose connection is known lost is offline already while its login is being undone.
const char *DeviceWaitReason(const DOWNLOAD_TASK &task)
{
    DEVICE_INFO device;
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->CopyDeviceInfo(task.deviceId, &device))
        return "Playback.Waiting: device not in the list";
    if (device.LoginHandle == 0 || store->GetDeviceState(task.deviceId) != DEVICE_STATE_ONLINE)
        return "Playback.Waiting: device offline";
    return nullptr;
}

// Why a waiting task cannot start now (the key of the row's text); null when it can.
const char *WaitReason(const DOWNLOAD_TASK &task)
{
    if (const char *reason = DeviceWaitReason(task))
        return reason;
    if (ChannelPlayedRemotely(task.deviceId, task.channel))
        return "Playback.Waiting: channel in playback";
    if (CDataCenter::GetInstance()->GetSystemSettings().storage.deviceRecordPath.isEmpty())
        return "Playback.Waiting: no download folder";
    return nullptr;
}

// The key of the text of a row waiting for its next try after a start that met no answer.
constexpr const char *kRetryKey = "Playback.Waiting: device did not start";

} // namespace

CDownloadList::CDownloadList(CPlaybackHandle *playback, QWidget *parent) : CMyCtrlList(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_transfer.startFile = [playback](Series_Play_Info_t &request, const QString &path) {
        return playback->DownloadRecordFile(request, path);
    };
    m_transfer.startTime = [playback](TIME_PLAY_INFO &request, const QString &path) {
        return playback->DownloadByTime(request, path);
    };
    m_transfer.stopFile = [playback](int session) { return playback->StopFileDownload(session); };
    m_transfer.stopTime = [playback](int session) { return playback->StopTimeDownload(session); };
    connect(this, &CDownloadList::sig_downLoadPose, this, &CDownloadList::slot_DownLoadPose);
    RemoveUnfinishedDownloads(
        CDataCenter::GetInstance()->GetSystemSettings().storage.deviceRecordPath);
}

int CDownloadList::RemoveUnfinishedDownloads(const QString &folder)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (folder.isEmpty())
        return 0;
    // Only the download folder itself is looked at, and only regular files named as the client
    // names an unfinished download: no transfer runs before the queue is there, so each is what
    // a crash or a kill left.
    const QDir dir(folder);
    int removed = 0;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (file.isSymLink() || !file.isFile() || !IsUnfinishedDownloadName(file.fileName()))
            continue;
        if (QFile::remove(file.absoluteFilePath())) {
            ++removed;
            qCInfo(lcGui) << "unfinished download left by an earlier run removed:"
                          << file.absoluteFilePath();
        } else {
            qCWarning(lcGui) << "unfinished download left by an earlier run could not be removed:"
                             << file.absoluteFilePath();
        }
    }
    return removed;
}

CDownloadList::~CDownloadList()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
}

void CDownloadList::SetTransfer(const Transfer &transfer)
{
    m_transfer = transfer;
}

qint64 CDownloadList::NowMs() const
{
    return (m_pClock ? *m_pClock : Clock()).MonotonicMSecs();
}

const char *CDownloadList::WaitReasonNow(const DOWNLOAD_TASK &task) const
{
    // Its device and its channel come first: a row whose device went offline waits for it, and
    // is tried once it is back, its next try due by then.
    if (const char *reason = WaitReason(task))
        return reason;
    if (task.retryAtMs != 0 && NowMs() < task.retryAtMs)
        return kRetryKey;
    return nullptr;
}

// What a waiting row says: why it cannot start now; that its last start met no answer and when
// it is tried again; else that it waits for its turn.
QString CDownloadList::WaitText(const DOWNLOAD_TASK &task) const
{
    const char *reason = WaitReasonNow(task);
    if (!reason)
        return Tr("Playback.Waiting: another download first");
    if (qstrcmp(reason, kRetryKey) != 0)
        return Tr(reason);
    // Whole seconds, rounded up: "in 0 s" never shows while the try is still to come.
    const qint64 left = qMax(qint64(1), (task.retryAtMs - NowMs() + 999) / 1000);
    const QString text = Tr(kRetryKey);
    return text.contains(QLatin1String("%1")) ? text.arg(left) : text;
}

void CDownloadList::SetTickEnabled(bool enabled)
{
    m_bTickEnabled = enabled;
    if (enabled)
        WakeTick();
    else
        StopTick();
}

void CDownloadList::WakeTick()
{
    if (m_bTickEnabled && !m_nTimerId)
        m_nTimerId = startTimer(1000);
}

void CDownloadList::StopTick()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

CDownloadListItem *CDownloadList::Row(int row) const
{
    return qobject_cast<CDownloadListItem *>(Item(row));
}

DOWNLOAD_TASK *CDownloadList::TaskOf(CDownloadListItem *item) const
{
    if (!item)
        return nullptr;
    auto it = m_tasks.find(item->Data(CDownloadListItem::ROLE_KEY).toInt());
    return it == m_tasks.end() ? nullptr : it->second.get();
}

bool CDownloadList::TaskOfRow(int row, DOWNLOAD_TASK *out)
{
    QMutexLocker lock(&m_taskMutex);
    const DOWNLOAD_TASK *task = TaskOf(Row(row));
    if (!task || !out)
        return false;
    *out = *task;
    return true;
}

void CDownloadList::SetRowState(CDownloadListItem *item, int state)
{
    item->SetData(CDownloadListItem::ROLE_STATE, state);
}

// ---- adding --------------------------------------------------------------------------------

bool CDownloadList::AddTask(DOWNLOAD_TASK *task)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!task)
        return true;
    QMutexLocker lock(&m_taskMutex);
    const int key = ++g_taskCounter;
    m_tasks[key].reset(task);
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(task->deviceId, &device))
        return true; // kept, never shown or started
    const QString name = DeviceDisplayName(device);
    if (task->byFile && task->kind == DOWNLOAD_TASK::KIND_BY_FILE) {
        if (!task->files.empty())
            CreateItem(key, name, task->channel, task->files.front().startTime,
                       task->files.front().endTime);
    } else if (!task->byFile) {
        CreateItem(key, name, task->channel, task->start, task->end);
    }
    return true;
}

void CDownloadList::CreateItem(int key, const QString &deviceName, int channel, qint64 start,
                               qint64 end)
{
    auto *item = new CDownloadListItem;
    item->SetCameraText(QStringLiteral("%1:%2").arg(deviceName).arg(channel + 1));
    item->SetStartText(SpanText(start));
    item->SetEndText(SpanText(end));
    item->SetData(CDownloadListItem::ROLE_KEY, key);
    item->SetStatusText(Tr("Playback.Waiting"));
    SetRowState(item, DOWNLOAD_TASK::STATE_WAITING);
    AddItem(item);
    WakeTick();
    connect(item, &CDownloadListItem::pause, this, &CDownloadList::slot_itemPause);
    connect(item, &CDownloadListItem::remove, this, &CDownloadList::slot_itemRemoved);
}

// ---- starting ------------------------------------------------------------------------------

void CDownloadList::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_nTimerId)
        Tick();
    CMyCtrlList::timerEvent(event);
}

void CDownloadList::Tick()
{
    if (!m_bBusy)
        StartNextDownload();
    // The tick only runs for rows still to start or under way: an idle queue wakes nobody.
    QMutexLocker lock(&m_taskMutex);
    ShowWaitReasons();
    for (int row = 0; row < Count(); ++row) {
        const DOWNLOAD_TASK *task = TaskOf(Row(row));
        if (task && (task->state == DOWNLOAD_TASK::STATE_WAITING ||
                     task->state == DOWNLOAD_TASK::STATE_RUNNING))
            return;
    }
    StopTick();
}

void CDownloadList::StartNextDownload()
{
    QMutexLocker lock(&m_taskMutex);
    for (int row = 0; row < Count(); ++row) {
        DOWNLOAD_TASK *task = TaskOf(Row(row));
        if (!task || task->state != DOWNLOAD_TASK::STATE_WAITING || WaitReasonNow(*task))
            continue;
        // A row that cannot start does not hold up the rows below it.
        if (StartTask(row, task))
            return;
    }
}

void CDownloadList::ShowWaitReasons()
{
    for (int row = 0; row < Count(); ++row) {
        CDownloadListItem *item = Row(row);
        const DOWNLOAD_TASK *task = TaskOf(item);
        if (!task || task->state != DOWNLOAD_TASK::STATE_WAITING)
            continue;
        const QString text = WaitText(*task);
        if (item->PercentageText() != text)
            item->SetStatusText(text);
    }
}

QString CDownloadList::MakeFileName(const DOWNLOAD_TASK &task, QString *folder)
{
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(task.deviceId, &device))
        return QString();
    // The whole settings record: the storage copy of GetStorageSettings leaves out the formats.
    const STORAGE_SETTINGS storage = CDataCenter::GetInstance()->GetSystemSettings().storage;
    if (folder)
        *folder = storage.deviceRecordPath;
    const bool byFile = task.kind == DOWNLOAD_TASK::KIND_BY_FILE && !task.files.empty();
    const qint64 start = byFile ? qint64(task.files.front().startTime) : task.start;
    QString extension;
    if (byFile && task.files.front().pictureFlag)
        extension = QStringLiteral(".jpg");
    else if (storage.recordFormat != 0 && device.DevFac != 4)
        extension = QStringLiteral(".avi");
    else
        extension = QStringLiteral(".h264");
    // The factory code stays first: local playback reads it back from the name.
    return QStringLiteral("%1_%2_%3_%4%5")
        .arg(QString::asprintf("%02d", device.DevFac), SafeFileNamePart(DeviceDisplayName(device)))
        .arg(task.channel + 1)
        .arg(FileTimeText(start), extension);
}

QString CDownloadList::NewDownloadPath(const DOWNLOAD_TASK &task)
{
    QString folder;
    const QString name = MakeFileName(task, &folder);
    if (name.isEmpty() || folder.isEmpty())
        return QString();
    QDir dir(folder);
    // A folder that cannot be made fails the transfer's start, which says so.
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        qCWarning(lcGui) << "the download folder" << folder << "cannot be made";
    // A name of its own: a complete copy of the same recording or picture, or a download of it
    // under way, keeps its name.
    const QString path =
        UniqueDownloadPath(QDir::cleanPath(dir.absolutePath() + QLatin1Char('/') + name));
    // The name never leaves the download folder.
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(dir.absolutePath()))
        return QString();
    return path;
}

bool CDownloadList::StartTask(int row, DOWNLOAD_TASK *task)
{
    const QString path = NewDownloadPath(*task);
    if (path.isEmpty())
        return false;

    int session = 0;
    if (task->kind == DOWNLOAD_TASK::KIND_BY_FILE) {
        Series_Play_Info_t info;
        info.deviceId = task->deviceId;
        info.channel = task->channel;
        info.files = task->files;
        info.pictureFlag = task->files.empty() ? 0 : task->files.front().pictureFlag;
        if (m_transfer.startFile)
            m_transfer.startFile(info, path);
        session = info.sessionId;
    } else {
        TIME_PLAY_INFO info;
        info.deviceId = task->deviceId;
        info.channel = task->channel;
        info.spanStart = task->start;
        info.playStart = task->start;
        info.spanEnd = task->end;
        if (m_transfer.startTime)
            m_transfer.startTime(info, path);
        session = info.sessionId;
    }
    task->transferHandle = session;
    task->state = DOWNLOAD_TASK::STATE_RUNNING;
    // Until the device answers (which may take seconds when it takes no new connection), the
    // row says that its start is under way, not what it waited for before; its pause button
    // stops the start.
    task->starting = true;
    CDownloadListItem *item = Row(row);
    SetRowState(item, DOWNLOAD_TASK::STATE_RUNNING);
    item->SetStatusText(Tr("Playback.Starting the transfer"));
    m_bBusy = true;
    m_nCurrentRow = row;
    return true;
}

// ---- reports -------------------------------------------------------------------------------

void CDownloadList::NotifyProgress(ulong handle, int position)
{
    emit sig_downLoadPose(handle, position);
}

void CDownloadList::slot_DownLoadPose(ulong handle, int position)
{
    CORVANE_ASSERT_GUI_THREAD();
    QMutexLocker lock(&m_taskMutex);
    if (!m_bBusy || m_nCurrentRow < 0)
        return;
    CDownloadListItem *item = Row(m_nCurrentRow);
    DOWNLOAD_TASK *task = TaskOf(item);
    if (!task || ulong(uint(task->transferHandle)) != handle)
        return;
    task->starting = false;
    if (position >= 0 && position < kPlaybackEndValue) {
        item->SetProgress(position);
        return;
    }
    if (position != kPlaybackEndValue)
        return;
    item->SetProgress(position);
    item->SetStatusText(QStringLiteral("100%"));
    task->state = DOWNLOAD_TASK::STATE_DONE;
    SetRowState(item, DOWNLOAD_TASK::STATE_DONE);
    if (task->kind == DOWNLOAD_TASK::KIND_BY_FILE) {
        if (m_transfer.stopFile)
            m_transfer.stopFile(task->transferHandle);
    } else if (m_transfer.stopTime) {
        m_transfer.stopTime(task->transferHandle);
    }
    m_bBusy = false;
    m_nCurrentRow = -1;
}

void CDownloadList::SetTaskState(ulong handle, int state, QString)
{
    CORVANE_ASSERT_GUI_THREAD();
    ApplyTaskState(handle, state, DOWNLOAD_FAILURE_OTHER);
}

void CDownloadList::SetTaskFailed(ulong handle, int reason)
{
    CORVANE_ASSERT_GUI_THREAD();
    ApplyTaskState(handle, DOWNLOAD_TASK::STATE_FAILED, reason);
}

void CDownloadList::SetTaskNotAnswered(ulong handle)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (handle == 0)
        return;
    QMutexLocker lock(&m_taskMutex);
    for (int row = 0; row < Count(); ++row) {
        CDownloadListItem *item = Row(row);
        DOWNLOAD_TASK *task = TaskOf(item);
        // Only the row's running start: one paused meanwhile stays paused.
        if (!task || ulong(uint(task->transferHandle)) != handle ||
            task->state != DOWNLOAD_TASK::STATE_RUNNING)
            continue;
        if (row == m_nCurrentRow) {
            m_bBusy = false;
            m_nCurrentRow = -1;
        }
        // A device that takes no new connection for a while (its connection limit reached, its
        // media service restarting) refuses at once, so the tries are spaced out, each wait
        // longer than the last, and one that never answers gives up after a few minutes. A start
        // that met no answer because the device's connection was lost meanwhile is not counted:
        // the row waits for the device, and is tried once it is back.
        const bool deviceLost = DeviceWaitReason(*task) != nullptr;
        task->retryAtMs = 0;
        if (!deviceLost)
            ++task->unansweredStarts;
        if (task->unansweredStarts >= kUnansweredStarts) {
            qCWarning(lcGui).noquote()
                << QStringLiteral("download of session %1 given up: the device did not start it in "
                                  "%2 starts in a row")
                       .arg(handle)
                       .arg(task->unansweredStarts);
            task->state = DOWNLOAD_TASK::STATE_FAILED;
            SetRowState(item, DOWNLOAD_TASK::STATE_FAILED);
            item->SetStatusText(Tr(FailureTextKey(DOWNLOAD_FAILURE_NO_ANSWER)));
            return;
        }
        if (deviceLost) {
            qCInfo(lcGui).noquote()
                << QStringLiteral("download of session %1 waits for its device: the device did "
                                  "not start it and is offline now")
                       .arg(handle);
        } else {
            const int wait = kRetryWaitSecs[task->unansweredStarts - 1];
            task->retryAtMs = NowMs() + qint64(wait) * 1000;
            qCInfo(lcGui).noquote()
                << QStringLiteral("download of session %1 tried again in %2 s: the device did not "
                                  "start it, without refusing it (%3 of at most %4 such starts "
                                  "in a row)")
                       .arg(handle)
                       .arg(wait)
                       .arg(task->unansweredStarts)
                       .arg(kUnansweredStarts);
        }
        task->state = DOWNLOAD_TASK::STATE_WAITING;
        SetRowState(item, DOWNLOAD_TASK::STATE_WAITING);
        item->SetStatusText(WaitText(*task));
        WakeTick();
        return;
    }
}

void CDownloadList::ApplyTaskState(ulong handle, int state, int reason)
{
    // Tasks that never started have no transfer: a report of handle 0 names none of them.
    if (handle == 0)
        return;
    QMutexLocker lock(&m_taskMutex);
    for (int row = 0; row < Count(); ++row) {
        CDownloadListItem *item = Row(row);
        DOWNLOAD_TASK *task = TaskOf(item);
        // The report is of the row's transfer under way: one that was stopped (the row paused,
        // perhaps resumed since) is over, and its late answer changes nothing.
        if (!task || ulong(uint(task->transferHandle)) != handle ||
            task->state != DOWNLOAD_TASK::STATE_RUNNING)
            continue;
        // Only the running transfer frees the queue; a late report of an earlier transfer of
        // this row must not let a second one start beside the running one.
        if (state != DOWNLOAD_TASK::STATE_RUNNING && row == m_nCurrentRow) {
            m_bBusy = false;
            m_nCurrentRow = -1;
        }
        task->state = state;
        SetRowState(item, state);
        // The device answered a start: the tries that met no answer start again from none.
        if (state == DOWNLOAD_TASK::STATE_RUNNING) {
            task->unansweredStarts = 0;
            task->retryAtMs = 0;
            // Its start is over: the transfer runs, and nothing has come yet.
            if (task->starting)
                item->SetProgress(0);
        }
        task->starting = false;
        switch (state) {
        case DOWNLOAD_TASK::STATE_WAITING:
            item->SetStatusText(Tr("Playback.Waiting"));
            WakeTick();
            break;
        case DOWNLOAD_TASK::STATE_STOPPED:
            item->SetStatusText(Tr("Playback.Paused"));
            break;
        case DOWNLOAD_TASK::STATE_DONE:
            item->SetStatusText(QStringLiteral("100%"));
            break;
        case DOWNLOAD_TASK::STATE_FAILED:
            item->SetStatusText(Tr(FailureTextKey(reason)));
            break;
        default:
            break;
        }
    }
}

// ---- the user's controls -------------------------------------------------------------------

void CDownloadList::PauseRow(CDownloadListItem *item)
{
    QMutexLocker lock(&m_taskMutex);
    DOWNLOAD_TASK *task = TaskOf(item);
    if (!task || task->transferHandle == 0)
        return;
    task->state = DOWNLOAD_TASK::STATE_STOPPED;
    SetRowState(item, DOWNLOAD_TASK::STATE_STOPPED);
    // What it had fetched goes with its stopped transfer (a resume starts it again from its
    // start): the row says it is paused, not how far it had come.
    item->SetStatusText(Tr("Playback.Paused"));
    if (task->kind == DOWNLOAD_TASK::KIND_BY_FILE) {
        if (m_transfer.stopFile)
            m_transfer.stopFile(task->transferHandle);
    } else if (m_transfer.stopTime) {
        m_transfer.stopTime(task->transferHandle);
    }
    if (IndexOf(item) == m_nCurrentRow) {
        m_bBusy = false;
        m_nCurrentRow = -1;
    }
}

void CDownloadList::slot_itemPause(bool paused, CDownloadListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (paused) {
        PauseRow(item);
        return;
    }
    QMutexLocker lock(&m_taskMutex);
    if (DOWNLOAD_TASK *task = TaskOf(item)) {
        // The user asks for it now: it goes at its turn, with no wait left from starts that
        // met no answer before, and a new series of tries should its device not answer.
        task->state = DOWNLOAD_TASK::STATE_WAITING;
        task->unansweredStarts = 0;
        task->retryAtMs = 0;
        SetRowState(item, DOWNLOAD_TASK::STATE_WAITING);
        item->SetStatusText(Tr("Playback.Waiting"));
        WakeTick();
    }
}

void CDownloadList::slot_itemRemoved(CDownloadListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    bool running = false;
    {
        QMutexLocker lock(&m_taskMutex);
        const DOWNLOAD_TASK *task = TaskOf(item);
        running = task && task->state == DOWNLOAD_TASK::STATE_RUNNING;
    }
    if (running)
        PauseRow(item);
    // The row reported from its own button's handler: it goes once that handler has returned.
    QPointer<CDownloadListItem> guarded(item);
    QTimer::singleShot(1, this, [this, guarded] {
        if (guarded)
            RemoveTaskRow(guarded);
    });
}

void CDownloadList::RemoveTaskRow(CDownloadListItem *item)
{
    QMutexLocker lock(&m_taskMutex);
    const int row = IndexOf(item);
    if (row < 0)
        return;
    auto it = m_tasks.find(item->Data(CDownloadListItem::ROLE_KEY).toInt());
    if (it == m_tasks.end())
        return;
    m_tasks.erase(it);
    RemoveItemAt(row);
    if (row == m_nCurrentRow)
        m_nCurrentRow = -1;
    else if (row < m_nCurrentRow)
        --m_nCurrentRow;
}
