#pragma once
// What the backup program tells the client that started it without being asked. The command
// link carries only the answers to the client's commands, so these go as lines on the
// program's standard output, which only its parent reads. Other lines there (a library's
// chatter) are not notices. A notice about one camera names it by device id and channel number
// only: the client names the channel from its own device list, and no name or path of the
// program's side reaches the screen.
#include <QByteArray>
#include <QList>

#include <climits>

enum BackupNotice {
    BACKUP_NOTICE_NONE = 0,
    // Recording stopped and stays stopped: the record folder's disk has no room (or the user's
    // quota is used).
    BACKUP_NOTICE_NO_SPACE = 1,
    // Recording stopped: a record file could not be written although the disk had room.
    BACKUP_NOTICE_WRITE_FAILED = 2,
    // Recording goes on: there is room again after a NO_SPACE notice.
    BACKUP_NOTICE_ROOM_AGAIN = 3,
    // A camera is not recorded: its stream waits for its decode password, which an AVI file
    // cannot keep. Carries the camera.
    BACKUP_NOTICE_STREAM_LOCKED = 4
};

struct BackupNoticeInfo
{
    BackupNotice notice = BACKUP_NOTICE_NONE;
    // The camera of a STREAM_LOCKED notice: its device's id and its channel (0 for the first).
    long deviceId = 0;
    int channel = 0;

    bool operator==(const BackupNoticeInfo &other) const
    {
        return notice == other.notice && deviceId == other.deviceId && channel == other.channel;
    }
};

namespace BackupNoticeDetail {

inline QByteArray Word(BackupNotice notice)
{
    switch (notice) {
    case BACKUP_NOTICE_NO_SPACE:
        return QByteArrayLiteral("orbek::notice::nospace");
    case BACKUP_NOTICE_WRITE_FAILED:
        return QByteArrayLiteral("orbek::notice::writefailed");
    case BACKUP_NOTICE_ROOM_AGAIN:
        return QByteArrayLiteral("orbek::notice::roomagain");
    case BACKUP_NOTICE_STREAM_LOCKED:
        return QByteArrayLiteral("orbek::notice::streamlocked");
    default:
        return QByteArray();
    }
}

inline bool NamesCamera(BackupNotice notice)
{
    return notice == BACKUP_NOTICE_STREAM_LOCKED;
}

// The channels a device record can name.
constexpr int kMaxChannel = 255;

} // namespace BackupNoticeDetail

// The notice's line, line feed included: the notice's word, and for a notice about a camera the
// device id and the channel after it, each after one space. Empty for none, and for a camera
// that no line can name.
inline QByteArray BackupNoticeLine(const BackupNoticeInfo &info)
{
    using namespace BackupNoticeDetail;
    const QByteArray word = Word(info.notice);
    if (word.isEmpty())
        return QByteArray();
    if (!NamesCamera(info.notice))
        return word + '\n';
    if (info.deviceId <= 0 || info.deviceId > INT_MAX || info.channel < 0 ||
        info.channel > kMaxChannel)
        return QByteArray();
    return word + ' ' + QByteArray::number(qlonglong(info.deviceId)) + ' ' +
           QByteArray::number(info.channel) + '\n';
}

inline QByteArray BackupNoticeLine(BackupNotice notice)
{
    BackupNoticeInfo info;
    info.notice = notice;
    return BackupNoticeLine(info);
}

// The notice a line is (its line feed and a carriage return before it may be there or not):
// only a line exactly as BackupNoticeLine writes it; BACKUP_NOTICE_NONE for any other text.
inline BackupNoticeInfo BackupNoticeFromLine(QByteArray line)
{
    using namespace BackupNoticeDetail;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> words = line.split(' ');
    for (BackupNotice notice : {BACKUP_NOTICE_NO_SPACE, BACKUP_NOTICE_WRITE_FAILED,
                                BACKUP_NOTICE_ROOM_AGAIN, BACKUP_NOTICE_STREAM_LOCKED}) {
        if (words.at(0) != Word(notice) || words.size() != (NamesCamera(notice) ? 3 : 1))
            continue;
        BackupNoticeInfo info;
        info.notice = notice;
        if (NamesCamera(notice)) {
            bool deviceOk = false;
            bool channelOk = false;
            info.deviceId = long(words.at(1).toLongLong(&deviceOk));
            info.channel = words.at(2).toInt(&channelOk);
            if (!deviceOk || !channelOk)
                return BackupNoticeInfo();
        }
        // Read back only what the writer makes: no sign, no leading zero, no space around, a
        // camera a line can name.
        const QByteArray written = BackupNoticeLine(info);
        if (written.isEmpty() || written.chopped(1) != line)
            return BackupNoticeInfo();
        return info;
    }
    return BackupNoticeInfo();
}
