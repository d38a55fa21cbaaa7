#pragma once
// The one shared model of every group, device and video channel, for the pages outside the
// live view (alarm linkage, monitor plans, storage plans). Built once from the store, then kept
// current by the main window's device and group signals. Every item carries its node in role
// 33; role 42 holds the filter letter ("R" group, "D" decoder, "E" other device, "C" channel).
// Views cannot remove rows through the model interface; drags carry node ids only.
//
// Threads: GUI thread only.
#include <QStandardItemModel>

struct ORG_INFO;

class CMyDeviceListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // Created on first use (no parent); ReleaseInstance deletes it.
    static CMyDeviceListModel *GetInstance();
    static void ReleaseInstance();

    explicit CMyDeviceListModel(QObject *parent = nullptr);
    ~CMyDeviceListModel() override;

    // Removes nothing: rows go only through the model's own slots.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    QStandardItem *RootItem() const { return m_pRootItem; }

public slots:
    void slot_UpDateDevice(long device);
    void slot_AddDevice(long device);
    void slot_DelDevice(long device, long group);
    void slot_RefreshChannelName(long device);
    void slot_DelGroup(long group);
    void slot_UpDateGroup(long group);

private:
    void Load();
    int AddGroup(ORG_INFO *group);
    void AddDevice(QStandardItem *groupItem, long device);
    void AddChannels(QStandardItem *deviceItem, int count);
    QStandardItem *FindGroupItem(QStandardItem *from, long groupId) const;
    QStandardItem *FindDeviceItem(long device, long groupId) const;
    void RemoveItem(QStandardItem *item, bool removeSelf);
    void RemoveAll();

    QStandardItem *m_pRootItem = nullptr;
};
