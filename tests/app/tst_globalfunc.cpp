// The stateless helpers: result texts, colon syntax, typed IPv4 addresses, calendar fields,
// backup command lines, alarm and record types, disk space through an injected provider, UTF-8
// copies, debug trace, new file names.
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/NewFileName.h"
#include "TempProgramTree.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {
// A minimal message type for the GetMessageErrorText overload that takes a whole message. That
// overload accepts a type declared only here, so it works on the members and MessageStateCode
// rather than on one fixed message class.
struct FakeMessage
{
    // The order of the fields matters: errorKeys fills them by position as {command, result,
    // state}. All are int, so a swap would still compile and would quietly mix up the inputs.
    int command;
    int result;
    int stateCode;
};

// No test calls this by name. It sits in the same namespace as FakeMessage, so a template given a
// FakeMessage can find it by argument-dependent lookup.
int MessageStateCode(const FakeMessage &m)
{
    return m.stateCode;
}

// Installs a provider for one test and removes it again.
struct ProviderGuard
{
    // The provider may hold references to a test's local variables, so it must not outlive the
    // test. A failing QCOMPARE returns from the test at once; the destructor still runs then and
    // puts an empty provider back.
    explicit ProviderGuard(FreeSpaceProvider p) { SetFreeSpaceProvider(std::move(p)); }
    ~ProviderGuard() { SetFreeSpaceProvider(FreeSpaceProvider()); }
};

// The cast comes before the shift so that products stay in 64 bits: 500 * GiB is 536,870,912,000,
// far beyond 32 bits.
constexpr quint64 MiB = quint64(1) << 20;
constexpr quint64 GiB = quint64(1) << 30;
}

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name. The order counts once: errorKeys expects no
// current language, and errorTextIsTranslated sets one without clearing it again.
class TestGlobalFunc : public QObject
{
    Q_OBJECT

private slots:
    // The command decides which number is read: 14 and 403 go by the result, 3 and 6 by the state.
    // Several rows put a telling value in the other column, so that reading the wrong one gives
    // another key.
    void errorKeys_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("key");

        QTest::newRow("capture -8") << 14 << -8 << 0 << "Tip.Capture error:No power!";
        QTest::newRow("capture -7") << 14 << -7 << 0 << "Tip.Capture error:The device is removed!";
        QTest::newRow("capture -6") << 14 << -6 << 0 << "Tip.Capture error:Login device failed!";
        QTest::newRow("capture -2") << 14 << -2 << 0 << "Tip.Capture error:Disk full!";
        // Result 0 is no success for command 14. The state of -8 is a decoy: read in place of the
        // result, it would give "No power!".
        QTest::newRow("capture 0") << 14 << 0 << -8 << "Tip.Capture error:Unknown error!";
        QTest::newRow("capture -1") << 14 << -1 << 0 << "Tip.Capture error:Unknown error!";
        // The same result has its own key under each command: -8 is "Tip.No power!" here but
        // "Tip.Capture error:No power!" under 14.
        QTest::newRow("playback -10") << 403 << -10 << 0 << "Tip.The channel is opened!";
        QTest::newRow("playback -9") << 403 << -9 << 0 << "Tip.Open file failed!";
        QTest::newRow("playback -8") << 403 << -8 << 0 << "Tip.No power!";
        QTest::newRow("playback -7") << 403 << -7 << 0 << "Tip.The device is removed!";
        QTest::newRow("playback -1") << 403 << -1 << -10 << "Tip.Unknown error!";
        QTest::newRow("playback event") << 7 << 0 << 0 << "Tip.Playback or download error!";
        // Here the result is the decoy. State 0 means success although the result is -5, a number
        // that gives "Network time out" when it is the state.
        QTest::newRow("video state 0") << 3 << -5 << 0 << "Tip.Success!";
        QTest::newRow("video state -1") << 3 << 0 << -1 << "Tip.Unknown error!";
        QTest::newRow("video state -2") << 3 << 0 << -2 << "Tip.Unknown error!";
        QTest::newRow("video state -3") << 3 << 0 << -3 << "Tip.The device is not online!";
        QTest::newRow("video state -5") << 3 << 0 << -5 << "Tip.Network time out";
        QTest::newRow("video state -7") << 3 << 0 << -7 << "Tip.Can't find the device!";
        QTest::newRow("video state -11") << 3 << 0 << -11 << "Tip.Error Happens When Open Channel";
        QTest::newRow("video state -12") << 3 << 0 << -12 << "Tip.Connect Camera Failed!";
        QTest::newRow("video state -13")
            << 3 << 0 << -13 << "Tip.The digi channel has not connected!";
        QTest::newRow("video state -14") << 3 << 0 << -14 << "Tip.Camera Is Opened";
        // Command 6 does not share the state table of command 3: -1 is an RTSP error here and
        // unknown there, while -3 is unknown here and "not online" there.
        QTest::newRow("video lost -1") << 6 << 0 << -1 << "Tip.Rtsp error!";
        QTest::newRow("video lost -3") << 6 << -1 << -3 << "Tip.Unknown error!";
        // A command outside the table gives an empty text, not "Unknown error!", so a caller can
        // tell that there is nothing to show.
        QTest::newRow("other command") << 160 << -1 << -1 << "";
    }

    void errorKeys()
    {
        QFETCH(int, command);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(QString, key);
        QCOMPARE(MessageErrorKey(command, result, state), key);
        // Without a current language every text is its key.
        QCOMPARE(GetMessageErrorText(command, result, state), key);
        // The overload for a whole message must agree with the one for three numbers, which also
        // checks that the state is fetched through MessageStateCode.
        QCOMPARE(GetMessageErrorText(FakeMessage{command, result, state}), key);
    }

    // Follows a text from the language file to the caller. The configuration picks the language by
    // the Language value under [Info], "English", and not by the file name en.ini.
    void errorTextIsTranslated()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.writeFile(
            "Language/en.ini",
            "[Info]\nLanguage=English\n[String]\nTip.Success!=All good\nTip.Rtsp error!=\n"));
        QVERIFY(tree.writeFile("User/Config.ini", "[Basic]\nLanguage=English\n"));
        CInitLanguage *table = CInitLanguage::GetInstance();
        // The language files of the temporary tree are scanned before one is chosen, so the test
        // does not depend on languages installed on the machine.
        table->ScanLanguages(tree.binDir());
        QVERIFY(table->SetLanguage(tree.path("User/Config.ini")));
        QCOMPARE(GetMessageErrorText(3, 0, 0), QStringLiteral("All good"));
        // The key is present in the file but its value is empty. The key itself is then shown, so
        // an unfinished translation never leaves a blank message.
        QCOMPARE(GetMessageErrorText(6, 0, -1), QStringLiteral("Tip.Rtsp error!"));
        // Command 99 has no key at all, so the text stays empty even with a language set.
        QCOMPARE(GetMessageErrorText(99, 0, 0), QString());
    }

    // The cut is made at the first colon and the rest is kept whole, so "a:b:c" gives "a" and
    // "b:c". An empty second part is accepted, an empty first part is not: "a:" returns 0 and ":a"
    // returns -1.
    void splitColonPair_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ret");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("pair") << "800:600" << 0 << "800"
                              << "600";
        QTest::newRow("two colons") << "a:b:c" << 0 << "a"
                                    << "b:c";
        QTest::newRow("ends with colon") << "a:" << 0 << "a"
                                         << "";
        QTest::newRow("starts with colon") << ":a" << -1 << "old1"
                                           << "old2";
        QTest::newRow("no colon") << "abc" << -1 << "old1"
                                  << "old2";
        QTest::newRow("empty") << "" << -1 << "old1"
                               << "old2";
    }

    void splitColonPair()
    {
        QFETCH(QString, text);
        QFETCH(int, ret);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The outputs start with known texts because a refused input must leave both as they were.
        // Callers can therefore set defaults before the call.
        QString a = QStringLiteral("old1"), b = QStringLiteral("old2");
        QCOMPARE(SplitColonPair(text, a, b), ret);
        QCOMPARE(a, first);
        QCOMPARE(b, second);
    }

    // Each text goes through three parsers: the colour, its style text and the four integers. They
    // differ in what they do with bad input: the colour parsers return 10,10,10, while
    // ParseFourInts leaves its outputs alone.
    void colourAndInts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("rgb");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QList<int>>("four");
        // These must equal the starting values of a, b, c and d in the test below. They differ
        // from one another so that swapped outputs show up.
        const QList<int> untouched{-1, -2, -3, -4};
        QTest::newRow("three numbers")
            << "255:0:128" << qRgb(255, 0, 128) << "rgb(255,0,128);" << QList<int>{255, 0, 128, 0};
        // A colour has room for three parts only. After the second colon stands "3:4", which is
        // not a number, so blue becomes 0 and not 3; the four-integer parser reads all of 1, 2, 3
        // and 4.
        QTest::newRow("four numbers")
            << "1:2:3:4" << qRgb(1, 2, 0) << "rgb(1,2,0);" << QList<int>{1, 2, 3, 4};
        QTest::newRow("empty") << "" << qRgb(10, 10, 10) << "rgb(10,10,10);" << untouched;
        // A lone number is no colour: without a colon "200" gives the fallback and not a red of
        // 200.
        QTest::newRow("no colon") << "200" << qRgb(10, 10, 10) << "rgb(10,10,10);" << untouched;
        QTest::newRow("leading colon")
            << ":1:2" << qRgb(10, 10, 10) << "rgb(10,10,10);" << untouched;
        // Once the first colon is accepted all four outputs are written. The missing third and
        // fourth numbers become 0 and do not keep -3 and -4.
        QTest::newRow("two parts")
            << "7:8" << qRgb(7, 8, 0) << "rgb(7,8,0);" << QList<int>{7, 8, 0, 0};
        // A part that is not a number counts as 0 by itself. It does not send the whole colour to
        // the fallback.
        QTest::newRow("not a number")
            << "x:20:30" << qRgb(0, 20, 30) << "rgb(0,20,30);" << QList<int>{0, 20, 30, 0};
    }

    void colourAndInts()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, rgb);
        QFETCH(QString, style);
        QFETCH(QList<int>, four);
        QCOMPARE(ParseRgbColor(text), rgb);
        QCOMPARE(ParseRgbStyleText(text), style);
        int a = -1, b = -2, c = -3, d = -4;
        ParseFourInts(text, a, b, c, d);
        // The inner parentheses keep the commas of the braced list from being taken as separate
        // macro arguments.
        QCOMPARE((QList<int>{a, b, c, d}), four);
    }

    // Addresses as typed into the address fields: four numbers and dots, nothing around them.
    void dottedIpv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        QTest::newRow("plain") << "192.168.1.20" << true;
        // Up to three digits are allowed in each number, so zeros in front are accepted as typed.
        // The row "0192" below fails for its length, although its value would be in range.
        QTest::newRow("leading zeros") << "192.168.001.020" << true;
        QTest::newRow("ends of the range") << "0.0.0.255" << true;
        QTest::newRow("number over 255") << "999.1.1.1" << false;
        QTest::newRow("four digits") << "0192.168.1.1" << false;
        QTest::newRow("three numbers") << "192.168.1" << false;
        QTest::newRow("five numbers") << "1.2.3.4.5" << false;
        QTest::newRow("empty number") << "1..3.4" << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("space after") << "1.2.3.4 " << false;
        // In many regular expressions "$" also matches just before a final line break. This row
        // makes sure that the end of the text is meant strictly.
        QTest::newRow("line break after") << "1.2.3.4\n" << false;
        QTest::newRow("line break before") << "\n1.2.3.4" << false;
        QTest::newRow("host name") << "camera.local" << false;
        QTest::newRow("empty") << "" << false;
    }

    void dottedIpv4()
    {
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        QCOMPARE(IsDottedIpv4(text), dotted);
    }

    // QDateTime built from a date and a time is local time, and the fields are expected back in
    // local time, so the test holds in each time zone. The year is the full one and March is 3,
    // unlike struct tm, which counts years from 1900 and months from 0.
    void timeToFields()
    {
        const QDateTime when(QDate(2015, 3, 27), QTime(9, 5, 1));
        CalendarFields f;
        TimeToFields(f, time_t(when.toSecsSinceEpoch()));
        QCOMPARE((QList<int>{f.year, f.month, f.day, f.hour, f.minute, f.second}),
                 (QList<int>{2015, 3, 27, 9, 5, 1}));

        // This lies after January 2038, where a signed 32-bit count of seconds ends, so a
        // narrowing anywhere on the way would give a wrong date.
        const QDateTime late(QDate(2038, 12, 31), QTime(23, 59, 59));
        TimeToFields(f, time_t(late.toSecsSinceEpoch()));
        QCOMPARE((QList<int>{f.year, f.month, f.day, f.hour, f.minute, f.second}),
                 (QList<int>{2038, 12, 31, 23, 59, 59}));
    }

    void backupCommands()
    {
        // The position in the list is the command code. Spelling and line end are part of the text
        // that is compared, so "resum" and "quite" have to stay as they are unless both directions
        // change together.
        const QStringList texts{"qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n",
                                "qprocess::quite\n", "qprocess::restart\n"};
        // Each code goes to text and back, which keeps the two functions in step: a code changed
        // in just one of them fails here.
        for (int code = 0; code < 5; ++code) {
            QString text = QStringLiteral("unchanged");
            QprocessCommandText(code, text);
            QCOMPARE(text, texts[code]);
            int back = -1;
            QprocessCommandFromText(text, back);
            QCOMPARE(back, code);
        }
        QString text = QStringLiteral("unchanged");
        // The codes just outside 0 to 4 write nothing, so the caller's text survives.
        QprocessCommandText(5, text);
        QprocessCommandText(-1, text);
        QCOMPARE(text, QStringLiteral("unchanged"));
        // The match is exact: a missing line end, other letter case, a second line end and an
        // empty text are all refused, and the code keeps its old value of 42.
        for (const char *other :
             {"qprocess::start", "QPROCESS::START\n", "qprocess::start\n\n", ""}) {
            int code = 42;
            QprocessCommandFromText(QString::fromLatin1(other), code);
            QCOMPARE(code, 42);
        }
    }

    // The flag of AlarmTypeToRecordType picks the picture or the recording column. In these tables
    // -99 means that the call writes nothing; alarms 2 and 3, for example, have a picture type but
    // no recording type.
    void alarmAndRecordTypes_data()
    {
        QTest::addColumn<int>("alarm");
        QTest::addColumn<int>("picture");
        QTest::addColumn<int>("recording");
        QTest::newRow("alarm input") << 0 << 11 << 1;
        QTest::newRow("motion") << 1 << 12 << 2;
        // The picture types do not rise with the alarm number: alarm 2 gives 16 and alarm 3 gives
        // 15. Adding an offset to the alarm cannot replace the table.
        QTest::newRow("tamper") << 2 << 16 << -99;
        QTest::newRow("video loss") << 3 << 15 << -99;
        QTest::newRow("disk full") << 4 << -99 << -99;
        QTest::newRow("negative") << -1 << -99 << -99;
    }

    void alarmAndRecordTypes()
    {
        QFETCH(int, alarm);
        QFETCH(int, picture);
        QFETCH(int, recording);
        int type = -99;
        AlarmTypeToRecordType(alarm, type, true);
        QCOMPARE(type, picture);
        // The marker is set again before the second call. Otherwise the picture type of the first
        // call would still be there when the recording call writes nothing.
        type = -99;
        AlarmTypeToRecordType(alarm, type, false);
        QCOMPARE(type, recording);
        // And back again, for every type the forward table produced.
        for (int recordType : {picture, recording}) {
            // No type was produced in this direction, so there is nothing to turn back.
            if (recordType == -99)
                continue;
            int back = -99;
            // Two record types can lead to the same alarm: 11 and 1 both give 0.
            RecordTypeToAlarmType(recordType, back);
            QCOMPARE(back, alarm);
        }
    }

    void recordTypeWithoutAlarm()
    {
        // Both gaps and ends are tried: 13 and 14 lie between the valid 12 and 15, so a plain
        // range check from 11 to 16 would fail here. The caller's 7 has to stay.
        for (int recordType : {0, 3, 4, 10, 13, 14, 17, -1}) {
            int alarm = 7;
            RecordTypeToAlarmType(recordType, alarm);
            QCOMPARE(alarm, 7);
        }
    }

    void recordTypeColours()
    {
        QCOMPARE(RecordTypeColor(0), qRgb(0, 255, 0));
        QCOMPARE(RecordTypeColor(1), qRgb(255, 0, 0));
        QCOMPARE(RecordTypeColor(2), qRgb(255, 255, 0));
        QCOMPARE(RecordTypeColor(3), qRgb(0, 255, 0));
        QCOMPARE(RecordTypeColor(4), qRgb(0, 0, 255));
        // Unlisted types share one colour. The two are compared with each other, so the test does
        // not fix which colour that is.
        QCOMPARE(RecordTypeColor(5), RecordTypeColor(-1));
    }

    // The provider captures the locals by reference, so changing total, free or ok later changes
    // its next answer. The guard is declared after them and is therefore destroyed first.
    void diskSpaceFromProvider()
    {
        QString asked;
        // Each amount is one byte short of the next whole unit, which shows that the result is
        // rounded down: 501 GiB less one byte gives 500, and 1235 MiB less one byte gives 1234.
        quint64 total = 500 * GiB + GiB - 1, free = 1234 * MiB + MiB - 1;
        bool ok = true;
        ProviderGuard guard([&](const QString &path, quint64 &t, quint64 &f) {
            asked = path;
            t = total;
            f = free;
            return ok;
        });

        // The last argument chooses the figure: 0 is the total in GiB and 1 the free space in MiB.
        // With 2 the call still returns true but the result is 0, so the return value alone does
        // not prove that a figure was read.
        unsigned result = 7;
        QVERIFY(GetDiskSpace(result, QStringLiteral("/records/ch1"), 0));
        QCOMPARE(result, 500u);
        QCOMPARE(asked, QStringLiteral("/records/ch1"));
        QVERIFY(GetDiskSpace(result, QStringLiteral("/records"), 1));
        QCOMPARE(result, 1234u);
        QVERIFY(GetDiskSpace(result, QStringLiteral("/records"), 2));
        QCOMPARE(result, 0u);

        // Free space above, at and below the minimum (whole MiB).
        free = 100 * MiB;
        // The free space must be greater than the minimum, not equal to it: 100 against 99 gives
        // 0, 100 against 100 gives -2.
        QCOMPARE(CheckFreeSpace(QStringLiteral("/records"), 99), 0);
        QCOMPARE(CheckFreeSpace(QStringLiteral("/records"), 100), -2);
        // One byte less than 101 MiB still counts as 100, so the part of a MiB does not lift it
        // over a minimum of 100.
        free = 100 * MiB + MiB - 1;
        QCOMPARE(CheckFreeSpace(QStringLiteral("/records"), 100), -2);
        QCOMPARE(CheckFreeSpace(QStringLiteral("/records"), 101), -2);
        free = 0;
        // Even a minimum of 0 needs some free space, since 0 is not greater than 0.
        QCOMPARE(CheckFreeSpace(QStringLiteral("/records"), 0), -2);

        // A provider that fails sets the result to 0 and does not leave the old 7. CheckFreeSpace
        // then returns -1, which keeps "could not be measured" apart from "too little", -2.
        ok = false;
        result = 7;
        QVERIFY(!GetDiskSpace(result, QStringLiteral("/records"), 1));
        QCOMPARE(result, 0u);
        QCOMPARE(CheckFreeSpace(QStringLiteral("/records"), 1), -1);
    }

    // No provider is installed here, so the built-in measurement runs. Only success is checked,
    // because the figures depend on the machine.
    void diskSpaceOfRealFolder()
    {
        QTemporaryDir dir;
        unsigned total = 0;
        QVERIFY(GetDiskSpace(total, dir.path(), 0));
        // A record folder that does not exist yet is measured on the volume that will hold it.
        unsigned free = 0;
        QVERIFY(GetDiskSpace(free, dir.path() + QStringLiteral("/not/yet/there"), 1));
        unsigned empty = 9;
        // An empty path names no volume: the call fails and clears the 9.
        QVERIFY(!GetDiskSpace(empty, QString(), 1));
        QCOMPARE(empty, 0u);
    }

    // The drive is the text before the first colon, in lower case, whatever its length. A path
    // without a colon has no drive and gives an empty text.
    void driveName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("drive");
        QTest::newRow("windows style") << "D:/Record/a.avi"
                                       << "d";
        QTest::newRow("lower already") << "e:\\x"
                                       << "e";
        QTest::newRow("two colons") << "AB:c:d"
                                    << "ab";
        QTest::newRow("no colon") << "/home/rec/a.avi"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void driveName()
    {
        QFETCH(QString, path);
        QFETCH(QString, drive);
        QCOMPARE(GetDriveName(path), drive);
    }

    // The return value is the number of bytes used, or 8 for bytes that form no character. A code
    // of -1 in a row means that the output is not checked.
    void utf8CharToUnicode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("code");
        QTest::newRow("ascii") << QByteArray("A") << 1 << 0x41;
        QTest::newRow("two bytes") << QByteArray("\xc3\xa9") << 2 << 0xE9;
        // The payload bits are joined in order: 0xE2 gives 0x2000, 0x82 gives 0x80 and 0xAC gives
        // 0x2C, together 0x20AC.
        QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac") << 3 << 0x20AC;
        // The character is U+1F600, but the output has 16 bits, so only the low part 0xF600
        // remains. The length is still 4, which lets a caller step past the whole character.
        QTest::newRow("four bytes kept in 16 bits")
            << QByteArray("\xf0\x9f\x98\x80") << 4 << 0xF600;
        // The literal is split because a hex escape takes all hex digits that follow: "\x80A"
        // would be read as one escape and not as two bytes.
        QTest::newRow("stray continuation") << QByteArray("\x80"
                                                          "A")
                                            << 8 << -1;
        QTest::newRow("0xFE") << QByteArray("\xfe") << 8 << -1;
        QTest::newRow("0xFF") << QByteArray("\xff") << 8 << -1;
        // The third byte is the terminator of the string. It is no continuation byte, so decoding
        // has to stop there and not read beyond the end.
        QTest::newRow("cut by terminator") << QByteArray("\xe2\x82") << 8 << -1;
        QTest::newRow("bad continuation") << QByteArray("\xc3"
                                                        "A")
                                          << 8 << -1;
    }

    void utf8CharToUnicode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        QFETCH(int, code);
        unsigned short out = 0xFFFF;
        QCOMPARE(Utf8CharToUnicode(&out, bytes.constData()), length);
        if (code >= 0)
            QCOMPARE(int(out), code);
        // A null pointer on either side gives -1, a value apart from the 8 for bad bytes.
        QCOMPARE(Utf8CharToUnicode(nullptr, "A"), -1);
        QCOMPARE(Utf8CharToUnicode(&out, nullptr), -1);
    }

    // The output stays UTF-8; what changes is that bad bytes are dropped and the text is cut to
    // the buffer. outSize counts the terminator as well.
    void utf8ToAnsi_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("outSize");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << QByteArray("snap_1.jpg") << 256 << QByteArray("snap_1.jpg");
        QTest::newRow("non-ascii kept") << QByteArray("\xe6\x91\x84\xe5\x83\x8f.jpg") << 256
                                        << QByteArray("\xe6\x91\x84\xe5\x83\x8f.jpg");
        QTest::newRow("stray 0x80 skipped") << QByteArray("a\x80"
                                                          "b")
                                            << 256 << QByteArray("ab");
        QTest::newRow("0xFF skipped") << QByteArray("a\xff"
                                                    "b")
                                      << 256 << QByteArray("ab");
        // Only the lead byte is dropped. The "A" after it is a character of its own and must not
        // be swallowed with it.
        QTest::newRow("bad continuation skipped") << QByteArray("\xc3"
                                                                "A")
                                                  << 256 << QByteArray("A");
        // 0xC0 0xAF is the two-byte form of "/", which UTF-8 allows only as one byte, so both
        // bytes go.
        QTest::newRow("overlong skipped") << QByteArray("\xc0\xaf"
                                                        "x")
                                          << 256 << QByteArray("x");
        // These three bytes stand for 0xD800, half of a UTF-16 pair, which is no character in
        // UTF-8.
        QTest::newRow("surrogate skipped") << QByteArray("\xed\xa0\x80"
                                                         "x")
                                           << 256 << QByteArray("x");
        QTest::newRow("cut at end dropped") << QByteArray("ab\xe2\x82") << 256 << QByteArray("ab");
        QTest::newRow("four bytes kept")
            << QByteArray("\xf0\x9f\x98\x80") << 256 << QByteArray("\xf0\x9f\x98\x80");
        // Three bytes of text and the terminator fill the 4 bytes. With 3, as in the next row, one
        // byte is left after "a", the two-byte character does not fit, and it is left out whole.
        QTest::newRow("fits exactly") << QByteArray("a\xc3\xa9") << 4 << QByteArray("a\xc3\xa9");
        QTest::newRow("never cuts a character") << QByteArray("a\xc3\xa9") << 3 << QByteArray("a");
        QTest::newRow("ascii cut to size") << QByteArray("abcdef") << 4 << QByteArray("abc");
        QTest::newRow("room for terminator only") << QByteArray("abc") << 1 << QByteArray("");
        QTest::newRow("empty") << QByteArray("") << 8 << QByteArray("");
    }

    void utf8ToAnsi()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, outSize);
        QFETCH(QByteArray, expected);
        // The extra bytes lie directly behind the size given to the function. A terminator written
        // one place too far would change the first of them, which the last check sees.
        QByteArray out(outSize + 4, '\x7f'); // guard bytes after the buffer
        const std::size_t n = Utf8ToAnsi(input.constData(), out.data(), std::size_t(outSize));
        QCOMPARE(QByteArray(out.constData()), expected);
        // The return value is the length written, without the terminator.
        QCOMPARE(n, std::size_t(expected.size()));
        QCOMPARE(out.mid(outSize), QByteArray(4, '\x7f'));
    }

    void wideCharToAnsi_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << 0x41 << QByteArray("A");
        QTest::newRow("latin") << 0xE9 << QByteArray("\xc3\xa9");
        QTest::newRow("cjk") << 0x6444 << QByteArray("\xe6\x91\x84");
        // A single unit from the surrogate range cannot be encoded alone and becomes "?".
        QTest::newRow("lone surrogate") << 0xD800 << QByteArray("?");
    }

    void wideCharToAnsi()
    {
        QFETCH(int, unit);
        QFETCH(QByteArray, expected);
        const wchar_t wc = wchar_t(unit);
        char out[4] = {};
        // The text is taken by the returned length and not up to a terminator, so the count itself
        // is checked, for example 3 for 0x6444.
        const int n = WideCharToAnsi(&wc, out);
        QCOMPARE(QByteArray(out, n), expected);
    }

    void debugPrintfCutsOnCharacterBoundary()
    {
        // These are static because a message handler is a plain function pointer: the lambda must
        // have no captures but can still use static variables. They are cleared since they outlast
        // the call.
        static QList<QByteArray> records;
        static QByteArray category;
        records.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                category = context.category;
                records << message.toUtf8();
            });

        QByteArray long2(400, 'x');
        QByteArray accents("a");
        for (int i = 0; i < 200; ++i)
            accents += "\xc3\xa9";
        DebugPrintf("%s", long2.constData());
        DebugPrintf("|%s", accents.constData());
        DebugPrintf("|%d-%s\n", 42, "ok");
        // The former handler returns before the first comparison. A failing QCOMPARE leaves the
        // function at once and would otherwise keep the test's handler installed, hiding the
        // failure message.
        qInstallMessageHandler(before);

        // One record per call, in the trace category a user can switch off.
        QCOMPARE(category, QByteArray("corvane.trace"));
        QCOMPARE(records.size(), 3);
        // The 400 characters are cut to 255 bytes.
        QCOMPARE(records[0], QByteArray(255, 'x'));
        // "|a" + 126 two-byte characters is 254 bytes; the 255th byte would cut the next one.
        QCOMPARE(records[1].size(), 254);
        QVERIFY(QString::fromUtf8(records[1]).toUtf8() == records[1]);
        // The line end at the end of the format is removed, since each call is already a record of
        // its own.
        QCOMPARE(records[2], QByteArray("|42-ok"));
    }

    // Where the number goes: before the extension of the name, never into a folder's dots.
    void newFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::newRow("extension") << "03_Gate_1_20240305_080910.h264"
                                   << "03_Gate_1_20240305_080910_2.h264";
        // Only the last dot starts the extension; the one in "[Cam.1]" belongs to the name.
        QTest::newRow("dots in the name") << "[Cam.1][Gate_1]x.jpg"
                                          << "[Cam.1][Gate_1]x_2.jpg";
        QTest::newRow("no extension") << "picture"
                                      << "picture_2";
        // A dot at the very start is no extension, or the number would go in front of it and give
        // "_2.hidden".
        QTest::newRow("a dot first only") << ".hidden"
                                          << ".hidden_2";
        QTest::newRow("dot in the folder") << "v1.0/clip"
                                           << "v1.0/clip_2";
    }
    void newFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, second);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder has to be there first, because reserving a name does not create folders, as
        // the last check of this test shows.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("v1.0")));
        const QString path = dir.filePath(name);
        FileIdentity first, next;
        // The first call creates the file, and that is what makes the name taken for the second
        // call with the same path.
        QCOMPARE(ReserveNewFileName(path, &first), path);
        QCOMPARE(ReserveNewFileName(path, &next), dir.filePath(second));
        QVERIFY(first.IsValid() && next.IsValid() && first != next);
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        // A missing folder makes nothing and names nothing.
        QCOMPARE(ReserveNewFileName(dir.filePath(QStringLiteral("gone/x.jpg"))), QString());
    }

    // Windows recording or snapping at one moment under one name each get a file of their
    // own; removing by identity spares a file that took the name since.
    void newFileNamesUnderRace()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("[RealCapture][Gate_1]20240305.jpg"));
        constexpr int kThreads = 16;
        // Both vectors have their full size before the threads start. Each thread writes only its
        // own element, so no lock is needed and nothing is moved in memory.
        std::vector<QString> made(kThreads);
        std::vector<FileIdentity> ids(kThreads);
        {
            // The block joins all threads before the results are read. The index is captured by
            // value because the loop goes on changing i while the threads run.
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back(
                    [&, i] { made[size_t(i)] = ReserveNewFileName(path, &ids[size_t(i)]); });
            for (std::thread &t : threads)
                t.join();
        }
        QStringList names(made.begin(), made.end());
        names.removeDuplicates();
        QCOMPARE(names.size(), kThreads);
        // An empty name, the sign of a failed call, would count as one distinct name in the check
        // above, so it is ruled out separately.
        QVERIFY(!names.contains(QString()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), kThreads);

        // Moving the file frees its name but keeps its identity. Whichever number thread 0
        // received, it is now the only gap, so the next reservation is expected to fill it.
        QVERIFY(QFile::rename(made[0], made[0] + QStringLiteral(".moved")));
        FileIdentity newer;
        QCOMPARE(ReserveNewFileName(path, &newer), made[0]);
        // The name matches but the identity is that of the moved file, so the newer file must
        // stay.
        QVERIFY(!RemoveFileIfSame(made[0], ids[0]));
        QVERIFY(QFileInfo::exists(made[0]));
        QVERIFY(RemoveFileIfSame(made[0], newer));
        QVERIFY(!QFileInfo::exists(made[0]));
        // Once the file is gone there is nothing to compare with, and a second removal reports
        // false.
        QVERIFY(!RemoveFileIfSame(made[0], newer));
    }

    // A new file's own name: "_2", "_3", ... before the extension, past every name that is
    // taken, also by a download under way (".part"), a link, or a name without extension.
    void uniqueFilePath_data()
    {
        // The names to create before the look-up; the prefix "link:" asks for a symbolic link to a
        // target that does not exist.
        QTest::addColumn<QStringList>("there");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("download"); // what UniqueDownloadPath gives
        const QString rec = QStringLiteral("03_Gate_1_20240305_100000.h264");
        QTest::newRow("free") << QStringList{} << rec << rec << rec;
        QTest::newRow("taken") << QStringList{rec} << rec << "03_Gate_1_20240305_100000_2.h264"
                               << "03_Gate_1_20240305_100000_2.h264";
        QTest::newRow("taken twice") << QStringList{rec, "03_Gate_1_20240305_100000_2.h264"} << rec
                                     << "03_Gate_1_20240305_100000_3.h264"
                                     << "03_Gate_1_20240305_100000_3.h264";
        // A ".part" file blocks the name only for a new download. UniqueFilePath still gives the
        // plain name, while UniqueDownloadPath moves on to "_2".
        QTest::newRow("a download under way")
            << QStringList{rec + ".part"} << rec << rec << "03_Gate_1_20240305_100000_2.h264";
        // An ordinary existence check follows the link and reports that nothing is there. The link
        // still occupies the name, so it has to be looked at itself.
        QTest::newRow("a dangling link")
            << QStringList{"link:" + rec} << rec << "03_Gate_1_20240305_100000_2.h264"
            << "03_Gate_1_20240305_100000_2.h264";
        QTest::newRow("no extension") << QStringList{"notes"} << "notes"
                                      << "notes_2"
                                      << "notes_2";
        QTest::newRow("a dot in the name") << QStringList{"v1.2_Gate.avi"} << "v1.2_Gate.avi"
                                           << "v1.2_Gate_2.avi"
                                           << "v1.2_Gate_2.avi";
    }
    void uniqueFilePath()
    {
        QFETCH(QStringList, there);
        QFETCH(QString, asked);
        QFETCH(QString, given);
        QFETCH(QString, download);
        QTemporaryDir dir;
        for (const QString &name : there) {
            if (name.startsWith(QLatin1String("link:"))) {
                // The prefix "link:" has five characters, so mid(5) leaves the name.
                QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath(name.mid(5))));
                continue;
            }
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(UniqueFilePath(dir.filePath(asked)), dir.filePath(given));
        QCOMPARE(UniqueDownloadPath(dir.filePath(asked)), dir.filePath(download));
        // Both functions only propose a name and create nothing, unlike ReserveNewFileName.
        // QDir::System is needed in the filter because a dangling link is not listed as a normal
        // file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), there.size());
    }

    // A rename that never replaces: a taken name keeps its file, and the source stays.
    void renameWithoutReplacing()
    {
        QTemporaryDir dir;
        auto write = [&dir](const char *name, const QByteArray &bytes) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // "(none)" stands for a file that cannot be opened, so a missing file is not mistaken for
        // an empty one.
        auto read = [&dir](const char *name) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
        };
        QVERIFY(write("a.h264.part", "new"));
        QVERIFY(write("a.h264", "complete"));
        // The target exists, so the rename must fail. The two contents differ, which lets the next
        // checks show that neither file was touched.
        QVERIFY(!RenameWithoutReplacing(dir.filePath("a.h264.part"), dir.filePath("a.h264")));
        QCOMPARE(read("a.h264"), QByteArray("complete"));
        QCOMPARE(read("a.h264.part"), QByteArray("new"));
        QVERIFY(RenameWithoutReplacing(dir.filePath("a.h264.part"), dir.filePath("a_2.h264")));
        QCOMPARE(read("a_2.h264"), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(dir.filePath("a.h264.part")));
        QVERIFY(!RenameWithoutReplacing(dir.filePath("gone"), dir.filePath("b.h264")));
    }

    // Three things are needed together: a name, a known extension and ".part" at the end.
    // ".h264.part" lacks the first and "notes.part" the second.
    void unfinishedDownloadNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unfinished");
        QTest::newRow("recording") << "03_Gate_1_20240305_100000.h264.part" << true;
        QTest::newRow("avi") << "03_Gate_1_20240305_100000_2.avi.part" << true;
        QTest::newRow("picture") << "03_Gate_1_20240305_100000.jpg.part" << true;
        QTest::newRow("complete") << "03_Gate_1_20240305_100000.h264" << false;
        QTest::newRow("another program's") << "movie.mkv.part" << false;
        QTest::newRow("bare ending") << ".h264.part" << false;
        QTest::newRow("no ending") << "notes.part" << false;
    }
    void unfinishedDownloadNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, unfinished);
        QCOMPARE(IsUnfinishedDownloadName(name), unfinished);
        // Removing the five characters of ".part" gives the final name, and UnfinishedDownloadPath
        // must lead back to the same text, so both functions agree on the ending.
        if (unfinished)
            QCOMPARE(UnfinishedDownloadPath(name.chopped(5)), name);
    }
};

// The tests need no windows, so this main creates a QCoreApplication and runs without a display.
QTEST_GUILESS_MAIN(TestGlobalFunc)
#include "tst_globalfunc.moc"
