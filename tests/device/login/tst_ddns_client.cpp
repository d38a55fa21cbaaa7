// The DDNS lookup: settings from the global Config.ini, the service's host name resolved once
// and again after a refused connection, answers and failures, and the error texts.
#include "device/DDNSClient.h"
#include "RunOnWorker.h"
#include "TempProgramTree.h"
#include "ddnsd.h"

#include <QDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Runs a CDDNSClient against a ddnsd server started by the test and checks which settings it takes
// from Config.ini, which address it connects to and what it reports on failure. Before each test
// function or data row, init builds an empty program tree and a server that knows only SN-1. A
// test then writes the [DDNS] group, has the client load it and queries away from the main thread.
// The injected host lookup counts its calls, which shows whether a query used the cached address
// or resolved the name again.
class TestDdnsClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadSettings_data();
    void loadSettings();
    void withoutUserFolderNothingChanges();
    void addressServerNeedsNoLookup();
    void hostNameResolvedOnceAndAgainAfterARefusal();
    void failedLookupReportsNoConnection();
    void parallelQueriesShareTheCache();
    void errorTexts_data();
    void errorTexts();

private:
    // Adds the section header itself, so callers pass only the key lines; an empty argument leaves
    // a file with a bare [DDNS] group.
    bool WriteConfig(const QByteArray &ddnsGroup)
    {
        return m_tree->writeFile(QStringLiteral("User/Config.ini"), "[DDNS]\n" + ddnsGroup);
    }
    // A client whose settings name the test service, by address or by the given host name.
    void Configure(CDDNSClient &client, const QByteArray &server)
    {
        // The port is known only once the server runs, so m_server must be started before this is
        // called.
        QVERIFY(WriteConfig("ServerIP=" + server +
                            "\nServerPort=" + QByteArray::number(m_server->Port()) + "\n"));
        QVERIFY(client.LoadSettings());
    }

    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<ddnsd::Server> m_server;
};

void TestDdnsClient::init()
{
    m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
    QVERIFY(m_tree->isValid());
    m_server = std::make_unique<ddnsd::Server>();
    QVERIFY(m_server->Start());
    ddnsd::Entry e;
    e.address = "127.0.0.7";
    e.devicePort = 8101;
    // SN-2 is deliberately left out, so that tests can use it as the unknown device.
    m_server->SetEntry("SN-1", e);
}

void TestDdnsClient::cleanup()
{
    m_server.reset();
    m_tree.reset();
}

void TestDdnsClient::loadSettings_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("hostName");
    QTest::newRow("address") << QByteArray("ServerIP=127.0.0.1\nServerPort=15000\n") << "127.0.0.1"
                             << 15000 << false;
    // The quotes belong to the ini syntax; the client is expected to hand back ::1 without them.
    QTest::newRow("IPv6 address") << QByteArray("ServerIP=\"::1\"\nServerPort=15001\n") << "::1"
                                  << 15001 << false;
    QTest::newRow("host name, no port")
        << QByteArray("ServerIP=ddns.example.test\n") << "ddns.example.test" << 0 << true;
    // Missing settings are no failure: loading succeeds with an empty server and port 0, and an
    // empty server counts as a host name because it is not an address.
    QTest::newRow("nothing") << QByteArray() << "" << 0 << true;
    // 300 characters go in and the first 255 are expected back, so a longer name is shortened, not
    // refused.
    QTest::newRow("cut to 255 bytes") << QByteArray("ServerIP=" + QByteArray(300, 'h') + "\n")
                                      << QString(255, QLatin1Char('h')) << 0 << true;
}

void TestDdnsClient::loadSettings()
{
    QFETCH(QByteArray, group);
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(bool, hostName);
    QVERIFY(WriteConfig(group));
    CDDNSClient client;
    QVERIFY(client.LoadSettings());
    QCOMPARE(client.GetServer(), server);
    QCOMPARE(client.GetPort(), port);
    QCOMPARE(client.IsServerHostName(), hostName);
}

void TestDdnsClient::withoutUserFolderNothingChanges()
{
    CDDNSClient client;
    Configure(client, "127.0.0.1");
    // Config.ini goes with the folder, after one successful load, so the client has earlier values
    // that the failing second load must keep.
    QVERIFY(QDir(m_tree->userDir()).removeRecursively());
    QVERIFY(!client.LoadSettings());
    QCOMPARE(client.GetServer(), QStringLiteral("127.0.0.1"));
    QCOMPARE(client.GetPort(), int(m_server->Port()));
}

void TestDdnsClient::addressServerNeedsNoLookup()
{
    CDDNSClient client;
    int lookups = 0;
    client.SetHostLookup([&](const QString &) {
        ++lookups;
        return QStringList{QStringLiteral("127.0.0.1")};
    });
    Configure(client, "127.0.0.1");
    DDNS_QUERY_RESULT answer;
    int error = 0;
    QVERIFY(RunOnWorker([&] { return client.QueryDeviceAddress("SN-1", &answer, &error); }));
    QCOMPARE(QByteArray(answer.address), QByteArray("127.0.0.7"));
    QCOMPARE(answer.devicePort, 8101);
    QCOMPARE(error, 0);
    // An unknown device is a failure that leaves the error code alone.
    error = 77;
    QVERIFY(!RunOnWorker([&] { return client.QueryDeviceAddress("SN-2", &answer, &error); }));
    // 77 is a marker no earlier step produced: a client that reset or set the code on failure
    // would change it.
    QCOMPARE(error, 77);
    QCOMPARE(lookups, 0);
    // Both serial numbers reached the service, so the SN-2 failure comes from its answer and not
    // from a connection that was never made.
    QCOMPARE(m_server->Queries(), (std::vector<std::string>{"SN-1", "SN-2"}));
}

void TestDdnsClient::hostNameResolvedOnceAndAgainAfterARefusal()
{
    CDDNSClient client;
    std::atomic<int> lookups{0};
    // Answers only for the configured name, so a query that looked up anything else would get an
    // empty list and fail.
    client.SetHostLookup([&](const QString &name) {
        ++lookups;
        return name == QLatin1String("ddns.example.test")
                   ? QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("::1")}
                   : QStringList();
    });
    Configure(client, "ddns.example.test");
    DDNS_QUERY_RESULT answer;
    int error = 0;
    QVERIFY(RunOnWorker([&] { return client.QueryDeviceAddress("SN-1", &answer, &error); }));
    // The lookup returned two addresses; the first is the one used and kept.
    QCOMPARE(client.GetResolvedAddress(), QStringLiteral("127.0.0.1"));
    QVERIFY(RunOnWorker([&] { return client.QueryDeviceAddress("SN-1", &answer, &error); }));
    QCOMPARE(lookups.load(), 1);

    // The service goes away: error 3, and the cached address is forgotten.
    const uint16_t port = m_server->Port();
    m_server.reset();
    QVERIFY(!RunOnWorker([&] { return client.QueryDeviceAddress("SN-1", &answer, &error); }));
    QCOMPARE(error, 3);
    QVERIFY(client.GetResolvedAddress().isEmpty());
    // The refused query drops the address but does not resolve the name again itself; that is left
    // to the next query.
    QCOMPARE(lookups.load(), 1);

    // Back on its port: the name is looked up again before the next connection.
    m_server = std::make_unique<ddnsd::Server>();
    // The client still holds the old port from its settings, so the new server must get the same
    // one; if another process has taken it, the test cannot go on.
    if (!m_server->Start(port))
        QSKIP("the service's port was taken meanwhile");
    ddnsd::Entry e;
    e.address = "127.0.0.8";
    e.devicePort = 9000;
    m_server->SetEntry("SN-1", e);
    error = 0;
    QVERIFY(RunOnWorker([&] { return client.QueryDeviceAddress("SN-1", &answer, &error); }));
    QCOMPARE(QByteArray(answer.address), QByteArray("127.0.0.8"));
    QCOMPARE(lookups.load(), 2);
}

void TestDdnsClient::failedLookupReportsNoConnection()
{
    CDDNSClient client;
    client.SetHostLookup([](const QString &) { return QStringList(); });
    Configure(client, "nowhere.example.test");
    DDNS_QUERY_RESULT answer;
    int error = 0;
    QVERIFY(!RunOnWorker([&] { return client.QueryDeviceAddress("SN-1", &answer, &error); }));
    QCOMPARE(error, 3);
    // The server is running, so zero connections show that the query ended at the lookup, although
    // it reports the same code 3 as a refused connection.
    QCOMPARE(m_server->Connections(), 0);
}

// The login model's threads query at once; the cache stays consistent.
void TestDdnsClient::parallelQueriesShareTheCache()
{
    CDDNSClient client;
    std::atomic<int> lookups{0};
    client.SetHostLookup([&](const QString &) {
        ++lookups;
        return QStringList{QStringLiteral("127.0.0.1")};
    });
    Configure(client, "ddns.example.test");
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                DDNS_QUERY_RESULT answer;
                int error = 0;
                // Each query has its own answer and error variables; the threads share only the
                // client and the atomic counters.
                if (client.QueryDeviceAddress("SN-1", &answer, &error) && answer.devicePort == 8101)
                    ++found;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // 4 threads with 5 queries each: all 20 must bring back port 8101.
    QCOMPARE(found.load(), 20);
    // Threads that start together may each find the cache empty and resolve the name, hence up to
    // 4 lookups; after its first query a thread must find the address cached.
    QVERIFY(lookups.load() >= 1 && lookups.load() <= 4);
}

// Codes 0 to 9 have texts of their own; 10 and -1 stand for the values just outside that range and
// share the fallback text. The comparison is exact, down to spelling and spacing.
void TestDdnsClient::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "DDNS Interal Error";
    QTest::newRow("1") << 1 << "DDNSNo Error";
    QTest::newRow("2") << 2 << "DDNS Invalid Ip or Port";
    QTest::newRow("3") << 3 << "DDNS Cannot Connect to The DDNS Server";
    QTest::newRow("4") << 4 << "DDNS Send Login Request Failed";
    QTest::newRow("5") << 5 << "DDNS User Name or Password Is Not Correct";
    QTest::newRow("6") << 6 << "DDNS Login to The DDNS Server Timeout";
    QTest::newRow("7") << 7 << "DDNS Send Query By ID Request Failed";
    QTest::newRow("8") << 8 << "DDNS The Device of This ID Is Not Existed";
    QTest::newRow("9") << 9 << "DDNS Query By ID Timeout";
    QTest::newRow("10") << 10 << "Tip.DDNS UnKnown Error";
    QTest::newRow("-1") << -1 << "Tip.DDNS UnKnown Error";
}

void TestDdnsClient::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // Filled beforehand so that a text that is appended, or not set at all, fails the comparison.
    QString out = QStringLiteral("left over");
    GetDDNSErrorText(code, out);
    QCOMPARE(out, text);
}

QTEST_GUILESS_MAIN(TestDdnsClient)
#include "tst_ddns_client.moc"
