// The alarm-linkage store: alarmlink.xml round trips in the file's order, reads that stop at a
// missing attribute, numbers as the file holds them, policies and their action walk, deep copies.
#include "store/AlarmLinkConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Prepoint and stayTime follow from the channel, so an action built for one channel differs from
// its neighbours in several fields. Channel 3 gives Prepoint 103 and stayTime 33, the numbers
// fileLayout looks for in the saved text; a change to these formulas must be made there too.
ALARM_LINK_ACTION Action(uint32_t dev, int16_t channel, int16_t window, uint32_t decoder = 0,
                         int16_t decoderChannel = 0)
{
    ALARM_LINK_ACTION a;
    a.DevID = dev;
    a.Channel = channel;
    a.window = window;
    a.Prepoint = static_cast<int16_t>(channel + 100);
    a.stayTime = 30 + channel;
    a.Decoder = decoder;
    a.DecoderChanner = decoderChannel;
    return a;
}

// A file that cannot be opened reads as an empty array, so the tests check the result of SaveFile
// before they compare contents.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops what an earlier write left in the file. The QFile closes when the function
// returns, which flushes the bytes, so a LoadFile that follows finds the whole text.
bool Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Collects the actions in walk order through the policy's own cursor. The cursor is moved by this:
// a walk the caller had begun is lost, and afterwards the policy stands at the end of its list.
QList<ALARM_LINK_ACTION> Actions(CAlarmLinkPolicy *policy)
{
    QList<ALARM_LINK_ACTION> list;
    ALARM_LINK_ACTION a;
    // 0 means that an action was copied into a. Any other result ends the loop, so a policy
    // without actions gives an empty list.
    for (int r = policy->GetFirstAction(&a); r == 0; r = policy->GetNextAction(&a))
        list << a;
    return list;
}

// Compares field by field, which leaves padding bytes out of the result. A field added to the
// action has to be added here as well, or a round trip that loses it goes unnoticed.
bool SameAction(const ALARM_LINK_ACTION &a, const ALARM_LINK_ACTION &b)
{
    return a.DevID == b.DevID && a.Channel == b.Channel && a.Prepoint == b.Prepoint &&
           a.window == b.window && a.stayTime == b.stayTime && a.Decoder == b.Decoder &&
           a.DecoderChanner == b.DecoderChanner;
}

// A store with sources of devices 10 and 2, one without policies, a policy without actions and
// two alarm sets.
std::unique_ptr<CAlarmLinkConfig> SampleStore()
{
    auto store = std::make_unique<CAlarmLinkConfig>();
    // The sources go in as 2, 10, 5, which is neither numeric order nor the order of the saved
    // file, so the order tests cannot pass just by repeating the order of insertion.
    CAlarmLinkEntry *two = store->AddEntry(2, 0, 0);
    CAlarmLinkPolicy *motion = two->AddPolicy(ALARM_LINK_MOTION);
    motion->AlarmRecord = 1;
    motion->TimeBefore = 5;
    // A negative time shows that the sign survives saving and loading.
    motion->TimeAfter = -7;
    motion->Emap = 1;
    motion->Capture = 1;
    motion->Sound = 1;
    // Both ids are above 2147483647, the largest signed 32-bit value, so a writer or reader that
    // went through a signed int would change them.
    motion->AddAction(Action(4000000000u, 3, 2, 3000000000u, 1));
    motion->AddAction(Action(2, 1, 0));
    // Nothing is set on this policy, so it carries the constructor's values; fileLayout expects
    // them in the file as TimeBefore 10 and TimeAfter 60.
    two->AddPolicy(ALARM_LINK_SHELTER); // no actions
    CAlarmLinkEntry *ten = store->AddEntry(10, 0, 0);
    ten->AddPolicy(ALARM_LINK_LOST)->AddAction(Action(10, 5, 8));
    ten->AddPolicy(ALARM_LINK_SENSOR)->AddAction(Action(11, 0, 1));
    store->AddEntry(5, 3, 1); // no policies
    ALARM_SET_ITEM *set = store->AddAlarmSet(ALARM_LINK_MOTION);
    set->Enable = 1;
    set->Sound = 1;
    set->Capture = 0;
    // The path holds a character outside ASCII and quotation marks, so it tests both the encoding
    // and the escaping inside an attribute. qstrncpy ends the text with a null even when it has to
    // cut it.
    qstrncpy(set->SoundPath, "/snd/alarm ä \"x\".wav", sizeof set->SoundPath);
    // Only Capture is set here; the other fields must come out as 0 and an empty path.
    store->AddAlarmSet(ALARM_LINK_SENSOR)->Capture = 1;
    return store;
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no fields: each test builds its own stores and files, so
// the order of the tests does not matter.
class TestAlarmLink : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsOrderAndValues();
    void fileLayout();
    void readStops_data();
    void readStops();
    void fileErrorsLeaveStoreUntouched();
    void numbers_data();
    void numbers();
    void duplicateSourceReplacesFirst();
    void policyActions();
    void windowAndDecoderUse();
    void entryWalkSurvivesRemoval();
    void copiesShareNothing();
};

void TestAlarmLink::roundTripKeepsOrderAndValues()
{
    QTemporaryDir dir;
    // The UTF-8 bytes are kept in a named variable because constData points into them and the path
    // is used again further down.
    const QByteArray path = dir.filePath("alarmlink.xml").toUtf8();
    auto store = SampleStore();
    QCOMPARE(store->SaveFile(path.constData()), 0);

    CAlarmLinkConfig loaded;
    QCOMPARE(loaded.LoadFile(path.constData()), 0);
    QCOMPARE(loaded.EntryCount(), 3);
    // Keys compare as text: 10:0:0 < 2:0:0 < 5:3:1.
    CAlarmLinkEntry *e = loaded.GetFirstEntry();
    QVERIFY(e);
    QCOMPARE(e->GetDevID(), 10u);
    QCOMPARE(loaded.GetNextEntry()->GetDevID(), 2u);
    e = loaded.GetNextEntry();
    QCOMPARE(e->GetDevID(), 5u);
    QCOMPARE(e->GetChannel(), int16_t(3));
    QCOMPARE(e->GetChannelType(), int16_t(1));
    // A source without policies is still a source and comes back from the file.
    QCOMPARE(e->PolicyCount(), 0);
    QVERIFY(!loaded.GetNextEntry());

    CAlarmLinkEntry *two = loaded.FindEntry(2, 0, 0);
    QVERIFY(two);
    CAlarmLinkPolicy *motion = two->GetPolicy(ALARM_LINK_MOTION);
    QVERIFY(motion);
    QCOMPARE(motion->AlarmRecord, int16_t(1));
    QCOMPARE(motion->TimeBefore, int16_t(5));
    QCOMPARE(motion->TimeAfter, int16_t(-7));
    QCOMPARE(motion->Emap, int16_t(1));
    QCOMPARE(motion->Capture, int16_t(1));
    QCOMPARE(motion->Sound, int16_t(1));
    // Actions keep the order in which they were added, so they can be checked by index.
    const QList<ALARM_LINK_ACTION> actions = Actions(motion);
    QCOMPARE(actions.size(), 2);
    QVERIFY(SameAction(actions[0], Action(4000000000u, 3, 2, 3000000000u, 1)));
    QVERIFY(SameAction(actions[1], Action(2, 1, 0)));
    // The file holds this policy as an element without children. It must load as an existing but
    // empty policy, which is not the same as the missing policy checked below.
    CAlarmLinkPolicy *shelter = two->GetPolicy(ALARM_LINK_SHELTER);
    QVERIFY(shelter && shelter->IsEmpty());
    ALARM_LINK_ACTION none;
    QCOMPARE(shelter->GetFirstAction(&none), -1);
    QVERIFY(!two->HasPolicy(ALARM_LINK_LOST));

    ALARM_SET_ITEM *set = loaded.GetAlarmSet(ALARM_LINK_MOTION);
    QVERIFY(set);
    QCOMPARE(set->Enable, int16_t(1));
    QCOMPARE(set->Sound, int16_t(1));
    // Building a QByteArray from the field stops at the null, so bytes behind the end of the path
    // do not take part in the comparison.
    QCOMPARE(QByteArray(set->SoundPath), QByteArray("/snd/alarm ä \"x\".wav"));
    QCOMPARE(loaded.GetAlarmSet(ALARM_LINK_SENSOR)->Capture, int16_t(1));
    QVERIFY(!loaded.GetAlarmSet(ALARM_LINK_LOST));

    // Saving what was loaded gives the same file.
    const QByteArray again = dir.filePath("again.xml").toUtf8();
    QCOMPARE(loaded.SaveFile(again.constData()), 0);
    // Equal bytes cover what the checks above do not name one by one, and show that the order
    // stays the same over repeated saves.
    QCOMPARE(ReadAll(QString::fromUtf8(again)), ReadAll(QString::fromUtf8(path)));
}

// Pins the text of the file itself. A round trip alone would still pass if writer and reader
// changed a name together, but files written earlier would then no longer load.
void TestAlarmLink::fileLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("alarmlink.xml");
    auto store = SampleStore();
    // Types the file does not know stay in memory only.
    store->FindEntry(10, 0, 0)->AddPolicy(4);
    store->AddAlarmSet(6);
    QCOMPARE(store->SaveFile(path.toUtf8().constData()), 0);
    const QByteArray xml = ReadAll(path);
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
    QVERIFY(!xml.contains("standalone"));
    // Sources in key order; types in the order motion, video lost, alarm input, tamper.
    const int ten = xml.indexOf("<AlarmDevice DevID=\"10\" Channel=\"0\" ChannelType=\"0\">");
    const int two = xml.indexOf("<AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\">");
    const int five = xml.indexOf("<AlarmDevice DevID=\"5\" Channel=\"3\" ChannelType=\"1\" />");
    // indexOf gives -1 for text that is not found. With ten above 0 and the others each greater
    // than the one before, this line proves both presence and order.
    QVERIFY(ten > 0 && ten < two && two < five);
    QVERIFY(xml.indexOf("<VideoLost", ten) < xml.indexOf("<AlarmSensor", ten));
    QVERIFY(xml.indexOf("<MotionDetecet", two) < xml.indexOf("<VideoShelter", two));
    // The element and attribute names are part of the file format, odd spellings included.
    // Correcting one in the store changes the format.
    QVERIFY(xml.contains("<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"5\" TimeAfter=\"-7\" "
                         "Emap=\"1\" Capture=\"1\" Sound=\"1\">"));
    // The expected numbers come from Action(4000000000, 3, 2, 3000000000, 1): Prepoint is 3 + 100
    // = 103 and stayTime is 30 + 3 = 33.
    QVERIFY(xml.contains(
        "<Policy DevID=\"4000000000\" Channel=\"3\" window=\"2\" Prepoint=\"103\" stayTime=\"33\" "
        "Decoder=\"3000000000\" DecoderChanner=\"1\" />"));
    QVERIFY(xml.contains("<VideoShelter AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" "
                         "Emap=\"0\" Capture=\"0\" Sound=\"0\" />"));
    // The searches below start here because the same element names also occur under AlarmDevice.
    const int sets = xml.indexOf("<AlarmSet>");
    QVERIFY(sets > 0);
    QVERIFY(
        xml.indexOf("<MotionDetecet Enable=\"1\" Sound=\"1\" Capture=\"0\" SoundPath=", sets) <
        xml.indexOf("<AlarmSensor Enable=\"0\" Sound=\"0\" Capture=\"1\" SoundPath=\"\" />", sets));
    // Source 2 has two actions in its motion policy, and source 10 has one in each of its two
    // policies: four in all.
    QCOMPARE(xml.count("<Policy"), 4);
    QCOMPARE(xml.count("AlarmRecord="), 4); // not the policy of type 4
}

// Each row gives a file, the result of LoadFile and what the store must hold afterwards. A stopped
// load is not rolled back, so the rows differ in how much was stored before the stop.
void TestAlarmLink::readStops_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("actionsOfLastPolicy"); // -1: no policy expected
    QTest::addColumn<bool>("motionSetLeft");

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
    // A complete source that stands first in the files, so that every row whose root is accepted
    // has something that must survive a later stop.
    const QByteArray firstDevice = "<AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\">"
                                   "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"1\" "
                                   "TimeAfter=\"2\" Emap=\"0\" Capture=\"0\" Sound=\"0\">"
                                   "<Policy DevID=\"1\" Channel=\"0\" window=\"0\" Prepoint=\"0\" "
                                   "stayTime=\"5\" Decoder=\"0\" DecoderChanner=\"0\"/>"
                                   "</MotionDetecet></AlarmDevice>";
    // Reading stops at the second action of source 2. The first action stays, so the policy has 1
    // action and the store 2 sources; source 3 and the alarm sets come later in the file and are
    // never reached.
    QTest::newRow("policy without stayTime")
        << head + "<AlarmLink>" + firstDevice +
               "<AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\">"
               "<VideoLost AlarmRecord=\"0\" TimeBefore=\"1\" TimeAfter=\"2\" Emap=\"0\" "
               "Capture=\"0\" Sound=\"0\">"
               "<Policy DevID=\"7\" Channel=\"1\" window=\"0\" Prepoint=\"0\" stayTime=\"5\" "
               "Decoder=\"0\" DecoderChanner=\"0\"/>"
               "<Policy DevID=\"7\" Channel=\"2\" window=\"0\" Prepoint=\"0\" Decoder=\"0\" "
               "DecoderChanner=\"0\"/>"
               "</VideoLost></AlarmDevice>"
               "<AlarmDevice DevID=\"3\" Channel=\"0\" ChannelType=\"0\"/>"
               "<AlarmSet><MotionDetecet Enable=\"1\" Sound=\"1\" "
               "Capture=\"1\"/></AlarmSet></AlarmLink>"
        << -401 << 2 << 1 << false;
    // The policy is already in the store when the missing Sound stops the load, so it is found
    // with 0 actions.
    QTest::newRow("type element without Sound")
        << head + "<AlarmLink>" + firstDevice +
               "<AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\">"
               "<VideoLost AlarmRecord=\"0\" TimeBefore=\"1\" TimeAfter=\"2\" Emap=\"0\" "
               "Capture=\"0\"/></AlarmDevice></AlarmLink>"
        << -401 << 2 << 0 << false;
    // A source needs its three key attributes before it can be stored. Without ChannelType source
    // 2 is not added, and only source 1 remains.
    QTest::newRow("source without ChannelType")
        << head + "<AlarmLink>" + firstDevice +
               "<AlarmDevice DevID=\"2\" Channel=\"0\"/></AlarmLink>"
        << -401 << 1 << -1 << false;
    // The set is created before its attributes are read. It therefore remains after the stop, with
    // nothing taken over from the element, not even the Sound that is present.
    QTest::newRow("alarm set without Enable")
        << head + "<AlarmLink>" + firstDevice +
               "<AlarmSet><MotionDetecet Sound=\"1\" Capture=\"1\"/></AlarmSet></AlarmLink>"
        << -401 << 1 << -1 << true;
    // The text is well-formed, so the store has already been emptied when the wrong root is
    // refused: 0 sources remain. A file that cannot be parsed leaves the store as it was, see
    // fileErrorsLeaveStoreUntouched.
    QTest::newRow("root is not AlarmLink")
        << head + "<Alarms>" + firstDevice + "</Alarms>" << -201 << 0 << -1 << false;
    // Elements and attributes that the reader does not know are passed over without an error:
    // source 2 is stored although it has an extra attribute, and its unknown child adds no policy.
    QTest::newRow("unknown children ignored")
        << head + "<AlarmLink><Other/>" + firstDevice +
               "<AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\" "
               "Extra=\"1\"><Fire/></AlarmDevice></AlarmLink>"
        << 0 << 2 << -1 << false;
}

void TestAlarmLink::readStops()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(int, entries);
    QFETCH(int, actionsOfLastPolicy);
    QFETCH(bool, motionSetLeft);

    QTemporaryDir dir;
    const QString path = dir.filePath("alarmlink.xml");
    QVERIFY(Write(path, body));
    CAlarmLinkConfig store;
    store.AddEntry(99, 0, 0); // emptied by the load
    QCOMPARE(store.LoadFile(path.toUtf8().constData()), result);
    QCOMPARE(store.EntryCount(), entries);
    QVERIFY(!store.HasEntry(99, 0, 0));
    // The row with the wrong root leaves no source, so there is nothing to look up.
    if (entries >= 1) {
        // What was read before the stop stays.
        CAlarmLinkPolicy *first = store.FindEntry(1, 0, 0)->GetPolicy(ALARM_LINK_MOTION);
        QVERIFY(first);
        QCOMPARE(first->ActionCount(), 1);
    }
    // With -1 the lookup is skipped. Some of those rows do not store source 2 at all, and there
    // would be no entry to ask for a policy.
    if (actionsOfLastPolicy >= 0) {
        // The policy being read when the attribute was missing stays too.
        CAlarmLinkPolicy *lost = store.FindEntry(2, 0, 0)->GetPolicy(ALARM_LINK_LOST);
        QVERIFY(lost);
        QCOMPARE(lost->ActionCount(), actionsOfLastPolicy);
    }
    ALARM_SET_ITEM *set = store.GetAlarmSet(ALARM_LINK_MOTION);
    QCOMPARE(set != nullptr, motionSetLeft);
    if (set) {
        // The file says Sound="1" for this set, but the missing Enable stops the reading first, so
        // the fields still have their initial values.
        QCOMPARE(set->Enable, int16_t(0));
        QCOMPARE(set->Sound, int16_t(0));
        QCOMPARE(set->SoundPath[0], '\0');
    }
}

// The three kinds of load failure here happen before the store is emptied: no path, a file that
// cannot be opened and text that is not well-formed. The count of 3 at the end shows that the
// sample is still there.
void TestAlarmLink::fileErrorsLeaveStoreUntouched()
{
    QTemporaryDir dir;
    auto store = SampleStore();
    QCOMPARE(store->LoadFile(nullptr), -101);
    QCOMPARE(store->SaveFile(nullptr), -101);
    QCOMPARE(store->LoadFile(dir.filePath("missing.xml").toUtf8().constData()), -102);
    // The text breaks off inside a tag. This gives the same result as a missing file, so a caller
    // cannot tell the two apart by the number.
    QVERIFY(Write(dir.filePath("broken.xml"), "<AlarmLink><AlarmDevice"));
    QCOMPARE(store->LoadFile(dir.filePath("broken.xml").toUtf8().constData()), -102);
    QVERIFY(QDir(dir.path()).mkdir("folder.xml"));
    QCOMPARE(store->LoadFile(dir.filePath("folder.xml").toUtf8().constData()), -102); // a folder
    QCOMPARE(store->EntryCount(), 3);

    // A failed save leaves the previous file as it was.
    const QString path = dir.filePath("alarmlink.xml");
    QVERIFY(Write(path, "old"));
    QCOMPARE(store->SaveFile(dir.filePath("no/such/folder/alarmlink.xml").toUtf8().constData()),
             -102);
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QCOMPARE(store->SaveFile(path.toUtf8().constData()), 0);
    // The name of the temporary file begins with a dot, so QDir lists it only when Hidden is
    // given.
    QCOMPARE(QDir(dir.path()).entryList({".alarmlink.xml.*"}, QDir::Files | QDir::Hidden),
             QStringList()); // no temporary left
}

// One text is read into two widths. asInt16 is what remains in the signed 16-bit channel, asUInt32
// what remains in the unsigned 32-bit device id.
void TestAlarmLink::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("asInt16");
    QTest::addColumn<uint>("asUInt32");
    QTest::newRow("no digits") << QByteArray("abc") << 0 << 0u;
    // 70000 does not fit into 16 bits: 70000 - 65536 = 4464. The value wraps and is not limited to
    // 32767.
    QTest::newRow("low 16 bits") << QByteArray("70000") << 4464 << 70000u;
    // Leading blanks are skipped and reading ends at the first character that is no digit. As an
    // unsigned value -5 becomes 4294967296 - 5 = 4294967291.
    QTest::newRow("blanks sign tail") << QByteArray("  -5x") << -5 << 4294967291u;
    QTest::newRow("plus") << QByteArray("+12") << 12 << 12u;
    // All 32 bits are set, so the low 16 bits read as a signed number give -1.
    QTest::newRow("large unsigned") << QByteArray("4294967295") << -1 << 4294967295u;
}

void TestAlarmLink::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, asInt16);
    QFETCH(uint, asUInt32);
    QTemporaryDir dir;
    const QString path = dir.filePath("alarmlink.xml");
    QVERIFY(Write(path, "<AlarmLink><AlarmDevice DevID=\"" + text + "\" Channel=\"" + text +
                            "\" ChannelType=\"0\"/></AlarmLink>"));
    CAlarmLinkConfig store;
    QCOMPARE(store.LoadFile(path.toUtf8().constData()), 0);
    // The entry is fetched by position, not by key, because the numbers that make up the key are
    // what is being tested.
    CAlarmLinkEntry *e = store.GetFirstEntry();
    QVERIFY(e);
    QCOMPARE(e->GetDevID(), asUInt32);
    QCOMPARE(int(e->GetChannel()), asInt16);
}

// Two elements with the same device, channel and channel type are one source. The later one
// replaces the earlier as a whole: its policies are not merged, so the motion policy is gone and
// only the video-lost policy is left.
void TestAlarmLink::duplicateSourceReplacesFirst()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("alarmlink.xml");
    QVERIFY(Write(path, "<AlarmLink>"
                        "<AlarmDevice DevID=\"4\" Channel=\"1\" ChannelType=\"0\">"
                        "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"1\" TimeAfter=\"1\" "
                        "Emap=\"0\" Capture=\"0\" Sound=\"0\"/></AlarmDevice>"
                        "<AlarmDevice DevID=\"4\" Channel=\"1\" ChannelType=\"0\">"
                        "<VideoLost AlarmRecord=\"1\" TimeBefore=\"1\" TimeAfter=\"1\" Emap=\"0\" "
                        "Capture=\"0\" Sound=\"0\"/></AlarmDevice>"
                        "</AlarmLink>"));
    CAlarmLinkConfig store;
    QCOMPARE(store.LoadFile(path.toUtf8().constData()), 0);
    QCOMPARE(store.EntryCount(), 1);
    CAlarmLinkEntry *e = store.FindEntry(4, 1, 0);
    QVERIFY(!e->HasPolicy(ALARM_LINK_MOTION));
    QVERIFY(e->HasPolicy(ALARM_LINK_LOST));

    // Storing the very object again keeps it; another object under the key replaces it.
    store.SetEntry(e);
    QCOMPARE(store.FindEntry(4, 1, 0), e);
    // The new object is handed to the store and is not deleted here. After the replacement e must
    // not be used any more.
    auto *other = new CAlarmLinkEntry(4, 1, 0);
    store.SetEntry(other);
    QCOMPARE(store.FindEntry(4, 1, 0), other);
    QCOMPARE(store.RemoveEntry(4, 1, 0), 0);
    // The replacement left a single object under the key, so the second removal finds nothing and
    // returns -1.
    QCOMPARE(store.RemoveEntry(4, 1, 0), -1);
}

void TestAlarmLink::policyActions()
{
    CAlarmLinkPolicy policy(ALARM_LINK_MOTION);
    QCOMPARE(policy.TimeBefore, int16_t(10));
    QCOMPARE(policy.TimeAfter, int16_t(60));
    QVERIFY(policy.IsEmpty());
    ALARM_LINK_ACTION out;
    QCOMPARE(policy.GetFirstAction(&out), -1);
    // Asking for the next action without a started walk gives -1, the same as the end of a list.
    QCOMPARE(policy.GetNextAction(&out), -1);

    QCOMPARE(policy.AddAction(Action(1, 1, 0)), 0);
    QCOMPARE(policy.AddAction(Action(1, 2, 1)), 0);
    QCOMPARE(policy.AddAction(Action(1, 1, 5)), 0); // duplicates are not looked for
    QCOMPARE(policy.FindAction(1, 1, &out), 0);
    QCOMPARE(out.window, int16_t(0)); // the first match
    QCOMPARE(policy.FindAction(9, 9, &out), -1);
    QCOMPARE(policy.UpdateAction(1, 2, Action(1, 2, 7)), 0);
    QCOMPARE(policy.UpdateAction(9, 9, Action(9, 9, 7)), -1);
    // Only the first match goes. The windows were 0, 1, 5, then 0, 7, 5 after the update, and 7, 5
    // remain after this removal.
    QCOMPARE(policy.RemoveAction(1, 1), 0);
    QCOMPARE(policy.RemoveAction(8, 1), -1);
    const QList<ALARM_LINK_ACTION> left = Actions(&policy);
    QCOMPARE(left.size(), 2);
    QCOMPARE(left[0].window, int16_t(7));
    QCOMPARE(left[1].window, int16_t(5));
    // The walk is over until the next GetFirstAction.
    QCOMPARE(policy.GetNextAction(&out), -1);
    policy.ClearActions();
    QVERIFY(policy.IsEmpty());
    QCOMPARE(policy.CopyFrom(nullptr), -1);
}

// The first two arguments name the device and channel that ask, the rest the window or decoder
// output they want. It counts as used when an action of another device or channel has it.
void TestAlarmLink::windowAndDecoderUse()
{
    CAlarmLinkPolicy policy(ALARM_LINK_MOTION);
    policy.AddAction(Action(3, 1, 4, 20, 2));
    // The pair's own action does not count.
    QVERIFY(!policy.IsWindowUsed(3, 1, 4));
    // Same device but another channel: that is already a different pair, so the window counts as
    // taken.
    QVERIFY(policy.IsWindowUsed(3, 0, 4));
    QVERIFY(policy.IsWindowUsed(3, 2, 4));
    QVERIFY(!policy.IsWindowUsed(3, 2, 5));
    QVERIFY(!policy.IsDecoderChannelUsed(3, 1, 20, 2));
    QVERIFY(policy.IsDecoderChannelUsed(4, 1, 20, 2));
    // The decoder and its channel must both match; the line below changes the decoder instead.
    QVERIFY(!policy.IsDecoderChannelUsed(4, 1, 20, 3));
    QVERIFY(!policy.IsDecoderChannelUsed(4, 1, 21, 2));
}

void TestAlarmLink::entryWalkSurvivesRemoval()
{
    CAlarmLinkConfig store;
    QVERIFY(!store.GetFirstEntry());
    // Without a GetFirstEntry before it the walk has no position, and the result is null.
    QVERIFY(!store.GetNextEntry());
    store.AddEntry(1, 0, 0);
    store.AddEntry(2, 0, 0);
    store.AddEntry(3, 0, 0);
    // With source 1 handed out, source 2 is the next in line. That is the one removed below, so
    // the store has to move its cursor on before the entry goes.
    QCOMPARE(store.GetFirstEntry()->GetDevID(), 1u);
    // The entry under the cursor goes: the walk goes on with the one after it.
    QCOMPARE(store.RemoveEntry(2, 0, 0), 0);
    QCOMPARE(store.GetNextEntry()->GetDevID(), 3u);
    QVERIFY(!store.GetNextEntry());
    store.ClearEntries();
    // Clearing ends the walk too; a cursor kept from before would point to an entry that no longer
    // exists.
    QVERIFY(!store.GetNextEntry());
    QCOMPARE(store.EntryCount(), 0);
}

void TestAlarmLink::copiesShareNothing()
{
    auto source = SampleStore();
    CAlarmLinkConfig copy;
    // A marker that shows whether CopyFrom touched the store: a null source must leave it in
    // place, a real copy must remove it, since the content is replaced and not merged.
    copy.AddEntry(77, 0, 0);
    QCOMPARE(copy.CopyFrom(nullptr), -1);
    QVERIFY(copy.HasEntry(77, 0, 0));

    QCOMPARE(copy.CopyFrom(source.get()), 0);
    QVERIFY(!copy.HasEntry(77, 0, 0));
    QCOMPARE(copy.EntryCount(), 3);
    QCOMPARE(QByteArray(copy.GetAlarmSet(ALARM_LINK_MOTION)->SoundPath),
             QByteArray(source->GetAlarmSet(ALARM_LINK_MOTION)->SoundPath));
    CAlarmLinkPolicy *copied = copy.FindEntry(2, 0, 0)->GetPolicy(ALARM_LINK_MOTION);
    CAlarmLinkPolicy *original = source->FindEntry(2, 0, 0)->GetPolicy(ALARM_LINK_MOTION);
    QVERIFY(copied != original);
    // The copy is changed at each level: the action list, a policy field, an alarm set and a whole
    // source. The checks below then look for each change in the source, where a shared object
    // would show it.
    copied->ClearActions();
    copied->TimeAfter = 1;
    copy.GetAlarmSet(ALARM_LINK_MOTION)->Enable = 0;
    copy.RemoveEntry(10, 0, 0);
    QCOMPARE(original->ActionCount(), 2);
    QCOMPARE(original->TimeAfter, int16_t(-7));
    QCOMPARE(source->GetAlarmSet(ALARM_LINK_MOTION)->Enable, int16_t(1));
    QVERIFY(source->HasEntry(10, 0, 0));

    // A clone outlives its source.
    std::unique_ptr<CAlarmLinkPolicy> clone(original->Clone());
    // Clone gives an object the caller has to delete, hence the unique_ptr. Both clones are made
    // before source is reset, because original points into that store and is invalid afterwards.
    std::unique_ptr<CAlarmLinkConfig> storeClone(source->Clone());
    source.reset();
    QCOMPARE(clone->ActionCount(), 2);
    QCOMPARE(clone->AlarmType, int16_t(ALARM_LINK_MOTION));
    QCOMPARE(storeClone->EntryCount(), 3);
    std::unique_ptr<CAlarmLinkEntry> entryClone(storeClone->FindEntry(2, 0, 0)->Clone());
    storeClone.reset();
    // The motion and shelter policies of source 2 are still there, although the store the entry
    // was cloned from is gone.
    QCOMPARE(entryClone->PolicyCount(), 2);
    QCOMPARE(entryClone->GetDevID(), 2u);
}

// The guiless main uses QCoreApplication, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAlarmLink)
#include "tst_alarmlink.moc"
