// The e-map view: a floor plan with a camera, an alarm input (blinking) and a hot point, the
// control panel and the open thumbnail.
#include "GalleryRegistry.h"

#include "app/ProgramDir.h"
#include "emap/EMapFile.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "emap/Thumbnail.h"
#include "store/DataCenter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QSlider>
#include <QToolButton>

#include <tinyxml.h>

namespace {

// A plan drawn for the page: rooms, corridors and labels on a pale ground.
QImage FloorPlan()
{
    // All coordinates below are pixels of this image. The outer wall runs from 40,40 to 1360,960,
    // and the inner walls end on it or on each other.
    QImage image(1400, 1000, QImage::Format_RGB32);
    image.fill(QColor(222, 226, 230));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 80, 92), 8));
    p.drawRect(40, 40, 1320, 920);
    p.setPen(QPen(QColor(70, 80, 92), 5));
    p.drawLine(40, 420, 900, 420);
    p.drawLine(520, 40, 520, 420);
    p.drawLine(900, 40, 900, 960);
    p.drawLine(40, 620, 900, 620);
    p.drawLine(440, 620, 440, 960);
    p.setBrush(QColor(200, 208, 214));
    p.setPen(Qt::NoPen);
    // Drawn without an outline and kept 4 pixels inside the wall lines: it covers 44 to 896 across
    // and 424 to 616 down, between walls at 40, 900, 420 and 620. The outer wall's 8-pixel pen
    // reaches to 44, so the fill does not paint over it.
    p.drawRect(44, 424, 852, 192); // corridor
    p.setPen(QColor(90, 100, 110));
    QFont font = p.font();
    font.setPixelSize(36);
    p.setFont(font);
    // Each label is centred in its room's rectangle; the lobby, for example, spans 40 to 520
    // across and 40 to 420 down. Moving a wall means changing the matching rectangle.
    p.drawText(QRect(40, 40, 480, 380), Qt::AlignCenter, QStringLiteral("Lobby"));
    p.drawText(QRect(520, 40, 380, 380), Qt::AlignCenter, QStringLiteral("Office"));
    p.drawText(QRect(900, 40, 460, 920), Qt::AlignCenter, QStringLiteral("Warehouse"));
    p.drawText(QRect(40, 620, 400, 340), Qt::AlignCenter, QStringLiteral("Server room"));
    p.drawText(QRect(440, 620, 460, 340), Qt::AlignCenter, QStringLiteral("Loading bay"));
    return image;
}

void EmapViewPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    // Kept, like the working folder below, to be put back at the end, because both belong to the
    // whole process and later pages would see the change.
    const QByteArray oldProgramDir = qgetenv("CORVANE_PROGRAM_DIR");
    // Worked out before the variable and the working folder change, so the links lead to the real
    // program folder and not back into the temporary one.
    const QString dist = ProgramDirectory() + QStringLiteral("/..");
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    QDir().mkpath(dir.filePath(QStringLiteral("User/admin")));
    // Links give the page the real resources and language files without copying them, while the
    // User folder beside them is its own.
    QFile::link(QDir(dist).absoluteFilePath(QStringLiteral("Resources")),
                dir.filePath(QStringLiteral("Resources")));
    QFile::link(QDir(dist).absoluteFilePath(QStringLiteral("Language")),
                dir.filePath(QStringLiteral("Language")));
    qputenv("CORVANE_PROGRAM_DIR", dir.filePath(QStringLiteral("bin")).toLocal8Bit());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.filePath(QStringLiteral("bin")));
    // The old store goes only after the folders are switched, so the new one starts its life in
    // the temporary program folder.
    CDataCenter::ReleaseInstance();
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("User/admin/data.xml")).toUtf8().constData());
    store->SetCurrentUser(QStringLiteral("admin"));
    ORG_INFO root;
    qstrncpy(root.OrgName, "root", sizeof root.OrgName);
    const int group = store->AddGroup(&root);
    DEVICE_INFO d;
    d.OrgID = group;
    qstrncpy(d.DevName, "Lobby NVR", sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    d.Port = 34567;
    d.TotalChannel = 4;
    // The alarm marker below uses channel 1, the second of these two inputs.
    d.AlarmChannel = 2;
    const long nvr = store->AddDevice(&d);

    QDir().mkpath(CEMapFile::MapsFolder());
    // The file names must match those given to AddPicture below.
    FloorPlan().save(CEMapFile::MapsFolder() + QStringLiteral("ground.png"));
    QImage upstairs(800, 600, QImage::Format_RGB32);
    upstairs.fill(QColor(210, 220, 214));
    upstairs.save(CEMapFile::MapsFolder() + QStringLiteral("first.png"));

    // Declared outside the view's block, because the view is handed elements of this document and
    // must not outlive them.
    TiXmlDocument doc;
    CEMapFile::BuildSkeleton(doc);
    // The returned ids tie things together: a SCENE carries the id of its picture, and a hot point
    // the id of the picture it leads to.
    const int ground = CEMapFile::AddPicture(doc, QStringLiteral("Ground floor"),
                                             QStringLiteral("ground.png"), QString());
    const int first = CEMapFile::AddPicture(doc, QStringLiteral("First floor"),
                                            QStringLiteral("first.png"), QString());
    auto *scene = new TiXmlElement("SCENE");
    scene->SetAttribute("id", ground);
    // Adds one marker to the ground floor scene. A null name makes a device marker with channel
    // and channelType; otherwise the name is written and those two arguments are ignored, as with
    // the zeros passed for the hot point.
    auto marker = [&](const char *tag, int id, int channel, int type, int x, int y,
                      const char *name) {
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
        // LinkEndChild hands the element to its parent, so nothing here is deleted by hand; the
        // document frees the whole tree.
        scene->LinkEndChild(e);
    };
    marker("IDEV", int(nvr), 0, 1, 340, 260, nullptr);    // camera in the lobby
    marker("IDEV", int(nvr), 1, 0, 640, 520, nullptr);    // alarm input in the corridor
    marker("IIMG", first, 0, 0, 960, 300, "First floor"); // stairs to the first floor
    CEMapFile::Section(doc, "MAPINFO")->LinkEndChild(scene);
    // The first floor gets a scene without markers, so its id can be found in MAPINFO too.
    auto *upper = new TiXmlElement("SCENE");
    upper->SetAttribute("id", first);
    CEMapFile::Section(doc, "MAPINFO")->LinkEndChild(upper);

    {
        CMapView view(false);
        view.resize(900, 620);
        view.SetMapInfo(CEMapFile::Section(doc, "MAPINFO"), CEMapFile::Section(doc, "IMGINFO"));
        view.ShowScene(ground);
        view.translateto(QPoint(680, 420));
        view.Thumbnail()->ToggleButton()->click();
        view.show();
        camera.Shoot(&view, "before-alarm");
        // The values nvr, 1 and 0 repeat the id, channel and channelType of the corridor's marker,
        // which is how the alarm finds it.
        view.on_emapAlarm(ulong(nvr), 1, 0, 1);
        // qWait keeps the event loop running, so the blink timer can fire; a plain sleep would
        // hold it up. The extra 100 ms lets one full interval pass before the picture.
        QTest::qWait(CMapLabelItem::kBlinkMs + 100);
        camera.Shoot(&view);
        view.Slider()->setValue(44);
        // Two clicks close and reopen the thumbnail, so it ends open as before, now at the new
        // zoom.
        view.Thumbnail()->ToggleButton()->click();
        view.Thumbnail()->ToggleButton()->click();
        camera.Shoot(&view, "zoomed-out");
    }
    // The store is released while its files still exist, and the working folder is moved out
    // before the temporary folder is removed, since some systems refuse to delete a folder in use.
    CDataCenter::ReleaseInstance();
    QDir::setCurrent(oldCwd);
    qputenv("CORVANE_PROGRAM_DIR", oldProgramDir);
}

// Registered at static initialisation; the page itself takes all its pictures in one run.
GalleryRegistration g_emapView("emap-view", EmapViewPage);
} // namespace
