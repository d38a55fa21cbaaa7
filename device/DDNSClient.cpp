/*
 * Settings text read from the ini file decides which address a query connects to: a numeric server
 * address is used directly, while a host name goes through the cached result or a fresh lookup. A
 * query copies what it needs under the lock, then does its blocking lookup and network calls
 * without it, so getters and other queries are not held up. LoadSettings has to run before the
 * first query, since until then the server text is empty and the port 0.
 */
#include "device/DDNSClient.h"

#include "app/ProgramDir.h"
#include "app/ThreadCheck.h"
#include "store/StoreText.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>

#include <cstring>

namespace {

constexpr int kQueryTimeoutMs = 6000;
// The DDNS error code for "the service cannot be reached".
constexpr int kCannotConnect = 3;

// A failed lookup gives an empty list, which the caller treats as no address found.
QStringList SystemLookup(const QString &hostName)
{
    QStringList texts;
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress &address : info.addresses())
            texts << address.toString();
    }
    return texts;
}

} // namespace

CDDNSClient::CDDNSClient() = default;

CDDNSClient *CDDNSClient::GetInstance()
{
    // A function-local static is built once, thread-safely.
    static CDDNSClient instance;
    return &instance;
}

bool CDDNSClient::LoadSettings()
{
    QDir dir(ProgramDirectory());
    if (!dir.cd(QStringLiteral("../User")))
        return false;
    QSettings settings(dir.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
    const QString server = settings.value(QStringLiteral("DDNS/ServerIP")).toString();
    // A missing or non-numeric port becomes 0.
    const int port = settings.value(QStringLiteral("DDNS/ServerPort"), 0).toInt();
    // The file has been read by now, so the lock covers only the member updates and a query sees
    // server, port and host-name flag from the same load.
    std::lock_guard<std::mutex> lock(m_lock);
    StoreSetText(m_szServer, server.toUtf8().constData());
    m_nPort = port;
    // Text that does not parse as a numeric IP address counts as a host name; the stored copy is
    // tested because that is what queries use.
    m_bServerIsHostName = QHostAddress().setAddress(QString::fromUtf8(m_szServer)) == false;
    return true;
}

bool CDDNSClient::QueryDeviceAddress(const char *serialNo, DDNS_QUERY_RESULT *answer,
                                     int *errorCode)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    QByteArray address;
    int port;
    bool needLookup = false;
    QString hostName;
    HostLookup lookup;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        port = m_nPort;
        if (!m_bServerIsHostName) {
            address = m_szServer;
        } else if (m_szResolvedAddress[0]) {
            address = m_szResolvedAddress;
        } else {
            needLookup = true;
            hostName = QString::fromUtf8(m_szServer);
            // The function is copied so that SetHostLookup can replace the member while this call
            // runs its own copy unlocked.
            lookup = m_lookup;
        }
    }
    if (needLookup) {
        // The lookup blocks; the lock is not held meanwhile.
        const QStringList found = lookup ? lookup(hostName) : SystemLookup(hostName);
        // When nothing is found the cache stays empty, so a later query looks the name up again.
        if (!found.isEmpty()) {
            address = found.first().toUtf8();
            std::lock_guard<std::mutex> lock(m_lock);
            StoreSetText(m_szResolvedAddress, address.constData());
        }
    }

    const int session = Ferrand_ConnectDDNSServer(address.constData(), port);
    if (session < 0) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Dropping the cached address makes the next query resolve the host name afresh, which
            // picks up a service that has moved.
            std::memset(m_szResolvedAddress, 0, sizeof m_szResolvedAddress);
        }
        if (errorCode)
            *errorCode = kCannotConnect;
        return false;
    }
    DDNS_QUERY_RESULT result;
    std::memset(&result, 0, sizeof result);
    bool ok = false;
    // The answer is copied out only on success, so a failed query leaves the caller's structure
    // untouched.
    if (Ferrand_QueryDevByID(session, serialNo, &result, kQueryTimeoutMs) == 0) {
        if (answer)
            *answer = result;
        ok = true;
    }
    // Reached after success and failure alike, so each opened session is closed once.
    Ferrand_Close(session);
    return ok;
}

void CDDNSClient::SetHostLookup(HostLookup lookup)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lookup = std::move(lookup);
}

QString CDDNSClient::GetServer() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return QString::fromUtf8(m_szServer);
}

int CDDNSClient::GetPort() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nPort;
}

bool CDDNSClient::IsServerHostName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bServerIsHostName;
}

QString CDDNSClient::GetResolvedAddress() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return QString::fromUtf8(m_szResolvedAddress);
}

void GetDDNSErrorText(int errorCode, QString &text)
{
    static const char *const kTexts[] = {
        "DDNS Interal Error",
        "DDNSNo Error",
        "DDNS Invalid Ip or Port",
        "DDNS Cannot Connect to The DDNS Server",
        "DDNS Send Login Request Failed",
        "DDNS User Name or Password Is Not Correct",
        "DDNS Login to The DDNS Server Timeout",
        "DDNS Send Query By ID Request Failed",
        "DDNS The Device of This ID Is Not Existed",
        "DDNS Query By ID Timeout",
    };
    text.clear();
    // The table has ten texts, so codes 0 to 9 index it directly; -1 or 10 falls through to the
    // unknown-error text.
    if (errorCode >= 0 && errorCode < static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        text = QString::fromLatin1(kTexts[errorCode]);
    else
        text = QStringLiteral("Tip.DDNS UnKnown Error");
}
