// The prompt box (TipsDlg), the version box and the message notice: keys, buttons, pictures and
// titles as the user meets them, and the prompt hook that scripts TipsDlg in page tests.
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PromptHook.h"
#include "widgets/MessageDialog.h"
#include "widgets/TipsDlg.h"
#include "widgets/VersionDlg.h"

#include "DialogDriver.h"
#include "PromptRecorder.h"
#include "TempProgramTree.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace widgettest;

class TestPromptDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

private slots:
    void initTestCase()
    {
        // A small tree: the warning picture of the icon file and the shipped English texts.
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        QVERIFY(m_tree->writeFile("User/Config.ini", "[Basic]\nLanguage=English\n"));
        QVERIFY(m_tree->writeFile("Resources/icons/IconSetting.Conf",
                                  "[MainWnd]\nWarning_tip=warn.png\n"));
        solidPicture(m_tree->path("Resources/icons"), QStringLiteral("warn.png"), Qt::yellow);
        QFile english(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/runtime/Language/English.ini"));
        QVERIFY(english.open(QIODevice::ReadOnly));
        QVERIFY(m_tree->writeFile("Language/English.ini", english.readAll()));
        CInitLanguage *language = CInitLanguage::GetInstance();
        language->ScanLanguages(m_tree->binDir());
        QVERIFY(language->SetLanguage(m_tree->path("User/Config.ini")));
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    // Keys typed into a running prompt: what exec() returns.
    void keysAnswerThePrompt_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("answer");
        QTest::newRow("Return on OK") << QList<int>{Qt::Key_Return} << 1;
        QTest::newRow("Enter on OK") << QList<int>{Qt::Key_Enter} << 1;
        QTest::newRow("Tab then Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 0;
        QTest::newRow("Escape swallowed, then Return")
            << QList<int>{Qt::Key_Escape, Qt::Key_Return} << 1;
        QTest::newRow("Space and letters swallowed") << QList<int>{Qt::Key_A, Qt::Key_Return} << 1;
    }

    void keysAnswerThePrompt()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);
        DialogDriver dialogs;
        bool stillOpenBeforeLastKey = false;
        dialogs.Interact([&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            for (int i = 0; i < keys.size(); ++i) {
                stillOpenBeforeLastKey = d->isVisible();
                typeKey(d, Qt::Key(keys[i]));
            }
        });
        TipsDlg dlg;
        QCOMPARE(dlg.ShowMessage(QStringLiteral("Delete it?"), QStringLiteral("Prompt"), false, 0),
                 answer);
        QVERIFY(stillOpenBeforeLastKey);
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("TipsDlg")});
    }

    void buttonsAnswerThePrompt_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << "m_OKBtn" << 1;
        QTest::newRow("Cancel") << "m_CancelBtn" << 0;
        QTest::newRow("title bar close") << "close" << 0;
    }

    void buttonsAnswerThePrompt()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        DialogDriver dialogs;
        dialogs.Interact([button](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            auto *tips = static_cast<TipsDlg *>(d);
            QAbstractButton *b = button == QLatin1String("close")
                                     ? static_cast<QAbstractButton *>(tips->CloseButton())
                                     : d->findChild<QAbstractButton *>(button);
            QVERIFY(b && b->isVisible());
            QTest::mouseClick(b, Qt::LeftButton);
        });
        TipsDlg dlg;
        QCOMPARE(dlg.ShowMessage(QStringLiteral("Save?"), QStringLiteral("Prompt"), false, 0),
                 answer);
    }

    void whatThePromptShows_data()
    {
        QTest::addColumn<bool>("okOnly");
        QTest::addColumn<int>("iconKind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("picture");
        QTest::newRow("notice, warning 0") << true << 0 << "Prompt" << true;
        QTest::newRow("question, warning 1") << false << 1 << "Prompt" << true;
        QTest::newRow("kind 2") << true << 2 << "Prompt" << true;
        QTest::newRow("kind 3: no picture") << true << 3 << "Prompt" << false;
        QTest::newRow("kind -1: no picture") << false << -1 << "Prompt" << false;
        QTest::newRow("empty title") << true << 0 << "" << true;
    }

    void whatThePromptShows()
    {
        QFETCH(bool, okOnly);
        QFETCH(int, iconKind);
        QFETCH(QString, title);
        QFETCH(bool, picture);
        DialogDriver dialogs;
        dialogs.Act([&](QDialog *d) {
            auto *tips = static_cast<TipsDlg *>(d);
            auto *text = d->findChild<QLabel *>(QStringLiteral("m_Tips"));
            auto *pic = d->findChild<QLabel *>(QStringLiteral("m_lbPic"));
            auto *ok = d->findChild<QToolButton *>(QStringLiteral("m_OKBtn"));
            auto *cancel = d->findChild<QToolButton *>(QStringLiteral("m_CancelBtn"));
            d->show();
            [&] {
                QVERIFY(text && pic && ok && cancel);
                QVERIFY(QTest::qWaitForWindowExposed(d));
                QCOMPARE(text->text(), QStringLiteral("The device is not online!"));
                QVERIFY(text->wordWrap());
                QCOMPARE(ok->text(), QStringLiteral("OK"));
                QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
                QVERIFY(ok->isVisible());
                QCOMPARE(cancel->isVisible(), !okOnly);
                QCOMPARE(tips->TitleLabel()->text(), title);
                QCOMPARE(!pic->pixmap().isNull(), picture);
                QCOMPARE(d->objectName(), QStringLiteral("CTitleDialog"));
                QVERIFY(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            }();
            return 1;
        });
        TipsDlg dlg;
        QCOMPARE(
            dlg.ShowMessage(QStringLiteral("The device is not online!"), title, okOnly, iconKind),
            1);
    }

    void promptHookAnswersInsteadOfTheBox_data()
    {
        QTest::addColumn<bool>("okOnly");
        QTest::addColumn<int>("iconKind");
        QTest::addColumn<int>("answer");
        QTest::newRow("notice") << true << 0 << 1;
        QTest::newRow("question answered no") << false << -1 << 0;
    }

    void promptHookAnswersInsteadOfTheBox()
    {
        QFETCH(bool, okOnly);
        QFETCH(int, iconKind);
        QFETCH(int, answer);
        DialogDriver dialogs; // would record the box had it run
        PromptRecorder prompts(answer);
        TipsDlg dlg;
        QCOMPARE(dlg.ShowMessage(QStringLiteral("Text"), QStringLiteral("Title"), okOnly, iconKind),
                 answer);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).kind, okOnly ? PromptInfo : PromptQuestion);
        QCOMPARE(prompts.at(0).title, QStringLiteral("Title"));
        QCOMPARE(prompts.at(0).text, QStringLiteral("Text"));
        QCOMPARE(prompts.at(0).iconKind, iconKind);
        QVERIFY(dialogs.Ran().isEmpty());
    }

    void showPromptUsesTheBoxAsPresenter()
    {
        TipsDlg::InstallPromptPresenter();
        DialogDriver dialogs;
        QString shown;
        bool cancelVisible = true;
        dialogs.Act([&](QDialog *d) {
            shown = d->findChild<QLabel *>(QStringLiteral("m_Tips"))->text();
            cancelVisible = !d->findChild<QToolButton *>(QStringLiteral("m_CancelBtn"))->isHidden();
            return 1;
        });
        QCOMPARE(ShowPrompt(PromptInfo, QStringLiteral("Prompt"), QStringLiteral("Loading failed")),
                 1);
        QCOMPARE(shown, QStringLiteral("Loading failed"));
        QVERIFY(!cancelVisible);
        // A prompt from another thread waits for the box on the GUI thread.
        dialogs.Answer(0);
        int fromThread = -1;
        QThread *other = QThread::create([&] {
            fromThread = ShowPrompt(PromptQuestion, QStringLiteral("Prompt"), QStringLiteral("Q?"));
        });
        other->start();
        QTRY_VERIFY(other->isFinished());
        delete other;
        QCOMPARE(fromThread, 0);
        QCOMPARE(dialogs.Ran().size(), 2);
        SetPromptPresenter(PromptHookFn());
    }

    // A notice that does not hold up its caller: the box is on screen, not modal, with its text
    // and OK only, while the caller goes on; OK (a click) closes it for good, and so does its
    // caller's withdrawal (news that makes it untrue). The hook sees it shown and withdrawn.
    void openPromptStaysUntilOkOrWithdrawn_data()
    {
        QTest::addColumn<bool>("withdrawn"); // else the operator's OK
        QTest::newRow("OK clicked") << false;
        QTest::newRow("withdrawn by its caller") << true;
    }

    void openPromptStaysUntilOkOrWithdrawn()
    {
        QFETCH(bool, withdrawn);
        TipsDlg::InstallPromptPresenter();
        auto uninstall = qScopeGuard([] {
            SetPromptPresenter(PromptHookFn());
            SetOpenPromptPresenter(OpenPromptPresenterFn());
        });
        const int id = OpenPrompt(QStringLiteral("Prompt"), QStringLiteral("No room"));
        QVERIFY(IsPromptOpen(id));
        TipsDlg *box = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *tips = qobject_cast<TipsDlg *>(widget); tips && tips->isVisible())
                box = tips;
        QVERIFY(box);
        QPointer<TipsDlg> alive(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(!box->isModal());
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("m_Tips"))->text(),
                 QStringLiteral("No room"));
        QVERIFY(box->findChild<QToolButton *>(QStringLiteral("m_CancelBtn"))->isHidden());
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        if (withdrawn)
            WithdrawPrompt(id);
        else
            QTest::mouseClick(box->findChild<QToolButton *>(QStringLiteral("m_OKBtn")),
                              Qt::LeftButton);
        QVERIFY(!alive || !alive->isVisible()); // off the screen at once
        QTRY_VERIFY(alive.isNull());
        QVERIFY(!IsPromptOpen(id));
        WithdrawPrompt(id); // closed already: nothing

        // Under the hook the notice is recorded shown, open until withdrawn.
        PromptRecorder prompts(0);
        const int held = OpenPrompt(QStringLiteral("Prompt"), QStringLiteral("No room"));
        QVERIFY(IsPromptOpen(held));
        QCOMPARE(prompts.count(), 1);
        QVERIFY(prompts.withdrawn().isEmpty());
        WithdrawPrompt(held);
        QVERIFY(!IsPromptOpen(held));
        QCOMPARE(prompts.withdrawn().size(), 1);
        QCOMPARE(prompts.withdrawn().at(0).text, QStringLiteral("No room"));
    }

    void versionBox_data()
    {
        QTest::addColumn<bool>("useOk");
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << true << 1;
        QTest::newRow("close button") << false << 0;
    }

    void versionBox()
    {
        QFETCH(bool, useOk);
        QFETCH(int, answer);
        DialogDriver dialogs;
        QString title, text, okText;
        dialogs.Interact([&](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            auto *v = static_cast<VersionDlg *>(d);
            auto *info = d->findChild<QLabel *>(QStringLiteral("m_versionInfo"));
            auto *ok = d->findChild<QToolButton *>(QStringLiteral("m_OKBtn"));
            QVERIFY(info && ok);
            title = v->TitleLabel()->text();
            text = info->text();
            okText = ok->text();
            QVERIFY(info->wordWrap());
            QTest::mouseClick(useOk ? static_cast<QAbstractButton *>(ok)
                                    : static_cast<QAbstractButton *>(v->CloseButton()),
                              Qt::LeftButton);
        });
        VersionDlg dlg;
        QCOMPARE(dlg.ShowVersion(QStringLiteral("Corvane3 V3.0.1")), answer);
        QCOMPARE(title, QStringLiteral("Corvane3 Version Information"));
        QCOMPARE(text, QStringLiteral("Corvane3 V3.0.1"));
        QCOMPARE(okText, QStringLiteral("OK"));
    }

    void messageNoticeLabelOnTheDialog()
    {
        CMessageDialog dlg;
        dlg.SetCloseButtonVisible(false);
        dlg.SetText(QStringLiteral("Waiting for the backup program to quit"));
        QLabel *label = dlg.findChild<QLabel *>(QStringLiteral("m_labelText"));
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), static_cast<QWidget *>(&dlg));
        QCOMPARE(label->geometry(), QRect(70, 10, 251, 71));
        QCOMPARE(label->text(), QStringLiteral("Waiting for the backup program to quit"));
        QCOMPARE(dlg.size(), QSize(370, 92));
        QCOMPARE(dlg.styleSheet(), QString());
        // Its owner ends it: exec() returns what the owner gives done().
        DialogDriver dialogs;
        dialogs.Interact([](QDialog *d) { d->done(3); });
        QCOMPARE(dlg.exec(), 3);
    }
};

QTEST_MAIN(TestPromptDialogs)
#include "tst_gui_promptdialogs.moc"
