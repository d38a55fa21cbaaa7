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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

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
            // and, after a write refused for room that the free space cannot tell the end of,
            // every file.
            m_writeHolds.erase(camera);
            if (m_bRefusedForRoom)
                m_bAlarmSinceRefusal = true;
        }
        QString wait;
        if (m_bStoppedForSpace && !m_bRefusedForRoom)
            wait = QStringLiteral(" once there is room again");
        else if (m_bStoppedForSpace && !fresh)
            wait = QStringLiteral(" once writing is tried again (when an alarm begins, or %1 "
                                  "seconds after the refusal)")
                       .arg(kRoomRetrySeconds);
        else if (m_writeHolds.count(camera))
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
    // A stop for room outlives the plan (the disk is the same; it is looked at again at once),
    // and so does what the client was told of it. Writing refused for want of room while the
    // disk showed room is tried again now; failed writes of the cameras are forgotten with them.
    m_heldForRoom.clear();
    m_writeHolds.clear();
    m_writeFailTold.clear();
    if (m_bRefusedForRoom)
        m_bAlarmSinceRefusal = true;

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
    if (!m_index.IsOpen()) {
        if (m_index.OpenFile(GlobalUserDirectory() + QStringLiteral("/StoryageInfo.db")))
            m_index.CreateTable(RECORD_TABLE_TIME);
        else
            m_pLog->Write(QStringLiteral(
                "the record index cannot be opened; files are recorded but not indexed"));
    }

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

void COrbekRecorder::Notify(const BackupNoticeInfo &notice)
{
    if (m_notice)
        m_notice(notice);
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
            // A file that grows past its header has taken writes: the disk takes them again.
            const bool trial = m_bSpaceStop && !m_bStoppedForSpace;
            if ((trial || m_writeFailTold.count(camera.get())) &&
                QFileInfo(path).size() > kMinRecordingBytes) {
                if (m_writeFailTold.erase(camera.get()))
                    m_pLog->Write(QStringLiteral("%1: %2 grows: writing works again")
                                      .arg(CameraText(camera->Camera()), path));
                if (trial)
                    EndSpaceStop(QStringLiteral("%1 grows: there is room again in %2: recording "
                                                "goes on")
                                     .arg(path, m_strFolder));
            }
            continue;
        }
        const QString what = QStringLiteral("%1: writing %2 failed (%3)")
                                 .arg(CameraText(camera->Camera()), path, qt_error_string(error));
        if (error == ENOSPC || error == EDQUOT) {
            // Every file ends: the file keeps what was written before and is indexed as any
            // other.
            StopForSpace(what, true, now, tick);
            return;
        }
        WriteFailed(camera.get(), what, now, tick);
    }
}

void COrbekRecorder::WriteFailed(COrbekCamera *camera, const QString &what, qint64 now, qint64 tick)
{
    if (camera->HasFile()) {
        ORBEK_FILE done;
        camera->StopFile(now, &done);
        Finish(done, *camera);
    }
    m_writeHolds[camera] = tick;
    // Told once: a camera whose writes keep failing is not told again every time it is tried,
    // only after a file of it has grown.
    const bool tell = m_writeFailTold.insert(camera).second;
    m_pLog->Write(QStringLiteral("%1: the file ends; a file of this camera is tried again when an "
                                 "alarm of it begins, and %2 seconds after the failure while it "
                                 "is to record%3")
                      .arg(what)
                      .arg(kWriteRetrySeconds)
                      .arg(tell ? QStringLiteral("; the client is told")
                                : QStringLiteral("; not told again before a file of it grows")));
    if (!tell)
        return;
    BackupNoticeInfo notice;
    notice.notice = BACKUP_NOTICE_WRITE_FAILED;
    notice.deviceId = camera->Camera().devId;
    notice.channel = camera->Camera().channelNo;
    notice.folder = QFileInfo(m_strFolder).absoluteFilePath();
    Notify(notice);
}

bool COrbekRecorder::HeldAfterFailure(const COrbekCamera *camera, qint64 tick)
{
    const auto hold = m_writeHolds.find(camera);
    if (hold == m_writeHolds.end())
        return false;
    if (tick - hold->second < qint64(kWriteRetrySeconds) * 1000)
        return true;
    m_writeHolds.erase(hold);
    m_pLog->Write(QStringLiteral("%1: trying to write again").arg(CameraText(camera->Camera())));
    return false;
}

void COrbekRecorder::StopForSpace(const QString &why, bool refused, qint64 now, qint64 tick)
{
    if (refused) {
        m_bRefusedForRoom = true;
        m_nRefusedTick = tick;
        m_bAlarmSinceRefusal = false;
    }
    if (m_bStoppedForSpace)
        return;
    // A trial after a refused write that is refused again goes on with the stop it belonged to.
    if (!m_bSpaceStop) {
        m_bSpaceStop = true;
        m_nSpaceStopTick = tick;
    }
    m_bStoppedForSpace = true;
    for (const auto &camera : m_cameras) {
        if (camera->HasFile())
            m_heldForRoom.insert(camera.get());
        CloseCamera(camera.get(), now);
    }
    m_pLog->Write(
        refused
            ? QStringLiteral("%1: recording stopped for want of room; it goes on by itself once "
                             "there is room: the free space is looked at every second, and "
                             "while it looks enough writing is tried again when an alarm "
                             "begins and %2 seconds after the refusal")
                  .arg(why)
                  .arg(kRoomRetrySeconds)
            : QStringLiteral("%1: recording stopped until there is room (the free space is "
                             "looked at every second; recording goes on by itself then)")
                  .arg(why));
}

void COrbekRecorder::EndSpaceStop(const QString &why)
{
    m_bSpaceStop = false;
    m_bStoppedForSpace = false;
    m_bRefusedForRoom = false;
    m_bAlarmSinceRefusal = false;
    m_heldForRoom.clear();
    m_pLog->Write(why);
    // The client was told that recording stopped for room: it learns that it goes on.
    if (m_bSpaceTold || m_bSpaceCutTold) {
        m_bSpaceTold = false;
        m_bSpaceCutTold = false;
        Notify(BACKUP_NOTICE_ROOM_AGAIN);
    }
}

void COrbekRecorder::TellCutShort(qint64 now)
{
    for (auto held = m_heldForRoom.begin(); held != m_heldForRoom.end();) {
        const COrbekCamera *camera = *held;
        if (Wants(*camera, now)) {
            ++held;
            continue;
        }
        held = m_heldForRoom.erase(held);
        // Once the stop itself was told, the operator knows that nothing records.
        m_pLog->Write(QStringLiteral("%1: its recording time is over while recording is stopped "
                                     "for want of room: cut short%2")
                          .arg(CameraText(camera->Camera()),
                               m_bSpaceTold ? QString() : QStringLiteral("; the client is told")));
        if (m_bSpaceTold)
            continue;
        m_bSpaceCutTold = true;
        BackupNoticeInfo notice;
        notice.notice = BACKUP_NOTICE_CUT_SHORT;
        notice.deviceId = camera->Camera().devId;
        notice.channel = camera->Camera().channelNo;
        Notify(notice);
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
    CheckWrites(now, tick);
    EndAlarms(now);
    if (m_bStoppedForSpace)
        TellCutShort(now);
    // A camera whose recording is over is tried at once when it is to record again.
    for (auto hold = m_writeHolds.begin(); hold != m_writeHolds.end();)
        hold = Wants(*hold->first, now) ? std::next(hold) : m_writeHolds.erase(hold);
    const bool wanted = std::any_of(m_cameras.begin(), m_cameras.end(),
                                    [&](const auto &c) { return Wants(*c, now); });
    // With nothing to record (an alarm time over, a section ended) a stop for room still ends as
    // soon as the disk has room: the operator's disk-space box must not stay up until the next
    // alarm. Nothing is deleted for it meanwhile, and a refusal the free space does not show
    // waits for the next try.
    if (!wanted && m_bStoppedForSpace && !m_bRefusedForRoom) {
        const qint64 free = FreeBytes();
        if (free < 0 || free >= m_nMinFreeBytes)
            EndSpaceStop(QStringLiteral("there is room again in %1: recording goes on when it is "
                                        "next to record")
                             .arg(m_strFolder));
    }
    if (!wanted && m_alarmDevices.empty()) {
        // A login that ended after recording was switched off is undone at once.
        StopAll(QString());
        return;
    }
    bool record = wanted;
    if (record) {
        bool wasShort = false;
        const Room room = MakeRoom(&wasShort);
        // The disk was seen short: its free space tells when the stop ends, whatever began it.
        if (wasShort)
            m_bRefusedForRoom = false;
        if (room != ROOM_ENOUGH) {
            StopForSpace(
                QStringLiteral("the disk of %1 has less than %2 MiB free and %3")
                    .arg(m_strFolder)
                    .arg(m_nMinFreeBytes / (1024 * 1024))
                    .arg(room == ROOM_OVERWRITE_OFF
                             ? QStringLiteral("overwriting is off")
                             : QStringLiteral("deleting its time recordings would not make that "
                                              "room")),
                false, now, tick);
        } else if (m_bStoppedForSpace && !m_bRefusedForRoom) {
            EndSpaceStop(
                QStringLiteral("there is room again in %1: recording goes on").arg(m_strFolder));
        } else if (m_bStoppedForSpace &&
                   (m_bAlarmSinceRefusal ||
                    tick - m_nRefusedTick >= qint64(kRoomRetrySeconds) * 1000)) {
            // The free space cannot tell the end of a refusal it does not show (a quota): a try
            // does. The stop is over once a file grows; a refusal stops recording again.
            m_bStoppedForSpace = false;
            m_bRefusedForRoom = false;
            m_bAlarmSinceRefusal = false;
            m_heldForRoom.clear();
            m_pLog->Write(QStringLiteral("writes into %1 were refused for want of room while its "
                                         "disk shows room: trying to record again")
                              .arg(m_strFolder));
        }
        if (m_bStoppedForSpace) {
            record = false;
            // What is to record meanwhile is held off; what ends so is cut short.
            for (const auto &camera : m_cameras) {
                const COrbekDevice *device = DeviceOf(camera->Camera().devId);
                if (Wants(*camera, now) && device && device->IsLoggedIn())
                    m_heldForRoom.insert(camera.get());
            }
            // The client's clean-up or an overwrite often makes room a moment later: a prompt
            // that recording stopped would then stay on screen, untrue. The stop is told once it
            // lasts.
            if (!m_bSpaceTold && tick - m_nSpaceStopTick >= qint64(kSpaceGraceSeconds) * 1000) {
                m_bSpaceTold = true;
                m_pLog->Write(QStringLiteral("recording has stayed stopped for want of room for %1 "
                                             "seconds: the client is told")
                                  .arg(kSpaceGraceSeconds));
                Notify(BACKUP_NOTICE_NO_SPACE);
            }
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
        if (!camera->HasFile() && !HeldAfterFailure(camera.get(), tick))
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
    QDir().mkpath(m_strFolder);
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
        errno = 0;
        if (camera->StartFile(path, now, m_nFormat, recordType))
            error = 0;
        else
            error = errno;
    }
    if (path.isEmpty() || error != 0 || !camera->HasFile()) {
        RemoveFileIfSame(path, file);
        // A file that cannot be made is a failed write (a disk gone, a folder that cannot be
        // made or written to), or one refused for want of room.
        if (error == 0)
            error = EIO;
        const QString what = QStringLiteral("%1: cannot create %2 (%3)")
                                 .arg(CameraText(camera->Camera()), path.isEmpty() ? planned : path,
                                      qt_error_string(error));
        const qint64 tick = Clock().MonotonicMSecs();
        if (error == ENOSPC || error == EDQUOT)
            StopForSpace(what, true, now, tick);
        else
            WriteFailed(camera, what, now, tick);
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
    const QFileInfo info(file.path);
    if (!info.isFile() || info.size() <= kMinRecordingBytes) {
        QFile::remove(file.path);
        m_pLog->Write(QStringLiteral("%1: nothing was recorded into %2; file removed")
                          .arg(CameraText(camera.Camera()), file.path));
        return;
    }
    RECORD_FILE_INFO record;
    std::memset(&record, 0, sizeof record);
    record.deviceId = int32_t(camera.Camera().devId);
    record.localFlag = 1;
    record.recordType = uint8_t(file.recordType);
    record.channel = uint8_t(camera.Camera().channelNo);
    record.startTime = uint32_t(file.start);
    record.endTime = uint32_t(file.end);
    StoreSetText(record.fileName, file.path.toUtf8().constData());
    const auto dev = m_records.find(camera.Camera().devId);
    if (dev != m_records.end())
        std::memcpy(record.address, dev->second.Adress,
                    std::min(sizeof record.address, sizeof dev->second.Adress));
    record.fileSize = int32_t(info.size() / 1024);
    const bool indexed = m_index.InsertRecord(record);
    m_pLog->Write(QStringLiteral("%1: finished %2 (%3 KiB, %4 to %5)%6")
                      .arg(CameraText(camera.Camera()), file.path)
                      .arg(info.size() / 1024)
                      .arg(QDateTime::fromSecsSinceEpoch(file.start).toString(Qt::ISODate),
                           QDateTime::fromSecsSinceEpoch(file.end).toString(Qt::ISODate),
                           indexed ? QString() : QStringLiteral("; not indexed")));
}

qint64 COrbekRecorder::FreeBytes() const
{
    QDir().mkpath(m_strFolder);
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
