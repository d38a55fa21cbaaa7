// The e-map editor page: picture ids, saving and reloading map.info, a failed save, hot points
// to removed pictures, and the prompt on leaving the module.
#include "DialogDriver.h"
#include "EmapFixture.h"
#include "FileDialogScript.h"
#include "PostedNotices.h"
#include "PromptRecorder.h"

#include "app/InitLanguage.h"
#include "controllers/RealPlayHandle.h"
#include "emap/EMapDlg.h"
#include "emap/EMapEditPage.h"
#include "emap/EditMapSources.h"
#include "emap/ListWidgetWithDrag.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "widgets/PictureButton.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class TestGuiEmapEdit : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<EmapFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_sources;
    long m_gate = 0;
    int m_nextSource = 0;

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }
    static QString Print(const TiXmlDocument &doc)
    {
        TiXmlPrinter printer;
        doc.Accept(&printer);
        return QString::fromUtf8(printer.CStr());
    }
    static qint64 Attr(TiXmlElement *e, const char *name)
    {
        qint64 v = -1;
        CEMapFile::Number(e, name, &v);
        return v;
    }
    static std::unique_ptr<CEMapEditPage> OpenPage()
    {
        auto page = std::make_unique<CEMapEditPage>();
        page->resize(900, 640);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        return page;
    }
    static CListWidgetWithDrag *Strip(CEMapEditPage &page)
    {
        return page.findChild<CListWidgetWithDrag *>("mapSourceList");
    }
    static void Click(CEMapEditPage &page, const char *button)
    {
        QTest::mouseClick(page.findChild<CPictureButton *>(button), Qt::LeftButton);
    }
    // Adds a picture as the operator does: the add button, the chooser, a name, OK.
    void AddThroughDialog(CEMapEditPage &page, const QString &name)
    {
        const QString file = m_sources->filePath(QStringLiteral("p%1.png").arg(++m_nextSource));
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(30 + 20 * m_nextSource, 60, 90));
        QVERIFY(image.save(file, "PNG"));
        FileDialogScript files;
        files.Answer(file);
        DialogDriver dialogs;
        dialogs.Interact([&](QDialog *d) {
            QTest::mouseClick(d->findChild<QPushButton *>("browse"), Qt::LeftButton);
            QTest::keyClicks(d->findChild<QLineEdit *>("mapName"), name);
            QTest::mouseClick(d->findChild<QPushButton *>("ok"), Qt::LeftButton);
        });
        Click(page, "newMapSource");
        QCOMPARE(dialogs.Ran(), QStringList{"CEditMapSources"});
    }
    static void OpenEntry(CEMapEditPage &page, int row)
    {
        CListWidgetWithDrag *strip = Strip(page);
        const QPoint at = strip->visualItemRect(strip->item(row)).center();
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(strip->viewport(), Qt::LeftButton, {}, at);
    }
    static QList<int> Ids(CEMapEditPage &page)
    {
        QList<int> ids;
        TiXmlElement *info = CEMapFile::Section(*page.Document(), "IMGINFO");
        for (TiXmlElement *img = info->FirstChildElement("IMG"); img;
             img = img->NextSiblingElement("IMG"))
            ids << int(Attr(img, "id"));
        return ids;
    }
    static qint64 GlobalId(CEMapEditPage &page)
    {
        return Attr(CEMapFile::Section(*page.Document(), "GlobalID"), "id");
    }
    static TiXmlElement *SceneOf(TiXmlDocument &doc, int id)
    {
        for (TiXmlElement *s = CEMapFile::Section(doc, "MAPINFO")->FirstChildElement("SCENE"); s;
             s = s->NextSiblingElement("SCENE"))
            if (Attr(s, "id") == id)
                return s;
        return nullptr;
    }
    static void RemoveEntry(CEMapEditPage &page, int row)
    {
        Strip(page)->setCurrentRow(row);
        QVERIFY(QMetaObject::invokeMethod(&page, "removeMapSource"));
    }
    // Hall (a map with Gate's channel 0 and a hot point to Yard) and Yard (a map of its own).
    void WriteFile(int *hall, int *yard)
    {
        *hall = m_fx->AddPicture("Hall");
        *yard = m_fx->AddPicture("Yard");
        TiXmlElement *scene = m_fx->AddScene(*hall);
        EmapFixture::AddDeviceMarker(scene, m_gate, 1, 0, 300, 200);
        EmapFixture::AddHotPoint(scene, *yard, "Yard", 600, 400);
        m_fx->AddScene(*yard);
        QVERIFY(CEMapFile::Save(m_fx->Doc(), CEMapFile::FilePath()));
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<EmapFixture>();
        QVERIFY(m_fx->isValid());
        m_sources = std::make_unique<QTemporaryDir>();
        m_gate = m_fx->AddDevice("Gate", 9001);
        PostedNotices::Drop();
    }
    void cleanup()
    {
        m_fx.reset();
        m_sources.reset();
    }

    // A user without maps starts at the first id; ids only grow, across removals and reloads.
    void idsOnlyGrow()
    {
        QVERIFY(QDir(CEMapFile::MapsFolder()).removeRecursively());
        auto page = OpenPage();
        QVERIFY(page);
        QCOMPARE(Strip(*page)->count(), 0);
        QVERIFY(!page->IsChanged());
        AddThroughDialog(*page, "One");
        AddThroughDialog(*page, "Two");
        QCOMPARE(Ids(*page), QList<int>({10001, 10002}));
        QCOMPARE(GlobalId(*page), 10002);
        QVERIFY(page->IsChanged());
        RemoveEntry(*page, 0);
        AddThroughDialog(*page, "Three");
        QCOMPARE(Ids(*page), QList<int>({10002, 10003}));
        QCOMPARE(Strip(*page)->count(), 2);
        QCOMPARE(Strip(*page)->item(1)->text(), QStringLiteral("Three"));
        Click(*page, "saveBtn");
        page.reset();

        page = OpenPage();
        QCOMPARE(page->NextId(), 10003);
        AddThroughDialog(*page, "Four");
        QCOMPARE(Ids(*page), QList<int>({10002, 10003, 10004}));
    }

    // What the editor saves is what it reads back; the e-map window re-reads it at once and the
    // operation log hears of it.
    void saveReloadRoundTrip()
    {
        CEMapDlg window(nullptr, CRealPlayHandle::GetInstance());
        auto page = OpenPage();
        QSignalSpy updated(page.get(), &CEMapEditPage::sig_updateMap);
        AddThroughDialog(*page, "Hall");
        AddThroughDialog(*page, "Yard");
        OpenEntry(*page, 0);
        QCOMPARE(page->findChild<QLineEdit *>("m_leMapName")->text(), QStringLiteral("Hall"));
        CMapView *view = page->View();
        QVERIFY(view->CurrentScene());
        auto *device = new TiXmlElement("IDEV");
        device->SetAttribute("id", int(m_gate));
        device->SetAttribute("channel", 3);
        device->SetAttribute("channelType", 1);
        QVERIFY(view->AddItemFromNode(device, QPoint(-120, 340)));
        QVERIFY(view->AddItemFromNode(view->FindImage(10002), QPoint(500, 80)));
        Click(*page, "saveBtn");
        QCOMPARE(updated.size(), 1);
        QVERIFY(!page->IsChanged());
        QCOMPARE(PostedNotices::Take(), QStringList{Tr("Tip.Edit emap configure!")});

        auto again = std::make_unique<CEMapEditPage>();
        QCOMPARE(Print(*again->Document()), Print(*page->Document()));
        TiXmlElement *scene = SceneOf(*again->Document(), 10001);
        QVERIFY(scene);
        TiXmlElement *idev = scene->FirstChildElement("IDEV");
        QCOMPARE(QList<qint64>({Attr(idev, "id"), Attr(idev, "channel"), Attr(idev, "channelType"),
                                Attr(idev, "posx"), Attr(idev, "posy")}),
                 QList<qint64>({m_gate, 3, 1, -120, 340}));
        QCOMPARE(Attr(scene->FirstChildElement("IIMG"), "id"), 10002);
        QCOMPARE(Strip(*again)->count(), 2);
        QCOMPARE(window.Tree()->topLevelItemCount(), 1);
        QCOMPARE(window.Tree()->topLevelItem(0)->childCount(), 2);
    }

    // A save that cannot be written tells the operator, keeps the change for a later save and
    // does not make the window re-read; the log still records the attempt.
    void failedSaveKeepsChange()
    {
        int hall = 0, yard = 0;
        WriteFile(&hall, &yard);
        auto page = OpenPage();
        QSignalSpy updated(page.get(), &CEMapEditPage::sig_updateMap);
        OpenEntry(*page, 0);
        Click(*page, "clearBtn");
        QVERIFY(page->IsChanged());
        const QString maps = QDir::cleanPath(CEMapFile::MapsFolder());
        QVERIFY(QDir().rename(maps, maps + ".away"));
        QFile blocker(maps);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        {
            PromptRecorder prompts(1);
            Click(*page, "saveBtn");
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, Tr("Tip.Failed to save the map settings!"));
        }
        QCOMPARE(updated.size(), 0);
        QVERIFY(page->IsChanged());
        QCOMPARE(PostedNotices::Take(), QStringList{Tr("Tip.Edit emap configure!")});

        QVERIFY(QFile::remove(maps));
        QVERIFY(QDir().rename(maps + ".away", maps));
        PromptRecorder prompts(1);
        Click(*page, "saveBtn");
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(updated.size(), 1);
        QVERIFY(!page->IsChanged());
        TiXmlDocument saved;
        QVERIFY(CEMapFile::Load(saved, CEMapFile::FilePath()));
        QCOMPARE(EmapFixture::ChildCount(SceneOf(saved, hall)), 0);
    }

    // Removing a map's picture takes every hot point that leads to that map with it: on the
    // maps (the shown one and the others) and on a map whose picture no longer loads. After a
    // save and a fresh load nothing leads to it; Recover, before a save, brings all of it back.
    void removedMapTakesItsHotPoints_data()
    {
        QTest::addColumn<bool>("showRemoved");
        QTest::newRow("another map shown") << false;
        QTest::newRow("the removed map shown") << true;
    }
    void removedMapTakesItsHotPoints()
    {
        QFETCH(bool, showRemoved);
        int hall = 0, yard = 0;
        WriteFile(&hall, &yard);
        // Dock leads to Yard twice (a file written by hand) and to Hall; Attic's picture is gone
        // from the folder, so no map is built for it, and it leads to Yard too.
        const int dock = m_fx->AddPicture("Dock");
        TiXmlElement *dockScene = m_fx->AddScene(dock);
        EmapFixture::AddHotPoint(dockScene, yard, "Yard", 100, 100);
        EmapFixture::AddHotPoint(dockScene, hall, "Hall", 200, 100);
        EmapFixture::AddHotPoint(dockScene, yard, "Yard", 300, 100);
        const int attic = m_fx->AddPicture("Attic");
        EmapFixture::AddHotPoint(m_fx->AddScene(attic), yard, "Yard", 10, 10);
        QVERIFY(CEMapFile::Save(m_fx->Doc(), CEMapFile::FilePath()));
        QVERIFY(QFile::remove(
            CEMapFile::MapsFolder() +
            CEMapFile::Text(CEMapFile::FindImage(CEMapFile::Section(m_fx->Doc(), "IMGINFO"), attic),
                            "image")));
        const auto leadingTo = [](TiXmlDocument &doc, int id) {
            int n = 0;
            for (TiXmlElement *scene = CEMapFile::Section(doc, "MAPINFO")->FirstChildElement();
                 scene; scene = scene->NextSiblingElement())
                for (TiXmlElement *e = scene->FirstChildElement("IIMG"); e;
                     e = e->NextSiblingElement("IIMG"))
                    n += Attr(e, "id") == id ? 1 : 0;
            return n;
        };

        auto page = OpenPage();
        QCOMPARE(leadingTo(*page->Document(), yard), 4);
        QCOMPARE(Strip(*page)->count(), 3); // Hall, Yard, Dock: Attic's picture does not load
        OpenEntry(*page, showRemoved ? 1 : 0);
        CMapView *view = page->View();
        QVERIFY(view->CurrentScene());
        QVERIFY(!page->IsChanged());
        QWidget *tree = page->findChild<QWidget *>("m_deviceTreeView");
        QCoreApplication::processEvents();
        const int treeWidth = tree->width();
        QVERIFY(treeWidth >= 150);
        RemoveEntry(*page, 1);
        QVERIFY(page->IsChanged());
        QCOMPARE(leadingTo(*page->Document(), yard), 0);
        QCOMPARE(leadingTo(*page->Document(), hall), 1);
        QVERIFY(!view->Scene(hall)->Marker(CEMapFile::PictureKey(quint32(yard))));
        QCOMPARE(EmapFixture::ChildCount(SceneOf(*page->Document(), hall)), 1); // Gate's marker
        for (int id : view->SceneIds()) {
            for (QGraphicsItem *item : view->Scene(id)->items()) {
                auto *marker = qobject_cast<CMapLabelItem *>(item->toGraphicsObject());
                QVERIFY(!marker || !marker->Node() ||
                        Attr(marker->Node(), "id") != yard); // no marker leads to Yard
            }
        }
        QCOMPARE(bool(view->CurrentScene()), !showRemoved);

        // Recover, before a save: the file as it was, Yard's map and every way to it.
        Click(*page, "backBtn");
        QVERIFY(!page->IsChanged());
        QCOMPARE(leadingTo(*page->Document(), yard), 4);
        QCOMPARE(Strip(*page)->count(), 3);
        QVERIFY(page->View()->Scene(yard));
        QVERIFY(page->View()->Scene(hall)->Marker(CEMapFile::PictureKey(quint32(yard))));
        // The map shown before stays shown; with none shown, none is. The new map view takes
        // no room from the device tree.
        QCOMPARE(page->View()->CurrentScene() ? page->View()->CurrentScene()->m_nMapId : 0,
                 showRemoved ? 0 : hall);
        QTest::qWait(300); // the new view's layout settles
        QCOMPARE(tree->width(), treeWidth);

        // Removed again and saved: a fresh load, of the editor and of the e-map window, has no
        // way to the removed map.
        RemoveEntry(*page, 1);
        Click(*page, "saveBtn");
        QVERIFY(!page->IsChanged());
        page.reset();
        TiXmlDocument saved;
        QVERIFY(CEMapFile::Load(saved, CEMapFile::FilePath()));
        QCOMPARE(leadingTo(saved, yard), 0);
        QCOMPARE(leadingTo(saved, hall), 1);
        QVERIFY(!SceneOf(saved, yard));
        page = OpenPage();
        QCOMPARE(Strip(*page)->count(), 2);
        QVERIFY(!page->View()->Scene(yard));
        QVERIFY(!page->View()->Scene(hall)->Marker(CEMapFile::PictureKey(quint32(yard))));
        CEMapDlg window(nullptr, CRealPlayHandle::GetInstance());
        QVERIFY(window.View()->Scene(hall));
        QVERIFY(!window.View()->Scene(yard));
        QVERIFY(!window.View()->Scene(hall)->Marker(CEMapFile::PictureKey(quint32(yard))));
        QVERIFY(!window.View()->Scene(dock)->Marker(CEMapFile::PictureKey(quint32(yard))));
    }

    // Control-click on a hot point whose picture is gone (a file saved before removing a map took
    // its hot points with it) offers to remove it; OK does.
    void hotPointToRemovedPicture_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK removes it") << 1;
        QTest::newRow("Cancel keeps it") << 0;
    }
    void hotPointToRemovedPicture()
    {
        QFETCH(int, answer);
        int hall = 0, yard = 0;
        WriteFile(&hall, &yard);
        TiXmlElement *info = CEMapFile::Section(m_fx->Doc(), "IMGINFO");
        info->RemoveChild(CEMapFile::FindImage(info, yard));
        QVERIFY(CEMapFile::Save(m_fx->Doc(), CEMapFile::FilePath()));
        auto page = OpenPage();
        QVERIFY(!page->IsChanged());
        OpenEntry(*page, 0);
        CMapView *view = page->View();
        CMapScene *scene = view->CurrentScene();
        CMapLabelItem *hot = scene->Marker(CEMapFile::PictureKey(quint32(yard)));
        QVERIFY(hot);
        view->centerOn(hot);
        const QPoint at = view->mapFromScene(hot->mapToScene(QPointF(20, -8)));

        PromptRecorder prompts(answer);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at); // without Control: nothing
        QCOMPARE(prompts.count(), 0);
        QTest::keyPress(page.get(), Qt::Key_Control);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QTest::keyRelease(page.get(), Qt::Key_Control);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, Tr("Tip.Map source error!"));
        QCOMPARE(prompts.at(0).title, Tr("System.Prompt"));
        QCOMPARE(bool(scene->Marker(CEMapFile::PictureKey(quint32(yard)))), answer != 1);
        QCOMPARE(bool(SceneOf(*page->Document(), hall)->FirstChildElement("IIMG")), answer != 1);
        if (answer == 1)
            QVERIFY(page->IsChanged());
        QCOMPARE(view->CurrentScene(), scene);
    }

    // Control-click on a hot point to an existing picture opens that picture's map.
    void hotPointOpensMap()
    {
        int hall = 0, yard = 0;
        WriteFile(&hall, &yard);
        auto page = OpenPage();
        OpenEntry(*page, 0);
        CMapView *view = page->View();
        CMapLabelItem *hot = view->CurrentScene()->Marker(CEMapFile::PictureKey(quint32(yard)));
        view->centerOn(hot);
        const QPoint at = view->mapFromScene(hot->mapToScene(QPointF(20, -8)));
        QTest::keyPress(page.get(), Qt::Key_Control);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        QTest::keyRelease(page.get(), Qt::Key_Control);
        QCOMPARE(view->CurrentScene()->m_nMapId, yard);
        QCOMPARE(page->findChild<QLineEdit *>("m_leMapName")->text(), QStringLiteral("Yard"));
    }

    // Leaving the module with a change: OK saves it, anything else goes back to the file.
    void leavePrompt_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK saves") << 1;
        QTest::newRow("Cancel recovers") << 0;
    }
    void leavePrompt()
    {
        QFETCH(int, answer);
        int hall = 0, yard = 0;
        WriteFile(&hall, &yard);
        auto page = OpenPage();
        QSignalSpy updated(page.get(), &CEMapEditPage::sig_updateMap);
        OpenEntry(*page, 0);
        Click(*page, "clearBtn");
        QCOMPARE(page->View()->CurrentScene()->Markers().size(), 0);
        PromptRecorder prompts(answer);
        QVERIFY(QMetaObject::invokeMethod(page.get(), "onShowWaringMesaage"));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text,
                 Tr("Tip.The map setting has changed,do you want to save now?"));
        QVERIFY(!page->IsChanged());
        QCOMPARE(updated.size(), answer == 1 ? 1 : 0);

        TiXmlDocument saved;
        QVERIFY(CEMapFile::Load(saved, CEMapFile::FilePath()));
        QCOMPARE(EmapFixture::ChildCount(SceneOf(saved, hall)), answer == 1 ? 0 : 2);
        // The shown map stays; after Recover it holds what the file holds.
        QCOMPARE(page->View()->CurrentScene()->m_nMapId, hall);
        QCOMPARE(page->View()->CurrentScene()->Markers().size(), answer == 1 ? 0 : 2);
        QCOMPARE(Strip(*page)->count(), 2);

        // Nothing changed since: no question.
        QVERIFY(QMetaObject::invokeMethod(page.get(), "onShowWaringMesaage"));
        QCOMPARE(prompts.count(), 1);
    }
};

QTEST_MAIN(TestGuiEmapEdit)
#include "tst_gui_emapedit.moc"
