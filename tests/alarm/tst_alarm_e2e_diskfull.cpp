// A recording that stops for want of room, end to end: a simulated recorder on loopback, the
// program's own main window and device logic, a manual recording started from the window's
// record button, and a disk that runs down to its last MiB (the free-space provider) while
// earlier recordings could not make the room the minimum asks for. The recording stops with the
// disk-full message, none of the earlier recordings is deleted, and the stop stays where an
// operator who was away finds it: in the ticker, the alarm list's system information and the
// user's operation log.
#include "E2eProgram.h"

#include "Lumsel.h"
#include "alarm/AlarmNoticeBar.h"
#include "alarm/AlarmNoticeWidget.h"
#include "alarm/AlarmRegistration.h"
#include "alarm/RollingSubtitles.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/PlayWindows.h"
#include "mainwindow/DisplayWidget.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "widgets/MyFilterTreeView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <cstring>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

PlayWndState LiveWindow(int window)
{
    PlayWndState state;
    CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &state);
    return state;
}

int OperationLogLines(const QString &file, const QString &text)
{
    int count = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e_check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM adminoperater WHERE description=?"));
            q.addBindValue(text);
            if (q.exec() && q.next())
                count = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e_check"));
    return count;
}

bool TableShows(QTableWidget *table, const QString &text)
{
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 1) && table->item(row, 1)->text() == text)
            return true;
    return false;
}

} // namespace

class TestAlarmE2eDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SetFreeSpaceProvider(FreeSpaceProvider()); }

    void stopForWantOfRoomKeepsRecordingsAndStaysInTheTicker()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Recorder";
        QVERIFY(program.Start({spec}));
        CDataCenter *store = program.Store();
        const QString records = program.Tree().path(QStringLiteral("ManualRecord"));
        QVERIFY(QDir().mkpath(records));
        // Overwriting on, against the least minimum the System page takes.
        store->EditSystemSettings([&](SYSTEM_SETTINGS &s) {
            s.storage.manualRecordPath = records;
            s.storage.overwriteManual = true;
            s.storage.minFreeSpaceMB = 1024;
        });
        std::atomic<quint64> freeBytes{quint64(1) << 40};
        SetFreeSpaceProvider([&freeBytes](const QString &, quint64 &total, quint64 &free) {
            total = quint64(64) << 20;
            free = freeBytes.load();
            return true;
        });
        // Three earlier recordings of 9 MiB, indexed as a recording's end leaves them.
        QStringList earlier;
        for (int i = 0; i < 3; ++i) {
            const QString path = records + QStringLiteral("/earlier%1.h264").arg(i);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(9) << 20));
            file.close();
            RECORD_FILE_INFO entry;
            std::memset(&entry, 0, sizeof entry);
            entry.deviceId = 1;
            entry.recordType = 4;
            entry.startTime = uint32_t(1700000000 + 60 * i);
            entry.endTime = entry.startTime + 60;
            qstrncpy(entry.fileName, path.toUtf8().constData(), sizeof entry.fileName);
            QVERIFY(CRecordFileManager::GetInstance()->AddRecord(entry));
            earlier << path;
        }
        RegisterAlarmPages();

        QVERIFY(program.Show(QSize(1010, 700)));
        CMainWidget *window = program.Window();
        auto *list = qobject_cast<CAlarmNoticeWidget *>(window->Page(PAGE_ALARM_LIST));
        auto *bar = window->findChild<CAlarmNoticeBar *>();
        QVERIFY(list && bar);
        const long id = program.AddDevice(0);
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);

        // The first channel by double click, then its window's record button.
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        CMyFilterTreeView *view = tree->View();
        const QModelIndex index = tree->ViewIndex(tree->DeviceItem(id)->child(0));
        QVERIFY(index.isValid());
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(LiveWindow(0).m_nPlayMode, int(CPlayWndInfo::PLAY_LIVE), kWaitMs);
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_VERIFY_WITH_TIMEOUT(LiveWindow(0).m_byRecording != 0, kWaitMs);

        // The disk runs down to its last MiB: 28 MiB with the earlier recordings, far short of
        // the minimum. The recording stops as full, and the clean-up deletes nothing.
        freeBytes = quint64(1) << 20;
        QTRY_VERIFY_WITH_TIMEOUT(LiveWindow(0).m_byRecording == 0, kWaitMs);
        QCOMPARE(store->GetChannelRecordFlag(MakeChannelKey(id, 0)), 0);
        for (const QString &path : earlier)
            QVERIFY2(QFileInfo(path).size() == qint64(9) << 20, qPrintable(path));

        // The stop stays: a line of the alarm list's system information, ...
        const QString text = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("Tip.The disk is full,so all the handle record is "
                           "stoped,please remove the files in the disk!"));
        QTest::mouseClick(bar->CaptionLabel(), Qt::LeftButton);
        QTRY_VERIFY(list->isVisible());
        QTest::mouseClick(list->findChild<QAbstractButton *>(QStringLiteral("m_btnSysInfo")),
                          Qt::LeftButton);
        auto *table = list->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
        QTRY_VERIFY_WITH_TIMEOUT(TableShows(table, text), kWaitMs);
        // ... of the user's operation log ...
        QCOMPARE(
            OperationLogLines(program.Tree().path(QStringLiteral("User/ProcessInfo.db")), text), 1);
        // ... and of the ticker, which rolls it on one of its next passes.
        bool rolled = false;
        for (int pass = 0; pass < 5 && !rolled; ++pass) {
            bar->slot_nextItem();
            rolled = bar->Ticker()->Label()->text() == text;
        }
        QVERIFY(rolled);

        // Nothing was deleted afterwards either, and a search still lists them.
        for (const QString &path : earlier)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        RECORD_QUERY query;
        std::memset(&query, 0, sizeof query);
        query.deviceId = 1;
        query.recordType = 4;
        query.startTime = 1700000000;
        query.endTime = 1700000000 + 3600;
        query.maxResults = 16;
        RECORD_FILE_INFO found[16];
        QCOMPARE(CRecordFileManager::GetInstance()->QueryRecords(query, found, 16), 3);
        program.Close();
        SetFreeSpaceProvider(FreeSpaceProvider());
    }
};

QTEST_MAIN(TestAlarmE2eDiskFull)
#include "tst_alarm_e2e_diskfull.moc"
