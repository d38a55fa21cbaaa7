// The display monitor list: which monitor shows a window, and that monitor's origin.
#include "media/DisplayMonitor.h"

#include <QtTest>
#include <QWidget>

// Checks which monitor the list picks for a window or rectangle and which origin it reports, both
// on the platform's own screen and on layouts fed in through a callback. A test installs its
// screen source if it needs one, calls Enumerate, then asks for a monitor and reads the answer
// from out-parameters. A null device there means the default device. The list is a shared instance
// that is built once, so it is released after each test and each data row before the next layout
// is installed.
class TestMonitor : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { CDisplayMonitorList::ReleaseInstance(); }

    // The platform's single screen: the default device at origin 0, 0.
    void singleScreen()
    {
        CDisplayMonitorList *list = CDisplayMonitorList::GetInstance();
        QCOMPARE(list->Enumerate(), 0);
        QCOMPARE(int(list->Entries().size()), QGuiApplication::screens().size());
        QWidget w;
        w.resize(100, 80);
        w.move(10, 10);
        w.show();
        // A made-up non-null pointer that is never dereferenced. With it, and with x and y at -1,
        // the checks below can pass only if the call really wrote its out-parameters.
        const QString *device = reinterpret_cast<const QString *>(1);
        int x = -1, y = -1;
        QCOMPARE(list->FindWindowMonitor(&w, &device, &x, &y), 0);
        QVERIFY(device == nullptr);
        QCOMPARE(x, QGuiApplication::primaryScreen()->geometry().left());
        QCOMPARE(y, QGuiApplication::primaryScreen()->geometry().top());
    }

    // Primary 1920 x 1080 at 0, 0; "left" 1280 x 1024 to its left; "right" 1600 x 900 to its
    // right, 200 pixels lower.
    void severalScreens_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QString>("device"); // empty: default device
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("primary at 0,0") << QRect(0, 0, 640, 480) << QString() << QPoint(0, 0);
        QTest::newRow("left monitor") << QRect(-1000, 100, 640, 480) << "left" << QPoint(-1280, 0);
        QTest::newRow("right monitor")
            << QRect(2000, 300, 640, 480) << "right" << QPoint(1920, 200);
        // Columns 1800 to 2439: 120 of them lie on the primary and 520 on "right", so the larger
        // share wins over the window's top-left corner.
        QTest::newRow("mostly right") << QRect(1800, 300, 640, 480) << "right" << QPoint(1920, 200);
        // Columns 1500 to 2139: 420 on the primary against 220 on "right".
        QTest::newRow("mostly primary") << QRect(1500, 300, 640, 480) << QString() << QPoint(0, 0);
        QTest::newRow("off every screen, nearest left")
            << QRect(-3000, 0, 100, 100) << "left" << QPoint(-1280, 0);
    }

    void severalScreens()
    {
        QFETCH(QRect, window);
        QFETCH(QString, device);
        QFETCH(QPoint, origin);
        CDisplayMonitorList *list = CDisplayMonitorList::GetInstance();
        // Installed before Enumerate, because a list that is already built does not read its
        // source again.
        list->SetScreenSource([](QList<MONITOR_ENTRY> *screens) {
            screens->append({"primary", QRect(0, 0, 1920, 1080)});
            screens->append({"left", QRect(-1280, 0, 1280, 1024)});
            screens->append({"right", QRect(1920, 200, 1600, 900)});
            return true;
        });
        QCOMPARE(list->Enumerate(), 0);
        const QString *found = nullptr;
        int x = 0, y = 0;
        QCOMPARE(list->FindRectMonitor(window, &found, &x, &y), 0);
        // A null result is turned into an empty string to match the empty device name in the data
        // rows.
        QCOMPARE(found ? *found : QString(), device);
        QCOMPARE(QPoint(x, y), origin);
    }

    // A failed enumeration leaves the list unbuilt (default device everywhere); the next call
    // tries again.
    void failedEnumerationRetries()
    {
        CDisplayMonitorList *list = CDisplayMonitorList::GetInstance();
        bool available = false;
        list->SetScreenSource([&available](QList<MONITOR_ENTRY> *screens) {
            if (!available)
                return false;
            screens->append({"primary", QRect(0, 0, 800, 600)});
            screens->append({"second", QRect(800, 0, 800, 600)});
            return true;
        });
        QCOMPARE(list->Enumerate(), -1);
        const QString *found = nullptr;
        int x = 5, y = 5;
        list->FindRectMonitor(QRect(900, 10, 50, 50), &found, &x, &y);
        QVERIFY(!found);
        QCOMPARE(QPoint(x, y), QPoint(0, 0));
        available = true;
        QCOMPARE(list->Enumerate(), 0);
        list->FindRectMonitor(QRect(900, 10, 50, 50), &found, &x, &y);
        QVERIFY(found);
        QCOMPARE(*found, QString("second"));
        QCOMPARE(QPoint(x, y), QPoint(800, 0));
        available = false;
        // The source would fail now, so a result of 0 can only come from the list built before.
        QCOMPARE(list->Enumerate(), 0); // built once; not read again
    }
};

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
