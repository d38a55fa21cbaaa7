// The thread checks: a GUI-only method run on another thread and a method that may block run on
// the GUI thread are each reported once, with the method's name; the right threads are silent;
// before the application object exists nothing is reported (and nothing aborts, even with the
// checks made fatal).
#include "app/ThreadCheck.h"

#include "RunOnWorker.h"

#include <QMutex>
#include <QStringList>
#include <QtTest>

namespace {

QMutex g_lock;
QStringList g_reports;

void Record(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtCriticalMsg)
        return;
    QMutexLocker lock(&g_lock);
    g_reports << text;
}

QStringList TakeReports()
{
    QMutexLocker lock(&g_lock);
    QStringList taken;
    taken.swap(g_reports);
    return taken;
}

void GuiOnly()
{
    CORVANE_ASSERT_GUI_THREAD();
}
void MayBlock()
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
}

QStringList g_beforeTheApplication;

} // namespace

class TestThreadCheck : public QObject
{
    Q_OBJECT

private slots:
    void silentBeforeTheApplication() { QCOMPARE(g_beforeTheApplication, QStringList()); }

    void reportsOnTheWrongThread_data()
    {
        QTest::addColumn<bool>("guiOnly");
        QTest::addColumn<bool>("onWorker");
        QTest::addColumn<QString>("report"); // empty: none
        QTest::newRow("GUI-only, GUI thread") << true << false << QString();
        QTest::newRow("GUI-only, worker")
            << true << true << "GuiOnly() runs on a thread other than the GUI thread";
        QTest::newRow("may block, worker") << false << true << QString();
        QTest::newRow("may block, GUI thread")
            << false << false << "MayBlock() may block and runs on the GUI thread";
    }
    void reportsOnTheWrongThread()
    {
        QFETCH(bool, guiOnly);
        QFETCH(bool, onWorker);
        QFETCH(QString, report);
        void (*method)() = guiOnly ? GuiOnly : MayBlock;
        // The test library logs messages through a handler of its own: counted here instead.
        const QtMessageHandler previous = qInstallMessageHandler(Record);
        TakeReports();
        if (onWorker)
            RunOnWorker(method);
        else
            method();
        const QStringList reports = TakeReports();
        qInstallMessageHandler(previous);
        if (report.isEmpty()) {
            QCOMPARE(reports, QStringList());
        } else {
            QCOMPARE(reports.size(), 1);
            QVERIFY2(reports.first().endsWith(report), qPrintable(reports.first()));
        }
    }
};

int main(int argc, char **argv)
{
    qInstallMessageHandler(Record);
    // Fatal, as the suite runs: a report here would end the program.
    qputenv("CORVANE_THREAD_CHECKS", "fatal");
    GuiOnly();
    MayBlock();
    g_beforeTheApplication = TakeReports();
    // Reported, not fatal, from here on: the test counts the reports.
    qunsetenv("CORVANE_THREAD_CHECKS");

    QCoreApplication app(argc, argv);
    TestThreadCheck test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_threadcheck.moc"
