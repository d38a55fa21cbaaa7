// The configuration and PTZ model over a recording library: what reaches the device for PTZ
// and decoder requests, what the store keeps, a PTZ command parked behind a login, and the
// requests that would overrun a per-channel record or the 32-bit channel mask.
#include "ConfigRig.h"
#include "RawRecords.h"
#include "RecordingModel.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"

#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFac = 3;
constexpr int kHandle = 7;

// The store hands out a reference to its shared record, so the write happens under the store's
// lock, which is held to the end of the function.
void SetTotalChannels(long device, int total)
{
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef record = store->GetDevice(device);
    CDeviceInfoLocker lock(store);
    record->TotalChannel = total;
}

} // namespace

// There is no init: each test builds its own rig, most through StartOnline, because the login test
// has to replace a module before the rig starts.
class TestConfigureModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs also after a failed check has left a test early, so no rig with its threads reaches the
    // next test.
    void cleanup() { m_rig.reset(); }

    void parkedPtzControlRunsOnceAfterTheLogin_data();
    void parkedPtzControlRunsOnceAfterTheLogin();
    void ptzControlSetsTheFunctionMode_data();
    void ptzControlSetsTheFunctionMode();
    void presetNameIsCutAtACharacter();
    void digitalTourChannelTouchesOnlyItsEntry_data();
    void digitalTourChannelTouchesOnlyItsEntry();
    void screenDivision_data();
    void screenDivision();
    void decodeInformationReadIsBounded();
    void networkChangeLogsOutAlsoWhenRefused();

private:
    // The model over one library (factory kFac) with an online device; returns its id.
    long StartOnline(const ConfigRig::Others &others = nullptr)
    {
        m_rig = std::make_unique<ConfigRig>();
        // A rig that does not start gives the id 0. The callers check for an id above 0 before
        // they use the device.
        if (!m_rig->Start({kFac}, others))
            return 0;
        return m_rig->Store().AddOnline("Cam", kFac, kHandle);
    }
    ConfigFakeControl Fake() const { return m_rig->Fake(kFac); }
    // Takes an already encoded record, for requests that a test alters after encoding; the result
    // is that of the request.
    int Send(const MODEL_MESSAGE_HEAD &m) { return m_rig->Gui().Request(m); }

    std::unique_ptr<ConfigRig> m_rig;
};

void TestConfigureModel::parkedPtzControlRunsOnceAfterTheLogin_data()
{
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("ptzCalls");
    // A login result of 0 or more lets the parked command run, and the caller sees the command's
    // own 0. A negative one drops the command, and the caller gets -1, not the -2 of the login.
    QTest::newRow("was online") << 1 << 0 << 1;
    QTest::newRow("logged in now") << 0 << 0 << 1;
    QTest::newRow("login failed") << -2 << -1 << 0;
}

void TestConfigureModel::parkedPtzControlRunsOnceAfterTheLogin()
{
    QFETCH(int, loginResult);
    QFETCH(int, expected);
    QFETCH(int, ptzCalls);
    // Written by the login module's handler and read by the test, hence atomic. The start value -1
    // differs from the expected 0, so the check also proves that the handler ran.
    std::atomic<int> callsAtLogin{-1};
    std::atomic<long> device{0};
    CRecordingMdl *login = nullptr;
    m_rig = std::make_unique<ConfigRig>();
    QVERIFY(m_rig->Start({kFac}, [&](int moduleId, CProcessBase *hub) -> CProcessBase * {
        // Replaces the login module alone; for the other module ids the null pointer leaves the
        // choice to the rig.
        if (moduleId != MODULE_LOGIN)
            return nullptr;
        login = new CRecordingMdl(hub, moduleId);
        login->onRequest = [&, loginResult](CRecordingMdl *self, MODEL_MESSAGE *m) {
            callsAtLogin = Fake().calls("Ovrel_SendPtzCtrl");
            // A negative value is returned without a reply being sent, so this row covers a login
            // that fails right in the handler.
            if (loginResult < 0)
                return loginResult;
            const int loggedIn = LoginDeviceRequest::Decode(*m).deviceId;
            // The handle and the online state must be in the store before the reply goes out,
            // because the reply releases the parked command, which then uses that handle.
            TestDeviceStore::SetLoginHandle(loggedIn, kHandle);
            CDataCenter::GetInstance()->SetDeviceState(loggedIn, DEVICE_STATE_ONLINE);
            self->ReplyTo(m, loginResult);
            return 0;
        };
        return login;
    }));
    device = m_rig->Store().AddAt("Cam", 7000, kFac);
    QCOMPARE(TestDeviceStore::State(device), int(DEVICE_STATE_LOGGED_OUT));

    PtzControlRequest goTo;
    goTo.deviceId = int(device);
    goTo.channel = 2;
    goTo.code = 11;
    goTo.value = 6;
    // A single request from the caller's side: it is parked, the login runs, and the result
    // returned here is already the final one.
    QCOMPARE(m_rig->Gui().Request(goTo), expected);
    QCOMPARE(callsAtLogin.load(), 0);
    // One login for one parked command, also in the row where it fails.
    QCOMPARE(login->SeenCount(), 1);
    QCOMPARE(Fake().calls("Ovrel_SendPtzCtrl"), ptzCalls);
    if (ptzCalls) {
        CONFIG_FAKE_PTZ call{};
        QVERIFY(Fake().ptz(-1, &call));
        QCOMPARE(call.loginHandle, kHandle);
        QCOMPARE(call.channel, 2);
        QCOMPARE(call.command, 11);
        QCOMPARE(call.param.param2, 6);
    }
    // Nothing stays parked in any row, so a failed login cannot leave a command behind that a
    // later login would run.
    QCOMPARE(m_rig->Model()->ParkedCount(), 0);
}

void TestConfigureModel::ptzControlSetsTheFunctionMode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("mode");
    // Code 44 sets mode 1 and code 14 sets mode 3. The same code 14 with the stop flag sets 0, and
    // code 11 leaves the mode that was there.
    QTest::newRow("scan") << 44 << 0 << 1;
    QTest::newRow("cruise") << 14 << 0 << 3;
    QTest::newRow("cruise stopped") << 14 << 1 << 0;
    QTest::newRow("go to preset keeps it") << 11 << 0 << 2;
}

void TestConfigureModel::ptzControlSetsTheFunctionMode()
{
    QFETCH(int, code);
    QFETCH(int, stop);
    QFETCH(int, mode);
    const long device = StartOnline();
    QVERIFY(device > 0);
    const std::string key = MakeChannelKey(device, 1);
    CHANNEL_PTZ_STATE before;
    // The start value 2 is not a result of the first three rows, so they prove a change, and the
    // last row proves that nothing was written.
    before.FunctionMode = 2;
    CDataCenter::GetInstance()->SetChannelPtzState(key, before);

    PtzControlRequest control;
    control.deviceId = int(device);
    control.channel = 1;
    control.code = code;
    control.value = 4;
    control.stop = stop;
    QCOMPARE(m_rig->Gui().Request(control), 0);
    CHANNEL_PTZ_STATE after;
    QCOMPARE(CDataCenter::GetInstance()->GetChannelPtzState(key, &after), 0);
    QCOMPARE(after.FunctionMode, mode);
}

void TestConfigureModel::presetNameIsCutAtACharacter()
{
    const long device = StartOnline();
    QVERIFY(device > 0);
    PtzAddPointRequest add;
    add.target.deviceId = int(device);
    add.target.channel = 1;
    add.preset = 9;
    // 30 ASCII bytes and then a two-byte character: the point holds 31 bytes and a terminator.
    add.name = QByteArray(30, 'a') + QStringLiteral("\u00e9\u00e9").toUtf8();
    // The name has 34 bytes, 30 letters and two characters of two bytes each. A plain cut at 31
    // would keep half of the first accented character, so the cut goes back to 30.
    QCOMPARE(m_rig->Gui().Request(add), 0);

    CONFIG_FAKE_PTZ call{};
    QVERIFY(Fake().ptz(-1, &call));
    QCOMPARE(call.command, 12);
    QCOMPARE(call.param.param2, 9);
    PTZ_PRESET_POINT point{};
    QVERIFY(CDataCenter::GetInstance()->FindPtzPreset(MakeChannelKey(device, 1), 9, &point));
    // The length search is limited to the size of the field, so a missing terminator makes the
    // comparison fail instead of reading past the field.
    QCOMPARE(QByteArray(point.name, int(qstrnlen(point.name, sizeof point.name))),
             QByteArray(30, 'a'));

    // A name that fills the whole area, without a terminator, is cut the same way.
    add.preset = 10;
    MODEL_MESSAGE_HEAD unterminated = add.Encode();
    // Filled after Encode, directly in the encoded record. With one-byte letters no character is
    // split, so the full 31 bytes are kept.
    RawRecords::FillFirstArea(unterminated, 'b');
    QCOMPARE(Send(unterminated), 0);
    QVERIFY(CDataCenter::GetInstance()->FindPtzPreset(MakeChannelKey(device, 1), 10, &point));
    QCOMPARE(QByteArray(point.name, int(qstrnlen(point.name, sizeof point.name))),
             QByteArray(31, 'b'));
}

void TestConfigureModel::digitalTourChannelTouchesOnlyItsEntry_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("expected");
    QTest::newRow("channel 3") << 3 << 1;
    // The record has 32 entries, so 31 is the highest valid channel and 32 the first to be
    // refused.
    QTest::newRow("last channel") << 31 << 1;
    QTest::newRow("past the record") << 32 << -1;
}

void TestConfigureModel::digitalTourChannelTouchesOnlyItsEntry()
{
    QFETCH(int, channel);
    QFETCH(int, expected);
    const long device = StartOnline();
    QVERIFY(device > 0);
    // Three values tell the origin of a byte: 0xAB came from the device, 0x11 was there before,
    // and anything else is wrong.
    std::vector<unsigned char> answer(sizeof(DIGI_CH_TOUR_CONFIG), 0xAB);
    Fake().set_answer(DEV_CONFIG_DIGI_CH_TOUR, answer.data(), int(answer.size()));
    std::vector<unsigned char> buffer(sizeof(DIGI_CH_TOUR_CONFIG), 0x11);

    GetDigiChTourRequest get;
    get.deviceId = int(device);
    get.channel = channel;
    get.buffer = reinterpret_cast<quintptr>(buffer.data());
    QCOMPARE(m_rig->Gui().Request(get), expected);
    // The entries start behind 4 bytes. Channel 3 therefore begins at 4 plus three times the entry
    // size.
    const size_t first = 4 + sizeof(DIGI_CH_TOUR_CHANNEL) * size_t(channel);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // For the refused channel inEntry is false throughout, so the loop then demands that the
        // whole buffer is unchanged.
        const bool inEntry = expected > 0 && i >= first && i < first + sizeof(DIGI_CH_TOUR_CHANNEL);
        if (buffer[i] != (inEntry ? 0xAB : 0x11))
            QFAIL(qPrintable(QStringLiteral("byte %1 changed wrongly").arg(i)));
    }

    const SetDigiChTourRequest set{get.deviceId, get.channel, get.buffer};
    QCOMPARE(m_rig->Gui().Request(set), expected);
    QCOMPARE(Fake().calls("Ovrel_SetDevConfig"), expected > 0 ? 1 : 0);
    // Counted after both requests: the one read belongs to the get, so the set has not read from
    // the device first. For channel 32 both counts are 0, as the request is refused before the
    // library is called.
    QCOMPARE(Fake().calls("Ovrel_GetDevConfig"), expected > 0 ? 1 : 0);
}

void TestConfigureModel::screenDivision_data()
{
    QTest::addColumn<int>("one");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("mask");
    // The mask has one bit for each channel: channel 5 alone is 1 shifted left by 5, which is 32,
    // and all of 4 channels are the low four bits, 15. With 64 channels only the 32 bits that
    // exist are set. Channel 32 has no bit and is refused.
    QTest::newRow("channel 5 alone") << 1 << 5 << 4 << 0 << 0 << 32u;
    QTest::newRow("all of 4") << 0 << 0 << 4 << 0 << 2 << 15u;
    QTest::newRow("all of 64") << 0 << 0 << 64 << 0 << 2 << 0xFFFFFFFFu;
    QTest::newRow("channel 31 alone") << 1 << 31 << 64 << 0 << 0 << 0x80000000u;
    QTest::newRow("channel 32 alone") << 1 << 32 << 64 << -1 << 0 << 0u;
}

void TestConfigureModel::screenDivision()
{
    QFETCH(int, one);
    QFETCH(int, channel);
    QFETCH(int, total);
    QFETCH(int, expected);
    QFETCH(int, mode);
    QFETCH(uint, mask);
    const long device = StartOnline();
    QVERIFY(device > 0);
    SetTotalChannels(device, total);
    // The device's present record is filled with 0x5A, so the bytes the request does not own can
    // be recognised after the write.
    std::vector<unsigned char> stored(2624, 0x5A);
    Fake().set_answer(5, stored.data(), int(stored.size()));

    const SetDecodeScreenDivRequest set{int(device), one, channel};
    QCOMPARE(m_rig->Gui().Request(set), expected);
    std::vector<unsigned char> written(2624, 0);
    // Returns the number of bytes of the last write, and 0 if there was none, which is what the
    // refused row expects.
    const int n = Fake().last_set(5, written.data(), int(written.size()));
    if (expected < 0) {
        QCOMPARE(n, 0);
        return;
    }
    QCOMPARE(n, 2624);
    int32_t writtenMode;
    uint32_t writtenMask;
    // Copied out byte by byte, since a byte vector may not be read through a pointer to another
    // type.
    std::memcpy(&writtenMode, &written[4], 4);
    std::memcpy(&writtenMask, &written[8], 4);
    QCOMPARE(writtenMode, mode);
    QCOMPARE(writtenMask, uint32_t(mask));
    // The channel is stored only when it is shown alone; for all channels this byte is cleared
    // instead of keeping the 0x5A that was read.
    QCOMPARE(int(written[12]), one == 1 ? channel : 0);
    QCOMPARE(int(written[16]), 0);
    QCOMPARE(int(written[20]), 0x5A); // the rest as read
}

void TestConfigureModel::decodeInformationReadIsBounded()
{
    const long device = StartOnline();
    QVERIFY(device > 0);
    int32_t encoding[13] = {0, 8, 0};
    unsigned char ability[224] = {};
    ability[136] = 1;
    // Two answers are prepared because the model makes two reads for this one request.
    Fake().set_answer(51, encoding, sizeof encoding);
    Fake().set_answer(6, ability, sizeof ability);

    GetChannelDecodeInfoRequest read;
    read.deviceId = int(device);
    read.channel = 2;
    QCOMPARE(m_rig->Gui().Request(read), 0);
    CHANNEL_DECODE_INFO info;
    QCOMPARE(CDataCenter::GetInstance()->GetChannelDecodeInfo(device, 2, &info), 0);
    QCOMPARE(int(info.SupportSvac), 1);
    QCOMPARE(info.DeviceId, int(device));
    QCOMPARE(info.Channel, 2);
    // Neither read may wait for ever.
    QCOMPARE(Fake().last_wait(51), 1000);
    // For the second read only the sign matters: a wait above 0 has an end.
    QVERIFY(Fake().last_wait(6) > 0);
}

void TestConfigureModel::networkChangeLogsOutAlsoWhenRefused()
{
    QVERIFY(StartOnline() > 0);
    LOGININFO login{};
    login.DevFac = kFac;
    std::strcpy(login.address, "127.0.0.1");
    login.port = 7000;
    std::strcpy(login.user, "admin");
    ChangeDeviceNetRequest change;
    change.login = login;
    Fake().set_ok("Ovrel_SetDevConfig", 0);
    // The refusal reaches the caller as -1, and the login made for the change is still closed, as
    // the count of one logout shows.
    QCOMPARE(Send(change.Encode()), -1);
    QCOMPARE(Fake().calls("Ovrel_Logout"), 1);
    Fake().set_ok("Ovrel_SetDevConfig", 1);
    QCOMPARE(Send(change.Encode()), 0);
    // The counter runs on from the refused attempt, so 2 means one logout for each of the two
    // requests.
    QCOMPARE(Fake().calls("Ovrel_Logout"), 2);

    // Over the LAN, the library's 0 counts as success.
    SetConfigOverNetRequest overNet;
    overNet.login = login;
    QCOMPARE(Send(overNet.Encode()), 0);
    QCOMPARE(Fake().calls("OVREL_SetConfigOverNet"), 1);
}

// The tests use the Qt event loop but no window, so the main without a GUI is enough.
QTEST_GUILESS_MAIN(TestConfigureModel)
#include "tst_configure_model.moc"
