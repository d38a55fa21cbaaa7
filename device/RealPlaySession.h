#pragma once
// One live video stream of one device channel. The session takes a free live decode port,
// prepares that decode channel (window, stream, play), starts the adapter's live stream with a
// data callback that feeds every received block straight into the decode channel, and closes
// the stream again window by window. Through the same decode channel it records the stream to
// a local file, takes snapshots and switches sound, colour, volume, zoom region, display range
// and the stream decode password.
//
// Threads: every operation runs on one of the live-view model's threads, which serialises them
// under its session mutex. The data callback runs on the adapter's threads and reads only the
// decode port, which is atomic for that reason.
#include "app/NewFileName.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>

class CDecodeChannel;
struct DEVICE_INFO;

class CRealPlaySession
{
public:
    // Returned by Open when no live port, decode channel or adapter is available, or when the
    // decode channel refuses to open or to start.
    static constexpr int kOpenFailed = -10009;
    // Record modes: 1 writes an AVI file, any other mode the raw stream (".h264").
    static constexpr int kRecordAvi = 1;
    // SetVolume scales the level 0..10 by this to the play library's 0..65535.
    static constexpr int kVolumeStep = 6553;

    CRealPlaySession(int deviceId, int channel);
    // Closes the stream for all windows when one runs.
    ~CRealPlaySession();
    CRealPlaySession(const CRealPlaySession &) = delete;
    CRealPlaySession &operator=(const CRealPlaySession &) = delete;

    // 0, the adapter's error code, or kOpenFailed.
    int Open(QWidget *window, WId hwnd);
    // window null: every window and the stream. Otherwise unregisters the window and returns the
    // number of windows still registered; the stream stops with the last one. 0 once closed.
    int Close(QWidget *window, WId hwnd);
    void AddWindow(QWidget *window, WId hwnd);
    // Used by the display exchange: leave and join may each be null.
    void MoveWindow(QWidget *leave, QWidget *join);
    int GetWindowCount();
    bool HasWindow(QWidget *window);

    // Why StartRecord did not start.
    enum RecordRefusal {
        RECORD_NOT_REFUSED = 0,
        RECORD_REFUSED = 1, // no device, no stream, no file to be made, the library refused
        // An AVI recording of a stream that waits for its decode password: the AVI file has no
        // place for the password's verifier, so it would give the pictures away (the block
        // format keeps the stream's own header, and records such a stream).
        RECORD_REFUSED_LOCKED = 2,
    };
    // mode -1 repeats the mode of the previous start. The file takes the name RecordFileName
    // builds, or that name with "_2", "_3", ... when another file has it (a device of the same
    // name recording the same channel number in the same second). A recording whose path the
    // record index could not hold whole does not start, and leaves no file (app/IndexedPath.h);
    // nor does an AVI recording of a stream that waits for its decode password. refusal, when
    // given, says why a start failed (RECORD_NOT_REFUSED when it started).
    bool StartRecord(int mode, RecordRefusal *refusal = nullptr);
    void StopRecord();
    // While recording: 0 while every write of the record file succeeded, otherwise the system
    // error number of the first that failed (the play library writes nothing after it).
    int RecordWriteError();
    bool CatchPicture(const char *utf8Path, int pictureFormat);
    // Whether the stream has given a decoded picture yet: a snapshot needs one.
    bool HasPicture() const;
    // Whether the stream waits for its decode password (no picture comes until it is given).
    bool WaitsForDecodePassword() const;
    bool OpenSound(bool localOnly);
    bool CloseSound();
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    bool GetColor(int *brightness, int *contrast, int *saturation, int *hue);
    bool SetVolume(int level);
    bool GetVolume(int *level);
    void SetZoomRegion(QWidget *window, int x1, int y1, int x2, int y2);
    void SetDisplayRange(QWidget *window, int x1, int y1, int x2, int y2, bool on);
    // password: 256 bytes or null. windowB 0: window A leaves the channel; both: A joins.
    bool SetDecodePassword(int kind, const char *password, QWidget *windowA, WId windowB);

    // The adapter's data callback: user is the session.
    static int DataCallback(int handle, int dataType, const char *data, int length, void *user);

    // The file name of a local recording: "<fac as 2 digits>_<device>_<channel+1>_<start>.<ext>"
    // with the start as local time yyyyMMdd_hhmmss and ".avi" for mode 1, ".h264" otherwise.
    // The device name is made safe for a file name (no separators, no "..", no control
    // characters).
    static QString RecordFileName(int factory, const QString &deviceName, int channel,
                                  qint64 startSecs, int mode);
    // The path a recording of the device's channel started at startSecs is planned under in
    // folder: the folder, "/" and RecordFileName of the device's name; a name that is taken
    // moves on from there (StartRecord). The one naming of both the recording and the checks
    // made before it is asked for. factory: the stream's factory code (the device's, which the
    // stream opened with, where the stream is out of reach).
    static QString PlannedRecordPath(const QString &folder, int factory, const DEVICE_INFO &device,
                                     int channel, qint64 startSecs, int mode);
    // The bytes (UTF-8) of the longest name RecordFileName makes: a two-digit factory code, a
    // device name that fills its field, a three-digit channel and the longer extension. The
    // backup program names its files the same way.
    static int LongestRecordFileNameBytes();
    // A device-supplied text made safe to be one component of a file name.
    static QString SafeFileNamePart(const QString &text);
    // True when path names a file directly inside folder (after resolving "." and "..").
    static bool IsDirectlyInside(const QString &path, const QString &folder);

    int DeviceId() const { return m_nDevice; }
    int Channel() const { return m_nChannel; }
    int RealHandle() const { return m_nRealHandle; }
    bool HasStream() const { return m_nRealHandle != 0; }
    int StreamType() const { return m_nStreamType; }
    void SetStreamType(int type) { m_nStreamType = type; }
    int DecodePort() const { return m_nPort.load(); }
    // The serial the decode-channel manager gave the running stream (the one its decode-error
    // reports carry); 0 while none runs.
    int StreamSerial() const { return m_nSerial; }
    bool IsRecording() const { return m_bRecording; }
    qint64 RecordStartTime() const { return m_nRecordStart; }
    qint64 RecordStopTime() const { return m_nRecordStop; }
    QString RecordFileName() const { return m_strRecordFile; }
    // Which file the current or last recording wrote.
    FileIdentity RecordFileIdentity() const { return m_recordFile; }
    QString RecordDirectory() const { return m_strRecordDir; }
    int RecordMode() const { return m_nRecordMode; }
    int Factory() const { return m_nFactory; }
    int LoginHandle() const { return m_nLoginHandle; }

private:
    CDecodeChannel *Channel_() const;
    // After a close: no stream, no port; the record times, names and mode stay.
    void Reset();

    const int m_nDevice;
    const int m_nChannel;
    int m_nRealHandle = 0;
    int m_nStreamType = 0;
    std::atomic<int> m_nPort{-1};
    int m_nSerial = 0;
    bool m_bRecording = false;
    qint64 m_nRecordStart = 0;
    qint64 m_nRecordStop = 0;
    QString m_strRecordFile;
    FileIdentity m_recordFile;
    QString m_strRecordDir;
    int m_nRecordMode = 0;
    int m_nFactory = 0;
    int m_nLoginHandle = 0;
};
