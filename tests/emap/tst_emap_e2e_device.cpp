// One e-map alarm end to end: channel 1 of a simulated recorder on loopback is placed on a map;
// the recorder reports motion there, the program's own main window and device logic carry the
// linked alarm to the e-map window, which pops up with the marker blinking, and the marker
// stops when the recorder ends the alarm.
#include "E2eProgram.h"
#include "EmapFixture.h"

#include "alarm/AlarmRegistration.h"
#include "app/GlobalContext.h"
#include "emap/EMapDlg.h"
#include "emap/EMapRegistration.h"
#include "emap/MapLabelItem.h"
#include "emap/MapScene.h"
#include "emap/MapView.h"
#include "mainwindow/MainWidget.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"

#include <QTest>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;
constexpr int kDeviceMotion = 4; // the device's own code for motion; status 0 starts it, 1 ends it

// Motion on the channel is linked to the e-map (in the linkage file, channel type 0 is a video
// channel).
void LinkToEmap(long device, int channel)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->LockAlarmLinkConfig();
    CAlarmLinkEntry *entry =
        store->GetAlarmLinkConfig()->AddEntry(uint32_t(device), int16_t(channel), 0);
    CAlarmLinkPolicy *policy = entry->AddPolicy(1);
    ALARM_LINK_ACTION action;
    action.DevID = uint32_t(device);
    action.Channel = int16_t(channel);
    policy->AddAction(action);
    policy->Emap = 1;
    store->UnlockAlarmLinkConfig();
}

} // namespace

class TestEmapE2eDevice : public QObject
{
    Q_OBJECT

private slots:
    void motionBlinksTheMarker()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Demo Recorder";
        QVERIFY(program.Start({spec}));
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        CDataCenter *store = program.Store();
        store->EditSystemSettings([](SYSTEM_SETTINGS &s) { s.alarm.popEmap = true; });
        RegisterAlarmPages();
        RegisterEMapPages();

        QVERIFY(program.Show(QSize(1010, 700)));
        CMainWidget *window = program.Window();
        auto *emap = qobject_cast<CEMapDlg *>(window->Page(PAGE_EMAP));
        QVERIFY(emap);
        QVERIFY(!emap->isVisible());

        const long id = program.AddDevice(simDevice);
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(id), int(DEVICE_STATE_ONLINE), kWaitMs);

        // Channel 1 on the ground floor, saved as the editor saves it; the window re-reads it.
        QVERIFY(QDir().mkpath(CEMapFile::MapsFolder()));
        QVERIFY(
            EmapFixture::WritePicture(QStringLiteral("ground.png"), 1200, 900, QColor(40, 70, 90)));
        TiXmlDocument doc;
        CEMapFile::BuildSkeleton(doc);
        const int ground = CEMapFile::AddPicture(doc, QStringLiteral("Ground floor"),
                                                 QStringLiteral("ground.png"), QString());
        auto *scene = new TiXmlElement("SCENE");
        scene->SetAttribute("id", ground);
        CEMapFile::Section(doc, "MAPINFO")->LinkEndChild(scene);
        EmapFixture::AddDeviceMarker(scene, id, 1, 0, 400, 300);
        QVERIFY(CEMapFile::Save(doc, CEMapFile::FilePath()));
        emap->onUpdateMap();
        CMapLabelItem *marker =
            emap->View()->Scene(ground)->Marker(CEMapFile::DeviceKey(quint32(id), 1, 0));
        QVERIFY(marker);
        LinkToEmap(id, 0);

        QTRY_VERIFY_WITH_TIMEOUT(sim.PushAlarm(simDevice, 0, kDeviceMotion, 0) > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(emap->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(marker->IsBlinking(), kWaitMs);
        QCOMPARE(emap->View()->CurrentScene(), emap->View()->Scene(ground));

        QVERIFY(sim.PushAlarm(simDevice, 0, kDeviceMotion, 1) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!marker->IsBlinking(), kWaitMs);

        program.Close();
    }
};

QTEST_MAIN(TestEmapE2eDevice)
#include "tst_emap_e2e_device.moc"
