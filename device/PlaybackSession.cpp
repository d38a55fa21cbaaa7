#include "device/PlaybackSession.h"

#include "app/Clock.h"
#include "app/GlobalFunc.h"
#include "app/NewFileName.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "app/MyThread.h"
#include "device/NetSdk.h"
#include "device/PlaybackListener.h"
#include "device/SdkManager.h"
#include "app/messages/PlaybackMessages.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"
#include "OvrelSDK.h"
#include "PlayApi.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Decode channel of playback window n.
constexpr int kPlaybackPortBase = 64;
// The end of a playback: the time within this many seconds of the span's end, after this long
// without data; or this long without any data at all.
constexpr int kEndNearSeconds = 3;
constexpr int kEndQuietNearSeconds = 6;
constexpr int kEndQuietSeconds = 10;
// The watchdog's rest between passes, and the least time between two progress reports.
constexpr int kWatchdogSleepMs = 5;
constexpr int kReportSeconds = 1;

qint64 Now()
{
    return Clock().NowSecsSinceEpoch();
}

CNetSdk *Sdk(int factory)
{
    return CSdkManager::GetInstance()->GetNetSdk(factory);
}

// Why a download whose file could not be written failed, from the system's error number.
int WriteFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? DOWNLOAD_FAILURE_DISK_FULL
                                              : DOWNLOAD_FAILURE_NOT_WRITTEN;
}

// Per mille of part in whole, in 64 bits so that no product can overflow; 0..1000.
int PerMille(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return 0;
    const qint64 v = part * 1000 / whole;
    return int(qBound(qint64(0), v, qint64(1000)));
}

} // namespace

CPlaybackSession::CPlaybackSession(IPlaybackListener *listener) : m_pListener(listener)
{
    Reset();
    m_pWatchdog = new CMyThread();
    m_pWatchdog->SetThreadFunction(&CPlaybackSession::WatchdogMain, this);
    StartWatchdog();
}

CPlaybackSession::~CPlaybackSession()
{
    StopWatchdog();
    Stop();
    delete m_pWatchdog;
}

void CPlaybackSession::Reset()
{
    m_nMode.store(0);
    m_nSessionId.store(0);
    m_nHandle.store(0);
    m_bDownload.store(false);
    m_nDevice.store(0);
    m_nChannel.store(0);
    m_nWndIndex.store(-1);
    m_bPaused.store(false);
    m_nTotal.store(0);
    m_nCurrent.store(0);
    m_nFactory.store(2);
    m_bByTimeInFile.store(false);
    m_nLastReport.store(0);
    m_nSpanStart.store(0);
    m_nSpanEnd.store(0);
    m_nLastData.store(0);
    m_bEndReported.store(false);
    m_bSentAll.store(false);
    m_nDrainedSince.store(0);
    m_nDownloadEnd.store(DOWNLOAD_RUNNING);
    m_nFailure.store(-1);
    m_bStartAnswered.store(false);
    m_bDownloadEndTold.store(false);
}

bool CPlaybackSession::IsWatchdogRunning() const
{
    return m_pWatchdog->isRunning();
}

void CPlaybackSession::StartWatchdog()
{
    if (m_pWatchdog->isRunning())
        return;
    m_bWatchdogStop.store(false);
    m_pWatchdog->start(QThread::InheritPriority);
}

void CPlaybackSession::StopWatchdog()
{
    m_bWatchdogStop.store(true);
    m_pWatchdog->wait();
}

int CPlaybackSession::WatchdogMain(void *user)
{
    auto *session = static_cast<CPlaybackSession *>(user);
    while (!session->m_bWatchdogStop.load()) {
        if (!session->WatchdogPass())
            CMyThread::Sleep(kWatchdogSleepMs);
    }
    return 0;
}

bool CPlaybackSession::SetSavePath(const char *path)
{
    m_strSavePath = QString::fromUtf8(path ? path : "");
    return true;
}

CDecodeChannel *CPlaybackSession::DecodeChannel() const
{
    const int wnd = m_nWndIndex.load();
    if (wnd < 0)
        return nullptr;
    return CDecodeChannelMgr::GetInstance()->GetChannel(kPlaybackPortBase + wnd);
}

CDecodeChannel *CPlaybackSession::OpenWindowChannel(int wndIndex, quintptr wndKey,
                                                    quintptr wndHandle)
{
    if (wndIndex < 0)
        return nullptr;
    CDecodeChannel *channel =
        CDecodeChannelMgr::GetInstance()->GetChannel(kPlaybackPortBase + wndIndex);
    if (!channel)
        return nullptr;
    channel->AddWnd(reinterpret_cast<QWidget *>(wndKey), WId(wndHandle));
    if (!channel->OpenStreamEx(0, m_nFactory.load(), false) ||
        !channel->StartPlay(WId(wndHandle))) {
        CloseWindowChannel(channel);
        return nullptr;
    }
    return channel;
}

void CPlaybackSession::CloseWindowChannel(CDecodeChannel *channel)
{
    if (!channel)
        return;
    channel->StopPlay(0, 1); // also unregisters the window
    channel->CloseStream(0);
}

int CPlaybackSession::MakeUnfinishedFile(bool keepOpen, int pathRoom)
{
    // Set only once this session has made the file: it is the one file a failed download removes.
    m_strUnfinishedPath.clear();
    if (m_strSavePath.isEmpty()) {
        qCWarning(lcDevice) << "download refused: no file was named to write it into";
        return DOWNLOAD_FAILURE_OTHER;
    }
    const QString unfinished = UnfinishedDownloadPath(m_strSavePath);
    // A name the adapter's path field cannot hold whole would be cut there, and the transfer
    // written under another name than the one completed here.
    if (pathRoom > 0 && unfinished.toUtf8().size() >= pathRoom) {
        qCWarning(lcDevice) << "download refused: its path is too long for the device library:"
                            << unfinished;
        return DOWNLOAD_FAILURE_PATH_TOO_LONG;
    }
    // A complete file under the final name is never written over; neither is a download under
    // way under the unfinished one. The download list gives each download a free name, so this
    // is a name taken since.
    if (QFileInfo::exists(m_strSavePath) || QFileInfo(m_strSavePath).isSymLink()) {
        qCWarning(lcDevice) << "download refused: a file is already there under" << m_strSavePath;
        return DOWNLOAD_FAILURE_OTHER;
    }
    QMutexLocker lock(&m_fileMutex);
    CloseFileLocked();
    m_nWriteError = 0;
    // Made new, never through a link: written unbuffered, so that a write that fails says why
    // at once.
    const int fd = ::open(QFile::encodeName(unfinished).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        qCWarning(lcDevice).noquote() << QStringLiteral("download refused: cannot make %1: %2")
                                             .arg(unfinished, qt_error_string(error));
        // The unfinished name taken is a name taken; anything else is the folder's or its disk's.
        return error == EEXIST ? DOWNLOAD_FAILURE_OTHER : WriteFailure(error);
    }
    m_strUnfinishedPath = unfinished;
    m_nFd = fd;
    if (!keepOpen)
        CloseFileLocked();
    return -1;
}

int CPlaybackSession::RefuseStart(int result, int reason)
{
    m_nStartFailure.store(reason);
    return result;
}

int CPlaybackSession::DownloadNotStarted(int cause)
{
    // Only a device that answered with a refusal has said no, and a file the adapter could not
    // open is this computer's; a start that met no answer (and one whose cause is not known) may
    // well succeed later. The file made for it goes either way.
    const char *what = nullptr;
    switch (cause) {
    case OVREL_ERR_REFUSED:
        what = "download refused: the device refused the transfer of session %1 (channel %2) "
               "into %3";
        break;
    case OVREL_ERR_NO_ANSWER:
        what = "download not started: the device did not answer the start of session %1 "
               "(channel %2) into %3";
        break;
    case OVREL_ERR_OTHER:
        what = "download not started: the device library could not start session %1 "
               "(channel %2) into %3, and the device did not refuse it";
        break;
    case OVREL_ERR_LOCAL_FILE:
        what = "download not started: the device library could not open the file of session %1 "
               "(channel %2) for writing: %3";
        break;
    default:
        what = "download not started: the device library did not start session %1 (channel %2) "
               "into %3 and does not say why";
        break;
    }
    qCWarning(lcDevice).noquote() << QString::fromLatin1(what)
                                         .arg(m_nSessionId.load())
                                         .arg(m_nChannel.load())
                                         .arg(m_strUnfinishedPath);
    RemoveUnfinishedFile();
    if (cause == OVREL_ERR_REFUSED)
        return RefuseStart(kStartRefused, DOWNLOAD_FAILURE_REFUSED);
    // The device had said yes: it is the download folder (or its disk) that did not take the
    // file, and trying again changes nothing.
    if (cause == OVREL_ERR_LOCAL_FILE)
        return RefuseStart(kStartNoFile, DOWNLOAD_FAILURE_NOT_WRITTEN);
    return RefuseStart(kStartNoAnswer, DOWNLOAD_FAILURE_NO_ANSWER);
}

void CPlaybackSession::CloseFileLocked()
{
    if (m_nFd < 0)
        return;
    // A write the file system took but could not keep may be told only here.
    if (::close(m_nFd) != 0 && errno != EINTR && m_nWriteError == 0)
        m_nWriteError = errno != 0 ? errno : EIO;
    m_nFd = -1;
}

bool CPlaybackSession::CloseDownloadFile(int *error)
{
    QMutexLocker lock(&m_fileMutex);
    CloseFileLocked();
    if (error)
        *error = m_nWriteError;
    return m_nWriteError == 0;
}

void CPlaybackSession::RemoveUnfinishedFile()
{
    CloseDownloadFile();
    // Every transfer writes its unfinished file from the start and this session made it, so it
    // holds this transfer's bytes only.
    const QString path = m_strUnfinishedPath;
    m_strUnfinishedPath.clear();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (QFile::remove(path))
        qCInfo(lcDevice) << "download ended before its end, unfinished file removed:" << path;
    else
        qCWarning(lcDevice) << "download ended before its end, the unfinished file" << path
                            << "could not be removed";
}

int CPlaybackSession::StartFile(bool download, const Series_Play_Info_t &request, bool byTimeInFile,
                                int position)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    m_nStartFailure.store(-1);
    m_bDownload.store(download);
    m_nMode.store(PLAYBACK_MODE_FILE);
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(request.deviceId, &device))
        return -1;
    m_bByTimeInFile.store(byTimeInFile);
    m_nDevice.store(request.deviceId);
    m_nChannel.store(request.channel);
    m_nSessionId.store(request.sessionId);
    m_nFactory.store(device.DevFac);
    CNetSdk *sdk = Sdk(device.DevFac);
    if (!sdk)
        return 0;
    if (request.fileIndex < 0 || size_t(request.fileIndex) >= request.files.size())
        return 0;
    const RECORD_FILE_INFO file = request.files[size_t(request.fileIndex)];
    const qint64 fileStart = file.startTime;
    const qint64 fileEnd = file.endTime;

    if (!download) {
        CDecodeChannel *channel =
            OpenWindowChannel(request.wndIndex, request.wndKey, request.wndHandle);
        if (!channel)
            return 0;
        // The data callback may run before the adapter returns: the window must be known.
        m_nWndIndex.store(request.wndIndex);
        int handle = 0;
        if (!byTimeInFile) {
            handle = sdk->PlaybackByRecordFile(device.LoginHandle, request.channel, &file,
                                               &CPlaybackSession::PositionCallback,
                                               &CPlaybackSession::DataCallback, this);
            if (handle != 0) {
                const int offset = int(qint64(position) * qint64(file.fileSize) / 1000);
                if (!sdk->SeekPlayBack(handle, -1, offset, 0, 0)) {
                    sdk->StopPlayback(handle, 0, 0);
                    CloseWindowChannel(channel);
                    Reset();
                    return 0;
                }
                // No span: the end of this kind of playback comes from the position callback.
                m_nHandle.store(handle);
                StartWatchdog();
                return handle;
            }
        } else {
            qint64 start = fileStart;
            if (fileEnd > fileStart)
                start = fileStart + (fileEnd - fileStart) * position / 1000;
            m_nSpanStart.store(fileStart);
            m_nSpanEnd.store(fileEnd);
            handle = sdk->PlaybackByTime(device.LoginHandle, request.channel, unsigned(start),
                                         unsigned(fileEnd), &CPlaybackSession::PositionCallback,
                                         &CPlaybackSession::DataCallback, this, 0);
            if (handle != 0) {
                m_nHandle.store(handle);
                StartWatchdog();
                return handle;
            }
        }
        CloseWindowChannel(channel);
        Reset();
        return 0;
    }

    m_nMode.store(PLAYBACK_MODE_DOWNLOAD_FILE);
    char target[256] = {};
    const int notMade = MakeUnfinishedFile(byTimeInFile, byTimeInFile ? 0 : int(sizeof target));
    if (notMade >= 0)
        return RefuseStart(kStartNoFile, notMade);
    // The stall is counted from the start: a download that never gets a byte fails too.
    m_nLastData.store(Now());
    int handle = 0;
    if (!byTimeInFile) {
        Utf8ToAnsi(m_strUnfinishedPath.toUtf8().constData(), target);
        handle = sdk->DownLoadByRecordFile(device.LoginHandle, request.channel, &file, target,
                                           &CPlaybackSession::PositionCallback, this);
    } else {
        handle = sdk->PlaybackByTime(device.LoginHandle, request.channel, unsigned(fileStart),
                                     unsigned(fileEnd), &CPlaybackSession::PositionCallback,
                                     &CPlaybackSession::DataCallback, this, 0);
    }
    if (handle == 0)
        return DownloadNotStarted(sdk->LastStartFailure());
    m_nHandle.store(handle);
    StartWatchdog();
    return handle;
}

int CPlaybackSession::StartTime(bool download, const TIME_PLAY_INFO &request)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    m_nStartFailure.store(-1);
    m_bDownload.store(download);
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(request.deviceId, &device))
        return -1;
    m_nMode.store(PLAYBACK_MODE_TIME);
    m_nDevice.store(request.deviceId);
    m_nChannel.store(request.channel);
    m_nSessionId.store(request.sessionId);
    m_nFactory.store(device.DevFac);
    CNetSdk *sdk = Sdk(device.DevFac);
    if (!sdk)
        return 0;

    if (download) {
        m_nMode.store(PLAYBACK_MODE_DOWNLOAD_TIME);
        const int notMade = MakeUnfinishedFile(true, 0);
        if (notMade >= 0)
            return RefuseStart(kStartNoFile, notMade);
        m_nLastData.store(Now());
        const int handle =
            sdk->PlaybackByTime(device.LoginHandle, request.channel, unsigned(request.spanStart),
                                unsigned(request.spanEnd), &CPlaybackSession::PositionCallback,
                                &CPlaybackSession::DataCallback, this, 0);
        if (handle == 0)
            return DownloadNotStarted(sdk->LastStartFailure());
        m_nHandle.store(handle);
        StartWatchdog();
        return handle;
    }

    CDecodeChannel *channel =
        OpenWindowChannel(request.wndIndex, request.wndKey, request.wndHandle);
    if (!channel)
        return 0;
    m_nWndIndex.store(request.wndIndex);
    m_nSpanStart.store(request.spanStart);
    m_nSpanEnd.store(request.spanEnd);
    const int handle = sdk->PlaybackByTime(
        device.LoginHandle, request.channel, unsigned(request.playStart), unsigned(request.spanEnd),
        &CPlaybackSession::PositionCallback, &CPlaybackSession::DataCallback, this, 0);
    if (handle == 0) {
        CloseWindowChannel(channel);
        Reset();
        return 0;
    }
    qCDebug(lcDevice) << "playback by time" << device.LoginHandle << request.channel
                      << request.spanStart << request.spanEnd << "window" << request.wndIndex
                      << "session" << request.sessionId;
    m_nHandle.store(handle);
    StartWatchdog();
    return handle;
}

bool CPlaybackSession::Stop()
{
    const int handle = m_nHandle.load();
    CNetSdk *sdk = Sdk(m_nFactory.load());
    if (handle != 0 && sdk) {
        qCDebug(lcDevice) << "stop playback" << handle;
        StopWatchdog();
        const int mode = m_nMode.load();
        if (mode == PLAYBACK_MODE_DOWNLOAD_FILE && !m_bByTimeInFile.load()) {
            sdk->StopDownLoad(handle, 0, 0);
        } else {
            // A playback, and a download of a time span: both were started as a playback.
            sdk->StopPlayback(handle, 0, 0);
        }
        if (m_bDownload.load()) {
            // The transfer is over (the adapter writes no more, and its completion, had it come,
            // has given the file its name): one that did not end complete leaves nothing.
            if (m_nDownloadEnd.load() != DOWNLOAD_COMPLETE)
                RemoveUnfinishedFile();
            CloseDownloadFile();
        } else {
            CloseWindowChannel(DecodeChannel());
        }
    }
    Reset();
    return true;
}

void CPlaybackSession::StartAnswered()
{
    m_bStartAnswered.store(true);
    if (m_bDownload.load())
        TellDownloadEnd();
}

void CPlaybackSession::DeviceLost()
{
    if (m_nHandle.load() != 0 && m_bDownload.load())
        DownloadFailed(DOWNLOAD_FAILURE_BROKEN, "its device was lost");
}

bool CPlaybackSession::Pause()
{
    qCDebug(lcDevice) << "pause playback, window" << m_nWndIndex.load();
    const int handle = m_nHandle.load();
    CNetSdk *sdk = Sdk(m_nFactory.load());
    if (handle == 0 || !sdk)
        return false;
    const bool pause = !m_bPaused.load();
    bool result = sdk->PausePlayback(handle, 0, 0, pause);
    if (!result) {
        qCDebug(lcDevice) << "the adapter refused to pause" << handle;
        return false;
    }
    m_bPaused.store(pause);
    if (!pause) {
        // The quiet time of the pause is not a stall or an end.
        m_nLastData.store(Now());
    }
    if (!m_bDownload.load()) {
        if (CDecodeChannel *channel = DecodeChannel()) {
            result = channel->PlayPause(0, pause);
            if (!result)
                qCDebug(lcDevice) << "pause error, window" << m_nWndIndex.load();
        }
    }
    return result;
}

bool CPlaybackSession::SeekFile(int position, const Series_Play_Info_t &request, bool restart)
{
    if (m_nHandle.load() == 0 || !restart)
        return false;
    const bool byTimeInFile = m_bByTimeInFile.load();
    Stop();
    return StartFile(false, request, byTimeInFile, position) > 0;
}

bool CPlaybackSession::SeekTime(int, const TIME_PLAY_INFO &request, bool restart)
{
    if (m_nHandle.load() == 0 || !restart)
        return false;
    Stop();
    return StartTime(false, request) > 0;
}

bool CPlaybackSession::SetSpeed(int direction, int level)
{
    const int handle = m_nHandle.load();
    CNetSdk *sdk = Sdk(m_nFactory.load());
    return handle != 0 && sdk && sdk->PlaybackControl(handle, direction, level, 0, 0);
}

bool CPlaybackSession::SetDecodePassword(int kind, const char *password, QWidget *windowA,
                                         WId windowB)
{
    CDecodeChannel *channel = DecodeChannel();
    if (!channel || !channel->IsOpened())
        return false;
    // Window B alone leaves the channel; both: A joins it.
    if (!windowA)
        channel->RemoveWnd(reinterpret_cast<QWidget *>(windowB), 0);
    else
        channel->AddWnd(windowA, windowB);

    PLAYAPI_DECODE_MODE_PARAM mode{};
    mode.mode = kind == 2 ? 1 : kind == 3 ? 2 : 0;
    channel->SetParam(0, PLAYAPI_PARAM_DECODE_MODE, &mode);
    if (password)
        channel->SetDecodePassword(password);
    return true;
}

// ---- callbacks ----------------------------------------------------------------------------------

void CPlaybackSession::PositionCallback(int, int total, int current, void *user)
{
    auto *session = static_cast<CPlaybackSession *>(user);
    if (!session)
        return;
    if (session->m_bDownload.load()) {
        session->DownloadPosition(total, current);
        return;
    }
    // A playback whose connection ended has had all it will get: it ends once the window has
    // shown what it holds (a playback of a file has no span whose end would end it).
    if (current == OVREL_POS_BROKEN) {
        qCInfo(lcDevice) << "playback of session" << session->m_nSessionId.load()
                         << "cut short: its connection ended";
        session->m_bSentAll.store(true);
        return;
    }
    session->m_nLastData.store(Now());
    session->m_nTotal.store(total);
    session->m_nCurrent.store(current);
    if (current == OVREL_POS_FINISHED && session->Buffered() > 0) {
        // The device has sent it all, ahead of the pictures: the window still has them to show.
        session->m_nCurrent.store(total);
        session->m_bSentAll.store(true);
        qCDebug(lcDevice) << "playback sent, the decode channel still shows" << session->Buffered()
                          << "bytes";
        return;
    }
    if (current != OVREL_POS_FINISHED)
        return;
    // The adapter's completion.
    qCDebug(lcDevice) << "playback complete, size" << total;
    session->m_nCurrent.store(total);
    session->m_nLastData.store(0);
    session->ReportEnd();
}

void CPlaybackSession::DownloadPosition(int total, int current)
{
    m_nLastData.store(Now());
    m_nTotal.store(total);
    if (current <= OVREL_POS_WRITE_FAILED) {
        DownloadNotWritten(OVREL_POS_WRITE_FAILED - current);
        return;
    }
    if (current == OVREL_POS_BROKEN) {
        qCWarning(lcDevice).noquote()
            << QStringLiteral("download cut short at %1 of %2 bytes: its connection ended")
                   .arg(m_nCurrent.load())
                   .arg(total);
        DownloadFailed(DOWNLOAD_FAILURE_BROKEN, "its connection ended before it was complete");
        return;
    }
    if (current == OVREL_POS_FINISHED) {
        qCDebug(lcDevice) << "download complete, size" << total;
        m_nCurrent.store(total);
        DownloadComplete();
        return;
    }
    m_nCurrent.store(current);
    if (total <= 0)
        return;
    if (m_nDownloadEnd.load() == DOWNLOAD_RUNNING)
        Report(PLAYBACK_EVENT_PROGRESS, PerMille(current, total));
}

void CPlaybackSession::DownloadComplete()
{
    int running = DOWNLOAD_RUNNING;
    if (!m_nDownloadEnd.compare_exchange_strong(running, DOWNLOAD_COMPLETING))
        return;
    int error = 0;
    if (!CloseDownloadFile(&error)) {
        qCWarning(lcDevice).noquote()
            << QStringLiteral("a download could not be written whole: %1 writing %2; it counts "
                              "as failed")
                   .arg(qt_error_string(error), m_strUnfinishedPath);
        m_nFailure.store(WriteFailure(error));
        m_nDownloadEnd.store(DOWNLOAD_FAILED);
        TellDownloadEnd();
        return;
    }
    // Only now does the file take its final name, and never over a file that came there
    // meanwhile.
    if (RenameWithoutReplacing(m_strUnfinishedPath, m_strSavePath)) {
        m_nDownloadEnd.store(DOWNLOAD_COMPLETE);
    } else {
        qCWarning(lcDevice) << "a complete download could not take its name" << m_strSavePath
                            << "(a file is there, or the rename failed): it counts as failed";
        m_nFailure.store(DOWNLOAD_FAILURE_OTHER);
        m_nDownloadEnd.store(DOWNLOAD_FAILED);
    }
    TellDownloadEnd();
}

void CPlaybackSession::DownloadFailed(int reason, const char *why)
{
    // Only the end that wins the switch says why: a failure that comes while a completion is
    // under way (a stall, the device lost) must not put its reason over the one the completion
    // finds closing the file. The reason is there before the end is: whoever tells the end
    // finds it.
    int running = DOWNLOAD_RUNNING;
    if (!m_nDownloadEnd.compare_exchange_strong(running, DOWNLOAD_COMPLETING))
        return;
    m_nFailure.store(reason);
    m_nDownloadEnd.store(DOWNLOAD_FAILED);
    qCInfo(lcDevice) << "download of session" << m_nSessionId.load() << "failed:" << why;
    TellDownloadEnd();
}

void CPlaybackSession::DownloadNotWritten(int error)
{
    if (m_nDownloadEnd.load() != DOWNLOAD_RUNNING)
        return;
    // A download of a file counts bytes; one of a time span the adapter's playback position.
    const QString unit = m_nMode.load() == PLAYBACK_MODE_DOWNLOAD_FILE && !m_bByTimeInFile.load()
                             ? QStringLiteral(" bytes")
                             : QString();
    qCWarning(lcDevice).noquote()
        << QStringLiteral("download of session %1 stopped at %2 of %3%4: %5 writing %6")
               .arg(m_nSessionId.load())
               .arg(m_nCurrent.load())
               .arg(m_nTotal.load())
               .arg(unit,
                    error != 0 ? qt_error_string(error)
                               : QStringLiteral("its file was not written"),
                    m_strUnfinishedPath);
    DownloadFailed(WriteFailure(error), "its file could not be written");
}

void CPlaybackSession::TellDownloadEnd()
{
    // A transfer may end before the model has answered its start: the end follows the answer.
    if (!m_bStartAnswered.load())
        return;
    const int end = m_nDownloadEnd.load();
    if (end != DOWNLOAD_COMPLETE && end != DOWNLOAD_FAILED)
        return;
    if (m_bDownloadEndTold.exchange(true))
        return;
    if (end == DOWNLOAD_COMPLETE) {
        m_bEndReported.store(true);
        Report(PLAYBACK_EVENT_PROGRESS, kPlaybackEndValue);
    } else {
        const int reason = m_nFailure.load();
        Report(PLAYBACK_EVENT_FAILED, reason < 0 ? DOWNLOAD_FAILURE_OTHER : reason);
    }
}

int CPlaybackSession::DataCallback(int, int dataType, const char *data, int length, void *user)
{
    auto *session = static_cast<CPlaybackSession *>(user);
    if (!session || !data || length <= 0)
        return 0;
    session->m_nLastData.store(Now());
    if (session->m_bDownload.load()) {
        // A download of a time span: the stream's blocks make up the file. Bare talk audio
        // (types 4 and 5) is no part of a recording. Either way the block is taken (1): the
        // adapter offers a block again that was not.
        if (dataType < 0 || dataType > 3)
            return 1;
        const int error = session->WriteBlock(data, size_t(length));
        // A block that did not reach the file (a full disk, say) leaves a hole no later block
        // fills.
        if (error >= 0)
            session->DownloadNotWritten(error);
        return 1;
    }
    CDecodeChannel *channel = session->DecodeChannel();
    if (channel && channel->IsOpened())
        return channel->InputData(0, data, length, dataType) ? 1 : 0;
    return 0;
}

int CPlaybackSession::WriteBlock(const char *data, size_t length)
{
    QMutexLocker lock(&m_fileMutex);
    if (m_nFd < 0 || m_nWriteError != 0)
        return -1;
    while (length > 0) {
        const ssize_t k = ::write(m_nFd, data, length);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            m_nWriteError = k < 0 && errno != 0 ? errno : EIO;
            return m_nWriteError;
        }
        data += k;
        length -= size_t(k);
    }
    return -1;
}

// ---- watchdog -----------------------------------------------------------------------------------

int CPlaybackSession::EndValue() const
{
    if (m_nMode.load() == PLAYBACK_MODE_TIME)
        return int(m_nSpanEnd.load());
    return kPlaybackEndValue;
}

void CPlaybackSession::Report(int event, int value)
{
    if (m_pListener)
        m_pListener->OnPlaybackEvent(event, this, value);
}

void CPlaybackSession::ReportEnd()
{
    if (m_bEndReported.exchange(true))
        return;
    Report(PLAYBACK_EVENT_PROGRESS, EndValue());
}

qint64 CPlaybackSession::OsdTime() const
{
    CDecodeChannel *channel = DecodeChannel();
    if (!channel || !channel->IsOpened())
        return 0;
    PLAYAPI_OSD_TIME t{};
    int length = 0;
    if (!channel->QueryInfo(0, PLAYAPI_QUERY_OSD_TIME, reinterpret_cast<char *>(&t), int(sizeof t),
                            &length))
        return 0;
    if (t.year <= 1970 || t.month == 0 || t.day == 0)
        return 0;
    const QDateTime local(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
    return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

int CPlaybackSession::Buffered() const
{
    CDecodeChannel *channel = DecodeChannel();
    return channel && channel->IsOpened() ? channel->GetSourceBufferRemain(0) : 0;
}

bool CPlaybackSession::DrainedAfterEnd(qint64 now)
{
    if (!m_bSentAll.load())
        return false;
    if (Buffered() > 0) {
        m_nDrainedSince.store(0);
        return false;
    }
    // The last pictures taken from the buffer are shown in the second after.
    if (m_nDrainedSince.load() == 0) {
        m_nDrainedSince.store(now);
        return false;
    }
    return now - m_nDrainedSince.load() >= 1;
}

bool CPlaybackSession::PlaybackProgress(qint64 now, int *value, bool *end)
{
    const qint64 start = m_nSpanStart.load();
    const qint64 spanEnd = m_nSpanEnd.load();
    if (start == 0 || spanEnd == 0 || start >= spanEnd)
        return false;
    const qint64 t = OsdTime();
    if (t == 0)
        return false;
    const qint64 lastData = m_nLastData.load();
    // Data the decode channel still holds is no quiet time: it was sent ahead of the pictures.
    const qint64 quiet = Buffered() > 0 ? 0 : now - lastData;
    const bool ended = t >= spanEnd ||
                       (t + kEndNearSeconds >= spanEnd && quiet > kEndQuietNearSeconds) ||
                       quiet > kEndQuietSeconds;
    *end = ended;
    if (m_nMode.load() == PLAYBACK_MODE_TIME)
        *value = int(ended ? spanEnd : t);
    else
        *value = ended ? kPlaybackEndValue
                       : (t <= start ? 0 : qMin(PerMille(t - start, spanEnd - start), 999));
    return true;
}

bool CPlaybackSession::WatchdogPass()
{
    if (m_nHandle.load() == 0 || !m_pListener)
        return false;
    const qint64 now = Now();
    if (now - m_nLastReport.load() < kReportSeconds)
        return false;

    const qint64 lastData = m_nLastData.load();
    if (m_bDownload.load()) {
        // A download is complete only when the adapter says so; one whose device stays connected
        // but sends nothing more (less than it announced, or nothing at all) fails.
        if (m_nDownloadEnd.load() == DOWNLOAD_RUNNING && lastData != 0 &&
            now - lastData >= kStallSeconds)
            DownloadFailed(DOWNLOAD_FAILURE_BROKEN, "nothing came for 30 s");
        return false;
    }
    if (m_bPaused.load() || m_bEndReported.load())
        return false;
    if (DrainedAfterEnd(now)) {
        m_nLastReport.store(now);
        ReportEnd();
        return true;
    }
    int value = 0;
    bool end = false;
    if (!PlaybackProgress(now, &value, &end))
        return false;
    m_nLastReport.store(now);
    if (end)
        ReportEnd();
    else
        Report(PLAYBACK_EVENT_PROGRESS, value);
    return true;
}
