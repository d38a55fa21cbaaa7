// The CPU-usage widget: the busy share between two samples of the stat file, shown as "CPU: n%";
// StopGetInfo ends the sampling.
#include "Tamsin.h"

#include "app/InitLanguage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void WriteStat(const QString &path, const QByteArray &cpuLine)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("cpu  " + cpuLine + "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1 2 3\n");
}

} // namespace

class TestTamsinGuiCpu : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The texts come from the program's English language file.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Basic]\nLanguage=English\n");
        f.close();
        CInitLanguage::GetInstance()->ScanLanguages(qEnvironmentVariable("CORVANE_SOURCE_DIR") +
                                                    QStringLiteral("/runtime/Language"));
        QVERIFY(CInitLanguage::GetInstance()->SetLanguage(config));
        // The host hands the widget its language table, as the main window does.
        CTamsin::SetTextSource(
            [](const QString &key) { return CInitLanguage::GetInstance()->Translate(key); });
    }

    // The label comes from the host's table; without one the widget still says what it shows.
    void labelFromTheHostsTable()
    {
        CTamsin widget;
        widget.StopGetInfo();
        CTamsin::SetTextSource([](const QString &key) {
            return key == QLatin1String("Tamsin.CPU") ? QStringLiteral("Processor") : key;
        });
        QCOMPARE(widget.Text(), QStringLiteral("Processor: --"));
        CTamsin::SetTextSource(nullptr);
        QCOMPARE(widget.Text(), QStringLiteral("CPU: --"));
        CTamsin::SetTextSource(
            [](const QString &key) { return CInitLanguage::GetInstance()->Translate(key); });
    }

    void usageBetweenTwoSamples_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("usage");
        // user nice system idle iowait irq softirq steal guest guest_nice
        QTest::newRow("quarter") << QByteArray("100 0 0 300 0 0 0 0 0 0")
                                 << QByteArray("125 0 0 375 0 0 0 0 0 0") << 25;
        QTest::newRow("iowait is idle")
            << QByteArray("0 0 0 0 0 0 0 0 0 0") << QByteArray("10 0 10 40 40 0 0 0 0 0") << 20;
        QTest::newRow("irq and steal busy")
            << QByteArray("0 0 0 0 0 0 0 0 0 0") << QByteArray("0 0 0 50 0 20 20 10 0 0") << 50;
        QTest::newRow("old kernel, four fields")
            << QByteArray("10 0 10 80") << QByteArray("60 0 10 130") << 50;
        QTest::newRow("all busy") << QByteArray("0 0 0 100 0 0 0 0 0 0")
                                  << QByteArray("200 0 0 100 0 0 0 0 0 0") << 100;
    }

    void usageBetweenTwoSamples()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, usage);
        const QString path = m_dir.filePath(QStringLiteral("stat"));
        CTamsin widget(nullptr, Qt::WindowFlags());
        widget.StopGetInfo();
        WriteStat(path, first);
        widget.SetStatFile(path);
        widget.Sample();
        QCOMPARE(widget.Usage(), -1);
        WriteStat(path, second);
        widget.Sample();
        QCOMPARE(widget.Usage(), usage);
        QCOMPARE(widget.Text(), QStringLiteral("CPU: %1%").arg(usage));
    }

    void damagedFileKeepsTheLastFigure()
    {
        const QString path = m_dir.filePath(QStringLiteral("stat2"));
        CTamsin widget;
        widget.StopGetInfo();
        WriteStat(path, "0 0 0 100");
        widget.SetStatFile(path);
        widget.Sample();
        WriteStat(path, "50 0 0 150");
        widget.Sample();
        QCOMPARE(widget.Usage(), 50);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("cpu  x y z\n");
        f.close();
        widget.Sample();
        QCOMPARE(widget.Usage(), 50);
        QFile::remove(path);
        widget.Sample();
        QCOMPARE(widget.Usage(), 50);
    }

    // The real /proc/stat, sampled by the widget's own timer, until StopGetInfo.
    void samplesTheMachineUntilStopped()
    {
        CTamsin widget;
        widget.resize(widget.sizeHint());
        widget.show();
        QVERIFY(widget.IsSampling());
        widget.SetInterval(50);
        QTRY_VERIFY(widget.Usage() >= 0);
        QVERIFY(widget.Usage() <= 100);
        QVERIFY(widget.Text().startsWith(QStringLiteral("CPU: ")));
        QVERIFY(widget.Text().endsWith(QLatin1Char('%')));
        widget.StopGetInfo();
        QVERIFY(!widget.IsSampling());
        const QString shown = widget.Text();
        QTest::qWait(200); // several sampling intervals: a stopped widget shows no new figure
        QCOMPARE(widget.Text(), shown);
        QCOMPARE(widget.sizeHint(), QSize(180, 25));
    }

    // No timer wakes the program for a figure nobody sees: the widget samples while shown.
    void samplesOnlyWhileShown()
    {
        QWidget window;
        window.resize(300, 60);
        auto *widget = new CTamsin(&window);
        widget->resize(widget->sizeHint());
        QVERIFY(!widget->IsSampling());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(widget->IsSampling());
        widget->hide();
        QVERIFY(!widget->IsSampling());
        widget->show();
        QVERIFY(widget->IsSampling());
        window.hide();
        QVERIFY(!widget->IsSampling());
        widget->StopGetInfo();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!widget->IsSampling());
    }
};

QTEST_MAIN(TestTamsinGuiCpu)
#include "tst_tamsin_gui_cpu.moc"
