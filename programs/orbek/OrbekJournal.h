#pragma once
// The files the program is writing, kept on disk while they are written, so that none is lost
// from the record index when the program ends without finishing them (killed, a power cut, a
// fault): a file is entered before its first byte is written and leaves once it is indexed (or
// removed as empty); whatever is left is indexed at the next start. The record folder is not
// scanned instead: the client names its manual recordings the same way, and one of them that is
// still being written must not be taken for a backup recording.
//
// One line a file, fields separated by a tab: device id, channel, record type, start (seconds
// since 1970), the file's device and inode, its path (percent-encoded). The journal is written
// whole each time (a new file renamed over the old, synced first), so a cut-off write leaves
// the last one whole. Lines that do not read back as written are passed over. Main thread only.
#include "app/NewFileName.h"

#include <QList>
#include <QString>

struct ORBEK_JOURNAL_ENTRY
{
    long deviceId = 0;
    int channel = 0;
    int recordType = 0;
    qint64 start = 0;
    FileIdentity identity;
    QString path;
};

class COrbekJournal
{
public:
    // The journal at path; read at once (an absent file is an empty journal).
    void Open(const QString &path);
    bool IsOpen() const { return !m_path.isEmpty(); }
    QString Path() const { return m_path; }

    const QList<ORBEK_JOURNAL_ENTRY> &Entries() const { return m_entries; }
    // False when the journal could not be written (the entry is still held in memory).
    bool Add(const ORBEK_JOURNAL_ENTRY &entry);
    bool Remove(const QString &path);

private:
    bool Save();

    QString m_path;
    QList<ORBEK_JOURNAL_ENTRY> m_entries;
};
