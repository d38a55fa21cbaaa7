// The TV wall page: a wall of three monitors bound to two decoders (one split in four), in wall
// configuration with the option panel beside it, and in tour configuration with a focused
// screen whose tour has been read (the read's reply is played by hand here).
#include "GalleryRegistry.h"

#include "controllers/ConfigureHandle.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "plans/MyLabel.h"
#include "plans/TVWall.h"
#include "plans/TVWallOption.h"
#include "plans/TVWallPage.h"
#include "store/DataCenter.h"

#include "ui_TVWallPage.h"

#include <QFile>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

long AddDevice(int group, const char *name, int type, int channels, int port, int handle)
{
    DEVICE_INFO d;
    d.OrgID = group;
    d.Port = port;
    d.DevType = type;
    d.TotalChannel = channels;
    d.DigitChannel = channels;
    d.LoginHandle = handle;
    qstrncpy(d.DevName, name, sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    const long id = CDataCenter::GetInstance()->AddDevice(&d);
    if (id > 0 && handle)
        CDataCenter::GetInstance()->SetDeviceState(id, 2);
    return id;
}

struct WallScene
{
    QTemporaryDir dir;
    long hall = 0;
    long lobby = 0;
    long camera = 0;

    WallScene()
    {
        CDataCenter *store = CDataCenter::GetInstance();
        store->GetUserDeviceFile()->LoadFile(
            dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
        ORG_INFO root;
        root.ID = root.OrgID = 900100;
        qstrncpy(root.OrgName, "Control room", sizeof root.OrgName);
        const int rootId = store->AddGroup(&root);
        hall = AddDevice(rootId, "Hall decoder", 4, 4, 7101, 11);
        lobby = AddDevice(rootId, "Lobby decoder", 4, 4, 7102, 12);
        camera = AddDevice(rootId, "Gate camera", 2, 1, 7103, 13);
        store->SetDecoderScreenMode(hall, 4);
        store->SetDecoderScreenMode(lobby, 1);
    }

    QString WriteLayout()
    {
        const QString path = dir.filePath(QStringLiteral("TVWall.xml"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QStringLiteral(
                    "<TVWALL WIDTH=\"560\" HEIGHT=\"360\">"
                    "<MONITOR LEFT=\"20\" TOP=\"20\" WIDTH=\"241\" HEIGHT=\"181\" DEVID=\"%1\"/>"
                    "<MONITOR LEFT=\"260\" TOP=\"20\" WIDTH=\"181\" HEIGHT=\"141\" DEVID=\"%2\"/>"
                    "<MONITOR LEFT=\"260\" TOP=\"160\" WIDTH=\"181\" HEIGHT=\"121\" DEVID=\"0\"/>"
                    "</TVWALL>")
                    .arg(hall)
                    .arg(lobby)
                    .toUtf8());
        return path;
    }
};

void TVWallLayoutPage(GalleryCamera &camera)
{
    WallScene scene;
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *option = new CTVWallOption(&host);
    option->setFixedWidth(195);
    auto *page = new CTVWallPage(CConfigureHandle::GetInstance(), &host);
    layout->addWidget(option);
    layout->addWidget(page, 1);
    page->Wall()->loadFromXML(scene.WriteLayout());
    host.resize(1000, 480);
    camera.Shoot(&host);
    // The hall decoder's monitor picked: its resize handles show.
    if (CGridPanelItem *hall = page->Wall()->DecoderMap().value(quint32(scene.hall))) {
        const QPoint inside(hall->width() / 2, 12);
        QTest::mousePress(hall, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(hall, Qt::LeftButton, {}, inside);
        camera.Shoot(&host, QStringLiteral("selected"));
    }
}

// The page in tour configuration, shown in host, with a screen of the hall decoder focused and
// its tour read; null when the page could not be shown.
CTVWallPage *ShowTour(QWidget &host, const WallScene &scene, const QString &wallFile)
{
    auto *layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *option = new CTVWallOption(&host);
    option->setFixedWidth(195);
    auto *page = new CTVWallPage(CConfigureHandle::GetInstance(), &host);
    layout->addWidget(option);
    layout->addWidget(page, 1);
    page->Wall()->loadFromXML(wallFile);
    option->on_m_MonitorPlanModeBtn_clicked();
    page->changeEditMode(EDITMODE_TOUR);
    host.resize(1000, 480);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        return nullptr;

    // A press on screen 2 of the hall decoder, and the tour the decoder would answer.
    CGridPanelItem *hall = page->Wall()->DecoderMap().value(quint32(scene.hall));
    if (hall)
        QTest::mouseClick(hall->ScreenLabel(1), Qt::LeftButton);
    auto *lent = const_cast<DIGI_CH_TOUR_CONFIG *>(page->LentRecord());
    const char *addresses[] = {"192.168.1.20", "192.168.1.21", "192.168.1.22", "192.168.1.23"};
    for (int channel = 0; channel < 4; ++channel) {
        DIGI_CH_TOUR_CHANNEL &e = lent->channels[channel];
        e.Enable = 1;
        e.LinkMode = channel == 1 ? 1 : 0;
        e.StayTime = 10;
        e.ItemCount = 4;
        for (int k = 0; k < 4; ++k) {
            e.Items[k].Enable = k < 2;
            qstrncpy(e.Items[k].Address, addresses[k], sizeof e.Items[k].Address);
            e.Items[k].Channel = channel + k;
        }
        qstrncpy(e.Items[1].Name, "Front door", sizeof e.Items[1].Name);
        page->TourRecord()->channels[channel] = e;
    }
    emit CConfigureHandle::GetInstance()->updateDigiChTourCfg(true);
    return page;
}

void TVWallTourPage(GalleryCamera &camera)
{
    WallScene scene;
    QWidget host;
    if (!ShowTour(host, scene, scene.WriteLayout())) {
        qWarning("tvwall-tour: the page was never shown");
        return;
    }
    camera.Shoot(&host);
}

// The remote channel panel of a source with a name longer than the decoder's record holds:
// OK refuses it (the prompt is photographed as the page's dialog) and the panel stays open.
void TVWallRemoteRefusal(GalleryCamera &camera)
{
    WallScene scene;
    QWidget host;
    CTVWallPage *page = ShowTour(host, scene, scene.WriteLayout());
    if (!page) {
        qWarning("tvwall-remote-refusal: the page was never shown");
        return;
    }
    Ui::CTVWallPage *ui = page->Form();
    QTreeWidget *list = ui->m_treeChannelList;
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ui->m_leCfgName->setText(QStringLiteral("Loading Bay North Entrance Camera"));
    QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
    camera.Shoot(&host, QStringLiteral("panel"));
}

GalleryRegistration g_layout("tvwall-layout", TVWallLayoutPage);
GalleryRegistration g_tour("tvwall-tour", TVWallTourPage);
GalleryRegistration g_remoteRefusal("tvwall-remote-refusal", TVWallRemoteRefusal);

} // namespace
