#pragma once
// The live view's tree of groups, devices, channels and alarm outputs. A hidden QMyTreeWidget
// holds the items; the filter tree view shows its model. A double click opens a channel in the
// active video window, logs an offline recorder in or switches an alarm output; the right-click
// menu offers the per-device and per-channel actions. Item icons follow the device and channel
// states that the device logic reports.
//
// Items and their nodes live on the GUI thread. Events from the main window's message thread
// (HandleDeviceState) and from the main window cross as queued signals that carry device and
// group ids; the tree keeps its own maps from id to item and finds the item on the GUI thread,
// so an event for a device deleted meanwhile finds nothing. The store's records hold no item.
// Item pointers handed to the item slots are only used when they name a live group or device
// item of this tree.
//
// Threads: HandleDeviceState on any thread (it reads the store and emits); everything else on
// the GUI thread.
#include "app/ModelMessage.h"
#include "controllers/Controllers.h"

#include <QHash>
#include <QModelIndex>
#include <QSet>
#include <QWidget>

#include <functional>

namespace Ui {
class CDeviceTreeWidget;
}

struct ORG_INFO;
struct Tree_Item_Node;
class QAction;
class QMouseEvent;
class QMyTreeWidget;
class QTreeWidgetItem;
class CMyFilterTreeView;

// What the tree asks of the rest of the client. The constructor fills every member with the
// client's own operation (the live-view handle), or with nothing for what the main window does
// (the side panel hands those in from the window's context); a test may replace any of them.
struct DeviceTreeActions
{
    std::function<void(long device)> loginDevice;
    std::function<void(long device, int channel, int streamType, int window)> openVideo;
    std::function<void(long device, int channel)> closeVideoByChannel;
    std::function<void(long device, int codec)> startTalk;
    std::function<void(long device)> stopTalk;
    // Silences every play library before a talk starts.
    std::function<void()> stopAllSound;
    std::function<void(int window)> setActiveWnd;
    // Sets the device's clock to the computer's.
    std::function<void(long device)> syncDeviceTime;
    std::function<void(long device)> showRemoteConfigure;
    // Switches an alarm output: type 1, on true to switch it on.
    std::function<void(long device, int output, int type, bool on)> ioControl;
    // Asks the device for its channel names again.
    std::function<void(long device)> refreshChannelInfo;
};

class CDeviceTreeWidget : public QWidget
{
    Q_OBJECT
public:
    // Context-menu codes (the action data of each entry).
    enum MenuCode {
        MENU_REMOTE_CONFIG = 300,
        MENU_SYNC_TIME = 301,
        MENU_TALK = 302,
        MENU_REFRESH_NAMES = 303,
        MENU_MAIN_STREAM = 304,
        MENU_SUB_STREAM = 305,
        MENU_OPEN_ALL_MAIN = 306,
        MENU_OPEN_ALL_SUB = 307,
        MENU_CLOSE_ALL = 308
    };

    // The default actions and the channel-name refresh go through the controllers given.
    explicit CDeviceTreeWidget(const Controllers &controllers, QWidget *parent = nullptr);
    ~CDeviceTreeWidget() override;

    // A device's state changed (handed on by the side panel): its item follows the state the
    // store holds. Any thread.
    void HandleDeviceState(long device);

    DeviceTreeActions &Actions() { return m_actions; }
    // The hidden item store and the view that shows it.
    QMyTreeWidget *ItemTree() const { return m_pTree; }
    CMyFilterTreeView *View() const;
    // The item of a device; null when the tree has none.
    QTreeWidgetItem *DeviceItem(long device) const { return m_deviceItems.value(device); }
    // The item of a group; null when the tree has none.
    QTreeWidgetItem *GroupItem(long group) const { return m_groupItems.value(group); }
    // The view's index of an item (invalid when it is filtered out or null).
    QModelIndex ViewIndex(const QTreeWidgetItem *item) const;

signals:
    // Emitted by HandleDeviceState; handled on the GUI thread.
    void OnCreateDevChannelItem(long device, int channels, int alarmOutputs, bool camera);
    void OnSetDevImage(long device, int state, bool camera);
    void OnDeleteDevTreeItem(long device, bool destroy);

public slots:
    void slot_DestroyDevChannelItem(QTreeWidgetItem *item);
    void slot_CreateDevChannelItem(QTreeWidgetItem *deviceItem, long deviceId, int channelCount,
                                   int alarmOutCount, bool cameraDevice);
    void slot_DeleteDevTreeItem(QTreeWidgetItem *item, bool destroy);
    void slot_AddDevice(long deviceId);
    void slot_SetDevImage(QTreeWidgetItem *deviceItem, int state, bool cameraDevice);
    void slot_SetChannelImage(QTreeWidgetItem *deviceItem, int channel, int state,
                              bool cameraDevice, bool alarmOutput);
    void slot_UpdateDevice(long deviceId);
    void slot_RefreshChannelName(long deviceId);
    // The outcome of a time sync the menu asked for: a device that did not take the time is
    // told to the operator.
    void slot_SyncDeviceTimeDone(long deviceId, bool ok);
    // The same item operations by id, resolved to this tree's item here (nothing when the tree
    // has no item for the id).
    void CreateDevChannelItemOf(long device, int channels, int alarmOutputs, bool camera);
    void SetDevImageOf(long device, int state, bool camera);
    void SetChannelImageOf(long device, int channel, int state, bool camera, bool alarmOutput);
    void DeleteDevTreeItemOf(long device, bool destroy);
    void DeleteGroupItemOf(long group);

private slots:
    void OnNMDblclkTree1(const QModelIndex &index);
    void OnClickTreeItem(const QModelIndex &index);
    void OnLeftClickTreeItem(const QModelIndex &index, QMouseEvent *event);
    void Onmenutriggered(QAction *action);

private:
    void LoadTree();
    void AddAllDevices();
    // The group's item, made with its chain of parents when missing; null when the store
    // does not know a group of the chain.
    QTreeWidgetItem *AddGroupItem(const ORG_INFO &group);
    void AddDeviceItem(QTreeWidgetItem *groupItem, long deviceId);
    int FindTopEmptyGroup(QTreeWidgetItem *item, QTreeWidgetItem **top);
    void DeleteItem(QTreeWidgetItem *item, bool destroy);
    // Asks a question with Cancel and the warning picture; true on yes.
    bool Ask(const char *key);
    // The node of a view index (through the filter proxy); null when none.
    Tree_Item_Node *NodeOfViewIndex(const QModelIndex &index) const;
    void ExpandItem(QTreeWidgetItem *item);
    void OpenOrCloseStream(const Tree_Item_Node &node, int streamType);
    void OpenAllChannels(long device, int streamType);
    void InstallDefaultActions(const Controllers &controllers);

    Ui::CDeviceTreeWidget *m_pUi = nullptr;
    QMyTreeWidget *m_pTree = nullptr;
    DeviceTreeActions m_actions;
    // Live group and device items: item pointers from outside are checked against it.
    QSet<QTreeWidgetItem *> m_liveItems;
    QHash<long, QTreeWidgetItem *> m_deviceItems;
    QHash<long, QTreeWidgetItem *> m_groupItems;
};
