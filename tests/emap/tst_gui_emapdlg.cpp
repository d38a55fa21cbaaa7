// The e-map window: its tree from map.info, tree and hot-point clicks, alarms carried from
// another thread, reloads after the editor saved, and deleted devices.
#include "EmapFixture.h"

#include "app/InitLanguage.h"
#include "controllers/RealPlayHandle.h"
#include "emap/EMapDlg.h"
#include "emap/EMapRegistration.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/PageRegistry.h"

#include <QAbstractButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <thread>

class TestGuiEmapDlg : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<EmapFixture> m_fx;
    std::unique_ptr<CEMapDlg> m_dlg;
    long m_gate = 0, m_yard = 0;
    int m_a = 0, m_b = 0;

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    // Map A: Gate's video channel 2, Yard's alarm input 0 (Yard has no name), an unknown
    // device and a hot point to B. Map B: Gate's video channel 0.
    void BuildFile()
    {
        m_a = m_fx->AddPicture("Hall");
        m_b = m_fx->AddPicture("Yard map");
        TiXmlElement *a = m_fx->AddScene(m_a);
        EmapFixture::AddDeviceMarker(a, m_gate, 1, 2, 300, 200);
        EmapFixture::AddDeviceMarker(a, m_yard, 0, 0, 900, 700);
        EmapFixture::AddDeviceMarker(a, 4242, 1, 0, 50, 50);
        EmapFixture::AddHotPoint(a, m_b, "Yard map", 1200, 300);
        EmapFixture::AddDeviceMarker(m_fx->AddScene(m_b), m_gate, 1, 0, 400, 500);
    }
    void Open()
    {
        QVERIFY(CEMapFile::Save(m_fx->Doc(), CEMapFile::FilePath()));
        m_dlg = std::make_unique<CEMapDlg>(nullptr, CRealPlayHandle::GetInstance());
        m_dlg->resize(900, 600);
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    // Rows as "depth text|kind|id|x,y", in tree order.
    QStringList Rows() const
    {
        QStringList rows;
        QTreeWidget *tree = m_dlg->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = tree->topLevelItem(i);
            rows << QStringLiteral("%1|%2|%3")
                        .arg(top->text(0), top->data(0, 33).toString(),
                             top->data(0, 34).toString());
            for (int j = 0; j < top->childCount(); ++j) {
                QTreeWidgetItem *c = top->child(j);
                rows << QStringLiteral("  %1|%2|%3|%4,%5")
                            .arg(c->text(0), c->data(0, 33).toString(), c->data(0, 34).toString(),
                                 c->data(0, 35).toString(), c->data(0, 36).toString());
            }
        }
        return rows;
    }
    CMapLabelItem *Marker(int map, long device, int type, int channel) const
    {
        CMapScene *scene = m_dlg->View()->Scene(map);
        return scene ? scene->Marker(CEMapFile::DeviceKey(quint32(device), type, channel))
                     : nullptr;
    }
    int ShownMap() const
    {
        return m_dlg->View()->CurrentScene() ? m_dlg->View()->CurrentScene()->m_nMapId : 0;
    }
    QPointF ShownCentre() const
    {
        CMapView *view = m_dlg->View();
        return view->mapToScene(view->viewport()->rect().center());
    }
    void ClickRow(QTreeWidgetItem *row)
    {
        QTreeWidget *tree = m_dlg->Tree();
        tree->scrollToItem(row);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<EmapFixture>();
        QVERIFY(m_fx->isValid());
        m_gate = m_fx->AddDevice("Gate", 9001);
        m_yard = m_fx->AddDevice("", 9002);
        QVERIFY(m_gate > 0 && m_yard > 0);
    }
    void cleanup()
    {
        m_dlg.reset();
        m_fx.reset();
    }

    // One row per map id, rows only for known devices, a map without its picture as an empty
    // row, and an empty file as an empty tree.
    void treeFromFile()
    {
        BuildFile();
        m_fx->AddScene(m_a);   // the same map again
        m_fx->AddScene(77777); // a map whose picture is gone
        Open();
        const QString alarm = Tr("Emap.Alarm Channel");
        const QStringList expected = {
            QStringLiteral("Hall|SCENE|%1").arg(m_a),
            QStringLiteral("  Gate:3|IDEV|%1|300,200").arg(m_gate),
            QStringLiteral("  127.0.0.1:%1%2|IDEV|%3|900,700").arg(alarm).arg(1).arg(m_yard),
            QStringLiteral("  Yard map|IIMG|%1|1200,300").arg(m_b),
            QStringLiteral("Yard map|SCENE|%1").arg(m_b),
            QStringLiteral("  Gate:1|IDEV|%1|400,500").arg(m_gate),
            QStringLiteral("||"),
        };
        QCOMPARE(Rows(), expected);
        QCOMPARE(m_dlg->windowTitle(), Tr("Emap.Emap"));
        QVERIFY(!m_dlg->View()->CurrentScene());

        // No file: an empty tree and no map.
        QVERIFY(QFile::remove(CEMapFile::FilePath()));
        m_dlg->onUpdateMap();
        QVERIFY(Rows().isEmpty());
        QVERIFY(m_dlg->View()->SceneIds().isEmpty());
    }

    // Rows read whole: the tree widens to its widest row, up to its limit; a row wider still
    // ends in "..." and keeps its whole text in its tooltip.
    void longRowsReadable_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("channelType"); // 1 video channel, 0 alarm input
        QTest::addColumn<int>("width");       // 0: between the limits
        QTest::newRow("short") << QByteArray("Gate") << 1 << int(CEMapDlg::kTreeMinWidth);
        QTest::newRow("long") << QByteArray("Loading bay") << 0 << 0;
        QTest::newRow("too long") << QByteArray(
                                         "Warehouse loading bay, north entrance, recorder two")
                                  << 0 << int(CEMapDlg::kTreeMaxWidth);
    }
    void longRowsReadable()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, channelType);
        QFETCH(int, width);
        const long device = m_fx->AddDevice(name.constData(), 9003);
        m_a = m_fx->AddPicture("Hall");
        EmapFixture::AddDeviceMarker(m_fx->AddScene(m_a), device, channelType, 3, 100, 100);
        Open();
        QTreeWidget *tree = m_dlg->Tree();
        tree->expandAll();
        QTreeWidgetItem *row = tree->topLevelItem(0)->child(0);
        const QString text = row->text(0);
        const QString input = channelType == 0 ? Tr("Emap.Alarm Channel") : QString();
        QCOMPARE(text, QStringLiteral("%1:%2%3").arg(QString::fromUtf8(name), input).arg(4));
        QCOMPARE(row->toolTip(0), text);
        const int needed = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree) +
                           tree->fontMetrics().horizontalAdvance(text);
        const bool whole = tree->visualItemRect(row).width() >= needed;
        if (width == 0) {
            QVERIFY(tree->width() > CEMapDlg::kTreeMinWidth &&
                    tree->width() < CEMapDlg::kTreeMaxWidth);
        } else {
            QCOMPARE(tree->width(), width);
        }
        QCOMPARE(whole, width != CEMapDlg::kTreeMaxWidth);
    }

    // A map row shows its map; a marker row centres its map on the marker; a hot point on the
    // map opens the map it leads to.
    void clicks()
    {
        BuildFile();
        Open();
        QTreeWidget *tree = m_dlg->Tree();
        ClickRow(tree->topLevelItem(1));
        QCOMPARE(ShownMap(), m_b);
        ClickRow(tree->topLevelItem(0)->child(1));
        QCOMPARE(ShownMap(), m_a);
        QVERIFY((ShownCentre() - QPointF(900, 700)).manhattanLength() < 3);

        CMapView *view = m_dlg->View();
        CMapLabelItem *hot = view->Scene(m_a)->Marker(CEMapFile::PictureKey(quint32(m_b)));
        QVERIFY(hot);
        view->centerOn(hot);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene(hot->mapToScene(QPointF(20, -8))));
        QCOMPARE(ShownMap(), m_b);
    }

    // The live-view handle signals on its message thread: the marker blinks and its map is
    // shown, in the GUI thread; the end of the alarm and a dropped device stop it.
    void alarmFromWorkerThread()
    {
        BuildFile();
        Open();
        m_dlg->View()->ShowScene(m_b);
        CRealPlayHandle *live = CRealPlayHandle::GetInstance();
        auto onWorker = [](const std::function<void()> &fn) {
            std::thread worker(fn);
            worker.join();
        };
        const long gate = m_gate;
        onWorker([&] { emit live->sig_emapAlarm(gate, 2, 1, 1); });
        QTRY_VERIFY(Marker(m_a, m_gate, 1, 2)->IsBlinking());
        QCOMPARE(ShownMap(), m_a);
        onWorker([&] { emit live->sig_emapAlarm(gate, 2, 1, 0); });
        QTRY_VERIFY(!Marker(m_a, m_gate, 1, 2)->IsBlinking());

        onWorker([&] { emit live->sig_emapAlarm(gate, 2, 1, 1); });
        onWorker([&] { emit live->sig_emapAlarm(gate, 0, 1, 1); });
        QTRY_VERIFY(Marker(m_b, m_gate, 1, 0)->IsBlinking());
        onWorker([&] { emit live->sig_emapAllAlarmMiss(gate, 4); });
        QTRY_VERIFY(!Marker(m_b, m_gate, 1, 0)->IsBlinking());
        QVERIFY(!Marker(m_a, m_gate, 1, 2)->IsBlinking());

        // Gone with the window: the signal reaches nothing.
        m_dlg.reset();
        onWorker([&] { emit live->sig_emapAlarm(gate, 2, 1, 1); });
        QCoreApplication::processEvents();
    }

    // After the editor saved, the window shows the same map at the same centre, lists what the
    // file holds now, and markers still in alarm go on blinking.
    void reloadKeepsMapCentreAndAlarms()
    {
        BuildFile();
        Open();
        CMapView *view = m_dlg->View();
        QVERIFY(view->ShowScene(m_a));
        view->translateto(QPoint(700, 650));
        m_dlg->onEmapAlarm(ulong(m_gate), 2, 1, 1); // on the shown map
        m_dlg->onEmapAlarm(ulong(m_gate), 0, 1, 1); // on B, which stays hidden
        m_dlg->onEmapAlarm(ulong(m_yard), 0, 0, 1);
        m_dlg->onEmapAlarm(ulong(m_yard), 0, 0, 0); // over before the reload
        QCOMPARE(ShownMap(), m_a);
        const QPointF centre = ShownCentre();

        // The editor adds Gate's channel 7 to A and saves.
        TiXmlElement *a = CEMapFile::Section(m_fx->Doc(), "MAPINFO")->FirstChildElement("SCENE");
        EmapFixture::AddDeviceMarker(a, m_gate, 1, 7, 100, 100);
        QVERIFY(CEMapFile::Save(m_fx->Doc(), CEMapFile::FilePath()));
        m_dlg->onUpdateMap();

        QCOMPARE(ShownMap(), m_a);
        QCOMPARE(view->Center(), QPoint(700, 650));
        QVERIFY((ShownCentre() - centre).manhattanLength() < 2);
        QVERIFY(Marker(m_a, m_gate, 1, 7));
        QCOMPARE(m_dlg->Tree()->topLevelItem(0)->childCount(), 4);
        QVERIFY(Marker(m_a, m_gate, 1, 2)->IsBlinking());
        QVERIFY(Marker(m_b, m_gate, 1, 0)->IsBlinking());
        QVERIFY(!Marker(m_a, m_yard, 0, 0)->IsBlinking());
        QCOMPARE(view->Scene(m_a)->m_nAlarmCount, 1);
        QCOMPARE(view->Scene(m_b)->m_nAlarmCount, 1);
        // An alarm ending after the reload stops the new marker.
        m_dlg->onEmapAlarm(ulong(m_gate), 2, 1, 0);
        QVERIFY(!Marker(m_a, m_gate, 1, 2)->IsBlinking());
    }

    // A deleted device leaves every map row and the shown map at once; a deleted group takes
    // the rows of every device the store no longer knows.
    void deletedDevices()
    {
        BuildFile();
        Open();
        QVERIFY(m_dlg->View()->ShowScene(m_a));
        QVERIFY(Marker(m_a, m_gate, 1, 2));
        m_fx->Store().Store()->DeleteDevice(m_gate);
        m_dlg->slot_DelDevice(m_gate, 0);
        for (const QString &row : Rows())
            QVERIFY2(!row.contains(QStringLiteral("Gate")), qPrintable(row));
        QCOMPARE(m_dlg->Tree()->topLevelItem(1)->childCount(), 0);
        QVERIFY(!Marker(m_a, m_gate, 1, 2));
        QVERIFY(m_dlg->View()->Scene(m_a)->Marker(CEMapFile::DeviceKey(quint32(m_yard), 0, 0)));

        m_fx->Store().Store()->DeleteDevice(m_yard);
        m_dlg->slot_DelGroupOrg(1);
        QCOMPARE(m_dlg->Tree()->topLevelItem(0)->childCount(), 1); // the hot point
        QVERIFY(!Marker(m_a, m_yard, 0, 0));
    }

    // The window buttons through real clicks: maximise onto the screen's free area and back to
    // where the window was, with the buttons kept at the title strip's right edge; minimise;
    // close hides the window.
    void windowButtons()
    {
        BuildFile();
        Open();
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect before(60, 50, 900, 600);
        m_dlg->setGeometry(before);
        QTRY_COMPARE(m_dlg->geometry(), before);
        auto *strip = m_dlg->findChild<QWidget *>("m_topWidget");
        auto *buttons = m_dlg->findChild<QWidget *>("sysButton");
        auto *minimise = m_dlg->findChild<QAbstractButton *>("Minibtn");
        auto *maximise = m_dlg->findChild<QAbstractButton *>("maxBtn");
        auto *close = m_dlg->findChild<QAbstractButton *>("closeBtn");
        QVERIFY(strip && buttons && minimise && maximise && close);
        QTRY_COMPARE(buttons->geometry().right(), strip->width() - 2);

        QTest::mouseClick(maximise, Qt::LeftButton);
        QVERIFY(maximise->isChecked());
        QTRY_COMPARE(m_dlg->geometry(), screen->availableGeometry());
        QTRY_COMPARE(buttons->geometry().right(), strip->width() - 2);
        QTest::mouseClick(maximise, Qt::LeftButton);
        QVERIFY(!maximise->isChecked());
        QTRY_COMPARE(m_dlg->geometry(), before);
        QTRY_COMPARE(buttons->geometry().right(), strip->width() - 2);

        QTest::mouseClick(minimise, Qt::LeftButton);
        QTRY_VERIFY(m_dlg->isMinimized());
        m_dlg->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!m_dlg->isVisible());
    }

    // The program offers the window to the main window and the editor to the business page.
    void registration()
    {
        RegisterEMapPages();
        QVERIFY(HasPage(PAGE_EMAP));
        QVERIFY(HasBusinessModule(BUS_MODULE_EMAP));
        QWidget host;
        QVERIFY(!CreateBusinessItem(BUS_MODULE_EMAP, &host, PageContext()));
        std::unique_ptr<QWidget> window(CreatePage(PAGE_EMAP, PageContext()));
        QVERIFY(qobject_cast<CEMapDlg *>(window.get()));
        QWidget *editor = CreateBusinessPage(BUS_MODULE_EMAP, &host, PageContext());
        QVERIFY(editor && editor->parent() == &host);
        QVERIFY(editor->metaObject()->indexOfMethod("onShowWaringMesaage()") >= 0);
    }
};

QTEST_MAIN(TestGuiEmapDlg)
#include "tst_gui_emapdlg.moc"
