#include "app/MyApplication.h"

#include "app/LogCategories.h"
#include "app/ProgramDir.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kAutoArgument = QStringLiteral("-Auto");
}

QString CMyApplication::SingleInstanceServerName(const QString &programDir)
{
    // A socket under the user's own runtime folder cannot be reached or squatted by another
    // user; without one, an owner-only folder of /tmp serves (refused when somebody else owns
    // it). The program directory keys the name, so two installations do not hand over to each
    // other.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0 ||
        st.st_uid != geteuid()) {
        folder = QStringLiteral("/tmp/corvane3-%1").arg(geteuid());
        const QByteArray path = QFile::encodeName(folder);
        ::mkdir(path.constData(), 0700);
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            return QString(); // no safe place: run without a hand-over
        ::chmod(path.constData(), 0700);
    }
    const QByteArray key =
        QCryptographicHash::hash(QDir(programDir).absolutePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/Corvane3-") + QString::fromLatin1(key);
}

QByteArray CMyApplication::HandOverText(const QStringList &arguments, bool *endsHere)
{
    QByteArray text;
    *endsHere = arguments.size() < 2;
    if (*endsHere)
        return text;
    for (const QString &argument : arguments) {
        if (argument == kAutoArgument)
            text += arguments.last().toUtf8();
    }
    return text;
}

CMyApplication::CMyApplication(int &argc, char **argv, const QString &serverName)
    : QApplication(argc, argv)
{
    m_strServerName =
        serverName.isEmpty() ? SingleInstanceServerName(ProgramDirectory()) : serverName;
    if (m_strServerName.isEmpty())
        return;
    if (HandOver(500))
        return;
    if (!TakeInstanceLock()) {
        // The lock's holder does not answer: it is ending (it stopped listening) or has only just
        // started. Whichever it is, this start waits: for its end, or for it to listen.
        qCInfo(lcApp) << "another instance of the program is still ending: waiting for it";
        m_bWaited = true;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (HandOver(100))
                return;
            if (TakeInstanceLock())
                break;
            if (waited.elapsed() >= kEndingInstanceWaitMs) {
                qCWarning(lcApp) << "another instance of the program did not end within"
                                 << kEndingInstanceWaitMs / 1000 << "s: this start gives up";
                m_bHandedOver = true;
                return;
            }
            QThread::msleep(100);
        }
        qCInfo(lcApp) << "the other instance has ended after" << waited.elapsed() << "ms";
    }
    Listen();
}

bool CMyApplication::HandOver(int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_strServerName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(waitMs))
        return false;
    bool ends = false;
    const QByteArray text = HandOverText(QCoreApplication::arguments(), &ends);
    if (!text.isEmpty()) {
        socket.write(text);
        qCDebug(lcApp) << "auto";
    }
    socket.flush();
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    // The running instance owns the name whatever this one was started with: taking it over
    // would leave that instance unreachable for every later start.
    m_bHandedOver = ends;
    return true;
}

bool CMyApplication::TakeInstanceLock()
{
    // Held until the process ends (the kernel lets go of it then, also after a crash); never
    // inherited by a program this one starts, the restart above all.
    static int s_lock = -1;
    if (s_lock >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_strServerName + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // no place for a lock: run as without one
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    s_lock = fd;
    return true;
}

CMyApplication::~CMyApplication() = default;

void CMyApplication::Listen()
{
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this,
            &CMyApplication::newLocalSocketConnection);
    if (m_pServer->listen(m_strServerName))
        return;
    // A socket file left by an instance that crashed is stale; one whose owner answers now (it
    // was slow to answer above) is not, and stays.
    if (m_pServer->serverError() == QAbstractSocket::AddressInUseError &&
        QFile::exists(m_strServerName)) {
        QLocalSocket probe;
        probe.connectToServer(m_strServerName, QIODevice::ReadWrite);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return;
        }
        QLocalServer::removeServer(m_strServerName);
        m_pServer->listen(m_strServerName);
    }
}

bool CMyApplication::IsListening() const
{
    return m_pServer && m_pServer->isListening();
}

void CMyApplication::StopListening()
{
    if (m_pServer)
        m_pServer->close();
}

void CMyApplication::newLocalSocketConnection()
{
    QLocalSocket *connection = m_pServer ? m_pServer->nextPendingConnection() : nullptr;
    if (!connection)
        return;
    // A new instance writes its word and closes; one that sends nothing gives the empty word.
    if (connection->bytesAvailable() == 0)
        connection->waitForReadyRead(1000);
    QString word;
    QTextStream stream(connection);
    stream >> word;
    if (word != kAutoArgument)
        emit resetApp(word);
    delete connection;
}
