#include "OrbekRecorder.h"

#include "OrbekCamera.h"
#include "OrbekDevice.h"
#include "OrbekLog.h"
#include "app/Clock.h"
#include "app/GlobalFunc.h"
#include "app/IndexedPath.h"
#include "app/NewFileName.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "media/PlaySdk.h"
#include "store/AlarmLinkConfig.h"
#include "store/StoreText.h"
#include "store/SystemSettings.h"
#include "store/UserNames.h"
#include "store/XMLDeviceInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Time recordings in the record index (the local search's "normal" recordings).
const int kTimeRecordType = 3;
// A file that holds no more than its header is no recording.
const qint64 kMinRecordingBytes = 1024;
// Alarm recordings whose alarm type has no video record type of its own.
const int kAlarmRecordType = 1;
// The System page's record format that writes AVI files (the other writes block files).
const int kAviFormat = 1;
const int kPlayPorts = PLAYAPI_MAX_PORT;
const int kVideoChannel = 2;
// States of the channels in one device message.
const int kMessageChannels = 32;

// The recorders alive, so that an adapter callback that comes late never reaches a gone one.
std::mutex g_liveLock;
std::set<const void *> g_live;

const char *AlarmName(int type)
{
    static const char *const names[] = {"alarm input", "motion", "tamper", "video loss"};
    return type >= 0 && type < kAlarmLinkTypes ? names[type] : "alarm";
}

QString CameraText(const ORBEK_CAMERA &camera)
{
    return QStringLiteral("device %1 %2").arg(camera.devId).arg(camera.name);
}

qint64 DefaultFreeSpace(const QString &folder)
{
    QStorageInfo disk(folder);
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

// The mount point of the disk that holds path, or of the nearest folder along it that exists (a
// record folder may not have been made yet); empty when none can be told.
QString DiskOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QString();
        info = QFileInfo(parent);
    }
    const QStorageInfo disk(info.absoluteFilePath());
    return disk.isValid() ? disk.rootPath() : QString();
}

bool DefaultSameDisk(const QString &a, const QString &b)
{
    const QString disk = DiskOf(a);
    return !disk.isEmpty() && disk == DiskOf(b);
}

// On a disk of its own the folder is kept from filling up to the last MiB: the floor below
// which the client itself stops recording or makes room.
const qint64 kOwnDiskMinFreeBytes = 1024 * 1024;

bool IsDirectlyInside(const QString &path, const QString &folder)
{
    const QFileInfo file(path);
    return !file.fileName().isEmpty() &&
           QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

COrbekRecorder::COrbekRecorder(COrbekLog *log, QObject *parent)
    : QObject(parent), m_pLog(log), m_freeSpace(DefaultFreeSpace), m_sameDisk(DefaultSameDisk)
{
    // Queued signals rather than posted lambdas: Qt copies a signal's arguments itself, where a
    // lambda's captures would be written on the adapter's thread and read on this one with only
    // the event queue's lock, invisible to the race checker, between them.
    connect(this, &COrbekRecorder::sig_DeviceMessage, this, &COrbekRecorder::OnDeviceMessage,
            Qt::QueuedConnection);
    connect(this, &COrbekRecorder::sig_Disconnected, this, &COrbekRecorder::OnDisconnected,
            Qt::QueuedConnection);
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.insert(this);
}

COrbekRecorder::~COrbekRecorder()
{
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        g_live.erase(this);
    }
    StopAll(QString());
    m_cameras.clear();
    m_devices.clear();
    m_index.Close();
}

int COrbekRecorder::OpenFiles() const
{
    return int(std::count_if(m_cameras.begin(), m_cameras.end(),
                             [](const auto &c) { return c->HasFile(); }));
}

COrbekDevice *COrbekRecorder::DeviceOf(long id) const
{
    for (const auto &d : m_devices)
        if (d->Id() == id)
            return d.get();
    return nullptr;
}

COrbekDevice *COrbekRecorder::DeviceOfLogin(int loginHandle) const
{
    for (const auto &d : m_devices)
        if (loginHandle != 0 && d->LoginHandle() == loginHandle)
            return d.get();
    return nullptr;
}

COrbekCamera *COrbekRecorder::CameraOf(long devId, int channelNo) const
{
    for (const auto &c : m_cameras)
        if (c->Camera().devId == devId && c->Camera().channelNo == channelNo)
            return c.get();
    return nullptr;
}

void COrbekRecorder::LoadAlarmLinks(const QString &userFolder)
{
    m_links = std::make_unique<CAlarmLinkConfig>();
    const QString path = userFolder + QStringLiteral("/alarmlink.xml");
    if (!QFileInfo::exists(path))
        return;
    const int result = m_links->LoadFile(path.toUtf8().constData());
    if (result != 0)
        m_pLog->Write(QStringLiteral("alarmlink.xml: not read in full (%1)").arg(result));
}

void COrbekRecorder::MessageCallback(int loginHandle, int type, const char *states, int length,
                                     void *user)
{
    if (!states || length <= 0)
        return;
    const QByteArray copy(states, std::min(length, kMessageChannels));
    std::lock_guard<std::mutex> lock(g_liveLock);
    if (!g_live.count(user))
        return;
    emit static_cast<COrbekRecorder *>(user)->sig_DeviceMessage(loginHandle, type, copy);
}

void COrbekRecorder::DisconnectCallback(int loginHandle, int, int, void *user)
{
    std::lock_guard<std::mutex> lock(g_liveLock);
    if (!g_live.count(user))
        return;
    emit static_cast<COrbekRecorder *>(user)->sig_Disconnected(loginHandle);
}

void COrbekRecorder::OnDisconnected(int loginHandle)
{
    COrbekDevice *device = DeviceOfLogin(loginHandle);
    if (!device)
        return;
    CloseDevice(device, QStringLiteral("the connection was lost; logging in again"));
    Update();
}

void COrbekRecorder::OnDeviceMessage(int loginHandle, int type, const QByteArray &states)
{
    COrbekDevice *device = DeviceOfLogin(loginHandle);
    if (!device || !m_links || type < 0 || type >= kAlarmLinkTypes)
        return;
    const qint64 now = Clock().NowSecsSinceEpoch();
    bool begun = false;
    // A message holds the state of every channel: each channel it shows in alarm is reported.
    for (int channel = 0; channel < states.size(); ++channel) {
        if (states.at(channel) == 0)
            continue;
        // An alarm input's source is of channel kind 1.
        const CAlarmLinkEntry *entry = m_links->FindEntry(
            uint32_t(device->Id()), int16_t(channel), int16_t(type == ALARM_LINK_SENSOR ? 1 : 0));
        const CAlarmLinkPolicy *policy = entry ? entry->GetPolicy(int16_t(type)) : nullptr;
        COrbekCamera *camera = CameraOf(device->Id(), channel);
        if (!policy || policy->AlarmRecord == 0 || !camera)
            continue;
        int recordType = kAlarmRecordType;
        AlarmTypeToRecordType(type, recordType, false);
        const qint64 until = now + std::max<int>(policy->TimeAfter, 1);
        const qint64 before = camera->AlarmUntil();
        const bool fresh = camera->ExtendAlarm(now, until, recordType);
        begun = begun || fresh;
        if (fresh) {
            // An alarm that begins tries writing again: the camera's own file after a failure,
            // and, after a write refused for room, every file.
            if (StateOf(camera) == CameraState::Held)
                MoveCamera(camera, CameraState::Trying,
                           QStringLiteral("%1: an alarm of it begins: trying to write again")
                               .arg(CameraText(camera->Camera())),
                           now, Clock().MonotonicMSecs());
            if (m_folder == FolderState::Refused)
                m_bTryNow = true;
        }
        QString wait;
        if (m_folder == FolderState::ShortOfRoom)
            wait = QStringLiteral(" once there is room again");
        else if (m_folder == FolderState::Refused)
            wait = QStringLiteral(" once a write into the folder succeeds again");
        else if (m_folder == FolderState::DiskGone)
            wait = QStringLiteral(" once the folder is back on its disk");
        else if (StateOf(camera) == CameraState::Held)
            wait = QStringLiteral(" once writing is tried again (%1 seconds after it failed)")
                       .arg(kWriteRetrySeconds);
        if (fresh || camera->AlarmUntil() != before)
            m_pLog->Write(QStringLiteral("%1: %2 alarm%3; recording for %4 seconds%5")
                              .arg(CameraText(camera->Camera()),
                                   QString::fromLatin1(AlarmName(type)),
                                   fresh ? QString() : QStringLiteral(" again"))
                              .arg(until - now)
                              .arg(wait));
    }
    if (begun)
        Update();
}

bool COrbekRecorder::Wants(const COrbekCamera &camera, qint64 now) const
{
    return camera.AlarmUntil() > now || (camera.IsPlanned() && m_bOn);
}

void COrbekRecorder::EndAlarms(qint64 now)
{
    for (const auto &camera : m_cameras) {
        if (camera->AlarmUntil() == 0 || camera->AlarmUntil() > now)
            continue;
        camera->EndAlarm();
        if (camera->HasFile() && camera->FileType() != kTimeRecordType) {
            ORBEK_FILE done;
            camera->StopFile(now, &done);
            Finish(done, *camera);
        }
    }
}

void COrbekRecorder::CloseCamera(COrbekCamera *camera, qint64 now)
{
    ORBEK_FILE done;
    camera->Close(now, &done);
    if (!done.path.isEmpty())
        Finish(done, *camera);
}

void COrbekRecorder::SetPlan(const COrbekSchedule &schedule, const QString &userFolder)
{
    StopAll(QString());
    m_cameras.clear();
    m_openFailures.clear();
    m_pathTooLong.clear();
    m_passwordWaits.clear();
    m_passwordTold.clear();
    m_openTicks.clear();
    m_devices.clear();
    m_loginFailed.clear();
    m_records.clear();
    m_alarmDevices.clear();
    // The folder's state outlives the plan (the disk is the same; it is looked at again at once),
    // and so does what the client was told of it; a write refused for want of room is tried
    // again now. The cameras' write states stay with the cameras that stay in the plan.
    m_stop.held.clear();
    if (m_folder == FolderState::Refused)
        m_bTryNow = true;
    const QString previousFolder = m_strFolder;

    SYSTEM_SETTINGS settings;
    LoadSystemSettings(settings, userFolder, GlobalUserDirectory());
    m_strFolder = settings.storage.backupRecordPath;
    // The System page's free-space limit belongs to the manual recordings' disk (the page
    // measures that disk for it, and the client's clean-up keeps it there). Timed recordings on
    // that disk leave it to them; on a disk of its own a limit sized for another disk could not
    // be met, and the folder is kept from the last MiB only.
    const bool sharesManualDisk =
        m_sameDisk && m_sameDisk(m_strFolder, settings.storage.manualRecordPath);
    m_nMinFreeBytes = sharesManualDisk
                          ? qint64(std::max(settings.storage.minFreeSpaceMB, 1)) * 1024 * 1024
                          : kOwnDiskMinFreeBytes;
    m_nFormat = settings.storage.recordFormat == 0 ? 0 : kAviFormat;
    const qint64 now = Clock().NowSecsSinceEpoch();
    const qint64 tick = Clock().MonotonicMSecs();
    if (m_strFolder != previousFolder) {
        // Another folder: its disk is learnt afresh. A stop of the old folder's is over (the
        // new folder is looked at at once); the client keeps what it was told of the old one.
        if (m_folder != FolderState::Recording)
            MoveFolder(FolderState::Recording,
                       QStringLiteral("the record folder is now %1").arg(m_strFolder), now, tick);
        m_bDiskKnown = false;
        m_goneTold.clear();
    }
    if (m_bDiskKnown) {
        // The disk is known: the folder is made again only on it, never under it.
        LookAtDisk(now, tick);
    } else {
        // Made when it does not yet exist, as the plan is read.
        QDir().mkpath(m_strFolder);
        LookAtDisk(now, tick);
    }
    m_nPacketSecs = schedule.FileMinutes() * 60;
    m_bCover = schedule.Cover();
    m_pLog->Write(
        QStringLiteral(
            "record folder %1, a new file every %2 minutes, at least %3 MiB kept free (%4)")
            .arg(m_strFolder)
            .arg(m_nPacketSecs / 60)
            .arg(m_nMinFreeBytes / (1024 * 1024))
            .arg(sharesManualDisk ? QStringLiteral("the free-space limit of the manual "
                                                   "recordings' disk, which it shares")
                                  : QStringLiteral("a disk of its own")));

    // The channels recorded on alarm: the sources whose policy of some alarm type records.
    LoadAlarmLinks(userFolder);
    QList<ORBEK_CAMERA> alarmCameras;
    for (CAlarmLinkEntry *entry = m_links->GetFirstEntry(); entry;
         entry = m_links->GetNextEntry()) {
        bool records = false;
        for (int type = 0; type < kAlarmLinkTypes; ++type) {
            const CAlarmLinkPolicy *policy = entry->GetPolicy(int16_t(type));
            records = records || (policy && policy->AlarmRecord != 0);
        }
        if (!records)
            continue;
        ORBEK_CAMERA camera;
        camera.devId = int(entry->GetDevID());
        camera.channelNo = entry->GetChannel();
        camera.channelType = kVideoChannel;
        camera.name = QStringLiteral("Channel%1").arg(camera.channelNo);
        alarmCameras << camera;
    }

    OpenIndex();
    // Every user's devices are the administrator's records (another user's list holds their ids).
    XMLDeviceInfo list;
    list.SetFullRecords(true);
    const QString listPath =
        GlobalUserDirectory() + QLatin1Char('/') + AdminUserName() + QStringLiteral("/data.xml");
    if (list.LoadFile(listPath.toUtf8().constData()) == 0) {
        DEVICE_INFO device;
        for (int r = list.GetFirstDevice(&device); r == 0; r = list.GetNextDevice(&device)) {
            m_records.emplace(device.ID, static_cast<const DEVICE_INFO_FIELDS &>(device));
            device.Clear();
        }
    }
    RecoverLeftFiles();
    // The write states of cameras no longer recorded go with them.
    for (auto it = m_writes.begin(); it != m_writes.end();) {
        const bool kept =
            std::any_of(schedule.Cameras().begin(), schedule.Cameras().end(),
                        [&](const ORBEK_CAMERA &c) {
                            return CameraKey(c.devId, c.channelNo) == it->first;
                        }) ||
            std::any_of(alarmCameras.begin(), alarmCameras.end(), [&](const ORBEK_CAMERA &c) {
                return CameraKey(c.devId, c.channelNo) == it->first;
            });
        it = kept ? std::next(it) : m_writes.erase(it);
    }

    if (schedule.Cameras().isEmpty() && alarmCameras.isEmpty())
        return;
    if (!m_bSdkLoaded) {
        CSdkManager::GetInstance()->LoadLibraries();
        m_bSdkLoaded = true;
    }
    CSdkManager *sdk = CSdkManager::GetInstance();
    // The recorder takes the alarms and lost connections of the devices it logs in to.
    for (const auto &info : sdk->GetNetSdkInfos()) {
        if (CNetSdk *net = sdk->GetNetSdk(info.first)) {
            net->SetMessageCallback(MESSAGE_CALLBACK_DEVICE_MESSAGE,
                                    reinterpret_cast<void *>(&COrbekRecorder::MessageCallback),
                                    this);
            net->SetMessageCallback(MESSAGE_CALLBACK_DISCONNECT,
                                    reinterpret_cast<void *>(&COrbekRecorder::DisconnectCallback),
                                    this);
        }
    }
    auto addCamera = [&](const ORBEK_CAMERA &camera, bool planned) {
        const QString text = CameraText(camera);
        if (COrbekCamera *known = CameraOf(camera.devId, camera.channelNo)) {
            // One stream per channel, whether the plan or an alarm wants it.
            known->SetPlanned(known->IsPlanned() || planned);
            if (!planned)
                m_alarmDevices.insert(camera.devId);
            return;
        }
        if (camera.channelType != kVideoChannel) {
            m_pLog->Write(QStringLiteral("%1: not a video channel; not recorded").arg(text));
            return;
        }
        const auto record = m_records.find(camera.devId);
        if (record == m_records.end()) {
            m_pLog->Write(
                QStringLiteral("%1: the device is not in the user's device list; not recorded")
                    .arg(text));
            return;
        }
        const int fac = record->second.DevFac;
        const int decodeFac = sdk->GetDecodeFac(fac);
        if (!sdk->GetNetSdk(fac) || !sdk->GetPlaySdk(decodeFac >= 0 ? decodeFac : fac)) {
            m_pLog->Write(
                QStringLiteral("%1: no device or play library for factory %2; not recorded")
                    .arg(text)
                    .arg(fac));
            return;
        }
        if (int(m_cameras.size()) >= kPlayPorts) {
            m_pLog->Write(QStringLiteral("%1: every play port is taken; not recorded").arg(text));
            return;
        }
        if (!DeviceOf(camera.devId))
            m_devices.push_back(std::make_unique<COrbekDevice>(
                record->second, sdk->GetNetSdk(fac), [this](COrbekDevice *d) { LoginDone(d); }));
        m_cameras.push_back(std::make_unique<COrbekCamera>(camera, int(m_cameras.size())));
        m_cameras.back()->SetPlanned(planned);
        if (!planned) {
            m_alarmDevices.insert(camera.devId);
            m_pLog->Write(QStringLiteral("%1: recorded on alarm").arg(text));
        }
    };
    for (const ORBEK_CAMERA &camera : schedule.Cameras())
        addCamera(camera, true);
    for (const ORBEK_CAMERA &camera : alarmCameras)
        addCamera(camera, false);
}

void COrbekRecorder::Run(bool on)
{
    m_bOn = on;
    Update();
}

void COrbekRecorder::Notify(BackupNotice notice)
{
    BackupNoticeInfo info;
    info.notice = notice;
    Notify(info);
}

void COrbekRecorder::Notify(BackupNotice notice, const COrbekCamera *camera)
{
    BackupNoticeInfo info;
    info.notice = notice;
    if (camera) {
        info.deviceId = camera->Camera().devId;
        info.channel = camera->Camera().channelNo;
    }
    if (BackupNoticeDetail::NamesFolder(notice))
        info.folder = QFileInfo(m_strFolder).absoluteFilePath();
    Notify(info);
}

void COrbekRecorder::Notify(const BackupNoticeInfo &notice)
{
    if (m_notice)
        m_notice(notice);
}

COrbekRecorder::CameraKey COrbekRecorder::KeyOf(const COrbekCamera *camera)
{
    return CameraKey(camera->Camera().devId, camera->Camera().channelNo);
}

COrbekRecorder::CameraState COrbekRecorder::StateOf(const COrbekCamera *camera) const
{
    const auto it = m_writes.find(KeyOf(camera));
    return it == m_writes.end() ? CameraState::Recording : it->second.state;
}

void COrbekRecorder::CheckWrites(qint64 now, qint64 tick)
{
    for (const auto &camera : m_cameras) {
        if (!camera->HasFile())
            continue;
        const QString path = camera->FilePath();
        int error = camera->WriteError();
        if (error == 0 && m_writeFailure)
            error = m_writeFailure(path);
        if (error == 0) {
            // A file that grows past its header has taken writes: a camera trying again writes.
            if (StateOf(camera.get()) == CameraState::Trying &&
                camera->FileBytes() > kMinRecordingBytes)
                MoveCamera(camera.get(), CameraState::Recording,
                           QStringLiteral("%1: %2 grows: writing works again")
                               .arg(CameraText(camera->Camera()), path),
                           now, tick);
            continue;
        }
        const QString what = QStringLiteral("%1: writing %2 failed (%3)")
                                 .arg(CameraText(camera->Camera()), path, qt_error_string(error));
        if (error == ENOSPC || error == EDQUOT) {
            // Every file ends: each keeps what was written before and is indexed as any other.
            Refused(tick);
            MoveFolder(FolderState::Refused, what, now, tick);
            return;
        }
        MoveCamera(camera.get(), CameraState::Held, what, now, tick);
    }
}

void COrbekRecorder::Refused(qint64 tick)
{
    m_nRefusals = std::min(m_nRefusals + 1, 30);
    m_nLastRefusalTick = tick;
    // 1, 2, 4, ... seconds, up to kRoomRetrySeconds, while the tries are refused.
    const qint64 wait = std::min<qint64>(
        qint64(kFirstRoomRetrySeconds) << std::min(m_nRefusals - 1, 10), kRoomRetrySeconds);
    m_nTryTick = tick + wait * 1000;
    m_bTryNow = false;
}

int COrbekRecorder::TryWrite()
{
    const QString path =
        m_strFolder + QStringLiteral("/.orbek-room-try-%1").arg(QCoreApplication::applicationPid());
    if (m_writeFailure) {
        if (const int error = m_writeFailure(path))
            return error;
    }
    const QByteArray name = QFile::encodeName(path);
    // A try left by a program that ended during it is the program's own.
    ::unlink(name.constData());
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    const std::vector<char> block(kRoomTryBytes, '\0');
    qint64 written = 0;
    while (written < qint64(block.size())) {
        const ssize_t n = ::write(fd, block.data() + written, block.size() - size_t(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    // Some file systems refuse only when the data goes to the disk.
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    ::unlink(name.constData());
    return error;
}

void COrbekRecorder::LookAtDisk(qint64 now, qint64 tick)
{
    if (m_strFolder.isEmpty())
        return;
    const QByteArray folder = QFile::encodeName(QDir::current().absoluteFilePath(m_strFolder));
    struct stat seen = {};
    const bool there = ::stat(folder.constData(), &seen) == 0 && S_ISDIR(seen.st_mode);
    if (m_folder == FolderState::DiskGone) {
        // Back on its disk, or another disk mounted where the gone one was; never the file system
        // that was found under it.
        if (there &&
            (quint64(seen.st_dev) == m_nFolderDisk || quint64(seen.st_dev) != m_nGoneDisk)) {
            m_nFolderDisk = quint64(seen.st_dev);
            MoveFolder(FolderState::Recording,
                       QStringLiteral("%1 is back on its disk: recording into it goes on")
                           .arg(m_strFolder),
                       now, tick);
        }
        return;
    }
    if (!m_bDiskKnown) {
        if (there) {
            m_bDiskKnown = true;
            m_nFolderDisk = quint64(seen.st_dev);
        }
        return;
    }
    if (there && quint64(seen.st_dev) == m_nFolderDisk)
        return;
    if (!there) {
        // The nearest folder above it that is there tells whether its disk is: a folder removed
        // from a disk that is still there is made again; one whose disk went is not made on
        // whatever lies under it.
        QString above = QString::fromLocal8Bit(folder);
        struct stat parent = {};
        bool found = false;
        while (!found) {
            const QString up = QFileInfo(above).absolutePath();
            if (up == above)
                break;
            above = up;
            found = ::stat(QFile::encodeName(above).constData(), &parent) == 0;
        }
        if (found && quint64(parent.st_dev) == m_nFolderDisk && QDir().mkpath(m_strFolder) &&
            ::stat(folder.constData(), &seen) == 0 && quint64(seen.st_dev) == m_nFolderDisk) {
            m_pLog->Write(
                QStringLiteral("%1 was not there, its disk is: made again").arg(m_strFolder));
            return;
        }
        m_nGoneDisk = found ? quint64(parent.st_dev) : 0;
        MoveFolder(FolderState::DiskGone,
                   QStringLiteral("%1 is not there and neither is its disk: recording into it "
                                  "stops until the folder is back on its disk")
                       .arg(m_strFolder),
                   now, tick);
        return;
    }
    m_nGoneDisk = quint64(seen.st_dev);
    MoveFolder(FolderState::DiskGone,
               QStringLiteral("%1 now lies on another file system than when recording into it "
                              "began (its disk gone?): recording into it stops until it is back "
                              "on its disk")
                   .arg(m_strFolder),
               now, tick);
}

void COrbekRecorder::MoveFolder(FolderState to, const QString &why, qint64 now, qint64 tick)
{
    const FolderState from = m_folder;
    if (from == to)
        return;
    const auto isStop = [](FolderState state) {
        return state == FolderState::ShortOfRoom || state == FolderState::Refused;
    };
    m_folder = to;
    // Said first, so that the log tells why before what follows from it.
    switch (to) {
    case FolderState::Recording:
        m_pLog->Write(why);
        break;
    case FolderState::ShortOfRoom:
        m_pLog->Write(why +
                      QStringLiteral(": recording stopped until there is room (the free space "
                                     "is looked at every second; recording goes on by "
                                     "itself then)"));
        break;
    case FolderState::Refused:
        m_pLog->Write(
            why + QStringLiteral(": recording stopped for want of room; it goes on by itself once "
                                 "there is room: the free space is looked at every second, and "
                                 "while it looks enough a write is tried again in %1 s (the wait "
                                 "doubles while tries are refused, up to %2 s) and when an alarm "
                                 "begins")
                      .arg((m_nTryTick - tick + 999) / 1000)
                      .arg(kRoomRetrySeconds));
        break;
    case FolderState::DiskGone:
        m_pLog->Write(why);
        break;
    }
    // Leaving Recording: every file ends, and each keeps what was written. The cameras that
    // recorded are held off by a stop for room (what ends meanwhile is cut short).
    std::set<const COrbekCamera *> recorded;
    if (from == FolderState::Recording) {
        for (const auto &camera : m_cameras) {
            if (camera->HasFile())
                recorded.insert(camera.get());
            CloseCamera(camera.get(), now);
        }
    }
    // Leaving a stop for room for Recording: recording goes on, which the client hears when it
    // was told of the stop or of a recording it cut short. For a disk gone the stop is dropped
    // unsaid: the client's box of the disk gone takes the place of its disk-space box.
    if (isStop(from) && !isStop(to)) {
        if (to == FolderState::Recording && (m_stop.told || m_stop.cutTold)) {
            m_pLog->Write(QStringLiteral("the client is told that recording goes on"));
            Notify(BACKUP_NOTICE_ROOM_AGAIN);
        }
        m_stop = RoomStop();
    }
    if (from == FolderState::ShortOfRoom && to == FolderState::Recording)
        m_nRefusals = 0; // the free space told the end, not a try
    // Leaving DiskGone: the cameras told held off by it hear that recording goes on, and the
    // files left on the disk while it was gone are looked for again.
    if (from == FolderState::DiskGone) {
        if (!m_goneTold.empty()) {
            m_pLog->Write(QStringLiteral("the client is told that recording goes on"));
            Notify(BACKUP_NOTICE_DISK_BACK, nullptr);
        }
        m_goneTold.clear();
        RecoverLeftFiles();
    }
    // Entering a stop for room: it begins unless one runs (refused, then seen short).
    if (isStop(to) && !isStop(from)) {
        m_stop = RoomStop();
        m_stop.tick = tick;
        m_stop.secs = now;
        m_stop.held = recorded;
    }
}

void COrbekRecorder::MoveCamera(COrbekCamera *camera, CameraState to, const QString &why,
                                qint64 now, qint64 tick)
{
    CameraWrites &writes = m_writes[KeyOf(camera)];
    const CameraState from = writes.state;
    if (from == to)
        return;
    writes.state = to;
    writes.since = tick;
    switch (to) {
    case CameraState::Held: {
        if (camera->HasFile()) {
            ORBEK_FILE done;
            camera->StopFile(now, &done);
            Finish(done, *camera);
        }
        // Told once: a camera whose writes keep failing is not told again every time it is
        // tried, only after a file of it has grown.
        const bool tell = from == CameraState::Recording;
        m_pLog->Write(
            QStringLiteral("%1: the file ends; a file of this camera is tried again when an alarm "
                           "of it begins, and %2 seconds after the failure while it is to "
                           "record%3")
                .arg(why)
                .arg(kWriteRetrySeconds)
                .arg(tell ? QStringLiteral("; the client is told")
                          : QStringLiteral("; not told again before a file of it grows")));
        if (tell)
            Notify(BACKUP_NOTICE_WRITE_FAILED, camera);
        break;
    }
    case CameraState::Trying:
        m_pLog->Write(why);
        break;
    case CameraState::Recording:
        // Only a camera trying again comes here: its failure was told, and so is its end.
        m_pLog->Write(why + QStringLiteral("; the client is told"));
        Notify(BACKUP_NOTICE_WRITES_AGAIN, camera);
        m_writes.erase(KeyOf(camera));
        break;
    }
}

void COrbekRecorder::WatchFolder(qint64 now, qint64 tick, bool wanted)
{
    // Cameras held after a failure are tried again a while after it, or at once when they are
    // to record again after their time was over.
    for (const auto &camera : m_cameras) {
        const auto writes = m_writes.find(KeyOf(camera.get()));
        if (writes == m_writes.end() || writes->second.state != CameraState::Held)
            continue;
        if (!Wants(*camera, now))
            MoveCamera(camera.get(), CameraState::Trying,
                       QStringLiteral("%1: its recording time is over: a file of it is tried "
                                      "again when it is next to record")
                           .arg(CameraText(camera->Camera())),
                       now, tick);
        else if (tick - writes->second.since >= qint64(kWriteRetrySeconds) * 1000)
            MoveCamera(
                camera.get(), CameraState::Trying,
                QStringLiteral("%1: trying to write again").arg(CameraText(camera->Camera())), now,
                tick);
    }
    if (IsStoppedForSpace())
        TellCutShort(now);

    // Each state's way out.
    switch (m_folder) {
    case FolderState::Recording:
        // Tries that were refused count no more once recording has gone on for a while.
        if (m_nRefusals > 0 && tick - m_nLastRefusalTick >= qint64(kRoomRetrySeconds) * 1000)
            m_nRefusals = 0;
        break;
    case FolderState::ShortOfRoom: {
        // While something is to record, the oldest time recordings may make the room; with
        // nothing to record nothing is deleted, and the free space alone tells.
        bool wasShort = false;
        const qint64 free = wanted ? 0 : FreeBytes();
        const bool room =
            wanted ? MakeRoom(&wasShort) == ROOM_ENOUGH : free < 0 || free >= m_nMinFreeBytes;
        if (room)
            MoveFolder(FolderState::Recording,
                       wanted ? QStringLiteral("there is room again in %1: recording goes on")
                                    .arg(m_strFolder)
                              : QStringLiteral("there is room again in %1: recording goes on when "
                                               "it is next to record")
                                    .arg(m_strFolder),
                       now, tick);
        break;
    }
    case FolderState::Refused: {
        const qint64 free = FreeBytes();
        if (free >= 0 && free < m_nMinFreeBytes) {
            MoveFolder(FolderState::ShortOfRoom,
                       QStringLiteral("the disk of %1 now has less than %2 MiB free")
                           .arg(m_strFolder)
                           .arg(m_nMinFreeBytes / (1024 * 1024)),
                       now, tick);
            break;
        }
        if (!m_bTryNow && tick < m_nTryTick)
            break;
        const int error = TryWrite();
        if (error == ENOSPC || error == EDQUOT) {
            Refused(tick);
            m_pLog->Write(QStringLiteral("a write into %1 is still refused for want of room (%2): "
                                         "tried again in %3 s")
                              .arg(m_strFolder, qt_error_string(error))
                              .arg((m_nTryTick - tick + 999) / 1000));
            break;
        }
        // Written, or refused for another cause, which the files will meet and tell.
        MoveFolder(FolderState::Recording,
                   error == 0
                       ? QStringLiteral("a write into %1 succeeds again: recording goes on")
                             .arg(m_strFolder)
                       : QStringLiteral("a write into %1 is no longer refused for want of room "
                                        "(%2): recording goes on")
                             .arg(m_strFolder, qt_error_string(error)),
                   now, tick);
        break;
    }
    case FolderState::DiskGone:
        break; // LookAtDisk watches it
    }

    // While a stop for room lasts: what is to record meanwhile is held off, and the stop is told
    // once it has lasted while something is held off.
    if (IsStoppedForSpace()) {
        for (const auto &camera : m_cameras) {
            const COrbekDevice *device = DeviceOf(camera->Camera().devId);
            if (Wants(*camera, now) && device && device->IsLoggedIn())
                m_stop.held.insert(camera.get());
        }
        // Told while something is held off by it: with nothing to record, nothing is lost.
        if (!m_stop.told && wanted && tick - m_stop.tick >= qint64(kSpaceGraceSeconds) * 1000) {
            m_stop.told = true;
            m_pLog->Write(QStringLiteral("recording has stayed stopped for want of room for %1 "
                                         "seconds: the client is told")
                              .arg(kSpaceGraceSeconds));
            Notify(BACKUP_NOTICE_NO_SPACE);
        }
    }
    // While the disk is gone: every camera it holds off is told, once, with the folder.
    if (m_folder == FolderState::DiskGone) {
        for (const auto &camera : m_cameras) {
            if (!Wants(*camera, now) || !m_goneTold.insert(KeyOf(camera.get())).second)
                continue;
            m_pLog->Write(QStringLiteral("%1: not recorded while %2 is not on its disk; the client "
                                         "is told")
                              .arg(CameraText(camera->Camera()), m_strFolder));
            Notify(BACKUP_NOTICE_DISK_GONE, camera.get());
        }
    }
}

void COrbekRecorder::TellCutShort(qint64 now)
{
    for (auto held = m_stop.held.begin(); held != m_stop.held.end();) {
        const COrbekCamera *camera = *held;
        if (Wants(*camera, now)) {
            ++held;
            continue;
        }
        held = m_stop.held.erase(held);
        // It missed no more than its last moment: it ran its time.
        if (now - m_stop.secs < kCutShortSeconds) {
            m_pLog->Write(QStringLiteral("%1: its recording time is over %2 s after "
                                         "recording stopped for want of room: not cut short")
                              .arg(CameraText(camera->Camera()))
                              .arg(now - m_stop.secs));
            continue;
        }
        // Once the stop itself was told, the operator knows that nothing records.
        m_pLog->Write(QStringLiteral("%1: its recording time is over while recording is stopped "
                                     "for want of room: cut short%2")
                          .arg(CameraText(camera->Camera()),
                               m_stop.told ? QString() : QStringLiteral("; the client is told")));
        if (m_stop.told)
            continue;
        m_stop.cutTold = true;
        Notify(BACKUP_NOTICE_CUT_SHORT, camera);
    }
}

void COrbekRecorder::StopAll(const QString &why)
{
    for (const auto &device : m_devices)
        CloseDevice(device.get(), why);
}

void COrbekRecorder::CloseDevice(COrbekDevice *device, const QString &why)
{
    const qint64 now = Clock().NowSecsSinceEpoch();
    for (const auto &camera : m_cameras) {
        if (camera->Camera().devId != device->Id())
            continue;
        ORBEK_FILE done;
        camera->Close(now, &done);
        if (!done.path.isEmpty())
            Finish(done, *camera);
    }
    if (device->IsLoggedIn()) {
        device->Logout();
        if (!why.isEmpty())
            m_pLog->Write(QStringLiteral("device %1 (%2): %3")
                              .arg(device->Id())
                              .arg(device->DisplayName(), why));
    }
}

void COrbekRecorder::Update()
{
    const qint64 now = Clock().NowSecsSinceEpoch();
    const qint64 tick = Clock().MonotonicMSecs();
    if (!m_cameras.empty())
        LookAtDisk(now, tick);
    CheckWrites(now, tick);
    EndAlarms(now);
    const bool wanted = std::any_of(m_cameras.begin(), m_cameras.end(),
                                    [&](const auto &c) { return Wants(*c, now); });
    WatchFolder(now, tick, wanted);
    if (!wanted && m_alarmDevices.empty()) {
        // A login that ended after recording was switched off is undone at once.
        StopAll(QString());
        return;
    }
    bool record = wanted && m_folder == FolderState::Recording;
    if (record) {
        bool wasShort = false;
        const Room room = MakeRoom(&wasShort);
        if (room != ROOM_ENOUGH) {
            MoveFolder(FolderState::ShortOfRoom,
                       QStringLiteral("the disk of %1 has less than %2 MiB free and %3")
                           .arg(m_strFolder)
                           .arg(m_nMinFreeBytes / (1024 * 1024))
                           .arg(room == ROOM_OVERWRITE_OFF
                                    ? QStringLiteral("overwriting is off")
                                    : QStringLiteral("deleting its time recordings would not "
                                                     "make that room")),
                       now, tick);
            record = false;
        }
    }

    for (const auto &device : m_devices) {
        COrbekDevice *d = device.get();
        bool needed = m_alarmDevices.count(d->Id()) > 0;
        for (const auto &camera : m_cameras) {
            if (camera->Camera().devId != d->Id())
                continue;
            if (record && Wants(*camera, now))
                needed = true;
            else if (camera->IsOpen())
                CloseCamera(camera.get(), now);
        }
        if (!needed) {
            CloseDevice(d, QString());
            continue;
        }
        if (d->IsLoggedIn()) {
            for (const auto &camera : m_cameras) {
                if (camera->Camera().devId == d->Id() && camera->IsOpen() &&
                    camera->MSecsSinceData() > qint64(kQuietSeconds) * 1000) {
                    CloseDevice(d, QStringLiteral("no stream data for %1 seconds; logging in again")
                                       .arg(kQuietSeconds));
                    break;
                }
            }
        }
        if (!d->IsLoggedIn()) {
            if (!d->IsLoggingIn() &&
                (!d->LastLoginFailed() || tick - d->LastFailure() >= qint64(kRetrySeconds) * 1000))
                d->Login();
            continue;
        }
        if (record)
            OpenCameras(d, now);
    }
    if (!record)
        return;

    for (const auto &camera : m_cameras) {
        if (!camera->IsOpen() || AviWaitsForPassword(camera.get(), now, tick))
            continue;
        COrbekDevice *device = DeviceOf(camera->Camera().devId);
        // While an alarm time runs the channel's file is an alarm recording, else a time one.
        const int type = camera->AlarmUntil() > now ? camera->AlarmRecordType() : kTimeRecordType;
        if (camera->HasFile() &&
            (camera->FileType() != type || now - camera->FileStart() >= m_nPacketSecs)) {
            ORBEK_FILE done;
            camera->StopFile(now, &done);
            Finish(done, *camera);
        }
        if (!camera->HasFile() && StateOf(camera.get()) != CameraState::Held)
            BeginFile(camera.get(), device, now, type);
    }
}

void COrbekRecorder::LoginDone(COrbekDevice *device)
{
    // Said once when a device cannot be reached and once when it can again.
    bool &failed = m_loginFailed[device->Id()];
    if (device->LastLoginFailed() && !failed)
        m_pLog->Write(QStringLiteral("device %1 (%2): login failed; trying again every %3 seconds")
                          .arg(device->Id())
                          .arg(device->DisplayName())
                          .arg(kRetrySeconds));
    else if (!device->LastLoginFailed())
        m_pLog->Write(QStringLiteral("device %1 (%2): logged in")
                          .arg(device->Id())
                          .arg(device->DisplayName()));
    failed = device->LastLoginFailed();
    Update();
}

void COrbekRecorder::OpenCameras(COrbekDevice *device, qint64 now)
{
    CSdkManager *sdk = CSdkManager::GetInstance();
    const int decodeFac = sdk->GetDecodeFac(device->Factory());
    CPlaySdk *play = sdk->GetPlaySdk(decodeFac >= 0 ? decodeFac : device->Factory());
    const qint64 tick = Clock().MonotonicMSecs();
    for (const auto &camera : m_cameras) {
        if (camera->Camera().devId != device->Id() || camera->IsOpen() || !Wants(*camera, now))
            continue;
        const auto failed = m_openFailures.find(camera.get());
        if (failed != m_openFailures.end() && tick - failed->second < qint64(kRetrySeconds) * 1000)
            continue;
        int error = 0;
        if (camera->Open(device->Net(), play, device->LoginHandle(), &error)) {
            m_openFailures.erase(camera.get());
            m_openTicks[camera.get()] = tick;
            m_pLog->Write(QStringLiteral("%1: stream open").arg(CameraText(camera->Camera())));
        } else {
            if (failed == m_openFailures.end())
                m_pLog->Write(
                    QStringLiteral(
                        "%1: the stream cannot be opened (%2); trying again every %3 seconds")
                        .arg(CameraText(camera->Camera()))
                        .arg(error)
                        .arg(kRetrySeconds));
            m_openFailures[camera.get()] = tick;
        }
    }
}

bool COrbekRecorder::AviWaitsForPassword(COrbekCamera *camera, qint64 now, qint64 tick)
{
    // A block file takes what the camera sends, the password's verifier with it; an AVI file
    // cannot keep the verifier and gets no frame of a stream that waits.
    if (m_nFormat != kAviFormat)
        return false;
    const QString text = CameraText(camera->Camera());
    if (!camera->StreamLocked()) {
        if (!m_passwordWaits.count(camera))
            return false;
        // The header of a stream opened again tells whether it still waits: until it has had
        // the time to come, no file is begun only to be removed.
        const auto opened = m_openTicks.find(camera);
        if (opened != m_openTicks.end() && tick - opened->second < qint64(kHeaderSeconds) * 1000)
            return true;
        m_passwordWaits.erase(camera);
        m_pLog->Write(
            QStringLiteral("%1: the stream no longer waits for its decode password: recording "
                           "AVI files again")
                .arg(text));
        return false;
    }
    if (camera->HasFile()) {
        ORBEK_FILE done;
        camera->StopFile(now, &done);
        Finish(done, *camera);
    }
    if (m_passwordWaits.insert(camera).second)
        m_pLog->Write(QStringLiteral("%1: the stream waits for its decode password, which an AVI "
                                     "file cannot keep: no AVI file is begun while it waits")
                          .arg(text));
    if (m_passwordTold.insert(camera).second) {
        BackupNoticeInfo notice;
        notice.notice = BACKUP_NOTICE_STREAM_LOCKED;
        notice.deviceId = camera->Camera().devId;
        notice.channel = camera->Camera().channelNo;
        Notify(notice);
    }
    return true;
}

QString COrbekRecorder::NewFilePath(const COrbekCamera &camera, const COrbekDevice &device,
                                    qint64 now) const
{
    const QString stem =
        QStringLiteral("%1_%2_%3_%4")
            .arg(device.Factory(), 2, 10, QLatin1Char('0'))
            .arg(SafeFileNamePart(device.DisplayName()))
            .arg(camera.Camera().channelNo + 1)
            .arg(QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString suffix = m_nFormat == 1 ? QStringLiteral(".avi") : QStringLiteral(".h264");
    return m_strFolder + QLatin1Char('/') + stem + suffix;
}

bool COrbekRecorder::BeginFile(COrbekCamera *camera, COrbekDevice *device, qint64 now,
                               int recordType)
{
    if (!device)
        return false;
    const QString planned = NewFilePath(*camera, *device, now);
    if (!IsDirectlyInside(planned, m_strFolder))
        return false;
    // A file whose whole path the record index cannot hold would never be listed: none is made
    // (and the log says so once, not at every pass).
    const auto tooLong = [&](const QString &path) {
        if (m_pathTooLong.insert(camera).second)
            m_pLog->Write(QStringLiteral("%1: not recording into %2: the path is longer than the "
                                         "record index holds (%3 bytes)")
                              .arg(CameraText(camera->Camera()), path)
                              .arg(kIndexedPathMaxBytes));
        return false;
    };
    if (!FitsIndexedPath(planned))
        return tooLong(planned);
    // The name is taken by making the file: two files of one camera within a second (a pause
    // and a resume), or a file of the client's or of a camera of the same name in a shared
    // folder, go on to "_2", "_3", ...
    FileIdentity file;
    errno = 0;
    const QString path = ReserveNewFileName(planned, &file);
    int error = errno;
    if (!path.isEmpty() && !FitsIndexedPath(path)) {
        RemoveFileIfSame(path, file);
        return tooLong(path);
    }
    m_pathTooLong.erase(camera);
    if (!path.isEmpty()) {
        // In the journal before its first byte: a program that ends without finishing the file
        // leaves it indexed at its next start.
        ORBEK_JOURNAL_ENTRY entry;
        entry.deviceId = camera->Camera().devId;
        entry.channel = camera->Camera().channelNo;
        entry.recordType = recordType;
        entry.start = now;
        entry.identity = file;
        entry.path = QFileInfo(path).absoluteFilePath();
        if (!m_journal.Add(entry))
            m_pLog->Write(QStringLiteral("%1: the journal of files being written cannot be "
                                         "written; were the program to end unasked, %2 would "
                                         "not be indexed at its next start")
                              .arg(m_journal.Path(), path));
        errno = 0;
        if (camera->StartFile(path, file, now, m_nFormat, recordType))
            error = 0;
        else
            error = errno;
    }
    if (path.isEmpty() || error != 0 || !camera->HasFile()) {
        RemoveFileIfSame(path, file);
        if (!path.isEmpty())
            m_journal.Remove(QFileInfo(path).absoluteFilePath());
        // A file that cannot be made is a failed write (a folder that cannot be written to), or
        // one refused for want of room, unless the folder's disk has gone this moment.
        if (error == 0)
            error = EIO;
        const qint64 tick = Clock().MonotonicMSecs();
        LookAtDisk(now, tick);
        if (m_folder != FolderState::Recording)
            return false;
        const QString what = QStringLiteral("%1: cannot create %2 (%3)")
                                 .arg(CameraText(camera->Camera()), path.isEmpty() ? planned : path,
                                      qt_error_string(error));
        if (error == ENOSPC || error == EDQUOT) {
            Refused(tick);
            MoveFolder(FolderState::Refused, what, now, tick);
        } else {
            MoveCamera(camera, CameraState::Held, what, now, tick);
        }
        return false;
    }
    m_pLog->Write(
        QStringLiteral("%1: recording into %2%3")
            .arg(CameraText(camera->Camera()), path,
                 recordType == kTimeRecordType ? QString() : QStringLiteral(" (alarm recording)")));
    return true;
}

void COrbekRecorder::Finish(const ORBEK_FILE &file, const COrbekCamera &camera)
{
    const QString path = QFileInfo(file.path).absoluteFilePath();
    // What the file holds is seen through the program's handle: its path may lead elsewhere by
    // now (its disk gone), and a file not found is not an empty one.
    const bool atPath = file.identity.IsValid() && FileIdentityOf(file.path) == file.identity;
    const qint64 size = file.size >= 0 ? file.size : (atPath ? QFileInfo(file.path).size() : -1);
    if (size >= 0 && size <= kMinRecordingBytes) {
        if (atPath && RemoveFileIfSame(file.path, file.identity))
            m_pLog->Write(QStringLiteral("%1: nothing was recorded into %2; file removed")
                              .arg(CameraText(camera.Camera()), file.path));
        else
            m_pLog->Write(QStringLiteral("%1: nothing was recorded into %2, which is not found at "
                                         "its path (its disk gone?): nothing is lost")
                              .arg(CameraText(camera.Camera()), file.path));
        m_journal.Remove(path);
        return;
    }
    if (size < 0) {
        // Neither seen through its handle nor found: kept in the journal, looked for again.
        m_pLog->Write(QStringLiteral("%1: %2 is not found at its path and what it holds cannot be "
                                     "seen (its disk gone?): it is indexed once it is found again")
                          .arg(CameraText(camera.Camera()), file.path));
        return;
    }
    const bool indexed = Index(camera.Camera().devId, camera.Camera().channelNo, file.recordType,
                               file.start, file.end, file.path, size);
    if (indexed)
        m_journal.Remove(path);
    m_pLog->Write(QStringLiteral("%1: finished %2 (%3 KiB, %4 to %5)%6%7")
                      .arg(CameraText(camera.Camera()), file.path)
                      .arg(size / 1024)
                      .arg(QDateTime::fromSecsSinceEpoch(file.start).toString(Qt::ISODate),
                           QDateTime::fromSecsSinceEpoch(file.end).toString(Qt::ISODate),
                           indexed ? QString() : QStringLiteral("; not indexed"),
                           atPath ? QString()
                                  : QStringLiteral("; it is not found at its path (its disk "
                                                   "gone?): it keeps its row and plays once its "
                                                   "disk is back")));
}

bool COrbekRecorder::Index(long deviceId, int channel, int recordType, qint64 start, qint64 end,
                           const QString &path, qint64 size)
{
    RECORD_FILE_INFO record;
    std::memset(&record, 0, sizeof record);
    record.deviceId = int32_t(deviceId);
    record.localFlag = 1;
    record.recordType = uint8_t(recordType);
    record.channel = uint8_t(channel);
    record.startTime = uint32_t(start);
    record.endTime = uint32_t(end);
    StoreSetText(record.fileName, path.toUtf8().constData());
    const auto dev = m_records.find(deviceId);
    if (dev != m_records.end())
        std::memcpy(record.address, dev->second.Adress,
                    std::min(sizeof record.address, sizeof dev->second.Adress));
    record.fileSize = int32_t(size / 1024);
    return m_index.InsertRecord(record);
}

void COrbekRecorder::OpenIndex()
{
    if (!m_index.IsOpen()) {
        if (m_index.OpenFile(GlobalUserDirectory() + QStringLiteral("/StoryageInfo.db")))
            m_index.CreateTable(RECORD_TABLE_TIME);
        else
            m_pLog->Write(QStringLiteral(
                "the record index cannot be opened; files are recorded but not indexed"));
    }
    if (!m_journal.IsOpen())
        m_journal.Open(GlobalUserDirectory() + QStringLiteral("/OrbekFiles.journal"));
}

void COrbekRecorder::RecoverLeftFiles()
{
    if (!m_index.IsOpen() || !m_journal.IsOpen())
        return;
    const QList<ORBEK_JOURNAL_ENTRY> left = m_journal.Entries();
    for (const ORBEK_JOURNAL_ENTRY &entry : left) {
        // Files this program is writing now are its own business.
        const bool open = std::any_of(m_cameras.begin(), m_cameras.end(), [&](const auto &c) {
            return c->HasFile() && QFileInfo(c->FilePath()).absoluteFilePath() == entry.path;
        });
        if (open)
            continue;
        const QString camera =
            QStringLiteral("device %1 channel %2").arg(entry.deviceId).arg(entry.channel + 1);
        const int rows = m_index.CountByFilePath(entry.path, RECORD_TABLE_TIME);
        if (rows < 0)
            return; // the index cannot tell: looked at again later
        if (rows > 0) {
            m_journal.Remove(entry.path);
            continue;
        }
        const QByteArray name = QFile::encodeName(entry.path);
        struct stat seen = {};
        if (::lstat(name.constData(), &seen) == 0 &&
            quint64(seen.st_dev) == entry.identity.device &&
            quint64(seen.st_ino) == entry.identity.inode && S_ISREG(seen.st_mode)) {
            if (seen.st_size <= kMinRecordingBytes) {
                RemoveFileIfSame(entry.path, entry.identity);
                m_pLog->Write(QStringLiteral("%1: %2, left by a program that ended while writing "
                                             "it, holds nothing; file removed")
                                  .arg(camera, entry.path));
                m_journal.Remove(entry.path);
                continue;
            }
            // Its end is its last write.
            const qint64 end = std::max<qint64>(entry.start, qint64(seen.st_mtime));
            const bool indexed = Index(entry.deviceId, entry.channel, entry.recordType, entry.start,
                                       end, entry.path, qint64(seen.st_size));
            m_pLog->Write(QStringLiteral("%1: %2, left by a program that ended while writing it "
                                         "(%3 KiB, %4 to %5), %6")
                              .arg(camera, entry.path)
                              .arg(qint64(seen.st_size) / 1024)
                              .arg(QDateTime::fromSecsSinceEpoch(entry.start).toString(Qt::ISODate),
                                   QDateTime::fromSecsSinceEpoch(end).toString(Qt::ISODate),
                                   indexed ? QStringLiteral("is indexed")
                                           : QStringLiteral("cannot be indexed")));
            if (indexed)
                m_journal.Remove(entry.path);
            continue;
        }
        // Not there: when its folder is there on the file's own disk, the file is gone for good
        // (removed by someone); otherwise its disk may only be away, and it is looked for again.
        struct stat folder = {};
        const QByteArray folderName = QFile::encodeName(QFileInfo(entry.path).absolutePath());
        if (::stat(folderName.constData(), &folder) == 0 &&
            quint64(folder.st_dev) == entry.identity.device) {
            m_pLog->Write(QStringLiteral("%1: %2, left by a program that ended while writing it, "
                                         "is no longer there")
                              .arg(camera, entry.path));
            m_journal.Remove(entry.path);
        } else {
            m_pLog->Write(QStringLiteral("%1: %2, left by a program that ended while writing it, "
                                         "is not found (its disk away?): looked for again when "
                                         "the plan is next read and when a disk comes back")
                              .arg(camera, entry.path));
        }
    }
}

qint64 COrbekRecorder::FreeBytes() const
{
    return m_freeSpace ? m_freeSpace(m_strFolder) : -1;
}

COrbekRecorder::Room COrbekRecorder::MakeRoom(bool *wasShort)
{
    qint64 free = FreeBytes();
    *wasShort = free >= 0 && free < m_nMinFreeBytes;
    if (!*wasShort)
        return ROOM_ENOUGH;
    if (!m_bCover)
        return ROOM_OVERWRITE_OFF;
    std::vector<RECORD_FILE_INFO> rows;
    m_index.QueryByDrive(GetDriveName(m_strFolder + QLatin1Char('/')), &rows, 100000,
                         RECORD_TABLE_TIME);
    // Only the program's own time recordings are ever overwritten.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const RECORD_FILE_INFO &r) {
                                  return r.recordType != kTimeRecordType ||
                                         !IsDirectlyInside(CStorageInfoDb::FilePathOf(r),
                                                           m_strFolder);
                              }),
               rows.end());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RECORD_FILE_INFO &a, const RECORD_FILE_INFO &b) {
                         return a.startTime < b.startTime;
                     });
    // Recordings are given up only for room they can make: when deleting all of them would not
    // bring the disk back to the limit, recording would stop all the same.
    qint64 deletable = 0;
    for (const RECORD_FILE_INFO &r : rows) {
        const QFileInfo info(CStorageInfoDb::FilePathOf(r));
        if (info.isFile() && !info.isSymLink())
            deletable += info.size();
    }
    if (free + deletable < m_nMinFreeBytes)
        return ROOM_NOT_ENOUGH;
    for (const RECORD_FILE_INFO &r : rows) {
        const QString path = CStorageInfoDb::FilePathOf(r);
        const QFileInfo info(path);
        // A file that is not there may only be away (its disk unplugged, an empty mount point in
        // its place): deleting its row would lose it for good once it is back, and frees nothing.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!QFile::remove(path)) {
            m_pLog->Write(QStringLiteral("disk full: %1 cannot be removed").arg(path));
            continue;
        }
        m_index.DeleteByFilePath(path, RECORD_TABLE_TIME);
        m_pLog->Write(QStringLiteral("disk full: removed the oldest recording %1").arg(path));
        free = FreeBytes();
        if (free < 0 || free >= m_nMinFreeBytes)
            return ROOM_ENOUGH;
    }
    return ROOM_NOT_ENOUGH;
}
