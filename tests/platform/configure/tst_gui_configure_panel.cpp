// The remote-configuration panel on its own: what it reads through the get callback, the
// status it shows when a record cannot be read, what it hands to the set callback, its texts
// from the language file and its place on the host.
#include "Configure.h"
#include "OvrelSDK.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <map>

namespace {

// Runs the configuration panel against a device held in memory. Get and Set receive the FakeDevice
// through their user argument, log the command, then either fail as told or copy records out and
// in. Before a test, init() puts a panel on a fresh host and registers the callbacks; cleanup()
// takes the panel down before the host is deleted. The tests drive the panel through the
// Configure_ functions or simulated input, then check its widgets, found by object name, against
// the device's records and logs.
struct FakeDevice
{
    DEVICE_LOGIN_RESULT summary{};
    Zelm_NET_CONFIGURE network{};
    std::map<int, int> failing; // command -> result
    QList<int> reads;
    QList<int> writes;
    // Also moves the year that Get reports, so a time read after a sync differs from one read
    // before it.
    int clockSyncs = 0;
};

// The command is logged before the failure check, so a refused read still appears in reads.
int Get(int command, int, void *, void *out, void *user, int)
{
    auto *d = static_cast<FakeDevice *>(user);
    d->reads << command;
    if (d->failing.count(command))
        return d->failing[command];
    switch (command) {
    case 0:
        std::memcpy(out, &d->summary, sizeof d->summary);
        return 0;
    case DEV_CONFIG_NETWORK:
        std::memcpy(out, &d->network, sizeof d->network);
        return 0;
    case DEV_CONFIG_CHANNEL_NAME: {
        // All 32 names are filled although init() reports 3 channels, so the table's 3 rows show
        // that the panel goes by the summary's count.
        auto *names = static_cast<CHANNEL_NAME_INFO *>(out);
        for (int i = 0; i < 32; ++i)
            qsnprintf(names[i].name, sizeof names[i].name, "Cam %d", i + 1);
        return 0;
    }
    case DEV_CONFIG_DEVICE_TIME: {
        // The panel shows the first three numbers as the date and the last three as the time,
        // 2026-01-02 03:04:05; the fourth does not appear in that text.
        const int32_t clock[7] = {2026 + d->clockSyncs, 1, 2, 5, 3, 4, 5};
        std::memcpy(out, clock, sizeof clock);
        return 0;
    }
    default:
        return -1;
    }
}

// A refused write is logged but changes neither the network record nor clockSyncs.
int Set(int command, int, void *in, void *user, int)
{
    auto *d = static_cast<FakeDevice *>(user);
    d->writes << command;
    if (d->failing.count(command))
        return d->failing[command];
    if (command == DEV_CONFIG_NETWORK)
        std::memcpy(&d->network, in, sizeof d->network);
    if (command == DEV_CONFIG_DEVICE_TIME)
        ++d->clockSyncs;
    return 0;
}

// Callers use the result unchecked, so the panel must exist and the name and type must both match;
// findChild gives null otherwise.
template <typename T> T *Panel(const char *name)
{
    return Configure_Panel()->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class TestConfigurePanel : public QObject
{
    Q_OBJECT
    FakeDevice m_device;
    QWidget *m_host = nullptr;
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        // The same test object serves all the tests, so the logs and failures of the previous one
        // are cleared here.
        m_device = FakeDevice();
        m_device.summary.totalChannel = 3;
        m_device.summary.alarmChannel = 2;
        qstrncpy(m_device.network.ip, "127.0.0.9", sizeof m_device.network.ip);
        qstrncpy(m_device.network.mac, "00:11:22:33:44:55", sizeof m_device.network.mac);
        m_device.network.port = 34567;
        m_host = new QWidget;
        m_host->resize(640, 400);
        m_host->show();
        QCOMPARE(Configure_Init(m_host), 0);
        QCOMPARE(Configure_Init(m_host), -1); // one panel per process
        // The device's address travels as an unsigned long and comes back as the user pointer in
        // Get and Set, so that type must be wide enough for a pointer.
        QCOMPARE(Configure_SetCallbackFunc(&Get, &Set, reinterpret_cast<unsigned long>(&m_device)),
                 0);
    }
    void cleanup()
    {
        QCOMPARE(Configure_UnInit(), 0);
        // Checked while the host still exists, so it is Configure_UnInit that removed the panel
        // and not the deletion of its parent.
        QVERIFY(!Configure_Panel());
        delete m_host;
    }

    void refreshReadsEveryRecord()
    {
        QRect area(30, 40, 600, 380);
        QCOMPARE(Configure_MoveWindow(&area, true), 0);
        // Only the size of the area is taken: the offset 30, 40 is dropped and the panel sits at
        // the host's origin.
        QCOMPARE(Configure_Panel()->geometry(), QRect(0, 0, 600, 380));
        QVERIFY(Configure_Panel()->isVisible());
        QCOMPARE(Configure_Refresh(), 0);
        QCOMPARE(m_device.reads, (QList<int>{0, DEV_CONFIG_NETWORK, DEV_CONFIG_CHANNEL_NAME,
                                             DEV_CONFIG_DEVICE_TIME}));
        QCOMPARE(Panel<QLabel>("m_valChannels")->text(), QStringLiteral("3"));
        QCOMPARE(Panel<QLineEdit>("m_edIp")->text(), QStringLiteral("127.0.0.9"));
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->rowCount(), 3);
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->item(2, 1)->text(),
                 QStringLiteral("Cam 3"));
        QCOMPARE(Panel<QLabel>("m_valTime")->text(), QStringLiteral("2026-01-02 03:04:05"));
        // The panel follows its host's size.
        m_host->resize(700, 500);
        QTRY_COMPARE(Configure_Panel()->size(), QSize(700, 500));
    }

    void unreadableRecordsShowAsAFailure_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QList<int>>("reads");
        QTest::addColumn<bool>("saveEnabled");
        // When the summary (command 0) fails, nothing else is read; a failure of a later record
        // does not stop the remaining reads.
        QTest::newRow("unknown device") << 0 << QList<int>{0} << false;
        QTest::newRow("network refused")
            << int(DEV_CONFIG_NETWORK)
            << QList<int>{0, DEV_CONFIG_NETWORK, DEV_CONFIG_CHANNEL_NAME, DEV_CONFIG_DEVICE_TIME}
            << false;
        // Saving stays enabled here because the network record itself was read.
        QTest::newRow("time refused")
            << int(DEV_CONFIG_DEVICE_TIME)
            << QList<int>{0, DEV_CONFIG_NETWORK, DEV_CONFIG_CHANNEL_NAME, DEV_CONFIG_DEVICE_TIME}
            << true;
    }
    void unreadableRecordsShowAsAFailure()
    {
        QFETCH(int, command);
        QFETCH(QList<int>, reads);
        QFETCH(bool, saveEnabled);
        m_device.failing[command] = -1;
        Configure_Refresh();
        QCOMPARE(m_device.reads, reads);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), true);
        QCOMPARE(Panel<QPushButton>("m_btnSaveNet")->isEnabled(), saveEnabled);
    }

    void aChangeGoesBackWithTheRestOfTheRecord()
    {
        Configure_Refresh();
        auto *port = Panel<QLineEdit>("m_edPort");
        // Selecting the old port makes the typed digits replace it instead of being added to it.
        port->selectAll();
        QTest::keyClicks(port, "8000");
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        QCOMPARE(m_device.writes, QList<int>{DEV_CONFIG_NETWORK});
        QCOMPARE(m_device.network.port, 8000);
        // Set overwrites the whole network record, so address and MAC survive only if the panel
        // sends back what it read along with the new port.
        QCOMPARE(QByteArray(m_device.network.ip), QByteArray("127.0.0.9"));
        QCOMPARE(QByteArray(m_device.network.mac), QByteArray("00:11:22:33:44:55"));

        QTest::mouseClick(Panel<QPushButton>("m_btnSyncTime"), Qt::LeftButton);
        QCOMPARE(m_device.clockSyncs, 1);
        // One sync turns 2026 into 2027 in Get, so this text proves that the panel read the clock
        // again afterwards.
        QCOMPARE(Panel<QLabel>("m_valTime")->text(), QStringLiteral("2027-01-02 03:04:05"));

        m_device.failing[DEV_CONFIG_NETWORK] = -1;
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), true);
    }

    void textsComeFromTheLanguageFile()
    {
        const QString file = m_dir.filePath("Lang.ini");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[Info]\nLanguage=Test\n[String]\nCfg.Network=Netz\nCfg.Save=Sichern\n");
        // Closing flushes the buffered text, which must be on disk before the panel reads the
        // file.
        out.close();
        QCOMPARE(Configure_Language(file), 0);
        auto *tabs = Panel<QTabWidget>("m_tabs");
        QCOMPARE(tabs->tabText(1), QStringLiteral("Netz"));
        QCOMPARE(Panel<QPushButton>("m_btnSaveNet")->text(), QStringLiteral("Sichern"));
        // A key the file lacks shows its English text.
        QCOMPARE(tabs->tabText(3), QStringLiteral("Time"));
        Configure_Language(QString());
    }
};

QTEST_MAIN(TestConfigurePanel)
#include "tst_gui_configure_panel.moc"
