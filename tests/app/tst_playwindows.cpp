// The window records behind their one lock: snapshot reads are copies taken whole, operations
// run on the record under the lock, and every set keeps to its own windows.
#include "app/PlayWindows.h"

#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>

// Exercises CPlayWindows, which holds the window records in three sets of fixed size: live, alarm
// and playback. Records are reached by set and index in several ways: as a copy, through a
// function run on the record, or by plain pointer; the searches return an index or -1. The early
// tests run on one thread and check bounds, copies, searches and the separation of the sets. The
// last two start a second thread and check that neither a single record nor a sequence over two is
// seen half done. Each test builds its own CPlayWindows, so the order of tests does not matter.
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
        // A value no fresh record has, to show later that the refused Snapshot calls did not write
        // to the state.
        state.m_nDeviceId = 99;
        // The nearest invalid index on either side. For live windows these are -1 and 64, as the
        // valid ones run from 0 to 63.
        for (int outside : {-1, count}) {
            QVERIFY(!windows.Record(s, outside));
            QVERIFY(!windows.Snapshot(s, outside, &state));
            bool ran = false;
            QVERIFY(!windows.Update(s, outside, [&ran](CPlayWndInfo &) { ran = true; }));
            QVERIFY(!windows.Read(s, outside, [&ran](const CPlayWndInfo &) { ran = true; }));
            // An index out of range must be refused before the function is called, as there is no
            // record to hand it.
            QVERIFY(!ran);
        }
        QCOMPARE(state.m_nDeviceId, 99); // untouched
        // Each record carries its number within its set; the sets share no record.
        const std::vector<PlayWndState> all = windows.SnapshotAll(s);
        QCOMPARE(int(all.size()), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(all[size_t(i)].m_nWndNo, i);
        // Uses the last valid index, so the upper bound is tested from inside as well.
        QVERIFY(windows.Update(s, count - 1, [](CPlayWndInfo &w) { w.m_nDeviceId = 7; }));
        int read = 0;
        QVERIFY(
            windows.Read(s, count - 1, [&read](const CPlayWndInfo &w) { read = w.m_nDeviceId; }));
        QCOMPARE(read, 7);
        // No record of another set took the write (the sets differ in size: all are looked at).
        for (auto other : {CPlayWindows::LIVE, CPlayWindows::ALARM, CPlayWindows::PLAYBACK}) {
            if (other == s)
                continue;
            for (const PlayWndState &w : windows.SnapshotAll(other))
                QCOMPARE(w.m_nDeviceId, 0);
        }
        int visited = 0;
        // The counter is compared before it goes up, so the records must come in the order 0, 1, 2
        // and so on. A failed compare leaves only the lambda, but Qt has recorded the failure by
        // then.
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
        // Reset sets the mode back to idle but keeps the window number, as the checks on the
        // second snapshot show. The first snapshot must keep all its old values, the caption
        // included.
        windows.Reset(CPlayWindows::LIVE, 3);
        QCOMPARE(before.m_nPlayMode, int(PlayWndState::PLAY_LIVE));
        QCOMPARE(before.m_nDeviceId, 12);
        QCOMPARE(before.m_strCaption, QStringLiteral("Gate"));
        PlayWndState after;
        QVERIFY(windows.Snapshot(windows.Record(CPlayWindows::LIVE, 3), &after));
        QCOMPARE(after.m_nPlayMode, int(PlayWndState::PLAY_IDLE));
        QCOMPARE(after.m_nWndNo, 3);
        // Snapshot by pointer refuses null, so the result of Record can go straight in even when
        // the index was out of range.
        QVERIFY(!windows.Snapshot(nullptr, &after));
    }

    // The live search accepts mode 1 only, and the playback search accepts 2 and 3. Idle windows
    // are never found, even when device and channel match.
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
        // Gives each window a session number made from its index, so the state returned can be
        // traced to its window: index 2 gives 102.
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
        // Has the lowest index and the right device, so a search that ignored the channel would
        // return 1 instead of 2.
        show(1, 0); // another channel
        const auto find = [&](PlayWndState *state) {
            return s == CPlayWindows::LIVE ? windows.FindLive(5, 1, state)
                                           : windows.FindPlayback(5, 1, state);
        };
        PlayWndState state;
        QCOMPARE(find(&state), found ? 2 : -1);
        if (found)
            QCOMPARE(state.m_nSessionId, 102);
        // The state is optional: with null the search still returns the index.
        QCOMPARE(find(nullptr), found ? 2 : -1);
    }

    // For each set, the first and last valid index and the ones just outside them.
    void windowSlots_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("exists");
        QTest::newRow("live -1") << "live" << -1 << false;
        QTest::newRow("live 0") << "live" << 0 << true;
        QTest::newRow("live 63") << "live" << 63 << true;
        QTest::newRow("live 64") << "live" << 64 << false;
        QTest::newRow("alarm -1") << "alarm" << -1 << false;
        QTest::newRow("alarm 0") << "alarm" << 0 << true;
        QTest::newRow("alarm 8") << "alarm" << 8 << true;
        QTest::newRow("alarm 9") << "alarm" << 9 << false;
        QTest::newRow("playback -1") << "playback" << -1 << false;
        QTest::newRow("playback 0") << "playback" << 0 << true;
        QTest::newRow("playback 3") << "playback" << 3 << true;
        QTest::newRow("playback 4") << "playback" << 4 << false;
    }

    // Each set numbers its windows from 0 in records of its own; binding reaches only the
    // record of that set and index.
    void windowSlots()
    {
        QFETCH(QString, set);
        QFETCH(int, index);
        QFETCH(bool, exists);
        const CPlayWindows::Set s = set == "live"    ? CPlayWindows::LIVE
                                    : set == "alarm" ? CPlayWindows::ALARM
                                                     : CPlayWindows::PLAYBACK;
        CPlayWindows windows;
        // A made-up address with no widget behind it. It only serves as a non-null mark, so
        // nothing may call through it.
        auto *widget = reinterpret_cast<QWidget *>(quintptr(0x7000));
        CPlayWndInfo *info = windows.Record(s, index);
        // Called for invalid indexes too, where it must change nothing; the count of bound records
        // at the end is then 0.
        windows.Bind(s, index, widget, WId(99));
        QCOMPARE(info != nullptr, exists);

        QSet<CPlayWndInfo *> all;
        int bound = 0;
        // Looks at one record: it must exist and carry its own number, and if it has a widget it
        // must be the very record that was bound. The set gathers the addresses to show that none
        // occurs twice.
        auto check = [&](CPlayWndInfo *w, int number) {
            QVERIFY(w);
            QCOMPARE(w->m_nWndNo, number);
            all.insert(w);
            if (w->m_pWnd) {
                ++bound;
                QCOMPARE(w, info);
                QCOMPARE(w->m_hWnd, WId(99));
            }
        };
        for (int i = 0; i < 64; ++i)
            check(windows.Record(CPlayWindows::LIVE, i), i);
        for (int i = 0; i < 9; ++i)
            check(windows.Record(CPlayWindows::ALARM, i), i);
        for (int i = 0; i < 4; ++i)
            check(windows.Record(CPlayWindows::PLAYBACK, i), i);
        // 64 live, 9 alarm and 4 playback windows make 77. A record shared by two sets would be
        // counted once and give fewer.
        QCOMPARE(all.size(), 77);
        QCOMPARE(bound, exists ? 1 : 0);
    }

    // Only live windows in live mode count; the lowest slot wins.
    void findLiveWindow()
    {
        CPlayWindows windows;
        // Writes through the pointer without taking the lock, which works here because the test
        // has a single thread. With other threads about, such writes belong in Update or Hold.
        auto show = [](CPlayWndInfo *w, int mode) {
            w->m_nDeviceId = 7;
            w->m_nChannel = 1;
            w->m_nPlayMode = mode;
        };
        const auto live = [&](int i) { return windows.Record(CPlayWindows::LIVE, i); };
        const auto find = [&](int deviceId, int channel) {
            // A search without a hit returns -1, and Record gives null for that index, so "not
            // found" arrives here as a null pointer.
            return windows.Record(CPlayWindows::LIVE, windows.FindLive(deviceId, channel));
        };
        // Both windows match device and channel but lie outside the live set, so the search must
        // still come back empty.
        show(windows.Record(CPlayWindows::ALARM, 0), CPlayWndInfo::PLAY_LIVE);
        show(windows.Record(CPlayWindows::PLAYBACK, 0), CPlayWndInfo::PLAY_REMOTE);
        QVERIFY(!find(7, 1));
        // Window 2 has the lowest index of the matching live windows but is in remote mode, so it
        // must be passed over. Window 3 is filled after window 5 and still wins, as the index
        // decides and not the order of writing.
        show(live(2), CPlayWndInfo::PLAY_REMOTE);
        show(live(5), CPlayWndInfo::PLAY_LIVE);
        show(live(3), CPlayWndInfo::PLAY_LIVE);
        QCOMPARE(find(7, 1), live(3));
        QVERIFY(!find(7, 2));
        // A reset window no longer matches, so the search moves on to the next one, window 5.
        live(3)->Reset();
        QCOMPARE(find(7, 1), live(5));
    }

    void findPlaybackWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("found");
        QTest::newRow("idle") << 0 << false;
        QTest::newRow("live") << 1 << false;
        QTest::newRow("remote") << 2 << true;
        QTest::newRow("local file") << 3 << true;
    }

    void findPlaybackWindow()
    {
        QFETCH(int, mode);
        QFETCH(bool, found);
        CPlayWindows windows;
        const auto find = [&](int deviceId, int channel) {
            return windows.Record(CPlayWindows::PLAYBACK, windows.FindPlayback(deviceId, channel));
        };
        CPlayWndInfo *w = windows.Record(CPlayWindows::PLAYBACK, 2);
        w->m_nDeviceId = 4;
        w->m_nChannel = 0;
        w->m_nPlayMode = mode;
        // Compares addresses, so the hit must be this very record; for idle and live mode the
        // expected result is null.
        QCOMPARE(find(4, 0), found ? w : nullptr);
        QVERIFY(!find(4, 1));
    }

    // An operation's writes are seen whole: a reader on another thread, through a snapshot or in
    // place, never finds a record half changed (the thread sanitizer build checks the lock as well).
    void snapshotsNeverSeeAHalfWrittenRecord()
    {
        CPlayWindows windows;
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            // Starts at 1, so that 0 can only mean a record not written yet.
            for (int i = 1; !stop.load(); ++i) {
                windows.Update(CPlayWindows::LIVE, 0, [i](CPlayWndInfo &w) {
                    w.m_nDeviceId = i;
                    w.m_nChannel = i;
                    w.m_strCaption = QString::number(i);
                });
            }
        });
        // The writer puts the same number in three fields, so a whole record reads 5, 5 and "5",
        // while device 5 with channel 4 would be half written. With device 0 the caption is not
        // compared, because the writer has not run yet.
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
        // The writer is stopped and joined before the check, because a failing QVERIFY returns at
        // once, and destroying a thread that is still joinable ends the program.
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
        // Declared outside the sequence, so that it outlives it and can be joined after the lock
        // is free.
        std::thread other;
        const bool othersWaited = windows.Hold([&] {
            first->m_nDeviceId = 1;
            // Started while the lock is already held, so the other sequence cannot get in first.
            other = std::thread([&] {
                windows.Hold([&] {
                    entered = true;
                    second->m_nDeviceId = first->m_nDeviceId;
                });
            });
            // Waits up to 100 ms for the other thread to get in. qWaitFor returns false when the
            // time runs out, so "waited" is true if the thread was kept out all that time.
            const bool waited = !QTest::qWaitFor([&] { return entered.load(); }, 100);
            // Takes the lock again on the same thread, which would hang if the lock could not be
            // nested.
            windows.Hold([&] { first->m_nDeviceId = 2; });
            return waited;
        });
        // Joined only after Hold has returned. Inside it, this thread would wait for the other
        // while the other waited for the lock, and neither would go on.
        other.join();
        QVERIFY(othersWaited);
        // The other sequence copies the device number from the first record. Getting 2 shows it
        // ran after the whole sequence; had it slipped in between the two writes, it would have
        // copied 1.
        QCOMPARE(second->m_nDeviceId, 2);
    }
};

QTEST_GUILESS_MAIN(TestPlayWindows)
#include "tst_playwindows.moc"
