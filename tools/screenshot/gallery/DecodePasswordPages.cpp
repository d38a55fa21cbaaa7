// The windows that wait for their stream's decode password: a live window and a tour window that
// joined its stream, the tour window's right-button menu with the entry that takes the password,
// an alarm pop-up window on the same stream; and the small password dialog (empty, then typed
// into), and the prompt when the window closed before the password was given.
#include "GalleryDemo.h"
#include "GalleryRegistry.h"

#include "Lumsel.h"
#include "alarm/AlarmVideoDlg.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWindows.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "mainwindow/DisplayWidget.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"
#include "widgets/TipsDlg.h"

#include <QLineEdit>
#include <QMenu>

namespace {

void DecodePasswordDialogPage(GalleryCamera &camera)
{
    CDecodePasswordDlg dialog;
    camera.Shoot(&dialog);
    dialog.PasswordEdit()->setText(QStringLiteral("secret"));
    camera.Shoot(&dialog, QStringLiteral("typed"));
}

void DecodePasswordNotUsedPage(GalleryCamera &)
{
    // What the operator is told when the window closed (an alarm window's stay time ran out)
    // before the password was given, and no other window waits for it.
    CInitLanguage *language = CInitLanguage::GetInstance();
    TipsDlg().ShowMessage(language->Translate(QStringLiteral(
                              "Tip.The video closed before the decode password was given!")),
                          language->Translate(QStringLiteral("System.Prompt")), true, 0);
}

void DecodePasswordMenuPage(GalleryCamera &camera)
{
    GalleryDemoFolder folder;
    CDataCenter::ReleaseInstance();
    CDataCenter *store = CDataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"));
    store->LoadAll();
    const long yard = AddGalleryDevice("Yard camera", 34572, 1);
    CPlayWindows *windows = CGlobalContext::GetInstance()->PlayWindows();
    CRealPlayHandle *live = CRealPlayHandle::GetInstance();
    // The camera's stream on live port 0, which asks for its password: a live window opened it,
    // a tour window and an alarm window joined it.
    const int serial = CDecodeChannelMgr::GetInstance()->BeginLiveStream(0, int(yard), 0);
    const auto plays = [&](CPlayWindows::Set set, int window, int kind) {
        windows->Update(set, window, [&](CPlayWndInfo &info) {
            info.m_nDeviceId = int(yard);
            info.m_nChannel = 0;
            info.m_nPlayStatus = 1;
            info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            info.m_nPlayKind = kind;
            info.m_nStreamSerial = serial;
        });
    };
    {
        PageContext links;
        links.controllers.liveView = live;
        CDisplayWidget area(nullptr, links);
        area.resize(704, 576);
        plays(CPlayWindows::LIVE, 0, CPlayWndInfo::KIND_ORDINARY);
        plays(CPlayWindows::LIVE, 1, CPlayWndInfo::KIND_MONITOR_PLAN);
        area.slot_DecodePasswordWanted(0, serial);
        area.slot_SetWindTitle(0, 0, QStringLiteral("Yard camera:1"));
        area.slot_SetWindTitle(1, 0, QStringLiteral("Yard camera:1"));
        // As after the operator's click on the window: the prompt stays.
        area.refreshWndStatus(windows->Record(CPlayWindows::LIVE, 0));
        camera.Shoot(&area);
        // The tour window's menu takes the password as well.
        area.slot_OnRBtnWnd(1);
        if (QMenu *menu = area.LastMenu())
            camera.Shoot(menu, QStringLiteral("menu"));
        {
            CAlarmVideoDlg popup(nullptr,
                                 Controllers{live, nullptr, CConfigureHandle::GetInstance()});
            plays(CPlayWindows::ALARM, 0, CPlayWndInfo::KIND_ALARM_LINK);
            popup.slot_SetWindTitle(0, 1, QStringLiteral("Yard camera:[Motion]"));
            popup.Grid()->SetActiveWnd(0);
            camera.Shoot(&popup, QStringLiteral("alarm-video"));
        }
        windows->Reset(CPlayWindows::LIVE, 0);
        windows->Reset(CPlayWindows::LIVE, 1);
    }
    CDecodeChannelMgr::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}

GalleryRegistration g_dialog("decode-password", DecodePasswordDialogPage);
GalleryRegistration g_menu("decode-password-window", DecodePasswordMenuPage);
GalleryRegistration g_notUsed("decode-password-not-used", DecodePasswordNotUsedPage);

} // namespace
