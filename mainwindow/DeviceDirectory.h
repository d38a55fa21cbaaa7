#pragma once
// The user's devices and groups as the windows change them: each operation changes the store,
// then tells the live view's device logic and every page that lists devices, through its signals.
// The main window owns the one directory; pages get it from their factory call.
//
// Threads: the editing operations on the GUI thread. The Notify operations may be called from
// any thread; they only emit signals (queued to the receivers' thread).
#include "store/DeviceRecords.h"

#include <QObject>
#include <QTreeWidgetItem>

class CRealPlayHandle;
class QWidget;

class CDeviceDirectory : public QObject
{
    Q_OBJECT
public:
    explicit CDeviceDirectory(QObject *parent = nullptr);
    // The live-view controller the editing operations tell; set by the main window when it
    // makes the controllers, before any page can edit. Without one (a page driven on its own)
    // the store and the pages still change; the device logic is not told.
    void SetLiveView(CRealPlayHandle *liveView) { m_liveView = liveView; }

    // --- editing (GUI thread): the store changes, then the pages are told ----------------------
    // Each change is in the user's device file when it returns 0. NOT_SAVED: the file could not
    // be written, and the store, the file and every view are as they were; the page says so
    // (ShowNotSavedPrompt).
    enum { NOT_SAVED = -102 };
    // 0 added, -1 refused (the device exists, or its group does not), NOT_SAVED.
    int AddDevice(const DEVICE_INFO &device);
    // The store's result (0 done, -1 the unique key is taken, NOT_SAVED).
    int UpdateDevice(const DEVICE_INFO &device);
    // 0 (also for a device that is not stored), NOT_SAVED.
    int DeleteDevice(const DEVICE_INFO &device);
    // 0 added, -1 refused (the name exists, or the store refused it), NOT_SAVED.
    int AddGroup(ORG_INFO *group);
    int UpdateGroup(const ORG_INFO &group);
    // 0, NOT_SAVED.
    int DeleteGroup(const ORG_INFO &group);
    // The prompt of a change that could not be written, naming the user's device file.
    static void ShowNotSavedPrompt(QWidget *parent);

    // --- changes made elsewhere (any thread) ----------------------------------------------------
    void NotifyDeviceUpdated(long device);
    void InsertDeviceToPlaybackDlg(long device, int flag);
    void DelGroupDevFromPlaybackDlg(long device, long group, int flag);

signals:
    void sig_AddDevice(long device);
    void sig_DelDevice(long device, long group);
    void sig_UpdateDevice(long device);
    void sig_AddGroupOrg(long group);
    void sig_DelGroupOrg(long group);
    void sig_EditGroupOrg(long group);
    void sig_DelDevTreeItem(long device, bool destroy);
    void sig_DelGroupTreeItem(long group);
    void sig_insertDeviceToPlaybackDlg(long device, int flag);
    void sig_delGroupDevFromPlaybackDlg(long device, long group, int flag);

private:
    CRealPlayHandle *m_liveView = nullptr;
};
