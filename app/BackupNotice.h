#pragma once
// What the backup program tells the client that started it without being asked. The command
// link carries only the answers to the client's commands, so these go as lines on the
// program's standard output, which only its parent reads. Other lines there (a library's
// chatter) are not notices. A notice about one camera names it by device id and channel number
// only: the client names the channel from its own device list.
//
// A failed write, a disk gone and a disk back name the record folder the program writes into
// (so does the news that a camera writes again): that is the user's backup
// record path as the program read it, which is the client's own setting unless the setting was
// changed and the program not restarted since (then the program's is the true one). It travels
// percent-encoded (no space, no control byte on the line); characters that are not printable
// (controls, direction marks, line separators) are replaced before it is written, and the
// reader takes back only what the writer makes, so what reaches the screen is printable text.
// The client shows it on a line of its own below its sentence.
#include <QByteArray>
#include <QList>
#include <QString>

#include <climits>

enum BackupNotice {
    BACKUP_NOTICE_NONE = 0,
    // Recording stopped for want of room and has stayed stopped: the record folder's disk has
    // less free than its limit, or writes are refused for want of room (a full disk, a quota).
    // It goes on by itself when there is room again (ROOM_AGAIN follows).
    BACKUP_NOTICE_NO_SPACE = 1,
    // A record file could not be written although the disk had room (an I/O error, a disk gone,
    // a file size limit): that camera's file ended, and its recording is tried again at its next
    // alarm and within a minute while it is to record. Carries the camera and the folder.
    BACKUP_NOTICE_WRITE_FAILED = 2,
    // Recording goes on: there is room again after a NO_SPACE or CUT_SHORT notice.
    BACKUP_NOTICE_ROOM_AGAIN = 3,
    // A camera is not recorded: its stream waits for its decode password, which an AVI file
    // cannot keep. Carries the camera.
    BACKUP_NOTICE_STREAM_LOCKED = 4,
    // A recording ended while recording was stopped for want of room, before that stop was told
    // (the alarm time or the time section ended within the stop's grace): what it should have
    // recorded since the stop is missing. Carries the camera.
    BACKUP_NOTICE_CUT_SHORT = 5,
    // The record folder's disk is gone (the folder vanished, or another file system lies there
    // now): recording into it stopped, and this camera does not record until the disk is back.
    // Carries the camera and the folder. DISK_BACK follows.
    BACKUP_NOTICE_DISK_GONE = 6,
    // The record folder is back on its disk and recording into it goes on. Carries the folder.
    BACKUP_NOTICE_DISK_BACK = 7,
    // A camera whose failed write was told (WRITE_FAILED) writes into the folder again: a file
    // of it has grown since. Carries the camera and the folder.
    BACKUP_NOTICE_WRITES_AGAIN = 8
};

struct BackupNoticeInfo
{
    BackupNotice notice = BACKUP_NOTICE_NONE;
    // The camera of a notice about one: its device's id and its channel (0 for the first).
    long deviceId = 0;
    int channel = 0;
    // The record folder of a WRITE_FAILED, DISK_GONE, DISK_BACK or WRITES_AGAIN notice.
    QString folder;

    bool operator==(const BackupNoticeInfo &other) const
    {
        return notice == other.notice && deviceId == other.deviceId && channel == other.channel &&
               folder == other.folder;
    }
};

// The longest notice line, line feed included: short enough to reach the reader in one piece
// (a pipe takes a write of up to 4096 bytes whole).
constexpr int kMaxBackupNoticeLineBytes = 4096;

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
    case BACKUP_NOTICE_CUT_SHORT:
        return QByteArrayLiteral("orbek::notice::cutshort");
    case BACKUP_NOTICE_DISK_GONE:
        return QByteArrayLiteral("orbek::notice::diskgone");
    case BACKUP_NOTICE_DISK_BACK:
        return QByteArrayLiteral("orbek::notice::diskback");
    case BACKUP_NOTICE_WRITES_AGAIN:
        return QByteArrayLiteral("orbek::notice::writesagain");
    default:
        return QByteArray();
    }
}

inline bool NamesCamera(BackupNotice notice)
{
    return notice == BACKUP_NOTICE_STREAM_LOCKED || notice == BACKUP_NOTICE_WRITE_FAILED ||
           notice == BACKUP_NOTICE_CUT_SHORT || notice == BACKUP_NOTICE_DISK_GONE ||
           notice == BACKUP_NOTICE_WRITES_AGAIN;
}

inline bool NamesFolder(BackupNotice notice)
{
    return notice == BACKUP_NOTICE_WRITE_FAILED || notice == BACKUP_NOTICE_DISK_GONE ||
           notice == BACKUP_NOTICE_DISK_BACK || notice == BACKUP_NOTICE_WRITES_AGAIN;
}

// The channels a device record can name.
constexpr int kMaxChannel = 255;
// The longest folder a line names, in bytes of UTF-8 (a record folder is far shorter: the
// record index keeps a file's whole path in 255 bytes); a longer one is cut, with an ellipsis.
constexpr int kMaxFolderBytes = 1024;

inline bool IsShownCodePoint(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category != QChar::Other_Control && category != QChar::Other_Format &&
           category != QChar::Other_Surrogate && category != QChar::Other_PrivateUse &&
           category != QChar::Other_NotAssigned && category != QChar::Separator_Line &&
           category != QChar::Separator_Paragraph;
}

// The folder as a line names it: every character that is not printable replaced, cut to
// kMaxFolderBytes.
inline QString ShownFolder(const QString &folder)
{
    const char32_t replacement = 0xFFFD;
    QString shown;
    for (const uint c : folder.toUcs4()) {
        const char32_t point = IsShownCodePoint(c) ? char32_t(c) : replacement;
        shown += QString::fromUcs4(&point, 1);
    }
    if (shown.toUtf8().size() <= kMaxFolderBytes)
        return shown;
    const QString ellipsis(QChar(0x2026));
    QString cut;
    int bytes = int(ellipsis.toUtf8().size());
    for (const uint c : shown.toUcs4()) {
        const char32_t point = char32_t(c);
        const QString piece = QString::fromUcs4(&point, 1);
        bytes += int(piece.toUtf8().size());
        if (bytes > kMaxFolderBytes)
            break;
        cut += piece;
    }
    return cut + ellipsis;
}

} // namespace BackupNoticeDetail

// The notice's line, line feed included: the notice's word, for a notice about a camera the
// device id and the channel after it, and for one about a folder the folder (percent-encoded,
// '/' kept), each after one space. Empty for none, for a camera that no line can name and for
// an empty folder.
inline QByteArray BackupNoticeLine(const BackupNoticeInfo &info)
{
    using namespace BackupNoticeDetail;
    const QByteArray word = Word(info.notice);
    if (word.isEmpty())
        return QByteArray();
    QByteArray line = word;
    if (NamesCamera(info.notice)) {
        if (info.deviceId <= 0 || info.deviceId > INT_MAX || info.channel < 0 ||
            info.channel > kMaxChannel)
            return QByteArray();
        line += ' ' + QByteArray::number(qlonglong(info.deviceId)) + ' ' +
                QByteArray::number(info.channel);
    }
    if (NamesFolder(info.notice)) {
        if (info.folder.isEmpty())
            return QByteArray();
        line += ' ' + ShownFolder(info.folder).toUtf8().toPercentEncoding("/");
    }
    return line + '\n';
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
    if (line.size() >= kMaxBackupNoticeLineBytes)
        return BackupNoticeInfo();
    const QList<QByteArray> words = line.split(' ');
    for (BackupNotice notice :
         {BACKUP_NOTICE_NO_SPACE, BACKUP_NOTICE_WRITE_FAILED, BACKUP_NOTICE_ROOM_AGAIN,
          BACKUP_NOTICE_STREAM_LOCKED, BACKUP_NOTICE_CUT_SHORT, BACKUP_NOTICE_DISK_GONE,
          BACKUP_NOTICE_DISK_BACK, BACKUP_NOTICE_WRITES_AGAIN}) {
        const int count = 1 + (NamesCamera(notice) ? 2 : 0) + (NamesFolder(notice) ? 1 : 0);
        if (words.at(0) != Word(notice) || words.size() != count)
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
        if (NamesFolder(notice))
            info.folder = QString::fromUtf8(QByteArray::fromPercentEncoding(words.last()));
        // Read back only what the writer makes: no sign, no leading zero, no space around, a
        // camera a line can name, a folder encoded as the writer encodes it (valid UTF-8, only
        // printable characters, within the length).
        const QByteArray written = BackupNoticeLine(info);
        if (written.isEmpty() || written.chopped(1) != line)
            return BackupNoticeInfo();
        return info;
    }
    return BackupNoticeInfo();
}
