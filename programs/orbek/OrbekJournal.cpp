/*
 * Keeps a list of record files in memory and mirrors it to a small text file. Open fills the list
 * from disk through EntryOf; Add and Remove change it and have Save rewrite the file through
 * LineOf. Open must come first, since Save fails while the path is empty.
 */
#include "OrbekJournal.h"

#include <QFile>
#include <QSaveFile>

#include <climits>

namespace {

// A journal is small (one line per camera that records); anything far larger is not one.
const qint64 kMaxJournalBytes = 1024 * 1024;

QByteArray LineOf(const ORBEK_JOURNAL_ENTRY &entry)
{
    // Percent-encoding turns a tab or line break in a path into %09 or %0A, so neither can split
    // the line.
    return QByteArray::number(qlonglong(entry.deviceId)) + '\t' +
           QByteArray::number(entry.channel) + '\t' + QByteArray::number(entry.recordType) + '\t' +
           QByteArray::number(entry.start) + '\t' + QByteArray::number(entry.identity.device) +
           '\t' + QByteArray::number(entry.identity.inode) + '\t' +
           entry.path.toUtf8().toPercentEncoding("/") + '\n';
}

bool EntryOf(const QByteArray &line, ORBEK_JOURNAL_ENTRY *entry)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 7)
        return false;
    bool ok[6] = {};
    const qlonglong device = fields.at(0).toLongLong(&ok[0]);
    entry->channel = fields.at(1).toInt(&ok[1]);
    entry->recordType = fields.at(2).toInt(&ok[2]);
    entry->start = fields.at(3).toLongLong(&ok[3]);
    entry->identity.device = fields.at(4).toULongLong(&ok[4]);
    entry->identity.inode = fields.at(5).toULongLong(&ok[5]);
    for (bool fieldOk : ok)
        if (!fieldOk)
            return false;
    // Checked before the cast below, which would change a larger number where long has 32 bits.
    if (device <= 0 || device > LONG_MAX)
        return false;
    entry->deviceId = long(device);
    entry->path = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(6)));
    // Only what the writer makes: a whole path of an existing identity.
    return entry->identity.IsValid() && entry->path.startsWith(QLatin1Char('/')) &&
           LineOf(*entry) == line + '\n';
}

} // namespace

void COrbekJournal::Open(const QString &path)
{
    m_path = path;
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJournalBytes)
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        ORBEK_JOURNAL_ENTRY entry;
        if (!line.isEmpty() && EntryOf(line, &entry))
            m_entries.append(entry);
    }
}

bool COrbekJournal::Add(const ORBEK_JOURNAL_ENTRY &entry)
{
    // An entry with the same path is replaced, not doubled. The result can be dropped because Save
    // below writes the whole list anyway.
    Remove(entry.path);
    m_entries.append(entry);
    return Save();
}

bool COrbekJournal::Remove(const QString &path)
{
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const ORBEK_JOURNAL_ENTRY &e) { return e.path == path; });
    // An unknown path counts as success and leaves the disk untouched.
    return m_entries.size() == before || Save();
}

bool COrbekJournal::Save()
{
    if (m_path.isEmpty())
        return false;
    if (m_entries.isEmpty()) {
        // Nothing is being written: no journal is left behind.
        return !QFile::exists(m_path) || QFile::remove(m_path);
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const ORBEK_JOURNAL_ENTRY &entry : m_entries)
        file.write(LineOf(entry));
    // QSaveFile remembers a failed write, so commit then returns false and the old journal stays
    // in place.
    return file.commit();
}
