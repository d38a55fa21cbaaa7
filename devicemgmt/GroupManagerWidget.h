#pragma once
// The group page of the device management page: the organisation tree of device groups with
// Add Group (a sub-group under the selected group) and Del Group (a group with everything
// under it). Pressing a group tells the device list which group to show. Groups live in the
// data store and change through the main window. GUI thread only.
#include <QWidget>

struct ORG_INFO;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class CGroupManagerWidget;
}

class CDeviceDirectory;

class CGroupManagerWidget : public QWidget
{
    Q_OBJECT

public:
    // devices: where the page's changes go (none: the page changes nothing).
    explicit CGroupManagerWidget(QWidget *parent = nullptr, CDeviceDirectory *devices = nullptr);
    ~CGroupManagerWidget() override;

    // Adds the item of a group and, below it, those of its sub-groups. Without a parent item
    // the store's first group (the root) becomes the top-level item and group is not read.
    void AddGroupItems(QTreeWidgetItem *parent, const ORG_INFO &group);
    // Frees the items and nodes below item, and item itself when removeItself.
    void RemoveGroupItems(QTreeWidgetItem *item, bool removeItself);
    QTreeWidget *GroupTree() const;

signals:
    void sig_selOrg(ulong groupId);

public slots:
    void slot_AddGroup();
    void slot_DelGroup();
    void slot_TreeItemChanged(QTreeWidgetItem *item, int column);

private:
    void AddGroupItemsOnce(QTreeWidgetItem *parent, const ORG_INFO &group, QList<int> *visited);
    QTreeWidgetItem *NewGroupItem(const QString &name, int groupId);

    Ui::CGroupManagerWidget *m_pUi;
    CDeviceDirectory *m_pDevices = nullptr;
};
