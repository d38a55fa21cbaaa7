// The seams that page tests script: the dialog driver, the file choosers, opening a URL, the
// GUI request hook collected by the request sink, and the prompt hook's picture kind.
#include "app/DialogHook.h"
#include "app/FileDialogHook.h"
#include "app/OpenUrlHook.h"
#include "app/PromptHook.h"
#include "app/RequestHook.h"

#include "DialogDriver.h"
#include "FakeOpener.h"
#include "FileDialogScript.h"
#include "OpenUrlRecorder.h"
#include "PromptRecorder.h"
#include "RequestSink.h"

#include "app/messages/ConfigureMessages.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TestHooks : public QObject
{
    Q_OBJECT

private slots:
    void dialogDriverScriptsAndRecords()
    {
        QDialog plain;
        plain.setObjectName(QStringLiteral("plain"));
        {
            DialogDriver dialogs(5);
            dialogs.Answer(1);
            dialogs.Interact([](QDialog *d) {
                QVERIFY(QTest::qWaitForWindowExposed(d));
                d->accept();
            });
            QCOMPARE(ExecDialog(&plain), 1);                      // answered, not shown
            QCOMPARE(ExecDialog(&plain), int(QDialog::Accepted)); // ran for real
            QCOMPARE(ExecDialog(&plain), 5);                      // the default answer
            QCOMPARE(dialogs.Records().size(), 3);
            QCOMPARE(dialogs.Records().at(0).objectName, QStringLiteral("plain"));
            QCOMPARE(dialogs.Records().at(1).answer, int(QDialog::Accepted));
            QCOMPARE(dialogs.Ran(), (QStringList{"QDialog", "QDialog", "QDialog"}));
        }
        // Without a driver the dialog runs.
        int answer = -1;
        QVERIFY(!AnswerDialog(&plain, &answer));
        QCOMPARE(answer, -1);
    }

    void fileChoosersAreScripted()
    {
        FileDialogScript files;
        files.Answer(QStringLiteral("/tmp/map.png"));
        QCOMPARE(AskOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("/tmp"),
                                 QStringLiteral("Pictures (*.png)")),
                 QStringLiteral("/tmp/map.png"));
        QCOMPARE(AskExistingDirectory(nullptr, QStringLiteral("Folder")), QString()); // Cancel
        QCOMPARE(files.Asked().size(), 2);
        QCOMPARE(files.Asked().at(0).kind, FileDialogOpen);
        QCOMPARE(files.Asked().at(0).filter, QStringLiteral("Pictures (*.png)"));
        QCOMPARE(files.Asked().at(1).kind, FileDialogDirectory);
    }

    void openUrlIsRecorded()
    {
        OpenUrlRecorder opened(false);
        QObject receiver;
        QList<bool> said;
        OpenUrl(QUrl::fromLocalFile(QStringLiteral("/tmp")), &receiver,
                [&said](bool ok) { said << ok; });
        QCOMPARE(opened.Urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp"))});
        QTRY_COMPARE(said, QList<bool>{false});
    }

    // Without a hook the desktop's opener runs with the path as its one argument, and how it
    // ends is what the caller hears: one that starts but fails is a failure, as is none at all.
    void openerThatFailsIsNoticed_data()
    {
        QTest::addColumn<int>("exitCode"); // -1: no opener on the search path
        QTest::addColumn<bool>("opened");
        QTest::newRow("opens") << 0 << true;
        QTest::newRow("starts, then fails") << 3 << false;
        QTest::newRow("none installed") << -1 << false;
    }
    void openerThatFailsIsNoticed()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a picture.jpg"));
        std::unique_ptr<FakeOpener> opener;
        const QByteArray path = qgetenv("PATH");
        if (exitCode >= 0) {
            opener = std::make_unique<FakeOpener>(exitCode);
            QVERIFY(opener->IsValid());
        } else {
            qputenv("PATH", QFile::encodeName(dir.path()));
        }
        auto receiver = std::make_unique<QObject>();
        QList<bool> said;
        OpenUrl(QUrl::fromLocalFile(file), receiver.get(), [&said](bool ok) { said << ok; });
        if (exitCode < 0)
            qputenv("PATH", path);
        QTRY_COMPARE(said, QList<bool>{opened});
        if (opener)
            QCOMPARE(opener->Calls(), QStringList{file});
        // Said once only; and nothing to a receiver that is gone.
        QTest::qWait(50);
        QCOMPARE(said.size(), 1);
        if (opener) {
            OpenUrl(QUrl::fromLocalFile(file), receiver.get(), [&said](bool ok) { said << ok; });
            receiver.reset();
            QTRY_COMPARE(opener->Calls().size(), 2);
            QTest::qWait(50);
            QCOMPARE(said.size(), 1);
        }
    }

    void postedRequestsAreCollected()
    {
        PtzControlRequest control;
        control.deviceId = 7;
        MODEL_MESSAGE_HEAD head = control.Encode();
        QVERIFY(!InterceptRequest(&head)); // no hook: the hub gets it
        {
            RequestSink posted;
            posted.CaptureGuiRequests();
            QVERIFY(InterceptRequest(&head));
            const QList<MODEL_MESSAGE> got = posted.Matching(CMD_PTZ_CONTROL, MSG_REQUEST);
            QCOMPARE(got.size(), 1);
            QCOMPARE(PtzControlRequest::Decode(got.at(0)).deviceId, 7);
            QCOMPARE(got.at(0).source, int(MODULE_GUI));
        }
        QVERIFY(!InterceptRequest(&head));
    }

    void promptsCarryTheirPicture()
    {
        PromptRecorder prompts(1);
        QCOMPARE(ShowPrompt(PromptInfo, QStringLiteral("T"), QStringLiteral("x")), 1);
        QCOMPARE(
            ShowPrompt(PromptQuestion, QStringLiteral("T"), QStringLiteral("y"), PromptIconNone),
            1);
        QCOMPARE(prompts.at(0).iconKind, int(PromptIconWarning));
        QCOMPARE(prompts.at(1).iconKind, int(PromptIconNone));
    }
};

QTEST_MAIN(TestHooks)
#include "tst_gui_hooks.moc"
