// The display's tick: who asked is served on the GUI thread, the first request after an idle
// spell at once, later ones together at the next tick; a client that goes away is not served;
// requests from other threads while ticks run are never lost.
#include "media/DisplayTick.h"

#include <QAtomicInt>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

class Client : public DisplayTickClient
{
public:
    int served = 0;
    QThread *servedOn = nullptr;
    std::function<void()> onServe;
    void OnDisplayTick() override
    {
        ++served;
        servedOn = QThread::currentThread();
        if (onServe)
            onServe();
    }
};

// A client that asks only while not asked yet, as the renderers do, from any thread.
class FlaggedClient : public DisplayTickClient
{
public:
    std::atomic<bool> asked{false};
    std::atomic<int> asks{0};
    std::atomic<int> served{0};
    void Ask(CDisplayTick *tick)
    {
        if (!asked.exchange(true)) {
            ++asks;
            tick->Request(this);
        }
    }
    void OnDisplayTick() override
    {
        asked.store(false);
        ++served;
    }
};

// Waits until the clock has stopped: a tick that finds nothing stops it.
bool LetTheClockStop(CDisplayTick *tick)
{
    return QTest::qWaitFor([tick] { return !tick->IsRunning(); }, 30000);
}

} // namespace

class TestDisplayTick : public QObject
{
    Q_OBJECT

private slots:
    void intervalIsOneRefresh()
    {
        CDisplayTick *tick = CDisplayTick::Instance();
        QVERIFY(tick);
        QCOMPARE(CDisplayTick::Instance(), tick);
        QVERIFY(tick->IntervalMs() >= 8 && tick->IntervalMs() <= 40);
    }

    void firstRequestAfterIdleIsServedAtOnce()
    {
        CDisplayTick *tick = CDisplayTick::Instance();
        for (int round = 0; round < 2; ++round) {
            QVERIFY(LetTheClockStop(tick));
            Client client;
            std::unique_ptr<QThread> asker(QThread::create([&] { tick->Request(&client); }));
            asker->start();
            QVERIFY(asker->wait(30000));
            // No wait for a tick: one turn of the event loop serves it.
            QCoreApplication::processEvents();
            QCOMPARE(client.served, 1);
            QCOMPARE(client.servedOn, QThread::currentThread());
        }
    }

    void requestsWithinATickAreServedInOnePass()
    {
        CDisplayTick *tick = CDisplayTick::Instance();
        QVERIFY(LetTheClockStop(tick));
        Client first;
        tick->Request(&first);
        QTRY_COMPARE(first.served, 1); // the clock runs now

        // Three clients ask before the next tick; all are served in it, before the event loop
        // turns again (a zero timer started by the first one served fires after the rest).
        Client clients[3];
        std::vector<int> servedBeforeMarker;
        bool markerFired = false;
        int servedSoFar = 0;
        for (Client &c : clients)
            c.onServe = [&] {
                if (servedSoFar++ == 0)
                    QTimer::singleShot(0, [&] { markerFired = true; });
                servedBeforeMarker.push_back(markerFired ? 0 : 1);
            };
        for (Client &c : clients)
            tick->Request(&c);
        QCOMPARE(servedSoFar, 0);
        QTRY_COMPARE(servedSoFar, 3);
        QCOMPARE(servedBeforeMarker, (std::vector<int>{1, 1, 1}));
        for (Client &c : clients)
            QCOMPARE(c.served, 1);
    }

    void cancelledClientsAreNotServed()
    {
        CDisplayTick *tick = CDisplayTick::Instance();
        QVERIFY(LetTheClockStop(tick));
        Client gone, stays;
        tick->Request(&gone);
        tick->Request(&stays);
        tick->Cancel(&gone);
        QTRY_COMPARE(stays.served, 1);
        QTest::qWait(2 * tick->IntervalMs()); // no serve for the cancelled client in two more ticks
        QCOMPARE(gone.served, 0);

        // One served client makes another go away within the same tick: it is not served.
        Client a, b;
        a.onServe = [&] { tick->Cancel(&b); };
        b.onServe = [&] { tick->Cancel(&a); };
        tick->Request(&a);
        tick->Request(&b);
        QTRY_COMPARE(a.served + b.served, 1);
        QTest::qWait(2 * tick->IntervalMs()); // the other is not served in two more ticks either
        QCOMPARE(a.served + b.served, 1);
    }

    void requestsFromThreadsAreNeverLost()
    {
        // Clients ask from two threads while the clock starts, ticks and stops again between
        // bursts: every ask is answered by exactly one serve.
        CDisplayTick *tick = CDisplayTick::Instance();
        FlaggedClient clients[8];
        QAtomicInt stop(0);
        auto asker = [&](int first) {
            return QThread::create([&, first] {
                for (int i = 0; !stop.loadAcquire(); ++i) {
                    for (int c = first; c < 8; c += 2)
                        clients[c].Ask(tick);
                    // Now and then a pause long enough for the clock to stop.
                    QThread::usleep(i % 50 == 49 ? 3000 * tick->IntervalMs() / 2 : 500);
                }
            });
        };
        std::unique_ptr<QThread> even(asker(0)), odd(asker(1));
        even->start();
        odd->start();
        QTest::qWait(
            1500); // the askers' bursts and pauses run this long, meeting the clock in every state
        stop.storeRelease(1);
        QVERIFY(even->wait(30000));
        QVERIFY(odd->wait(30000));
        for (FlaggedClient &c : clients)
            QTRY_COMPARE(c.served.load(), c.asks.load());
        for (FlaggedClient &c : clients)
            QVERIFY(c.asks.load() > 1);
    }
};

QTEST_MAIN(TestDisplayTick)
#include "tst_display_tick.moc"
