// The map view: building maps from a document, zoom by panel, slider and wheel, panning, hand
// dragging, the thumbnail in step, drops of device-tree rows and strip pictures, and alarms.
#include "EmapFixture.h"
#include "SilentButtons.h"

#include "emap/ListWidgetWithDrag.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "emap/MyListWidgetItem.h"
#include "emap/MyMimeData.h"
#include "emap/Thumbnail.h"
#include "mainwindow/Tree_Item_Node.h"

#include <QDrag>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <functional>

class TestGuiMapView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<EmapFixture> m_fx;
    std::unique_ptr<CMapView> m_view;
    long m_gate = 0;
    int m_a = 0, m_b = 0, m_c = 0; // three maps, in id order

    // Three maps: A holds Gate's video channel 0, B its alarm input 1, C its video channel 5
    // and a hot point to A.
    void Build(bool editable)
    {
        m_a = m_fx->AddPicture("A", 1600, 1200);
        m_b = m_fx->AddPicture("B", 1600, 1200);
        m_c = m_fx->AddPicture("C", 1600, 1200);
        EmapFixture::AddDeviceMarker(m_fx->AddScene(m_a), m_gate, 1, 0, 300, 200);
        EmapFixture::AddDeviceMarker(m_fx->AddScene(m_b), m_gate, 0, 1, 500, 400);
        TiXmlElement *c = m_fx->AddScene(m_c);
        EmapFixture::AddDeviceMarker(c, m_gate, 1, 5, 1200, 900);
        EmapFixture::AddHotPoint(c, m_a, "A", 100, 100);
        m_view = std::make_unique<CMapView>(editable);
        m_view->resize(640, 480);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->SetMapInfo(m_fx->MapInfo(), m_fx->ImgInfo());
    }
    QToolButton *Button(const char *name)
    {
        return m_view->Panel()->findChild<QToolButton *>(name);
    }
    QPointF ShownCentre() { return m_view->mapToScene(m_view->viewport()->rect().center()); }
    CMapLabelItem *Marker(int map, int type, int channel)
    {
        return m_view->Scene(map) ? m_view->Scene(map)->Marker(
                                        CEMapFile::DeviceKey(quint32(m_gate), type, channel))
                                  : nullptr;
    }
    void Wheel(int delta)
    {
        const QPointF at = m_view->viewport()->rect().center();
        QWheelEvent event(at, m_view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view->viewport(), &event);
    }
    // Runs a drag of this program from source with data and, while it runs, sends the enter,
    // move and drop events to the view at point; whether the view took it.
    bool DragOnto(QObject *source, QMimeData *data, QPoint point,
                  const std::function<void()> &start = {}, QPoint *scenePoint = nullptr)
    {
        bool accepted = false;
        QTimer::singleShot(30, [&] {
            if (auto *running = source->findChild<QDrag *>())
                data = running->mimeData();
            QDragEnterEvent enter(point, Qt::MoveAction, data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(m_view->viewport(), &enter);
            accepted = enter.isAccepted();
            if (scenePoint)
                *scenePoint = m_view->mapToScene(point).toPoint();
            if (accepted) {
                QDropEvent drop(QPointF(point), Qt::MoveAction, data, Qt::LeftButton, {});
                QCoreApplication::sendEvent(m_view->viewport(), &drop);
            }
            QDrag::cancel();
        });
        if (start) {
            start();
        } else {
            auto *drag = new QDrag(source);
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
        }
        return accepted;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<EmapFixture>();
        QVERIFY(m_fx->isValid());
        m_gate = m_fx->AddDevice("Gate", 9001);
        QVERIFY(m_gate > 0);
    }
    void cleanup()
    {
        m_view.reset();
        m_fx.reset();
    }

    // Every SCENE is built hidden; a SCENE without its picture or picture file is not.
    void buildsMapsHidden()
    {
        auto *orphan = m_fx->AddScene(99999);
        Q_UNUSED(orphan);
        const int broken = CEMapFile::AddPicture(m_fx->Doc(), "Broken", "missing.png", "");
        m_fx->AddScene(broken);
        Build(false);
        QCOMPARE(m_view->SceneIds(), QList<int>({m_a, m_b, m_c}));
        QVERIFY(!m_view->CurrentScene());
        QVERIFY(!m_view->scene());
        QVERIFY(m_view->ShowScene(m_b));
        QCOMPARE(m_view->CurrentScene(), m_view->Scene(m_b));
        QCOMPARE(m_view->Center(), QPoint(800, 600));
        QVERIFY(!m_view->ShowScene(broken));
    }

    void zoom_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("level");
        QTest::newRow("larger") << "larger" << 51;
        QTest::newRow("smaller") << "smaller" << 49;
        QTest::newRow("wheel one notch forward") << "wheel 120" << 49;
        QTest::newRow("wheel one notch back") << "wheel -120" << 51;
        QTest::newRow("wheel half notch forward") << "wheel 60" << 49;
        QTest::newRow("wheel half notch back") << "wheel -60" << 50;
        QTest::newRow("wheel three notches back") << "wheel -360" << 53;
        QTest::newRow("level 0") << "set 0" << 50;
        QTest::newRow("level 101") << "set 101" << 50;
        QTest::newRow("level 100") << "set 100" << 100;
    }
    void zoom()
    {
        QFETCH(QString, action);
        QFETCH(int, level);
        Build(false);
        QVERIFY(m_view->ShowScene(m_a));
        QSignalSpy zoomed(m_view.get(), &CMapView::zoomChanged);
        if (action == "larger" || action == "smaller")
            QTest::mouseClick(Button(action.toLatin1().constData()), Qt::LeftButton);
        else if (action.startsWith("wheel"))
            Wheel(action.section(' ', 1).toInt());
        else
            m_view->on_zoomChanged(action.section(' ', 1).toInt());
        QCOMPARE(m_view->ZoomLevel(), double(level));
        QCOMPARE(zoomed.size(), level == 50 ? 0 : 1);
        QVERIFY(qAbs(m_view->transform().m11() - std::pow(1.125, level - 50)) < 1e-9);
        QVERIFY(qAbs(m_view->transform().m22() - std::pow(1.125, level - 50)) < 1e-9);
        QCOMPARE(m_view->Thumbnail()->ZoomFactor(),
                 std::pow(1.125, level - 50) * 1600 / m_view->width());
    }

    // Without a shown map only the slider moves.
    void zoomWithoutMapChangesNothing()
    {
        Build(false);
        QSignalSpy zoomed(m_view.get(), &CMapView::zoomChanged);
        m_view->Slider()->setValue(60);
        QCOMPARE(m_view->ZoomLevel(), 50.0);
        QVERIFY(m_view->transform().isIdentity());
        QCOMPARE(zoomed.size(), 0);
    }

    void pan_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QPoint>("move");
        QTest::newRow("up") << "up" << QPoint(0, -150);
        QTest::newRow("down") << "down" << QPoint(0, 150);
        QTest::newRow("right shows what lies left") << "right" << QPoint(-150, 0);
        QTest::newRow("left shows what lies right") << "left" << QPoint(150, 0);
    }
    void pan()
    {
        QFETCH(QString, button);
        QFETCH(QPoint, move);
        Build(false);
        QVERIFY(m_view->ShowScene(m_a));
        const QPoint start = m_view->Center();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(Button(button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(m_view->Center(), start + move);
        QVERIFY((ShownCentre() - QPointF(start + move)).manhattanLength() <= 2);
        // The thumbnail is told where the view looks.
        m_view->Thumbnail()->scaled(2.0);
        m_view->on_moveCenterUp();
        const QPoint c = m_view->Center();
        const QPoint corner = m_view->Thumbnail()->Corners().at(2);
        QCOMPARE(m_view->Thumbnail()->Offset(),
                 QPoint(int(c.x() * m_view->Thumbnail()->XFactor() - corner.x() / 2),
                        int(c.y() * m_view->Thumbnail()->YFactor() - corner.y() / 2)));
    }

    // A hand drag moves the map; the kept centre is where the view then looks.
    void handDrag()
    {
        Build(false);
        QVERIFY(m_view->ShowScene(m_a));
        const QPoint start = m_view->Center();
        QWidget *vp = m_view->viewport();
        const QPoint from(400, 300);
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, from - QPoint(50, 20));
        QTest::mouseMove(vp, from - QPoint(100, 40));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, from - QPoint(100, 40));
        QVERIFY((QPointF(m_view->Center()) - QPointF(start + QPoint(100, 40))).manhattanLength() <=
                2);
        QVERIFY((ShownCentre() - QPointF(m_view->Center())).manhattanLength() <= 2);
    }

    // The pan and zoom panel stands beside the map, not on it: no place of the map (and no
    // marker) can be under it; its picture buttons and slider say on hover what they do.
    void panelBesideTheMapAndItsButtonsExplained()
    {
        Build(true);
        QVERIFY(m_view->ShowScene(m_a));
        QWidget *panel = m_view->Panel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->pos(), QPoint(10, 10));
        QVERIFY2(!panel->geometry().intersects(m_view->viewport()->geometry()),
                 qPrintable(QStringLiteral("panel %1,%2 %3x%4, map from x %5")
                                .arg(panel->x())
                                .arg(panel->y())
                                .arg(panel->width())
                                .arg(panel->height())
                                .arg(m_view->viewport()->x())));
        const QStringList silent = SilentButtons(panel, false);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
        QVERIFY(!m_view->Slider()->toolTip().isEmpty());
        QVERIFY(Button("larger")->toolTip() != Button("smaller")->toolTip());
    }

    // Resizing keeps the thumbnail in the bottom-right corner with the view's shape.
    void resizeMovesThumbnail()
    {
        Build(false);
        QVERIFY(m_view->ShowScene(m_a));
        m_view->resize(800, 600);
        QTRY_COMPARE(m_view->Thumbnail()->ThumbHeight(), 150);
        m_view->resize(1000, 500);
        QTRY_COMPARE(m_view->Thumbnail()->ThumbHeight(), 100);
        QCOMPARE(m_view->Thumbnail()->geometry().bottomRight(), QPoint(999, 499));
        QCOMPARE(m_view->Thumbnail()->ZoomFactor(), 1600.0 / 1000);
    }

    // Alarms blink the marker on the map that holds it and count there; a map in alarm is never
    // left for another alarm, and an alarm elsewhere never blanks the view.
    void alarms()
    {
        Build(false);
        QVERIFY(m_view->ShowScene(m_a));
        CMapScene *a = m_view->Scene(m_a), *b = m_view->Scene(m_b), *c = m_view->Scene(m_c);

        // C's marker: A is current without an alarm, so the view switches to C, on the marker.
        m_view->on_emapAlarm(ulong(m_gate), 5, 1, 1);
        QCOMPARE(m_view->CurrentScene(), c);
        QCOMPARE(m_view->scene(), c);
        QCOMPARE(m_view->Center(), QPoint(1200, 900));
        QVERIFY(Marker(m_c, 1, 5)->IsBlinking());
        QCOMPARE(c->m_nAlarmCount, 1);

        // B's marker while C is in alarm: C stays shown, B's marker blinks and B counts it.
        m_view->on_emapAlarm(ulong(m_gate), 1, 0, 1);
        QCOMPARE(m_view->CurrentScene(), c);
        QCOMPARE(m_view->scene(), c);
        QVERIFY(Marker(m_b, 0, 1)->IsBlinking());
        QCOMPARE(b->m_nAlarmCount, 1);
        QCOMPARE(c->m_nAlarmCount, 1);

        // A marker on no map: nothing changes.
        m_view->on_emapAlarm(ulong(m_gate), 9, 1, 1);
        m_view->on_emapAlarm(ulong(m_gate + 100), 0, 1, 1);
        QCOMPARE(m_view->scene(), c);

        // C's alarm ends while A is shown: C's marker stops, counts stay at zero or above.
        QVERIFY(m_view->ShowScene(m_a));
        m_view->on_emapAlarm(ulong(m_gate), 5, 1, 0);
        m_view->on_emapAlarm(ulong(m_gate), 5, 1, 0);
        QVERIFY(!Marker(m_c, 1, 5)->IsBlinking());
        QCOMPARE(c->m_nAlarmCount, 0);
        QCOMPARE(a->m_nAlarmCount, 0);
        QCOMPARE(m_view->scene(), a);

        // The same alarm begun twice counts once.
        m_view->on_emapAlarm(ulong(m_gate), 0, 1, 1);
        m_view->on_emapAlarm(ulong(m_gate), 0, 1, 1);
        QCOMPARE(a->m_nAlarmCount, 1);

        // The device drops: every marker of it stops on every map.
        m_view->on_emapAlarm(ulong(m_gate), 0, -1, 0);
        QVERIFY(!Marker(m_a, 1, 0)->IsBlinking());
        QVERIFY(!Marker(m_b, 0, 1)->IsBlinking());
        QCOMPARE(a->m_nAlarmCount, 0);
        QCOMPARE(b->m_nAlarmCount, 0);
    }

    // An alarm before any map is shown shows the marker's map.
    void alarmWithoutShownMap()
    {
        Build(false);
        m_view->on_emapAlarm(ulong(m_gate), 1, 0, 1);
        QCOMPARE(m_view->CurrentScene(), m_view->Scene(m_b));
        QCOMPARE(m_view->Center(), QPoint(500, 400));
    }

    // Device-tree rows dropped on the shown map: ids only, each looked up again; a row of a
    // device the store does not know, a group row and a drop without this program's drag
    // running place nothing.
    void treeDrops()
    {
        Build(true);
        QVERIFY(m_view->ShowScene(m_a));
        QSignalSpy changed(m_view.get(), &CMapView::mapChanged);
        Tree_Item_Node device{TREE_NODE_DEVICE, int(m_gate), 0, 0,
                              nullptr}; // video channel 0: on A already
        Tree_Item_Node video{TREE_NODE_CHANNEL, int(m_gate), 3, 1, nullptr};
        Tree_Item_Node alarm{TREE_NODE_CHANNEL, int(m_gate), 2, 0, nullptr};
        Tree_Item_Node unknown{TREE_NODE_CHANNEL, int(m_gate) + 100, 0, 1, nullptr};
        Tree_Item_Node group{TREE_NODE_GROUP, int(m_gate), 0, 0, nullptr};
        QWidget source;
        auto *data = new QMimeData;
        WriteTreeNodes(data, {&device, &video, &alarm, &unknown, &group});
        const QPoint at(320, 240);
        QPoint mapPoint;
        QVERIFY(DragOnto(&source, data, at, {}, &mapPoint));
        CMapScene *a = m_view->Scene(m_a);
        QCOMPARE(a->Markers().size(), 3);
        QVERIFY(Marker(m_a, 1, 3));
        QCOMPARE(Marker(m_a, 1, 3)->pos().toPoint(), mapPoint);
        QCOMPARE(Marker(m_a, 0, 2)->pos().toPoint(), mapPoint);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(EmapFixture::ChildCount(a->SceneNode()), 3);

        // The same data with no drag of this program running comes from another program.
        QMimeData foreign;
        Tree_Item_Node more{TREE_NODE_CHANNEL, int(m_gate), 7, 1, nullptr};
        WriteTreeNodes(&foreign, {&more});
        QDragEnterEvent enter(at, Qt::MoveAction, &foreign, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_view->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &foreign, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_view->viewport(), &drop);
        QVERIFY(!Marker(m_a, 1, 7));
    }

    // A picture of the strip dropped on a map becomes a hot point, by its id looked up in the
    // view's own document; a hot point back to the shown map's own picture is refused.
    void stripDrops()
    {
        Build(true);
        QVERIFY(m_view->ShowScene(m_a));
        CListWidgetWithDrag strip;
        auto *entry = new CMyListWidgetItem(&strip);
        entry->setText("C");
        entry->SetNode(CEMapFile::FindImage(m_fx->ImgInfo(), m_c));
        strip.setCurrentItem(entry);
        const QPoint at(200, 150);
        // C already leads to A: a hot point from A to C is refused.
        QVERIFY(DragOnto(&strip, nullptr, at, [&] { strip.performDrag(); }));
        QVERIFY(!m_view->Scene(m_a)->Marker(CEMapFile::PictureKey(quint32(m_c))));

        entry->SetNode(CEMapFile::FindImage(m_fx->ImgInfo(), m_b));
        entry->setText("B");
        QVERIFY(DragOnto(&strip, nullptr, at, [&] { strip.performDrag(); }));
        CMapLabelItem *hot = m_view->Scene(m_a)->Marker(CEMapFile::PictureKey(quint32(m_b)));
        QVERIFY(hot);
        QCOMPARE(hot->Kind(), int(CMapLabelItem::KindHotPoint));

        // A picture of another document (an id this view does not know) places nothing.
        TiXmlElement stranger("IMG");
        stranger.SetAttribute("id", 77777);
        entry->SetNode(&stranger);
        const int before = m_view->Scene(m_a)->Markers().size();
        QVERIFY(DragOnto(&strip, nullptr, at, [&] { strip.performDrag(); }));
        QCOMPARE(m_view->Scene(m_a)->Markers().size(), before);
    }

    // "mydata" from any other widget (the live-view tree uses the format too) is not a picture.
    void mydataFromElsewhereRefused()
    {
        Build(true);
        QVERIFY(m_view->ShowScene(m_a));
        QWidget tree;
        auto *data = new MyMimeData;
        data->setText("sssss");
        QVERIFY(!DragOnto(&tree, data, QPoint(100, 100)));
        QCOMPARE(m_view->Scene(m_a)->Markers().size(), 1);
    }

    // Removing the shown map leaves the view blank and its SCENE out of the document.
    void removeScene()
    {
        Build(true);
        QVERIFY(m_view->ShowScene(m_b));
        m_view->RemoveScene(m_b);
        QVERIFY(!m_view->CurrentScene());
        QVERIFY(!m_view->scene());
        QVERIFY(!m_view->Thumbnail()->HasPicture());
        QCOMPARE(EmapFixture::ChildCount(m_fx->MapInfo()), 2);
        QCOMPARE(m_view->SceneIds(), QList<int>({m_a, m_c}));
    }
};

QTEST_MAIN(TestGuiMapView)
#include "tst_gui_mapview.moc"
