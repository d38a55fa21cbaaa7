/*
 * Joins two halves of one live stream: an SDK adapter that fetches the camera's data and a decode
 * channel that shows, records and photographs it. Open readies the decode channel on a free port
 * and then starts the adapter, whose data arrives in DataCallback and goes to the channel behind
 * m_nPort. The window, picture and recording methods look that channel up again on each call and
 * give up when there is none. Close takes windows away one by one and ends the stream with the
 * last, or ends it at once when given no window. Nothing here takes a lock, so callers must
 * serialise their calls.
 */
#include "device/RealPlaySession.h"

#include "app/GlobalFunc.h"
#include "app/IndexedPath.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "app/Clock.h"
#include "store/DataCenter.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "device/NetSdk.h"
#include "PlayApi.h"
#include "device/SdkManager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

CDecodeChannelMgr *Mgr()
{
    return CDecodeChannelMgr::GetInstance();
}

} // namespace

CRealPlaySession::CRealPlaySession(int deviceId, int channel)
    : m_nDevice(deviceId), m_nChannel(channel)
{}

// A handle of 0 means no stream runs, so there is nothing to stop. Otherwise the null window
// forces the close, whatever windows are still registered.
CRealPlaySession::~CRealPlaySession()
{
    if (m_nRealHandle != 0)
        Close(nullptr, 0);
}

// The result must be tested for null. The port is read atomically because DataCallback comes
// through here too, possibly while Open is still running.
CDecodeChannel *CRealPlaySession::Channel_() const
{
    return Mgr()->GetChannel(m_nPort.load());
}

// Forgets the stream but keeps the record mode, folder, file name and times, so the last recording
// can still be described after a close.
void CRealPlaySession::Reset()
{
    m_nRealHandle = 0;
    m_nStreamType = 0;
    m_bRecording = false;
    m_nPort.store(-1);
    m_nSerial = 0;
    m_nFactory = 0;
    m_nLoginHandle = 0;
}

// Returns 0 on success, otherwise the adapter's error or kOpenFailed. The port is only looked up
// at the start and marked as taken at the end, so two opens must not overlap or both could find
// the same port.
int CRealPlaySession::Open(QWidget *window, WId hwnd)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    int port = -1;
    if (Mgr()->FindFreeLivePort(&port) != 0)
        return kOpenFailed;

    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(m_nDevice, &device))
        return kOpenFailed;
    // Close and the sound methods work from these copies, so stopping the stream needs no second
    // look at the device list.
    m_nFactory = device.DevFac;
    m_nLoginHandle = device.LoginHandle;

    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(m_nFactory);
    CDecodeChannel *channel = Mgr()->GetChannel(port);
    if (!sdk || !channel)
        return kOpenFailed;

    // The port is the session's only once the stream runs; until then a failure must leave
    // nothing behind on the channel, or the next session that takes the port would inherit a
    // stale window (it would show this camera's pictures in the wrong window) or a half-open
    // stream.
    // From here the port's decode-error reports are this stream's, not the last one's.
    const int serial = Mgr()->BeginLiveStream(port, m_nDevice, m_nChannel);
    channel->AddWnd(window, hwnd);
    // The decode side is opened and playing before the adapter starts, so the first data finds a
    // stream to go into. Each failure undoes just the steps already done.
    if (!channel->OpenStreamEx(0, m_nFactory, true)) {
        channel->RemoveWnd(window, hwnd);
        return kOpenFailed;
    }
    if (!channel->StartPlay(hwnd)) {
        channel->CloseStream(0);
        channel->RemoveWnd(window, hwnd);
        return kOpenFailed;
    }

    // The data callback may run as soon as the adapter starts the stream: the port must be set.
    m_nPort.store(port);
    int error = 0;
    // The adapter gets this object as its user pointer, so the session must stay alive at the same
    // address until StopRealPlay.
    const int handle = sdk->StartRealPlay(m_nLoginHandle, m_nChannel, m_nStreamType, 0,
                                          &CRealPlaySession::DataCallback, this, &error);
    if (handle != 0) {
        qCDebug(lcLive) << "stream" << handle << "opened for channel" << m_nChannel << "of device"
                        << m_nDevice;
        m_nRealHandle = handle;
        m_nSerial = serial;
        // Until this call the port still counts as free, which is why the failure paths have no
        // port to give back.
        Mgr()->SetLivePortFree(port, false);
        return 0;
    }
    // The port is cleared first, so that a late data callback no longer looks up the channel being
    // closed.
    m_nPort.store(-1);
    channel->CloseStream(0);
    channel->StopPlay(0, 1); // also unregisters the window
    // An adapter that refuses without saying why (error 0) must not read as an opened stream.
    return error != 0 ? error : kOpenFailed;
}

// Returns the number of windows still showing the stream, or 0. With two windows, closing the
// first returns 1 and the stream plays on; closing the second stops it and returns 0. A null
// window skips the count and stops the adapter even if no channel is found.
int CRealPlaySession::Close(QWidget *window, WId hwnd)
{
    qCDebug(lcLive) << "closing stream" << m_nRealHandle;
    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(m_nFactory);
    CDecodeChannel *channel = Channel_();
    if (window) {
        if (!channel)
            return 0;
        const int remaining = channel->RemoveWnd(window, hwnd);
        if (remaining != 0)
            return remaining;
        // The source stops before the decode side, the reverse of the order in Open, so data is
        // cut off before its stream closes.
        if (sdk)
            sdk->StopRealPlay(m_nRealHandle, m_nLoginHandle, m_nChannel);
        channel->StopPlay(0, 1);
        channel->CloseStream(0);
    } else {
        if (sdk)
            sdk->StopRealPlay(m_nRealHandle, m_nLoginHandle, m_nChannel);
        if (channel) {
            channel->StopPlay(0, 1);
            channel->CloseStream(0);
            channel->RemoveAllWnd();
        }
    }
    const int port = m_nPort.load();
    // A session that never opened has port -1, which is not in the live range and must not be
    // released. This has to come before Reset, which clears the port.
    if (port >= 0 && port < CDecodeChannelMgr::kLivePorts)
        Mgr()->SetLivePortFree(port, true);
    Reset();
    return 0;
}

void CRealPlaySession::AddWindow(QWidget *window, WId hwnd)
{
    CDecodeChannel *channel = Channel_();
    if (channel && channel->IsOpened())
        channel->AddWnd(window, hwnd);
}

// Either window may be null, giving a plain leave or join. Unlike Close, taking away the last
// window here leaves the stream running.
void CRealPlaySession::MoveWindow(QWidget *leave, QWidget *join)
{
    CDecodeChannel *channel = Channel_();
    if (!channel)
        return;
    if (leave)
        channel->RemoveWnd(leave, 0);
    if (join)
        channel->AddWnd(join, 0);
}

int CRealPlaySession::GetWindowCount()
{
    CDecodeChannel *channel = Channel_();
    return channel ? channel->GetWndCount() : 0;
}

bool CRealPlaySession::HasWindow(QWidget *window)
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->HasWnd(window);
}

QString CRealPlaySession::SafeFileNamePart(const QString &text)
{
    // The leading :: selects the global function; without it this method would call itself without
    // end.
    return ::SafeFileNamePart(text);
}

// Compares cleaned absolute paths as text, without resolving links. For the folder /rec,
// /rec/a.avi passes, while /rec/sub/a.avi and /rec/../a.avi fail because their parents are
// /rec/sub and /.
bool CRealPlaySession::IsDirectlyInside(const QString &path, const QString &folder)
{
    const QFileInfo file(path);
    if (file.fileName().isEmpty() || file.fileName() == QLatin1String(".") ||
        file.fileName() == QLatin1String(".."))
        return false;
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath());
}

// Factory 3, device "Gate", channel 0 and AVI give 03_Gate_1_<start>.avi: the channel is counted
// from 1 and the start is local time. It is exact only to the second, so two starts within one
// second can yield the same name.
QString CRealPlaySession::RecordFileName(int factory, const QString &deviceName, int channel,
                                         qint64 startSecs, int mode)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(startSecs);
    return QStringLiteral("%1_%2_%3_%4%5")
        .arg(factory, 2, 10, QLatin1Char('0'))
        .arg(SafeFileNamePart(deviceName))
        .arg(channel + 1)
        .arg(start.toString(QStringLiteral("yyyyMMdd_HHmmss")))
        .arg(mode == kRecordAvi ? QStringLiteral(".avi") : QStringLiteral(".h264"));
}

QString CRealPlaySession::PlannedRecordPath(const QString &folder, int factory,
                                            const DEVICE_INFO &device, int channel,
                                            qint64 startSecs, int mode)
{
    // The length is bounded by the field, so a name that fills it without a closing zero is not
    // read past its end.
    const QString name =
        QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return folder + QLatin1Char('/') + RecordFileName(factory, name, channel, startSecs, mode);
}

// Builds the worst case: a two-digit factory, a full name field, and channel 255, which prints as
// 256. Any mode other than AVI gives ".h264", one byte longer than ".avi".
int CRealPlaySession::LongestRecordFileNameBytes()
{
    const QString device(int(sizeof(DEVICE_INFO::DevName)) - 1, QLatin1Char('x'));
    return RecordFileName(99, device, 255, 0, kRecordAvi + 1).toUtf8().size();
}

// On false, refusal (which may be null) holds the reason. It starts as RECORD_REFUSED, so only the
// password case and success have to change it.
bool CRealPlaySession::StartRecord(int mode, RecordRefusal *refusal)
{
    RecordRefusal ignored;
    RecordRefusal &why = refusal ? *refusal : ignored;
    why = RECORD_REFUSED;
    // -1 repeats the mode last asked for, even if that earlier start was refused.
    if (mode == -1)
        mode = m_nRecordMode;
    else
        m_nRecordMode = mode;

    STORAGE_SETTINGS storage;
    CDataCenter::GetInstance()->GetStorageSettings(&storage);
    m_strRecordDir = storage.manualRecordPath;
    QDir().mkpath(m_strRecordDir);

    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(m_nDevice, &device))
        return false;
    CDecodeChannel *channel = Channel_();
    if (!channel)
        return false;
    if (mode == kRecordAvi && channel->WaitsForDecodePassword()) {
        qCWarning(lcLive) << "no AVI recording of channel" << m_nChannel + 1 << "of device"
                          << m_nDevice << ": the stream waits for its decode password";
        why = RECORD_REFUSED_LOCKED;
        return false;
    }

    const qint64 now = Clock().NowSecsSinceEpoch();
    const QString planned =
        PlannedRecordPath(m_strRecordDir, m_nFactory, device, m_nChannel, now, mode);
    // The device name is part of the path, so the place is checked before any file is made.
    if (!IsDirectlyInside(planned, m_strRecordDir)) {
        qCWarning(lcLive) << "record file outside the record folder refused";
        return false;
    }
    if (!FitsIndexedPath(planned)) {
        qCWarning(lcLive).noquote()
            << "no recording into" << planned << ": the path is longer than the record index holds";
        return false;
    }
    // The name is taken by making the file: another recording started in the same second
    // under the same name (a device of the same name) goes on to the next one.
    FileIdentity file;
    const QString path = ReserveNewFileName(planned, &file);
    if (path.isEmpty()) {
        qCWarning(lcLive).noquote()
            << "no record file can be made as" << planned << ":" << qt_error_string(errno);
        return false;
    }
    // The name a taken one led to may be a few bytes too long.
    if (!FitsIndexedPath(path)) {
        // The file already exists by now, so each later failure has to remove it. The identity
        // limits this to the very file made above, not another that has since taken its name.
        RemoveFileIfSame(path, file);
        qCWarning(lcLive).noquote()
            << "no recording into" << path << ": the path is longer than the record index holds";
        return false;
    }
    m_bRecording = channel->StartDataRecord(0, path.toUtf8().constData(), mode);
    // The name, identity and start time change only on success. The start is the same clock
    // reading the file name was built from.
    if (m_bRecording) {
        m_strRecordFile = QFileInfo(path).fileName();
        m_recordFile = file;
        m_nRecordStart = now;
        why = RECORD_NOT_REFUSED;
    } else {
        RemoveFileIfSame(path, file);
    }
    return m_bRecording;
}

// The flag and stop time are set even when the channel is gone, so the session never goes on
// claiming to record.
void CRealPlaySession::StopRecord()
{
    m_bRecording = false;
    m_nRecordStop = Clock().NowSecsSinceEpoch();
    if (CDecodeChannel *channel = Channel_())
        channel->StopDataRecord(0);
}

// 0 means no error, no recording, or a library that cannot answer. The returned length must match
// too, otherwise the value is not taken as an answer.
int CRealPlaySession::RecordWriteError()
{
    CDecodeChannel *channel = Channel_();
    if (!m_bRecording || !channel)
        return 0;
    int32_t error = 0;
    int length = 0;
    if (!channel->QueryInfo(0, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char *>(&error),
                            int(sizeof error), &length) ||
        length != int(sizeof error))
        return 0; // a play library that cannot tell
    return error;
}

bool CRealPlaySession::CatchPicture(const char *utf8Path, int pictureFormat)
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->CatchPic(0, utf8Path, pictureFormat);
}

bool CRealPlaySession::HasPicture() const
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->DecodedPictureCount() > 0;
}

bool CRealPlaySession::WaitsForDecodePassword() const
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->WaitsForDecodePassword();
}

// With factory 0 and localOnly false the device is also asked to send its audio, and the result is
// then the adapter's. False can therefore come back although local playing has started.
bool CRealPlaySession::OpenSound(bool localOnly)
{
    CDecodeChannel *channel = Channel_();
    if (!channel)
        return false;
    const bool playing = channel->PlaySound(0);
    if (playing && !localOnly && m_nFactory == 0) {
        CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(m_nFactory);
        return sdk && sdk->AudioEnableSend(m_nRealHandle, true);
    }
    return playing;
}

// Stops only the device's sending, for factory 0; local playback is not touched. For other
// factories false means that nothing was done.
bool CRealPlaySession::CloseSound()
{
    if (m_nFactory != 0)
        return false;
    CNetSdk *sdk = CSdkManager::GetInstance()->GetNetSdk(m_nFactory);
    return sdk && sdk->AudioEnableSend(m_nRealHandle, false);
}

bool CRealPlaySession::SetColor(int brightness, int contrast, int saturation, int hue)
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->IsOpened() &&
           channel->SetColor(0, brightness, contrast, saturation, hue);
}

bool CRealPlaySession::GetColor(int *brightness, int *contrast, int *saturation, int *hue)
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->IsOpened() &&
           channel->GetColor(0, brightness, contrast, saturation, hue);
}

bool CRealPlaySession::SetVolume(int level)
{
    CDecodeChannel *channel = Channel_();
    return channel && channel->SetVolume(0, level * kVolumeStep);
}

bool CRealPlaySession::GetVolume(int *level)
{
    CDecodeChannel *channel = Channel_();
    if (!channel)
        return false;
    const unsigned raw = static_cast<quint16>(channel->GetVolume(0));
    // The division rounds down and the increment makes up for it: raw 32767 gives 4 and then 5,
    // while 65535 gives exactly 10 and is left alone. Results run from 1 to 10.
    int value = static_cast<int>(raw * 10 / 65535);
    if (value < 10)
        ++value;
    if (level)
        *level = value;
    return true;
}

void CRealPlaySession::SetZoomRegion(QWidget *window, int x1, int y1, int x2, int y2)
{
    CDecodeChannel *channel = Channel_();
    if (channel && channel->IsOpened())
        channel->SetZoomRegion(window, QPoint(x1, y1), QPoint(x2, y2));
}

void CRealPlaySession::SetDisplayRange(QWidget *window, int x1, int y1, int x2, int y2, bool on)
{
    CDecodeChannel *channel = Channel_();
    if (channel && channel->IsOpened())
        channel->SetDisplayRange(window, QPoint(x1, y1), QPoint(x2, y2), on);
}

bool CRealPlaySession::SetDecodePassword(int kind, const char *password, QWidget *windowA,
                                         WId windowB)
{
    CDecodeChannel *channel = Channel_();
    if (!channel)
        return false;
    // The two arguments describe one window: a windowB of 0 unregisters windowA, any other value
    // registers the pair.
    if (windowB == 0)
        channel->RemoveWnd(windowA, 0);
    else
        channel->AddWnd(windowA, windowB);

    PLAYAPI_DECODE_MODE_PARAM mode{};
    // Kind 2 becomes mode 1, kind 3 becomes mode 2, and every other kind becomes 0.
    mode.mode = kind == 2 ? 1 : kind == 3 ? 2 : 0;
    channel->SetParam(0, PLAYAPI_PARAM_DECODE_MODE, &mode);

    // The old error is forgotten before the new password is set; the other way round, an error
    // caused by the new password could be wiped out.
    CDecodeChannelMgr::GetInstance()->ForgetDecodeError(m_nPort.load());
    channel->SetDecodePassword(password);
    return true;
}

// Can run before Open has returned, so it relies on nothing in the session but the port. Data that
// finds no channel is dropped, and the adapter gets 0 in every case.
int CRealPlaySession::DataCallback(int, int dataType, const char *data, int length, void *user)
{
    if (!user)
        return 0;
    auto *session = static_cast<CRealPlaySession *>(user);
    if (CDecodeChannel *channel = session->Channel_())
        channel->InputData(0, data, length, dataType);
    return 0;
}
