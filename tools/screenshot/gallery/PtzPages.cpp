// The live view's PTZ panel, and its two settings dialogs filled from the PTZ caches of a
// camera shown in live window 0 (a device file of its own; the program tree stays untouched).
#include "GalleryRegistry.h"

#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/PTZContralWidget.h"
#include "mainwindow/PtzFuncSetWidgetEx.h"
#include "mainwindow/PtzFunctionSetWidget.h"
#include "store/DataCenter.h"

#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

// Photographs the PTZ panel and two PTZ dialogs against a scene kept in shared singletons. A page
// creates a temporary folder, then ShowCamera puts a camera with its presets and cruise into the
// data centre and marks live window 0 as playing it. Only then is the widget built and pointed at
// that window or device, so the order matters. ClearWindow ends each page by taking the camera off
// the window, because the window table outlives the page.
PTZ_PRESET_POINT Point(int preset, const char *name, int index, int speed, int stay)
{
    PTZ_PRESET_POINT point;
    std::memset(&point, 0, sizeof point);
    // The casts keep only the low 8 bits, so the numbers passed in must lie in 0 to 255; 256 would
    // become 0.
    point.presetNo = uint8_t(preset);
    point.index = uint8_t(index);
    point.speed = uint8_t(speed);
    point.stayTime = uint8_t(stay);
    qstrncpy(point.name, name, sizeof point.name);
    return point;
}

// A camera of the given factory on live window 0 with three presets and one cruise.
long ShowCamera(QTemporaryDir &dir, int fac)
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->GetUserDeviceFile()->LoadFile(
        dir.filePath(QStringLiteral("data.xml")).toUtf8().constData());
    ORG_INFO root;
    qstrncpy(root.OrgName, "Site", sizeof root.OrgName);
    DEVICE_INFO d;
    // The group comes first because the device needs the id that AddGroup returns.
    d.OrgID = store->AddGroup(&root);
    d.Port = 7101;
    d.DevFac = fac;
    d.TotalChannel = 1;
    qstrncpy(d.DevName, "Yard dome", sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    const long device = store->AddDevice(&d);
    store->SetDeviceState(device, DEVICE_STATE_ONLINE);
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, 0, [device](CPlayWndInfo &info) {
            info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            info.m_nDeviceId = int(device);
            info.m_nChannel = 0;
        });
    CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;

    // The key uses the same channel 0 that the window was given above; with another number the
    // presets, cruise and state would be filed under a channel the window does not play.
    const std::string key = MakeChannelKey(device, 0);
    auto presets = std::make_unique<PTZ_PRESET_CONFIG>();
    std::memset(presets.get(), 0, sizeof *presets);
    // Number and index differ: the third preset has number 5 at index 2, and its name is empty.
    const PTZ_PRESET_POINT points[] = {Point(1, "Gate", 0, 5, 10), Point(2, "Parking", 1, 8, 15),
                                       Point(5, "", 2, 3, 20)};
    presets->count = 3;
    for (int i = 0; i < 3; ++i) {
        presets->points[i] = points[i];
        PTZ_CRUISE_POINT cruise;
        // Each pass adds one point to the same cruise, so cruise 1 receives presets 1, 2 and 5 in
        // that order.
        cruise.CruiseNo = 1;
        cruise.Point = points[i];
        store->AddPtzCruisePoint(key, &cruise);
    }
    store->LoadPtzPresets(key, *presets);
    CHANNEL_PTZ_STATE state;
    state.FunctionMode = 1;
    state.LightFlag = 1;
    store->SetChannelPtzState(key, state);
    return device;
}

void ClearWindow()
{
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, 0, [](CPlayWndInfo &info) {
            info.m_nPlayMode = CPlayWndInfo::PLAY_IDLE;
            info.m_nDeviceId = 0;
        });
}

void PtzPanelPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    ShowCamera(dir, 2);
    PTZContralWidget panel;
    panel.SetLiveView(CRealPlayHandle::GetInstance());
    panel.OnActiveWndChanged(0);
    panel.adjustSize();
    camera.Shoot(&panel);
    ClearWindow();
}

void PtzPresetTourPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    const long device = ShowCamera(dir, 2);
    CPtzFunctionSetWidget dialog;
    dialog.Init(0, int(device), 0);
    camera.Shoot(&dialog);
    // Calls the slot directly instead of clicking, so the second picture shows the same dialog
    // after the switch.
    dialog.slot_OnBtnTour();
    camera.Shoot(&dialog, "cruise");
    ClearWindow();
}

void PtzSettingsExPage(GalleryCamera &camera)
{
    QTemporaryDir dir;
    const long device = ShowCamera(dir, 4);
    CPtzFuncSetWidgetEx dialog;
    dialog.Init(0, int(device), 0);
    camera.Shoot(&dialog);
    ClearWindow();
}

GalleryRegistration g_ptzPanel("ptz-panel", PtzPanelPage);
GalleryRegistration g_ptzPresetTour("ptz-preset-tour", PtzPresetTourPage);
GalleryRegistration g_ptzSettingsEx("ptz-settings-ex", PtzSettingsExPage);

} // namespace
