#pragma once
// One camera that the program records, by the storage plan, on alarm, or both: while its device
// is logged in, the device's live stream, taken through the adapter, is fed into a port of the
// play library, which writes the current record file from the next key frame on. The adapter's
// threads call the data callback; every other method runs on the main thread.
#include "OrbekSchedule.h"
#include "app/NewFileName.h"

#include <QString>

#include <atomic>

class CNetSdk;
class CPlaySdk;

// A record file that has been closed.
struct ORBEK_FILE
{
    QString path;
    qint64 start = 0; // seconds since 1970, as the program's clock told
    qint64 end = 0;
    int recordType = 0; // the record index's type of the recording
    // The file itself, as it was made, and the bytes it held when it was closed, seen through
    // the program's own handle on it (so also when its path no longer leads to it: its disk
    // unplugged, another file system mounted over its folder); -1 when that could not be seen.
    FileIdentity identity;
    qint64 size = -1;
};

class COrbekCamera
{
public:
    COrbekCamera(const ORBEK_CAMERA &camera, int playPort);
    ~COrbekCamera();
    COrbekCamera(const COrbekCamera &) = delete;
    COrbekCamera &operator=(const COrbekCamera &) = delete;

    const ORBEK_CAMERA &Camera() const { return m_camera; }
    int PlayPort() const { return m_nPort; }

    // A camera of the storage plan (otherwise it is recorded on alarms only).
    bool IsPlanned() const { return m_bPlanned; }
    void SetPlanned(bool planned) { m_bPlanned = planned; }
    // Alarm recording runs until this moment (seconds since 1970 on the program's clock; 0: no
    // alarm), with the record type of the alarm that began it.
    qint64 AlarmUntil() const { return m_nAlarmUntil; }
    int AlarmRecordType() const { return m_nAlarmRecordType; }
    // A report of the alarm: recording runs at least until `until`. True when no alarm recording
    // was running at `now` (the record type is then the new alarm's).
    bool ExtendAlarm(qint64 now, qint64 until, int recordType);
    void EndAlarm() { m_nAlarmUntil = 0; }

    // Opens the play port and the live stream (main stream) of the logged-in device. False when
    // either cannot be opened; *error then holds the adapter's error (0 when it gave none).
    bool Open(CNetSdk *net, CPlaySdk *play, int loginHandle, int *error);
    // Ends an open file (into *done when given), the stream and the play port.
    void Close(qint64 nowSecs, ORBEK_FILE *done = nullptr);
    bool IsOpen() const { return m_nRealHandle != 0; }

    // Begins writing a new file (format 1 AVI, otherwise the block sequence) that the index will
    // list under recordType, into the file of that identity made at path (ReserveNewFileName).
    // False when the play library cannot create it.
    bool StartFile(const QString &path, const FileIdentity &identity, qint64 nowSecs, int format,
                   int recordType);
    // Ends the current file. False when none was being written.
    bool StopFile(qint64 nowSecs, ORBEK_FILE *done);
    bool HasFile() const { return !m_strFile.isEmpty(); }
    // 0 while every write of the current file succeeded (or no file is written); otherwise the
    // system error number of the first that failed, after which the file takes nothing more.
    int WriteError() const;
    qint64 FileStart() const { return m_nFileStart; }
    int FileType() const { return m_nFileType; }
    QString FilePath() const { return m_strFile; }
    // The bytes the current file holds now, seen through the program's own handle on it (-1
    // when none is written or it cannot be seen).
    qint64 FileBytes() const;
    // The open stream waits for its decode password: its header asks for one and the port has
    // none. False before the header has come, and when the play library cannot tell.
    bool StreamLocked() const;

    // Milliseconds of a steady clock since the last stream data came (or since the stream was
    // opened): a device that has gone quiet is logged in again.
    qint64 MSecsSinceData() const;

private:
    static int DataCallback(int handle, int dataType, const char *data, int length, void *user);
    static qint64 SteadyMSecs();

    const ORBEK_CAMERA m_camera;
    const int m_nPort;
    CNetSdk *m_pNet = nullptr;
    CPlaySdk *m_pPlay = nullptr;
    int m_nLoginHandle = 0;
    int m_nRealHandle = 0;
    bool m_bPortOpen = false;
    QString m_strFile;
    FileIdentity m_fileIdentity;
    int m_nFileHandle = -1; // read-only, on the file the play library writes
    qint64 m_nFileStart = 0;
    int m_nFileType = 0;
    bool m_bPlanned = false;
    qint64 m_nAlarmUntil = 0;
    int m_nAlarmRecordType = 0;
    std::atomic<qint64> m_nLastData{0};
};
