#include "OrbekCamera.h"

#include "device/NetSdk.h"
#include "media/PlaySdk.h"

#include <QFile>

#include <algorithm>
#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The source buffer of a live decode port, as the client's live channels give it.
const int kSourceBuffer = PLAYAPI_LIVE_SOURCE_BUFFER;
const int kMainStream = 0;

} // namespace

COrbekCamera::COrbekCamera(const ORBEK_CAMERA &camera, int playPort)
    : m_camera(camera), m_nPort(playPort)
{}

COrbekCamera::~COrbekCamera()
{
    Close(0);
}

qint64 COrbekCamera::SteadyMSecs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool COrbekCamera::Open(CNetSdk *net, CPlaySdk *play, int loginHandle, int *error)
{
    *error = 0;
    if (IsOpen())
        return true;
    if (!net || !play)
        return false;
    m_pNet = net;
    m_pPlay = play;
    m_nLoginHandle = loginHandle;
    // Live mode: the port keeps up with the stream and drops what it cannot decode in time;
    // the file is written from what arrives, not from what is decoded.
    if (!play->OpenStreamEx(m_nPort, kSourceBuffer, PLAYAPI_STREAM_REALTIME, nullptr, 0, nullptr))
        return false;
    m_bPortOpen = true;
    if (!play->StartPlay(m_nPort, 0)) {
        play->CloseStream(m_nPort);
        m_bPortOpen = false;
        return false;
    }
    m_nLastData.store(SteadyMSecs());
    const int handle = net->StartRealPlay(loginHandle, m_camera.channelNo, kMainStream, 0,
                                          &COrbekCamera::DataCallback, this, error);
    if (handle == 0) {
        play->StopPlay(m_nPort);
        play->CloseStream(m_nPort);
        m_bPortOpen = false;
        return false;
    }
    m_nRealHandle = handle;
    return true;
}

void COrbekCamera::Close(qint64 nowSecs, ORBEK_FILE *done)
{
    ORBEK_FILE ignored;
    StopFile(nowSecs, done ? done : &ignored);
    if (m_nRealHandle != 0 && m_pNet)
        m_pNet->StopRealPlay(m_nRealHandle, m_nLoginHandle, m_camera.channelNo);
    m_nRealHandle = 0;
    if (m_bPortOpen && m_pPlay) {
        m_pPlay->StopPlay(m_nPort);
        m_pPlay->CloseStream(m_nPort);
    }
    m_bPortOpen = false;
}

bool COrbekCamera::ExtendAlarm(qint64 now, qint64 until, int recordType)
{
    const bool fresh = m_nAlarmUntil <= now;
    if (fresh) {
        m_nAlarmUntil = until;
        m_nAlarmRecordType = recordType;
    } else {
        m_nAlarmUntil = std::max(m_nAlarmUntil, until);
    }
    return fresh;
}

bool COrbekCamera::StartFile(const QString &path, const FileIdentity &identity, qint64 nowSecs,
                             int format, int recordType)
{
    if (!m_bPortOpen || !m_pPlay)
        return false;
    // A handle of its own on the file that was made: what it holds can be seen when it ends even
    // if its path leads elsewhere by then (a disk pulled from under the folder).
    const int handle =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat seen = {};
    if (handle < 0 || ::fstat(handle, &seen) != 0 || quint64(seen.st_dev) != identity.device ||
        quint64(seen.st_ino) != identity.inode) {
        const int error = handle < 0 ? errno : EIO;
        if (handle >= 0)
            ::close(handle);
        errno = error;
        return false;
    }
    if (!m_pPlay->StartDataRecord(m_nPort, path.toUtf8().constData(), format == 1 ? 1 : 0)) {
        const int error = errno;
        ::close(handle);
        errno = error;
        return false;
    }
    m_strFile = path;
    m_fileIdentity = identity;
    m_nFileHandle = handle;
    m_nFileStart = nowSecs;
    m_nFileType = recordType;
    return true;
}

qint64 COrbekCamera::FileBytes() const
{
    struct stat seen = {};
    if (m_nFileHandle < 0 || ::fstat(m_nFileHandle, &seen) != 0)
        return -1;
    return qint64(seen.st_size);
}

bool COrbekCamera::StopFile(qint64 nowSecs, ORBEK_FILE *done)
{
    if (m_strFile.isEmpty())
        return false;
    if (m_pPlay)
        m_pPlay->StopDataRecord(m_nPort);
    done->path = m_strFile;
    done->start = m_nFileStart;
    done->end = nowSecs;
    done->recordType = m_nFileType;
    done->identity = m_fileIdentity;
    // Seen once the play library has closed the file, so that what it flushed last is counted.
    done->size = FileBytes();
    if (m_nFileHandle >= 0)
        ::close(m_nFileHandle);
    m_nFileHandle = -1;
    m_fileIdentity = FileIdentity();
    m_strFile.clear();
    m_nFileStart = 0;
    return true;
}

int COrbekCamera::WriteError() const
{
    if (m_strFile.isEmpty() || !m_pPlay)
        return 0;
    int32_t error = 0;
    int length = 0;
    if (!m_pPlay->QueryInfo(m_nPort, PLAYAPI_QUERY_RECORD_ERROR, reinterpret_cast<char *>(&error),
                            int(sizeof error), &length) ||
        length != int(sizeof error))
        return 0; // a play library that cannot tell
    return error;
}

bool COrbekCamera::StreamLocked() const
{
    if (!m_bPortOpen || !m_pPlay)
        return false;
    int32_t locked = 0;
    int length = 0;
    return m_pPlay->QueryInfo(m_nPort, PLAYAPI_QUERY_STREAM_LOCKED,
                              reinterpret_cast<char *>(&locked), int(sizeof locked), &length) &&
           length == int(sizeof locked) && locked != 0;
}

qint64 COrbekCamera::MSecsSinceData() const
{
    return SteadyMSecs() - m_nLastData.load();
}

int COrbekCamera::DataCallback(int, int dataType, const char *data, int length, void *user)
{
    auto *self = static_cast<COrbekCamera *>(user);
    if (!self || !data || length <= 0)
        return 0;
    self->m_nLastData.store(SteadyMSecs());
    if (self->m_pPlay)
        self->m_pPlay->InputData(self->m_nPort, data, length, dataType);
    return 0;
}
