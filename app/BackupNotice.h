#pragma once
// What the backup program tells the client that started it without being asked. The command
// link carries only the answers to the client's commands, so these go as lines on the
// program's standard output, which only its parent reads. Other lines there (a library's
// chatter) are not notices.
#include <QByteArray>

enum BackupNotice {
    BACKUP_NOTICE_NONE = 0,
    // Timed recording stopped: the record folder's disk has no room (or the user's quota is used).
    BACKUP_NOTICE_NO_SPACE = 1,
    // Timed recording stopped: a record file could not be written although the disk had room.
    BACKUP_NOTICE_WRITE_FAILED = 2
};

// The notice's line, line feed included; empty for none.
inline QByteArray BackupNoticeLine(BackupNotice notice)
{
    switch (notice) {
    case BACKUP_NOTICE_NO_SPACE:
        return QByteArrayLiteral("orbek::notice::nospace\n");
    case BACKUP_NOTICE_WRITE_FAILED:
        return QByteArrayLiteral("orbek::notice::writefailed\n");
    default:
        return QByteArray();
    }
}

// The notice a line is (its line feed and a carriage return before it may be there or not);
// BACKUP_NOTICE_NONE for any other text.
inline BackupNotice BackupNoticeFromLine(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    for (BackupNotice notice : {BACKUP_NOTICE_NO_SPACE, BACKUP_NOTICE_WRITE_FAILED})
        if (BackupNoticeLine(notice).chopped(1) == line)
            return notice;
    return BACKUP_NOTICE_NONE;
}
