// The alarm ticker: the ring of the five newest notices with its expiry on a hand-moved clock,
// the texts it rolls (cut at a character boundary), the rolling itself, where a click goes,
// and the ticker and the alarm list wired into the program's main window.
#include "AlarmFixture.h"
#include "MainWindowFixture.h"
#include "ManualClock.h"

#include "alarm/AlarmNoticeBar.h"
#include "alarm/AlarmNoticeWidget.h"
#include "alarm/AlarmRegistration.h"
#include "alarm/RollingSubtitles.h"
#include "app/IsolatedName.h"
#include "app/messages/AlarmMessages.h"
#include "mainwindow/MainWidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include <functional>

namespace {

const QDateTime kStart(QDate(2015, 3, 27), QTime(10, 0, 0));
const int64_t kT0 = kStart.toSecsSinceEpoch();

// A device's name as the ticker's line holds it: one isolated piece of the line.
QString Named(const char *name)
{
    return IsolatedName(QString::fromUtf8(name));
}

QString Text(const NOTICE_RING_ITEM *item)
{
    return item ? QString::fromUtf8(item->text) : QStringLiteral("<none>");
}

// Counts the events of one type a widget receives while it lives.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *watched, QEvent::Type type, int *count)
        : m_watched(watched), m_type(type), m_count(count)
    {
        watched->installEventFilter(this);
    }
    ~EventCounter() override { m_watched->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watched && event->type() == m_type) {
            if (m_count)
                ++*m_count;
            if (onEvent)
                onEvent();
        }
        return false;
    }
    std::function<void()> onEvent;

private:
    QObject *m_watched;
    QEvent::Type m_type;
    int *m_count;
};

// Keeps the rectangles of the paint events a widget receives while it lives.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *watched) : m_watched(watched)
    {
        watched->installEventFilter(this);
    }
    ~PaintRecorder() override { m_watched->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watched && event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
    QList<QRect> rects;

private:
    QWidget *m_watched;
};

} // namespace

class TestAlarmTicker : public QObject
{
    Q_OBJECT
    AlarmFixture f;
    std::unique_ptr<ManualClock> clock;
    long gate = 0;

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        clock.reset(new ManualClock(kStart));
        gate = AlarmFixture::addDevice("Gate");
        QVERIFY(gate > 0);
    }
    void cleanup()
    {
        clock.reset();
        f.tearDown();
    }

    void newestFirstAndNeverMoreThanFive()
    {
        CNoticeRing ring;
        QCOMPARE(ring.Count(), 1);
        QCOMPARE(ring.Next(), nullptr);
        for (int i = 1; i <= 6; ++i) {
            ring.Insert(AlarmFixture::notice(10, 0, 0, kT0), QStringLiteral("n%1").arg(i));
            QVERIFY(ring.Count() <= CNoticeRing::kDefaultCapacity);
        }
        QCOMPARE(ring.Count(), 5);
        // The sixth took the place of the oldest entry and is shown first, then the others from
        // the newest down.
        QStringList shown;
        for (int i = 0; i < 6; ++i)
            shown << Text(ring.Next());
        QCOMPARE(shown, (QStringList{"n6", "n5", "n4", "n3", "n2", "n6"}));
    }

    void expiry_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("fate"); // "none", "handled", "released"
        QTest::addColumn<bool>("stillLive");
        QTest::newRow("120 seconds old") << 120 << "none" << true;
        QTest::newRow("121 seconds old") << 121 << "none" << false;
        QTest::newRow("handled in the list") << 5 << "handled" << false;
        QTest::newRow("released by the list") << 5 << "released" << false;
    }
    void expiry()
    {
        QFETCH(int, age);
        QFETCH(QString, fate);
        QFETCH(bool, stillLive);
        CNoticeRing ring;
        NOTICE_INFO *n = AlarmFixture::notice(10, 0, 0, kT0, 0);
        ring.Insert(n, QStringLiteral("Login[admin]"));
        clock->advanceSecs(age);
        if (fate == QLatin1String("handled"))
            n->handled = 1;
        else if (fate == QLatin1String("released"))
            CGlobalContext::GetInstance()->ReleaseNotice(n->id);
        // Shown one last time either way; then skipped unless still fresh.
        QCOMPARE(Text(ring.Next()), QStringLiteral("Login[admin]"));
        QCOMPARE(ring.Next() != nullptr, stillLive);
    }

    void alarmText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("text");
        QTest::newRow("alarm input") << 0 << true
                                     << QStringLiteral("[Alarm input] 10:00:00 ") + Named("Gate") +
                                            QStringLiteral("_Alarm input3");
        QTest::newRow("motion") << 1 << true
                                << QStringLiteral("[Motion] 10:00:00 ") + Named("Gate") +
                                       QStringLiteral("_Channel3");
        QTest::newRow("shelter") << 2 << true
                                 << QStringLiteral("[Tamper] 10:00:00 ") + Named("Gate") +
                                        QStringLiteral("_Channel3");
        QTest::newRow("video loss") << 3 << true
                                    << QStringLiteral("[Video loss] 10:00:00 ") + Named("Gate") +
                                           QStringLiteral("_Channel3");
        QTest::newRow("disk full")
            << 4 << true << QStringLiteral("[Disk full] 10:00:00 ") + Named("Gate");
        QTest::newRow("sound") << 6 << true
                               << QStringLiteral("[Sound detected] 10:00:00 ") + Named("Gate");
        QTest::newRow("disconnect")
            << 7 << true << QStringLiteral("[Disconnected] 10:00:00 ") + Named("Gate");
        QTest::newRow("unknown type") << 9 << true << QStringLiteral(" 10:00:00 ") + Named("Gate");
        QTest::newRow("device gone") << 1 << false << " 10:00:00 ";
    }
    void alarmText()
    {
        QFETCH(int, type);
        QFETCH(bool, known);
        QFETCH(QString, text);
        CNoticeRing ring;
        // Any text passed with an alarm is replaced by the alarm's own.
        ring.Insert(AlarmFixture::notice(type, known ? gate : 999, 2, kT0),
                    QStringLiteral("ignored"));
        QCOMPARE(Text(ring.Next()), text);
    }

    void deviceWithoutNameShowsItsAddress()
    {
        const long bare = AlarmFixture::addDevice("", 4, 2, "127.0.0.7");
        CNoticeRing ring;
        ring.Insert(AlarmFixture::notice(1, bare, 0, kT0), QString());
        QCOMPARE(Text(ring.Next()), QStringLiteral("[Motion] 10:00:00 ") + Named("127.0.0.7") +
                                        QStringLiteral("_Channel1"));
    }

    void longTextIsCutAtACharacterBoundary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("three-byte characters") << QString(100, QChar(0x20AC)) << 255;
        QTest::newRow("one that would straddle the end")
            << QString(254, QLatin1Char('a')) + QChar(0x20AC) << 254;
        QTest::newRow("fits") << QStringLiteral("Login[admin]") << 12;
    }
    void longTextIsCutAtACharacterBoundary()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        CNoticeRing ring;
        ring.Insert(AlarmFixture::notice(10, 0, 0, kT0, 0), text);
        const NOTICE_RING_ITEM *item = ring.Next();
        QVERIFY(item);
        const QByteArray kept(item->text);
        QCOMPARE(kept.size(), bytes);
        QVERIFY(text.toUtf8().startsWith(kept));
        QCOMPARE(QString::fromUtf8(kept).toUtf8(), kept); // whole characters only
    }

    void stripShowsCaptionAndTheNextText()
    {
        CAlarmNoticeBar bar;
        bar.resize(500, 25);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.CaptionLabel()->text(), QStringLiteral("Notices:"));
        QVERIFY(bar.IconLabel()->pixmap().width() > 0);
        bar.slot_nextItem();
        QCOMPARE(bar.Ticker()->Label()->text(), QString());

        NOTICE_INFO *n = AlarmFixture::notice(1, gate, 0, kT0);
        bar.slot_InsertOneAlarmToTalbe(n->id);
        bar.slot_InsertOneAlarmToTalbe(4242); // unknown: nothing
        QCOMPARE(bar.Ring().Count(), 2);
        bar.slot_nextItem();
        QLabel *label = bar.Ticker()->Label();
        QCOMPARE(label->text(), QStringLiteral("[Motion] 10:00:00 ") + Named("Gate") +
                                    QStringLiteral("_Channel1"));
        // The pass carries the whole text across: in at the right edge, out beyond the left.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        const QRect start = bar.Ticker()->Animation()->startValue().toRect();
        QCOMPARE(start.size(), label->size());
        QCOMPARE(start.x(), bar.Ticker()->width());
        QCOMPARE(bar.Ticker()->Animation()->endValue().toRect().right(), -1);
    }

    void rollingFollowsTheWidth()
    {
        CAlarmNoticeBar bar;
        bar.resize(500, 25);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        CRollingSubtitles *ticker = bar.Ticker();
        QVERIFY(!ticker->IsRolling());
        bar.AddNotice(AlarmFixture::notice(10, 0, 0, kT0, 0), QStringLiteral("Login[admin]"));
        QVERIFY(!ticker->IsRolling()); // not started yet
        bar.StartRolling();
        QVERIFY(ticker->IsRolling());
        QCOMPARE(ticker->Travel(), ticker->width() + ticker->Label()->width());
        QCOMPARE(ticker->Animation()->duration(), ticker->Travel() * 10);
        bar.resize(800, 25);
        QTRY_COMPARE(ticker->Travel(), ticker->width() + ticker->Label()->width());
        QCOMPARE(ticker->Animation()->duration(), ticker->Travel() * 10);
        QVERIFY(ticker->IsRolling());
        ticker->StopRolling();
        QVERIFY(!ticker->IsRolling());
    }

    // The ticker moves only while the ring holds a notice: with none left it rests (no timer,
    // no animation, nothing repainted) and the next notice wakes it at once.
    void restsWhileTheRingIsEmpty()
    {
        CAlarmNoticeBar bar;
        bar.resize(500, 25);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        CRollingSubtitles *ticker = bar.Ticker();
        QLabel *label = ticker->Label();
        bar.StartRolling();
        QVERIFY(!ticker->IsRolling());
        QCOMPARE(ticker->Animation()->state(), QAbstractAnimation::Stopped);

        bar.slot_InsertOneOperatetoTalbe(AlarmFixture::notice(10, 0, 0, kT0, 0)->id,
                                         QStringLiteral("Login[admin]"));
        QVERIFY(ticker->IsRolling());
        QVERIFY(ticker->IsMoving());
        QCOMPARE(label->text(), QStringLiteral("Login[admin]")); // in the pass that starts now
        QTRY_VERIFY(label->x() < ticker->width());

        // The pass ends after the notice's two minutes: shown once more, then nothing is left.
        clock->advanceSecs(121);
        auto endPass = [ticker] {
            QTimerEvent pass(ticker->TimerId());
            QCoreApplication::sendEvent(ticker, &pass);
        };
        endPass();
        QVERIFY(ticker->IsRolling());
        QCOMPARE(label->text(), QStringLiteral("Login[admin]"));
        endPass();
        QVERIFY(!ticker->IsRolling());
        QVERIFY(!ticker->IsMoving());
        QCOMPARE(ticker->Animation()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(label->text(), QString());
        QVERIFY(label->x() >= ticker->width()); // out of sight

        QTest::qWait(50); // the repaint of the rest itself
        int paints = 0;
        EventCounter counter(ticker, QEvent::Paint, &paints);
        const QRect rested = label->geometry();
        QTest::qWait(200); // the rested ticker neither moves nor repaints in this time
        QCOMPARE(label->geometry(), rested);
        QCOMPARE(paints, 0);

        bar.slot_InsertOneAlarmToTalbe(AlarmFixture::notice(1, gate, 0, kT0 + 121)->id);
        QVERIFY(ticker->IsRolling());
        QCOMPARE(label->text(), QStringLiteral("[Motion] 10:02:01 ") + Named("Gate") +
                                    QStringLiteral("_Channel1"));
    }

    // The ticker's own frame clock moves the label: at every step the label stands where the
    // animation puts it at the time elapsed in the pass (never ahead of it), leftwards only; at
    // the end of a pass it stays out of sight at the end value with no frame clock running, and
    // the next pass starts again from the right edge on the same schedule.
    void theLabelKeepsThePassSchedule()
    {
        CAlarmNoticeBar bar;
        bar.resize(260, 25);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        CRollingSubtitles *ticker = bar.Ticker();
        QLabel *label = ticker->Label();
        bar.AddNotice(AlarmFixture::notice(10, 0, 0, kT0, 0), QStringLiteral("Login"));
        QElapsedTimer sincePass; // started before the ticker's own clock: never ahead of it
        QList<QPair<qint64, int>> steps;
        connect(ticker, &CRollingSubtitles::sig_nextItem, &bar, [&] {
            sincePass.start();
            steps.clear();
        });
        EventCounter moves(label, QEvent::Move, nullptr);
        moves.onEvent = [&] { steps.append({sincePass.elapsed(), label->x()}); };
        sincePass.start();
        bar.StartRolling();
        for (int pass = 0; pass < 2; ++pass) {
            const int from = ticker->Animation()->startValue().toRect().x();
            const QRect end = ticker->Animation()->endValue().toRect();
            QTRY_VERIFY_WITH_TIMEOUT(!ticker->IsMoving(), ticker->Travel() * 10 + 30000);
            QVERIFY(ticker->IsRolling()); // resting between passes
            QCOMPARE(label->geometry(), end);
            QCOMPARE(ticker->Animation()->state(), QAbstractAnimation::Stopped);
            QVERIFY(steps.size() > 2);
            int x = from;
            for (const auto &[ms, at] : std::as_const(steps)) {
                QVERIFY2(at <= x, qPrintable(QStringLiteral("%1 after %2").arg(at).arg(x)));
                QVERIFY2(at >= from - ms / 10 - 1,
                         qPrintable(QStringLiteral("at %1 after %2 ms").arg(at).arg(ms)));
                x = at;
            }
            if (pass == 0)
                QTRY_VERIFY_WITH_TIMEOUT(ticker->IsMoving(), ticker->Travel() * 2 + 30000);
        }
    }

    // Each step of the label repaints the ticker's own area: the widgets behind it are not
    // painted again.
    void eachStepRepaintsOnlyTheTicker()
    {
        QWidget statusBar;
        statusBar.resize(520, 25);
        auto *bar = new CAlarmNoticeBar(&statusBar);
        bar->setGeometry(10, 0, 500, 25);
        statusBar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&statusBar));
        bar->AddNotice(AlarmFixture::notice(10, 0, 0, kT0, 0), QStringLiteral("Login[admin]"));
        bar->StartRolling();
        QTest::qWait(100); // the roll is under way before the paints are counted
        int behind = 0, own = 0;
        EventCounter countBehind(&statusBar, QEvent::Paint, &behind);
        EventCounter countBar(bar, QEvent::Paint, &behind);
        EventCounter countOwn(bar->Ticker(), QEvent::Paint, &own);
        const int x = bar->Ticker()->Label()->x();
        QTRY_VERIFY(own >= 5);
        QVERIFY(bar->Ticker()->Label()->x() < x);
        QCOMPARE(behind, 0);
    }

    // Under the program's style sheet (labels transparent, the ticker's text white) a step
    // moves the pixels already drawn: only the strip the label uncovers or enters is painted,
    // never the label's whole area.
    void aStepPaintsOnlyTheUncoveredStrip()
    {
        QWidget statusBar;
        statusBar.setStyleSheet(
            QStringLiteral("QWidget{background-color:#1e2228;} QLabel{background:transparent;}"));
        statusBar.resize(820, 25);
        auto *bar = new CAlarmNoticeBar(&statusBar);
        bar->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
        bar->setGeometry(10, 0, 800, 25);
        statusBar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&statusBar));
        bar->AddNotice(AlarmFixture::notice(10, 0, 0, kT0, 0),
                       QStringLiteral("Login[admin] from the console of the operator on duty"));
        bar->StartRolling();
        CRollingSubtitles *ticker = bar->Ticker();
        QLabel *label = ticker->Label();
        QVERIFY(label->width() > 200);
        // Wholly inside the area: a step then uncovers a strip of the area and paints nothing of
        // the label.
        QTRY_VERIFY_WITH_TIMEOUT(label->geometry().right() < ticker->width() - 4, 30000);
        PaintRecorder labelPaints(label), areaPaints(ticker);
        const int x = label->x();
        QTRY_VERIFY(areaPaints.rects.size() >= 5);
        QVERIFY(label->x() < x);
        for (const QRect &r : areaPaints.rects)
            QVERIFY2(r.width() < label->width() / 2,
                     qPrintable(QStringLiteral("painted %1 pixels wide").arg(r.width())));
        QStringList painted;
        for (const QRect &r : labelPaints.rects)
            painted << QStringLiteral("%1,%2 %3x%4")
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height());
        QVERIFY2(labelPaints.rects.isEmpty(), qPrintable(QStringLiteral("the label painted: ") +
                                                         painted.join(QStringLiteral("; "))));
    }

    void clickRouting_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("presses");
        QTest::newRow("icon") << "icon" << int(Qt::LeftButton) << 0;
        QTest::newRow("caption") << "caption" << int(Qt::LeftButton) << 1;
        QTest::newRow("moving text") << "label" << int(Qt::LeftButton) << 1;
        QTest::newRow("empty ticker area") << "ticker" << int(Qt::LeftButton) << 1;
        QTest::newRow("caption, right button") << "caption" << int(Qt::RightButton) << 0;
        QTest::newRow("moving text, right button") << "label" << int(Qt::RightButton) << 0;
    }
    void clickRouting()
    {
        QFETCH(QString, target);
        QFETCH(int, button);
        QFETCH(int, presses);
        CAlarmNoticeBar bar;
        bar.resize(500, 25);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QLabel *label = bar.Ticker()->Label();
        label->setText(QStringLiteral("[Motion] 10:00:00 Gate_Channel1"));
        label->adjustSize();
        label->move(0, 0); // held still where the click lands
        QWidget *widget = target == QLatin1String("icon") ? static_cast<QWidget *>(bar.IconLabel())
                          : target == QLatin1String("caption")
                              ? static_cast<QWidget *>(bar.CaptionLabel())
                          : target == QLatin1String("label") ? static_cast<QWidget *>(label)
                                                             : static_cast<QWidget *>(bar.Ticker());
        QPoint at = widget->rect().center();
        if (target == QLatin1String("ticker"))
            at = QPoint(bar.Ticker()->width() - 2, bar.Ticker()->height() / 2);
        QSignalSpy pressed(&bar, &CAlarmNoticeBar::sig_mousePress);
        QTest::mouseClick(widget, Qt::MouseButton(button), Qt::NoModifier, at);
        QCOMPARE(pressed.count(), presses);
    }

    void wiredIntoTheMainWindow()
    {
        RegisterAlarmPages();
        auto window = MainWindowFixture::bareWindow();
        window->resize(1010, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *list = qobject_cast<CAlarmNoticeWidget *>(window->Page(PAGE_ALARM_LIST));
        QVERIFY(list);
        QVERIFY(!list->isVisible());
        auto *bar = window->findChild<CAlarmNoticeBar *>();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->Ticker()->IsRolling());
        // The login line of the window went to the list and the operation log once.
        QCOMPARE(list->InfoListCount(), 1);
        QCOMPARE(f.rows("SELECT description FROM adminoperater").size(), 1);

        NoticeEvent alarm;
        alarm.noticeKind = 1;
        alarm.channel = 2;
        alarm.deviceId = int(gate);
        alarm.time = clock->NowSecsSinceEpoch();
        window->InsertAlarmInfo(alarm.Encode());
        QTRY_COMPARE(list->AlarmListCount(), 1);
        QCOMPARE(f.rows("SELECT devID, channelNo, alarmType FROM adminalarm"),
                 (QList<QVariantList>{{qlonglong(gate), 2, 1}}));
        bar->slot_nextItem();
        QCOMPARE(bar->Ticker()->Label()->text(), QStringLiteral("[Motion] 10:00:00 ") +
                                                     Named("Gate") + QStringLiteral("_Channel3"));

        QTest::mouseClick(bar->CaptionLabel(), Qt::LeftButton);
        QTRY_VERIFY(list->isVisible());
        window.reset();
    }
};

QTEST_MAIN(TestAlarmTicker)
#include "tst_gui_alarmticker.moc"
