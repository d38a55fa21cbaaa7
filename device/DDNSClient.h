#pragma once
// The dynamic-DNS lookup of devices that are known by their serial number (login type 2).
//
// One process-wide object keeps the DDNS service's address and port from the global Config.ini
// ("DDNS/ServerIP", "DDNS/ServerPort", read once at start-up), resolves the service's host
// name once and caches the address until a connection to it fails, and asks the service for a
// device's current address and port through the Ferrand client library.
//
// QueryDeviceAddress blocks the calling thread (name lookup, connection, up to 6000 ms for the
// answer), so it refuses the GUI thread; the login model's threads call it at once, so the
// settings and the cached address are kept under a lock of the object's own.
#include "ferrand.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class CDDNSClient
{
public:
    // Looks a host name up and returns its addresses as texts, first the one to use.
    using HostLookup = std::function<QStringList(const QString &hostName)>;

    CDDNSClient();
    CDDNSClient(const CDDNSClient &) = delete;
    CDDNSClient &operator=(const CDDNSClient &) = delete;

    // The process-wide object.
    static CDDNSClient *GetInstance();

    // Reads the DDNS settings from ../User/Config.ini beside the program; false, and nothing
    // changed, when that folder does not exist.
    bool LoadSettings();

    // Asks the service for the device with this serial number. True with the answer filled
    // when the service knows the device. When the service cannot be reached, *errorCode becomes
    // 3 and the cached address is forgotten; any other failure leaves *errorCode as it was.
    bool QueryDeviceAddress(const char *serialNo, DDNS_QUERY_RESULT *answer, int *errorCode);

    // Replaces the host-name lookup (the system resolver by default); an empty function puts
    // the system resolver back.
    void SetHostLookup(HostLookup lookup);

    QString GetServer() const;
    int GetPort() const;
    bool IsServerHostName() const;
    QString GetResolvedAddress() const;

private:
    mutable std::mutex m_lock;
    int m_nPort = 0;
    char m_szServer[256] = {};
    char m_szResolvedAddress[256] = {};
    bool m_bServerIsHostName = false;
    HostLookup m_lookup;
};

// The English text of a DDNS error code (1-9, 0 and anything else), untranslated.
void GetDDNSErrorText(int errorCode, QString &text);
