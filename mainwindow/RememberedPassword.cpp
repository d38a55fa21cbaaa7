/*
 * Keeps the remembered login password in the desktop keyring when one runs, otherwise enciphered
 * in Config.ini. The constructor decides which, and the other methods follow that choice. With a
 * keyring, a password found in the file is written to the keyring first and removed from the file
 * and its backup afterwards. Keyring jobs are asynchronous; Finish turns each into a call that
 * waits in a nested event loop, so GUI events other than user input still run meanwhile.
 */
#include "mainwindow/RememberedPassword.h"

#include "app/LogCategories.h"
#include "app/RememberedLogin.h"
#include "app/SafeFile.h"
#include "app/ThreadCheck.h"
#include "store/SettingsFile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {
const char kService[] = "Corvane3";
const char kLoginPw[] = "Login/PW";
constexpr int kKeyringWaitMs = 60000;

// The keyring entry of one installation: its ../User folder.
QString EntryKey(const QString &userDir)
{
    // The canonical path resolves links, so two routes to one folder share an entry. It is empty
    // when the folder does not exist, and the absolute path then serves as the key.
    const QString canonical = QFileInfo(userDir).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(userDir).absoluteFilePath() : canonical;
}

// Runs a keyring job to its end. False when it did not end in time; it then deletes itself when
// it does.
bool Finish(QKeychain::Job *job)
{
    bool finished = false;
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A job normally deletes itself once finished, but the callers still read its error and text.
    // After true the caller deletes the job; after false it must not touch it again.
    job->setAutoDelete(false);
    job->start();
    limit.start(kKeyringWaitMs);
    // A job may finish inside start(). The quit() has then come before exec() and would be lost,
    // leaving the loop to wait out the whole limit.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The lambda writes to locals of this call, so a job that ends late must no longer reach it.
    QObject::disconnect(done);
    if (!finished) {
        qCWarning(lcGui, "the keyring did not answer in time");
        job->setAutoDelete(true);
    }
    return finished;
}

bool WriteKeyring(const QString &key, const QString &plain)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    job->setTextData(plain);
    // A job that timed out now owns itself, so this return leaves it alone.
    if (!Finish(job))
        return false;
    const bool written = job->error() == QKeychain::NoError;
    if (!written)
        qCWarning(lcGui, "the keyring did not keep the login password: %s",
                  qPrintable(job->errorString()));
    delete job;
    return written;
}

bool ReadKeyring(const QString &key, QString *plain)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    if (!Finish(job))
        return false;
    const bool read = job->error() == QKeychain::NoError;
    // *plain changes only on success. A missing entry is an ordinary result and is not logged.
    if (read)
        *plain = job->textData();
    else if (job->error() != QKeychain::EntryNotFound)
        qCWarning(lcGui, "the keyring did not give the login password: %s",
                  qPrintable(job->errorString()));
    delete job;
    return read;
}

void DeleteFromKeyring(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    if (!Finish(job))
        return;
    // An entry that was never there counts as forgotten.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCWarning(lcGui, "the keyring did not forget the login password: %s",
                  qPrintable(job->errorString()));
    delete job;
}

bool HoldsPassword(const QString &iniPath)
{
    if (!QFileInfo::exists(iniPath))
        return false;
    const QSettings ini(iniPath, QSettings::IniFormat);
    return ini.contains(QString::fromLatin1(kLoginPw));
}
} // namespace

bool LoginKeyringRuns()
{
    // A connection under its own name leaves the program's shared session connection untouched.
    const QString name = QStringLiteral("corvane-keyring-lookup");
    // The bus named now (the bus library keeps the first session address it was given).
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    bool runs = false;
    {
        // The inner block ends this object's life before the connection is closed by name below.
        const QDBusConnection bus =
            address.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                : QDBusConnection::connectToBus(QString::fromLocal8Bit(address), name);
        if (bus.isConnected() && bus.interface())
            runs = bus.interface()
                       ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                       .value();
    }
    QDBusConnection::disconnectFromBus(name);
    return runs;
}

// The keyring is looked for once per object; one that starts later is not noticed by this object.
CRememberedPassword::CRememberedPassword(const QString &userDir)
    : m_strUserDir(userDir), m_bKeyring(LoginKeyringRuns())
{
    CORVANE_ASSERT_GUI_THREAD();
}

QString CRememberedPassword::ConfigPath() const
{
    return m_strUserDir + QStringLiteral("/Config.ini");
}

// False when there is no settings file or the stored text cannot be deciphered.
bool CRememberedPassword::ReadFileCopy(QString *plain) const
{
    if (!QFileInfo::exists(ConfigPath()))
        return false;
    const QSettings ini(ConfigPath(), QSettings::IniFormat);
    return DecipherRememberedPassword(
        ini.value(QString::fromLatin1(kLoginPw)).toString().toLatin1(), plain);
}

void CRememberedPassword::RemoveFileCopy() const
{
    const QString path = ConfigPath();
    // The file is rewritten only if it holds the entry. This has to come before the backup is
    // renewed, or the backup would receive the password again.
    if (HoldsPassword(path))
        UpdateSettingsFile(path, [](QSettings &ini) { ini.remove(QString::fromLatin1(kLoginPw)); });
    // The last good copy is the file as it was before: it becomes the file as it is now.
    if (HoldsPassword(
            QFile::decodeName(safefile::BackupPath(QFile::encodeName(path).toStdString()).c_str())))
        safefile::KeepSettingsBackup(path);
}

void CRememberedPassword::MoveFileCopyToKeyring()
{
    CORVANE_ASSERT_GUI_THREAD();
    QString plain;
    if (!m_bKeyring || !ReadFileCopy(&plain))
        return;
    // The file copy goes only after the keyring has taken the password; on failure it stays where
    // it is.
    if (WriteKeyring(EntryKey(m_strUserDir), plain))
        RemoveFileCopy();
    plain.fill(QChar(0));
}

bool CRememberedPassword::Read(QString *plain)
{
    CORVANE_ASSERT_GUI_THREAD();
    QString fileCopy;
    const bool inFile = ReadFileCopy(&fileCopy);
    bool read = false;
    // Without a keyring the file copy is the answer. With one, a file copy the keyring accepts
    // replaces the entry there and is returned; when the file holds none, the keyring's own entry
    // is read.
    if (!m_bKeyring) {
        read = inFile;
        if (read)
            *plain = fileCopy;
    } else if (inFile && WriteKeyring(EntryKey(m_strUserDir), fileCopy)) {
        RemoveFileCopy();
        *plain = fileCopy;
        read = true;
    } else {
        read = ReadKeyring(EntryKey(m_strUserDir), plain);
    }
    // The caller's string may share its data with fileCopy. Writing here detaches the two, so the
    // returned password stays intact.
    fileCopy.fill(QChar(0));
    return read;
}

bool CRememberedPassword::Keep(const QString &plain)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_bKeyring) {
        const bool kept = WriteKeyring(EntryKey(m_strUserDir), plain);
        // An older copy never stays on disk beside it.
        RemoveFileCopy();
        return kept;
    }
    const QByteArray stored = EncipherRememberedPassword(plain);
    // An empty result means enciphering failed; the stored value is then left as it was.
    if (stored.isEmpty())
        return false;
    return UpdateSettingsFile(ConfigPath(), [&stored](QSettings &ini) {
        ini.setValue(QString::fromLatin1(kLoginPw), QString::fromLatin1(stored));
    });
}

void CRememberedPassword::ForgetInKeyring()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Without a keyring there is no entry to delete, and no job is started.
    if (m_bKeyring)
        DeleteFromKeyring(EntryKey(m_strUserDir));
}
