// Map markers and the map scene: labels, blinking, mouse handling on read-only and editable
// maps, removal through the close icon, adding dropped markers and the scene's refusals.
#include "EmapFixture.h"

#include "app/InitLanguage.h"
#include "emap/MapImageItem.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"

#include <QGraphicsView>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Records the ids of the timers that fire on an object.
class TimerIds : public QObject
{
public:
    // A set, so repeated timeouts of one timer count once while a second timer would add a second
    // id.
    QSet<int> ids;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ids.insert(static_cast<QTimerEvent *>(event)->timerId());
        // False lets the event go on to the watched object; with true the marker would never get
        // its timer event and would not change colour.
        return false;
    }
};

// Expected labels go through the same translation table as the program's texts, so the rows need
// no fixed language.
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}
} // namespace

// Each test works on a fresh fixture with two devices. The marker tests build a marker alone from
// a TinyXML element; the scene tests send mouse events to a view or call the scene directly, then
// compare three things that must agree: the scene's markers, its signals and the children of the
// SCENE element.
class TestGuiMapMarkers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<EmapFixture> m_fx;
    // Ids that the fixture hands out in init. Rows cannot hold them as fixed text, so the XML rows
    // use placeholders that each test fills in.
    long m_hall = 0;
    long m_unnamed = 0;

    // A scene with its SCENE element shown in a view, at the identity transform.
    struct Shown
    {
        CMapScene *scene = nullptr;
        TiXmlElement *node = nullptr;
        QGraphicsView view;
    };
    // Sets the map id and the background before it loads the markers, and shows the view last. It
    // waits for the window to be exposed because the callers send mouse events to the viewport
    // straight afterwards.
    void Show(Shown &s, bool editable, int mapId)
    {
        s.scene = new CMapScene(&s.view, editable);
        s.scene->m_nMapId = mapId;
        QVERIFY(s.scene->SetBackground(
            CEMapFile::Text(CEMapFile::FindImage(m_fx->ImgInfo(), mapId), "image")));
        s.node = m_fx->AddScene(mapId);
        s.scene->LoadItems(s.node);
        s.view.setScene(s.scene);
        s.view.resize(500, 400);
        // The middle of the 400 x 300 pictures that the callers add.
        s.view.centerOn(200, 150);
        s.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    }
    // Goes from marker to scene to viewport coordinates, the ones the mouse events need. The
    // result holds only for the marker's present position, so it is taken after the marker has
    // been placed.
    static QPoint At(QGraphicsView &view, CMapLabelItem *marker, QPointF local)
    {
        return view.mapFromScene(marker->mapToScene(local));
    }

private slots:
    // Qt Test calls this before each data row as well as before each plain test, so no row sees
    // the devices, pictures or scenes of another.
    void init()
    {
        m_fx = std::make_unique<EmapFixture>();
        QVERIFY(m_fx->isValid());
        m_hall = m_fx->AddDevice("Hall", 9001);
        m_unnamed = m_fx->AddDevice("", 9002);
        QVERIFY(m_hall > 0 && m_unnamed > 0);
    }
    void cleanup() { m_fx.reset(); }

    void compiledInPicturesLoad_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *name :
             {"map_camera", "map_Alarm", "map_scene", "up", "left", "right", "down", "larger",
              "smaller", "groove", "block", "topleft", "bottomright"})
            QTest::newRow(name) << QStringLiteral(":/images/%1.png").arg(QLatin1String(name));
    }
    void compiledInPicturesLoad()
    {
        QFETCH(QString, path);
        // Paths starting with :/ resolve only once their resources are registered, and QPixmap
        // gives a null pixmap for a path it cannot find.
        CEMapFile::InitResources();
        QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("xml"); // %1 Hall's id, %2 the unnamed device's id
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("kind");
        // Channels count from 0 in the XML and from 1 in the label: channel 0 shows as 1, and
        // channel 1 in the next two rows shows as 2. The kind follows channelType for devices and
        // is 2 for a hot point.
        QTest::newRow("video channel 0 of Hall")
            << "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\"/>"
            << "Hall:1" << 1;
        QTest::newRow("alarm input 1 of a device without a name")
            << "<IDEV id=\"%2\" channel=\"1\" channelType=\"0\"/>"
            << "127.0.0.1:" + Tr("Emap.Alarm Channel") + "2" << 0;
        // Without a known device the label falls back to the id itself, and the marker is still
        // built.
        QTest::newRow("unknown device 15") << "<IDEV id=\"15\" channel=\"1\" channelType=\"1\"/>"
                                           << "15:2" << 1;
        QTest::newRow("hot point to Floor 2")
            << "<IIMG id=\"10001\" name=\"Floor 2\"/>" << Tr("Map") + ":Floor 2" << 2;
    }
    void labels()
    {
        QFETCH(QString, xml);
        QFETCH(QString, label);
        QFETCH(int, kind);
        TiXmlDocument doc;
        doc.Parse(QString(xml)
                      .replace("%1", QString::number(m_hall))
                      .replace("%2", QString::number(m_unnamed))
                      .toUtf8()
                      .constData(),
                  nullptr, TIXML_ENCODING_UTF8);
        // The document deletes its tree when it goes out of scope, so the marker gets a clone that
        // belongs to no document.
        TiXmlElement *element = doc.RootElement()->Clone()->ToElement();
        std::unique_ptr<CMapLabelItem> marker(element->ValueStr() == "IIMG"
                                                  ? new CMapImageItem(element, false)
                                                  : new CMapLabelItem(element, false));
        QCOMPARE(marker->Text(), label);
        QCOMPARE(marker->Kind(), kind);
        QCOMPARE(marker->TextColor(), Qt::white);
        marker->DetachNode();
    }

    // start twice runs one timer: white, then yellow and green in turn; stop gives white at once.
    void oneBlinkTimerPerMarker()
    {
        auto *element = new TiXmlElement("IDEV");
        element->SetAttribute("id", int(m_hall));
        CMapLabelItem marker(element, false);
        TimerIds timers;
        // Installed before the first start, so that no timeout is missed in the count below.
        marker.installEventFilter(&timers);
        marker.start();
        marker.start(7);
        // Still white, because no event has been processed since start: the colour changes only
        // with the first timeout. The QTRY checks that follow run the event loop, and their order,
        // yellow, green, yellow, shows the alternation.
        QCOMPARE(marker.TextColor(), Qt::white);
        QTRY_COMPARE(marker.TextColor(), Qt::yellow);
        QTRY_COMPARE(marker.TextColor(), Qt::green);
        QTRY_COMPARE(marker.TextColor(), Qt::yellow);
        QCOMPARE(timers.ids.size(), 1);
        marker.stop();
        QCOMPARE(marker.TextColor(), Qt::white);
        QVERIFY(!marker.IsBlinking());
        QTest::qWait(
            2 * CMapLabelItem::kBlinkMs); // two blink periods: a stopped marker keeps its colour
        QCOMPARE(marker.TextColor(), Qt::white);
        marker.DetachNode();
    }

    // A click without movement: a read-only map writes nothing; an editable one rewrites the
    // position and reports a move; a drag on an editable map moves the marker.
    void clicksAndDrags_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<int>("moves");
        QTest::addColumn<QPoint>("written");
        QTest::newRow("read-only click") << false << QPoint(0, 0) << 0 << QPoint(-37, 45);
        QTest::newRow("read-only drag") << false << QPoint(40, 30) << 0 << QPoint(-37, 45);
        // A click that ends where it began still counts as one move on an editable map, although
        // the position written is the same.
        QTest::newRow("editable click") << true << QPoint(0, 0) << 1 << QPoint(-37, 45);
        // The marker starts at -37, 45 and is dragged by 40, 30, which gives 3, 75. The negative
        // start also shows that a position left of the picture's origin is kept.
        QTest::newRow("editable drag") << true << QPoint(40, 30) << 1 << QPoint(3, 75);
    }
    void clicksAndDrags()
    {
        QFETCH(bool, editable);
        QFETCH(QPoint, drag);
        QFETCH(int, moves);
        QFETCH(QPoint, written);
        const int picture = m_fx->AddPicture("Plan", 400, 300);
        Shown s;
        Show(s, editable, picture);
        auto *e = new TiXmlElement("IDEV");
        e->SetAttribute("id", int(m_hall));
        e->SetAttribute("channel", 0);
        e->SetAttribute("channelType", 1);
        // The element has no position of its own. Adding it writes posx and posy on a read-only
        // map too, which is why the read-only rows also expect -37 and 45.
        QVERIFY(s.scene->AddItemFromNode(e, -37, 45));
        // The key takes the channel type before the channel, here type 1 and channel 0.
        CMapLabelItem *marker = s.scene->Marker(CEMapFile::DeviceKey(quint32(m_hall), 1, 0));
        QVERIFY(marker);
        // itemClicked has two overloads. This one carries the marker as a void pointer; the close
        // icon test watches the one without arguments.
        QSignalSpy clicked(s.scene, qOverload<void *>(&CMapScene::itemClicked));
        QSignalSpy changed(s.scene, &CMapScene::itemChanged);
        const QPoint press = At(s.view, marker, QPointF(20, -8));
        QTest::mousePress(s.view.viewport(), Qt::LeftButton, {}, press);
        // Goes halfway first, so a drag of 40, 30 passes through 20, 15. In the click rows both
        // moves stay on the press point.
        QTest::mouseMove(s.view.viewport(), press + drag / 2);
        QTest::mouseMove(s.view.viewport(), press + drag);
        QTest::mouseRelease(s.view.viewport(), Qt::LeftButton, {}, press + drag);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).value<void *>(), static_cast<void *>(marker));
        QCOMPARE(changed.size(), moves);
        QCOMPARE(CEMapFile::Text(e, "posx").toInt(), written.x());
        QCOMPARE(CEMapFile::Text(e, "posy").toInt(), written.y());
    }

    // The close icon removes the marker from inside its own press handler: it leaves the map
    // and the document at once and is freed only afterwards (the ASan build checks the rest).
    void closeIconRemovesMarkerAfterItsHandler()
    {
        const int picture = m_fx->AddPicture("Plan", 400, 300);
        Shown s;
        Show(s, true, picture);
        auto *e = new TiXmlElement("IDEV");
        e->SetAttribute("id", int(m_hall));
        e->SetAttribute("channel", 2);
        e->SetAttribute("channelType", 1);
        QVERIFY(s.scene->AddItemFromNode(e, 100, 100));
        // A QPointer turns null when its object is destroyed, which lets the test wait for the
        // deletion without touching a freed marker.
        QPointer<CMapLabelItem> marker =
            s.scene->Marker(CEMapFile::DeviceKey(quint32(m_hall), 1, 2));
        QVERIFY(marker);
        QSignalSpy clicked(s.scene, qOverload<>(&CMapScene::itemClicked));
        QSignalSpy changed(s.scene, &CMapScene::itemChanged);
        // Worked out before the press, since the marker may not be used for it afterwards.
        // CloseRect is in the marker's own coordinates.
        const QPoint close = At(s.view, marker, marker->CloseRect().center());
        QTest::mouseMove(s.view.viewport(), close);
        QTest::mousePress(s.view.viewport(), Qt::LeftButton, {}, close);
        QTest::mouseRelease(s.view.viewport(), Qt::LeftButton, {}, close);
        // The deletion comes later than the press handler, so the event loop has to run until it
        // happens.
        QTRY_VERIFY(marker.isNull());
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(changed.size(), 1);
        QVERIFY(s.scene->Markers().isEmpty());
        QCOMPARE(EmapFixture::ChildCount(s.node), 0);
        // The map still takes the same channel again.
        auto *again = new TiXmlElement("IDEV");
        again->SetAttribute("id", int(m_hall));
        again->SetAttribute("channel", 2);
        again->SetAttribute("channelType", 1);
        QVERIFY(s.scene->AddItemFromNode(again, 50, 50));
    }

    // A read-only marker has no close icon.
    void readOnlyMarkerHasNoCloseIcon()
    {
        auto *element = new TiXmlElement("IDEV");
        element->SetAttribute("id", int(m_hall));
        CMapLabelItem marker(element, false);
        QVERIFY(marker.CloseRect().isEmpty());
        QCOMPARE(marker.boundingRect().height(), 26.0);
        marker.DetachNode();
    }

    // What a map takes and what it refuses.
    void addRefusals_data()
    {
        QTest::addColumn<QString>("first"); // an element added before, or empty
        QTest::addColumn<QString>(
            "second"); // %1 the map's picture id, %2 Hall, %3 the other picture
        QTest::addColumn<bool>("added");
        QTest::newRow("no id") << ""
                               << "<IDEV channel=\"0\" channelType=\"1\"/>" << false;
        QTest::newRow("same channel twice")
            << "<IDEV id=\"%2\" channel=\"4\" channelType=\"1\"/>"
            << "<IDEV id=\"%2\" channel=\"4\" channelType=\"1\"/>" << false;
        // The channel type is part of a marker's key, so equal channel numbers of different types
        // do not collide.
        QTest::newRow("alarm input 0 and video channel 0")
            << "<IDEV id=\"%2\" channel=\"0\" channelType=\"0\"/>"
            << "<IDEV id=\"%2\" channel=\"0\" channelType=\"1\"/>" << true;
        QTest::newRow("hot point to the map itself") << ""
                                                     << "<IMG id=\"%1\" name=\"Self\"/>" << false;
        QTest::newRow("hot point to another map") << ""
                                                  << "<IMG id=\"%3\" name=\"Other\"/>" << true;
        QTest::newRow("same hot point twice") << "<IMG id=\"%3\" name=\"Other\"/>"
                                              << "<IMG id=\"%3\" name=\"Other\"/>" << false;
        // A device whose id equals a picture id: its alarm input 0 and the hot point to that
        // picture are different markers.
        QTest::newRow("device id equal to a picture id")
            << "<IDEV id=\"%3\" channel=\"0\" channelType=\"0\"/>"
            << "<IMG id=\"%3\" name=\"Other\"/>" << true;
        // Nothing is added before it and Hall is a known device, so the refusal comes from the
        // channel number alone.
        QTest::newRow("channel beyond the key range")
            << ""
            << "<IDEV id=\"%2\" channel=\"512\" channelType=\"0\"/>" << false;
    }
    void addRefusals()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, added);
        const int picture = m_fx->AddPicture("Plan", 400, 300);
        const int other = m_fx->AddPicture("Other", 400, 300);
        Shown s;
        Show(s, true, picture);
        auto parse = [&](const QString &xml) {
            TiXmlDocument doc;
            doc.Parse(QString(xml)
                          .replace("%1", QString::number(picture))
                          .replace("%2", QString::number(m_hall))
                          .replace("%3", QString::number(other))
                          .toUtf8()
                          .constData(),
                      nullptr, TIXML_ENCODING_UTF8);
            // Cloned because the document, and the tree it owns, ends with this call.
            return doc.RootElement()->Clone()->ToElement();
        };
        // An added IDEV element becomes part of the map's document, but from an IMG the scene
        // makes an IIMG element of its own. The IMG from the first step therefore has to be freed
        // here.
        std::unique_ptr<TiXmlElement> library; // IMG elements stay the caller's
        if (!first.isEmpty()) {
            TiXmlElement *e = parse(first);
            QVERIFY(s.scene->AddItemFromNode(e, 10, 10));
            if (e->ValueStr() == "IMG")
                library.reset(e);
        }
        // Counted after the first element went in, and the spy is created after it too, so both
        // measure only the second one.
        const int before = EmapFixture::ChildCount(s.node);
        QSignalSpy updated(s.scene, &CMapScene::updateItems);
        TiXmlElement *e = parse(second);
        QCOMPARE(s.scene->AddItemFromNode(e, 20, 30), added);
        QCOMPARE(EmapFixture::ChildCount(s.node), before + (added ? 1 : 0));
        QCOMPARE(updated.size(), added ? 1 : 0);
        // Deletes what the map did not take over: an IMG in either case, and a refused IDEV. An
        // added IDEV now belongs to the SCENE element and would be freed twice. From here on e may
        // be dangling, so the check below looks at the text in second.
        if (e->ValueStr() == "IMG" || !added)
            delete e;
        if (added && second.startsWith("<IMG")) {
            // A new hot point is appended, so the last IIMG child is the one just added, even when
            // other markers came before it.
            TiXmlElement *hot = s.node->LastChild("IIMG")->ToElement();
            QCOMPARE(CEMapFile::Text(hot, "id").toInt(), other);
            QCOMPARE(CEMapFile::Text(hot, "name"), QStringLiteral("Other"));
            QCOMPARE(CEMapFile::Text(hot, "posx"), QStringLiteral("20"));
        }
    }

    // removeAll: every marker with its element, both signals per removal; RemoveDeletedDevices
    // keeps hot points and markers of known devices.
    void removeAllAndDeletedDevices()
    {
        const int picture = m_fx->AddPicture("Plan", 400, 300);
        const int other = m_fx->AddPicture("Other", 400, 300);
        Shown s;
        // This test does not use Show: it fills the SCENE element first and lets LoadItems build
        // all three markers from it.
        s.node = nullptr;
        TiXmlElement *scene = m_fx->AddScene(picture);
        EmapFixture::AddDeviceMarker(scene, m_hall, 1, 0, 10, 10);
        EmapFixture::AddDeviceMarker(scene, m_unnamed, 0, 1, 20, 20);
        EmapFixture::AddHotPoint(scene, other, "Other", 30, 30);
        s.scene = new CMapScene(&s.view, true);
        QVERIFY(s.scene->SetBackground(
            CEMapFile::Text(CEMapFile::FindImage(m_fx->ImgInfo(), picture), "image")));
        s.scene->LoadItems(scene);
        QCOMPARE(s.scene->Markers().size(), 3);

        // Deleting the device does not count on the map following by itself; the next call drops
        // its marker. Of three markers, Hall's video channel and the hot point remain.
        CDataCenter::GetInstance()->DeleteDevice(m_unnamed);
        s.scene->RemoveDeletedDevices();
        QCOMPARE(s.scene->Markers().size(), 2);
        QVERIFY(!s.scene->Marker(CEMapFile::DeviceKey(quint32(m_unnamed), 0, 1)));
        QVERIFY(s.scene->Marker(CEMapFile::PictureKey(quint32(other))));
        QCOMPARE(EmapFixture::ChildCount(scene), 2);

        // Created after the first removal, so the counts cover removeAll alone: two markers left,
        // two signals of each kind.
        QSignalSpy changed(s.scene, &CMapScene::itemChanged);
        QSignalSpy updated(s.scene, &CMapScene::updateItems);
        s.scene->removeAll();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(updated.size(), 2);
        QCOMPARE(EmapFixture::ChildCount(scene), 0);
    }

    void missingPictureIsReported()
    {
        CMapScene scene(nullptr, false);
        QVERIFY(!scene.SetBackground(QStringLiteral("nothere.png")));
        // A name that climbs out of its folder gives false just like a missing picture, and after
        // both the scene still has no background item.
        QVERIFY(!scene.SetBackground(QStringLiteral("../admin/maps/1.png")));
        QVERIFY(!scene.BackgroundItem());
    }
};

QTEST_MAIN(TestGuiMapMarkers)
#include "tst_gui_mapmarkers.moc"
