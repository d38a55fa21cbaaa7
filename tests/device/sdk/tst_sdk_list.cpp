// SDKInfo.xml, loading the libraries it names, and the manager's lookups.
#include "store/DataCenter.h"
#include "app/InitLanguage.h"
#include "device/NetSdk.h"
#include "media/PlaySdk.h"
#include "app/PromptHook.h"
#include "device/SdkManager.h"
#include "StdoutCapture.h"
#include "fake/FakeOvrel.h"
#include "fake/FakeSdkTree.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "fac:path:decode" per net entry, "fac:path" per play entry, in factory-code order.
QStringList NetEntries(const CSdkInfoReader &reader)
{
    // The lists are ordered by their key, so codes -3, 0 and 12 come out in that order wherever
    // they stood in the XML. A CSdkManager can be passed as well, which lets the tests compare the
    // reader and the manager with the same helper.
    QStringList out;
    for (const auto &e : reader.GetNetSdkInfos())
        out << QStringLiteral("%1:%2:%3")
                   .arg(e.first)
                   .arg(QString::fromUtf8(e.second.path))
                   .arg(e.second.decode);
    return out;
}

QStringList PlayEntries(const CSdkInfoReader &reader)
{
    QStringList out;
    for (const auto &e : reader.GetPlaySdkInfos())
        out << QStringLiteral("%1:%2").arg(e.first).arg(QString::fromUtf8(e.second.path));
    return out;
}

// A valid play section for rows that are about the net section. Both sections must be present for
// a read to succeed, so those rows append this one and expect "0:libp.so".
const char kPlayOne[] =
    R"(<PlaySDK><Total Number="1"><PlaySDKName path="libp.so" fac="0" Dirpath="."/></Total></PlaySDK>)";

} // namespace

// Tests the chain from SDKInfo.xml to loaded libraries: CSdkInfoReader parses the list,
// CSdkManager reads it on construction and loads the libraries on LoadLibraries. Qt Test runs init
// and cleanup around every test function and every data row, so prompts collected in one row do
// not count in the next. Most tests build a temporary SDK folder of their own.
class TestSdkList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readList_data();
    void readList();
    void longTextsAreCut();
    void secondReadReplacesLists();
    void loadLibraries();
    void instanceReadsProgramDirectory();
    void realAdapterLoads();

private:
    // Prompts shown since init, each as "kind|title|text".
    QStringList m_prompts;
};

// Catches prompts in a list instead of letting them wait for an operator, and answers each with 1.
void TestSdkList::init()
{
    m_prompts.clear();
    SetPromptHook([this](PromptKind kind, const QString &title, const QString &text) {
        // Title and text are filled in by one arg call, so a percent marker inside the title is
        // not taken for a place to put the text.
        m_prompts << QStringLiteral("%1|%2|%3").arg(int(kind)).arg(title, text);
        return 1;
    });
}

// The hook from init captures this, so it is replaced with an empty function before the test
// object can go away.
void TestSdkList::cleanup()
{
    SetPromptHook(PromptHookFn());
}

// The rows for readList. Unless files says otherwise the SDK folder holds only the XML, so most
// rows list libraries that do not exist.
void TestSdkList::readList_data()
{
    QTest::addColumn<QByteArray>("xml");    // null: no SDKInfo.xml at all
    QTest::addColumn<QStringList>("files"); // files created in the SDK folder
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("net");
    QTest::addColumn<QStringList>("play");
    QTest::addColumn<bool>("prompt");

    const QByteArray play(kPlayOne);
    const QStringList none;

    // A null array means no file is written, while the next row's array is empty but not null and
    // produces a file of zero bytes. Both must give -102.
    QTest::newRow("no file") << QByteArray() << none << -102 << none << none << false;
    QTest::newRow("empty file") << QByteArray("") << none << -102 << none << none << false;
    QTest::newRow("not well-formed")
        << QByteArray(R"(<NetSDK><Total Number="1"><NetSDKName path="a.so")") << none << -102
        << none << none << false;
    // With one of the two sections missing the read gives -201 and both lists stay empty, although
    // the entry that is there is complete.
    QTest::newRow("no PlaySDK")
        << QByteArray(
               R"(<NetSDK><Total Number="1"><NetSDKName path="a.so" fac="1" Dirpath="." Info="A" decode="1"/></Total></NetSDK>)")
        << none << -201 << none << none << false;
    QTest::newRow("no NetSDK") << play << none << -201 << none << none << false;
    // Without Number no net entry is read, but this is no error: the result is 0, the play list is
    // still read and nobody is prompted.
    QTest::newRow("no Number")
        << QByteArray(
               R"(<NetSDK><Total><NetSDKName path="a.so" fac="1" Dirpath="." Info="A" decode="1"/></Total></NetSDK>)") +
               play
        << none << 0 << none << QStringList{"0:libp.so"} << false;
    QTest::newRow("no Total") << QByteArray("<NetSDK/>") + play << none << 0 << none
                              << QStringList{"0:libp.so"} << false;

    // Number is an upper limit on the elements looked at, so b.so is ignored without a prompt.
    QTest::newRow("Number 1 reads the first of two")
        << QByteArray(R"(<NetSDK><Total Number="1">
               <NetSDKName path="a.so" fac="1" Dirpath="." Info="A" decode="1"/>
               <NetSDKName path="b.so" fac="2" Dirpath="." Info="B" decode="2"/></Total></NetSDK>)") +
               play
        << none << 0 << QStringList{"1:a.so:1"} << QStringList{"0:libp.so"} << false;

    // The first entry lacks Info and is dropped, yet it uses up one of the two places. Only b.so
    // is left, and c.so is never reached.
    QTest::newRow("a skipped entry counts towards Number")
        << QByteArray(R"(<NetSDK><Total Number="2">
               <NetSDKName path="a.so" fac="1" Dirpath="." decode="1"/>
               <NetSDKName path="b.so" fac="2" Dirpath="." Info="B" decode="2"/>
               <NetSDKName path="c.so" fac="3" Dirpath="." Info="C" decode="3"/></Total></NetSDK>)") +
               play
        << none << 0 << QStringList{"2:b.so:2"} << QStringList{"0:libp.so"} << true;

    // The first five net entries lack path, fac, Dirpath, Info and decode in turn, and the play
    // entries lack path, fac and Dirpath. Number 10 is more than the six elements present, so
    // reading has to stop at the last one. Eight dropped entries still make one prompt.
    QTest::newRow("every missing attribute, one prompt")
        << QByteArray(R"(<NetSDK><Total Number="10">
               <NetSDKName fac="1" Dirpath="." Info="A" decode="1"/>
               <NetSDKName path="b.so" Dirpath="." Info="B" decode="2"/>
               <NetSDKName path="c.so" fac="3" Info="C" decode="3"/>
               <NetSDKName path="d.so" fac="4" Dirpath="." decode="4"/>
               <NetSDKName path="e.so" fac="5" Dirpath="." Info="E"/>
               <NetSDKName path="f.so" fac="6" Dirpath="." Info="F" decode="6"/></Total></NetSDK>
             <PlaySDK><Total Number="3">
               <PlaySDKName fac="0" Dirpath="."/>
               <PlaySDKName path="q.so" Dirpath="."/>
               <PlaySDKName path="r.so" fac="2"/></Total></PlaySDK>)")
        << none << 0 << QStringList{"6:f.so:6"} << none << true;

    // The lists are keyed by factory code, so the second entry overwrites the first. That does not
    // count as an entry left out, hence no prompt.
    QTest::newRow("same fac twice keeps the later")
        << QByteArray(R"(<NetSDK><Total Number="2">
               <NetSDKName path="first.so" fac="4" Dirpath="." Info="A" decode="1"/>
               <NetSDKName path="second.so" fac="4" Dirpath="." Info="B" decode="2"/></Total></NetSDK>)") +
               play
        << none << 0 << QStringList{"4:second.so:2"} << QStringList{"0:libp.so"} << false;

    // An entry that needs two more files, used by the next three rows with different files on
    // disk.
    const QByteArray withRequired(R"(<NetSDK><Total Number="1">
               <NetSDKName path="lib/a.so" fac="1" Dirpath="lib" Info="A" decode="1">
                 <Filepath path="lib/dep1.so"/><Filepath path="lib/dep2.so"/>
               </NetSDKName></Total></NetSDK>)");
    // The required files matter only when the library itself exists. Here it does not, so the
    // entry stays in the list and the failure is left to loading.
    QTest::newRow("library and required files missing: listed")
        << withRequired + play << none << 0 << QStringList{"1:lib/a.so:1"}
        << QStringList{"0:libp.so"} << false;
    // Now the library exists and dep2.so does not, so the entry is dropped with a prompt.
    QTest::newRow("required file missing: left out")
        << withRequired + play << QStringList{"lib/a.so", "lib/dep1.so"} << 0 << none
        << QStringList{"0:libp.so"} << true;
    QTest::newRow("required files present")
        << withRequired + play << QStringList{"lib/a.so", "lib/dep1.so", "lib/dep2.so"} << 0
        << QStringList{"1:lib/a.so:1"} << QStringList{"0:libp.so"} << false;
    // A Filepath that names nothing counts as a missing file once the library exists.
    QTest::newRow("Filepath without path: left out")
        << QByteArray(R"(<NetSDK><Total Number="1">
               <NetSDKName path="a.so" fac="1" Dirpath="." Info="A" decode="1"><Filepath/></NetSDKName></Total></NetSDK>)") +
               play
        << QStringList{"a.so"} << 0 << none << QStringList{"0:libp.so"} << true;
    // The same check applies to play entries: p.so exists, x does not.
    QTest::newRow("play entry's required file missing")
        << QByteArray(R"(<NetSDK><Total Number="0"/></NetSDK>
             <PlaySDK><Total Number="1"><PlaySDKName path="p.so" fac="2" Dirpath="."><Filepath path="x"/></PlaySDKName></Total></PlaySDK>)")
        << QStringList{"p.so"} << 0 << none << none << true;

    // "3junk" reads as 3, so d.so is not reached. "abc" and "x" have no digits and give 0, "12xyz"
    // gives 12, "+7z" gives 7, and 99999999999 stops at the largest int, 2147483647. The expected
    // order is by code: -3, 0, 12.
    QTest::newRow("numbers from their leading digits")
        << QByteArray(R"(<NetSDK><Total Number="3junk">
               <NetSDKName path="a.so" fac="abc" Dirpath="." Info="A" decode="x"/>
               <NetSDKName path="b.so" fac="12xyz" Dirpath="." Info="B" decode="+7z"/>
               <NetSDKName path="c.so" fac="-3" Dirpath="." Info="C" decode="99999999999"/>
               <NetSDKName path="d.so" fac="4" Dirpath="." Info="D" decode="4"/></Total></NetSDK>)") +
               play
        << none << 0 << QStringList{"-3:c.so:2147483647", "0:a.so:0", "12:b.so:7"}
        << QStringList{"0:libp.so"} << false;
    QTest::newRow("negative Number reads nothing")
        << QByteArray(
               R"(<NetSDK><Total Number="-1"><NetSDKName path="a.so" fac="1" Dirpath="." Info="A" decode="1"/></Total></NetSDK>)") +
               play
        << none << 0 << none << QStringList{"0:libp.so"} << false;
}

// Runs each row twice over the same folder, first through a bare CSdkInfoReader and then through a
// CSdkManager, which must agree on the lists.
void TestSdkList::readList()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, files);
    QFETCH(int, result);
    QFETCH(QStringList, net);
    QFETCH(QStringList, play);
    QFETCH(bool, prompt);

    FakeSdkTree tree;
    QVERIFY(tree.isValid());
    if (!xml.isNull())
        QVERIFY(tree.writeSdkInfo(xml));
    // The files are empty; for the list only their existence matters.
    for (const QString &file : files)
        QVERIFY(tree.addFile(file));

    CSdkInfoReader reader;
    QCOMPARE(reader.ReadSdkInfo(tree.sdkDir()), result);
    QCOMPARE(NetEntries(reader), net);
    QCOMPARE(PlayEntries(reader), play);
    // False only when an entry was left out. A list that could not be read at all, with -102 or
    // -201, still reports true.
    QCOMPARE(reader.IsAllLoaded(), !prompt);

    // Every accepted net entry is offered to the data store as a device factory.
    for (const auto &entry : reader.GetNetSdkInfos()) {
        SDK_FAC_INFO factory;
        // 0 means the code was found. Info must be the text of this row's entry, so an entry that
        // an earlier row stored under the same code has to be replaced.
        QCOMPARE(CDataCenter::GetInstance()->GetSdkFactory(entry.first, &factory), 0);
        QCOMPARE(int(factory.Available), 1);
        QCOMPARE(factory.fac, entry.first);
        QCOMPARE(QByteArray(factory.Info), QByteArray(entry.second.Info));
    }

    // The manager reads the same list and tells the operator once when an entry was left out.
    CSdkManager manager(tree.programDir());
    QCOMPARE(NetEntries(manager), net);
    QCOMPARE(PlayEntries(manager), play);
    // Nothing but the constructor has run, so the prompt comes from reading the list, not from
    // loading. The reader above showed none, or the count would be 2.
    QCOMPARE(m_prompts.size(), prompt ? 1 : 0);
    // The expected text goes through the same translation as the prompt, so the test does not
    // depend on the language in use.
    if (prompt) {
        CInitLanguage *language = CInitLanguage::GetInstance();
        QCOMPARE(m_prompts.first(),
                 QStringLiteral("%1|%2|%3")
                     .arg(int(PromptInfo))
                     .arg(language->Translate("System.Prompt"),
                          language->Translate("System.An error is accured on loading SDK!")));
    }
}

// Path, Dirpath and Info of 300 characters must each be kept as their first 255. Building a
// QByteArray from the field stops at the terminating zero, so the comparison also shows that the
// cut text is terminated.
void TestSdkList::longTextsAreCut()
{
    FakeSdkTree tree;
    const QByteArray longText(300, 'x');
    QVERIFY(tree.writeSdkInfo("<NetSDK><Total Number=\"1\"><NetSDKName path=\"" + longText +
                              "\" fac=\"1\" Dirpath=\"" + longText + "\" Info=\"" + longText +
                              "\" decode=\"1\"/></Total></NetSDK>" + kPlayOne));
    CSdkInfoReader reader;
    QCOMPARE(reader.ReadSdkInfo(tree.sdkDir()), 0);
    const NET_SDK_INFO &info = reader.GetNetSdkInfos().at(1);
    QCOMPARE(QByteArray(info.path), longText.left(255));
    QCOMPARE(QByteArray(info.Dirpath), longText.left(255));
    QCOMPARE(QByteArray(info.Info), longText.left(255));
}

// Reads two folders with one reader. The second list is valid but has no entries, so anything
// found afterwards would be left over from the first read.
void TestSdkList::secondReadReplacesLists()
{
    FakeSdkTree first;
    QVERIFY(first.writeSdkInfo(
        QByteArray(
            R"(<NetSDK><Total Number="1"><NetSDKName path="liba.so" fac="1" Dirpath="." Info="A" decode="0"/></Total></NetSDK>)") +
        kPlayOne));
    FakeSdkTree second;
    QVERIFY(second.writeSdkInfo(
        R"(<NetSDK><Total Number="0"/></NetSDK><PlaySDK><Total Number="0"/></PlaySDK>)"));

    CSdkInfoReader reader;
    QCOMPARE(reader.ReadSdkInfo(first.sdkDir()), 0);
    QCOMPARE(PlayEntries(reader), QStringList{QStringLiteral("0:libp.so")});
    QCOMPARE(reader.ReadSdkInfo(second.sdkDir()), 0);
    QCOMPARE(NetEntries(reader), QStringList());
    QCOMPARE(PlayEntries(reader), QStringList());
}

// Loads two good net libraries, one good play library and two net entries that cannot load, then
// checks lookups, iteration, initialisation and that a second load does nothing.
void TestSdkList::loadLibraries()
{
    FakeSdkTree tree;
    // The same fake is copied to two paths, so the loader gives two modules with separate call
    // records. Loading one file twice would share them.
    QVERIFY(tree.addLibrary("libA.so", FakeSdkTree::fakeOvrel()));
    QVERIFY(tree.addLibrary("b/libB.so", FakeSdkTree::fakeOvrel()));
    QVERIFY(tree.addLibrary("play/libP.so", FakeSdkTree::fakePlayApi()));
    QVERIFY(tree.addFile("broken.so", "this is not a library"));
    QVERIFY(tree.writeSdkInfo(R"(<NetSDK><Total Number="4">
          <NetSDKName path="libA.so" fac="3" Dirpath="." Info="A" decode="2"/>
          <NetSDKName path="b/libB.so" fac="5" Dirpath="b" Info="B" decode="7"/>
          <NetSDKName path="nothere.so" fac="8" Dirpath="." Info="Gone" decode="1"/>
          <NetSDKName path="broken.so" fac="1" Dirpath="." Info="Broken" decode="1"/>
        </Total></NetSDK>
        <PlaySDK><Total Number="1"><PlaySDKName path="play/libP.so" fac="2" Dirpath="play"/></Total></PlaySDK>)"));

    CSdkManager manager(tree.programDir());
    // A library that is missing or broken does not count as an entry left out of the list, so
    // construction prompts for neither.
    QVERIFY(m_prompts.isEmpty());

    // Started somewhere else: loading leaves the program directory current.
    QTemporaryDir elsewhere;
    // Without this move the later check of the current directory could pass even if LoadLibraries
    // never set it.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    StdoutCapture out;
    manager.LoadLibraries();
    // The capture is ended before the first check, because a failing check returns from the
    // function at once and its message should not land in the captured text.
    const QByteArray printed = out.finish();
    QCOMPARE(QDir::currentPath(), tree.programDir());

    // The two that do not load say why on the standard output and get no table.
    QVERIFY2(printed.contains("nothere.so"), printed.constData());
    QVERIFY2(printed.contains("broken.so"), printed.constData());
    QVERIFY(!manager.HasNetSdk(8));
    QVERIFY(!manager.HasNetSdk(1));
    QVERIFY(manager.GetNetSdk(8) == nullptr);

    QVERIFY(manager.HasNetSdk(3));
    QVERIFY(manager.HasNetSdk(5));
    // Counts loaded libraries only: two of the four that are listed.
    QCOMPARE(manager.GetNetSdkCount(), 2);
    QVERIFY(manager.HasPlaySdk(2));
    // Code 3 belongs to a net library; net and play codes are looked up separately.
    QVERIFY(!manager.HasPlaySdk(3));
    QCOMPARE(manager.GetNetSdk(3)->GetFac(), 3);
    QVERIFY(manager.GetNetSdk(3)->IsInitialised());

    // Decode factories: set for every net entry, also one whose library did not load.
    QCOMPARE(manager.GetDecodeFac(3), 2);
    QCOMPARE(manager.GetDecodeFac(5), 7);
    QCOMPARE(manager.GetDecodeFac(8), 1);
    // A code that is not in the list gives -1, and so does asking for -1 itself.
    QCOMPARE(manager.GetDecodeFac(9), -1);
    QCOMPARE(manager.GetDecodeFac(-1), -1);

    // FirstNetSdk starts the walk and NextNetSdk continues it until null. Codes 1 and 8 are listed
    // but were not loaded, so the walk passes over them.
    QList<int> order;
    for (CNetSdk *sdk = manager.FirstNetSdk(); sdk; sdk = manager.NextNetSdk())
        order << sdk->GetFac();
    QCOMPARE(order, (QList<int>{3, 5}));
    CPlaySdk *play = manager.FirstPlaySdk();
    QVERIFY(play && play->GetFac() == 2);
    QVERIFY(manager.NextPlaySdk() == nullptr);

    // Each library was initialised once with its own factory code, with its folder current
    // while it loaded.
    FakeOvrelControl a(manager.GetNetSdk(3)->GetModule());
    FakeOvrelControl b(manager.GetNetSdk(5)->GetModule());
    QVERIFY(a.valid() && b.valid());
    // Each copy counts its own calls, so 1 here and 1 for b show that neither was initialised
    // twice or on behalf of the other.
    QCOMPARE(a.call_count("Ovrel_InitSDK"), 1);
    QCOMPARE(a.init_fac(), 3);
    QCOMPARE(b.call_count("Ovrel_InitSDK"), 1);
    QCOMPARE(b.init_fac(), 5);
    // Dirpath "." stands for the SDK folder itself and "b" for the folder below it.
    QCOMPARE(QString::fromStdString(a.loaded_in()), tree.sdkDir());
    QCOMPARE(QString::fromStdString(b.loaded_in()), tree.sdkDir() + "/b");

    // Loading runs once.
    manager.LoadLibraries();
    // The handles in a and b are still used after the second call, so the count also shows that
    // the first modules are the ones in place.
    QCOMPARE(a.call_count("Ovrel_InitSDK"), 1);
    QCOMPARE(manager.GetNetSdkCount(), 2);
}

// Checks that the shared manager takes its program directory from CORVANE_PROGRAM_DIR. The other
// tests build managers of their own, so the shared one is created here, while the variable is set.
void TestSdkList::instanceReadsProgramDirectory()
{
    FakeSdkTree tree;
    QVERIFY(tree.writeSdkInfo(R"(<NetSDK><Total Number="1">
          <NetSDKName path="x.so" fac="1" Dirpath="." Info="X" decode="1"/></Total></NetSDK>)" +
                              QByteArray(kPlayOne)));
    qputenv("CORVANE_PROGRAM_DIR", QFile::encodeName(tree.programDir()));
    CSdkManager *manager = CSdkManager::GetInstance();
    // Removed before any check, since a failing check returns at once and would leave the variable
    // set for the tests that follow. The manager keeps the directory it was created with.
    qunsetenv("CORVANE_PROGRAM_DIR");
    QVERIFY(manager);
    QCOMPARE(manager->GetProgramDirectory(), tree.programDir());
    QCOMPARE(manager->GetSdkDirectory(), tree.programDir() + "/SDK");
    QCOMPARE(NetEntries(*manager), QStringList{"1:x.so:1"});
    CSdkManager::ReleaseInstance();
    // After the release GetInstance is expected to hand out the same pointer again.
    QCOMPARE(CSdkManager::GetInstance(), manager);
}

// Loads the built adapter from the distribution folder instead of a fake, and is skipped when that
// library is not there.
void TestSdkList::realAdapterLoads()
{
    const QString bin = qEnvironmentVariable("CORVANE_DIST_DIR") + "/bin";
    if (!QFileInfo::exists(bin + "/SDK/libOvrelSDK.so"))
        QSKIP("the adapter library is not built");

    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    CSdkManager manager(bin);
    QVERIFY(m_prompts.isEmpty());
    // The list that comes with the distribution must hold an entry with code 0, the one looked up
    // below.
    QVERIFY(manager.GetNetSdkInfos().count(0));
    manager.LoadLibraries();
    QCOMPARE(QDir::currentPath(), QDir(bin).absolutePath());

    CNetSdk *sdk = manager.GetNetSdk(0);
    QVERIFY(sdk);
    QCOMPARE(manager.GetNetSdkCount(), 1);
    QVERIFY(sdk->IsInitialised());
    QCOMPARE(manager.GetDecodeFac(0), 0);
    // The play library is optional in a build, so its lookup is checked only if the file exists.
    if (QFileInfo::exists(bin + "/SDK/libPlayApi.so"))
        QVERIFY(manager.HasPlaySdk(0));
    // Looks the exports up in the loaded module by name. The name doubles as the failure message,
    // so a missing export is identified directly.
    for (const char *name :
         {"Ovrel_InitSDK", "Ovrel_LoginDevice", "Ovrel_StartRealPlay", "Ovrel_SearchDevice",
          "Ovrel_SetMessageCallback", "OVREL_SetConfigOverNet"})
        QVERIFY2(CNetSdk::ResolveExport(sdk->GetModule(), name), name);
}

// Creates a QCoreApplication without a GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSdkList)
#include "tst_sdk_list.moc"
