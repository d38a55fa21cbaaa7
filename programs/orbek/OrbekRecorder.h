#pragma once
// Carries out the storage plan and the alarm recording of the user's alarm linkage: while it is
// told to record, it logs in the devices of the plan's cameras, feeds each camera's live stream
// through the play library into a file of the record folder (the user's backup record path),
// begins a new file every packet time, enters every finished file in the record index as a time
// recording, and keeps the disk from filling. The folder's limit is the System page's free-space
// limit while the folder is on the disk of the manual recordings (that limit is measured against
// that disk, and keeps room there for them); on a disk of its own the folder may fill up to the
// 1 MiB below which the client stops its own recordings. Below the limit, with overwrite on (the
// plan's own flag and the System page's flag for timed recordings), it deletes the oldest time
// recordings of the folder, just as many as bring the disk back to the limit (a recording whose
// file is not there, its disk perhaps only unplugged, keeps its index row); with either flag
// off, or when deleting every time recording would not make that room, it deletes nothing,
// stops recording and says so. A camera whose device is off is retried without holding up the
// others; a device whose streams have gone quiet or whose connection was lost is logged in again.
//
// Alarm recording: the devices of every alarm source whose policy in alarmlink.xml has
// AlarmRecord set stay logged in while the program runs (paused or outside a section too), and
// take the device's alarms through the adapter's message callback. A report of such an alarm
// records the source's channel (for an alarm input, the video channel of the same number) until
// TimeAfter seconds after it; a further report while it records extends that. The files go to
// the same folder and index as the time recordings, under the alarm's record type, and are never
// overwritten to make room. A channel that the plan records at that moment is not opened twice:
// its time file ends at the alarm, the alarm file follows on the same stream, and a time file
// begins again when the alarm time is over. TimeBefore is not honoured: there is no recording of
// what came before the alarm (the plan's own file holds it when the plan records the channel).
//
// The record folder is in one of four states, moved in one place (MoveFolder), which also tells
// the operator (through the notice sink, BackupNotice.h) what entering and leaving each means:
// - Recording: files are written.
// - Short of room: the folder's disk is below its limit with nothing to delete. Every file ends
//   and nothing records; the free space is looked at every second, also while nothing is to
//   record, and recording goes on by itself as soon as the disk is back at its limit.
// - Refused: a write was refused for want of room (ENOSPC, EDQUOT) while the free space looked
//   enough (a quota, which the free space does not show, or a disk full for a moment). Every file
//   ends; a write is tried (a small file written and removed) after 1 second, then after waits
//   that double while the tries are refused, up to kRoomRetrySeconds, and at once when an alarm
//   begins, also while nothing is to record. One that succeeds ends the stop; the free space
//   seen short makes it a stop of the kind above.
// - Disk gone: the folder vanished (its disk no longer there), or another file system lies there
//   now than when recording into it began (an unplugged disk's empty mount point). Every file
//   ends and nothing is written under the folder (nor is the folder made there again); the
//   client is told at once, naming the folder and every camera held off, and recording goes on
//   by itself, told, once the folder is back on its disk. A folder removed from a disk that is
//   still there is only made again.
// A stop for room (short of room or refused, one may follow the other) is told only once it
// has lasted kSpaceGraceSeconds (the client's clean-up or the overwriting often makes room a
// moment later), and then also the room that comes back. A recording whose time is over (its
// alarm time, its section) while the stop holds it off, before the stop was told, is told as
// cut short, naming its camera, unless it missed less than kCutShortSeconds (it ran its whole
// time but for its last moment); the room that comes back after it is told too.
//
// Each camera has its own write state, moved in one place (MoveCamera):
// - Recording.
// - Held: a write failed (not for want of room: an I/O error, a file size limit, a file that
//   cannot be made): its file ends (it keeps what was written) and no file of it is begun until
//   its next alarm begins, or kWriteRetrySeconds have passed while it is to record, or it is no
//   longer to record. Told at once, with the camera and the folder; the other cameras go on.
// - Trying: a file of it is begun again. Once it grows the camera records again, which is told;
//   one that fails again holds it off again without telling it again.
//
// A finished file is seen through the program's own handle on it, so one whose path leads
// elsewhere by then (its disk gone) is never taken for an empty one: what it holds is indexed
// under its path and plays once its disk is back. Only a file seen at its path and empty is
// removed. The files being written are kept in a journal (OrbekJournal.h): what a program that
// ended without finishing them left is indexed when the plan is read next, and when a disk that
// was gone is back.
//
// The wall clock and the retry tick come from Clock() (tests move it by hand); the free space of
// the record folder, and whether it shares the manual recordings' disk, come from queries that
// tests replace, and tests may make writes fail as a quota would. Main thread only, but for the
// adapter's callbacks, which hand copies to the main thread.
#include "OrbekJournal.h"
#include "OrbekSchedule.h"
#include "app/BackupNotice.h"
#include "store/DeviceRecords.h"
#include "store/StorageInfoDb.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CAlarmLinkConfig;
class COrbekCamera;
class COrbekDevice;
class COrbekLog;
struct ORBEK_FILE;

class COrbekRecorder : public QObject
{
    Q_OBJECT
public:
    // Bytes free for the program on the disk of the folder; negative when unknown.
    using FreeSpaceQuery = std::function<qint64(const QString &folder)>;

    explicit COrbekRecorder(COrbekLog *log, QObject *parent = nullptr);
    ~COrbekRecorder() override;

    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }
    // Whether two folders (or the nearest folders along their paths that exist) are on one disk.
    using SameDiskQuery = std::function<bool(const QString &a, const QString &b)>;
    void SetSameDiskQuery(SameDiskQuery query) { m_sameDisk = std::move(query); }
    // Told when recording stops by itself (no room, a file that cannot be written), when a
    // recording ends cut short by a stop for room not yet told, when recording goes on after a
    // told stop for room, and when a camera is left out because its stream waits for its
    // password.
    using NoticeSink = std::function<void(const BackupNoticeInfo &notice)>;
    void SetNoticeSink(NoticeSink sink) { m_notice = std::move(sink); }
    // Tests: a system error number that writing the file at this path meets beside what the play
    // library reports (0 for none), as a quota would refuse writes the disk has room for.
    using WriteFailureQuery = std::function<int(const QString &filePath)>;
    void SetWriteFailureQuery(WriteFailureQuery query) { m_writeFailure = std::move(query); }

    // Ends every recording and takes up the plan, with the record folder, free-space limit and
    // record format of the user's settings and the devices of the user's device list.
    void SetPlan(const COrbekSchedule &schedule, const QString &userFolder);
    // Records the plan while `on` (timed recording on and inside a section), otherwise ends its
    // files and streams; alarm recording goes on either way. Called once a second and whenever
    // the state changes.
    void Run(bool on);

    QString Folder() const { return m_strFolder; }
    int OpenFiles() const;

    enum class FolderState { Recording, ShortOfRoom, Refused, DiskGone };
    FolderState State() const { return m_folder; }
    // Nothing records for want of room (see the header).
    bool IsStoppedForSpace() const
    {
        return m_folder == FolderState::ShortOfRoom || m_folder == FolderState::Refused;
    }

    // Seconds without stream data after which a device is logged in again.
    static constexpr int kQuietSeconds = 20;
    // Seconds between two login attempts of a device that could not be reached.
    static constexpr int kRetrySeconds = 10;
    // Seconds a stop for want of room lasts before the client is told of it.
    static constexpr int kSpaceGraceSeconds = 10;
    // Seconds after a write refused for want of room, while the free space looked enough, at
    // which writing is first tried again; the wait doubles while tries are refused, up to
    // kRoomRetrySeconds (an alarm that begins tries it at once).
    static constexpr int kFirstRoomRetrySeconds = 1;
    static constexpr int kRoomRetrySeconds = 60;
    // Bytes the try writes (and removes again).
    static constexpr int kRoomTryBytes = 64 * 1024;
    // A recording whose time ended within this many seconds of the stop for room that held it
    // off ran its whole time but for its last moment: it is not told as cut short.
    static constexpr int kCutShortSeconds = 2;
    // Seconds after a camera's failed write at which a file of it is tried again (an alarm of it
    // that begins tries it sooner).
    static constexpr int kWriteRetrySeconds = 60;
    // Seconds a stream opened again, of a camera seen waiting for its decode password, has for
    // its header to tell whether it still waits before AVI files of it begin again.
    static constexpr int kHeaderSeconds = 3;

signals:
    // Emitted on the adapter's threads, queued to the main thread.
    void sig_DeviceMessage(int loginHandle, int type, const QByteArray &states);
    void sig_Disconnected(int loginHandle);

private:
    // Any thread (the adapter's): hand the report to the main thread.
    static void MessageCallback(int loginHandle, int type, const char *states, int length,
                                void *user);
    static void DisconnectCallback(int loginHandle, int, int, void *user);
    void OnDeviceMessage(int loginHandle, int type, const QByteArray &states);
    void OnDisconnected(int loginHandle);
    COrbekDevice *DeviceOfLogin(int loginHandle) const;
    COrbekCamera *CameraOf(long devId, int channelNo) const;
    void LoadAlarmLinks(const QString &userFolder);
    // The camera records now: an alarm time runs, or the plan records and timed recording is on.
    bool Wants(const COrbekCamera &camera, qint64 now) const;
    void EndAlarms(qint64 now);
    void CloseCamera(COrbekCamera *camera, qint64 now);

    void StopAll(const QString &why);
    void CloseDevice(COrbekDevice *device, const QString &why);
    void Update();
    void LoginDone(COrbekDevice *device);
    void OpenCameras(COrbekDevice *device, qint64 now);
    bool BeginFile(COrbekCamera *camera, COrbekDevice *device, qint64 now, int recordType);
    void Finish(const ORBEK_FILE &file, const COrbekCamera &camera);
    // Enters a recording in the record index; false when it could not.
    bool Index(long deviceId, int channel, int recordType, qint64 start, qint64 end,
               const QString &path, qint64 size);
    enum Room { ROOM_ENOUGH, ROOM_OVERWRITE_OFF, ROOM_NOT_ENOUGH };
    // Deletes the oldest time recordings while the folder is short of its limit and deleting
    // can make the room; *wasShort: the disk was below the limit when it looked.
    Room MakeRoom(bool *wasShort);
    // Looks at the files being written: a write refused for want of room moves the folder to
    // Refused; another failure holds the camera off; a file that grows confirms a camera that
    // was trying again.
    void CheckWrites(qint64 now, qint64 tick);
    // Whether the folder is still on its disk: moves it to and from DiskGone.
    void LookAtDisk(qint64 now, qint64 tick);
    // Once a second: what ends the folder's stop (the free space, a try, the disk back), the
    // cameras held off by it, what is told while it lasts, and what cameras held after a failure
    // are tried again.
    void WatchFolder(qint64 now, qint64 tick, bool wanted);
    enum class CameraState { Recording, Held, Trying };
    // The one place the folder's state moves: ends the files it must, and tells the client what
    // entering and leaving the state means. why: the log's words.
    void MoveFolder(FolderState to, const QString &why, qint64 now, qint64 tick);
    // The same for a camera's write state.
    void MoveCamera(COrbekCamera *camera, CameraState to, const QString &why, qint64 now,
                    qint64 tick);
    CameraState StateOf(const COrbekCamera *camera) const;
    // A write refused for want of room (of a file, or of the try): the next try is due later.
    void Refused(qint64 tick);
    // Writes and removes a small file in the folder; 0 when that worked, else the error.
    int TryWrite();
    // Recordings held off by the stop for room whose time is over: cut short.
    void TellCutShort(qint64 now);
    // Recording AVI files: true while the camera's stream waits for its decode password (its
    // file is then ended and none begun), and, seen waiting before, while a stream opened again
    // has not yet had the time for its header.
    bool AviWaitsForPassword(COrbekCamera *camera, qint64 now, qint64 tick);
    void Notify(BackupNotice notice);
    void Notify(const BackupNoticeInfo &notice);
    qint64 FreeBytes() const;
    COrbekDevice *DeviceOf(long id) const;
    // The record index and the journal (opened once), and the left files of the journal
    // indexed (see the header).
    void OpenIndex();
    void RecoverLeftFiles();
    void Notify(BackupNotice notice, const COrbekCamera *camera);
    // The name a new file of the camera is planned under; BeginFile takes it, or the next free
    // one beside it.
    QString NewFilePath(const COrbekCamera &camera, const COrbekDevice &device, qint64 now) const;

    COrbekLog *m_pLog;
    FreeSpaceQuery m_freeSpace;
    SameDiskQuery m_sameDisk;
    NoticeSink m_notice;
    WriteFailureQuery m_writeFailure;
    bool m_bOn = false;

    using CameraKey = std::pair<long, int>; // device id, channel
    static CameraKey KeyOf(const COrbekCamera *camera);

    FolderState m_folder = FolderState::Recording;
    // The stop for room under way (ShortOfRoom or Refused): when it began (Clock()'s monotonic
    // tick and the wall clock's seconds), whether the client was told of it (NO_SPACE) or of a
    // recording it cut short, and the cameras it holds off (they recorded when it came, or were
    // to record during it).
    struct RoomStop
    {
        qint64 tick = 0;
        qint64 secs = 0;
        bool told = false;
        bool cutTold = false;
        std::set<const COrbekCamera *> held;
    };
    RoomStop m_stop;
    // Writes refused for want of room while the free space looked enough: how many in a row (the
    // wait before the next try doubles with each), when the last came, when the next try is due,
    // and whether an alarm that began asks for it at once.
    int m_nRefusals = 0;
    qint64 m_nLastRefusalTick = 0;
    qint64 m_nTryTick = 0;
    bool m_bTryNow = false;
    // The disk the folder lies on while recording into it (its device number), known once the
    // folder was seen; while gone, what lay at its place then (the folder's own device, or that
    // of the nearest folder above it that was there), and the cameras told held off by it.
    bool m_bDiskKnown = false;
    quint64 m_nFolderDisk = 0;
    quint64 m_nGoneDisk = 0;
    std::set<CameraKey> m_goneTold;
    // Each camera's write state and when it was entered (by device and channel, so that it
    // outlives the plan read again).
    struct CameraWrites
    {
        CameraState state = CameraState::Recording;
        qint64 since = 0;
    };
    std::map<CameraKey, CameraWrites> m_writes;
    bool m_bSdkLoaded = false;

    QString m_strFolder;
    qint64 m_nMinFreeBytes = 0;
    int m_nFormat = 0;
    int m_nPacketSecs = 15 * 60;
    bool m_bCover = false;

    std::map<long, DEVICE_INFO_FIELDS> m_records; // the user's devices by id
    std::vector<std::unique_ptr<COrbekDevice>> m_devices;
    std::vector<std::unique_ptr<COrbekCamera>> m_cameras;  // every camera that can be recorded
    std::map<const COrbekCamera *, qint64> m_openFailures; // monotonic time of a failed open
    std::map<long, bool> m_loginFailed;                    // the device's last login failed
    // Cameras whose next file was refused for the length of its path (said once each).
    std::set<const COrbekCamera *> m_pathTooLong;
    // Cameras whose stream was seen waiting for its decode password while AVI files were
    // recorded, and since not seen otherwise; those the client was told of (once each).
    std::set<const COrbekCamera *> m_passwordWaits;
    std::set<const COrbekCamera *> m_passwordTold;
    std::map<const COrbekCamera *, qint64> m_openTicks; // monotonic time the stream was opened
    std::unique_ptr<CAlarmLinkConfig> m_links;          // the user's alarm linkage
    std::set<long> m_alarmDevices; // devices whose alarms are recorded: kept logged in
    CStorageInfoDb m_index;
    COrbekJournal m_journal;
};
