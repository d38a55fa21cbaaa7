// The shared fixtures themselves, and the shipped language file read through a copy of the
// runnable tree.
#include "app/Clock.h"
#include "app/InitLanguage.h"
#include "ManualClock.h"
#include "app/ProgramDir.h"
#include "app/PromptHook.h"
#include "PromptRecorder.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

// Checks that each scoped fixture takes over some process-wide state (program folder, prompt hook
// or clock) while it lives and gives it back when it goes. Three slots therefore build the fixture
// in an inner block, read the state through the program's own functions there, and compare again
// after the block. The slots share no members, so their order does not matter.
class TestSupport : public QObject
{
    Q_OBJECT

private slots:
    void programTreeCopiesDistAndRestores()
    {
        const QString cwd = QDir::currentPath();
        const bool hadEnv = qEnvironmentVariableIsSet("CORVANE_PROGRAM_DIR");
        // Kept outside the block, since the path is still needed once the tree is gone.
        QString root;
        {
            TempProgramTree tree;
            QVERIFY(tree.isValid());
            root = tree.root();
            QCOMPARE(ProgramDirectory(), tree.binDir());
            // The current directory is reported with symbolic links resolved, so the expected path
            // is made canonical; a temporary folder behind a link would differ otherwise.
            QCOMPARE(QDir::currentPath(), QDir(tree.binDir()).canonicalPath());
            QVERIFY(QFile::exists(QStringLiteral("../Language/English.ini")));
            QVERIFY(QFile::exists(QStringLiteral("../Resources/Style.conf")));
            QVERIFY(QDir(tree.userDir()).exists());

            // The shipped language file, found and selected the way start-up does it.
            QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=English\n"));
            CInitLanguage table;
            table.ScanLanguages(ProgramDirectory());
            QVERIFY(table.SetLanguage(ProgramDirectory() + "/../User/Config.ini"));
            QCOMPARE(table.Translate("Tip.Success!"), QStringLiteral("Success!"));
            QCOMPARE(table.Translate("Tip.Capture error:Disk full!"),
                     QStringLiteral("Capture error:Disk full!"));
        }
        QCOMPARE(QDir::currentPath(), cwd);
        QCOMPARE(qEnvironmentVariableIsSet("CORVANE_PROGRAM_DIR"), hadEnv);
        QVERIFY(!QDir(root).exists());
    }

    void emptyProgramTree()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        for (const QString &d :
             {tree.binDir(), tree.userDir(), tree.languageDir(), tree.resourcesDir()})
            QVERIFY(QDir(d).exists());
        QVERIFY(QDir(tree.languageDir()).isEmpty());
        QVERIFY(tree.writeFile("User/admin/deep/file.txt", "x"));
        QVERIFY(QFile::exists(tree.path("User/admin/deep/file.txt")));
    }

    void promptRecorder()
    {
        {
            PromptRecorder prompts(1);
            QCOMPARE(ShowPrompt(PromptQuestion, "Title", "Really?"), 1);
            prompts.setAnswer(0);
            QThread *other = QThread::create([] { ShowPrompt(PromptInfo, "T2", "from a thread"); });
            other->start();
            // QVERIFY leaves the function when the wait runs out, so the delete below is reached
            // only for a finished thread; destroying a running QThread aborts the program.
            QVERIFY(other->wait(5000));
            delete other;
            QCOMPARE(prompts.count(), 2);
            QCOMPARE(prompts.at(0).kind, PromptQuestion);
            QCOMPARE(prompts.at(0).text, QStringLiteral("Really?"));
            QCOMPARE(prompts.at(1).title, QStringLiteral("T2"));
        }
        // Back to the default hook, which answers 0.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("prompt:"));
        // The warning has to be announced before this call, and the test fails if it never comes.
        QCOMPARE(ShowPrompt(PromptQuestion, "Title", "after"), 0);
    }

    void manualClock()
    {
        {
            ManualClock clock(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
            QCOMPARE(&Clock(), static_cast<IClock *>(&clock));
            const qint64 start = Clock().NowMSecsSinceEpoch();
            QCOMPARE(Clock().MonotonicMSecs(), qint64(0));
            clock.advanceSecs(90);
            // 90 s are 90000 ms on both clocks; the monotonic one started at 0.
            QCOMPARE(Clock().NowMSecsSinceEpoch() - start, qint64(90000));
            QCOMPARE(Clock().MonotonicMSecs(), qint64(90000));
            // Setting an earlier date moves the wall clock only: monotonic time stays at 90000,
            // since it must not run backwards.
            clock.setNow(QDateTime(QDate(2019, 1, 1), QTime(0, 0)));
            QVERIFY(Clock().NowMSecsSinceEpoch() < start);
            QCOMPARE(Clock().MonotonicMSecs(), qint64(90000));
        }
        QVERIFY(qAbs(Clock().NowMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch()) < 60000);
    }
};

QTEST_GUILESS_MAIN(TestSupport)
#include "tst_testsupport.moc"
