// The daily device time check under a clock the test moves, and the version box's text.
#include "ManualClock.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"

#include "app/InitLanguage.h"
#include "app/messages/DeviceConfigMessages.h"
#include "controllers/ConfigureHandle.h"
#include "mainwindow/DeviceTimeCheck.h"
#include "mainwindow/VersionText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

namespace {

// The configuration handle, made with the test's request sink for one test.
struct ConfigureWithSink
{
    // Creates the shared handle with a sink that receives the requests in place of a main window,
    // so a test can record what the time check posts.
    explicit ConfigureWithSink(ModelRequestSink sink)
        : handle(CConfigureHandle::Create(std::move(sink)))
    {}
    // Releasing the handle lets the next data row create one with its own sink. The tests declare
    // this object after the list its sink writes to, so the handle is gone before the list is.
    ~ConfigureWithSink() { CConfigureHandle::ReleaseInstance(); }
    CConfigureHandle *handle;
};

} // namespace

class TestDeviceTimeCheck : public QObject
{
    Q_OBJECT

private slots:
    // 2015-03-25 is a Wednesday. Steps: seconds the clock moves before each tick after the first.
    void firesOncePerConfiguredDay_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<int>("checks"); // times the logged-in devices were told
        // Two seconds before the check time of 02:00:00. With one-second steps the ticks fall at
        // 01:59:58, 01:59:59, 02:00:00 and on to 02:00:03.
        const QDateTime wednesday(QDate(2015, 3, 25), QTime(1, 59, 58));
        const QList<int> everySecond{1, 1, 1, 1, 1};
        // Bit 0 switches the check on and bit 3 selects Wednesday, which gives 9. The row with bit
        // 3 alone shows that a day without the switch does nothing.
        const int wed = 1 | (1 << 3);
        QTest::newRow("Wednesday, at the second") << wed << wednesday << everySecond << 1;
        // The ticks go from 01:59:59 to 02:00:02, so none sees 02:00:00 itself. The check has to
        // notice that the time was passed between two ticks.
        QTest::newRow("Wednesday, second missed") << wed << wednesday << QList<int>{1, 3, 1} << 1;
        QTest::newRow("Wednesday, ticks stalled a minute")
            << wed << wednesday << QList<int>{60, 1} << 1;
        QTest::newRow("Tuesday") << wed << wednesday.addDays(-1) << everySecond << 0;
        QTest::newRow("check switched off") << (1 << 3) << wednesday << everySecond << 0;
        // The first tick comes at 02:00:03. A time that had already passed when the ticking began
        // is not made up for.
        QTest::newRow("started after the time") << wed << wednesday.addSecs(5) << everySecond << 0;
        // The first three steps reach 02:00:01 and fire once. The jump of seven days lands on the
        // next Wednesday at 02:00:01 and fires again.
        QTest::newRow("Wednesday, and the next one")
            << wed << wednesday << QList<int>{1, 1, 1, 7 * 86400, 1} << 2;
        // The first step reaches 02:00:03, and each of the six day-long steps passes one more
        // check time: 1 + 6 = 7.
        QTest::newRow("every day for a week")
            << 0xFF << wednesday << QList<int>{5, 86400, 86400, 86400, 86400, 86400, 86400} << 7;
    }

    void firesOncePerConfiguredDay()
    {
        QFETCH(int, mask);
        QFETCH(QDateTime, start);
        QFETCH(QList<int>, steps);
        QFETCH(int, checks);
        TestDeviceStore devices;
        QVERIFY(devices.Open());
        const long gate = devices.AddOnline("Gate", 3, 7);
        const long yard = devices.AddOnline("Yard", 3, 9);
        devices.AddAt("Hall", 5000, 3); // not logged in
        devices.Store()->EditSystemSettings([&](SYSTEM_SETTINGS &s) {
            s.timeCheck.dayMask = mask;
            s.timeCheck.checkTime = QTime(2, 0, 0);
        });

        ManualClock clock(start);
        QList<MODEL_MESSAGE_HEAD> posted;
        ConfigureWithSink configure([&](MODEL_MESSAGE_HEAD *m) {
            // The message is copied, because the pointer is only relied on during the call.
            posted.append(*m);
            return 0;
        });
        CDeviceTimeCheck check(configure.handle, &clock);
        // The first tick has no earlier one to compare with and sets the starting point. The steps
        // are counted from there.
        int told = check.Tick();
        for (int step : steps) {
            clock.advanceSecs(step);
            told += check.Tick();
        }
        // Tick returns how many devices it told. Gate and Yard are logged in and Hall is not, so
        // each check adds two.
        QCOMPARE(told, 2 * checks);
        QCOMPARE(posted.size(), 2 * checks);
        // Within a check the devices are told in the order they were added, so even positions
        // belong to Gate and odd ones to Yard.
        for (int i = 0; i < posted.size(); ++i) {
            QCOMPARE(posted[i].command, int(CMD_SYNC_DEVICE_TIME));
            QCOMPARE(posted[i].kind, int(MSG_NOTIFY));
            QCOMPARE(SyncDeviceTimeNotice::Decode(posted[i]).deviceId,
                     int(i % 2 == 0 ? gate : yard));
        }
    }

    // Only devices logged in at that moment; a clock set back does not fire the day again.
    void loggedInAtThatMomentOnly()
    {
        TestDeviceStore devices;
        QVERIFY(devices.Open());
        const long gate = devices.AddOnline("Gate", 3, 7);
        const long yard = devices.AddOnline("Yard", 3, 9);
        devices.Store()->EditSystemSettings([](SYSTEM_SETTINGS &s) {
            s.timeCheck.dayMask = 1 | (1 << 3);
            s.timeCheck.checkTime = QTime(2, 0, 0);
        });
        ManualClock clock(QDateTime(QDate(2015, 3, 25), QTime(1, 59, 59)));
        QList<int> ids;
        ConfigureWithSink configure([&](MODEL_MESSAGE_HEAD *m) {
            ids.append(SyncDeviceTimeNotice::Decode(*m).deviceId);
            return 0;
        });
        CDeviceTimeCheck check(configure.handle, &clock);
        check.Tick();
        // Yard logs out between the starting tick and the one that fires, so the list of devices
        // must be taken at the moment of firing.
        TestDeviceStore::SetLoginHandle(yard, 0);
        clock.advanceSecs(1);
        QCOMPARE(check.Tick(), 1);
        // Yard is logged in again, so a second firing would have two devices to tell and could not
        // go unnoticed.
        TestDeviceStore::SetLoginHandle(yard, 9);
        clock.setNow(QDateTime(QDate(2015, 3, 25), QTime(1, 59, 0)));
        check.Tick();
        // From 01:59:00 to 02:01:00 the clock passes 02:00:00 a second time on the same date. The
        // day has been dealt with, so nobody is told.
        clock.advanceSecs(120);
        QCOMPARE(check.Tick(), 0);
        QCOMPARE(ids, QList<int>{int(gate)});
    }

    // One line per program present, each with the client's version from the build.
    void versionText()
    {
        // The tree starts without program files, so the first text holds the line of the running
        // test program alone.
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$")
                    .match(ClientVersionText())
                    .hasMatch());
        QVERIFY(ClientVersionText() != QStringLiteral("0.0.0.0"));
        const QString line = QLatin1Char('\t') + ClientVersionText() + QStringLiteral("\r\n");
        QCOMPARE(BuildVersionText(), self + line);

        // The files carry their names on disk, while the expected lines show the translations of
        // the keys below. The content does not matter: the second file is empty.
        QVERIFY(tree.writeFile("bin/Orbek", "#!/bin/sh\n"));
        QVERIFY(tree.writeFile("bin/libconfigure.so", ""));
        CInitLanguage *language = CInitLanguage::GetInstance();
        QCOMPARE(BuildVersionText(), self + line + language->Translate("Orbek.exe") + line +
                                         language->Translate("Configure.dll") + line);
        // The path of a settings file gives an empty text and not a line with the version.
        QCOMPARE(GetFileVersionText(QStringLiteral("../User/Config.ini"), "x"), QString());
    }
};

QTEST_MAIN(TestDeviceTimeCheck)
#include "tst_devicetimecheck.moc"
