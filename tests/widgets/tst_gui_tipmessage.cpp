// The corner notice: rising out of the bottom edge in twentieths of its height, closing from
// the 60th tick once the mouse is out, and opening only the folder the client named; notices
// shown together stacked, each readable, settling when one closes and waiting when the screen
// is full. The 100 ms timers are stopped and their ticks are driven by hand, so no test waits
// for seconds.
#include "widgets/TipMessageWidget.h"

#include "OpenUrlRecorder.h"
#include "WidgetTestSupport.h"

#include "app/InitLanguage.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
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

// What of a notice the user can see: the part its mask leaves while it rises, inside the
// available area (the lowest keeps its last pixels under the bottom edge).
QRect seenRect(const CTipMessageWidget *tip)
{
    QRect seen = tip->geometry();
    if (!tip->mask().isEmpty())
        seen = tip->mask().boundingRect().translated(tip->pos());
    return seen & QGuiApplication::primaryScreen()->availableGeometry();
}

// Several notices living side by side: each step is one 100 ms tick of every notice still
// open, in the order they were shown, as their own timers would run.
class TipTimeline
{
public:
    CTipMessageWidget *Show(const QString &text)
    {
        QPointer<CTipMessageWidget> tip = showTip(text);
        m_tips << tip;
        return tip;
    }
    // Ticks every open notice `steps` times; fails when two notices' seen parts overlap at
    // any step.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            for (const QPointer<CTipMessageWidget> &tip : std::as_const(m_tips))
                if (tip)
                    tip->slot_TimerOut();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CheckNoOverlap();
        }
    }
    void CheckNoOverlap()
    {
        const QList<CTipMessageWidget *> tips = shownTips();
        for (int a = 0; a < tips.size(); ++a)
            for (int b = a + 1; b < tips.size(); ++b)
                if (seenRect(tips[a]).intersects(seenRect(tips[b])))
                    m_overlaps << QStringLiteral("%1 over %2")
                                      .arg(tips[a]->TextEdit()->toPlainText(),
                                           tips[b]->TextEdit()->toPlainText());
    }
    QStringList Overlaps() const { return m_overlaps; }
    ~TipTimeline()
    {
        for (const QPointer<CTipMessageWidget> &tip : std::as_const(m_tips))
            delete tip.data();
    }

private:
    QList<QPointer<CTipMessageWidget>> m_tips;
    QStringList m_overlaps;
};

// The notices shown, lowest first.
QList<CTipMessageWidget *> shownBottomUp()
{
    QList<CTipMessageWidget *> tips = shownTips();
    std::sort(tips.begin(), tips.end(), [](const CTipMessageWidget *a, const CTipMessageWidget *b) {
        return a->y() > b->y();
    });
    return tips;
}

// The stack at rest: the lowest where a lone notice rests, each other one on the notice below,
// all at the right edge, their texts in `texts` from the bottom up.
void checkRestingStack(const QStringList &texts)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QList<CTipMessageWidget *> tips = shownBottomUp();
    QStringList shown;
    for (const CTipMessageWidget *tip : tips)
        shown << tip->TextEdit()->toPlainText();
    QCOMPARE(shown, texts);
    int line = area.bottom() + 1;
    for (int i = 0; i < tips.size(); ++i) {
        const CTipMessageWidget *tip = tips.at(i);
        QVERIFY(tip->mask().isEmpty());
        QCOMPARE(tip->geometry().right(), area.right());
        const int top = i == 0 ? line - (tip->height() / 20) * 20 : line - tip->height();
        QCOMPARE(tip->y(), top);
        QVERIFY(tip->y() >= area.top());
        line = top;
    }
}

// How many notices of this height the available area holds.
int noticesThatFit(int height)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return 1 + (area.height() - (height / 20) * 20) / height;
}
} // namespace

class TestTipMessage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // A failed test leaves no notice, nor the pointer over the corner, for the next one.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CTipMessageWidget *>(w))
                delete w;
        QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().center());
    }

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

    // Notices that come together (two channels' recordings ending at once) stack up: the later
    // one rises out of the top of the earlier ones, each ends where all can be read, and no two
    // overlap at any step, while rising too.
    void noticesShownTogetherStack_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("ticksApart"); // between one notice and the next
        QTest::newRow("two at once") << 2 << 0;
        QTest::newRow("three at once") << 3 << 0;
        QTest::newRow("three, one each second") << 3 << 10;
        QTest::newRow("the second while the first rises") << 2 << 5;
        QTest::newRow("as many as the screen holds") << -1 << 1;
    }
    void noticesShownTogetherStack()
    {
        QFETCH(int, count);
        QFETCH(int, ticksApart);
        const bool fill = count < 0;
        TipTimeline timeline;
        QStringList texts;
        for (int i = 0; count < 0 || i < count; ++i) {
            const QString text =
                QStringLiteral("Nothing was recorded, so no file was kept: Camera %1").arg(i + 1);
            CTipMessageWidget *tip = timeline.Show(text);
            QVERIFY(!tip->IsWaiting());
            QVERIFY(tip->isVisible());
            texts << text;
            if (count < 0 && texts.size() == noticesThatFit(tip->height()))
                count = texts.size();
            timeline.Run(ticksApart);
        }
        if (fill)
            QVERIFY(count >= 3);
        timeline.Run(20);
        QCOMPARE(timeline.Overlaps(), QStringList());
        checkRestingStack(texts);
        // Each one reads whole: its text all there, in a text box not cut by the notice.
        for (CTipMessageWidget *tip : shownTips()) {
            QTextEdit *edit = tip->TextEdit();
            QVERIFY(tip->rect().contains(QRect(edit->mapTo(tip, QPoint()), edit->size())));
            QVERIFY(edit->document()->size().height() <= edit->viewport()->height());
        }
    }

    // Each notice keeps its own 6 seconds: shown a second apart, they close a second apart,
    // and the ones left move down to the bottom edge in steps, never over one another.
    void eachClosesOnItsOwnTime()
    {
        TipTimeline timeline;
        QPointer<CTipMessageWidget> first = timeline.Show(QStringLiteral("Front Door"));
        timeline.Run(10);
        QPointer<CTipMessageWidget> second = timeline.Show(QStringLiteral("Gate Camera"));
        timeline.Run(10);
        QPointer<CTipMessageWidget> third = timeline.Show(QStringLiteral("Yard Camera"));
        timeline.Run(39); // the first's 59th tick
        checkRestingStack({QStringLiteral("Front Door"), QStringLiteral("Gate Camera"),
                           QStringLiteral("Yard Camera")});
        timeline.Run(1);
        QVERIFY(first.isNull());
        QVERIFY(second && third);
        timeline.Run(9);
        checkRestingStack({QStringLiteral("Gate Camera"), QStringLiteral("Yard Camera")});
        timeline.Run(1);
        QVERIFY(second.isNull());
        QVERIFY(third);
        timeline.Run(9);
        checkRestingStack({QStringLiteral("Yard Camera")});
        timeline.Run(1);
        QVERIFY(third.isNull());
        QCOMPARE(timeline.Overlaps(), QStringList());
    }

    // When one of three closes (by time, by its close button, or a selection in it), the
    // notices above it move down into its place in steps, never over the one below, and come
    // to rest as a stack of the other two. To close by time first, it is shown before those
    // above it, and the pointer holds those below it.
    void closingOneLetsTheOthersSettle_data()
    {
        QTest::addColumn<int>("closing"); // 0 the lowest, 1 the middle, 2 the top
        QTest::addColumn<QString>("how");
        QTest::newRow("the lowest by time") << 0 << "time";
        QTest::newRow("the middle by time") << 1 << "time";
        QTest::newRow("the top by time") << 2 << "time";
        QTest::newRow("the lowest by its close button") << 0 << "button";
        QTest::newRow("the middle by its close button") << 1 << "button";
        QTest::newRow("the middle by a selection") << 1 << "selection";
    }
    void closingOneLetsTheOthersSettle()
    {
        QFETCH(int, closing);
        QFETCH(QString, how);
        OpenUrlRecorder opened(true);
        TipTimeline timeline;
        QStringList texts = {QStringLiteral("Front Door"), QStringLiteral("Gate Camera"),
                             QStringLiteral("Yard Camera")};
        const bool byTime = how == QLatin1String("time");
        QList<QPointer<CTipMessageWidget>> tips;
        int ticks = 0;
        for (int i = 0; i < texts.size(); ++i) {
            if (byTime && i == closing + 1) {
                timeline.Run(15);
                ticks += 15;
            }
            tips << timeline.Show(texts.at(i));
        }
        timeline.Run(25);
        ticks += 25;
        checkRestingStack(texts);
        QPointer<CTipMessageWidget> gone = tips.at(closing);
        const int topBefore = shownBottomUp().last()->y();
        if (byTime) {
            for (int i = 0; i < closing; ++i)
                enter(tips.at(i));
            timeline.Run(60 - ticks); // to its 60th tick
        } else if (how == QLatin1String("button")) {
            QTest::mouseClick(gone->CloseButton(), Qt::LeftButton);
        } else {
            gone->SetOpenFolder(QDir::tempPath());
            QTest::mouseDClick(gone->TextEdit()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(20, 10));
        }
        QTRY_VERIFY(gone.isNull());
        texts.removeAt(closing);
        if (closing < 2) {
            // The top one moves down in steps, not in one jump.
            timeline.Run(1);
            const int topAfterAStep = shownBottomUp().last()->y();
            QVERIFY(topAfterAStep > topBefore);
            timeline.Run(10);
            QVERIFY(shownBottomUp().last()->y() > topAfterAStep);
        } else {
            timeline.Run(10);
        }
        QCOMPARE(timeline.Overlaps(), QStringList());
        checkRestingStack(texts);
        for (const QPointer<CTipMessageWidget> &tip : std::as_const(tips))
            if (tip)
                leave(tip);
    }

    // The pointer at rest on a notice keeps it: while the notices below close, neither it nor
    // the ones resting on it move, and it stays past its own time. Once the pointer has left
    // it, it closes at its next tick. No two overlap meanwhile.
    void aHoveredNoticeStaysWhileThoseBelowClose_data()
    {
        QTest::addColumn<int>("hovered"); // from the bottom, of four
        QTest::newRow("the top one") << 3;
        QTest::newRow("the second: those above stay on it") << 1;
    }
    void aHoveredNoticeStaysWhileThoseBelowClose()
    {
        QFETCH(int, hovered);
        TipTimeline timeline;
        QList<QPointer<CTipMessageWidget>> tips;
        for (int i = 0; i < 4; ++i) {
            tips << timeline.Show(QStringLiteral("Camera %1").arg(i + 1));
            timeline.Run(2); // each closes two ticks after the one below
        }
        timeline.Run(20);
        QPointer<CTipMessageWidget> held = tips.at(hovered);
        QTest::mouseMove(held.data(), held->rect().center());
        QTRY_VERIFY(held->underMouse());
        QList<QRect> places;
        for (const QPointer<CTipMessageWidget> &tip : std::as_const(tips))
            places << tip->geometry();
        // Past every notice's 60th tick, the held one's too; the window system's crossing
        // events are handled between the ticks, as they would be.
        for (int step = 0; step < 50; ++step) {
            timeline.Run(1);
            QCoreApplication::processEvents();
            // The held one stays, and so does each above it until one between them closes.
            for (int i = hovered; i < tips.size() && tips.at(i); ++i)
                QCOMPARE(tips.at(i)->geometry(), places.at(i));
        }
        QCOMPARE(shownTips(), QList<CTipMessageWidget *>{held.data()});
        QVERIFY(held->underMouse());
        QCOMPARE(timeline.Overlaps(), QStringList());
        // The pointer leaves it: it closes at its next tick.
        QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().center());
        QTRY_VERIFY(!held->underMouse());
        QVERIFY(held->isVisible());
        timeline.Run(1);
        QTRY_VERIFY(held.isNull());
    }

    // A notice that would leave the available area waits, unseen and with its 6 seconds not yet
    // running; it rises at the bottom once the notices below have gone, and then has all its
    // time.
    void aNoticeWithNoRoomWaitsForIt()
    {
        TipTimeline timeline;
        QStringList texts;
        CTipMessageWidget *probe = timeline.Show(QStringLiteral("Camera 1"));
        texts << probe->TextEdit()->toPlainText();
        const int fit = noticesThatFit(probe->height());
        for (int i = 1; i < fit; ++i)
            texts
                << timeline.Show(QStringLiteral("Camera %1").arg(i + 1))->TextEdit()->toPlainText();
        timeline.Run(10);
        QPointer<CTipMessageWidget> waiting = timeline.Show(QStringLiteral("Camera waiting"));
        QVERIFY(waiting->IsWaiting());
        QVERIFY(!waiting->isVisible());
        timeline.Run(49); // the others' 59th tick
        QCOMPARE(waiting->Tick(), 1);
        QVERIFY(waiting->IsWaiting());
        checkRestingStack(texts);
        // The others close at their 60th tick; in the same step the waiting one has its place
        // and its first tick.
        timeline.Run(1);
        QVERIFY(waiting);
        QVERIFY(!waiting->IsWaiting());
        QCOMPARE(shownTips(), QList<CTipMessageWidget *>{waiting.data()});
        QCOMPARE(waiting->Tick(), 2);
        timeline.Run(19);
        checkRestingStack({QStringLiteral("Camera waiting")});
        timeline.Run(39);
        QVERIFY(waiting);
        timeline.Run(1);
        QVERIFY(waiting.isNull());
        QCOMPARE(timeline.Overlaps(), QStringList());
    }

    // A notice the operator drags by its title stays where it was put, whole; the one above it
    // moves down into its place.
    void aDraggedNoticeLeavesTheStack()
    {
        TipTimeline timeline;
        QPointer<CTipMessageWidget> dragged = timeline.Show(QStringLiteral("Front Door"));
        timeline.Run(10); // half risen
        timeline.Show(QStringLiteral("Gate Camera"));
        const QPoint start = dragged->pos();
        const QPoint local(30, 10);
        const QPoint global = start + local;
        const QPoint by(-400, -300);
        sendMouse(dragged, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
        sendMouse(dragged, QEvent::MouseMove, local, global + by, Qt::NoButton, Qt::LeftButton);
        sendMouse(dragged, QEvent::MouseButtonRelease, local, global + by, Qt::LeftButton,
                  Qt::NoButton);
        QCOMPARE(dragged->pos(), start + by);
        QVERIFY(dragged->mask().isEmpty());
        timeline.Run(25);
        QCOMPARE(dragged->pos(), start + by);
        dragged->hide();
        checkRestingStack({QStringLiteral("Gate Camera")});
    }
};

QTEST_MAIN(TestTipMessage)
#include "tst_gui_tipmessage.moc"
