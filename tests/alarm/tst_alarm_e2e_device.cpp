// One alarm end to end: a simulated recorder on loopback reports motion, the program's own
// main window and device logic turn it into a notice, and the notice reaches the alarm list,
// the ticker and the user's alarm log, where the log search finds it.
#include "ListedDescription.h"
#include "E2eProgram.h"

#include "alarm/AlarmNoticeBar.h"
#include "alarm/AlarmNoticeWidget.h"
#include "alarm/AlarmRegistration.h"
#include "alarm/RollingSubtitles.h"
#include "app/IsolatedName.h"
#include "store/DataCenter.h"
#include "store/ProcessInfoDb.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;
constexpr int kDeviceMotion = 4; // the device's own code for motion; status 0 starts it

int LoggedMotions(const QString &file, long device)
{
    int count = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e_check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "SELECT count(*) FROM adminalarm WHERE devID=? AND channelNo=1 AND alarmType=1"));
            q.addBindValue(qlonglong(device));
            if (q.exec() && q.next())
                count = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e_check"));
    return count;
}

} // namespace

class TestAlarmE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void motionReachesListTickerLogAndSearch()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Recorder";
        QVERIFY(program.Start({spec}));
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        CDataCenter *store = program.Store();
        // The device has no alarm linkage: its alarms reach the list because the user accepts
        // undeployed alarms (the system page's check box), as the alarm handle requires.
        store->EditSystemSettings([](SYSTEM_SETTINGS &s) { s.alarm.acceptAll = true; });
        RegisterAlarmPages();

        QVERIFY(program.Show(QSize(1010, 700)));
        CMainWidget *window = program.Window();
        auto *list = qobject_cast<CAlarmNoticeWidget *>(window->Page(PAGE_ALARM_LIST));
        auto *bar = window->findChild<CAlarmNoticeBar *>();
        QVERIFY(list && bar);

        const long id = program.AddDevice(simDevice);
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(id), int(DEVICE_STATE_ONLINE), kWaitMs);

        // Motion on the second channel, sent once the device has a connection to send it on.
        QTRY_VERIFY_WITH_TIMEOUT(sim.PushAlarm(simDevice, 1, kDeviceMotion, 0) > 0, kWaitMs);
        QElapsedTimer sent;
        sent.start();
        QTableWidget *table = list->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
        QTRY_COMPARE_WITH_TIMEOUT(list->AlarmListCount(), 1, kWaitMs);
        qInfo("the alarm reached the list %lld ms after the device sent it", sent.elapsed());
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(),
                 ListedDescription(QStringLiteral("Device[Yard Recorder].Channel[2].Motion")));
        QCOMPARE(LoggedMotions(program.Tree().path("User/ProcessInfo.db"), id), 1);

        // The ticker rolls it on its next pass.
        bar->slot_nextItem();
        const QString shown = bar->Ticker()->Label()->text();
        QVERIFY2(shown.startsWith(QStringLiteral("[Motion] ")) &&
                     shown.endsWith(QLatin1Char(' ') +
                                    IsolatedName(QStringLiteral("Yard Recorder")) +
                                    QStringLiteral("_Channel2")),
                 qPrintable(shown));

        // The log search finds it: the window opened from the ticker, search panel, motion.
        QTest::mouseClick(bar->CaptionLabel(), Qt::LeftButton);
        QTRY_VERIFY(list->isVisible());
        QTest::mouseClick(list->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch")),
                          Qt::LeftButton);
        list->findChild<QComboBox *>(QStringLiteral("m_cmbAlarmType"))->setCurrentIndex(1);
        list->findChild<QComboBox *>(QStringLiteral("m_cmbChannel"))->setCurrentIndex(1);
        QTest::mouseClick(list->findChild<QAbstractButton *>(QStringLiteral("m_btSearch")),
                          Qt::LeftButton);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(),
                 ListedDescription(QStringLiteral("Device[Yard Recorder].Channel[2].Motion")));

        program.Close();
    }
};

QTEST_MAIN(TestAlarmE2eDevice)
#include "tst_alarm_e2e_device.moc"
