#pragma once
// The tree of groups and devices in which the user management page ticks the devices a user
// may see. One model for the whole program: the data store's group tree with its devices (no
// channels), each item checkable. Only groups on the way from the root to a device get an item.
// It is created with the user page, follows the main window's device and group signals, and is
// released with the main window. Every item carries its node (UserDeviceNode) in role 33.
//
// Threads: GUI thread only.
#include "mainwindow/Tree_Item_Node.h"

#include <QStandardItemModel>

struct DEVICE_INFO;
struct ORG_INFO;

// The node of a permitted-device tree item: the tree node ids, and for a device its address
// and port; every node knows its own item. Owned by the model, freed with the item.
struct UserDeviceNode : Tree_Item_Node
{
    char address[64] = {};
    int port = 0;
    QStandardItem *standardItem = nullptr;
};

class CUserDeviceModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // Created on the first call (without a parent) and filled from the data store.
    static CUserDeviceModel *GetInstance();
    // Deletes the instance; the next GetInstance builds a new one.
    static void ReleaseInstance();
    static bool HasInstance();

    explicit CUserDeviceModel(QObject *parent = nullptr);
    ~CUserDeviceModel() override;

    QStandardItem *RootItem() const { return m_pRootItem; }

    // start itself when it is a group item with that id, else the first such item among its
    // sub-groups (depth first, row order, only through group items); null for a null start.
    QStandardItem *FindGroupItem(QStandardItem *start, long groupId) const;
    // The device item below the device's group (its current group when the store knows the
    // device, else groupId); null when there is none.
    QStandardItem *FindDeviceItem(long deviceId, long groupId) const;
    // The child in column 0 at row; null for a null parent or a row out of range.
    static QStandardItem *ChildAt(QStandardItem *parent, int row);
    void UncheckAll();
    static void SetCheckRecursive(QStandardItem *item, bool checked);

public slots:
    void slot_UpDateDevice(long deviceId);
    void slot_AddDevice(long deviceId);
    void slot_DelDevice(long deviceId, long groupId);
    void slot_DelGroup(long groupId);
    void slot_UpDateGroup(long groupId);

private:
    void Build();
    // The group's item, made with the items of its parents when missing; null when a parent
    // group is unknown to the store.
    QStandardItem *EnsureGroupItem(const ORG_INFO &group, int depth = 0);
    void AddDeviceItem(QStandardItem *parent, const DEVICE_INFO &device);
    // The highest group above item that would be left empty without it (never the root).
    QStandardItem *EmptiedChain(QStandardItem *item) const;
    void RemoveItem(QStandardItem *item, bool removeSelf);

    QStandardItem *m_pRootItem = nullptr;
};
