// The tools area of the live view's side panel (colour, tours, more) and the channel controls,
// for the administrator, without device logic.
#include "GalleryRegistry.h"

#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/ChannelContralWidget.h"
#include "mainwindow/ColorControlWidget.h"
#include "mainwindow/ToolsWidget.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

#include <QTest>
#include <QToolButton>

namespace {
void LogIn()
{
    CDataCenter *store = CDataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"));
}

void ToolsPages(GalleryCamera &camera)
{
    LogIn();
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    // The scheme belongs to the shared store, so tasks left by an earlier page would otherwise
    // show up among these three.
    scheme->ClearTasks();
    scheme->CreateTask("Entrance and lobby", 4);
    scheme->CreateTask("Car park", 9);
    scheme->CreateTask("Night round", 16);
    CGlobalContext *context = CGlobalContext::GetInstance();
    // The same name as the second task above, so the running tour is one that the list contains.
    // The state is set before the widget is built.
    context->m_strProjectName = QByteArray("Car park");
    context->m_nProjectRunning = 1;
    context->m_nBackupState = 2;

    CToolsWidget tools(CRealPlayHandle::GetInstance());
    tools.ColorPage()->slot_SetColorPose(80, 64, 72, 50);
    camera.Shoot(&tools); // -> live-tools.png (colour page)
    // Each click switches the page of the same widget, so the shots depend on this order. The
    // colour page has to be taken before the first click.
    QTest::mouseClick(tools.PlanButton(), Qt::LeftButton);
    camera.Shoot(&tools, QStringLiteral("tours"));
    QTest::mouseClick(tools.MoreButton(), Qt::LeftButton);
    camera.Shoot(&tools, QStringLiteral("more"));
    // The context outlives this page. Without the reset, later pages would start with a running
    // tour and a backup state.
    context->m_nProjectRunning = 0;
    context->m_strProjectName.clear();
    context->m_nBackupState = 0;
}
GalleryRegistration g_liveTools("live-tools", ToolsPages);

void ChannelControlsPage(GalleryCamera &camera)
{
    LogIn();
    // The state of live window 0 is filled in through the callback before the controls are built,
    // and window 0 is then made the active one, so both refer to the same window.
    CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, 0, [](CPlayWndInfo &info) {
            info.m_nPlayStatus = 1;
            info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            info.m_byRecording = 1;
            info.m_bySound = 1;
        });
    CGlobalContext::GetInstance()->m_nActiveLiveWnd = 0;
    CChannelContralWidget controls;
    controls.resize(240, 100);
    controls.slot_SetPose(60);
    camera.Shoot(&controls);
    // Clears the faked playing state, which is shared with the pages that run later.
    CGlobalContext::GetInstance()->PlayWindows()->Reset(CPlayWindows::LIVE, 0);
}
GalleryRegistration g_channelControls("channel-controls", ChannelControlsPage);
} // namespace
