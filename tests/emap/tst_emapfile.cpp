// map.info: the marker keys, the picture ids, the skeleton of a missing file, the text as UTF-8
// on disk, and the copy of a chosen picture into the maps folder.
#include "emap/EMapFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <tinyxml.h>

#include <climits>

// Checks the static helpers of CEMapFile without opening a window. The key tests turn ids, or the
// attributes of a parsed element, into one 64-bit number and read the id back. The map.info tests
// build a document in memory, and where they save it they load it into a second document, so
// nothing left in the first can satisfy the checks. The picture test works on plain files. Tests
// that touch the disk each use a temporary folder of their own, so no state passes between them.
class TestEMapFile : public QObject
{
    Q_OBJECT
private slots:
    // A key is device * 1024 + channel type * 512 + channel: for device 7, type 1, channel 3 that
    // is 7168 + 512 + 3 = 7683. Each device so owns 1024 keys, the lower half for alarm inputs and
    // the upper for video channels; input that does not fit gives -1.
    void deviceKeys_data()
    {
        // QtTest compares types at run time: a value streamed into a row must have exactly its
        // column's type, hence 7u and qint64(...), and QFETCH must name that type too.
        QTest::addColumn<quint32>("device");
        QTest::addColumn<int>("channelType");
        QTest::addColumn<int>("channel");
        QTest::addColumn<qint64>("key");
        QTest::newRow("video channel 3 of device 7") << 7u << 1 << 3 << qint64(7683);
        QTest::newRow("alarm input 3 of device 7") << 7u << 0 << 3 << qint64(7171);
        QTest::newRow("alarm input 0 of device 12") << 12u << 0 << 0 << qint64(12288);
        QTest::newRow("video channel 0 of device 12") << 12u << 1 << 0 << qint64(12800);
        // 13311, the last key of device 12; 13312 is already alarm input 0 of device 13.
        QTest::newRow("last video channel") << 12u << 1 << 511 << qint64(12 * 1024 + 1023);
        // The result needs 42 bits; 32-bit arithmetic would wrap it onto the key of a smaller
        // device.
        QTest::newRow("largest device id")
            << 4294967295u << 1 << 0 << (qint64(4294967295u) * 1024 + 512);
        // Without the range check, 7168 + 512 + 512 = 8192 would be alarm input 0 of device 8.
        QTest::newRow("channel beyond the device's range") << 7u << 1 << 512 << qint64(-1);
        // Here the plain sum, 7168 - 1 = 7167, would be video channel 511 of device 6.
        QTest::newRow("negative channel") << 7u << 0 << -1 << qint64(-1);
        QTest::newRow("unknown channel type") << 7u << 2 << 0 << qint64(-1);
        QTest::newRow("device 0") << 0u << 1 << 0 << qint64(-1);
    }
    void deviceKeys()
    {
        QFETCH(quint32, device);
        QFETCH(int, channelType);
        QFETCH(int, channel);
        QFETCH(qint64, key);
        const MapMarkerKey made = CEMapFile::DeviceKey(device, channelType, channel);
        QCOMPARE(made, key);
        // Rows that expect -1 hold no id to read back.
        if (key > 0) {
            QCOMPARE(CEMapFile::KeyId(made), device);
            QVERIFY(!CEMapFile::IsPictureKey(made));
        }
    }

    // Device ids and picture ids come from separate counters: a device may get the id of a
    // picture, and its markers must still not meet the hot points to that picture.
    void pictureKeysNeverMeetDeviceKeys_data()
    {
        QTest::addColumn<quint32>("id");
        QTest::newRow("first picture") << 10001u;
        QTest::newRow("largest picture id") << quint32(INT_MAX);
    }
    void pictureKeysNeverMeetDeviceKeys()
    {
        QFETCH(quint32, id);
        const MapMarkerKey hotPoint = CEMapFile::PictureKey(id);
        QVERIFY(CEMapFile::IsPictureKey(hotPoint));
        QCOMPARE(CEMapFile::KeyId(hotPoint), id);
        // The right side is the largest device key, 4294967295 * 1024 + 1023 = 2^42 - 1. A hot
        // point's key above it can equal no device key, so one lookup by key can serve both kinds
        // of marker.
        QVERIFY(hotPoint > CEMapFile::DeviceKey(UINT_MAX, 1, 511));
        for (int type = 0; type <= 1; ++type) {
            for (int channel : {0, 1, 511})
                QVERIFY(CEMapFile::DeviceKey(id, type, channel) != hotPoint);
        }
    }

    void keysOfElements_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<qint64>("key");
        QTest::newRow("device marker")
            << QByteArray("<IDEV id=\"7\" channel=\"3\" channelType=\"1\"/>") << qint64(7683);
        QTest::newRow("no channel type counts as 0")
            << QByteArray("<IDEV id=\"7\" channel=\"3\"/>") << qint64(7171);
        QTest::newRow("hot point")
            << QByteArray("<IIMG id=\"10001\" name=\"a\"/>") << CEMapFile::PictureKey(10001);
        // Same key as the hot point above: the key depends on the picture's id, not on which of
        // the two elements names it.
        QTest::newRow("library picture")
            << QByteArray("<IMG id=\"10001\"/>") << CEMapFile::PictureKey(10001);
        QTest::newRow("no id") << QByteArray("<IDEV channel=\"3\" channelType=\"1\"/>")
                               << qint64(-1);
        // The plain sum, 7168 + 600 = 7768, is the key of video channel 88 of the same device
        // (7680 + 88), so the channel has to be checked against 512 before adding.
        QTest::newRow("channel 600 would reach the next device")
            << QByteArray("<IDEV id=\"7\" channel=\"600\" channelType=\"0\"/>") << qint64(-1);
        // 8589934592 is 2^33; cut to 32 bits it would become 0, so the id has to be read in a
        // wider type to be judged.
        QTest::newRow("id beyond 32 bits")
            << QByteArray("<IDEV id=\"8589934592\" channel=\"0\" channelType=\"1\"/>")
            << qint64(-1);
        QTest::newRow("id not a number") << QByteArray("<IIMG id=\"x\"/>") << qint64(-1);
    }
    void keysOfElements()
    {
        QFETCH(QByteArray, xml);
        QFETCH(qint64, key);
        TiXmlDocument doc;
        doc.Parse(xml.constData(), nullptr, TIXML_ENCODING_UTF8);
        QVERIFY(doc.RootElement());
        QCOMPARE(CEMapFile::KeyOf(doc.RootElement()), key);
    }

    // No file: the skeleton in memory, nothing on disk; the first picture is 10001, ids keep
    // growing across a save and a reload.
    void firstIdAndSkeleton()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        TiXmlDocument doc;
        // False means that no file was read, yet the document is filled and ready for use, as the
        // next checks show.
        QVERIFY(!CEMapFile::Load(doc, path));
        QVERIFY(!QFile::exists(path));
        TiXmlElement *root = doc.RootElement();
        QCOMPARE(QString::fromStdString(root->ValueStr()), QStringLiteral("EMAPDATA"));
        QStringList children;
        for (TiXmlElement *c = root->FirstChildElement(); c; c = c->NextSiblingElement())
            children << QString::fromStdString(c->ValueStr());
        QCOMPARE(children, QStringList({"GlobalID", "IMGINFO", "MAPINFO"}));
        // The counter holds the last id given out, not the next one: AddPicture raises 10000 to
        // 10001 and uses the result.
        QCOMPARE(CEMapFile::Text(CEMapFile::Section(doc, "GlobalID"), "id"),
                 QStringLiteral("10000"));

        QCOMPARE(CEMapFile::AddPicture(doc, "Hall", "hall.png", ""), 10001);
        QCOMPARE(CEMapFile::Text(CEMapFile::Section(doc, "GlobalID"), "id"),
                 QStringLiteral("10001"));
        QCOMPARE(CEMapFile::AddPicture(doc, "Yard", "yard.png", ""), 10002);
        QVERIFY(CEMapFile::Save(doc, path));

        TiXmlDocument again;
        QVERIFY(CEMapFile::Load(again, path));
        TiXmlElement *img = CEMapFile::FindImage(CEMapFile::Section(again, "IMGINFO"), 10001);
        QVERIFY(img);
        QCOMPARE(CEMapFile::Text(img, "parentid"), QStringLiteral("0"));
        // Removing a picture never gives its id again.
        CEMapFile::Section(again, "IMGINFO")
            ->RemoveChild(CEMapFile::FindImage(CEMapFile::Section(again, "IMGINFO"), 10002));
        // The highest id left is 10001, so counting on from the pictures present would give 10002
        // again; the saved counter gives 10003.
        QCOMPARE(CEMapFile::AddPicture(again, "Gate", "gate.png", ""), 10003);
    }

    // Names and descriptions in any script come back as they were, as UTF-8 on disk, with no
    // declaration in front.
    void utf8RoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        // Quotes and angle brackets here, and the ampersand below, must be escaped in the XML and
        // restored on loading.
        const QString name = QStringLiteral("Étage 2 — 北門 \"east\" <wing>");
        const QString desc = QStringLiteral("Lager & Büro");
        TiXmlDocument doc;
        CEMapFile::BuildSkeleton(doc);
        const int id = CEMapFile::AddPicture(doc, name, QStringLiteral("étage.png"), desc);
        QVERIFY(CEMapFile::Save(doc, path));

        // The raw bytes are read because a wrong encoding used alike by Save and Load would still
        // pass the round trip.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.startsWith("<?xml"));
        QVERIFY(bytes.contains(QStringLiteral("北門").toUtf8()));

        TiXmlDocument again;
        QVERIFY(CEMapFile::Load(again, path));
        TiXmlElement *img = CEMapFile::FindImage(CEMapFile::Section(again, "IMGINFO"), id);
        QVERIFY(img);
        QCOMPARE(CEMapFile::Text(img, "name"), name);
        QCOMPARE(CEMapFile::Text(img, "image"), QStringLiteral("étage.png"));
        QCOMPARE(CEMapFile::Text(img, "desc"), desc);
    }

    // A file that is not well-formed is read as the skeleton.
    void brokenFileGivesSkeleton()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("map.info"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both elements stay open, so the parser fails after it has already seen some of the tree.
        file.write("<EMAPDATA><IMGINFO>");
        // Closing flushes the buffered text; Load opens the file separately and might otherwise
        // find it empty.
        file.close();
        TiXmlDocument doc;
        QVERIFY(!CEMapFile::Load(doc, path));
        // The broken text has no MAPINFO, so this section can only come from the skeleton.
        QVERIFY(CEMapFile::Section(doc, "MAPINFO"));
        QCOMPARE(CEMapFile::AddPicture(doc, "a", "a.png", ""), 10001);
    }

    // A second picture of the same file name is stored under its own name; the first stays.
    // The same picture again, or one chosen from the maps folder itself, is the stored file.
    void storePictureKeepsEachPicture()
    {
        QTemporaryDir dir;
        // The trailing slash matters, as names are appended directly to this path. The folder does
        // not exist yet.
        const QString maps = dir.filePath(QStringLiteral("User/admin/maps/"));
        // Gives the path, or an empty string when the file cannot be opened or takes fewer bytes
        // than given.
        auto write = [&](const QString &relative, const QByteArray &content) {
            const QString path = dir.filePath(relative);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() ? path
                                                                                      : QString();
        };
        // The marker text keeps a missing file distinct from an empty one in a failed comparison.
        auto content = [&](const QString &name) {
            QFile f(maps + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        const QString first = write(QStringLiteral("a/plan.png"), "first floor");
        const QString second = write(QStringLiteral("b/plan.png"), "second floor");
        // As long as "first floor", 11 bytes, so comparing sizes alone would mistake it for the
        // stored plan.png.
        const QString third = write(QStringLiteral("c/plan.png"), "third floor");
        // Same bytes as the first under another path: a match has to be found by content, not by
        // where the file came from.
        const QString firstAgain = write(QStringLiteral("d/plan.png"), "first floor");

        QCOMPARE(CEMapFile::StorePicture(first, maps), QStringLiteral("plan.png")); // folder made
        QCOMPARE(CEMapFile::StorePicture(second, maps), QStringLiteral("plan (2).png"));
        QCOMPARE(CEMapFile::StorePicture(third, maps), QStringLiteral("plan (3).png"));
        QCOMPARE(CEMapFile::StorePicture(firstAgain, maps), QStringLiteral("plan.png"));
        QCOMPARE(CEMapFile::StorePicture(maps + QStringLiteral("plan (2).png"), maps),
                 QStringLiteral("plan (2).png"));
        QCOMPARE(content(QStringLiteral("plan.png")), QByteArray("first floor"));
        QCOMPARE(content(QStringLiteral("plan (2).png")), QByteArray("second floor"));
        QCOMPARE(content(QStringLiteral("plan (3).png")), QByteArray("third floor"));
        // Five calls, three files: the last two found their picture already stored.
        QCOMPARE(QDir(maps).entryList(QDir::Files).size(), 3);
        // A copy that cannot be made is reported, never taken for success.
        QCOMPARE(CEMapFile::StorePicture(dir.filePath(QStringLiteral("none.png")), maps),
                 QString());
    }
};

// Runs with a QCoreApplication only, so the tests need no display; code added here cannot use
// widgets or pixmaps.
QTEST_GUILESS_MAIN(TestEMapFile)
#include "tst_emapfile.moc"
