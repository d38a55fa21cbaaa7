/*
 * Runs a test again in a child process under unshare, where it may mount a tmpfs.
 * RunInPrivateMounts first probes that such a mount works, then starts this same program with the
 * test's name and an environment variable set. InPrivateMounts finds that variable in the child,
 * which stops the child from starting another copy and lets PrivateTmpfs mount.
 */
#include "PrivateMounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace {

// Set in the copy of a test program that runs in a mount namespace of its own.
constexpr const char *kPrivateMountsEnv = "CORVANE_TEST_PRIVATE_MOUNTS";

bool CanMakePrivateMounts()
{
    QTemporaryDir probeDir;
    if (!probeDir.isValid())
        return false;
    QProcess probe;
    // The folder is passed as $0, so the shell does not parse its path; the mount goes away with
    // the probe's namespace.
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\""), probeDir.path()});
    return probe.waitForFinished(-1) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

} // namespace

bool InPrivateMounts()
{
    return qEnvironmentVariableIsSet(kPrivateMountsEnv);
}

QString CurrentTestName()
{
    QString name = QString::fromUtf8(QTest::currentTestFunction());
    const char *row = QTest::currentDataTag();
    // Function "write" with row "full" gives "write:full", which QtTest accepts as an argument to
    // run that row alone.
    if (row && *row)
        name += QLatin1Char(':') + QString::fromUtf8(row);
    return name;
}

PrivateMountsRun RunInPrivateMounts(const QString &test)
{
    if (!CanMakePrivateMounts())
        return PrivateMountsRun::Unavailable;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPrivateMountsEnv), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QCoreApplication::applicationFilePath(), test});
    // -1 sets no time limit, so a test that hangs in the child hangs here too.
    if (!child.waitForStarted(-1) || !child.waitForFinished(-1))
        return PrivateMountsRun::Failed;
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
               ? PrivateMountsRun::Passed
               : PrivateMountsRun::Failed;
}

PrivateTmpfs::PrivateTmpfs(const QString &folder, const QByteArray &options, unsigned long flags)
    : m_path(QFile::encodeName(QDir(folder).absolutePath()))
{
    if (!InPrivateMounts()) {
        m_error = QStringLiteral("not in a mount namespace of its own");
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make %1").arg(folder);
        return;
    }
    if (::mount("tmpfs", m_path.constData(), "tmpfs", flags, options.constData()) != 0) {
        m_error = QStringLiteral("cannot mount a tmpfs at %1: %2")
                      .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        m_path.clear();
    }
}

PrivateTmpfs::~PrivateTmpfs()
{
    // m_path stays set when the constructor returns early, so isValid() is needed to avoid
    // unmounting what was not mounted here. MNT_DETACH works even while files are open.
    if (!m_path.isEmpty() && isValid())
        ::umount2(m_path.constData(), MNT_DETACH);
}
