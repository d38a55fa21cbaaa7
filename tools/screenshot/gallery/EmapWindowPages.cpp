// The e-map window (tree of maps, a map with a blinking alarm input) and the e-map editor page
// (picture strip, device tree, map in edit mode), on a user folder made for the pages.
#include "GalleryRegistry.h"

#include "app/ProgramDir.h"
#include "controllers/RealPlayHandle.h"
#include "emap/EMapDlg.h"
#include "emap/EMapEditPage.h"
#include "emap/EMapFile.h"
#include "emap/MapLabelItem.h"
#include "emap/MapView.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <tinyxml.h>

namespace {

// Draws a floor plan: an outer wall 30 pixels in from the edges and one column of equal width for
// each room name, with the name centred in its column. An empty list gives a frame without rooms,
// because neither loop runs and the division by the number of columns is not reached.
QImage Plan(int w, int h, QColor ground, const QStringList &rooms)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 80, 92), 8));
    p.drawRect(30, 30, w - 60, h - 60);
    p.setPen(QPen(QColor(70, 80, 92), 5));
    const int cols = int(rooms.size());
    // Inner walls only, so the count starts at 1. For a width of 1400 and three rooms the inner
    // width is 1340, and the walls stand at 30 + 446 = 476 and 30 + 893 = 923. Multiplying before
    // dividing keeps the rounding error below one pixel instead of adding it up per column.
    for (int i = 1; i < cols; ++i)
        p.drawLine(30 + i * (w - 60) / cols, 30, 30 + i * (w - 60) / cols, h - 30);
    QFont font = p.font();
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(QColor(90, 100, 110));
    for (int i = 0; i < cols; ++i)
        p.drawText(QRect(30 + i * (w - 60) / cols, 30, (w - 60) / cols, h - 60), Qt::AlignCenter,
                   rooms.at(i));
    return image;
}

// A user folder with two recorders and three maps; restores the program folder when it goes.
class GalleryMaps
{
public:
    // divisor: pictures and marker positions at 1/divisor of their size (2: the demo's maps).
    explicit GalleryMaps(int divisor = 1)
    {
        m_oldProgramDir = qgetenv("CORVANE_PROGRAM_DIR");
        // Taken while the variable still has its old value: the links below must lead to the real
        // Resources and Language folders, not back into the temporary tree.
        const QString dist = ProgramDirectory() + QStringLiteral("/..");
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("User/admin")));
        QFile::link(QDir(dist).absoluteFilePath(QStringLiteral("Resources")),
                    m_dir.filePath(QStringLiteral("Resources")));
        QFile::link(QDir(dist).absoluteFilePath(QStringLiteral("Language")),
                    m_dir.filePath(QStringLiteral("Language")));
        // From here on the program directory is the temporary bin, with User, Resources and
        // Language beside it. Whatever resolves a path through it must come after this line.
        qputenv("CORVANE_PROGRAM_DIR", m_dir.filePath(QStringLiteral("bin")).toLocal8Bit());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.filePath(QStringLiteral("bin")));
        // The store is one shared instance. Releasing it after the switch makes the next
        // GetInstance build a new one, so nothing loaded by an earlier page stays in it.
        CDataCenter::ReleaseInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->LoadFile(
            m_dir.filePath(QStringLiteral("User/admin/data.xml")).toUtf8().constData());
        store->SetCurrentUser(QStringLiteral("admin"));
        // The root group is its own parent, as in the program's data.xml: the editor's device tree
        // hangs the devices under it.
        ORG_INFO root;
        root.ID = root.OrgID = 900000;
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        const int group = store->AddGroup(&root);
        nvr = AddDevice(group, "Lobby NVR", 34567);
        camera = AddDevice(group, "Yard camera", 34568);

        QDir().mkpath(CEMapFile::MapsFolder());
        // Keeps a divisor of 0 or less from reaching the divisions below. With 2 the ground
        // picture is 700 x 450 and its first marker moves from (300, 300) to (150, 150), so the
        // markers keep their place on the picture.
        const int d = qMax(1, divisor);
        Plan(1400 / d, 900 / d, QColor(222, 226, 230),
             {QStringLiteral("Lobby"), QStringLiteral("Office"), QStringLiteral("Store")})
            .save(CEMapFile::MapsFolder() + QStringLiteral("ground.png"));
        Plan(1000 / d, 700 / d, QColor(214, 224, 216),
             {QStringLiteral("Meeting"), QStringLiteral("Archive")})
            .save(CEMapFile::MapsFolder() + QStringLiteral("first.png"));
        Plan(1200 / d, 800 / d, QColor(226, 222, 210), {QStringLiteral("Yard")})
            .save(CEMapFile::MapsFolder() + QStringLiteral("yard.png"));

        // The map file is put together in memory and saved once at the end. The pictures come
        // first because the ids that AddPicture returns are needed for the scenes and for the link
        // between the maps.
        TiXmlDocument doc;
        CEMapFile::BuildSkeleton(doc);
        ground =
            CEMapFile::AddPicture(doc, QStringLiteral("Ground floor"), QStringLiteral("ground.png"),
                                  QStringLiteral("Entrance level"));
        first = CEMapFile::AddPicture(doc, QStringLiteral("First floor"),
                                      QStringLiteral("first.png"), QString());
        yard = CEMapFile::AddPicture(doc, QStringLiteral("Yard"), QStringLiteral("yard.png"),
                                     QString());
        TiXmlElement *g = Scene(doc, ground);
        // Device markers give the device id from the store, then channel and channel type. Channel
        // 0 occurs twice on this map, with types 1 and 0, so the two markers differ in type only.
        Marker(g, "IDEV", int(nvr), 0, 1, 300 / d, 300 / d);
        Marker(g, "IDEV", int(nvr), 1, 1, 760 / d, 520 / d);
        Marker(g, "IDEV", int(nvr), 0, 0, 560 / d, 640 / d);
        // A marker for another map: its id is a picture id, not a device id. The two zeros are not
        // written, since a name is given.
        Marker(g, "IIMG", first, 0, 0, 1120 / d, 260 / d, "First floor");
        TiXmlElement *f = Scene(doc, first);
        Marker(f, "IDEV", int(nvr), 2, 1, 400 / d, 300 / d);
        Marker(Scene(doc, yard), "IDEV", int(camera), 0, 1, 600 / d, 400 / d);
        CEMapFile::Save(doc, CEMapFile::FilePath());
    }
    // Lets go of the store while the program directory still points into the temporary tree, then
    // puts back the working directory and the variable. m_dir is deleted only after this body,
    // when the process no longer stands inside that folder.
    ~GalleryMaps()
    {
        CDataCenter::ReleaseInstance();
        QDir::setCurrent(m_oldCwd);
        qputenv("CORVANE_PROGRAM_DIR", m_oldProgramDir);
    }

    long nvr = 0, camera = 0;
    int ground = 0, first = 0, yard = 0;

private:
    // Enters a device in whatever store instance is current, so it may be called only after the
    // store was recreated and its file loaded. Names that are too long are cut and still end in a
    // zero byte.
    static long AddDevice(int group, const char *name, int port)
    {
        DEVICE_INFO d;
        d.OrgID = group;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        d.Port = port;
        d.TotalChannel = 4;
        d.AlarmChannel = 2;
        return CDataCenter::GetInstance()->AddDevice(&d);
    }
    // Appends an empty scene for the map with this picture id. LinkEndChild hands the element to
    // the document, so the returned pointer is good only while the document lives.
    static TiXmlElement *Scene(TiXmlDocument &doc, int id)
    {
        auto *scene = new TiXmlElement("SCENE");
        scene->SetAttribute("id", id);
        CEMapFile::Section(doc, "MAPINFO")->LinkEndChild(scene);
        return scene;
    }
    // Writes one of two forms, chosen by name: without it channel and channelType are written,
    // with it they are left out and the name is written instead. The scene takes ownership of the
    // element.
    static void Marker(TiXmlElement *scene, const char *tag, int id, int channel, int type, int x,
                       int y, const char *name = nullptr)
    {
        auto *e = new TiXmlElement(tag);
        e->SetAttribute("id", id);
        if (!name) {
            e->SetAttribute("channel", channel);
            e->SetAttribute("channelType", type);
        }
        e->SetAttribute("posx", x);
        e->SetAttribute("posy", y);
        if (name)
            e->SetAttribute("name", name);
        scene->LinkEndChild(e);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldProgramDir;
    QString m_oldCwd;
};

// The maps are declared before the window, so the window is destroyed first, while the store and
// the folder it was built on still exist. The other pages here keep the same order.
void EmapWindowPage(GalleryCamera &camera)
{
    GalleryMaps maps;
    CEMapDlg window(nullptr, CRealPlayHandle::GetInstance());
    window.resize(1100, 700);
    window.Tree()->expandAll();
    window.View()->ShowScene(maps.ground);
    window.onEmapAlarm(ulong(maps.nvr), 0, 0, 1);
    window.Tree()->setCurrentItem(window.Tree()->topLevelItem(0)->child(2));
    // Processes events while it waits, so a timer of kBlinkMs has run out at least once before the
    // picture is taken.
    QTest::qWait(CMapLabelItem::kBlinkMs + 100);
    camera.Shoot(&window);
}

// The same window at the main window's first size (1010 x 700), with maps of the size the demo
// draws its own (half the pictures above): a shown map fits the view, nothing is scrolled away.
void EmapWindowDemoSizePage(GalleryCamera &camera)
{
    GalleryMaps maps(2);
    CEMapDlg window(nullptr, CRealPlayHandle::GetInstance());
    window.resize(1010, 700);
    window.Tree()->expandAll();
    window.View()->ShowScene(maps.ground);
    camera.Shoot(&window);
}

void EmapEditorPage(GalleryCamera &camera)
{
    GalleryMaps maps;
    CEMapEditPage page;
    page.resize(1100, 700);
    // A strip that is not found is passed over, and the page is photographed without a map opened
    // from it.
    if (auto *strip = page.findChild<QListWidget *>(QStringLiteral("mapSourceList"))) {
        strip->setCurrentRow(0);
        // Selecting a row does not activate it, so the slot is called directly. It is found by its
        // name as text: renaming the slot still compiles, but the call then fails at run time and
        // the map is not opened.
        QMetaObject::invokeMethod(&page, "on_mapSourceList_itemActivated",
                                  Q_ARG(QListWidgetItem *, strip->item(0)));
    }
    if (auto *tree = page.findChild<QTreeView *>(QStringLiteral("m_deviceTreeView")))
        tree->expandAll();
    camera.Shoot(&page);
}

GalleryRegistration g_emapWindow("emap-window", EmapWindowPage);
GalleryRegistration g_emapWindowDemo("emap-window-demo-size", EmapWindowDemoSizePage);
GalleryRegistration g_emapEditor("emap-editor", EmapEditorPage);
} // namespace
