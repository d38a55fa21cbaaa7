#pragma once
// A device model built per view from a ListMode mask that chooses which devices appear
// (encoders, decoders) and which children they get (video channels, alarm inputs): the e-map
// editor and the TV wall build their own. Items carry their node in role 33; device and
// channel rows can be dragged (their node ids only). Views cannot remove rows through the
// model interface.
//
// Threads: GUI thread only.
#include <QMetaType>
#include <QStandardItemModel>

struct DEVICE_INFO;
struct ORG_INFO;

// Device kinds and children a CMyDeviceListModeModel lists; the flags combine.
enum ListMode {
    LIST_ENCODER = 1, // devices that are not decoders
    LIST_DECODER = 2, // decoders (device type 4)
    LIST_CHANNEL = 4, // devices that are not decoders, with their video channels
    LIST_ALARMIN = 8  // alarm inputs of every listed device, after the channels
};
Q_DECLARE_METATYPE(ListMode)

class CConfigureHandle;
class CDeviceDirectory;

class CMyDeviceListModeModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // Connects the main window's device signals when the main window exists.
    // devices: the directory whose device changes the model follows (none: it follows none);
    // configure: the configuration handle whose channel-name changes and device logins refresh
    // the channel names (none: they are not refreshed).
    explicit CMyDeviceListModeModel(ListMode mode, QObject *parent = nullptr,
                                    CDeviceDirectory *devices = nullptr,
                                    CConfigureHandle *configure = nullptr);
    ~CMyDeviceListModeModel() override;

    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    ListMode Mode() const { return m_mode; }
    QStandardItem *RootItem() const { return m_pRootItem; }

public slots:
    void slot_changeListMode(ListMode mode);
    void slot_UpDateDevice(long device);
    void slot_AddDevice(long device);
    void slot_DelDevice(long device, long group);
    void slot_RefreshChannelName(long device);
    void slot_DelGroup(long group);
    void slot_UpDateGroup(long group);

private:
    bool Accept(const DEVICE_INFO *device) const;
    void Load();
    int AddGroup(ORG_INFO *group);
    void AddDevice(QStandardItem *groupItem, long device);
    void AddChannels(QStandardItem *deviceItem, int count);
    void AddAlarmInputs(QStandardItem *deviceItem, int count);
    QStandardItem *FindGroupItem(QStandardItem *from, long groupId) const;
    QStandardItem *FindDeviceItem(long device, long groupId) const;
    void RemoveItem(QStandardItem *item, bool removeSelf);
    void RemoveAll();

    QStandardItem *m_pRootItem = nullptr;
    ListMode m_mode;
};
