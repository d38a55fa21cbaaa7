// The net and play function tables over real loaded libraries (the fakes), side by side.
#include "device/NetSdk.h"
#include "media/PlaySdk.h"
#include "device/SdkManager.h"
#include "StdoutCapture.h"
#include "fake/FakeOvrel.h"
#include "fake/FakePlayApi.h"
#include "fake/FakeSdkTree.h"

#include <QtTest>

#include <functional>
#include <thread>

namespace {

// An address as the fakes record it.
std::string Addr(const void *p)
{
    // Null is written as a bare "0" without the 0x prefix. The expected text of the OpenFileEx row
    // relies on this, as it has ",0," where a null display callback is passed.
    if (!p)
        return "0";
    // The longest text is "0x", 16 hex digits and the terminator, 19 bytes for a 64-bit address,
    // so 32 is enough.
    char buf[32];
    // The # flag adds the 0x prefix, and the digits are lower case and not padded: the value
    // 0x4a0001 gives "0x4a0001". The rows compare whole strings, so this format has to match the
    // fakes' own exactly.
    std::snprintf(buf, sizeof buf, "%#llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}
// A function pointer does not convert to const void * by itself, so this overload deduces the
// signature and casts. Without it the callbacks below could not be passed to Addr.
template <typename R, typename... A> std::string Addr(R (*fn)(A...))
{
    return Addr(reinterpret_cast<const void *>(fn));
}

// This callback and the ones down to CaptureCb leave their arguments alone on purpose. The tables
// are checked by callback address, and the user pointer passed along often points into a plain
// char buffer, so a body that cast it to Seen would overwrite the test's locals.
int StreamCb(int, int, const char *, int, void *)
{
    return 0;
}
void PosCb(int, int, int, void *)
{}
void QueryCb(const RECORD_FILE_INFO *, int, void *)
{}
int TalkCb(int, const char *, int, unsigned char, void *)
{
    return 0;
}
void DisplayCb(int, const char *, int, int, int, int, int, void *)
{}
void FileEndCb(int, void *)
{}
void FileStateCb(int, int)
{}
void PasswordCb(int, int, void *)
{}
void CaptureCb(const char *, int, void *)
{}

// What reached a callback, and on which thread.
struct Seen
{
    // Counted with ++ and not set to 1, so a callback that runs twice fails the checks for exactly
    // one call.
    int calls = 0;
    int handle = 0;
    // Its meaning depends on the callback that fills it: the message or stream type, -1 for a
    // disconnect, or width * 10000 + height for a displayed frame.
    int kind = 0;
    // Holds the number of records for a query and the number of bytes for a displayed frame.
    // Messages and streams keep their length in data instead.
    int length = 0;
    // Filled through QByteArray(pointer, length), which copies the bytes, so the content can still
    // be compared after the library's buffer is gone.
    QByteArray data;
    void *user = nullptr;
    // A default id equals that of no running thread. A "not this thread" check therefore also
    // passes when the callback never ran, and is worth something only next to a check of calls.
    std::thread::id thread;
};

// The fixture: one program tree with the fakes under the given names and factory codes.
struct LoadedTree
{
    FakeSdkTree tree;
    CSdkManager *manager = nullptr;

    explicit LoadedTree(const QByteArray &sdkInfo, const QList<QPair<QString, QString>> &libraries)
    {
        // The libraries and the info text are put in the tree before the manager is created on it,
        // because LoadLibraries has to find both in place.
        for (const auto &lib : libraries)
            tree.addLibrary(lib.first, lib.second);
        tree.writeSdkInfo(sdkInfo);
        manager = new CSdkManager(tree.programDir());
        manager->LoadLibraries();
    }
    // The destructor body runs before the members are destroyed, so the manager goes while the
    // program tree still exists. Making tree a pointer deleted here would need the same order.
    ~LoadedTree() { delete manager; }
};

} // namespace

// Qt Test runs initTestCase first and then the other private slots in the order they are declared.
// They share one set of loaded libraries, so results, counts and callbacks set by one test stay in
// the fakes. The tests on the full libraries therefore start with reset().
class TestSdkTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void netArgumentsReachLibrary();
    void twoAdaptersAnswerIndependently();
    void missingNetExportsGiveDefaults();
    void playArgumentsReachLibrary();
    void playCallbacksRunOnLibraryThread();
    void missingPlayExportsGiveDefaults();

private:
    // Owns the manager through LoadedTree. The adapter pointers below come from that manager, are
    // not deleted here, and must not be used once m_tree is reset.
    std::unique_ptr<LoadedTree> m_tree;
    CNetSdk *m_a = nullptr;
    CNetSdk *m_b = nullptr;
    CNetSdk *m_bare = nullptr;
    CPlaySdk *m_play = nullptr;
    CPlaySdk *m_playBare = nullptr;
};

// Loads everything once for all tests. libA and libB are the same fake under two names, which lets
// a later test show that their state is separate. Net and play codes are looked up apart from each
// other: code 3 is libA for GetNetSdk and libP for GetPlaySdk.
void TestSdkTables::initTestCase()
{
    // An empty path means there is no fake to put in the tree, so stop here with a clear failure
    // instead of a null adapter later.
    QVERIFY(!FakeSdkTree::fakeOvrel().isEmpty());
    m_tree.reset(new LoadedTree(
        R"(<NetSDK><Total Number="3">
             <NetSDKName path="libA.so" fac="3" Dirpath="." Info="A" decode="3"/>
             <NetSDKName path="libB.so" fac="5" Dirpath="." Info="B" decode="4"/>
             <NetSDKName path="libBare.so" fac="6" Dirpath="." Info="Bare" decode="4"/></Total></NetSDK>
           <PlaySDK><Total Number="2">
             <PlaySDKName path="libP.so" fac="3" Dirpath="."/>
             <PlaySDKName path="libPBare.so" fac="4" Dirpath="."/></Total></PlaySDK>)",
        {{"libA.so", FakeSdkTree::fakeOvrel()},
         {"libB.so", FakeSdkTree::fakeOvrel()},
         {"libBare.so", FakeSdkTree::fakeOvrelBare()},
         {"libP.so", FakeSdkTree::fakePlayApi()},
         {"libPBare.so", FakeSdkTree::fakePlayApiBare()}}));
    // The argument is the fac code from the info text and not a position: libB is the second entry
    // but is fetched with 5.
    m_a = m_tree->manager->GetNetSdk(3);
    m_b = m_tree->manager->GetNetSdk(5);
    m_bare = m_tree->manager->GetNetSdk(6);
    m_play = m_tree->manager->GetPlaySdk(3);
    m_playBare = m_tree->manager->GetPlaySdk(4);
    // The tests use these pointers without checking them again. When initTestCase fails, Qt Test
    // does not run the test functions, so a null stops here.
    QVERIFY(m_a && m_b && m_bare && m_play && m_playBare);
}

// Each row names an export, calls the matching table method and gives the argument text the fake
// should have recorded. A table entry bound to the wrong export, or with two arguments swapped,
// shows up as a wrong count or a different text.
void TestSdkTables::netArgumentsReachLibrary()
{
    FakeOvrelControl ctl(m_a->GetModule());
    // Clears what was recorded earlier. The loop expects a count of exactly 1 for each export.
    ctl.reset();
    const CNetSdk &sdk = *m_a;

    DEVICE_LOGIN_RESULT login{};
    TALK_AUDIO_FORMAT format{};
    PTZ_PARAM ptz{};
    DEVICE_SEARCH_INFO found[2]{};
    char buffer[64] = {0};
    int error = 0, count = 2;
    // user, query and file point one, two and three bytes into buffer. Their addresses differ from
    // each other and from buffer, so a mixed-up pointer changes the recorded text.
    void *user = &buffer[1];
    const RECORD_QUERY *query = reinterpret_cast<const RECORD_QUERY *>(&buffer[2]);
    const RECORD_FILE_INFO *file = reinterpret_cast<const RECORD_FILE_INFO *>(&buffer[3]);

    struct Row
    {
        const char *exportName;
        // A common long long return type lets int, bool and void methods share one list: true
        // becomes 1, and void calls are wrapped to return 0.
        std::function<long long()> call;
        // The arguments joined with commas, with bools as true or false. The text is built with
        // the list, before the first call, so it must use addresses that stay fixed, such as those
        // of the locals above.
        std::string args;
        long long result; // what the table returns: the library's answer
        // Set for the rows whose method returns the library's int. For bool and void rows the loop
        // checks that no record with 42 appears.
        bool printed;
    };
    // Int exports are told to answer 42, bool exports answer true (a missing export gives 0/false).
    const std::vector<Row> rows = {
        {"Ovrel_LoginDevice",
         [&] { return sdk.LoginDevice("10.1.2.3", 8000, "admin", "pw", &login, 2); },
         "10.1.2.3,8000,admin,pw," + Addr(&login) + ",2", 42, true},
        {"Ovrel_Logout",
         [&] {
             sdk.Logout(17);
             return 0LL;
         },
         "17", 0, false},
        {"Ovrel_StartRealPlay",
         [&] { return sdk.StartRealPlay(17, 4, 3, 0, StreamCb, user, &error); },
         "17,4,3,0," + Addr(StreamCb) + "," + Addr(user) + "," + Addr(&error), 42, true},
        {"Ovrel_StopRealPlay", [&] { return sdk.StopRealPlay(101, 17, 4); }, "101,17,4", 42, true},
        {"Ovrel_StartTalk", [&] { return sdk.StartTalk(17, &format, TalkCb, user); },
         "17," + Addr(&format) + "," + Addr(TalkCb) + "," + Addr(user), 42, true},
        {"Ovrel_StopTalk", [&] { return sdk.StopTalk(201, 0); }, "201,0", 1, false},
        {"Ovrel_SendTalkData", [&] { return sdk.SendTalkData(201, buffer, 40); },
         "201," + Addr(buffer) + ",40", 42, true},
        {"Ovrel_GetDevConfig",
         [&] { return sdk.GetDevConfig(17, 49, -1, user, buffer, 1000, 2, true); },
         "17,49,-1," + Addr(user) + "," + Addr(buffer) + ",1000,2,true", 1, false},
        {"Ovrel_SetDevConfig", [&] { return sdk.SetDevConfig(17, 41, -1, buffer, 1, false); },
         "17,41,-1," + Addr(buffer) + ",1,false", 1, false},
        {"Ovrel_MakeKeyFrame", [&] { return sdk.MakeKeyFrame(17, 2, 1); }, "17,2,1", 1, false},
        {"Ovrel_SendPtzCtrl", [&] { return sdk.SendPtzCtrl(17, 3, 12, &ptz, buffer, 1, false); },
         "17,3,12," + Addr(&ptz) + "," + Addr(buffer) + ",1,false", 1, false},
        {"Ovrel_QueryRecrodFile", [&] { return sdk.QueryRecrodFile(query, QueryCb, user); },
         Addr(query) + "," + Addr(QueryCb) + "," + Addr(user), 42, true},
        {"Ovrel_PlaybackByRecordFile",
         [&] { return sdk.PlaybackByRecordFile(17, 5, file, PosCb, StreamCb, user); },
         "17,5," + Addr(file) + "," + Addr(PosCb) + "," + Addr(StreamCb) + "," + Addr(user), 42,
         true},
        {"Ovrel_DownLoadByRecordFile",
         [&] { return sdk.DownLoadByRecordFile(17, 5, file, "/tmp/03_x.h264", PosCb, user); },
         "17,5," + Addr(file) + ",/tmp/03_x.h264," + Addr(PosCb) + "," + Addr(user), 42, true},
        {"Ovrel_PlaybackByTime",
         [&] {
             // The end time 4000000000 is above the largest signed 32-bit value, 2147483647. If it
             // passed through a signed int on the way, the record would show -294967296 instead.
             return sdk.PlaybackByTime(17, 6, 1700000000u, 4000000000u, PosCb, StreamCb, user, 9);
         },
         "17,6,1700000000,4000000000," + Addr(PosCb) + "," + Addr(StreamCb) + "," + Addr(user) +
             ",9",
         42, true},
        {"Ovrel_PlaybackControl", [&] { return sdk.PlaybackControl(301, 1, 2, 3, 4); },
         "301,1,2,3,4", 1, false},
        {"Ovrel_PausePlayback", [&] { return sdk.PausePlayback(301, 5, 6, true); }, "301,5,6,true",
         1, false},
        {"Ovrel_StopPlayback", [&] { return sdk.StopPlayback(301, 0, 0); }, "301,0,0", 1, false},
        {"Ovrel_StopDownLoad", [&] { return sdk.StopDownLoad(401, 0, 0); }, "401,0,0", 1, false},
        {"Ovrel_SeekPlayBack", [&] { return sdk.SeekPlayBack(301, -1, 512, 7, 8); },
         "301,-1,512,7,8", 1, false},
        {"Ovrel_SearchDevice", [&] { return sdk.SearchDevice(found, &count, 5000); },
         Addr(found) + "," + Addr(&count) + ",5000", 1, false},
        {"Ovrel_SetMessageCallback",
         [&] {
             // The callback goes in as void * because this one entry point takes callbacks of
             // different signatures, chosen by the first argument.
             sdk.SetMessageCallback(10, reinterpret_cast<void *>(PosCb), user);
             return 0LL;
         },
         "10," + Addr(PosCb) + "," + Addr(user), 0, false},
        {"Ovrel_SynDeviceTime",
         [&] {
             sdk.SynDeviceTime(17);
             return 0LL;
         },
         "17", 0, false},
        {"Ovrel_IoControl", [&] { return sdk.IoControl(17, 1, buffer, 4); },
         "17,1," + Addr(buffer) + ",4", 1, false},
        {"OVREL_InitP2PServerAddress",
         [&] { return sdk.InitP2PServerAddress("relay", 7000, "u", "s", 2); }, "relay,7000,u,s,2",
         1, false},
        {"OVREL_SetConfigOverNet", [&] { return sdk.SetConfigOverNet(1, -1, buffer, 144, 10000); },
         "1,-1," + Addr(buffer) + ",144,10000", 42, true},
        {"OVREL_AudioEnableSend", [&] { return sdk.AudioEnableSend(101, true); }, "101,true", 1,
         false},
        {"Ovrel_UnInitSDK",
         [&] {
             // This is the last row, yet the checks after the loop and the next test still call
             // the library through the same adapter. UnInitSDK must therefore leave the table's
             // function pointers in place.
             sdk.UnInitSDK();
             return 0LL;
         },
         "", 0, false},
    };

    for (const Row &row : rows) {
        // 42 in the row also marks the exports whose answer has to be set before the call. The
        // other rows rely on the fake's own answer.
        if (row.result == 42)
            ctl.set_result(row.exportName, 42);
        // The capture covers the call alone and ends before the checks, so Qt Test's own messages
        // neither get into printed nor disappear with it.
        StdoutCapture out;
        const long long result = row.call();
        const QByteArray printed = out.finish();
        // Counted per export, and each export has one row, so 1 means that this call, and no
        // other, reached it. The message names the row, as a line number alone would not.
        QVERIFY2(ctl.call_count(row.exportName) == 1, row.exportName);
        QCOMPARE(QString::fromStdString(ctl.last_args(row.exportName)),
                 QString::fromStdString(row.args));
        QCOMPARE(result, row.result);
        // The library's answer is a debug record of the device log (here echoed by the test
        // library), no longer a line of its own on the standard output.
        QCOMPARE(printed.contains("corvane.device: --------42\n"), row.printed);
        // A record carries its category in front, so output that starts with the dashes would be
        // the bare line.
        QVERIFY(!printed.startsWith("--------"));
    }
    // The query row is answered later, on the library's thread. Waiting here keeps that answer
    // from arriving during the next test, which resets the same fake and counts query answers.
    ctl.wait_query(30000);

    // Failures pass through as the library gave them; a failed login prints its 0.
    ctl.set_result("Ovrel_LoginDevice", 0);
    StdoutCapture out;
    QCOMPARE(sdk.LoginDevice("10.1.2.3", 8000, "admin", "pw", &login, 0), 0);
    QVERIFY(out.finish().contains("corvane.device: --------0\n"));
    // A library answer of 0 has to become false here, where the row above got 1 as true.
    ctl.set_result("Ovrel_GetDevConfig", 0);
    QVERIFY(!sdk.GetDevConfig(17, 1, -1, nullptr, buffer, -1, 0, false));
    // Why a start failed, as the library tells it.
    QCOMPARE(sdk.LastStartFailure(), int(OVREL_ERR_NONE));
    ctl.set_result("OVREL_GetLastError", OVREL_ERR_NO_ANSWER);
    QCOMPARE(sdk.LastStartFailure(), int(OVREL_ERR_NO_ANSWER));
}

// Both adapters run the same fake code, so different answers can only come from separate module
// state. Each step sets up or fires one library and checks that the other one did not react.
void TestSdkTables::twoAdaptersAnswerIndependently()
{
    FakeOvrelControl a(m_a->GetModule());
    FakeOvrelControl b(m_b->GetModule());
    a.reset();
    b.reset();

    // A refuses logins, B accepts and fills the login record (keeping the caller's flag bytes).
    a.set_result("Ovrel_LoginDevice", 0);
    DEVICE_LOGIN_RESULT channels{};
    channels.totalChannel = 16;
    channels.devType = DEVICE_TYPE_NVR;
    b.set_login_result(&channels);
    DEVICE_LOGIN_RESULT result{};
    // Set before both logins and checked after B has filled the record. It fails if the whole
    // record is overwritten instead of the fields the library knows.
    result.byte32 = 1;
    StdoutCapture quiet;
    QCOMPARE(m_a->LoginDevice("10.0.0.1", 1, "a", "a", &result, 0), 0);
    // A refused login must leave the caller's record as it was: still 0 channels, before B's 16
    // arrive in the same variable.
    QCOMPARE(result.totalChannel, 0);
    const int handle = m_b->LoginDevice("10.0.0.2", 2, "b", "b", &result, 0);
    quiet.finish();
    QVERIFY(handle != 0);
    QCOMPARE(result.totalChannel, 16);
    QCOMPARE(result.devType, int(DEVICE_TYPE_NVR));
    QCOMPARE(int(result.byte32), 1);
    QCOMPARE(a.call_count("Ovrel_LoginDevice"), 1);
    QCOMPARE(b.call_count("Ovrel_LoginDevice"), 1);
    QVERIFY(QString::fromStdString(a.last_args("Ovrel_LoginDevice")).startsWith("10.0.0.1,"));
    QVERIFY(QString::fromStdString(b.last_args("Ovrel_LoginDevice")).startsWith("10.0.0.2,"));

    // Each library calls back only the callbacks registered with it, on a thread of its own.
    static Seen seenA, seenB, seenStream;
    seenA = Seen();
    seenB = Seen();
    seenStream = Seen();
    // The lambdas capture nothing, since only then do they convert to the plain function pointers
    // the library takes. All they know comes through user, which selects the Seen to fill.
    auto message = [](int login, int type, const char *states, int length, void *user) {
        Seen &s = *static_cast<Seen *>(user);
        ++s.calls;
        s.handle = login;
        s.kind = type;
        s.data = QByteArray(states, length);
        s.thread = std::this_thread::get_id();
    };
    auto disconnect = [](int login, int, int, void *user) {
        Seen &s = *static_cast<Seen *>(user);
        ++s.calls;
        s.handle = login;
        s.kind = -1;
        s.thread = std::this_thread::get_id();
    };
    // A lambda cannot be cast to void * directly. Going through the typed pointer first also makes
    // the compiler check the signature, which is lost in the cast below.
    DEVICE_MESSAGE_CALLBACK messageFn = message;
    DEVICE_DISCONNECT_CALLBACK disconnectFn = disconnect;
    m_a->SetMessageCallback(MESSAGE_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void *>(messageFn),
                            &seenA);
    m_b->SetMessageCallback(MESSAGE_CALLBACK_DEVICE_MESSAGE, reinterpret_cast<void *>(messageFn),
                            &seenB);
    // B gets a disconnect callback with the same user as its message callback, and A gets none. So
    // firing a disconnect on A must give 0, and seenB counts both kinds together.
    m_b->SetMessageCallback(MESSAGE_CALLBACK_DISCONNECT, reinterpret_cast<void *>(disconnectFn),
                            &seenB);

    // The bytes include zeros, so the data arrives whole only if the length is passed and used.
    const char states[4] = {1, 0, 1, 0};
    QCOMPARE(a.fire_message(7, DEVICE_MESSAGE_MOTION, states, 4), 1);
    QCOMPARE(seenA.calls, 1);
    QCOMPARE(seenB.calls, 0);
    QCOMPARE(seenA.handle, 7);
    QCOMPARE(seenA.kind, int(DEVICE_MESSAGE_MOTION));
    QCOMPARE(seenA.data, QByteArray(states, 4));
    QVERIFY(seenA.thread != std::this_thread::get_id());
    QCOMPARE(a.fire_disconnect(7), 0); // A has no disconnect callback
    QCOMPARE(b.fire_disconnect(handle), 1);
    // A count of 1 with kind -1 means that only the disconnect callback ran and the message
    // callback of the same library stayed quiet.
    QCOMPARE(seenB.calls, 1);
    QCOMPARE(seenB.kind, -1);
    QCOMPARE(seenB.handle, handle);

    // Stream data reaches the callback of its handle unchanged.
    auto stream = [](int h, int type, const char *data, int length, void *user) {
        Seen &s = *static_cast<Seen *>(user);
        ++s.calls;
        s.handle = h;
        s.kind = type;
        s.data = QByteArray(data, length);
        s.user = user;
        return 0;
    };
    STREAM_DATA_CALLBACK streamFn = stream;
    int error = -5;
    StdoutCapture quiet2;
    const int live = m_b->StartRealPlay(handle, 0, 0, 0, streamFn, &seenStream, &error);
    quiet2.finish();
    QVERIFY(live != 0);
    // Three escaped bytes and the seven letters of "payload" make 10. The length is given
    // explicitly because the first byte is zero and would end a C string.
    QCOMPARE(b.fire_stream(live, 2, "\x00\x01\x02payload", 10), 1);
    QCOMPARE(seenStream.calls, 1);
    QCOMPARE(seenStream.handle, live);
    QCOMPARE(seenStream.kind, 2);
    QCOMPARE(seenStream.data, QByteArray("\x00\x01\x02payload", 10));
    // The same handle number is unknown to A, where no stream was started since the reset, so no
    // callback runs.
    QCOMPARE(a.fire_stream(live, 2, "x", 1), 0);

    // A record query answers once, later, from the library's own thread.
    static Seen seenQuery;
    seenQuery = Seen();
    auto queryDone = [](const RECORD_FILE_INFO *, int n, void *user) {
        Seen &s = *static_cast<Seen *>(user);
        ++s.calls;
        s.length = n;
        s.thread = std::this_thread::get_id();
    };
    RECORD_QUERY_CALLBACK queryFn = queryDone;
    // The last argument is the count handed to the callback. -1 has to arrive in seenQuery.length
    // as it is and not be turned into 0, which would look like an empty result.
    a.set_query_result(nullptr, 0, -1);
    StdoutCapture quiet3;
    QCOMPARE(m_a->QueryRecrodFile(nullptr, queryFn, &seenQuery), 0);
    quiet3.finish();
    // Wait before reading seenQuery: the callback writes it on another thread, and without the
    // wait the checks could run first.
    QCOMPARE(a.wait_query(5000), 1);
    QCOMPARE(seenQuery.calls, 1);
    QCOMPARE(seenQuery.length, -1);
    QVERIFY(seenQuery.thread != std::this_thread::get_id());
    QCOMPARE(b.call_count("Ovrel_QueryRecrodFile"), 0);
}

// Runs the same calls against two kinds of adapter: one whose library has hardly any exports, and
// one with no module at all. Both must return 0 or false and must not call through a null pointer.
void TestSdkTables::missingNetExportsGiveDefaults()
{
    // A library without Ovrel_InitSDK is kept and used as far as its exports allow.
    QVERIFY(m_tree->manager->HasNetSdk(6));
    // Loading counts as initialised although InitSDK itself returns false below, so an absent init
    // export is not treated as a failed one.
    QVERIFY(m_bare->IsInitialised());
    FakeOvrelControl ctl(m_bare->GetModule());
    QVERIFY(ctl.valid());

    CNetSdk noModule(9, nullptr);
    for (const CNetSdk *sdk :
         {static_cast<const CNetSdk *>(m_bare), static_cast<const CNetSdk *>(&noModule)}) {
        DEVICE_LOGIN_RESULT login{};
        DEVICE_SEARCH_INFO found[1]{};
        // count starts at 1 so that the check after SearchDevice can tell an untouched value from
        // one that was cleared to 0.
        int count = 1, error = 0;
        char buffer[8] = {0};
        StdoutCapture out;
        QCOMPARE(sdk->LoginDevice("10.0.0.1", 1, "u", "p", &login, 0), 0);
        QCOMPARE(sdk->StartRealPlay(1, 0, 0, 0, StreamCb, nullptr, &error), 0);
        QCOMPARE(sdk->StopRealPlay(1, 1, 0), 0);
        QCOMPARE(sdk->StartTalk(1, nullptr, TalkCb, nullptr), 0);
        QCOMPARE(sdk->SendTalkData(1, buffer, 8), 0);
        QCOMPARE(sdk->QueryRecrodFile(nullptr, QueryCb, nullptr), 0);
        QCOMPARE(sdk->PlaybackByRecordFile(1, 0, nullptr, PosCb, StreamCb, nullptr), 0);
        QCOMPARE(sdk->DownLoadByRecordFile(1, 0, nullptr, "x", PosCb, nullptr), 0);
        QCOMPARE(sdk->PlaybackByTime(1, 0, 1, 2, PosCb, StreamCb, nullptr, 0), 0);
        QCOMPARE(sdk->SetConfigOverNet(1, -1, buffer, 8, 10), 0);
        QCOMPARE(out.finish(), QByteArray()); // nothing was called, so nothing is printed
        QVERIFY(!sdk->InitSDK(1));
        QVERIFY(!sdk->SearchDevice(found, &count, 10));
        QCOMPARE(count, 1);
        QVERIFY(!sdk->GetDevConfig(1, 1, -1, nullptr, buffer, 0, 0, false));
        QVERIFY(!sdk->SetDevConfig(1, 1, -1, buffer, 0, false));
        QVERIFY(!sdk->SendPtzCtrl(1, 0, 1, nullptr, nullptr, 0, false));
        QVERIFY(!sdk->StopTalk(1, 0));
        QVERIFY(!sdk->PlaybackControl(1, 1, 1, 0, 0));
        QVERIFY(!sdk->PausePlayback(1, 0, 0, true));
        QVERIFY(!sdk->StopPlayback(1, 0, 0));
        QVERIFY(!sdk->StopDownLoad(1, 0, 0));
        QVERIFY(!sdk->SeekPlayBack(1, -1, 1, 0, 0));
        QVERIFY(!sdk->MakeKeyFrame(1, 0, 0));
        QVERIFY(!sdk->IoControl(1, 1, buffer, 4));
        QVERIFY(!sdk->InitP2PServerAddress("s", 1, "u", "p", 2));
        QVERIFY(!sdk->AudioEnableSend(1, true));
        // It does not tell why a start failed.
        QCOMPARE(sdk->LastStartFailure(), CNetSdk::kStartFailureUnknown);
        // These methods return nothing, so the check is that they come back without a crash.
        // Logout(5) reaches the bare library in the first pass and nothing in the second, which
        // gives the single call counted after the loop.
        sdk->SetMessageCallback(0, nullptr, nullptr);
        sdk->SynDeviceTime(1);
        sdk->UnInitSDK();
        sdk->Logout(5);
    }
    // The one export the bare library has is still called.
    QCOMPARE(ctl.call_count("Ovrel_Logout"), 1);
    QCOMPARE(QString::fromStdString(ctl.last_args("Ovrel_Logout")), QString("5"));
}

// The same scheme as for the net table, with simpler rows: the methods called there all report
// success with true, so a row needs no result of its own, and output is not checked.
void TestSdkTables::playArgumentsReachLibrary()
{
    FakePlayApiControl ctl(m_play->GetModule());
    ctl.reset();
    const CPlaySdk &sdk = *m_play;
    unsigned char header[40] = {0};
    char data[16] = {0};
    char info[24] = {0};
    int b = 0, c = 0, s = 0, h = 0, length = 0;
    void *user = &data[1];

    struct Row
    {
        const char *exportName;
        std::function<long long()> call;
        std::string args;
    };
    const std::vector<Row> rows = {
        {"PlayApi_InitDDraw", [&] { return sdk.InitDDraw(3); }, "3"},
        {"PlayApi_SetStreamOpenMode", [&] { return sdk.SetStreamOpenMode(7, 1); }, "7,1"},
        {"PlayApi_OpenStream", [&] { return sdk.OpenStream(7, header, 40, 1000); },
         "7," + Addr(header) + ",40,1000"},
        {"PlayApi_OpenStreamEx",
         [&] { return sdk.OpenStreamEx(7, 7680000, 1, DisplayCb, 1, user); },
         "7,7680000,1," + Addr(DisplayCb) + ",1," + Addr(user)},
        {"PlayApi_CloseStream", [&] { return sdk.CloseStream(7); }, "7"},
        {"PlayApi_StartPlay", [&] { return sdk.StartPlay(64, PLAYAPI_HWND(0x4a0001)); },
         "64,0x4a0001"},
        {"PlayApi_StopPlay", [&] { return sdk.StopPlay(64); }, "64"},
        {"PlayApi_PlayFast", [&] { return sdk.PlayFast(64); }, "64"},
        {"PlayApi_PlaySlow", [&] { return sdk.PlaySlow(64); }, "64"},
        {"PlayApi_PlayPause", [&] { return sdk.PlayPause(64, 1); }, "64,1"},
        {"PlayApi_PlayOneByOneForhead", [&] { return sdk.PlayOneByOneForhead(65); }, "65"},
        {"PlayApi_PlayOneByOneBack", [&] { return sdk.PlayOneByOneBack(65); }, "65"},
        {"PlayApi_SetPlayPos", [&] { return sdk.SetPlayPos(65, 0.75f); }, "65,0.75"},
        {"PlayApi_PlaySound", [&] { return sdk.PlaySound(99); }, "99"},
        {"PlayApi_StopSoundShare", [&] { return sdk.StopSoundShare(99); }, "99"},
        {"PlayApi_StopSound", [&] { return sdk.StopSound(); }, ""},
        {"PlayApi_InputData", [&] { return sdk.InputData(100, data, 16, 2); },
         "100," + Addr(data) + ",16,2"},
        {"PlayApi_OpenAudioRecord",
         [&] { return sdk.OpenAudioRecord(CaptureCb, 16, 8000, 640, 0, user); },
         Addr(CaptureCb) + ",16,8000,640,0," + Addr(user)},
        {"PlayApi_CloseAudioRecord", [&] { return sdk.CloseAudioRecord(); }, ""},
        {"PlayApi_SetDisplayCallBack", [&] { return sdk.SetDisplayCallBack(8, DisplayCb, user); },
         "8," + Addr(DisplayCb) + "," + Addr(user)},
        {"PlayApi_CatchPic", [&] { return sdk.CatchPic(8, "/tmp/snap.bmp", 1); },
         "8,/tmp/snap.bmp,1"},
        {"PlayApi_SetColor", [&] { return sdk.SetColor(8, 0, 64, 65, 66, 67); }, "8,0,64,65,66,67"},
        {"PlayApi_GetColor", [&] { return sdk.GetColor(8, 0, &b, &c, &s, &h); },
         "8,0," + Addr(&b) + "," + Addr(&c) + "," + Addr(&s) + "," + Addr(&h)},
        {"PlayApi_ResetBuffer", [&] { return sdk.ResetBuffer(8, 3); }, "8,3"},
        {"PlayApi_ResetSourceBuffer", [&] { return sdk.ResetSourceBuffer(8); }, "8"},
        {"PlayApi_RefreshPlay", [&] { return sdk.RefreshPlay(8); }, "8"},
        {"PlayApi_QueryInfo", [&] { return sdk.QueryInfo(8, 1, info, 24, &length); },
         "8,1," + Addr(info) + ",24," + Addr(&length)},
        {"PlayApi_StartDataRecord", [&] { return sdk.StartDataRecord(8, "/tmp/03_x.avi", 1); },
         "8,/tmp/03_x.avi,1"},
        {"PlayApi_StopDataRecord", [&] { return sdk.StopDataRecord(8); }, "8"},
        {"PlayApi_OpenFile", [&] { return sdk.OpenFile(66, "/tmp/a.h264"); }, "66,/tmp/a.h264"},
        {"PlayApi_OpenFileEx",
         [&] { return sdk.OpenFileEx(66, "/tmp/b.h264", FileStateCb, nullptr, user); },
         "66,/tmp/b.h264," + Addr(FileStateCb) + ",0," + Addr(user)},
        {"PlayApi_CloseFile", [&] { return sdk.CloseFile(66); }, "66"},
        {"PlayApi_SetFileRefCallBack", [&] { return sdk.SetFileRefCallBack(66, FileEndCb, user); },
         "66," + Addr(FileEndCb) + "," + Addr(user)},
        {"PlayApi_SetFileEndCallBack", [&] { return sdk.SetFileEndCallBack(66, FileEndCb, user); },
         "66," + Addr(FileEndCb) + "," + Addr(user)},
        {"PlayApi_SetVolume", [&] { return sdk.SetVolume(99, 65535); }, "99,65535"},
        {"PlayApi_SetDisplayBuf", [&] { return sdk.SetDisplayBuf(99, 6); }, "99,6"},
        {"PlayApi_SetParam", [&] { return sdk.SetParam(9, PLAYAPI_PARAM_DECODE_PASSWORD, data); },
         "9,11," + Addr(data)},
        {"PlayApi_SetNeedDecodePasswordCallbackFun",
         [&] { return sdk.SetNeedDecodePasswordCallbackFun(9, PasswordCb, user); },
         "9," + Addr(PasswordCb) + "," + Addr(user)},
    };
    for (const Row &row : rows) {
        QVERIFY2(row.call() == 1, row.exportName); // the library's true comes back
        QVERIFY2(ctl.call_count(row.exportName) == 1, row.exportName);
        QCOMPARE(QString::fromStdString(ctl.last_args(row.exportName)),
                 QString::fromStdString(row.args));
    }

    // Results other than true pass through as the library gave them.
    ctl.set_result("PlayApi_OpenStreamEx", 0);
    // Differs from the row above only in the answer set for the export and in one argument, so the
    // false must come from the library.
    QVERIFY(!sdk.OpenStreamEx(7, 7680000, 0, DisplayCb, 1, user));
    ctl.set_result("PlayApi_GetVolume", 0xffff);
    QCOMPARE(sdk.GetVolume(99), 0xffff);
    ctl.set_result("PlayApi_GetBufferValue", 123);
    QCOMPARE(sdk.GetBufferValue(8, 1), 123);
    QCOMPARE(QString::fromStdString(ctl.last_args("PlayApi_GetBufferValue")), QString("8,1"));
    ctl.set_result("PlayApi_GetSourceBufferRemain", 4096);
    QCOMPARE(sdk.GetSourceBufferRemain(8), 4096);
    ctl.set_play_pos(0.25f);
    // 0.25 has an exact float value, so passing through the library and the table cannot change it
    // by rounding.
    QCOMPARE(sdk.GetPlayPos(65), 0.25f);
    ctl.set_osd_time(2024, 3, 5, 8, 9, 10);
    PLAYAPI_OSD_TIME osd{};
    QVERIFY(sdk.QueryInfo(8, PLAYAPI_QUERY_OSD_TIME, reinterpret_cast<char *>(&osd), sizeof osd,
                          &length));
    // 24 bytes is the size of six 4-byte ints, as many as the values given to set_osd_time. The
    // year and the second, the first and last of them, are then checked to show that the order is
    // right.
    QCOMPARE(length, 24);
    QCOMPARE(osd.year, 2024);
    QCOMPARE(osd.second, 10);
}

void TestSdkTables::playCallbacksRunOnLibraryThread()
{
    FakePlayApiControl ctl(m_play->GetModule());
    ctl.reset();
    static Seen frame, ended;
    frame = Seen();
    ended = Seen();
    auto display = [](int port, const char *, int size, int width, int height, int, int,
                      void *user) {
        Seen &s = *static_cast<Seen *>(user);
        ++s.calls;
        s.handle = port;
        s.length = size;
        // Packs both sizes into one int for a single comparison: 4 by 2 gives 4 * 10000 + 2 =
        // 40002. This is unambiguous while the height stays below 10000.
        s.kind = width * 10000 + height;
        s.thread = std::this_thread::get_id();
    };
    auto fileEnd = [](int port, void *user) {
        Seen &s = *static_cast<Seen *>(user);
        ++s.calls;
        s.handle = port;
    };
    // Port 5 has had no callback so far. The 0 here shows that the 1 after OpenStreamEx is due to
    // that registration.
    QCOMPARE(ctl.fire_display(5, 4, 2), 0); // nothing registered yet
    QVERIFY(m_play->OpenStreamEx(5, PLAYAPI_LIVE_SOURCE_BUFFER, 0, display, 1, &frame));
    QCOMPARE(ctl.fire_display(5, 4, 2), 1);
    QCOMPARE(frame.calls, 1);
    QCOMPARE(frame.handle, 5);
    // The frame of 4 by 2 has 8 pixels and arrives as 12 bytes, one and a half per pixel.
    QCOMPARE(frame.length, 12);
    QCOMPARE(frame.kind, 40002);
    QVERIFY(frame.thread != std::this_thread::get_id());
    QVERIFY(m_play->SetFileEndCallBack(66, fileEnd, &ended));
    QCOMPARE(ctl.fire_file_end(66), 1);
    QCOMPARE(ended.handle, 66);
    // Port 5 has a display callback but none for the end of a file, so callbacks are kept by port
    // and by kind.
    QCOMPARE(ctl.fire_file_end(5), 0);
}

// The play counterpart of the net test above: numbers fall back to 0 and the rest to false, both
// for the bare library and for an adapter without a module.
void TestSdkTables::missingPlayExportsGiveDefaults()
{
    CPlaySdk noModule(9, nullptr);
    for (const CPlaySdk *sdk :
         {static_cast<const CPlaySdk *>(m_playBare), static_cast<const CPlaySdk *>(&noModule)}) {
        int v = 0, length = 0;
        char buf[24];
        QCOMPARE(sdk->GetPlayPos(64), 0.0f);
        QCOMPARE(sdk->GetVolume(64), 0);
        QCOMPARE(sdk->GetBufferValue(64, 1), 0);
        QCOMPARE(sdk->GetSourceBufferRemain(64), 0);
        QVERIFY(!sdk->OpenStreamEx(64, PLAYAPI_LIVE_SOURCE_BUFFER, 0, DisplayCb, 1, nullptr));
        QVERIFY(!sdk->InputData(64, buf, 24, 0));
        QVERIFY(!sdk->StartPlay(64, 0));
        QVERIFY(!sdk->PlayPause(64, 1));
        QVERIFY(!sdk->GetColor(64, 0, &v, &v, &v, &v));
        QVERIFY(!sdk->QueryInfo(64, 1, buf, 24, &length));
        QVERIFY(!sdk->OpenAudioRecord(CaptureCb, 16, 8000, 640, 0, nullptr));
        QVERIFY(!sdk->OpenFileEx(64, "f", FileStateCb, DisplayCb, nullptr));
        QVERIFY(!sdk->SetParam(64, 10, buf));
    }
    // The bare library's one export answers.
    QVERIFY(m_playBare->StopSound());
    QVERIFY(!noModule.StopSound());
}

// Creates a main with a QCoreApplication, so the test runs without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSdkTables)
#include "tst_sdk_tables.moc"
