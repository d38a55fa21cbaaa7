// The window records behind their one lock: snapshot reads are copies taken whole, operations
// run on the record under the lock, and every set keeps to its own windows.
#include "app/PlayWindows.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestPlayWindows : public QObject
{
    Q_OBJECT

private slots:
    void setsAndBounds_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("count");
        QTest::newRow("live") << int(CPlayWindows::LIVE) << 64;
        QTest::newRow("alarm") << int(CPlayWindows::ALARM) << 9;
        QTest::newRow("playback") << int(CPlayWindows::PLAYBACK) << 4;
    }
    void setsAndBounds()
    {
        QFETCH(int, set);
        QFETCH(int, count);
        const auto s = CPlayWindows::Set(set);
        CPlayWindows windows;
        QCOMPARE(CPlayWindows::Count(s), count);
        PlayWndState state;
        state.m_nDeviceId = 99;
        for (int outside : {-1, count}) {
            QVERIFY(!windows.Record(s, outside));
            QVERIFY(!windows.Snapshot(s, outside, &state));
            bool ran = false;
            QVERIFY(!windows.Update(s, outside, [&ran](CPlayWndInfo &) { ran = true; }));
            QVERIFY(!windows.Read(s, outside, [&ran](const CPlayWndInfo &) { ran = true; }));
            QVERIFY(!ran);
        }
        QCOMPARE(state.m_nDeviceId, 99); // untouched
        // Each record carries its number within its set; the sets share no record.
        const std::vector<PlayWndState> all = windows.SnapshotAll(s);
        QCOMPARE(int(all.size()), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(all[size_t(i)].m_nWndNo, i);
        QVERIFY(windows.Update(s, count - 1, [](CPlayWndInfo &w) { w.m_nDeviceId = 7; }));
        int read = 0;
        QVERIFY(
            windows.Read(s, count - 1, [&read](const CPlayWndInfo &w) { read = w.m_nDeviceId; }));
        QCOMPARE(read, 7);
        for (auto other : {CPlayWindows::LIVE, CPlayWindows::ALARM, CPlayWindows::PLAYBACK}) {
            if (other != s)
                QCOMPARE(windows.SnapshotAll(other)[size_t(count - 1)].m_nDeviceId, 0);
        }
        int visited = 0;
        windows.UpdateEach(s, [&visited](CPlayWndInfo &w) { QCOMPARE(w.m_nWndNo, visited++); });
        QCOMPARE(visited, count);
    }

    // A snapshot is a copy: later writes do not reach it, and it names the record it came from
    // through the window number.
    void snapshotIsACopy()
    {
        CPlayWindows windows;
        windows.Update(CPlayWindows::LIVE, 3, [](CPlayWndInfo &w) {
            w.m_nPlayMode = PlayWndState::PLAY_LIVE;
            w.m_nDeviceId = 12;
            w.m_strCaption = QStringLiteral("Gate");
        });
        PlayWndState before;
        QVERIFY(windows.Snapshot(CPlayWindows::LIVE, 3, &before));
        windows.Reset(CPlayWindows::LIVE, 3);
        QCOMPARE(before.m_nPlayMode, int(PlayWndState::PLAY_LIVE));
        QCOMPARE(before.m_nDeviceId, 12);
        QCOMPARE(before.m_strCaption, QStringLiteral("Gate"));
        PlayWndState after;
        QVERIFY(windows.Snapshot(windows.Record(CPlayWindows::LIVE, 3), &after));
        QCOMPARE(after.m_nPlayMode, int(PlayWndState::PLAY_IDLE));
        QCOMPARE(after.m_nWndNo, 3);
        QVERIFY(!windows.Snapshot(nullptr, &after));
    }

    void findTakesTheFirstMatchingWindow_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("found");
        QTest::newRow("live window, live") << int(CPlayWindows::LIVE) << 1 << true;
        QTest::newRow("live window, idle") << int(CPlayWindows::LIVE) << 0 << false;
        QTest::newRow("live window, remote") << int(CPlayWindows::LIVE) << 2 << false;
        QTest::newRow("playback window, remote") << int(CPlayWindows::PLAYBACK) << 2 << true;
        QTest::newRow("playback window, local file") << int(CPlayWindows::PLAYBACK) << 3 << true;
        QTest::newRow("playback window, live") << int(CPlayWindows::PLAYBACK) << 1 << false;
        QTest::newRow("playback window, idle") << int(CPlayWindows::PLAYBACK) << 0 << false;
    }
    void findTakesTheFirstMatchingWindow()
    {
        QFETCH(int, set);
        QFETCH(int, mode);
        QFETCH(bool, found);
        const auto s = CPlayWindows::Set(set);
        CPlayWindows windows;
        const auto show = [&](int index, int channel) {
            windows.Update(s, index, [&](CPlayWndInfo &w) {
                w.m_nPlayMode = mode;
                w.m_nDeviceId = 5;
                w.m_nChannel = channel;
                w.m_nSessionId = 100 + index;
            });
        };
        show(3, 1);
        show(2, 1);
        show(1, 0); // another channel
        const auto find = [&](PlayWndState *state) {
            return s == CPlayWindows::LIVE ? windows.FindLive(5, 1, state)
                                           : windows.FindPlayback(5, 1, state);
        };
        PlayWndState state;
        QCOMPARE(find(&state), found ? 2 : -1);
        if (found)
            QCOMPARE(state.m_nSessionId, 102);
        QCOMPARE(find(nullptr), found ? 2 : -1);
    }

    // An operation's writes are seen whole: a reader on another thread, through a snapshot or in
    // place, never finds a record half changed (the thread sanitizer build checks the lock as well).
    void snapshotsNeverSeeAHalfWrittenRecord()
    {
        CPlayWindows windows;
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int i = 1; !stop.load(); ++i) {
                windows.Update(CPlayWindows::LIVE, 0, [i](CPlayWndInfo &w) {
                    w.m_nDeviceId = i;
                    w.m_nChannel = i;
                    w.m_strCaption = QString::number(i);
                });
            }
        });
        const auto isWhole = [](const PlayWndState &s) {
            return s.m_nDeviceId == s.m_nChannel &&
                   (s.m_nDeviceId == 0 || s.m_strCaption == QString::number(s.m_nDeviceId));
        };
        bool whole = true;
        for (int n = 0; n < 20000 && whole; ++n) {
            // Every other pass reads in place rather than through a copy.
            if (n % 2) {
                windows.Read(CPlayWindows::LIVE, 0,
                             [&](const CPlayWndInfo &w) { whole = isWhole(w); });
                continue;
            }
            PlayWndState s;
            windows.Snapshot(CPlayWindows::LIVE, 0, &s);
            whole = isWhole(s);
        }
        stop = true;
        writer.join();
        QVERIFY(whole);
    }

    // A sequence run under Hold over two records is seen whole by a sequence on another thread,
    // which waits for it to end; sequences may nest (handle operations call each other) and
    // hand back what they return.
    void aHeldSequenceOverTwoRecordsIsSeenWhole()
    {
        CPlayWindows windows;
        CPlayWndInfo *first = windows.Record(CPlayWindows::LIVE, 0);
        CPlayWndInfo *second = windows.Record(CPlayWindows::ALARM, 0);
        std::atomic<bool> entered{false};
        std::thread other;
        const bool othersWaited = windows.Hold([&] {
            first->m_nDeviceId = 1;
            other = std::thread([&] {
                windows.Hold([&] {
                    entered = true;
                    second->m_nDeviceId = first->m_nDeviceId;
                });
            });
            const bool waited = !QTest::qWaitFor([&] { return entered.load(); }, 100);
            windows.Hold([&] { first->m_nDeviceId = 2; });
            return waited;
        });
        other.join();
        QVERIFY(othersWaited);
        QCOMPARE(second->m_nDeviceId, 2);
    }
};

QTEST_GUILESS_MAIN(TestPlayWindows)
#include "tst_playwindows.moc"
