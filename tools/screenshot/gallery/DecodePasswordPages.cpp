// The live window that waits for its stream's decode password: its right-button menu with the
// entry that takes the password, and the small password dialog (empty, then typed into).
#include "GalleryDemo.h"
#include "GalleryRegistry.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "app/PlayWindows.h"
#include "mainwindow/DecodePasswordDlg.h"
#include "mainwindow/DisplayWidget.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"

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

void DecodePasswordMenuPage(GalleryCamera &camera)
{
    GalleryDemoFolder folder;
    CDataCenter::ReleaseInstance();
    CDataCenter *store = CDataCenter::GetInstance();
    store->SetCurrentUser(QStringLiteral("admin"));
    store->LoadAll();
    const long yard = AddGalleryDevice("Yard camera", 34572, 1);
    {
        CDisplayWidget area;
        area.resize(704, 576);
        CGlobalContext::GetInstance()->PlayWindows()->Update(
            CPlayWindows::LIVE, 0, [yard](CPlayWndInfo &info) {
                info.m_nDeviceId = int(yard);
                info.m_nChannel = 0;
                info.m_nPlayStatus = 1;
                info.m_nPlayMode = CPlayWndInfo::PLAY_LIVE;
            });
        // The camera's stream on live port 0 asks for its password.
        const int serial = CDecodeChannelMgr::GetInstance()->BeginLiveStream(0, int(yard), 0);
        area.slot_DecodePasswordWanted(0, serial, int(yard), 0);
        area.slot_SetWindTitle(0, 0, QStringLiteral("Yard camera:1"));
        // As after the operator's click on the window: the prompt stays.
        area.refreshWndStatus(
            CGlobalContext::GetInstance()->PlayWindows()->Record(CPlayWindows::LIVE, 0));
        camera.Shoot(&area);
        area.slot_OnRBtnWnd(0);
        if (QMenu *menu = area.LastMenu())
            camera.Shoot(menu, QStringLiteral("menu"));
        CGlobalContext::GetInstance()->PlayWindows()->Reset(CPlayWindows::LIVE, 0);
    }
    CDecodeChannelMgr::ReleaseInstance();
    CDataCenter::ReleaseInstance();
}

GalleryRegistration g_dialog("decode-password", DecodePasswordDialogPage);
GalleryRegistration g_menu("decode-password-window", DecodePasswordMenuPage);

} // namespace
