/*
 * Shows the groups as a tree and adds or deletes them through the device directory. Items are
 * built recursively from the data center's records, and each holds a heap-allocated Tree_Item_Node
 * with the group's ID, which this widget has to free itself. Adding and deleting work on the
 * current item: the directory makes the change first, and the tree follows only if that succeeded.
 * A pressed item and a completed deletion both emit sig_selOrg, which tells listeners which group
 * to show.
 */
#include "devicemgmt/GroupManagerWidget.h"
#include "ui_GroupManagerWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "devicemgmt/GroupAddDialog.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"
#include "widgets/ElidedNames.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include <cstring>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// For messages with nothing to decide: the answer is dropped, unlike in slot_DelGroup, which
// passes false as the third argument and tests the result.
void ShowWarning(const QString &text, const QString &title)
{
    TipsDlg tips;
    tips.ShowMessage(text, title, true, 0);
}

} // namespace

CGroupManagerWidget::CGroupManagerWidget(QWidget *parent, CDeviceDirectory *devices)
    : QWidget(parent), m_pUi(new Ui::CGroupManagerWidget), m_pDevices(devices)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    m_pUi->m_btnAdd->setText(Translate(QStringLiteral("Dev.Add Group")));
    m_pUi->m_btnDel->setText(Translate(QStringLiteral("Dev.Del Group")));
    m_pUi->m_groupTree->setColumnCount(1);
    FitTreeNamesToView(m_pUi->m_groupTree);
    CGlobalContext *context = CGlobalContext::GetInstance();
    ApplyButtonSkin(m_pUi->m_btnAdd, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    ApplyButtonSkin(m_pUi->m_btnDel, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    connect(m_pUi->m_btnAdd, &QToolButton::clicked, this, &CGroupManagerWidget::slot_AddGroup);
    connect(m_pUi->m_btnDel, &QToolButton::clicked, this, &CGroupManagerWidget::slot_DelGroup);
    connect(m_pUi->m_groupTree, &QTreeWidget::itemPressed, this,
            &CGroupManagerWidget::slot_TreeItemChanged);
    // With no parent item the first group is fetched from the data center, so the empty record
    // passed here is just a placeholder.
    AddGroupItems(nullptr, ORG_INFO());
    m_pUi->m_backWidget->setStyleSheet(
        QStringLiteral("QWidget#m_backWidget{%1}").arg(context->GetSideBorderStyle(1)));
}

CGroupManagerWidget::~CGroupManagerWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Deleting tree items does not free their nodes, so the nodes are released here while the tree
    // still exists. The tree has one top-level item, the first group.
    if (QTreeWidgetItem *top = m_pUi->m_groupTree->topLevelItem(0))
        RemoveGroupItems(top, true);
    delete m_pUi;
}

QTreeWidget *CGroupManagerWidget::GroupTree() const
{
    return m_pUi->m_groupTree;
}

// The item comes back without a parent; the caller must put it into the tree, which then owns it.
// The node stays outside that ownership and is freed in RemoveGroupItems.
QTreeWidgetItem *CGroupManagerWidget::NewGroupItem(const QString &name, int groupId)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setIcon(0, *CGlobalContext::GetInstance()->GetIcon(TREE_NODE_GROUP, 0));
    auto *node = new Tree_Item_Node;
    node->kind = TREE_NODE_GROUP;
    node->id = groupId;
    item->setData(0, kTreeNodeRole, TreeNodeValue(node));
    return item;
}

void CGroupManagerWidget::AddGroupItems(QTreeWidgetItem *parent, const ORG_INFO &group)
{
    // One list serves the whole recursion, so a repeat is caught in any branch, not just along one
    // path.
    QList<int> visited;
    AddGroupItemsOnce(parent, group, &visited);
}

void CGroupManagerWidget::AddGroupItemsOnce(QTreeWidgetItem *parent, const ORG_INFO &group,
                                            QList<int> *visited)
{
    // A copy, because GetFirstGroup overwrites it when there is no parent. If that call fails,
    // nothing is added.
    ORG_INFO current = group;
    if (!parent && CDataCenter::GetInstance()->GetFirstGroup(&current) != 0)
        return;
    // A group listed twice in a hand-edited file gets one item (and cannot loop).
    if (visited->contains(current.ID))
        return;
    // Noted before the children are visited: if group 1 lists 2 and group 2 lists 1, the second
    // visit to 1 returns at once.
    visited->append(current.ID);
    // The length is bounded by the field, in case the name has no final NUL.
    QTreeWidgetItem *item = NewGroupItem(
        QString::fromUtf8(current.OrgName, int(strnlen(current.OrgName, sizeof(current.OrgName)))),
        current.ID);
    if (parent)
        parent->addChild(item);
    else
        m_pUi->m_groupTree->addTopLevelItem(item);
    // A child ID without a record is skipped together with its subtree; its siblings are still
    // added.
    for (int childId : current.Children) {
        ORG_INFO child;
        if (CDataCenter::GetInstance()->GetGroup(childId, &child) == 0)
            AddGroupItemsOnce(item, child, visited);
    }
}

void CGroupManagerWidget::RemoveGroupItems(QTreeWidgetItem *item, bool removeItself)
{
    if (!item)
        return;
    // Read before the item is deleted, since the item holds the only pointer to the node used
    // here.
    Tree_Item_Node *node = TreeNodeOf(item);
    // The count is taken once, because it shrinks during the loop. Deleting an item also removes
    // it from its parent, so child(0) is a new item each time: three children need three passes at
    // index 0, while indexing with i would miss some.
    const int children = item->childCount();
    for (int i = 0; i < children; ++i)
        RemoveGroupItems(item->child(0), true);
    if (removeItself) {
        delete item;
        delete node;
    }
}

void CGroupManagerWidget::slot_TreeItemChanged(QTreeWidgetItem *item, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    // An item without a node emits nothing.
    if (const Tree_Item_Node *node = item ? TreeNodeOf(item) : nullptr)
        emit sig_selOrg(ulong(node->id));
}

void CGroupManagerWidget::slot_AddGroup()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *current = m_pUi->m_groupTree->currentItem();
    if (!current) {
        ShowWarning(Translate(QStringLiteral("Tip.Please select the father group!")),
                    Translate(QStringLiteral("Prompt")));
        return;
    }
    CGroupAddDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Tree_Item_Node *node = TreeNodeOf(current);
    if (!node)
        return;
    const QString name = dialog.GroupName();
    if (name.isEmpty()) {
        ShowWarning(Translate(QStringLiteral("Tip.Group name should not be empty!")),
                    Translate(QStringLiteral("Dev.Dev manage")));
        return;
    }
    ORG_INFO group;
    // A name that does not fit the record would be stored cut, and could then equal another
    // group's name: it is refused instead.
    if (!FitsField(name, sizeof(group.OrgName))) {
        ShowWarning(Translate(QStringLiteral("Tip.Group name is too long!")),
                    Translate(QStringLiteral("Dev.Dev manage")));
        return;
    }
    // The selected group becomes the parent. The ID goes in as 0 and is read back from the same
    // record after AddGroup, for the new item's node.
    group.OrgID = node->id;
    group.ID = 0;
    const QByteArray utf8 = name.toUtf8();
    // Copies the bytes without a NUL; FitsField has made sure that one byte is left for it.
    std::memcpy(group.OrgName, utf8.constData(), size_t(utf8.size()));
    // Without a directory the result is -1, so the tree stays as it is.
    const int result = m_pDevices ? m_pDevices->AddGroup(&group) : -1;
    // Tested ahead of the general failure check because it has its own prompt.
    if (result == CDeviceDirectory::NOT_SAVED) {
        CDeviceDirectory::ShowNotSavedPrompt(this);
        return;
    }
    if (result != 0) {
        ShowWarning(Translate(QStringLiteral("Tip.Add Group error!")),
                    Translate(QStringLiteral("Dev.Dev manage")));
        return;
    }
    current->addChild(NewGroupItem(name, group.ID));
    // The new group shows at once, also under a group that was folded (the root starts folded).
    current->setExpanded(true);
}

void CGroupManagerWidget::slot_DelGroup()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *current = m_pUi->m_groupTree->currentItem();
    if (!current) {
        ShowWarning(Translate(QStringLiteral("Tip.Please select the group to delete!")),
                    Translate(QStringLiteral("Prompt")));
        return;
    }
    TipsDlg tips;
    // Only the answer 1 goes on to delete.
    if (tips.ShowMessage(Translate(QStringLiteral("Tip.The Operation will delete all the sub group "
                                                  "and device,make sure you want't to delete!")),
                         Translate(QStringLiteral("Prompt")), false, 0) != 1)
        return;
    const Tree_Item_Node *node = TreeNodeOf(current);
    // The item knows just the ID, so the full record is fetched for DeleteGroup. If the group can
    // no longer be found, the slot ends without a message.
    ORG_INFO group;
    if (!node || CDataCenter::GetInstance()->GetGroup(node->id, &group) != 0)
        return;
    if (!m_pDevices)
        return;
    // The tree changes only once the file no longer holds the group.
    if (m_pDevices->DeleteGroup(group) == CDeviceDirectory::NOT_SAVED) {
        CDeviceDirectory::ShowNotSavedPrompt(this);
        return;
    }
    // The root's item stays: the root group itself is kept, emptied.
    RemoveGroupItems(current, current != m_pUi->m_groupTree->topLevelItem(0));
    // Uses the local record's ID, because the node may have been freed just above. Listeners get
    // the deleted group's ID, or the root's after it was emptied, and can refresh what they show
    // for it.
    emit sig_selOrg(ulong(group.ID));
}
