/*
 * Carries out edits of devices and groups in a fixed order: the store is changed first, and only
 * once it reports success are the signals emitted and the live view told, so a refused or unsaved
 * change never reaches the pages. What later steps need from a stored record, such as its login
 * handle, factory and group, is read before the store call that replaces or removes it. The
 * live-view pointer may be null; its calls are then skipped and the signals still go out.
 */
#include "mainwindow/DeviceDirectory.h"

#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "store/DataCenter.h"
#include "app/InitLanguage.h"
#include "widgets/TipsDlg.h"

#include <QDir>

// UpdateDevice and UpdateGroup return the store's result unconverted, so both constants need the
// same number for a page to recognise a failed save.
static_assert(int(CDeviceDirectory::NOT_SAVED) == int(CDataCenter::DEVICE_FILE_NOT_SAVED),
              "the pages tell a failed save by the store's own result");

CDeviceDirectory::CDeviceDirectory(QObject *parent) : QObject(parent)
{}

void CDeviceDirectory::NotifyDeviceUpdated(long device)
{
    emit sig_UpdateDevice(device);
}

void CDeviceDirectory::InsertDeviceToPlaybackDlg(long device, int flag)
{
    emit sig_insertDeviceToPlaybackDlg(device, flag);
}

void CDeviceDirectory::DelGroupDevFromPlaybackDlg(long device, long group, int flag)
{
    emit sig_delGroupDevFromPlaybackDlg(device, group, flag);
}

int CDeviceDirectory::AddDevice(const DEVICE_INFO &device)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO record;
    // Assigned through the base part, so members DEVICE_INFO itself adds are not taken from the
    // caller. The ID is then zeroed, and the one the store returns is announced.
    static_cast<DEVICE_INFO_FIELDS &>(record) = device;
    record.ID = 0;
    const int id = CDataCenter::GetInstance()->AddDevice(&record);
    // Tested before the range check: NOT_SAVED is -102, which id <= 0 would also catch and report
    // as a plain refusal.
    if (id == CDataCenter::DEVICE_FILE_NOT_SAVED)
        return NOT_SAVED;
    if (id <= 0)
        return -1;
    emit sig_AddDevice(id);
    InsertDeviceToPlaybackDlg(id, 1);
    if (m_liveView)
        m_liveView->NotifyDeviceAdded(id);
    return 0;
}

int CDeviceDirectory::UpdateDevice(const DEVICE_INFO &device)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO old;
    if (!store->CopyDeviceInfo(device.ID, &old))
        return -1;
    // Compared before the store is written, while the old record can still be told from the new
    // one. The result matters further down only for a device that has a login.
    const int change = CDataCenter::CompareDeviceInfo(device, old);
    DEVICE_INFO record;
    static_cast<DEVICE_INFO_FIELDS &>(record) = device;
    // The login's own values stay as the running login made them.
    record.LoginHandle = old.LoginHandle;
    const int result = store->UpdateDevice(device.ID, &record);
    if (result != 0)
        return result;
    emit sig_UpdateDevice(device.ID);
    if (!m_liveView)
        return 0;
    if (old.LoginHandle != 0 && change == 2) {
        // Another factory means another library: the old login ends through the library that
        // made it, and the device logs in anew through its new one.
        m_liveView->CloseDeviceVideosAndLogout(device.ID, old.LoginHandle, old.DevFac);
        m_liveView->NotifyDeviceAdded(device.ID);
    } else if (old.LoginHandle != 0 && change == 1) {
        m_liveView->NotifyDeviceModified(device.ID);
    }
    return 0;
}

// Succeeds without any signal when the device is not stored. The copied record and the state are
// taken first because the closing steps still need them after the record is gone.
int CDeviceDirectory::DeleteDevice(const DEVICE_INFO &device)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO old;
    if (!store->CopyDeviceInfo(device.ID, &old))
        return 0;
    const int state = store->GetDeviceState(device.ID);
    // A device the file still holds stays logged in and listed everywhere.
    if (store->DeleteDevice(device.ID) != 0)
        return NOT_SAVED;
    if (m_liveView) {
        // State 3 asks for the logout even when the login handle is still 0. The videos are closed
        // before the live view hears that the device is deleted.
        if (old.LoginHandle != 0 || state == 3)
            m_liveView->CloseDeviceVideosAndLogout(device.ID, old.LoginHandle, old.DevFac);
        m_liveView->NotifyDeviceDeleted(device.ID);
    }
    emit sig_DelDevTreeItem(device.ID, true);
    // The group id comes from the stored copy, since the caller's record may name a different
    // group.
    emit sig_DelDevice(device.ID, old.OrgID);
    DelGroupDevFromPlaybackDlg(device.ID, old.OrgID, 3);
    return 0;
}

int CDeviceDirectory::AddGroup(ORG_INFO *group)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    if (!group || store->HasGroupName(group->OrgName))
        return -1;
    const int id = store->AddGroup(group);
    if (id == CDataCenter::DEVICE_FILE_NOT_SAVED)
        return NOT_SAVED;
    // Here 0 passes as a valid id, unlike in AddDevice, where it counts as refused.
    if (id < 0)
        return -1;
    emit sig_AddGroupOrg(id);
    return 0;
}

int CDeviceDirectory::UpdateGroup(const ORG_INFO &group)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int result = CDataCenter::GetInstance()->UpdateGroup(group);
    if (result == 0)
        emit sig_EditGroupOrg(group.ID);
    return result;
}

int CDeviceDirectory::DeleteGroup(const ORG_INFO &group)
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    std::vector<GROUP_DEVICE_ITEM> devices;
    // Listed before the deletion, as the devices' logins and states are needed afterwards. If
    // listing fails the group is still deleted and only the steps for each device are skipped.
    const bool listed = store->GetGroupDeviceList(group.ID, &devices) == 0;
    if (store->DeleteGroup(group.ID, true) != 0)
        return NOT_SAVED;
    if (listed) {
        for (const GROUP_DEVICE_ITEM &item : devices) {
            if (m_liveView && (item.LoginHandle > 0 || item.State == 3))
                m_liveView->CloseDeviceVideosAndLogout(item.DevID, item.LoginHandle, item.DevFac);
            emit sig_delGroupDevFromPlaybackDlg(item.DevID, item.OrgID, 3);
        }
    }
    emit sig_DelGroupTreeItem(group.ID);
    emit sig_DelGroupOrg(group.ID);
    return 0;
}

void CDeviceDirectory::ShowNotSavedPrompt(QWidget *parent)
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    const QString file = QDir::cleanPath(CDataCenter::GetInstance()->DeviceFilePath());
    TipsDlg(parent).ShowMessage(
        language->Translate(QStringLiteral("Tip.The device file could not be saved!")).arg(file),
        language->Translate(QStringLiteral("Dev.Dev manage")), true, 0);
}
