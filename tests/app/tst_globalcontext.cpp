// The application context: GUI inbox and pending requests, alarm-linkage tasks, notice pool,
// window slots, resource folders and OEM type, and the hub it owns.
#include "store/AlarmLinkConfig.h"
#include "app/GlobalContext.h"
#include "device/LogicMdl.h"
#include "RequestSink.h"
#include "TempProgramTree.h"

#include <QDir>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

MODEL_MESSAGE_HEAD Head(int command, int kind = MSG_NOTIFY, int w16 = 0, int w20 = 0)
{
    MODEL_MESSAGE_HEAD m{};
    m.command = command;
    m.kind = kind;
    m.w16 = w16;
    m.w20 = w20;
    return m;
}

// A model that answers every request with -1 and counts its instances.
std::atomic<int> g_liveModels{0};
class CCountingMdl : public CProcessBase
{
public:
    explicit CCountingMdl(CProcessBase *hub) : CProcessBase(hub, false) { ++g_liveModels; }
    ~CCountingMdl() override
    {
        StopProcess(-1);
        --g_liveModels;
    }
    int DealWithOneRequest(MODEL_MESSAGE *) override { return -1; }
};

// What the main window registers with the hub: messages for the GUI go into the inbox.
int GuiToInbox(MODEL_MESSAGE *message, void *user)
{
    if (user)
        static_cast<CGlobalContext *>(user)->PostMessage(message);
    return 0;
}

} // namespace

class TestGlobalContext : public QObject
{
    Q_OBJECT

private:
    CGlobalContext *ctx() { return CGlobalContext::GetInstance(); }

private slots:
    void cleanup() { CGlobalContext::ReleaseInstance(); }

    void singleton()
    {
        CGlobalContext *a = CGlobalContext::GetInstance();
        QCOMPARE(CGlobalContext::GetInstance(), a);
        QVERIFY(a);
    }

    // First in, first out; ids from 1; an empty take leaves the buffer alone.
    void inboxOrder()
    {
        for (int i = 1; i <= 3; ++i) {
            MODEL_MESSAGE_HEAD m = Head(EVT_NOTICE, MSG_NOTIFY, i);
            QCOMPARE(ctx()->PostMessage(&m), i);
        }
        MODEL_MESSAGE_HEAD out{};
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(ctx()->TakeFirstMessage(&out), 0);
            QCOMPARE(out.w16, i);
        }
        out.w16 = 42;
        QCOMPARE(ctx()->TakeFirstMessage(&out), -1);
        QCOMPARE(out.w16, 42);

        MODEL_MESSAGE_HEAD a = Head(EVT_VOLUME, MSG_NOTIFY, 1), b = Head(EVT_VOLUME, MSG_NOTIFY, 2);
        ctx()->PostMessage(&a);
        const int idB = ctx()->PostMessage(&b);
        QCOMPARE(ctx()->TakeMessage(idB, &out), 0);
        QCOMPARE(out.w16, 2);
        QCOMPARE(ctx()->TakeMessage(idB, &out), -1);
        QCOMPARE(ctx()->TakeFirstMessage(&out), 0);
        QCOMPARE(out.w16, 1);
    }

    // Several posters and a concurrent reader: nothing lost or doubled, each poster's messages
    // in its order, ids unique.
    void inboxConcurrent()
    {
        constexpr int kThreads = 4;
        constexpr int kPerThread = 3000;
        CGlobalContext *c = ctx();
        std::vector<std::vector<int>> ids(kThreads);
        std::vector<std::thread> posters;
        std::atomic<bool> done{false};
        std::vector<int> next(kThreads, 0);
        int taken = 0;
        bool ordered = true;
        std::thread reader([&] {
            MODEL_MESSAGE_HEAD m{};
            for (;;) {
                const bool finished = done.load();
                if (c->TakeFirstMessage(&m) == 0) {
                    ordered = ordered && m.w20 == next[m.w16];
                    ++next[m.w16];
                    ++taken;
                } else if (finished) {
                    break;
                }
            }
        });
        for (int t = 0; t < kThreads; ++t) {
            posters.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    MODEL_MESSAGE_HEAD m = Head(EVT_NOTICE, MSG_NOTIFY, t, i);
                    ids[t].push_back(c->PostMessage(&m));
                }
            });
        }
        for (auto &p : posters)
            p.join();
        done = true;
        reader.join();
        QVERIFY(ordered);
        QCOMPARE(taken, kThreads * kPerThread);
        QSet<int> unique;
        for (const auto &list : ids)
            for (int id : list)
                unique.insert(id);
        QCOMPARE(unique.size(), kThreads * kPerThread);
        QCOMPARE(ctx()->InboxCount(), 0);
    }

    // One counter for request sequence numbers and every other id; a taken request is gone.
    void pendingRequests()
    {
        MODEL_MESSAGE_HEAD req = Head(CMD_START_TALK, MSG_REQUEST);
        req.w40 = 8;
        ctx()->AddPendingRequest(&req);
        QCOMPARE(req.seq, 1);
        QCOMPARE(ctx()->NextSequenceNumber(), 2);
        QCOMPARE(ctx()->NewId(), 3);
        MODEL_MESSAGE_HEAD second = Head(CMD_STOP_TALK, MSG_REQUEST);
        ctx()->AddPendingRequest(&second);
        QCOMPARE(second.seq, 4);

        MODEL_MESSAGE_HEAD out{};
        QCOMPARE(ctx()->TakePendingRequest(1, &out), 0);
        QCOMPARE(out.command, int(CMD_START_TALK));
        QCOMPARE(out.w40, 8);
        QCOMPARE(out.seq, 1);
        out.command = -7;
        QCOMPARE(ctx()->TakePendingRequest(1, &out), -1);
        QCOMPARE(out.command, -7);
        QCOMPARE(ctx()->PendingRequestCount(), 1);

        // The GUI's first request and an inbox id are counted separately.
        MODEL_MESSAGE_HEAD evt = Head(EVT_NOTICE);
        QCOMPARE(ctx()->PostMessage(&evt), 1);
    }

    // Numbers drawn from several threads at once never repeat.
    void sequenceConcurrent()
    {
        constexpr int kThreads = 4;
        constexpr int kPerThread = 2000;
        CGlobalContext *c = ctx();
        std::vector<std::vector<int>> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    if (i % 2) {
                        got[t].push_back(c->NextSequenceNumber());
                    } else {
                        MODEL_MESSAGE_HEAD m = Head(CMD_PTZ_CONTROL, MSG_REQUEST);
                        c->AddPendingRequest(&m);
                        got[t].push_back(m.seq);
                    }
                }
            });
        }
        for (auto &t : threads)
            t.join();
        QSet<int> unique;
        for (const auto &list : got)
            for (int n : list)
                unique.insert(n);
        QCOMPARE(unique.size(), kThreads * kPerThread);
        QCOMPARE(ctx()->PendingRequestCount(), kThreads * kPerThread / 2);
    }

    // Released records are reused in release order, each time under a fresh id, so an id held
    // for a released notice never finds its successor.
    void noticePool()
    {
        NOTICE_INFO *first = ctx()->AllocNotice();
        QCOMPARE(first->id, 1);
        QCOMPARE(first->handled, 0);
        QCOMPARE(first->device, 0);
        QCOMPARE(ctx()->FindNotice(1), first);
        first->device = 12;
        NOTICE_INFO *second = ctx()->AllocNotice();
        QCOMPARE(second->id, 2);

        ctx()->ReleaseNotice(1);
        QVERIFY(!ctx()->FindNotice(1));
        QCOMPARE(first->handled, 1);
        ctx()->ReleaseNotice(2);
        ctx()->ReleaseNotice(1); // no longer registered: nothing happens
        ctx()->ReleaseNotice(77);

        NOTICE_INFO *reused = ctx()->AllocNotice();
        QCOMPARE(reused, first);
        QCOMPARE(reused->id, 3);
        QCOMPARE(reused->handled, 1); // as left; the caller overwrites
        QCOMPARE(reused->device, 12);
        QVERIFY(!ctx()->FindNotice(1));
        QCOMPARE(ctx()->FindNotice(3), first);
        QCOMPARE(ctx()->AllocNotice(), second);
        QCOMPARE(second->id, 4);
        NOTICE_INFO *fresh = ctx()->AllocNotice();
        QVERIFY(fresh != first && fresh != second);
        QCOMPARE(fresh->id, 5);
    }

    void bindingReachesOnlyItsWindow_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("exists");
        QTest::newRow("live 63") << int(CPlayWindows::LIVE) << 63 << true;
        QTest::newRow("live 64") << int(CPlayWindows::LIVE) << 64 << false;
        QTest::newRow("alarm 8") << int(CPlayWindows::ALARM) << 8 << true;
        QTest::newRow("alarm 9") << int(CPlayWindows::ALARM) << 9 << false;
        QTest::newRow("playback 3") << int(CPlayWindows::PLAYBACK) << 3 << true;
        QTest::newRow("playback -1") << int(CPlayWindows::PLAYBACK) << -1 << false;
    }

    // The context's binders store the window in its own window records, in the record of their
    // set and index only.
    void bindingReachesOnlyItsWindow()
    {
        QFETCH(int, set);
        QFETCH(int, index);
        QFETCH(bool, exists);
        CGlobalContext *c = ctx();
        auto *widget = reinterpret_cast<QWidget *>(quintptr(0x7000));
        if (set == CPlayWindows::LIVE)
            c->BindLiveWnd(widget, WId(99), index);
        else if (set == CPlayWindows::ALARM)
            c->BindAlarmWnd(widget, WId(99), index);
        else
            c->BindPlaybackWnd(widget, WId(99), index);
        int bound = 0;
        for (auto s : {CPlayWindows::LIVE, CPlayWindows::ALARM, CPlayWindows::PLAYBACK}) {
            const std::vector<PlayWndState> states = c->PlayWindows()->SnapshotAll(s);
            for (const PlayWndState &state : states) {
                if (!state.m_pWnd)
                    continue;
                ++bound;
                QCOMPARE(int(s), set);
                QCOMPARE(state.m_nWndNo, index);
                QCOMPARE(state.m_pWnd, widget);
                QCOMPARE(state.m_hWnd, WId(99));
            }
        }
        QCOMPARE(bound, exists ? 1 : 0);
    }

    void oemTypeAndResources_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("userFolder");
        QTest::addColumn<int>("oem");
        QTest::newRow("Vandel") << QByteArray("[UIStyle]\nOEMType=OEM_Vandel\n") << true << 2;
        QTest::newRow("Pomrel") << QByteArray("[UIStyle]\nOEMType=OEM_Pomrel\n") << true << 1;
        QTest::newRow("lower case") << QByteArray("[UIStyle]\nOEMType=oem_vandel\n") << true << 0;
        QTest::newRow("no key") << QByteArray("[Basic]\nLanguage=English\n") << true << 0;
        QTest::newRow("no User folder")
            << QByteArray("[UIStyle]\nOEMType=OEM_Vandel\n") << false << 0;
    }

    void oemTypeAndResources()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, userFolder);
        QFETCH(int, oem);
        CGlobalContext::ReleaseInstance();
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        QVERIFY(QDir().mkpath(tree.path("Resources/buttons")));
        QVERIFY(tree.writeFile("User/Config.ini", config));
        if (!userFolder)
            QVERIFY(QDir(tree.userDir()).removeRecursively());

        CGlobalContext *c = ctx();
        QCOMPARE(c->GetOemType(), oem);
        QCOMPARE(c->ButtonsDirectory(), QDir(tree.path("Resources/buttons")).absolutePath());
        QCOMPARE(c->ResourcesDirectory(), QDir(tree.resourcesDir()).absolutePath());
        QVERIFY(c->IconsDirectory().isEmpty());
        CGlobalContext::ReleaseInstance();
    }

    // The hub belongs to whoever makes it (the main window): it starts its five models with the
    // installed factory and stops them when deleted; the context never holds one.
    void hubLifecycle()
    {
        auto previous = CLogicMdl::SetModelFactory(
            [](int, CProcessBase *hub) -> CProcessBase * { return new CCountingMdl(hub); });
        auto *hub = new CLogicMdl;
        QCOMPARE(g_liveModels.load(), 5);
        delete hub;
        QCOMPARE(g_liveModels.load(), 0);
        CLogicMdl::SetModelFactory(previous);
    }

    // A GUI request keeps its pending copy, travels through the hub to its model, and the reply
    // in the inbox finds the copy by its seq.
    void requestRoundTrip()
    {
        auto previous = CLogicMdl::SetModelFactory(
            [](int, CProcessBase *hub) -> CProcessBase * { return new CCountingMdl(hub); });
        CGlobalContext *c = ctx();
        std::unique_ptr<CLogicMdl> owned(new CLogicMdl);
        CLogicMdl *hub = owned.get();
        hub->SetGuiCallback(&GuiToInbox, c);
        RequestSink sink;
        sink.SetDrainInbox(true);

        MODEL_MESSAGE_HEAD req = Head(CMD_GET_CHANNEL_DECODE_INFO, MSG_REQUEST, 3);
        req.w40 = 21;
        c->AddPendingRequest(&req);
        hub->PostGuiRequest(&req);
        MODEL_MESSAGE reply{};
        QVERIFY(sink.WaitFor(CMD_GET_CHANNEL_DECODE_INFO, MSG_REPLY, &reply));
        QCOMPARE(reply.result, -1);
        MODEL_MESSAGE_HEAD pending{};
        QCOMPARE(c->TakePendingRequest(reply.seq, &pending), 0);
        QCOMPARE(pending.w40, 21);
        QCOMPARE(pending.w16, 3);
        QCOMPARE(c->TakePendingRequest(reply.seq, &pending), -1);

        // The hub's threads post into the context until they stop, so the hub goes first.
        owned.reset();
        CGlobalContext::ReleaseInstance();
        CLogicMdl::SetModelFactory(previous);
    }
};

QTEST_GUILESS_MAIN(TestGlobalContext)
#include "tst_globalcontext.moc"
