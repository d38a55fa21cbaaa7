// The prompt box (TipsDlg), the version box and the message notice: keys, buttons, pictures and
// titles as the user meets them, and the prompt hook that scripts TipsDlg in page tests.
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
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
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace widgettest;

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// The shown box (a TipsDlg on the screen or waiting) whose text is this.
TipsDlg *BoxWithText(const QString &text)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *tips = qobject_cast<TipsDlg *>(widget))
            if (tips->findChild<QLabel *>(QStringLiteral("m_Tips"))->text() == text)
                return tips;
    return nullptr;
}

QToolButton *OkOf(QWidget *box)
{
    return box->findChild<QToolButton *>(QStringLiteral("m_OKBtn"));
}

// What the operator sees of a box's text: laid out as the label lays out its plain text (its
// newlines as line separators, wrapped at the label's width, left to right).
struct ShownText
{
    QString text;
    QTextLayout layout;
    explicit ShownText(const QLabel *label)
        : text(label->text()), layout(QString(text).replace(u'\n', QChar(0x2028)), label->font())
    {
        QTextOption option;
        option.setTextDirection(label->layoutDirection());
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(label->contentsRect().width());
        layout.endLayout();
    }
    bool LineStartsAt(int position) const
    {
        for (int i = 0; i < layout.lineCount(); ++i)
            if (layout.lineAt(i).textStart() == position)
                return true;
        return false;
    }
    qreal X(int position) const { return layout.lineForTextPosition(position).cursorToX(position); }
};

} // namespace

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
    // and OK only, while the caller goes on; OK (a click) closes it for good, and so do the title
    // bar's close and its caller's withdrawal (news that makes it untrue). The hook sees it
    // shown and withdrawn.
    void openPromptStaysUntilOkOrWithdrawn_data()
    {
        QTest::addColumn<QString>("closedBy");
        QTest::newRow("OK clicked") << "OK";
        QTest::newRow("title bar close clicked") << "close";
        QTest::newRow("withdrawn by its caller") << "withdrawal";
    }

    void openPromptStaysUntilOkOrWithdrawn()
    {
        QFETCH(QString, closedBy);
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

        if (closedBy == QLatin1String("withdrawal"))
            WithdrawPrompt(id);
        else if (closedBy == QLatin1String("close"))
            QTest::mouseClick(box->CloseButton(), Qt::LeftButton);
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

    // A box that does not hold up its caller (the backup program's boxes) comes while a modal
    // prompt holds the input: it waits off the screen, open all the same, so that the prompt
    // stays in sight and its OK answers; it shows once the prompt is answered, and its own OK
    // answers then. Withdrawn while it waits, it never shows.
    void openBoxWaitsWhileAModalPromptIsUp_data()
    {
        QTest::addColumn<bool>("withdrawnWhileWaiting");
        QTest::newRow("shown after the prompt") << false;
        QTest::newRow("withdrawn while waiting") << true;
    }
    void openBoxWaitsWhileAModalPromptIsUp()
    {
        QFETCH(bool, withdrawnWhileWaiting);
        TipsDlg::InstallPromptPresenter();
        auto uninstall = qScopeGuard([] {
            SetPromptPresenter(PromptHookFn());
            SetOpenPromptPresenter(OpenPromptPresenterFn());
        });
        const QString boxText =
            Tr("Tip.Backup recording stopped for want of disk space, so these recordings were cut "
               "short:") +
            QStringLiteral("\nGate:Channel1");
        int id = 0;
        QPointer<TipsDlg> box;
        bool openWhileWaiting = false, boxShownOverPrompt = true, promptOnTop = false;
        DialogDriver dialogs;
        dialogs.Interact([&](QDialog *prompt) {
            if (QTest::qWaitForWindowExposed(prompt)) {
                id = OpenPrompt(Tr("System.Prompt"), boxText);
                openWhileWaiting = IsPromptOpen(id);
                box = BoxWithText(boxText);
                boxShownOverPrompt = !box || box->isVisible();
                QCoreApplication::processEvents();
                promptOnTop = QApplication::topLevelAt(prompt->geometry().center()) == prompt;
                if (withdrawnWhileWaiting) {
                    WithdrawPrompt(id);
                    openWhileWaiting = openWhileWaiting && !IsPromptOpen(id);
                }
            }
            QTest::mouseClick(OkOf(prompt), Qt::LeftButton);
        });
        QCOMPARE(ShowPrompt(PromptInfo, Tr("System.Prompt"),
                            Tr("Tip.Please add at least one linkage object!")),
                 1);
        QVERIFY(openWhileWaiting);
        QVERIFY(!boxShownOverPrompt);
        QVERIFY(promptOnTop);
        if (withdrawnWhileWaiting) {
            QTRY_VERIFY(box.isNull());
            QVERIFY(!IsPromptOpen(id));
            return;
        }
        QTRY_VERIFY(box && box->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(IsPromptOpen(id));
        QTRY_COMPARE(QApplication::topLevelAt(box->geometry().center()),
                     static_cast<QWidget *>(box.data()));
        QTest::mouseClick(OkOf(box), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());
        QVERIFY(!IsPromptOpen(id));
    }

    // A modal prompt that comes while such boxes are up is the one in sight: the boxes go off
    // the screen while it holds the input (their OK could not answer) and come back after it.
    void modalPromptOverOpenBoxes()
    {
        TipsDlg::InstallPromptPresenter();
        auto uninstall = qScopeGuard([] {
            SetPromptPresenter(PromptHookFn());
            SetOpenPromptPresenter(OpenPromptPresenterFn());
        });
        const QString spaceText = Tr("Tip.There is no enough disk space!");
        const int space = OpenPrompt(Tr("System.Prompt"), spaceText);
        QPointer<TipsDlg> box = BoxWithText(spaceText);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        bool boxHidden = false, promptOnTop = false;
        DialogDriver dialogs;
        dialogs.Interact([&](QDialog *prompt) {
            if (QTest::qWaitForWindowExposed(prompt)) {
                boxHidden = box && !box->isVisible() && IsPromptOpen(space);
                QCoreApplication::processEvents();
                promptOnTop = QApplication::topLevelAt(prompt->geometry().center()) == prompt;
            }
            QTest::mouseClick(OkOf(prompt), Qt::LeftButton);
        });
        QCOMPARE(
            ShowPrompt(PromptQuestion, Tr("System.Prompt"), Tr("Tip.Are you sure to Shutdown?")),
            1);
        QVERIFY(boxHidden);
        QVERIFY(promptOnTop);
        QTRY_VERIFY(box && box->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTest::mouseClick(OkOf(box), Qt::LeftButton);
        QTRY_VERIFY(box.isNull());
        QVERIFY(!IsPromptOpen(space));
    }

    // A box naming channels whose device gave them names that act on text: a direction override
    // (U+202E), a line separator (U+2028), an escape. Each name is one isolated piece of the
    // box's text (as the backup program's boxes name channels): the client's sentences keep
    // their order and every channel its one line; the escape shows as the replacement mark.
    void channelNamesCannotRewriteTheBox()
    {
        TipsDlg::InstallPromptPresenter();
        auto uninstall = qScopeGuard([] {
            SetPromptPresenter(PromptHookFn());
            SetOpenPromptPresenter(OpenPromptPresenterFn());
        });
        const auto title = [](const QString &device, const QString &channel) {
            return IsolatedName(IsolatedName(device) + QLatin1Char(':') + IsolatedName(channel));
        };
        const QString head = Tr("Tip.Backup recording stopped for want of disk space, so these "
                                "recordings were cut short:");
        const QStringList channels = {
            title(QStringLiteral("Gate\u202E"), QStringLiteral("Channel1")),
            title(QStringLiteral("Yard"), QStringLiteral("Channel2\u2028Backup recording goes on")),
            title(QStringLiteral("Shed\x1b[2J"), QStringLiteral("Channel3"))};
        const QString closing = Tr("Tip.Recording goes on by itself when there is room again.");
        const QString text = head + QLatin1Char('\n') + channels.join(QLatin1Char('\n')) +
                             QStringLiteral("\n\n") + closing;
        const int id = OpenPrompt(Tr("System.Prompt"), text);
        QPointer<TipsDlg> box = BoxWithText(text);
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const ShownText shown(box->findChild<QLabel *>(QStringLiteral("m_Tips")));

        // Each channel on its line, in order, and nothing else starting a line inside one.
        int position = int(head.size()) + 1;
        for (const QString &channel : channels) {
            QVERIFY2(shown.LineStartsAt(position), qPrintable(channel));
            for (int i = position + 1; i < position + channel.size(); ++i)
                QVERIFY2(!shown.LineStartsAt(i), qPrintable(QString::number(i)));
            position += int(channel.size()) + 1;
        }
        // The closing sentence on a line of its own, read left to right from the line's start.
        const int closingStart = int(text.size() - closing.size());
        QVERIFY(shown.LineStartsAt(closingStart));
        const QTextLine first = shown.layout.lineForTextPosition(closingStart);
        QCOMPARE(shown.X(closingStart), first.x());
        for (int i = closingStart + 1; i < text.size(); ++i)
            if (!shown.LineStartsAt(i))
                QVERIFY2(shown.X(i) > shown.X(i - 1), qPrintable(QString::number(i)));
        // No control character but the box's own line ends; the escape shows as U+FFFD.
        int controls = 0;
        for (const QChar c : text)
            controls += c.category() == QChar::Other_Control;
        QCOMPARE(controls, int(text.count(QLatin1Char('\n'))));
        QCOMPARE(controls, 5);
        QVERIFY(channels.at(2).contains(QStringLiteral("Shed\uFFFD[2J")));
        WithdrawPrompt(id);
    }

    // A box with a long text (many channels named) stays on its screen, however small the
    // screen (this runs on a screen of 800 x 600 too): the text scrolls, and OK is on the
    // screen and takes a click at its place.
    void aLongBoxFitsTheScreen()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QString asked = qEnvironmentVariable("CORVANE_TEST_SCREEN");
        if (!asked.isEmpty())
            QCOMPARE(QStringLiteral("%1x%2")
                         .arg(screen->geometry().width())
                         .arg(screen->geometry().height()),
                     asked.section(QLatin1Char('x'), 0, 1));
        const QRect area = screen->availableGeometry();
        QString text =
            Tr("Tip.The backup program could not write into this folder (a disk error, a "
               "disk gone or a file size limit):") +
            QStringLiteral("\n/media/backup-disk/BackRecord\n\n") +
            Tr("Tip.These recordings ended. Each is tried again at its next alarm, and "
               "within a minute while it is to record:");
        // More lines than any screen has room for.
        for (int i = 1; i <= area.height() / 8; ++i)
            text += QStringLiteral("\nLoading Bay Entrance Camera %1:Channel %1").arg(i);
        QRect shownAt, okAt;
        QWidget *underOk = nullptr;
        int scrollRange = 0;
        DialogDriver dialogs;
        dialogs.Interact([&](QDialog *d) {
            QToolButton *ok = OkOf(d);
            if (QTest::qWaitForWindowExposed(d)) {
                shownAt = d->frameGeometry();
                okAt = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
                underOk = QApplication::widgetAt(okAt.center());
                if (auto *scroll = d->findChild<QScrollArea *>())
                    scrollRange = scroll->verticalScrollBar()->maximum();
            }
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        TipsDlg dlg;
        QCOMPARE(dlg.ShowMessage(text, Tr("System.Prompt"), true, 0), 1);
        QVERIFY2(area.contains(shownAt), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(shownAt.x())
                                                        .arg(shownAt.y())
                                                        .arg(shownAt.width())
                                                        .arg(shownAt.height())));
        QVERIFY(area.contains(okAt));
        QCOMPARE(underOk, static_cast<QWidget *>(OkOf(&dlg)));
        QVERIFY(scrollRange > 0);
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
