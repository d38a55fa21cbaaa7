// The typed messages against the record: each decoder reads exactly the words its message uses,
// each encoder writes exactly those (and its command and kind), so encoding what was decoded
// gives the same record and decoding it again the same struct.
#include "app/messages/AlarmMessages.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"
#include "app/messages/PlaybackMessages.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using H = MODEL_MESSAGE_HEAD;
using IntWord = int32_t H::*;
using PtrWord = quintptr H::*;
using Area = char (H::*)[MODEL_MESSAGE_TEXT_SIZE];

// Checks each message type by sending a record full of distinct values through its Decode and
// Encode and comparing the outcome, field by field, with a record built from a table. The table
// says which words the type uses; a word not listed must come back as zero, so a word read or
// written by mistake shows up as well as one forgotten. Three further tests cover what the table
// cannot: texts too long for their area, a password that shares its area with a flag, and the
// event that answers an open request.
const IntWord kIntWords[] = {&H::seq, &H::result, &H::w16, &H::w20, &H::w24,      &H::w28,
                             &H::w40, &H::w44,    &H::w48, &H::w52, &H::parkedKey};

// What one message type is expected to do with a record. The three lists name the words and areas
// that must survive decoding and encoding; the rest is expected to be zero, except for the
// command, the kind and the constants.
struct Row
{
    const char *name;
    std::function<H(const H &)> reencode; // decode, then encode
    int command;
    int kind;
    int module; // where the hub routes it; -1 for events to the GUI
    std::vector<IntWord> ints;
    std::vector<PtrWord> ptrs;
    std::vector<Area> areas;
    std::vector<std::pair<IntWord, int>> preset;   // set in the source record (a shape's marker)
    std::vector<std::pair<IntWord, int>> constant; // written by the encoder whatever was read
};

// T needs static kCommand, kKind and Decode, and an Encode that returns the record. Command and
// kind are taken from the type itself, so the table cannot catch a wrong number there, except
// where the routing check notices it.
template <class T>
Row Make(const char *name, int module, std::vector<IntWord> ints, std::vector<PtrWord> ptrs = {},
         std::vector<Area> areas = {}, std::vector<std::pair<IntWord, int>> preset = {},
         std::vector<std::pair<IntWord, int>> constant = {})
{
    // Captures nothing; the type is fixed by the template. This is what lets types with no common
    // base stand in one table.
    return Row{name,        [](const H &m) { return T::Decode(m).Encode(); },
               T::kCommand, T::kKind,
               module,      ints,
               ptrs,        areas,
               preset,      constant};
}

const std::vector<Row> &Rows()
{
    // Built once, on first use; the row index passed to the test is the position in this list. To
    // add a message, list each word its Decode reads and its Encode writes back: one too few or
    // one too many fails the row. A type whose words depend on a marker gets one row per shape, as
    // NoticeEvent does: with 7 in w20 it keeps five int words, with NOTICE_SYSTEM_INFO only w20,
    // w44 and the text at a56.
    static const std::vector<Row> rows = {
        // devices
        Make<DeviceDisconnectedNotice>("DeviceDisconnectedNotice", MODULE_HUB, {&H::w40}),
        Make<LoginDeviceRequest>("LoginDeviceRequest", MODULE_LOGIN,
                                 {&H::w16, &H::w40, &H::parkedKey}),
        Make<DeviceAddedNotice>("DeviceAddedNotice", MODULE_LOGIN, {&H::w40}),
        Make<DeviceDeletedNotice>("DeviceDeletedNotice", MODULE_LOGIN, {&H::w40}),
        Make<DeviceModifiedNotice>("DeviceModifiedNotice", MODULE_LOGIN, {&H::w40}),
        Make<LogoutDeviceNotice>("LogoutDeviceNotice", MODULE_LOGIN, {&H::w20, &H::w40, &H::w44}),
        Make<DeviceStateEvent>("DeviceStateEvent", -1, {&H::w40, &H::w44}),
        Make<DeviceInfoChangedEvent>("DeviceInfoChangedEvent", -1, {&H::w40}),
        // live view
        Make<CloseVideoRequest>("CloseVideoRequest", MODULE_REALPLAY,
                                {&H::w16, &H::w20, &H::w24, &H::w28, &H::w40}, {&H::p32, &H::p36}),
        Make<CloseCameraVideoRequest>("CloseCameraVideoRequest", MODULE_REALPLAY,
                                      {&H::w16, &H::w40}),
        Make<CloseDeviceVideosRequest>("CloseDeviceVideosRequest", MODULE_REALPLAY,
                                       {&H::w16, &H::w20, &H::w40, &H::w44}),
        Make<ExchangeDisplayRequest>("ExchangeDisplayRequest", MODULE_REALPLAY,
                                     {&H::w16, &H::w20, &H::w24, &H::w28, &H::w40, &H::w44},
                                     {&H::p32, &H::p36}),
        Make<StartRecordRequest>("StartRecordRequest", MODULE_REALPLAY,
                                 {&H::w16, &H::w20, &H::w40, &H::parkedKey}),
        Make<StartRecordReply>("StartRecordReply", -1,
                               {&H::result, &H::w16, &H::w20, &H::w24, &H::w40, &H::parkedKey}),
        Make<StopRecordRequest>("StopRecordRequest", MODULE_REALPLAY,
                                {&H::w16, &H::w40, &H::parkedKey}),
        Make<SetDecodePasswordRequest>("SetDecodePasswordRequest", MODULE_REALPLAY,
                                       {&H::w16, &H::w20, &H::w24, &H::w40, &H::w48},
                                       {&H::p32, &H::p36}, {&H::a56}),
        Make<OpenVideoRequest>(
            "OpenVideoRequest", MODULE_REALPLAY,
            {&H::w16, &H::w20, &H::w24, &H::w28, &H::w40, &H::w44, &H::w48, &H::w52},
            {&H::p32, &H::p36}, {&H::a56}),
        Make<CapturePictureRequest>("CapturePictureRequest", MODULE_REALPLAY,
                                    {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44}, {}, {&H::a56}),
        Make<OpenSoundRequest>("OpenSoundRequest", MODULE_REALPLAY, {&H::w16, &H::w20, &H::w40}),
        Make<CloseSoundRequest>("CloseSoundRequest", MODULE_REALPLAY, {&H::w16, &H::w20, &H::w40}),
        Make<SetVideoColorRequest>("SetVideoColorRequest", MODULE_REALPLAY,
                                   {&H::seq, &H::w16, &H::w20, &H::w24, &H::w40, &H::parkedKey}),
        Make<GetVideoColorRequest>("GetVideoColorRequest", MODULE_REALPLAY, {&H::w16, &H::w40}),
        Make<SetVolumeRequest>("SetVolumeRequest", MODULE_REALPLAY, {&H::w16, &H::w20, &H::w40}),
        Make<GetVolumeRequest>("GetVolumeRequest", MODULE_REALPLAY, {&H::w16, &H::w40}),
        Make<SetZoomRegionRequest>("SetZoomRegionRequest", MODULE_REALPLAY, {&H::w16, &H::w40},
                                   {&H::p32}, {&H::a56, &H::a312}),
        Make<SetDisplayRangeRequest>("SetDisplayRangeRequest", MODULE_REALPLAY,
                                     {&H::w16, &H::w24, &H::w40}, {&H::p32}, {&H::a56, &H::a312}),
        Make<CloseLostDeviceVideosNotice>("CloseLostDeviceVideosNotice", MODULE_REALPLAY,
                                          {&H::w40}),
        Make<StartTalkRequest>("StartTalkRequest", MODULE_TALK, {&H::w16, &H::w40}),
        Make<StopTalkRequest>("StopTalkRequest", MODULE_TALK, {&H::w40}),
        Make<DeviceLostStopTalkNotice>("DeviceLostStopTalkNotice", MODULE_TALK, {&H::w40}),
        Make<VideoStateEvent>("VideoStateEvent", -1,
                              {&H::w16, &H::w20, &H::w28, &H::w40, &H::w44, &H::w48}),
        Make<VideoLostEvent>("VideoLostEvent", -1, {&H::w20, &H::w40, &H::w44}, {}, {}, {},
                             {{&H::w16, 1}}),
        Make<RecordStoppedEvent>("RecordStoppedEvent", -1,
                                 {&H::w16, &H::w20, &H::w40, &H::w44, &H::w48}, {&H::p32, &H::p36},
                                 {&H::a56, &H::a312}),
        Make<DiskRecycleEvent>("DiskRecycleEvent", -1, {}),
        Make<VolumeEvent>("VolumeEvent", -1, {&H::w16, &H::w20, &H::w40}),
        Make<DecodeErrorEvent>("DecodeErrorEvent", -1, {&H::w16, &H::w40, &H::w44}),
        Make<CaptureDoneEvent>("CaptureDoneEvent", -1,
                               {&H::result, &H::w16, &H::w20, &H::w40, &H::w44}, {}, {&H::a56}),
        Make<VideoColorEvent>("VideoColorEvent", -1,
                              {&H::w16, &H::w20, &H::w24, &H::w28, &H::w40, &H::w44}),
        // configuration
        Make<PtzDirectionRequest>("PtzDirectionRequest", MODULE_CONFIGURE,
                                  {&H::w16, &H::w20, &H::w24, &H::w40, &H::w48}),
        Make<PtzCommandRequest>("PtzCommandRequest", MODULE_CONFIGURE,
                                {&H::w16, &H::w20, &H::w24, &H::w40, &H::w48}),
        Make<PtzControlRequest>("PtzControlRequest", MODULE_CONFIGURE,
                                {&H::w16, &H::w20, &H::w24, &H::w40, &H::w48}),
        Make<GetChannelDecodeInfoRequest>("GetChannelDecodeInfoRequest", MODULE_CONFIGURE,
                                          {&H::w16, &H::w40, &H::parkedKey}),
        Make<PtzGetPresetsRequest>("PtzGetPresetsRequest", MODULE_CONFIGURE,
                                   {&H::w16, &H::w28, &H::w40, &H::parkedKey}),
        Make<PtzGetCruiseRequest>("PtzGetCruiseRequest", MODULE_CONFIGURE,
                                  {&H::w16, &H::w28, &H::w40, &H::parkedKey}),
        Make<PtzAddPointRequest>("PtzAddPointRequest", MODULE_CONFIGURE,
                                 {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44, &H::parkedKey}, {},
                                 {&H::a56}),
        Make<PtzDelPointRequest>("PtzDelPointRequest", MODULE_CONFIGURE,
                                 {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44, &H::parkedKey}, {},
                                 {&H::a56}),
        Make<PtzAddTracePointRequest>(
            "PtzAddTracePointRequest", MODULE_CONFIGURE,
            {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44, &H::w48, &H::w52, &H::parkedKey}),
        Make<PtzDelTracePointRequest>(
            "PtzDelTracePointRequest", MODULE_CONFIGURE,
            {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44, &H::w48, &H::w52, &H::parkedKey}),
        Make<PtzClearTraceRequest>(
            "PtzClearTraceRequest", MODULE_CONFIGURE,
            {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44, &H::w48, &H::w52, &H::parkedKey}),
        Make<RefreshChannelInfoRequest>("RefreshChannelInfoRequest", MODULE_CONFIGURE, {&H::w40}),
        Make<GetDecodeScreenDivRequest>("GetDecodeScreenDivRequest", MODULE_CONFIGURE, {&H::w40}),
        Make<DecodeScreenDivReply>("DecodeScreenDivReply", -1, {&H::w20, &H::w40}),
        Make<SetDecodeScreenDivRequest>("SetDecodeScreenDivRequest", MODULE_CONFIGURE,
                                        {&H::w16, &H::w20, &H::w40}),
        Make<GetDigiChTourRequest>("GetDigiChTourRequest", MODULE_CONFIGURE, {&H::w40, &H::w44},
                                   {&H::p32}),
        Make<SetDigiChTourRequest>("SetDigiChTourRequest", MODULE_CONFIGURE, {&H::w40, &H::w44},
                                   {&H::p32}),
        Make<LinkWallChannelRequest>("LinkWallChannelRequest", MODULE_CONFIGURE,
                                     {&H::w40, &H::w44, &H::w48, &H::w52}),
        Make<GetDevConfigRequest>("GetDevConfigRequest", MODULE_CONFIGURE,
                                  {&H::w16, &H::w20, &H::w40, &H::w44}, {&H::p32, &H::p36}),
        Make<SetDevConfigRequest>("SetDevConfigRequest", MODULE_CONFIGURE,
                                  {&H::w16, &H::w20, &H::w40, &H::w44}, {&H::p32}),
        // The pointer word is written 0 (the model clears it in its reply).
        Make<IoControlRequest>("IoControlRequest", MODULE_CONFIGURE,
                               {&H::w16, &H::w20, &H::w40, &H::w44}),
        Make<SyncDeviceTimeNotice>("SyncDeviceTimeNotice", MODULE_CONFIGURE, {&H::w40}),
        Make<SyncDeviceTimeRequest>("SyncDeviceTimeRequest", MODULE_CONFIGURE, {&H::w40}),
        Make<SearchDevicesNotice>("SearchDevicesNotice", MODULE_CONFIGURE, {}),
        Make<SearchResultEvent>("SearchResultEvent", -1, {&H::result, &H::w16, &H::w20}),
        // playback
        Make<QueryRecordFilesReply>("QueryRecordFilesReply", -1, {&H::w16}),
        Make<StartPlaybackReply>("StartPlaybackReply", -1, {&H::w44}),
        Make<DeviceLostFailDownloadsNotice>("DeviceLostFailDownloadsNotice", MODULE_PLAYBACK,
                                            {&H::w40}),
        // alarms
        Make<DeviceAlarmEvent>("DeviceAlarmEvent", -1,
                               {&H::w16, &H::w20, &H::w24, &H::w40, &H::w44}),
        Make<NoticeEvent>("NoticeEvent alarm", -1, {&H::w16, &H::w20, &H::w40, &H::w44, &H::w48},
                          {}, {}, {{&H::w20, 7}}),
        Make<NoticeEvent>("NoticeEvent system information", -1, {&H::w20, &H::w44}, {}, {&H::a56},
                          {{&H::w20, NOTICE_SYSTEM_INFO}}),
    };
    return rows;
}

// A record with a different value in every word and a short text in both areas.
H Noise()
{
    // Zeroed first, so the bytes behind the short texts are known; the areas are later compared in
    // full.
    H m{};
    // Filler that must not survive: the expected record has the type's own command and kind, so an
    // encoder that failed to set them would be noticed.
    m.command = 9999;
    m.kind = 77;
    // Runs from 1000 for seq to 1010 for parkedKey, with w40 at 1006 and w44 at 1007. As no two
    // are alike, a decoder that took w44 for w40 would give 1007 where 1006 is expected.
    int value = 1000;
    for (IntWord w : kIntWords)
        m.*w = value++;
    // On a 64-bit build both halves are filled, so a pointer squeezed through a 32-bit word on the
    // way would lose its upper half and be noticed.
    m.p32 = quintptr(0x1234567890abcdefULL);
    m.p36 = quintptr(0x0fedcba987654321ULL);
    qstrcpy(m.a56, "area-56");
    qstrcpy(m.a312, "area-312");
    return m;
}

// Compares every field by name; names the first that differs.
QString Difference(const H &a, const H &b)
{
    // An empty result means the records are equal. Returning the text, not a bool, lets QCOMPARE
    // print what differs when a row fails.
    if (a.command != b.command || a.kind != b.kind)
        return QStringLiteral("command or kind");
    // Covers just the words in kIntWords. A word added to the record has to be added to that list
    // too, or it is neither filled by Noise nor compared here.
    for (IntWord w : kIntWords)
        if (a.*w != b.*w)
            return QStringLiteral("an int word: %1 != %2").arg(a.*w).arg(b.*w);
    // The message gives no values for pointers; the row's p32 and p36 entries are the place to
    // look.
    if (a.p32 != b.p32 || a.p36 != b.p36)
        return QStringLiteral("a pointer word");
    // Compares the whole area, not just the text up to its zero, so leftovers that an encoder puts
    // behind the text count as a difference.
    if (std::memcmp(a.a56, b.a56, sizeof a.a56) != 0)
        return QStringLiteral("the area at 56");
    if (std::memcmp(a.a312, b.a312, sizeof a.a312) != 0)
        return QStringLiteral("the area at 312");
    return QString();
}

} // namespace

class TestModelMessages : public QObject
{
    Q_OBJECT

private slots:
    void decoderReadsExactlyItsWords_data();
    void decoderReadsExactlyItsWords();
    void textsAreCutAtWholeCharacters();
    void decodePasswordFlagNeverCutsThePassword_data();
    void decodePasswordFlagNeverCutsThePassword();
    void videoStateAnswersItsOpen();
};

void TestModelMessages::decoderReadsExactlyItsWords_data()
{
    // The row travels as an index, since a plain int needs no registration with Qt's meta-type
    // system, unlike Row.
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < Rows().size(); ++i)
        QTest::newRow(Rows()[i].name) << int(i);
}

void TestModelMessages::decoderReadsExactlyItsWords()
{
    QFETCH(int, row);
    const Row &r = Rows()[size_t(row)];

    // Every word is filled, also those the message does not use; only then can a decoder that
    // reads too much be caught.
    H source = Noise();
    // Overwrites the noise with the shape's marker before decoding. For the alarm row w20 goes
    // from 1003 to 7; left at 1003, the record would not carry the marker this row is about.
    for (const auto &p : r.preset)
        source.*(p.first) = p.second;

    // Starts from zero, which is how a word missing from the row's lists becomes one that must be
    // zero in the result.
    H expected{};
    expected.command = r.command;
    expected.kind = r.kind;
    // Copied from the source after the presets are in, so a marker that is also listed, such as
    // w20 of NoticeEvent, is expected with its preset value.
    for (IntWord w : r.ints)
        expected.*w = source.*w;
    for (PtrWord w : r.ptrs)
        expected.*w = source.*w;
    for (Area a : r.areas)
        std::memcpy(expected.*a, source.*a, MODEL_MESSAGE_TEXT_SIZE);
    // Applied last, so it wins over a copied word. For VideoLostEvent the source has 1002 in w16,
    // but 1 is expected.
    for (const auto &c : r.constant)
        expected.*(c.first) = c.second;

    // Compared with the table first: the check after it shows only that a second pass changes
    // nothing, which an encoder that dropped a word every time would pass too.
    const H once = r.reencode(source);
    QCOMPARE(Difference(once, expected), QString());
    // Decoding what was encoded gives the same struct: encoding it again changes nothing.
    QCOMPARE(Difference(r.reencode(once), once), QString());
    // Events to the GUI have -1 here and no module to be routed to, so the check is skipped for
    // them.
    if (r.module >= 0)
        QCOMPARE(ModuleForCommand(r.command), r.module);
}

void TestModelMessages::textsAreCutAtWholeCharacters()
{
    CaptureDoneEvent ev;
    // 200 characters make 400 bytes, more than the area takes, so Encode has to cut the text.
    ev.path = QString(200, QChar(0x00e9)); // two bytes each in UTF-8
    const H m = ev.Encode();
    // 127 characters of two bytes make 254. A further byte would be the first half of the 128th
    // character and would decode to a replacement sign, so the cut falls before it. The length is
    // bounded by the area, so a missing end zero would not make the test read past it.
    QCOMPARE(qstrnlen(m.a56, sizeof m.a56), size_t(254));
    QCOMPARE(CaptureDoneEvent::Decode(m).path, QString(127, QChar(0x00e9)));

    // Two texts in one record, each expected back in its own field; mixing up the two areas would
    // swap them.
    RecordStoppedEvent stopped;
    stopped.fileName = QStringLiteral("Yard 1 [08].h264");
    stopped.directory = QStringLiteral("/records/Yard");
    const RecordStoppedEvent back = RecordStoppedEvent::Decode(stopped.Encode());
    QCOMPARE(back.fileName, stopped.fileName);
    QCOMPARE(back.directory, stopped.directory);
}

void TestModelMessages::decodePasswordFlagNeverCutsThePassword_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("flagBack");

    // The same password with the flag set and clear shows that the flag read back is the one
    // written and not a fixed value.
    QTest::newRow("short, flag set") << QByteArray("secret") << 1 << 1;
    QTest::newRow("short, flag clear") << QByteArray("secret") << 0 << 0;
    // The longest password in these rows that leaves the flag intact: with its end zero it takes
    // 16 bytes. One byte more and the zero needs a seventeenth.
    QTest::newRow("fifteen bytes, flag set") << QByteArray(15, 'p') << 1 << 1;
    // The password reaches the flag's byte: the password is kept whole, the flag is not carried.
    QTest::newRow("sixteen bytes, flag set") << QByteArray(16, 'p') << 1 << 0;
    // Here the password runs far past the flag's byte. It still has to come back with all its 255
    // bytes.
    QTest::newRow("long, flag set") << QByteArray(255, 'p') << 1 << 0;
}

void TestModelMessages::decodePasswordFlagNeverCutsThePassword()
{
    QFETCH(QByteArray, password);
    QFETCH(int, flag);
    QFETCH(int, flagBack);

    SetDecodePasswordRequest request;
    request.password = password;
    request.secondFlag = flag;
    // Goes through the record and back, as the two share one text area there although they are
    // separate fields in the struct.
    const SetDecodePasswordRequest back = SetDecodePasswordRequest::Decode(request.Encode());
    QCOMPARE(back.password, password);
    // For the long passwords 0 is expected, not whatever the password holds at the flag's place: a
    // decoder that took the letter there for a flag would fail.
    QCOMPARE(back.secondFlag, flagBack);
}

void TestModelMessages::videoStateAnswersItsOpen()
{
    // The four values differ from each other, so fields swapped on the way from request to event
    // would be noticed.
    OpenVideoRequest open;
    open.deviceId = 4;
    open.channel = 3;
    open.openKind = 2;
    open.windowNumber = 7;
    // Built with For and then sent through a record, so both the copying from the request and the
    // event's own encoding are checked. The result is negative, as it must keep its sign in the
    // record.
    const VideoStateEvent ev = VideoStateEvent::Decode(VideoStateEvent::For(open, -14).Encode());
    QCOMPARE(ev.deviceId, 4);
    QCOMPARE(ev.channel, 3);
    QCOMPARE(ev.openKind, 2);
    QCOMPARE(ev.windowNumber, 7);
    QCOMPARE(ev.result, -14);
    // For was called without a serial; an open that failed has no stream to name, and 0 stands for
    // that.
    QCOMPARE(ev.streamSerial, 0);
    // An open that succeeded names the stream the window plays.
    QCOMPARE(VideoStateEvent::Decode(VideoStateEvent::For(open, 0, 41).Encode()).streamSerial, 41);
}

QTEST_GUILESS_MAIN(TestModelMessages)
#include "tst_model_messages.moc"
