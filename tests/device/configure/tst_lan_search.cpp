// The LAN device search of the configuration model over copies of a recording library, one per
// factory code: the order in which the libraries search, the events the GUI sees, what reaches
// the store's search list, and a second search asked for while one runs.
#include "ConfigRig.h"
#include "app/messages/DeviceConfigMessages.h"

#include <QtTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Begin (phase 0) and end (phase 1) of every library's search, in the order they happened.
struct Timeline
{
    struct Step
    {
        int fac;
        int phase;
    };
    std::mutex lock;
    std::condition_variable cond;
    std::vector<Step> steps;

    static void Hook(int fac, int phase, void *context)
    {
        auto *self = static_cast<Timeline *>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->steps.push_back({fac, phase});
        self->cond.notify_all();
    }
    // Position of the n-th (0-based) step of fac in phase, -1 when none.
    int At(int fac, int phase, int n = 0)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].fac == fac && steps[i].phase == phase && n-- == 0)
                return static_cast<int>(i);
        return -1;
    }
    bool WaitFor(int fac, int phase, int ms = 5000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return cond.wait_for(guard, std::chrono::milliseconds(ms), [&] {
            for (const Step &s : steps)
                if (s.fac == fac && s.phase == phase)
                    return true;
            return false;
        });
    }
};

MODEL_MESSAGE_HEAD SearchNotice()
{
    MODEL_MESSAGE_HEAD m{};
    m.command = CMD_SEARCH_DEVICES;
    m.kind = MSG_NOTIFY;
    return m;
}

// A request code no handler serves: answered -1 at once.
MODEL_MESSAGE_HEAD UnknownRequest()
{
    MODEL_MESSAGE_HEAD m{};
    m.command = 265;
    m.kind = MSG_REQUEST;
    return m;
}

bool IsSearchEvent(const MODEL_MESSAGE &m, int fac)
{
    return m.kind == MSG_NOTIFY && m.command == EVT_SEARCH_RESULT &&
           SearchResultEvent::Decode(m).factory == fac;
}

int StoredResults(int fac)
{
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_SEARCH_INFO entry;
    int n = 0;
    for (int r = store->GetFirstSearchDevice(&entry, fac); r == 0;
         r = store->GetNextSearchDevice(&entry, fac))
        ++n;
    return n;
}

} // namespace

class TestLanSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        m_rig.Stop();
        std::lock_guard<std::mutex> guard(m_timeline.lock);
        m_timeline.steps.clear();
    }

    void serialLibrariesSearchInTurn();
    void lonelyLastLibrarySearchesAtOnce();
    void resultsAreCappedAndFailuresStoreNothing();
    void searchAskedForWhileOneRunsFollowsIt();
    void heldSearchDoesNotStallRequests();

private:
    void Hook(const QList<int> &facs)
    {
        for (int fac : facs)
            m_rig.Fake(fac).set_search_hook(&Timeline::Hook, &m_timeline);
    }

    ConfigRig m_rig;
    Timeline m_timeline;
};

void TestLanSearch::serialLibrariesSearchInTurn()
{
    const QList<int> facs{0, 1, 2, 5};
    QVERIFY(m_rig.Start(facs));
    Hook(facs);
    for (int fac : facs)
        m_rig.Fake(fac).set_search(1, 2, 2);
    m_rig.Fake(0).hold_search(1);

    m_rig.Gui().Post(SearchNotice());
    // 0 and the library without an order search together; 5 and 1 wait for 0.
    QVERIFY(m_timeline.WaitFor(0, 0));
    QVERIFY(m_timeline.WaitFor(2, 1));
    QCOMPARE(m_timeline.At(5, 0), -1);
    QCOMPARE(m_timeline.At(1, 0), -1);
    m_rig.Fake(0).hold_search(0);
    QVERIFY(m_rig.Model()->WaitSearchIdle(10000));

    QVERIFY(m_timeline.At(0, 1) < m_timeline.At(5, 0));
    QVERIFY(m_timeline.At(5, 1) < m_timeline.At(1, 0));
    QVERIFY(m_rig.Gui().WaitFor([](const MODEL_MESSAGE &m) { return IsSearchEvent(m, 1); }));
    const QList<MODEL_MESSAGE> events = m_rig.Gui().Matching(EVT_SEARCH_RESULT);
    QCOMPARE(events.size(), 5);
    const SearchResultEvent first = SearchResultEvent::Decode(events.first());
    QCOMPARE(first.factory, -1);
    QCOMPARE(first.librariesSearched, 4);
    QCOMPARE(first.result, 0);
    for (int fac : facs) {
        const auto ends =
            std::count_if(events.begin(), events.end(), [fac](const MODEL_MESSAGE &m) {
                const SearchResultEvent end = SearchResultEvent::Decode(m);
                return end.factory == fac && end.result == 0 && end.librariesSearched == 0 &&
                       m.source == MODULE_CONFIGURE;
            });
        QCOMPARE(int(ends), 1);
        QCOMPARE(StoredResults(fac), 2);
    }
}

void TestLanSearch::lonelyLastLibrarySearchesAtOnce()
{
    QVERIFY(m_rig.Start({1}));
    m_rig.Gui().Post(SearchNotice());
    MODEL_MESSAGE end{};
    QVERIFY(m_rig.Gui().WaitFor([](const MODEL_MESSAGE &m) { return IsSearchEvent(m, 1); }, &end));
    // Nothing found is a search that worked.
    QCOMPARE(end.result, 0);
    QCOMPARE(m_rig.Fake(1).searches(), 1);
}

void TestLanSearch::resultsAreCappedAndFailuresStoreNothing()
{
    QVERIFY(m_rig.Start({2, 3}));
    // Library 2 claims 150 devices; library 3 fails.
    m_rig.Fake(2).set_search(1, 150, 100);
    m_rig.Fake(3).set_search(0, 5, 5);
    m_rig.Gui().Post(SearchNotice());
    QVERIFY(m_rig.Model()->WaitSearchIdle(10000));
    MODEL_MESSAGE ok{}, failed{};
    QVERIFY(m_rig.Gui().WaitFor([](const MODEL_MESSAGE &m) { return IsSearchEvent(m, 2); }, &ok));
    QVERIFY(
        m_rig.Gui().WaitFor([](const MODEL_MESSAGE &m) { return IsSearchEvent(m, 3); }, &failed));
    QCOMPARE(ok.result, 0);
    QCOMPARE(failed.result, -1);
    QCOMPARE(StoredResults(2), 100);
    QCOMPARE(StoredResults(3), 0);
    // Only the first 32 bytes of a found device's name are kept.
    DEVICE_SEARCH_INFO entry;
    QCOMPARE(CDataCenter::GetInstance()->GetFirstSearchDevice(&entry, 2), 0);
    QCOMPARE(int(qstrnlen(entry.name, sizeof entry.name)), 32);
}

void TestLanSearch::searchAskedForWhileOneRunsFollowsIt()
{
    const QList<int> facs{0, 2, 5};
    QVERIFY(m_rig.Start(facs));
    Hook(facs);
    m_rig.Fake(0).hold_search(1);
    m_rig.Gui().Post(SearchNotice());
    QVERIFY(m_timeline.WaitFor(0, 0));
    m_rig.Gui().Post(SearchNotice());
    // The model handles its messages in order: once this is answered, the second search has
    // been asked for while the first one still runs.
    QCOMPARE(m_rig.Gui().Request(UnknownRequest()), -1);
    m_rig.Fake(0).hold_search(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Gui().Matching(EVT_SEARCH_RESULT).size(), 8, 15000);
    QVERIFY(m_rig.Model()->WaitSearchIdle(10000));

    // Every library searched once per request, never twice at the same time, and the second
    // round kept the order.
    for (int fac : facs) {
        QCOMPARE(m_rig.Fake(fac).searches(), 2);
        QCOMPARE(m_rig.Fake(fac).most_parallel(), 1);
    }
    QVERIFY(m_timeline.At(5, 1, 0) < m_timeline.At(0, 0, 1));
    QVERIFY(m_timeline.At(0, 1, 1) < m_timeline.At(5, 0, 1));
    const QList<MODEL_MESSAGE> events = m_rig.Gui().Matching(EVT_SEARCH_RESULT);
    QCOMPARE(std::count_if(
                 events.begin(), events.end(),
                 [](const MODEL_MESSAGE &m) { return SearchResultEvent::Decode(m).factory == -1; }),
             2);
}

void TestLanSearch::heldSearchDoesNotStallRequests()
{
    // 5 waits for 0, which hangs: the model still answers.
    const QList<int> facs{0, 5};
    QVERIFY(m_rig.Start(facs));
    Hook(facs);
    m_rig.Fake(0).hold_search(1);
    m_rig.Gui().Post(SearchNotice());
    QVERIFY(m_timeline.WaitFor(0, 0));
    QCOMPARE(m_rig.Gui().Request(UnknownRequest()), -1);
    QVERIFY(m_rig.Model()->IsSearching());
    QCOMPARE(m_timeline.At(5, 0), -1);
}

QTEST_GUILESS_MAIN(TestLanSearch)
#include "tst_lan_search.moc"
