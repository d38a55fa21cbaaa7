#pragma once
// Keeping the files the user keeps: writing through a locked temporary file, a rename and a
// folder sync; the previous good version kept as "<file>.bak"; a file that exists but cannot be
// used moved aside as "<file>.damaged-<UTC time>-<reason>" (never overwritten) and noted, so that
// the program can tell the user once it is up; temporaries of interrupted saves removed.
//
// Threads: any. Two threads never save the same file at once (each store owns its file).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace safefile {

enum class ReadStatus {
    Ok,
    Missing, // nothing at the path: a first run, silent
    Damaged  // something is there but cannot be used; `reason` says why
};

struct ReadResult
{
    ReadStatus status = ReadStatus::Missing;
    std::string bytes;
    std::string reason; // one word for file names: "unreadable", "not-a-file", "too-large"
};

// Reads a regular file of at most `maxBytes` (checked before anything is read).
ReadResult ReadLimited(const std::string &path, std::size_t maxBytes);

// Removes the temporaries ".<name>.XXXXXX" beside `path` that no live save holds (a save keeps
// its temporary locked until the rename, so only the leftovers of killed saves go).
void RemoveStaleTemporaries(const std::string &path);

// Moves whatever stands at `path` aside to "<path>.damaged-<yyyyMMddThhmmssZ>-<reason>" and
// returns that name; empty when it could not be moved (the path is then refused by
// WriteAtomically for the rest of the run, so its bytes are never replaced).
std::string KeepAside(const std::string &path, const std::string &reason);

// Writes through `write` into a locked temporary file beside `path` with `mode`, syncs it,
// keeps the file it replaces as "<path>.bak" when `keepBackup` says it is good (moves it aside
// as damaged when it says not; no backup without `keepBackup`), renames the
// temporary over `path` and syncs the folder. False when anything fails; the old file is then
// untouched.
bool WriteAtomically(const std::string &path, unsigned mode,
                     const std::function<bool(FILE *)> &write,
                     const std::function<bool(const std::string &current)> &keepBackup);

// "<path>.bak"
std::string BackupPath(const std::string &path);

// After a damaged file was kept aside: writes its last good copy back as the file (with the
// copy's mode), so that every later load, in this run or the next, finds it there. False when
// it could not be written; the path is then remembered as standing in for the file for the
// rest of the run (StandsInForFile).
bool RestoreFromBackup(const std::string &path);
// True when RestoreFromBackup could not write the file back in this run: a load that finds no
// file must use the last good copy again rather than take it for a first run.
bool StandsInForFile(const std::string &path);

// A damaged file met by a load: logged at once, kept for the prompt.
struct DamageNotice
{
    QString path;   // the file as the program names it
    QString keptAs; // where its bytes now are (empty: left in place, refused for writing)
    QString reason;
    bool usedBackup = false;  // the last good copy was loaded instead
    bool usedShipped = false; // no good copy: the file as the program ships it was put back
};
// Each file is noted once per run, however often it is loaded: a later notice for a path
// already noted is dropped (it is still in the log).
void NoteDamagedFile(const DamageNotice &notice);
// True when a notice for the file was taken in during this run (whether shown yet or not).
bool WasNoted(const QString &path);
// The notices since the last call, oldest first.
std::vector<DamageNotice> TakeDamageNotices();
// Called, on the noting thread and without a lock held, after each notice taken in; so that a
// file loaded once the program is up is told about when it is loaded. Empty: none.
void SetDamageNoticeListener(std::function<void()> listener);
// One line per notice for the prompt, in the user's language.
QString DescribeDamageNotices(const std::vector<DamageNotice> &notices);

// The lines that open and close every settings file the program writes, INI comments that
// QSettings and our own reader pass over: a file that opens with the first but lacks the second
// was cut short. Files without them (older or made by hand) are taken as they are.
extern const char kSettingsHead[];
extern const char kSettingsEnd[];
// Rewrites the settings file at `path` between the two lines (through a temporary file and a
// rename); false when it could not be written.
bool MarkSettingsFile(const QString &path);

// Checks an INI settings file before QSettings touches it (QSettings would silently replace a
// file it cannot read or parse on its next write): a damaged file is kept aside and noted, the
// last good copy put back when there is one, else `shipped` (the file as the program ships it)
// when given. False when the file was damaged.
bool CheckSettingsFile(const QString &path, const QByteArray &shipped = QByteArray());
// Before a save of an INI settings file: the file as it is, when good, becomes its last good
// copy ("<file>.bak").
void KeepSettingsBackup(const QString &path);

} // namespace safefile
