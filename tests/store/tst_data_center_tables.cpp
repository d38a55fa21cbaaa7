// The store's runtime tables: channel keys, talk formats, channel names, PTZ preset and cruise
// caches, LAN search results, decoder screen modes, record flags and the factory list.
#include "store/DataCenter.h"

#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// The three numbers are cut to one byte each, so callers have to stay within 0 to 255; 256 would
// come back as preset 0. Starting from a zeroed point and using qstrncpy leaves the name
// terminated even when the text is longer than the field.
PTZ_PRESET_POINT Preset(int number, int speed = 0, int stay = 0, const char *name = "")
{
    PTZ_PRESET_POINT p = {};
    p.presetNo = static_cast<uint8_t>(number);
    p.speed = static_cast<uint8_t>(speed);
    p.stayTime = static_cast<uint8_t>(stay);
    qstrncpy(p.name, name, sizeof p.name);
    return p;
}

// Port 37777 is given to each result built here, and fillDeviceInfoFromSearchIsBounded later
// expects that number in the device record. Fields not set here stay zero, so a test that needs
// them, such as mac or user, fills them itself.
DEVICE_SEARCH_INFO Found(int fac, const char *ip, const char *name)
{
    DEVICE_SEARCH_INFO s = {};
    s.devFac = fac;
    qstrncpy(s.ip, ip, sizeof s.ip);
    qstrncpy(s.name, name, sizeof s.name);
    s.port = 37777;
    return s;
}

// Reduces points to their preset numbers, in order and with repeats kept, so that a whole cruise
// can be compared with a plain list such as {4, 5, 4} in one check.
std::vector<int> PresetNumbers(const std::vector<PTZ_PRESET_POINT> &points)
{
    std::vector<int> out;
    for (const auto &p : points)
        out.push_back(p.presetNo);
    return out;
}

} // namespace

// Qt Test runs the private slots as test cases, apart from init and cleanup, which surround each
// case, and the slots ending in _data, which supply the rows for the case of the same name.
class TestDataCenterTables : public QObject
{
    Q_OBJECT

private:
    // Borrowed from the singleton: taken in init, given back in cleanup, and not to be used
    // between the two. The pointer is not reset after the release.
    CDataCenter *m_store = nullptr;

private slots:
    // Runs before each case and also before each data row. The cases count on finding the tables
    // empty, for example when the first record flag or the first factory is expected to give -1,
    // so nothing may carry over from the case before.
    void init() { m_store = CDataCenter::GetInstance(); }
    void cleanup() { CDataCenter::ReleaseInstance(); }

    void channelKeyPrefixRule();
    void talkFormats();
    void channelNames();
    void channelTablesAndRecordFlagCursor();
    void presetCache();
    void presetListFilledToMaximum();
    void cruiseCache();
    void cruisesFilledToMaximum();
    void deletePtzCruisePoint_data();
    void deletePtzCruisePoint();
    void addSearchDevice_data();
    void addSearchDevice();
    void searchCursorAndUpdates();
    void fillDeviceInfoFromSearchIsBounded();
    void decoderScreenModeNeedsOnline();
    void sdkFactories();
};

void TestDataCenterTables::channelKeyPrefixRule()
{
    // A channel key is the device id, a colon and the channel number in decimal text. The colon is
    // what separates device 1 from device 12.
    QCOMPARE(QByteArray(MakeChannelKey(12, 0).c_str()), QByteArray("12:0"));
    // Picked so that one device id is the beginning of another: 1 starts 10 and 12, and 2 starts
    // 21. Matching on the bare digits instead of "1:" or "2:" would hit the wrong devices in the
    // checks below.
    const char *keys[] = {"1:0", "1:15", "12:0", "10:3", "21:0", "2:4"};
    for (const char *k : keys)
        m_store->SetChannelState(k, CHANNEL_STATE{1, 2, 4, 0});

    // Addresses all known channels of device 2 at once. "2:4" goes from PlayState 1 to 0 and gets
    // OpenReturned 1 from the last argument, while "21:0" must keep its PlayState of 1.
    m_store->SetDeviceChannelStates(2, 0, 0, 0, 1);
    CHANNEL_STATE s;
    QVERIFY(m_store->GetChannelState("2:4", &s));
    QCOMPARE(s.PlayState, 0);
    QCOMPARE(s.OpenReturned, 1);
    QVERIFY(m_store->GetChannelState("21:0", &s));
    QCOMPARE(s.PlayState, 1);
    QVERIFY(!m_store->GetChannelState("2:9", &s)); // no state is made for unknown keys

    // From here device 1 gets an entry in each table that the clearing below is checked against.
    // Without these entries the -1 results afterwards would prove nothing, as a table never filled
    // gives -1 too.
    m_store->SetDeviceState(1, DEVICE_STATE_ONLINE);
    TALK_AUDIO_FORMATS formats = {};
    formats.count = 1;
    m_store->SetTalkAudioFormats(1, &formats);
    CHANNEL_NAME_TABLE names = {};
    m_store->SetChannelNameTable(1, &names);
    m_store->SetChannelRecordFlag("1:0", 1);

    // Drops the state, talk formats, channel names and channel states of device 1 in one call.
    // Channels "12:0" and "10:3" have to survive it, which fails if the key prefix is compared
    // without its colon.
    m_store->ClearDeviceRuntimeData(1);
    QVERIFY(!m_store->GetChannelState("1:0", nullptr));
    QVERIFY(!m_store->GetChannelState("1:15", nullptr));
    QVERIFY(m_store->GetChannelState("12:0", nullptr));
    QVERIFY(m_store->GetChannelState("10:3", nullptr));
    QCOMPARE(m_store->GetDeviceState(1), 0);
    QCOMPARE(m_store->GetTalkAudioFormats(1, &formats), -1);
    QCOMPARE(m_store->GetChannelNameTable(1, &names), -1);
    QCOMPARE(m_store->GetChannelRecordFlag("1:0"), 1); // record flags stay
}

void TestDataCenterTables::talkFormats()
{
    TALK_AUDIO_FORMAT f;
    QCOMPARE(m_store->FindTalkAudioFormat(3, 14, &f), -1);
    TALK_AUDIO_FORMATS formats = {};
    formats.count = 0;
    // Codec 14 sits in slot 0 although the count is 0. The search must go by the count and ignore
    // what lies in the array, so the result stays -1.
    formats.formats[0].codec = 14;
    m_store->SetTalkAudioFormats(3, &formats);
    QCOMPARE(m_store->FindTalkAudioFormat(3, 14, &f), -1); // count 0

    formats.count = 3;
    formats.formats[0] = {10, 8, 8000, 0};
    // Two entries share codec 14 and differ in bits per sample, 16 here and 8 in the next. Getting
    // 16 back shows that the lower index wins.
    formats.formats[1] = {14, 16, 8000, 0};
    formats.formats[2] = {14, 8, 16000, 0};
    m_store->SetTalkAudioFormats(3, &formats);
    QCOMPARE(m_store->FindTalkAudioFormat(3, 14, &f), 0);
    QCOMPARE(f.bitsPerSample, 16); // the first match
    QCOMPARE(m_store->FindTalkAudioFormat(3, 99, &f), 0);
    QCOMPARE(f.codec, 10); // a codec it lacks gives its first format

    // A count from a device beyond the table is not followed past the end.
    formats.count = 100000;
    // Slot 67 is far behind the three formats set above. Getting codec 55 back, and not codec 10
    // from slot 0 as the fallback, shows that an oversized count is cut down to the table and the
    // slots inside it are still searched.
    formats.formats[67] = {55, 1, 1, 1};
    m_store->SetTalkAudioFormats(3, &formats);
    QCOMPARE(m_store->FindTalkAudioFormat(3, 55, &f), 0);
    QCOMPARE(f.codec, 55);
    // A negative count is treated like 0. Slot 0 still holds codec 10, yet neither the match nor
    // the fallback to the first format applies, and the call gives -1.
    formats.count = -4;
    m_store->SetTalkAudioFormats(3, &formats);
    QCOMPARE(m_store->FindTalkAudioFormat(3, 10, &f), -1);
}

void TestDataCenterTables::channelNames()
{
    // A device without a name table gives an empty string, the same answer as an index outside the
    // table, so a caller can't tell the two apart.
    QCOMPARE(m_store->GetChannelName(4, 0), QString());
    CHANNEL_NAME_TABLE names = {};
    qstrncpy(names.entries[0].name, "Einfahrt", sizeof names.entries[0].name);
    // All 128 bytes of the name are used, so reading has to stop at the field size. A plain C
    // string read would run on into whatever follows the entry.
    std::memset(names.entries[31].name, 'z', sizeof names.entries[31].name); // no terminator
    m_store->SetChannelNameTable(4, &names);
    QCOMPARE(m_store->GetChannelName(4, 0), QString("Einfahrt"));
    QCOMPARE(m_store->GetChannelName(4, 31), QString(128, 'z'));
    // Index 31 above is still valid, while 32 and -1 lie just outside on either side. Both must be
    // refused before the array is touched.
    QCOMPARE(m_store->GetChannelName(4, 32), QString());
    QCOMPARE(m_store->GetChannelName(4, -1), QString());
}

void TestDataCenterTables::channelTablesAndRecordFlagCursor()
{
    bool flag = false;
    std::string key;
    QCOMPARE(m_store->GetFirstChannelRecordFlag(&flag, &key), -1);
    // Set in the order 7, 3, 5 and expected back as 3, 5, 7: the walk follows the key order, not
    // the order of insertion. The plus or minus added to each key carries the flag value into the
    // comparison.
    m_store->SetChannelRecordFlag("7:1", 1);
    m_store->SetChannelRecordFlag("3:0", 0);
    m_store->SetChannelRecordFlag("5:2", 1);
    std::vector<std::string> keys;
    for (int r = m_store->GetFirstChannelRecordFlag(&flag, &key); r == 0;
         r = m_store->GetNextChannelRecordFlag(&flag, &key))
        keys.push_back(key + (flag ? "+" : "-"));
    QCOMPARE(keys, (std::vector<std::string>{"3:0-", "5:2+", "7:1+"}));
    QCOMPARE(m_store->GetNextChannelRecordFlag(&flag, &key), -1);
    // An unknown key reads as 0, just like a flag stored as 0. Only the walk shows the difference,
    // as it lists "3:0" although its flag is 0.
    QCOMPARE(m_store->GetChannelRecordFlag("9:9"), 0);

    CHANNEL_PTZ_STATE ptz;
    QCOMPARE(m_store->GetChannelPtzState("7:1", &ptz), -1);
    ptz.FunctionMode = 3;
    ptz.DeviceId = 7;
    QCOMPARE(m_store->SetChannelPtzState("7:1", ptz), 0);
    CHANNEL_PTZ_STATE back;
    QCOMPARE(m_store->GetChannelPtzState("7:1", &back), 0);
    QCOMPARE(back.FunctionMode, 3);

    CHANNEL_DECODE_INFO decode;
    QCOMPARE(m_store->GetChannelDecodeInfo(7, 1, &decode), -1);
    decode.SupportSvac = 1;
    qstrncpy(decode.DecodePassword, "pw", sizeof decode.DecodePassword);
    m_store->SetChannelDecodeInfo(7, 1, decode);
    CHANNEL_DECODE_INFO decodeBack;
    QCOMPARE(m_store->GetChannelDecodeInfo(7, 1, &decodeBack), 0);
    QCOMPARE(decodeBack.SupportSvac, quint8(1));
    QCOMPARE(QByteArray(decodeBack.DecodePassword), QByteArray("pw"));
    // Channel 11 begins with the same digit as the stored channel 1. It must count as a channel of
    // its own and have no entry.
    QCOMPARE(m_store->GetChannelDecodeInfo(7, 11, &decodeBack), -1);
}

void TestDataCenterTables::presetCache()
{
    const std::string key = "5:0";
    QVERIFY(!m_store->HasPtzPresets(key));
    PTZ_PRESET_CONFIG empty = {};
    // Loading a configuration without points still records the key. That lets HasPtzPresets tell a
    // channel known to have no presets from one that was not loaded yet.
    m_store->LoadPtzPresets(key, empty);
    QVERIFY(m_store->HasPtzPresets(key));
    PTZ_PRESET_CONFIG out = {};
    // Both values are markers: 99 has to be replaced by the real count of 0, while 1234 has to
    // survive, since the call fills in only part of the caller's record.
    out.count = 99;
    out.reserved = 1234;
    QVERIFY(m_store->GetPtzPresetList(key, &out));
    QCOMPARE(out.count, 0);
    QCOMPARE(out.reserved, 1234); // left alone
    QVERIFY(!m_store->GetPtzPresetList("5:1", &out));

    PTZ_PRESET_POINT p1 = Preset(1, 5, 10, "Tor"), p2 = Preset(2), p1b = Preset(1, 9, 9, "Tor neu");
    m_store->SetPtzPreset(key, &p1);
    m_store->SetPtzPreset(key, &p2);
    m_store->SetPtzPreset(key, &p1b); // same number: overwritten in place
    QVERIFY(m_store->GetPtzPresetList(key, &out));
    QCOMPARE(out.count, 2);
    QCOMPARE(int(out.points[0].presetNo), 1);
    QCOMPARE(QByteArray(out.points[0].name), QByteArray("Tor neu"));
    QCOMPARE(int(out.points[1].presetNo), 2);

    // Takes over speed and stay time but not the name. Preset 2 was stored with an empty name, and
    // it is still empty after an update that carries "ignored".
    PTZ_PRESET_POINT upd = Preset(2, 33, 44, "ignored");
    m_store->UpdatePtzPreset(key, &upd);
    PTZ_PRESET_POINT found;
    QVERIFY(m_store->FindPtzPreset(key, 2, &found));
    QCOMPARE(int(found.speed), 33);
    QCOMPARE(int(found.stayTime), 44);
    QCOMPARE(QByteArray(found.name), QByteArray());
    // The stored preset 1 now has other values and another name than p1, so the deletion can only
    // succeed by comparing the preset number.
    m_store->DeletePtzPreset(key, &p1);
    QVERIFY(!m_store->FindPtzPreset(key, 1, &found));

    // A load keeps presets that the configuration lacks.
    PTZ_PRESET_CONFIG config = {};
    config.count = 1;
    config.points[0] = Preset(7);
    m_store->LoadPtzPresets(key, config);
    QVERIFY(m_store->FindPtzPreset(key, 2, &found));
    QVERIFY(m_store->FindPtzPreset(key, 7, &found));
}

void TestDataCenterTables::presetListFilledToMaximum()
{
    const std::string key = "6:0";
    // A configuration claiming more points than the record holds is read up to its size.
    auto config = std::make_unique<PTZ_PRESET_CONFIG>();
    *config = {};
    config->count = 5000;
    // Numbers 0 to 255 use each one-byte value once, so the 256 points are all different and none
    // overwrites another. That is also the most the record can return.
    for (int i = 0; i < 256; ++i)
        config->points[i] = Preset(i);
    m_store->LoadPtzPresets(key, *config);
    // Preset numbers are one byte: setting known numbers again overwrites, the list stays full.
    for (int i = 0; i < 40; ++i) {
        PTZ_PRESET_POINT p = Preset(i, 1);
        m_store->SetPtzPreset(key, &p);
    }
    // Guard bytes after the record show whether anything is written past it.
    struct Guarded
    {
        PTZ_PRESET_CONFIG config;
        unsigned char guard[64];
    };
    auto out = std::make_unique<Guarded>();
    // Fills the record as well as the guard, so the count of 256 checked below must have been
    // written by the call and can't be a leftover.
    std::memset(out.get(), 0xA5, sizeof *out);
    QVERIFY(m_store->GetPtzPresetList(key, &out->config));
    QCOMPARE(out->config.count, 256);
    for (unsigned char g : out->guard)
        QCOMPARE(int(g), 0xA5);
    QCOMPARE(int(out->config.points[255].presetNo), 255);
}

void TestDataCenterTables::cruiseCache()
{
    const std::string key = "8:2";
    QVERIFY(!m_store->HasPtzCruises(key));
    auto config = std::make_unique<PTZ_CRUISE_CONFIG>();
    *config = {};
    m_store->LoadPtzCruises(key, config.get());
    QVERIFY(m_store->HasPtzCruises(key)); // an empty table is remembered

    config->count = 2;
    // Cruise 1 visits preset 4 twice, as 4, 5, 4. Repeats within a cruise are legal and have to be
    // kept in order, unlike in the preset list, where a number occurs once.
    config->cruises[0].cruiseNo = 1;
    config->cruises[0].count = 3;
    config->cruises[0].points[0] = Preset(4);
    config->cruises[0].points[1] = Preset(5);
    config->cruises[0].points[2] = Preset(4);
    config->cruises[1].cruiseNo = 2;
    config->cruises[1].count = 1;
    config->cruises[1].points[0] = Preset(5);
    m_store->LoadPtzCruises(key, config.get());

    std::vector<PTZ_PRESET_POINT> points;
    QCOMPARE(m_store->GetPtzCruisePointList(key, 1, &points), 3);
    QCOMPARE(PresetNumbers(points), (std::vector<int>{4, 5, 4}));
    // An unknown cruise number gives 0 points and not an error code such as -1.
    QCOMPARE(m_store->GetPtzCruisePointList(key, 9, &points), 0);

    // Deleting preset 4 from the channel also takes it out of every cruise.
    PTZ_PRESET_POINT four = Preset(4);
    m_store->RemovePresetFromPtzCruises(key, &four);
    PTZ_CRUISE cruise = {};
    cruise.cruiseNo = 77;
    m_store->GetPtzCruisePoints(key, 1, &cruise);
    QCOMPARE(int(cruise.count), 1);
    QCOMPARE(int(cruise.points[0].presetNo), 5);
    QCOMPARE(int(cruise.cruiseNo), 77); // not written

    // Cruise 3 is not in the loaded configuration; adding a point to it creates it.
    PTZ_CRUISE_POINT add;
    add.CruiseNo = 3;
    add.Point = Preset(9);
    m_store->AddPtzCruisePoint(key, &add);
    points.clear();
    QCOMPARE(m_store->GetPtzCruisePointList(key, 3, &points), 1);
    m_store->DeletePtzCruise(key, 3);
    // The list pointer may be null when only the number of points is wanted.
    QCOMPARE(m_store->GetPtzCruisePointList(key, 3, nullptr), 0);
    // Clearing forgets the key itself, so the channel counts as not loaded. Loading an empty
    // table, as at the start of this case, leaves it known instead.
    m_store->ClearPtzCruises(key);
    QVERIFY(!m_store->HasPtzCruises(key));
}

void TestDataCenterTables::cruisesFilledToMaximum()
{
    const std::string key = "8:3";
    auto config = std::make_unique<PTZ_CRUISE_CONFIG>();
    *config = {};
    config->count = 1000; // more than the record holds
    for (int i = 0; i < 32; ++i) {
        config->cruises[i].cruiseNo = static_cast<uint8_t>(i);
        config->cruises[i].count = 255; // more than a cruise holds
        for (int j = 0; j < 64; ++j)
            config->cruises[i].points[j] = Preset(j);
    }
    m_store->LoadPtzCruises(key, config.get());
    // Cruise 31 is the last one filled. Finding it with 64 points shows both limits at work: the
    // 1000 cruises are cut to 32 and the 255 points to 64.
    QCOMPARE(m_store->GetPtzCruisePointList(key, 31, nullptr), 64);
    // The cache may grow beyond what the record holds; the copy stops at 64.
    for (int j = 0; j < 10; ++j) {
        PTZ_CRUISE_POINT p;
        p.CruiseNo = 0;
        p.Point = Preset(100 + j);
        m_store->AddPtzCruisePoint(key, &p);
    }
    // The 64 loaded points plus the 10 added ones. The list call returns them all, whereas
    // GetPtzCruisePoints below has to fit a fixed record and stops at 64.
    QCOMPARE(m_store->GetPtzCruisePointList(key, 0, nullptr), 74);
    struct Guarded
    {
        PTZ_CRUISE cruise;
        unsigned char guard[64];
    };
    auto out = std::make_unique<Guarded>();
    std::memset(out.get(), 0, sizeof out->cruise);
    std::memset(out->guard, 0x5A, sizeof out->guard);
    m_store->GetPtzCruisePoints(key, 0, &out->cruise);
    QCOMPARE(int(out->cruise.count), 64);
    for (unsigned char g : out->guard)
        QCOMPARE(int(g), 0x5A);
}

void TestDataCenterTables::deletePtzCruisePoint_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("position");
    QTest::addColumn<std::vector<int>>("left");
    // Each row starts from the cruise 4, 5, 6, 5. With position -1 the number decides, and only
    // the first match goes: deleting 5 leaves 4, 6, 5.
    QTest::newRow("by number") << 5 << -1 << std::vector<int>{4, 6, 5};
    QTest::newRow("by position, matching") << 6 << 2 << std::vector<int>{4, 5, 5};
    // A valid position outranks the number. Preset 9 is not in the cruise, yet the point at index
    // 1 is removed.
    QTest::newRow("by position, other number") << 9 << 1 << std::vector<int>{4, 6, 5};
    // Preset 4 is in the cruise, but a position past the end does not fall back to searching by
    // number, so nothing is removed.
    QTest::newRow("position past the end") << 4 << 10 << std::vector<int>{4, 5, 6, 5};
    QTest::newRow("number not there") << 8 << -1 << std::vector<int>{4, 5, 6, 5};
}

void TestDataCenterTables::deletePtzCruisePoint()
{
    QFETCH(int, preset);
    QFETCH(int, position);
    QFETCH(std::vector<int>, left);
    const std::string key = "9:0";
    for (int n : {4, 5, 6, 5}) {
        PTZ_CRUISE_POINT p;
        p.CruiseNo = 1;
        p.Point = Preset(n);
        m_store->AddPtzCruisePoint(key, &p);
    }
    PTZ_CRUISE_POINT del;
    del.CruiseNo = 1;
    del.Point = Preset(preset);
    m_store->DeletePtzCruisePoint(key, &del, position);
    del.CruiseNo = 2; // a cruise that does not exist: nothing happens
    m_store->DeletePtzCruisePoint(key, &del, 0);
    std::vector<PTZ_PRESET_POINT> points;
    m_store->GetPtzCruisePointList(key, 1, &points);
    QCOMPARE(PresetNumbers(points), left);
}

void TestDataCenterTables::addSearchDevice_data()
{
    QTest::addColumn<int>("firstFac");
    QTest::addColumn<int>("secondFac");
    QTest::addColumn<int>("countFirst");
    QTest::addColumn<int>("countSecond");
    QTest::addColumn<QByteArray>("storedName");
    // Both results carry the same IP address; the first is "first", the second "second".
    QTest::newRow("factory 1 after another factory is dropped")
        << 2 << 1 << 1 << 0 << QByteArray("first");
    QTest::newRow("factory 1 twice is dropped") << 1 << 1 << 1 << 1 << QByteArray("first");
    QTest::newRow("factory 2 repeated replaces") << 2 << 2 << 1 << 1 << QByteArray("second");
    // A repeated result is handled by factory: for 2 the newer one takes the place of the older,
    // for 0 and 1 the older one stays. In each case the address is listed once for that factory.
    QTest::newRow("factory 0 repeated keeps") << 0 << 0 << 1 << 1 << QByteArray("first");
    // The order of arrival matters. Factory 1 is dropped when another factory already holds the
    // address, but factory 2 arriving after factory 1 is added, so both lists then have one entry.
    QTest::newRow("factory 2 after factory 1 is added") << 1 << 2 << 1 << 1 << QByteArray("first");
}

void TestDataCenterTables::addSearchDevice()
{
    QFETCH(int, firstFac);
    QFETCH(int, secondFac);
    QFETCH(int, countFirst);
    QFETCH(int, countSecond);
    QFETCH(QByteArray, storedName);
    m_store->AddSearchDevice(Found(firstFac, "192.168.1.10", "first"));
    m_store->AddSearchDevice(Found(secondFac, "192.168.1.10", "second"));
    // Counts by walking one factory's list. The first call sets the store's cursor anew, so
    // counting one factory after the other works without a reset.
    auto count = [&](int fac) {
        int n = 0;
        DEVICE_SEARCH_INFO s;
        for (int r = m_store->GetFirstSearchDevice(&s, fac); r == 0;
             r = m_store->GetNextSearchDevice(&s, fac))
            ++n;
        return n;
    };
    QCOMPARE(count(firstFac), countFirst);
    if (secondFac != firstFac)
        QCOMPARE(count(secondFac), countSecond);
    DEVICE_SEARCH_INFO byIp = {};
    // The record is both question and answer: its ip field names the device to look for, and a hit
    // fills in the rest.
    qstrncpy(byIp.ip, "192.168.1.10", sizeof byIp.ip);
    QCOMPARE(m_store->GetSearchDeviceByIp(&byIp), 0);
    if (firstFac == secondFac)
        QCOMPARE(QByteArray(byIp.name), storedName);
    m_store->ClearSearchDevices();
    QCOMPARE(m_store->GetSearchDeviceByIp(&byIp), -1);
}

void TestDataCenterTables::searchCursorAndUpdates()
{
    DEVICE_SEARCH_INFO s;
    QCOMPARE(m_store->GetFirstSearchDevice(&s, 2), -1);
    m_store->AddSearchDevice(Found(2, "10.0.0.1", "a"));
    m_store->AddSearchDevice(Found(2, "10.0.0.2", "b"));
    m_store->AddSearchDevice(Found(3, "10.0.0.3", "c"));
    QCOMPARE(m_store->GetFirstSearchDevice(&s, 2), 0);
    QCOMPARE(QByteArray(s.name), QByteArray("a"));
    QCOMPARE(m_store->GetNextSearchDevice(&s, 3), -1); // the cursor is in another list
    QCOMPARE(m_store->GetFirstSearchDevice(&s, 2), 0);
    QCOMPARE(m_store->GetNextSearchDevice(&s, 2), 0);
    QCOMPARE(QByteArray(s.name), QByteArray("b"));
    QCOMPARE(m_store->GetNextSearchDevice(&s, 2), -1);

    Zelm_NET_CONFIGURE net = {};
    qstrncpy(net.ip, "192.168.1.20", sizeof net.ip);
    net.port = 8000;
    QCOMPARE(m_store->UpdateSearchDeviceNetInfo("10.0.0.2", net), 0);
    QCOMPARE(m_store->UpdateSearchDeviceNetInfo("10.0.0.2", net), -1);
    DEVICE_SEARCH_INFO byIp = {};
    qstrncpy(byIp.ip, "192.168.1.20", sizeof byIp.ip);
    QCOMPARE(m_store->GetSearchDeviceByIp(&byIp), 0);
    QCOMPARE(QByteArray(byIp.name), QByteArray("b"));
    QCOMPARE(byIp.port, 8000);
    QCOMPARE(byIp.netConfig.port, 8000);
    // The address text is also split into its four numbers for netConfig, so text and numeric form
    // stay in step.
    QCOMPARE(std::vector<int>(byIp.netConfig.ip, byIp.netConfig.ip + 4),
             (std::vector<int>{192, 168, 1, 20}));

    // A new address text that fills the whole field without a terminator is read up to it.
    std::memset(net.ip, '1', sizeof net.ip);
    QCOMPARE(m_store->UpdateSearchDeviceNetInfo("10.0.0.1", net), 0);
    DEVICE_SEARCH_INFO longIp = {};
    std::memset(longIp.ip, '1', 20);
    QCOMPARE(m_store->GetSearchDeviceByIp(&longIp), 0);
    QCOMPARE(QByteArray(longIp.name), QByteArray("a"));

    Zelm_CONFIG_NET_COMMON common = {};
    common.ip[0] = 172;
    common.ip[1] = 16;
    common.ip[2] = 0;
    common.ip[3] = 9;
    common.port = 9000;
    QCOMPARE(m_store->UpdateSearchDeviceNetConfig("10.0.0.3", &common), 0);
    DEVICE_SEARCH_INFO c = {};
    qstrncpy(c.ip, "172.16.0.9", sizeof c.ip);
    QCOMPARE(m_store->GetSearchDeviceByIp(&c), 0);
    QCOMPARE(c.netConfig.port, 9000);
    QCOMPARE(m_store->UpdateSearchDeviceNetConfig("10.0.0.3", &common), -1);
}

void TestDataCenterTables::fillDeviceInfoFromSearchIsBounded()
{
    DEVICE_SEARCH_INFO s = Found(3, "10.1.2.3", "");
    std::memset(s.name, 'N', sizeof s.name); // 64 bytes, no terminator
    std::memset(s.mac, 'M', sizeof s.mac);   // 40 bytes, no terminator
    std::memset(s.user, 'U', sizeof s.user);
    std::memset(s.password, 'P', sizeof s.password);
    s.devType = 4;
    m_store->AddSearchDevice(s);

    DEVICE_INFO d;
    qstrncpy(d.Adress, "10.9.9.9", sizeof d.Adress);
    QCOMPARE(m_store->FillDeviceInfoFromSearch(&d), -1);
    QCOMPARE(QByteArray(d.Adress), QByteArray("10.9.9.9"));
    qstrncpy(d.Adress, "10.1.2.3", sizeof d.Adress);
    // A marker for a field that search results don't supply. Filling in the device must leave it
    // at 5 instead of resetting the whole record.
    d.LoginHandle = 5;
    QCOMPARE(m_store->FillDeviceInfoFromSearch(&d), 0);
    // One byte less than the source field in each case, 63 of 64 and 39 of 40, because the last
    // byte of the copy is kept for the terminator.
    QCOMPARE(QByteArray(d.DevName), QByteArray(63, 'N'));
    QCOMPARE(QByteArray(d.MAC), QByteArray(39, 'M'));
    QCOMPARE(QByteArray(d.UserName), QByteArray(63, 'U'));
    QCOMPARE(QByteArray(d.PassWord), QByteArray(63, 'P'));
    QCOMPARE(d.Port, 37777);
    QCOMPARE(d.DevFac, 3);
    QCOMPARE(d.DevType, 4);
    QCOMPARE(d.LoginHandle, 5);
}

void TestDataCenterTables::decoderScreenModeNeedsOnline()
{
    QCOMPARE(m_store->GetDecoderScreenMode(30), 0);
    m_store->SetDecoderScreenMode(30, 4);
    // The mode is stored while the device is offline but reads as 0. It becomes visible as 4 once
    // the device is online, without being set again, and is hidden again during a reconnect.
    QCOMPARE(m_store->GetDecoderScreenMode(30), 0);
    m_store->SetDeviceState(30, DEVICE_STATE_ONLINE);
    QCOMPARE(m_store->GetDecoderScreenMode(30), 4);
    m_store->SetDeviceState(30, DEVICE_STATE_RECONNECT);
    QCOMPARE(m_store->GetDecoderScreenMode(30), 0);
}

void TestDataCenterTables::sdkFactories()
{
    SDK_FAC_INFO f;
    QCOMPARE(m_store->GetFirstSdkFactory(&f), -1);
    // Entered as 7, 2, 5 and walked as 2, 5, 7, since the factories are kept in order of their
    // number.
    for (int fac : {7, 2, 5}) {
        SDK_FAC_INFO info;
        info.Available = 1;
        info.fac = fac;
        qstrncpy(info.Info, QByteArray::number(fac).constData(), sizeof info.Info);
        m_store->SetSdkFactory(fac, info);
    }
    SDK_FAC_INFO replaced;
    replaced.fac = 5;
    qstrncpy(replaced.Info, "five", sizeof replaced.Info);
    // Setting a factory again replaces its entry. The walk below still finds three factories, and
    // number 5 now carries the text "five".
    m_store->SetSdkFactory(5, replaced);
    std::vector<int> order;
    for (int r = m_store->GetFirstSdkFactory(&f); r == 0; r = m_store->GetNextSdkFactory(&f))
        order.push_back(f.fac);
    QCOMPARE(order, (std::vector<int>{2, 5, 7}));
    QCOMPARE(m_store->GetNextSdkFactory(&f), -1);
    QCOMPARE(m_store->GetSdkFactory(5, &f), 0);
    QCOMPARE(QByteArray(f.Info), QByteArray("five"));
    QCOMPARE(m_store->GetSdkFactory(3, &f), -1);
}

// Creates a QCoreApplication only, so the cases run without a display.
QTEST_GUILESS_MAIN(TestDataCenterTables)
#include "tst_data_center_tables.moc"
