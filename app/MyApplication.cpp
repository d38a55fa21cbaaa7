#include "app/MyApplication.h"

#include "app/LogCategories.h"
#include "app/ProgramDir.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTextStream>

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

    {
        QLocalSocket socket;
        socket.connectToServer(m_strServerName, QIODevice::ReadWrite);
        if (socket.waitForConnected(500)) {
            bool ends = false;
            const QByteArray text = HandOverText(QCoreApplication::arguments(), &ends);
            if (!text.isEmpty()) {
                socket.write(text);
                qCDebug(lcApp) << "auto";
            }
            socket.flush();
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            // The running instance owns the name whatever this one was started with: taking it
            // over would leave that instance unreachable for every later start.
            m_bHandedOver = ends;
            return;
        }
    }
    Listen();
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
