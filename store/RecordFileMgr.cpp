#include "store/RecordFileMgr.h"

#include "store/DataCenter.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ModelMessage.h"
#include "app/OperationLog.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

std::mutex g_instanceLock;
CRecordFileManager *g_instance = nullptr;

// Most files one pass deletes.
const std::size_t kBatch = 10;

STORAGE_SETTINGS CurrentStorageSettings()
{
    STORAGE_SETTINGS s;
    CDataCenter::GetInstance()->GetStorageSettings(&s);
    return s;
}

// Rows one look at the index reads while summing up what the clean-up could delete.
const int kSumPage = 500;

unsigned MinimumFreeMiB(const STORAGE_SETTINGS &settings)
{
    return settings.minFreeSpaceMB > 0 ? unsigned(settings.minFreeSpaceMB) : 1u;
}

// A recording may be deleted to make room only while the operator lets recordings be
// overwritten and the drive of the record path is short of its minimum free space (set into
// minimumMiB). A drive that cannot say how much it has is no reason to delete anything.
bool RoomNeeded(const QString &recordPath, unsigned *minimumMiB)
{
    const STORAGE_SETTINGS settings = CurrentStorageSettings();
    if (!settings.overwriteManual)
        return false;
    *minimumMiB = MinimumFreeMiB(settings);
    return CheckFreeSpace(recordPath, *minimumMiB) == -2;
}

// Room counts as CheckFreeSpace counts it: in whole MiB, above the minimum.
bool IsEnoughRoom(quint64 bytes, unsigned minimumMiB)
{
    return (bytes >> 20) > minimumMiB;
}

// Whether the drive of the record path would have its minimum free with `deletable` bytes more
// free than it has now. A drive that cannot say how much it has is not judged out of reach.
bool CouldHaveRoom(const QString &recordPath, qint64 deletable, unsigned minimumMiB)
{
    quint64 freeBytes = 0;
    if (!GetFreeBytes(recordPath, freeBytes))
        return true;
    return IsEnoughRoom(freeBytes + quint64(std::max<qint64>(deletable, 0)), minimumMiB);
}

// How a run that deleted recordings ended, as the drive stands then.
enum class CleanupEnd {
    RoomKept,       // the drive has its minimum free
    StillShort,     // overwriting is on, yet the drive is still short of its minimum
    OverwritingOff, // the drive is still short, and the operator has switched overwriting off
    SpaceUnknown    // the drive no longer says how much it has free
};

CleanupEnd HowTheRunEnded(const QString &recordPath, unsigned minimumMiB)
{
    switch (CheckFreeSpace(recordPath, minimumMiB)) {
    case 0:
        return CleanupEnd::RoomKept;
    case -2:
        return CurrentStorageSettings().overwriteManual ? CleanupEnd::StillShort
                                                        : CleanupEnd::OverwritingOff;
    default:
        return CleanupEnd::SpaceUnknown;
    }
}

// The operation log's line for a run that deleted recordings, read by users in the log page: how
// many went, from which folder, and to keep how much free (as the System page shows the minimum:
// in GB when it is a whole number of them); for a run that did not end with that much free, why:
// the drive is still short of it, overwriting was switched off before it was free, or the drive
// could not say how much it has. A folder too long for the line loses its middle, so that the
// number and the reason always show.
QString CleanupLogText(int deleted, const QString &folder, unsigned minimumMiB, CleanupEnd end)
{
    const CInitLanguage *language = CInitLanguage::GetInstance();
    const QString minimum = minimumMiB % 1024 == 0
                                ? QStringLiteral("%1 %2")
                                      .arg(minimumMiB / 1024)
                                      .arg(language->Translate(QStringLiteral("Sys.GB")))
                                : QStringLiteral("%1 %2")
                                      .arg(minimumMiB)
                                      .arg(language->Translate(QStringLiteral("Sys.MB")));
    // The line for one recording and for several: the count, the folder and the minimum are
    // %1, %2 and %3 of the second; the first has no count.
    QString one;
    QString several;
    switch (end) {
    case CleanupEnd::RoomKept:
        one = QStringLiteral("Tip.Overwriting: 1 recording deleted from %1 to keep %2 free");
        several = QStringLiteral("Tip.Overwriting: %1 recordings deleted from %2 to keep %3 free");
        break;
    case CleanupEnd::StillShort:
        one = QStringLiteral(
            "Tip.Overwriting: 1 recording deleted from %1, yet %2 could not be kept free");
        several = QStringLiteral(
            "Tip.Overwriting: %1 recordings deleted from %2, yet %3 could not be kept free");
        break;
    case CleanupEnd::OverwritingOff:
        one = QStringLiteral("Tip.Overwriting: 1 recording deleted from %1; overwriting was "
                             "switched off before %2 were free");
        several = QStringLiteral("Tip.Overwriting: %1 recordings deleted from %2; overwriting "
                                 "was switched off before %3 were free");
        break;
    case CleanupEnd::SpaceUnknown:
        one = QStringLiteral("Tip.Overwriting: 1 recording deleted from %1; whether %2 are free "
                             "is not known: the free space of the drive could not be read");
        several = QStringLiteral("Tip.Overwriting: %1 recordings deleted from %2; whether %3 are "
                                 "free is not known: the free space of the drive could not be "
                                 "read");
        break;
    }
    const auto compose = [&](const QString &shown) {
        // One pass of arg(): a folder holding "%2" stays as it is.
        if (deleted == 1)
            return language->Translate(one).arg(shown, minimum);
        return language->Translate(several).arg(QString::number(deleted), shown, minimum);
    };
    for (int keep = int(folder.size());; --keep) {
        const QString shown = keep == folder.size() ? folder
                                                    : folder.left((keep + 1) / 2) + QChar(0x2026) +
                                                          folder.right(keep / 2);
        const QString text = compose(shown);
        if (text.toUtf8().size() < int(MODEL_MESSAGE_TEXT_SIZE) || keep == 0)
            return text;
    }
}

// The record folder as the clean-up compares paths with it: canonical, empty for no path.
QString RecordFolderOf(const QString &recordPath)
{
    return recordPath.isEmpty() ? QString() : QFileInfo(recordPath).canonicalFilePath();
}

// True when path names a file inside folder (a canonical path); links are resolved first, so a
// link that leads out of the folder does not count as inside.
bool IsInsideFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return canonical.startsWith(prefix);
}

} // namespace

CRecordFileManager *CRecordFileManager::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CRecordFileManager;
    return g_instance;
}

void CRecordFileManager::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

CRecordFileManager::CRecordFileManager() : CMyThread(nullptr)
{
    m_index.Open();
    m_index.CreateTable(RECORD_TABLE_MANUAL);
    m_index.CreateTable(RECORD_TABLE_PICTURE);
    // Recordings of other types are filed here; without the table they would be lost.
    m_index.CreateTable(RECORD_TABLE_TIME);
}

CRecordFileManager::~CRecordFileManager()
{
    Stop();
    m_index.Close();
}

int CRecordFileManager::QueryRecords(RECORD_QUERY query, RECORD_FILE_INFO *results, int room)
{
    if (!results)
        return -1;
    // A file that is not there may only be away (its disk unplugged, an empty mount point in its
    // place, its folder moved aside): it is left out, and its row is kept so that it is listed
    // again once it is back. Such rows take no place in the results: the index is read on, page
    // after page, until the results are full or the rows run out.
    const int page = query.maxResults;
    const int wanted = page > 0 ? std::min(room, page) : room;
    qint64 after = 0;
    int count = 0;
    for (bool first = true;; first = false) {
        std::vector<RECORD_FILE_INFO> found;
        std::vector<qint64> ids;
        const int rows = m_index.QueryRecords(query, &found, after, &ids);
        if (first && rows <= 0)
            return rows;
        for (std::size_t i = 0; i < found.size() && count < wanted; ++i) {
            if (!QFileInfo::exists(CStorageInfoDb::FilePathOf(found[i])))
                continue;
            results[count] = found[i];
            results[count].pictureFlag = query.pictureFlag;
            ++count;
        }
        if (rows <= 0 || count >= wanted || page <= 0 || rows < page || ids.empty())
            break;
        after = ids.back();
    }
    return count;
}

bool CRecordFileManager::AddRecord(RECORD_FILE_INFO record)
{
    return m_index.InsertRecord(record);
}

bool CRecordFileManager::ForgetFolder(const QString &folder)
{
    bool ran = true;
    for (RECORD_TABLE table : {RECORD_TABLE_MANUAL, RECORD_TABLE_TIME, RECORD_TABLE_PICTURE})
        ran = m_index.DeleteUnderFolder(folder, table) && ran;
    return ran;
}

bool CRecordFileManager::CanMakeRoom()
{
    const STORAGE_SETTINGS settings = CurrentStorageSettings();
    const QString recordPath = settings.manualRecordPath;
    const unsigned minimumMiB = MinimumFreeMiB(settings);
    quint64 freeBytes = 0;
    if (!GetFreeBytes(recordPath, freeBytes) || IsEnoughRoom(freeBytes, minimumMiB))
        return true;
    const qint64 deletable = DeletableBytes(GetDriveName(recordPath), RecordFolderOf(recordPath));
    return IsEnoughRoom(freeBytes + quint64(std::max<qint64>(deletable, 0)), minimumMiB);
}

qint64 CRecordFileManager::DeletableBytes(const QString &drive, const QString &folder,
                                          qint64 *walkedTo)
{
    // What the clean-up would delete: the files there inside the record folder. A link frees
    // nothing but itself.
    qint64 bytes = 0;
    qint64 after = 0;
    while (!m_stop) {
        std::vector<RECORD_FILE_INFO> rows;
        std::vector<qint64> ids;
        const int n =
            m_index.QueryByDrive(drive, &rows, kSumPage, RECORD_TABLE_MANUAL, after, &ids);
        for (std::size_t i = 0; i < rows.size() && i < ids.size(); ++i) {
            after = ids[i];
            const QString path = CStorageInfoDb::FilePathOf(rows[i]);
            const QFileInfo info(path);
            if (info.isFile() && !info.isSymLink() && IsInsideFolder(path, folder))
                bytes += info.size();
        }
        if (n < kSumPage || ids.empty())
            break;
    }
    if (walkedTo)
        *walkedTo = after;
    return bytes;
}

void CRecordFileManager::RequestCleanup(int kind, bool wait)
{
    bool startThread = false;
    {
        std::unique_lock<std::mutex> lock(m_requestLock);
        if (m_stop)
            return;
        if (kind != 0) {
            m_recycleRequest = true;
            ++m_recycleSerial;
        } else {
            m_recordRequest = true;
            ++m_recordSerial;
        }
        if (!m_running) {
            m_running = true;
            startThread = true;
        }
    }
    if (startThread) {
        // A run that has just ended may still be leaving its thread.
        QThread::wait();
        SetThreadFunction(&CRecordFileManager::CleanupMain, this);
        start(QThread::InheritPriority);
    }
    if (wait) {
        std::unique_lock<std::mutex> lock(m_requestLock);
        m_idle.wait(lock, [this] { return !m_running; });
    }
}

void CRecordFileManager::Stop()
{
    m_stop = true;
    QThread::wait();
    // The thread's last steps hold the request lock; taking it orders them before whatever the
    // caller does next (destroying the manager included).
    std::lock_guard<std::mutex> lock(m_requestLock);
}

int CRecordFileManager::CleanupMain(void *self)
{
    static_cast<CRecordFileManager *>(self)->CleanupLoop();
    return 0;
}

bool CRecordFileManager::TakeRequest(bool recycle, unsigned serial)
{
    // Clears the request unless another one of the same kind came in during the pass.
    std::unique_lock<std::mutex> lock(m_requestLock);
    if (recycle) {
        if (m_recycleSerial == serial)
            m_recycleRequest = false;
    } else if (m_recordSerial == serial) {
        m_recordRequest = false;
    }
    return true;
}

bool CRecordFileManager::NextBatch(const QString &drive, const QString &folder, int fetchLimit,
                                   qint64 *after, std::vector<RECORD_FILE_INFO> *batch,
                                   std::vector<qint64> *batchIds)
{
    // Rows the clean-up may not act on are passed by, so that they neither take a place in the
    // batch nor keep the clean-up from the recordings behind them: those of a file that is not
    // there (it may only be away, see QueryRecords), and those of a file outside the record
    // folder (the index is shared by every user of the machine: another user's recordings are
    // filed under the same drive). They keep their files and rows. The walk goes on from the
    // last row an earlier pass of the run looked at: the rows before it were passed by or dealt
    // with.
    const int page = std::max(fetchLimit, 1);
    while (!m_stop) {
        std::vector<RECORD_FILE_INFO> rows;
        std::vector<qint64> ids;
        const int n = m_index.QueryByDrive(drive, &rows, page, RECORD_TABLE_MANUAL, *after, &ids);
        for (std::size_t i = 0; i < rows.size() && i < ids.size(); ++i) {
            *after = ids[i];
            const QString path = CStorageInfoDb::FilePathOf(rows[i]);
            if (!QFileInfo::exists(path) || !IsInsideFolder(path, folder))
                continue;
            batch->push_back(rows[i]);
            batchIds->push_back(ids[i]);
            if (batch->size() == kBatch)
                return true;
        }
        if (n < page)
            break;
    }
    return !batch->empty();
}

CRecordFileManager::PassResult CRecordFileManager::RunPass(int fetchLimit, Run *run)
{
    // The free space first: a drive that has its minimum loses nothing, whoever asked.
    unsigned minimumMiB = 0;
    if (!RoomNeeded(run->recordPath, &minimumMiB))
        return PassDone;
    run->minimumMiB = minimumMiB;
    // Nor does a drive that deleting cannot bring back to its minimum: the recordings would be
    // gone, and recording would stop for want of room all the same. Judged on the run's own drive
    // and folder, before every batch, against the free space of the moment: another program may
    // be filling the drive while the run deletes, and a drive it has put out of reach keeps what
    // is left as one out of reach from the start does. What may still be deleted is the first
    // judgement's walk of the drive's whole index less what the run has deleted since, so that
    // the walk is not repeated for every batch.
    if (run->verdict == RoomUnjudged) {
        run->deletable = DeletableBytes(run->drive, run->folder, &run->walkedTo);
        if (m_stop)
            return PassEndRun;
        run->verdict = RoomWithinReach;
    }
    if (run->verdict == RoomWithinReach &&
        !CouldHaveRoom(run->recordPath, run->deletable, minimumMiB)) {
        run->verdict = RoomOutOfReach;
        if (run->deleted == 0)
            qCWarning(lcStore).noquote()
                << "the drive of" << run->recordPath
                << "stays short of its minimum free space even without every recording the "
                   "clean-up may delete: none is deleted";
        else
            qCWarning(lcStore).noquote()
                << "the drive of" << run->recordPath
                << "fell short again while the clean-up ran (something else is filling it): it "
                   "would stay short of its minimum free space even without every recording "
                   "the clean-up may still delete, so the clean-up stops after deleting"
                << run->deleted;
    }
    if (run->verdict == RoomOutOfReach)
        return PassDone;
    std::vector<RECORD_FILE_INFO> rows;
    std::vector<qint64> ids;
    if (!NextBatch(run->drive, run->folder, fetchLimit, &run->after, &rows, &ids))
        return PassDone;

    bool progress = false;
    bool blocked = false;
    DeleteBatch(rows, ids, run, &progress, &blocked);
    if (m_stop)
        return PassEndRun;

    if (!RoomNeeded(run->recordPath, &minimumMiB))
        return PassDone;
    // A file that cannot be removed, or a pass that changed nothing, would be met again by
    // every later pass: the run ends instead of spinning.
    if (blocked || !progress)
        return PassEndRun;
    return PassContinue;
}

void CRecordFileManager::DeleteBatch(const std::vector<RECORD_FILE_INFO> &batch,
                                     const std::vector<qint64> &ids, Run *run, bool *progress,
                                     bool *blocked)
{
    for (std::size_t i = 0; i < batch.size() && !m_stop; ++i) {
        const QString path = CStorageInfoDb::FilePathOf(batch[i]);
        const QFileInfo info(path);
        // A file gone since the batch was read keeps its row, as in a search.
        if (!info.exists())
            continue;
        // Only recordings inside the record folder are deleted; anything else keeps its file and
        // its row.
        QString failure;
        if (!info.isFile()) {
            failure = QStringLiteral("it is not a file");
        } else if (!IsInsideFolder(path, run->folder)) {
            failure = QStringLiteral("it is no longer inside ") + run->folder;
        } else {
            // A link frees nothing but itself.
            const qint64 bytes = info.isSymLink() ? 0 : info.size();
            QFile file(path);
            if (file.remove()) {
                qCInfo(lcStore).noquote() << "the clean-up deleted" << path;
                ++run->deleted;
                // A recording indexed after the walk was never counted as deletable.
                if (i < ids.size() && ids[i] <= run->walkedTo)
                    run->deletable = std::max<qint64>(run->deletable - bytes, 0);
                if (m_index.DeleteByFilePath(path, RECORD_TABLE_MANUAL))
                    *progress = true;
                continue;
            }
            failure = file.errorString();
        }
        qCWarning(lcStore).noquote()
            << QStringLiteral("the clean-up could not delete %1: %2").arg(path, failure);
        *blocked = true;
    }
}

void CRecordFileManager::CleanupLoop()
{
    Run run;
    run.recordPath = CurrentStorageSettings().manualRecordPath;
    run.drive = GetDriveName(run.recordPath);
    run.folder = RecordFolderOf(run.recordPath);

    for (;;) {
        bool record = false, recycle = false;
        unsigned recordSerial = 0, recycleSerial = 0;
        {
            std::unique_lock<std::mutex> lock(m_requestLock);
            if (m_stop || (!m_recordRequest && !m_recycleRequest))
                break;
            record = m_recordRequest;
            recycle = m_recycleRequest;
            recordSerial = m_recordSerial;
            recycleSerial = m_recycleSerial;
        }
        bool endRun = false;
        if (record) {
            const PassResult r = RunPass(10, &run);
            if (r == PassDone)
                TakeRequest(false, recordSerial);
            endRun = r == PassEndRun;
        }
        if (recycle && !endRun) {
            const PassResult r = RunPass(50, &run);
            if (r == PassDone)
                TakeRequest(true, recycleSerial);
            endRun = r == PassEndRun;
        }
        if (endRun)
            break;
    }

    // Told before the run counts as ended, so that a caller that waited for it finds the line
    // posted.
    if (run.deleted > 0) {
        // Said as it ended: a run that stopped short of the room (out of reach, a file it could
        // not delete, nothing left to delete, overwriting switched off meanwhile) or that lost
        // sight of the drive's free space must not read as one that made it.
        PostOperationLog(CleanupLogText(run.deleted, run.recordPath, run.minimumMiB,
                                        HowTheRunEnded(run.recordPath, run.minimumMiB)));
    }
    m_index.ReleaseThread();
    std::unique_lock<std::mutex> lock(m_requestLock);
    m_recordRequest = false;
    m_recycleRequest = false;
    m_running = false;
    m_idle.notify_all();
}
