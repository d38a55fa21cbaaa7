// Quitting the backup program: the modal wait notice, the client's shut-down that goes on once
// the real program has ended, the watchdog that ends a program still there 45 seconds after the
// quit command (on an injected clock; the program is stopped with SIGSTOP so it takes the
// connection but never answers), and a quit asked for outside a shut-down.
#include "BackupLinkFixture.h"
#include "ManualClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

class TestClientQuit : public QObject
{
    Q_OBJECT

private:
    BackupLinkFixture f;

    bool StartAndListen()
    {
        f.control->StartBackUp(true);
        return f.client().ProcessId() != 0 &&
               QTest::qWaitFor([&] { return f.listeningCount() > 0; }, 10000);
    }

    void VerifyNoticeShownAndClosed()
    {
        QCOMPARE(f.notices.size(), 1);
        QCOMPARE(f.notices.at(0).text,
                 BackupLinkFixture::tr("Tip.Waite for backup process to quit!"));
        QVERIFY(f.notices.at(0).modal);
        QCOMPARE(f.notices.at(0).parent, f.window.get());
        QVERIFY(!f.notices.at(0).visibleAfter);
        QVERIFY(!f.safetyFired);
    }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    // The main window's shut-down sets the planned-quit and restart flags and asks the program
    // to quit; the program answers and ends, and the shut-down goes on without asking.
    void cooperatingQuitContinuesTheShutdown_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("close") << false;
        QTest::newRow("logout") << true;
    }

    void cooperatingQuitContinuesTheShutdown()
    {
        QFETCH(bool, restart);
        QVERIFY(StartAndListen());
        QSignalSpy status(f.control.get(), &CBackUpControl::sig_BackStatusChange);
        CGlobalContext *context = CGlobalContext::GetInstance();
        context->m_bRestartAfterBackupQuit = restart;
        context->m_bCloseAfterBackupQuit = true;

        QVERIFY(f.client().QuitBackupProcess());

        VerifyNoticeShownAndClosed();
        QCOMPARE(f.shutdowns, (QList<QPair<bool, bool>>{{restart, false}}));
        QCOMPARE(f.state(), 0);
        QCOMPARE(f.client().ProcessId(), qint64(0));
        QCOMPARE(f.prompts->count(), 0);
        QVERIFY(status.count() >= 1);
        QVERIFY(f.log().contains("quit"));
    }

    // A program that takes the quit command but never ends is ended at the watchdog's first
    // check at which 45 whole seconds have passed; Escape does not close the notice meanwhile.
    void ignoredQuitIsEndedByTheWatchdog()
    {
        ManualClock clock;
        QVERIFY(StartAndListen());
        const qint64 pid = f.client().ProcessId();
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
        CGlobalContext::GetInstance()->m_bCloseAfterBackupQuit = true;

        bool waitingAt44 = false;
        f.script = [&](QDialog *notice) {
            QTest::keyClick(notice, Qt::Key_Escape);
            clock.advanceSecs(CClient::kQuitTimeoutSeconds - 1);
            QTest::qWait(1500); // more than one watchdog round
            waitingAt44 = notice->isVisible() && f.client().ProcessId() == pid;
            clock.advanceSecs(1);
        };

        QVERIFY(f.client().QuitBackupProcess());

        QVERIFY(waitingAt44);
        VerifyNoticeShownAndClosed();
        QCOMPARE(f.client().ProcessId(), qint64(0));
        QCOMPARE(f.state(), 0);
        QCOMPARE(f.shutdowns, (QList<QPair<bool, bool>>{{false, false}}));
        QCOMPARE(f.prompts->count(), 0);
    }

    // The settings pages can ask the program to quit (code 3) while the client stays open: the
    // notice closes when the program has ended, nothing is reported, the client does not shut
    // down, and a later start starts a new program.
    void quitOutsideAShutdownClosesTheNotice()
    {
        QVERIFY(StartAndListen());
        const qint64 pid = f.client().ProcessId();

        f.control->slot_SendBackUpProgress(3);

        VerifyNoticeShownAndClosed();
        QCOMPARE(f.client().ProcessId(), qint64(0));
        QCOMPARE(f.state(), 0);
        QVERIFY(f.shutdowns.isEmpty());
        QCOMPARE(f.prompts->count(), 0);

        f.control->StartBackUp(true);
        QVERIFY(f.client().ProcessId() != 0 && f.client().ProcessId() != pid);
        QCOMPARE(f.state(), 2);
        QTRY_COMPARE(f.listeningCount(), 2);
    }

    // Outside a shut-down, the watchdog ends an ignoring program without closing the client.
    void watchdogOutsideAShutdownLeavesTheClientOpen()
    {
        ManualClock clock;
        QVERIFY(StartAndListen());
        QCOMPARE(::kill(static_cast<pid_t>(f.client().ProcessId()), SIGSTOP), 0);
        f.script = [&](QDialog *) { clock.advanceSecs(CClient::kQuitTimeoutSeconds); };

        f.control->QuitBackUp();

        VerifyNoticeShownAndClosed();
        QCOMPARE(f.client().ProcessId(), qint64(0));
        QCOMPARE(f.state(), 0);
        QVERIFY(f.shutdowns.isEmpty());
        QVERIFY(!CGlobalContext::GetInstance()->m_bCloseAfterBackupQuit.load());
        QCOMPARE(f.prompts->count(), 0);
    }
};

QTEST_MAIN(TestClientQuit)
#include "tst_client_gui_quit.moc"
