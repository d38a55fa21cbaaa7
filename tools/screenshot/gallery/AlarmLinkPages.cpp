// The alarm-linkage section as the business page shows it (source list beside the linkage
// editor, a source with three linked channels, one on a decoder output), the add-source dialog,
// and the alarm video pop-up with titles and messages on some of its nine windows.
#include "GalleryDemo.h"
#include "GalleryRegistry.h"

#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmSourceList.h"
#include "alarm/AlarmVideoDlg.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/MyDeviceListModel.h"
#include "store/DataCenter.h"
#include "widgets/MyListItem.h"
#include "widgets/PushButton.h"

#include "Lumsel.h"

#include <QHBoxLayout>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

namespace {

// The administrator on a temporary copy of the demo's user folder, with a recorder, a camera
// and a decoder, and linkage sources of the camera.
struct LinkDemo
{
    GalleryDemoFolder folder;
    long nvr = 0, cam = 0, decoder = 0;

    LinkDemo()
    {
        CDataCenter::ReleaseInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"));
        store->LoadAll();
        nvr = AddGalleryDevice("Lobby NVR", 34567, 8, 4);
        cam = AddGalleryDevice("Gate camera", 34568, 1, 1);
        decoder = AddGalleryDevice("Wall decoder", 34569, 4, 0);
        store->SetWallDecoders({quint32(decoder)});
        store->LockAlarmLinkConfig();
        CAlarmLinkConfig *config = store->GetAlarmLinkConfig();
        CAlarmLinkPolicy *motion =
            config->AddEntry(uint32_t(cam), 0, 0)->AddPolicy(ALARM_LINK_MOTION);
        motion->Sound = 1;
        motion->Capture = 1;
        motion->AlarmRecord = 1;
        motion->TimeAfter = 40;
        motion->AddAction(Action(cam, 0, 0, 20, 0, 0, -1));
        motion->AddAction(Action(nvr, 2, 1, 60, 3, decoder, 1));
        motion->AddAction(Action(nvr, 5, 2, 30, 0, 0, -1));
        config->AddEntry(uint32_t(nvr), 1, 1);
        config->AddEntry(uint32_t(nvr), 3, 0);
        store->UnlockAlarmLinkConfig();
    }
    ~LinkDemo()
    {
        CMyDeviceListModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
    }
    static ALARM_LINK_ACTION Action(long device, int channel, int window, int stay, int preset,
                                    long decoder, int decoderChannel)
    {
        ALARM_LINK_ACTION a;
        a.DevID = uint32_t(device);
        a.Channel = int16_t(channel);
        a.window = int16_t(window);
        a.stayTime = stay;
        a.Prepoint = int16_t(preset);
        a.Decoder = uint32_t(decoder);
        a.DecoderChanner = int16_t(decoderChannel);
        return a;
    }
};

void AlarmLinkagePage(GalleryCamera &camera)
{
    LinkDemo demo;
    QWidget section;
    section.setObjectName(QStringLiteral("AlarmLinkSection"));
    section.setStyleSheet(QStringLiteral("QWidget#AlarmLinkSection{background:#2b2f36;}"));
    auto *layout = new QHBoxLayout(&section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *list = new CAlarmSourceList(&section);
    list->setFixedWidth(200);
    auto *page = new CAlarmLinkagePage(&section);
    layout->addWidget(list);
    layout->addWidget(page, 1);
    layout->addStretch(0); // holds the list on the left while the editor is hidden
    QObject::connect(list, SIGNAL(sig_ShowCurrentAlarmLinkInfo(int, CMyListItem *)), page,
                     SLOT(slot_ShowCurrentAlarmLinkInfo(int, CMyListItem *)));
    QObject::connect(list, SIGNAL(sig_ShowAlarmPage(bool)), page, SLOT(slot_ShowAlarmPage(bool)));
    QObject::connect(page, SIGNAL(sig_saveAlarmSource()), list, SLOT(slot_saveAlarmSource()));
    page->hide();
    section.resize(1180, 700);
    section.show();
    (void)QTest::qWaitForWindowExposed(&section);
    list->slot_refreshAllAlarmList();
    camera.Shoot(&section, QStringLiteral("empty"));
    for (int i = 0; i < list->Count(); ++i) {
        if (list->Item(i)->Data(Qt::DisplayRole).toString().startsWith(QStringLiteral("Gate")))
            list->SetCurrentItem(i);
    }
    page->findChild<QTreeView *>(QStringLiteral("m_treeDevice"))->expandAll();
    auto *table = page->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
    const QRect rect = table->visualItemRect(table->item(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // Named apart from the dialog below, which takes the page's plain name.
    camera.Shoot(&section, QStringLiteral("source"));
    // The add button runs the add-source dialog (photographed by the gallery's dialog hook).
    QTest::mouseClick(list->AddButton(), Qt::LeftButton);
}
GalleryRegistration g_alarmLinkage("alarm-linkage", AlarmLinkagePage);

void AlarmVideoPage(GalleryCamera &camera)
{
    LinkDemo demo;
    CAlarmVideoDlg dialog(nullptr, Controllers{CRealPlayHandle::GetInstance(), nullptr,
                                               CConfigureHandle::GetInstance()});
    CLumsel *grid = dialog.Grid();
    grid->SetTitle(0, QStringLiteral("Gate camera:[Motion]"));
    grid->SetTitle(1, QStringLiteral("Lobby NVR:[Motion]"));
    grid->SetMessage(1, QStringLiteral("Opening video..."));
    grid->SetTitle(2, QStringLiteral("Lobby NVR:[Motion]"));
    grid->SetActiveWnd(0);
    camera.Shoot(&dialog);
}
GalleryRegistration g_alarmVideo("alarm-video", AlarmVideoPage);

} // namespace
