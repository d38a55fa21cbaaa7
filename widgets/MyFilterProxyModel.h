#pragma once
// The filter model of CMyFilterTreeView: device rows (and rows without a node record) must
// match the filter; groups, channels and alarm outputs are always kept, so a device that does
// not match disappears together with its channels. GUI thread only (as its view).
#include <QSortFilterProxyModel>

class CMyFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // Item data role of a device-tree row holding the address of its node record (an int kind
    // first: 0 group, 1 device, 2 channel, 3 alarm output) as a 64-bit integer.
    static constexpr int kNodeRole = 33;
    static constexpr int kDeviceKind = 1;

    explicit CMyFilterProxyModel(QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
