#pragma once
// The shared proxy over the device list model that shows rows by their kind letters (role 42:
// "R" group, "E" device, "D" decoder, "C" channel). A row whose parent is filtered out is not
// shown either.
//
// Threads: GUI thread only.
#include <QSortFilterProxyModel>

class CMyDeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // Mask bits of SetFilter.
    enum { FILTER_GROUP = 1, FILTER_DEVICE = 2, FILTER_DECODER = 4, FILTER_CHANNEL = 8 };

    explicit CMyDeviceFilterModel(QObject *parent = nullptr);

    // Created on first use (no parent) over CMyDeviceListModel::GetInstance; ReleaseInstance
    // deletes it.
    static CMyDeviceFilterModel *GetInstance();
    static void ReleaseInstance();

    // Shows the rows whose letter is one of the set bits' letters; mask 0 shows no row.
    void SetFilter(int mask);
};
