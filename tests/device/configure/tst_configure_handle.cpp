// The configuration handle: the requests it posts, what each reply does to the store, the
// device tree and the signals, that signals reach a GUI-thread receiver queued, and a round
// trip through the real hub and configuration model over the recording library.
#include "ConfigRig.h"
#include "MainWindowRecorder.h"
#include "app/GlobalContext.h"
#include "controllers/ConfigureHandle.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"

#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The factory number picks the recording library, and the login handle is what the added devices
// carry while online. The tests need only that both stay the same from setup to check.
constexpr int kFac = 3;
constexpr int kHandle = 7;

// A configuration request of any code: each names its device (or decoder) in the same word.
MODEL_MESSAGE_HEAD Head(int command, int kind, int device)
{
    // The template needs its command at compile time, so the record is encoded with command 0 to
    // get the device into its word, and the real command and kind are then written over it.
    MODEL_MESSAGE_HEAD m = DeviceMessage<0, MSG_REQUEST>{device}.Encode();
    m.command = command;
    m.kind = kind;
    return m;
}

// The record up to its last word, without the padding behind it.
bool SameRecord(const MODEL_MESSAGE_HEAD &a, const MODEL_MESSAGE_HEAD &b)
{
    // The length runs from the start of the record through parkedKey. Padding bytes hold no
    // defined value, so comparing sizeof a whole record could fail on two equal ones. A field
    // added behind parkedKey would not be compared until this length is changed.
    return std::memcmp(&a, &b, offsetof(MODEL_MESSAGE_HEAD, parkedKey) + sizeof a.parkedKey) == 0;
}

// Starts from a copy, so the reply keeps the device, the sequence number and the parameters of its
// request; only the kind and the result differ.
MODEL_MESSAGE_HEAD ReplyTo(const MODEL_MESSAGE_HEAD &request, int result)
{
    MODEL_MESSAGE_HEAD reply = request;
    reply.kind = MSG_REPLY;
    reply.result = result;
    return reply;
}

// Writes the type straight into the shared record of the store. The lock is declared after the
// reference, so it is released before the reference is dropped.
void SetDeviceType(long device, int type)
{
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef record = store->GetDevice(device);
    CDeviceInfoLocker lock(store);
    record->DevType = type;
}

// Lives on the test's thread and keeps, as text, what reached it and on which thread.
class Receiver : public QObject
{
public:
    // The connections name this object as context and give no connection type, so Qt decides at
    // each emit: a signal emitted on the receiver's own thread calls the lambda directly, one from
    // another thread is queued to this thread's event loop. The context also ends the connections
    // when the receiver is destroyed, which matters because it is a local of the test.
    explicit Receiver(CConfigureHandle *h)
    {
        auto flag = [](bool ok) { return ok ? QStringLiteral("true") : QStringLiteral("false"); };
        connect(h, &CConfigureHandle::updateDigiChTourCfg, this,
                [=](bool ok) { Got("tour " + flag(ok)); });
        connect(h, &CConfigureHandle::digiChTourSeted, this,
                [=](bool ok) { Got("tourSet " + flag(ok)); });
        connect(h, &CConfigureHandle::sig_RefreshChannelName, this,
                [this](long d) { Got(QStringLiteral("names %1").arg(d)); });
        connect(h, &CConfigureHandle::refreshDecodeScreenDiv, this,
                [this](ulong d) { Got(QStringLiteral("screen %1").arg(d)); });
        connect(h, &CConfigureHandle::sig_deviceLogined, this,
                [this](long d) { Got(QStringLiteral("logined %1").arg(d)); });
    }
    QStringList received;
    // Can only go from true to false: a single delivery on a foreign thread is remembered to the
    // end of the test.
    bool onOwnThread = true;

private:
    // Runs on whichever thread Qt delivers on and compares that with the thread this object lives
    // on.
    void Got(const QString &what)
    {
        received << what;
        onOwnThread = onOwnThread && QThread::currentThread() == thread();
    }
};

} // namespace

// Apart from the round trip, the tests run without a hub: a call on the handle leaves its request
// in the recorder, and the test itself plays the model by passing a reply to OnReply. The order of
// the data rows and the numbers in them belong to the test function of the same name.
class TestConfigureHandle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsCarryTheirWords_data();
    void requestsCarryTheirWords();
    void devConfigReturnsTheSequenceOfItsReply();
    void lentTourOutlivesItsLender();
    void networkRecordsTravelByValue();
    void loginAnnouncesAndReadsTheScreenDivision();
    void replySignals_data();
    void replySignals();
    void decoderScreenMode_data();
    void decoderScreenMode();
    void alarmOutputIcon_data();
    void alarmOutputIcon();
    void signalsFromTheMessageThreadArriveQueued();
    void roundTripThroughTheHub();

private:
    // Asks for the instance at each use. cleanup releases it after every test, so a pointer kept
    // in a member would dangle in the next one.
    CConfigureHandle *Handle() { return CConfigureHandle::GetInstance(); }

    // roundTripThroughTheHub closes the store and stops the recorder itself, and cleanup then does
    // both again, so Close and Stop must accept a second call.
    TestDeviceStore m_store;
    MainWindowRecorder m_gui;
};

// Clear drops what the test before recorded, as the tests count posted requests from zero. The
// null hub means that no model answers.
void TestConfigureHandle::init()
{
    QVERIFY(m_store.Open());
    m_gui.Clear();
    m_gui.Start(nullptr);
}

// The recorder is stopped while the handle still exists, and the store is closed last because the
// handle works on it when it takes a reply.
void TestConfigureHandle::cleanup()
{
    m_gui.Stop();
    CConfigureHandle::ReleaseInstance();
    m_store.Close();
}

void TestConfigureHandle::requestsCarryTheirWords_data()
{
    // The number selects the call in the switch of requestsCarryTheirWords, so a new row needs a
    // case with the same number.
    QTest::addColumn<int>("op");
    // The whole record the handle should post: every other word stays 0.
    QTest::addColumn<MODEL_MESSAGE_HEAD>("expected");
    QTest::newRow("channel names") << 0 << RefreshChannelInfoRequest{9}.Encode();
    QTest::newRow("screen read") << 1 << GetDecodeScreenDivRequest{9}.Encode();
    QTest::newRow("screen set") << 2 << SetDecodeScreenDivRequest{9, 1, 5}.Encode();
    // The 0x1000 here and in the write row is only a placeholder. The test replaces it with the
    // address of a tour record it creates, which is not known when the rows are built.
    QTest::newRow("tour read") << 3 << GetDigiChTourRequest{9, -1, 0x1000}.Encode();
    QTest::newRow("tour set") << 4 << SetDigiChTourRequest{9, 6, 0x1000}.Encode();
    // The record and the call order their words differently: the test calls LinkWallChannel(4, 3,
    // 9, 2), and the last pair of the call, 9 and 2, comes first in the record.
    QTest::newRow("wall link") << 5 << LinkWallChannelRequest{9, 2, 4, 3}.Encode();
    // The input address 0x3000 stands before the output address 0x2000, in the order of the call's
    // arguments. Two different values make a swap of the pointers visible.
    QTest::newRow("config read") << 6 << GetDevConfigRequest{9, 3, 51, 0x3000, 0x2000, 8}.Encode();
    QTest::newRow("config write") << 7 << SetDevConfigRequest{9, 3, 51, 0x3000, 8}.Encode();
    QTest::newRow("alarm output") << 8 << IoControlRequest{9, 3, 1, 1}.Encode();
}

void TestConfigureHandle::requestsCarryTheirWords()
{
    QFETCH(int, op);
    QFETCH(MODEL_MESSAGE_HEAD, expected);
    // A tour record is shared with the handle, so it is a real one: the word names its address.
    const auto tour = std::make_shared<DIGI_CH_TOUR_CONFIG>();
    if (op == 3) {
        // Decoding, changing one field and encoding again leaves the other words as the row gave
        // them.
        GetDigiChTourRequest read = GetDigiChTourRequest::Decode(expected);
        read.buffer = quintptr(tour.get());
        expected = read.Encode();
    } else if (op == 4) {
        SetDigiChTourRequest write = SetDigiChTourRequest::Decode(expected);
        write.buffer = quintptr(tour.get());
        expected = write.Encode();
    }
    // Made-up addresses that must never be read or written through. They serve because the test
    // looks only at the words of the posted request and no model runs.
    void *out = reinterpret_cast<void *>(quintptr(0x2000));
    void *in = reinterpret_cast<void *>(quintptr(0x3000));
    switch (op) {
    case 0:
        Handle()->RefreshChannelInfo(9);
        break;
    case 1:
        Handle()->GetDecodeScreenDiv(9);
        break;
    case 2:
        Handle()->SetDecodeScreenDiv(9, 1, 5);
        break;
    case 3:
        Handle()->GetDigiChTourCfg(9, -1, tour);
        break;
    case 4:
        Handle()->SetDigiChTourCfg(9, 6, tour);
        break;
    case 5:
        Handle()->LinkWallChannel(4, 3, 9, 2);
        break;
    case 6:
        Handle()->GetDevConfig(9, 3, 51, in, out, 8);
        break;
    case 7:
        Handle()->SetDevConfig(9, 3, 51, in, 8);
        break;
    case 8:
        Handle()->IoControl(9, 3, 1, 1);
        break;
    }
    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted();
    // Exactly one request: a call that posted a second one would fail here even if the first were
    // right.
    QCOMPARE(posted.size(), 1);
    const MODEL_MESSAGE_HEAD &m = posted.first();
    // The command and the kind are compared by themselves first, because QCOMPARE prints both
    // numbers while SameRecord can only say that something differs.
    QCOMPARE(m.command, expected.command);
    QCOMPARE(m.kind, int(MSG_REQUEST));
    // The sequence number is given out when the request is posted, so no row can know it. It is
    // taken over from the posted record to leave the other words to the comparison.
    expected.seq = m.seq;
    QVERIFY(SameRecord(m, expected));
}

// A tour record lent to the model stays alive until the reply, also when its lender (the TV wall
// page) has let it go: the model's answer lands in a live record, and the reply frees it.
void TestConfigureHandle::lentTourOutlivesItsLender()
{
    auto tour = std::make_shared<DIGI_CH_TOUR_CONFIG>();
    // A weak pointer sees whether the record lives without being an owner itself; a second shared
    // pointer would keep it alive and make the test pass for the wrong reason.
    const std::weak_ptr<DIGI_CH_TOUR_CONFIG> watch = tour;
    Handle()->GetDigiChTourCfg(9, 2, tour);
    // Drops the test's only owning pointer. From here on the record lives only if the handle holds
    // a share of it.
    tour.reset();
    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted();
    QCOMPARE(posted.size(), 1);
    QVERIFY(!watch.expired());
    QCOMPARE(Handle()->LentTourCount(), 1);

    // The model gets no shared pointer, just this address as a number in the request, which is why
    // the handle has to keep the record alive until the reply.
    auto *record =
        reinterpret_cast<DIGI_CH_TOUR_CONFIG *>(GetDigiChTourRequest::Decode(posted[0]).buffer);
    record->channels[2].StayTime = 7; // what the model writes before it replies
    MODEL_MESSAGE_HEAD reply = posted[0];
    // The reply starts from the posted request, so it still carries that request's sequence number
    // and buffer address.
    reply.kind = MSG_REPLY;
    reply.result = 1;
    QCOMPARE(Handle()->OnReply(posted[0], reply), 0);
    // The handle had the last share, so the record is gone as soon as OnReply has returned.
    QVERIFY(watch.expired());
    QCOMPARE(Handle()->LentTourCount(), 0);
}

void TestConfigureHandle::devConfigReturnsTheSequenceOfItsReply()
{
    char buffer[16];
    const int get = Handle()->GetDevConfig(9, 0, 51, nullptr, buffer, 0);
    const int set = Handle()->SetDevConfig(9, 0, 51, buffer, 0);
    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted();
    QCOMPARE(posted.size(), 2);
    // A sequence number is above 0, which keeps it apart from the -1 of a request that could not
    // be posted, and two requests do not share one.
    QVERIFY(get > 0 && set != get);
    QCOMPARE(posted[0].seq, get);
    QCOMPARE(posted[1].seq, set);
    // The pending copy that the reply will be matched with carries the same number.
    MODEL_MESSAGE_HEAD pending{};
    QCOMPARE(CGlobalContext::GetInstance()->TakePendingRequest(get, &pending), 0);
    QCOMPARE(pending.command, int(CMD_GET_DEV_CONFIG));
    // Takes the copy of the write as well. Its result does not matter here; what was checked is
    // the copy of the read.
    CGlobalContext::GetInstance()->TakePendingRequest(set, &pending);

    // With the recorder stopped there is nobody to post to, and the caller learns this from -1
    // instead of a sequence number it would wait on.
    m_gui.Stop();
    QCOMPARE(Handle()->GetDevConfig(9, 0, 51, nullptr, buffer, 0), -1);
}

void TestConfigureHandle::networkRecordsTravelByValue()
{
    Zelm_NET_CONFIGURE network;
    // The two records get different fill bytes, so a mix-up of the two requests or a copy that
    // stops early shows in the byte comparison below.
    std::memset(&network, 0x5A, sizeof network);
    Zelm_CONFIG_NET_COMMON common;
    std::memset(&common, 0x3C, sizeof common);
    // Zeroed first, because the login is later compared over its whole size, including the bytes
    // behind the short strings copied into it.
    LOGININFO login{};
    login.DevFac = kFac;
    login.port = 8000;
    std::strcpy(login.address, "127.0.0.1");
    std::strcpy(login.user, "admin");
    Handle()->ChangeDeviceNet(network, login);
    Handle()->SetConfigOverNet(common, login);

    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted();
    QCOMPARE(posted.size(), 2);
    QCOMPARE(posted[0].command, int(CMD_CHANGE_DEVICE_NET));
    QCOMPARE(posted[1].command, int(CMD_SET_CONFIG_OVER_NET));
    // The requests are decoded after both calls have returned, and what is compared is the content
    // of the records, not an address of the caller's variables.
    const ChangeDeviceNetRequest change = ChangeDeviceNetRequest::Decode(posted[0]);
    const SetConfigOverNetRequest overNet = SetConfigOverNetRequest::Decode(posted[1]);
    QCOMPARE(std::memcmp(&change.network, &network, sizeof network), 0);
    QCOMPARE(std::memcmp(&overNet.network, &common, sizeof common), 0);
    QCOMPARE(std::memcmp(&change.login, &login, sizeof login), 0);
    QCOMPARE(std::memcmp(&overNet.login, &login, sizeof login), 0);
}

void TestConfigureHandle::loginAnnouncesAndReadsTheScreenDivision()
{
    QSignalSpy logined(Handle(), &CConfigureHandle::sig_deviceLogined);
    // One call does two things: it emits the signal at once and posts a read of the screen
    // division for the same device.
    Handle()->OnDeviceLogined(12);
    QCOMPARE(logined.size(), 1);
    QCOMPARE(logined.first().first().value<long>(), 12L);
    const QList<MODEL_MESSAGE_HEAD> posted = m_gui.Posted(CMD_GET_DECODE_SCREEN_DIV);
    QCOMPARE(posted.size(), 1);
    QCOMPARE(GetDecodeScreenDivRequest::Decode(posted.first()).deviceId, 12);

    // The login goes through the live-view handle.
    Handle()->LoginDevice(12);
    // Filtering by command leaves out the division read that is already in the recorder from the
    // step before.
    const QList<MODEL_MESSAGE_HEAD> logins = m_gui.Posted(CMD_LOGIN_DEVICE);
    QCOMPARE(logins.size(), 1);
    QCOMPARE(LoginDeviceRequest::Decode(logins.first()).deviceId, 12);
}

void TestConfigureHandle::replySignals_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("tourRead"); // -1: not emitted, else the flag
    QTest::addColumn<int>("tourWritten");
    QTest::addColumn<int>("channelNames"); // times emitted
    // The model answers a tour request with 1 on success and -1 on failure.
    QTest::newRow("tour read ok") << int(CMD_GET_DIGI_CH_TOUR) << 1 << 1 << -1 << 0;
    QTest::newRow("tour read failed") << int(CMD_GET_DIGI_CH_TOUR) << -1 << 0 << -1 << 0;
    QTest::newRow("tour written") << int(CMD_SET_DIGI_CH_TOUR) << 1 << -1 << 1 << 0;
    QTest::newRow("tour not written") << int(CMD_SET_DIGI_CH_TOUR) << -1 << -1 << 0 << 0;
    // A names reply counts as good at 0, not at 1 as for the tour. Its failure emits nothing,
    // whereas a failed tour request still emits its signal, with false.
    QTest::newRow("names read") << int(CMD_REFRESH_CHANNEL_INFO) << 0 << -1 << -1 << 1;
    QTest::newRow("names not read") << int(CMD_REFRESH_CHANNEL_INFO) << -1 << -1 << -1 << 0;
    // The last two rows are replies that succeed and yet must emit none of the four watched
    // signals.
    QTest::newRow("screen set") << int(CMD_SET_DECODE_SCREEN_DIV) << 0 << -1 << -1 << 0;
    QTest::newRow("decode info") << int(CMD_GET_CHANNEL_DECODE_INFO) << 0 << -1 << -1 << 0;
}

void TestConfigureHandle::replySignals()
{
    QFETCH(int, command);
    QFETCH(int, result);
    QFETCH(int, tourRead);
    QFETCH(int, tourWritten);
    QFETCH(int, channelNames);
    QSignalSpy read(Handle(), &CConfigureHandle::updateDigiChTourCfg);
    QSignalSpy written(Handle(), &CConfigureHandle::digiChTourSeted);
    QSignalSpy names(Handle(), &CConfigureHandle::sig_RefreshChannelName);
    QSignalSpy screen(Handle(), &CConfigureHandle::refreshDecodeScreenDiv);

    // The request is built by hand and was never posted, so for the tour rows the handle has lent
    // no record. OnReply must manage without one and still emit the flag.
    const MODEL_MESSAGE_HEAD request = Head(command, MSG_REQUEST, 21);
    QCOMPARE(Handle()->OnReply(request, ReplyTo(request, result)), 0);

    // Turns a spy into the code used by the columns: -1 for no signal, otherwise 0 or 1 from the
    // first argument of the first signal.
    auto flagOf = [](const QSignalSpy &spy) {
        return spy.isEmpty() ? -1 : int(spy.first().first().toBool());
    };
    // The count is needed beside the flag, since flagOf looks at the first signal only and would
    // miss a second one.
    QCOMPARE(read.size(), tourRead < 0 ? 0 : 1);
    QCOMPARE(flagOf(read), tourRead);
    QCOMPARE(written.size(), tourWritten < 0 ? 0 : 1);
    QCOMPARE(flagOf(written), tourWritten);
    QCOMPARE(names.size(), channelNames);
    // The guard keeps first() away from an empty spy in the rows that expect no signal.
    if (channelNames)
        QCOMPARE(names.first().first().value<long>(), 21L);
    // None of these replies may refresh the decoder screen or call into the main window.
    QCOMPARE(screen.size(), 0);
    QVERIFY(m_gui.Calls().isEmpty());
}

void TestConfigureHandle::decoderScreenMode_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("division");
    QTest::addColumn<int>("mode");
    // Division 2 gives the four-screen mode and division 0 the one-screen mode. A failed read and
    // a wall link reply both end in mode 1 as well.
    QTest::newRow("four screens") << int(CMD_GET_DECODE_SCREEN_DIV) << 1 << 2 << 4;
    QTest::newRow("one screen") << int(CMD_GET_DECODE_SCREEN_DIV) << 1 << 0 << 1;
    QTest::newRow("failed read") << int(CMD_GET_DECODE_SCREEN_DIV) << -1 << 0 << 1;
    QTest::newRow("wall link") << int(CMD_LINK_WALL_CHANNEL) << 1 << 0 << 1;
}

void TestConfigureHandle::decoderScreenMode()
{
    QFETCH(int, command);
    QFETCH(int, result);
    QFETCH(int, division);
    QFETCH(int, mode);
    // The store shows the mode of online decoders only.
    const long decoder = m_store.AddOnline("Wall", kFac, kHandle);
    QSignalSpy screen(Handle(), &CConfigureHandle::refreshDecodeScreenDiv);
    // Starts from 9, a mode that no row expects, so a matching result proves that OnReply has
    // written it. Without this, a leftover 1 could pass for three of the rows.
    CDataCenter::GetInstance()->SetDecoderScreenMode(decoder, 9);
    const MODEL_MESSAGE_HEAD request = Head(command, MSG_REQUEST, int(decoder));
    MODEL_MESSAGE_HEAD reply = ReplyTo(request, result);
    // The division lies inside the reply record. It is changed through the typed view and written
    // back into the same record, which already has its command, kind and result.
    DecodeScreenDivReply answer = DecodeScreenDivReply::Decode(reply);
    answer.division = division;
    msgfields::WriteInto(answer, reply);
    Handle()->OnReply(request, reply);
    QCOMPARE(CDataCenter::GetInstance()->GetDecoderScreenMode(decoder), mode);
    // One refresh in every row, also after the failed read, so that the page shows the mode that
    // was just set.
    QCOMPARE(screen.size(), 1);
    QCOMPARE(screen.first().first().value<ulong>(), ulong(decoder));
}

void TestConfigureHandle::alarmOutputIcon_data()
{
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("devType");
    // The expected recorder lines, a call with its arguments as text. The whole list is compared,
    // so an additional call fails too, and the empty list means that the tree is left alone.
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("switched on") << 1 << 0 << 2 << QStringList{"SetChannelImage 3 0 true true"};
    QTest::newRow("switched off") << 0 << 0 << 0 << QStringList{"SetChannelImage 3 1 false true"};
    QTest::newRow("failed") << 1 << -1 << 2 << QStringList{};
}

void TestConfigureHandle::alarmOutputIcon()
{
    QFETCH(int, on);
    QFETCH(int, result);
    QFETCH(int, devType);
    QFETCH(QStringList, calls);
    const long device = m_store.AddOnline("Gate", kFac, kHandle);
    SetDeviceType(device, devType);
    // Goes through the handle instead of building the record by hand, so the reply below answers a
    // request that was really posted.
    Handle()->IoControl(device, 3, 1, static_cast<unsigned char>(on));
    // value(0) yields a default record when nothing was posted, where first() on an empty list
    // would not be allowed.
    const MODEL_MESSAGE_HEAD request = m_gui.Posted(CMD_IO_CONTROL).value(0);
    Handle()->OnReply(request, ReplyTo(request, result));
    QCOMPARE(m_gui.Calls(QStringLiteral("SetChannelImage")), calls);

    // An output of a device the store does not have draws nothing.
    IoControlRequest other = IoControlRequest::Decode(request);
    // The store of this test holds a single device, so its id plus 100 belongs to none.
    other.deviceId = int(device) + 100;
    MODEL_MESSAGE_HEAD unknown = other.Encode();
    // Encode builds a new record, so the sequence number has to be carried over by hand.
    unknown.seq = request.seq;
    Handle()->OnReply(unknown, ReplyTo(unknown, 0));
    // The recorder still holds the call of the first reply, so an unchanged list means that the
    // second reply added nothing.
    QCOMPARE(m_gui.Calls(QStringLiteral("SetChannelImage")), calls);
}

void TestConfigureHandle::signalsFromTheMessageThreadArriveQueued()
{
    // Creating the receiver first also creates the handle on the test's thread, before the other
    // thread asks for it, and has the connections in place before the first signal.
    Receiver receiver(Handle());
    std::thread messageThread([this] {
        const MODEL_MESSAGE_HEAD tour = Head(CMD_GET_DIGI_CH_TOUR, MSG_REQUEST, 5);
        Handle()->OnReply(tour, ReplyTo(tour, -1));
        const MODEL_MESSAGE_HEAD names = Head(CMD_REFRESH_CHANNEL_INFO, MSG_REQUEST, 5);
        Handle()->OnReply(names, ReplyTo(names, 0));
    });
    // After the join both replies are fully handled, while this thread has not yet run its event
    // loop.
    messageThread.join();
    // Nothing ran on the other thread: both wait in the test thread's event queue.
    QVERIFY(receiver.received.isEmpty());
    // QTRY_COMPARE runs the event loop while it waits. The fixed order of the list also checks
    // that the queued signals keep the order in which they were emitted.
    QTRY_COMPARE(receiver.received, (QStringList{"tour false", "names 5"}));
    QVERIFY(receiver.onOwnThread);
}

void TestConfigureHandle::roundTripThroughTheHub()
{
    // The rig brings its own store: this test's one steps aside.
    m_gui.Stop();
    m_store.Close();
    ConfigRig rig;
    QVERIFY(rig.Start({kFac}));
    const long device = rig.Store().AddOnline("Decoder", kFac, kHandle);
    // The rig comes with its own recorder. It is detached so that this test's recorder can take
    // its place at the hub and pass the replies on to the handle.
    rig.Gui().Detach();
    m_gui.Start(rig.Hub());

    // Replies come back on the recorder's message thread; the receiver gets them queued.
    Receiver receiver(Handle());
    const QString dev = QString::number(device);

    // Channel names: the model stores them, then the handle announces the device.
    std::vector<unsigned char> table(sizeof(CHANNEL_NAME_TABLE), 0);
    // The name of channel 0 begins at byte 4 of the table. The rest of the table is zero, so the
    // text is terminated.
    std::memcpy(table.data() + 4, "Gate", 4);
    rig.Fake(kFac).set_answer(DEV_CONFIG_CHANNEL_NAME, table.data(), int(table.size()));
    Handle()->RefreshChannelInfo(device);
    QTRY_COMPARE(receiver.received, QStringList{"names " + dev});
    QCOMPARE(CDataCenter::GetInstance()->GetChannelName(device, 0), QStringLiteral("Gate"));
    // Emptied after each part, so that the next part can compare the whole list and notice a
    // signal too many.
    receiver.received.clear();

    // Digital tour: the model's 1 is a success, its -1 a failure.
    const auto buffer = std::make_shared<DIGI_CH_TOUR_CONFIG>();
    Handle()->GetDigiChTourCfg(device, -1, buffer);
    QTRY_COMPARE(receiver.received, QStringList{"tour true"});
    // The setting stays until it is changed: the read fails from here on, and the write from the
    // next set_ok on, until both are set back to 1.
    rig.Fake(kFac).set_ok("Ovrel_GetDevConfig", 0);
    Handle()->GetDigiChTourCfg(device, -1, buffer);
    QTRY_COMPARE(receiver.received, (QStringList{"tour true", "tour false"}));
    rig.Fake(kFac).set_ok("Ovrel_SetDevConfig", 0);
    Handle()->SetDigiChTourCfg(device, 0, buffer);
    // Waits for the count before looking at the last entry, which until then is still the one from
    // the failed read.
    QTRY_COMPARE(receiver.received.size(), 3);
    QCOMPARE(receiver.received.last(), QStringLiteral("tourSet false"));
    // Both calls succeed again for the rest of the test, not just for the next write.
    rig.Fake(kFac).set_ok("Ovrel_GetDevConfig", 1);
    rig.Fake(kFac).set_ok("Ovrel_SetDevConfig", 1);
    Handle()->SetDigiChTourCfg(device, 0, buffer);
    QTRY_COMPARE(receiver.received.size(), 4);
    QCOMPARE(receiver.received.last(), QStringLiteral("tourSet true"));
    // Every reply gave the handle's share of the record back.
    QCOMPARE(Handle()->LentTourCount(), 0);
    // One owner left, the test itself, after four requests that each lent the record. Both checks
    // follow the signal without waiting, so they rely on the handle giving up its share before it
    // emits.
    QCOMPARE(buffer.use_count(), 1L);
    receiver.received.clear();

    // Screen division read after a login: all channels shown is the four-screen mode.
    std::vector<unsigned char> division(2624, 0);
    // The mode is the 32-bit word at offset 4, and setting its low byte makes it 2. The check
    // below expects screen mode 4 for it, the same pair as in the row "four screens".
    division[4] = 2;
    rig.Fake(kFac).set_answer(5, division.data(), int(division.size()));
    Handle()->OnDeviceLogined(device);
    // The login is announced first, and the screen refresh can only follow once the division read
    // has gone to the model and back.
    QTRY_COMPARE(receiver.received, (QStringList{"logined " + dev, "screen " + dev}));
    QCOMPARE(CDataCenter::GetInstance()->GetDecoderScreenMode(device), 4);

    // Alarm output switched on the device, then drawn on in the tree.
    Handle()->IoControl(device, 3, 1, 1);
    // No signal reports the drawing, so the test waits on the recorder's own list for a call that
    // begins with this text.
    QVERIFY(m_gui.WaitCalls(QStringLiteral("SetChannelImage 3 0"), 1));
    QCOMPARE(rig.Fake(kFac).calls("Ovrel_IoControl"), 1);

    // The recorder is attached to the rig's hub, so it is stopped before the rig goes down.
    m_gui.Stop();
    rig.Stop();
}

// Supplies a main with a QCoreApplication: queued signals get their event loop, and no display is
// needed. The moc include after it is required because classes with Q_OBJECT are defined in this
// source file.
QTEST_GUILESS_MAIN(TestConfigureHandle)
#include "tst_configure_handle.moc"
