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
// Stops by themselves, for alarm recording as for timed recording, and their ends:
// - For want of room: the folder's disk below its limit with nothing to delete, or a write
//   refused for want of room (ENOSPC, EDQUOT). Every file ends and nothing records while it
//   lasts; the free space is looked at every second, also while nothing is to record, and the
//   stop ends (recording goes on by itself) as soon as the disk is back at its limit. A write refused while the free space looks enough (a quota,
//   which the free space does not show) cannot be seen to end that way: writing is then tried
//   again at the next alarm that begins and kRoomRetrySeconds after the refusal (while anything
//   is to record), and the stop is over once a file is seen to grow.
// - Any other failed write (an I/O error, a disk gone, a file size limit), or a file that cannot
//   be made: that camera's file ends (it keeps what was written) and no file of it is begun
//   until its next alarm begins or kWriteRetrySeconds have passed, while it is to record; the
//   other cameras go on.
//
// What the operator is told (through the notice sink, BackupNotice.h): a stop for room only once
// it has lasted kSpaceGraceSeconds (the client's clean-up or the overwriting often makes room a
// moment later), and then also the room that comes back. A recording whose time is over (its
// alarm time, its section) while the stop holds it off, before the stop was told, is told as cut
// short, naming its camera, and the room that comes back after it is told too. A failed write
// is told at once, with its camera and folder, and not again for that camera until a file of it
// has been seen to grow. A camera whose stream waits for its decode password (the program has
// none) is not recorded into AVI files, which cannot keep the password's verifier and would stay
// empty: its file ends, no new one begins while it waits, and the operator is told once per
// camera until the plan is read again. Block files (h264) keep what the camera sends, the
// verifier with it.
//
// The wall clock and the retry tick come from Clock() (tests move it by hand); the free space of
// the record folder, and whether it shares the manual recordings' disk, come from queries that
// tests replace, and tests may make writes fail as a quota would. Main thread only, but for the
// adapter's callbacks, which hand copies to the main thread.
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
    // Nothing records for want of room (see the header).
    bool IsStoppedForSpace() const { return m_bStoppedForSpace; }

    // Seconds without stream data after which a device is logged in again.
    static constexpr int kQuietSeconds = 20;
    // Seconds between two login attempts of a device that could not be reached.
    static constexpr int kRetrySeconds = 10;
    // Seconds a stop for want of room lasts before the client is told of it.
    static constexpr int kSpaceGraceSeconds = 10;
    // Seconds after a write refused for want of room, while the free space looked enough, at
    // which writing is tried again (an alarm that begins tries it sooner).
    static constexpr int kRoomRetrySeconds = 60;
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
    enum Room { ROOM_ENOUGH, ROOM_OVERWRITE_OFF, ROOM_NOT_ENOUGH };
    // Deletes the oldest time recordings while the folder is short of its limit and deleting
    // can make the room; *wasShort: the disk was below the limit when it looked.
    Room MakeRoom(bool *wasShort);
    // Looks at the files being written: a write refused for want of room stops recording for
    // room, another failure ends that camera's file and holds it off; a file seen to grow ends
    // a trial after a refusal for room and lets the camera's next failure be told.
    void CheckWrites(qint64 now, qint64 tick);
    // A file of the camera could not be written or made (not for want of room): its file ends,
    // the camera is held off, and the client is told. what: the log's words for the failure.
    void WriteFailed(COrbekCamera *camera, const QString &what, qint64 now, qint64 tick);
    // Recording stops for want of room (nothing when it is stopped already): every file ends,
    // and the log says why. refused: a write was refused for want of room.
    void StopForSpace(const QString &why, bool refused, qint64 now, qint64 tick);
    // The stop for room is over: recording goes on; the client hears of it when it was told.
    void EndSpaceStop(const QString &why);
    // Recordings held off by the stop for room whose time is over: cut short.
    void TellCutShort(qint64 now);
    // A file of the camera is not begun: it failed a short time ago.
    bool HeldAfterFailure(const COrbekCamera *camera, qint64 tick);
    // Recording AVI files: true while the camera's stream waits for its decode password (its
    // file is then ended and none begun), and, seen waiting before, while a stream opened again
    // has not yet had the time for its header.
    bool AviWaitsForPassword(COrbekCamera *camera, qint64 now, qint64 tick);
    void Notify(BackupNotice notice);
    void Notify(const BackupNoticeInfo &notice);
    qint64 FreeBytes() const;
    COrbekDevice *DeviceOf(long id) const;
    // The name a new file of the camera is planned under; BeginFile takes it, or the next free
    // one beside it.
    QString NewFilePath(const COrbekCamera &camera, const COrbekDevice &device, qint64 now) const;

    COrbekLog *m_pLog;
    FreeSpaceQuery m_freeSpace;
    SameDiskQuery m_sameDisk;
    NoticeSink m_notice;
    WriteFailureQuery m_writeFailure;
    bool m_bOn = false;

    // A stop for room runs from the first stop until recording goes on for good: nothing records
    // while m_bStoppedForSpace; after a refused write it may be on trial (recording again, no
    // file seen to grow yet).
    bool m_bSpaceStop = false;
    bool m_bStoppedForSpace = false;
    qint64 m_nSpaceStopTick = 0; // Clock()'s monotonic tick when the stop for room began
    // The client was told of the stop (NO_SPACE), or of a recording it cut short, and not yet of
    // the room that came back.
    bool m_bSpaceTold = false;
    bool m_bSpaceCutTold = false;
    // The stop began with a write refused for want of room and the free space has not been seen
    // short since (else the free space tells the stop's end): the tick of the last refusal, and
    // whether an alarm began since.
    bool m_bRefusedForRoom = false;
    qint64 m_nRefusedTick = 0;
    bool m_bAlarmSinceRefusal = false;
    // Cameras whose recording the stop for room holds off (they recorded when it came, or were
    // to record during it).
    std::set<const COrbekCamera *> m_heldForRoom;
    // Cameras whose last file failed (not for room): the tick of the failure.
    std::map<const COrbekCamera *, qint64> m_writeHolds;
    // Cameras whose failed write was told, and no file of theirs was seen to grow since.
    std::set<const COrbekCamera *> m_writeFailTold;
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
};
