// The corner notice: rising out of the bottom edge in twentieths of its height, closing from
// the 60th tick once the mouse is out, and opening only the folder the client named. The 100 ms
// timer is stopped and its ticks are driven by hand, so no test waits for seconds.
#include "widgets/TipMessageWidget.h"

#include "OpenUrlRecorder.h"
#include "WidgetTestSupport.h"

#include "app/InitLanguage.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace widgettest;

namespace {
// A shown notice with its own timer stopped.
QPointer<CTipMessageWidget> showTip(const QString &text)
{
    auto *tip = new CTipMessageWidget;
    tip->AnimationTimer()->stop();
    tip->SetTipText(text);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    tip->move(area.right() + 1, area.bottom() + 1);
    tip->show();
    return tip;
}

// The notices on the screen.
QList<CTipMessageWidget *> shownTips()
{
    QList<CTipMessageWidget *> tips;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *tip = qobject_cast<CTipMessageWidget *>(w); tip && tip->isVisible())
            tips << tip;
    return tips;
}
} // namespace

class TestTipMessage : public QObject
{
    Q_OBJECT

private slots:
    void risesInStepsOfATwentieth_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("rise"); // pixels above the bottom edge after that many ticks
        QTest::newRow("first tick") << 1 << 9;
        QTest::newRow("second tick") << 2 << 18;
        QTest::newRow("half way") << 10 << 90;
        QTest::newRow("tick 20: 180 px, short of the full height") << 20 << 180;
        QTest::newRow("no further after 20") << 35 << 180;
    }

    void risesInStepsOfATwentieth()
    {
        QFETCH(int, ticks);
        QFETCH(int, rise);
        QPointer<CTipMessageWidget> tip = showTip(QStringLiteral("Snapshot saved"));
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        // Title bar 23 + content 160 + the body's bottom border: 184 / 20 = 183 / 20 = 9.
        QCOMPARE(tip->height() / 20, 9);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (int i = 0; i < ticks; ++i)
            tip->slot_TimerOut();
        QTRY_COMPARE(tip->pos(), QPoint(area.right() + 1 - tip->width(), area.bottom() + 1 - rise));
        delete tip;
    }

    void closesAtTick60WithTheMouseOutside()
    {
        QPointer<CTipMessageWidget> tip = showTip(QStringLiteral("Recording finished"));
        QSignalSpy closed(tip.data(), &CTipMessageWidget::sig_TipMessageClose);
        for (int i = 1; i < 60; ++i)
            tip->slot_TimerOut();
        QVERIFY(tip->isVisible());
        QCOMPARE(closed.count(), 0);
        tip->slot_TimerOut(); // the 60th tick
        QCOMPARE(closed.count(), 1);
        QVERIFY(!tip->isVisible());
        QTRY_VERIFY(tip.isNull()); // deleted on close
    }

    void mouseInsideKeepsItUntilTheNextTickAfterLeaving()
    {
        QPointer<CTipMessageWidget> tip = showTip(QStringLiteral("Devices added"));
        QSignalSpy closed(tip.data(), &CTipMessageWidget::sig_TipMessageClose);
        for (int i = 1; i < 40; ++i) // the fourth second
            tip->slot_TimerOut();
        enter(tip);
        for (int i = 0; i < 40; ++i) // well past the sixth
            tip->slot_TimerOut();
        QVERIFY(tip->isVisible());
        QCOMPARE(closed.count(), 0);
        leave(tip);
        QVERIFY(tip->isVisible());
        tip->slot_TimerOut();
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(tip.isNull());
    }

    void theRealTimerDrivesTheTicks()
    {
        auto *tip = new CTipMessageWidget;
        QVERIFY(tip->AnimationTimer()->isActive());
        QCOMPARE(tip->AnimationTimer()->interval(), 100);
        QCOMPARE(tip->Tick(), 1);
        QTRY_VERIFY(tip->Tick() > 1);
        delete tip;
    }

    // Selecting in the text opens the folder the client named, never a path read from the
    // text, and closes the notice without the close signal. When the desktop cannot open the
    // folder, a notice of its own says so and names it.
    void selectionOpensOnlyTheNamedFolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("desktopOpens");
        QTest::newRow("path text, folder named") << "/var/snap/ch01_20150327.jpg" << true << true;
        QTest::newRow("path text, no folder named") << "/etc/passwd/x" << false << true;
        QTest::newRow("text without slash")
            << "Manual recording stopped: disk full" << false << true;
        QTest::newRow("folder named, the desktop cannot open it")
            << "/var/snap/ch01_20150327.jpg" << true << false;
    }

    void selectionOpensOnlyTheNamedFolder()
    {
        QFETCH(QString, text);
        QFETCH(bool, named);
        QFETCH(bool, desktopOpens);
        QTemporaryDir snapshots;
        OpenUrlRecorder opened(desktopOpens);
        QPointer<CTipMessageWidget> tip = showTip(text);
        if (named)
            tip->SetOpenFolder(snapshots.path());
        QSignalSpy closed(tip.data(), &CTipMessageWidget::sig_TipMessageClose);
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        QTextEdit *edit = tip->TextEdit();
        QCOMPARE(edit->toPlainText(), text);
        QVERIFY(edit->fontUnderline());
        // The user selects a word with a double click.
        QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QTRY_VERIFY(tip.isNull());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(opened.Urls(),
                 named ? QList<QUrl>{QUrl::fromLocalFile(snapshots.path())} : QList<QUrl>{});
        if (named && !desktopOpens) {
            QTRY_COMPARE(shownTips().size(), 1);
            CTipMessageWidget *failure = shownTips().first();
            QCOMPARE(failure->TextEdit()->toPlainText(),
                     CInitLanguage::GetInstance()->Translate(
                         QStringLiteral("Tip.The folder could not be opened:")) +
                         QLatin1Char('\n') + QDir::toNativeSeparators(snapshots.path()));
            delete failure;
        } else {
            QTest::qWait(50);
            QVERIFY(shownTips().isEmpty());
        }
    }

    void closeButtonClosesWithTheSignal()
    {
        QPointer<CTipMessageWidget> tip = showTip(QStringLiteral("Network settings changed"));
        QSignalSpy closed(tip.data(), &CTipMessageWidget::sig_TipMessageClose);
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        QTest::mouseClick(tip->CloseButton(), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QTRY_VERIFY(tip.isNull());
    }
};

QTEST_MAIN(TestTipMessage)
#include "tst_gui_tipmessage.moc"
