/*
 * Hands out one shared proxy over the shared device list and turns a bit mask into a letter match
 * on the filter role of column 0. The first GetInstance call creates the list model too if there
 * is none yet. Because the proxy is shared, a SetFilter call changes the rows of all views on it.
 */
#include "mainwindow/MyDeviceFilterModel.h"

#include "app/ThreadCheck.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/Tree_Item_Node.h"

#include <QRegularExpression>

namespace {
CMyDeviceFilterModel *g_pDeviceFilterModel = nullptr;
} // namespace

CMyDeviceFilterModel::CMyDeviceFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

CMyDeviceFilterModel *CMyDeviceFilterModel::GetInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!g_pDeviceFilterModel) {
        g_pDeviceFilterModel = new CMyDeviceFilterModel;
        g_pDeviceFilterModel->setSourceModel(CMyDeviceListModel::GetInstance());
        g_pDeviceFilterModel->setFilterRole(kTreeFilterRole);
        g_pDeviceFilterModel->setFilterKeyColumn(0);
    }
    return g_pDeviceFilterModel;
}

// Release it along with the list model: the source is set only on creation, so a kept proxy would
// not pick up a new list.
void CMyDeviceFilterModel::ReleaseInstance()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete g_pDeviceFilterModel;
    g_pDeviceFilterModel = nullptr;
}

// Mask 3 gives "[RE]". Devices sit below group rows, so a mask without FILTER_GROUP, such as 2,
// shows nothing.
void CMyDeviceFilterModel::SetFilter(int mask)
{
    CORVANE_ASSERT_GUI_THREAD();
    QString letters;
    if (mask & FILTER_GROUP)
        letters += QLatin1Char('R');
    if (mask & FILTER_DEVICE)
        letters += QLatin1Char('E');
    if (mask & FILTER_DECODER)
        letters += QLatin1Char('D');
    if (mask & FILTER_CHANNEL)
        letters += QLatin1Char('C');
    // "[]" is no valid expression: with no letter chosen a class that matches nothing stands in.
    const QString pattern =
        letters.isEmpty() ? QStringLiteral("[^\\s\\S]") : QStringLiteral("[%1]").arg(letters);
    setFilterRegularExpression(QRegularExpression(pattern));
}
