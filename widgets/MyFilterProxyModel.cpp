/*
 * Decides row by row whether the base class's pattern test applies, from the kind in the record
 * whose address the source row carries.
 */
#include "widgets/MyFilterProxyModel.h"

#include "app/ThreadCheck.h"

CMyFilterProxyModel::CMyFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

bool CMyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    CORVANE_ASSERT_GUI_THREAD();
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // Absent data converts to 0; any other value is read as an address, so the record must outlive
    // its row.
    const qint64 node = index.data(kNodeRole).toLongLong();
    if (node != 0) {
        // The node record starts with its kind (an int); only devices are filtered.
        const int kind = *reinterpret_cast<const int *>(static_cast<quintptr>(node));
        if (kind != kDeviceKind)
            return true;
    }
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}
