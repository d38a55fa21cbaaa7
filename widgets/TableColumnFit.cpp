#include "widgets/TableColumnFit.h"

#include "app/ThreadCheck.h"
#include "widgets/ElidedNames.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace {

class CTableColumnFit : public QObject
{
public:
    CTableColumnFit(QTableView *table, const QVector<int> &widths, int keptColumn)
        : QObject(table), m_table(table), m_widths(widths), m_keptColumn(keptColumn)
    {
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this);
        QHeaderView *header = table->horizontalHeader();
        header->setTextElideMode(Qt::ElideRight);
        connect(header, &QHeaderView::sectionCountChanged, this, &CTableColumnFit::FitSoon);
        WatchModel();
        Fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
            if (watched == m_table->viewport())
                Fit();
            break;
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            if (watched == m_table)
                Fit();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Title and column changes are fitted from the event loop: they also come while the table
    // takes its parts down (its model resets as it goes), when nothing may be measured; this
    // object goes with the table, and a fit it has not run yet with it.
    void FitSoon()
    {
        if (m_fitPending)
            return;
        m_fitPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_fitPending = false;
                Fit();
            },
            Qt::QueuedConnection);
    }

    // A table widget keeps its model; a view given another model follows it here.
    void WatchModel()
    {
        QAbstractItemModel *model = m_table->model();
        if (model == m_model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        if (model) {
            connect(model, &QAbstractItemModel::headerDataChanged, this, &CTableColumnFit::FitSoon);
            connect(model, &QAbstractItemModel::modelReset, this, &CTableColumnFit::FitSoon);
            // The kept column wants the room its texts need.
            if (m_keptColumn >= 0) {
                connect(model, &QAbstractItemModel::rowsInserted, this, &CTableColumnFit::FitSoon);
                connect(model, &QAbstractItemModel::rowsRemoved, this, &CTableColumnFit::FitSoon);
                connect(model, &QAbstractItemModel::dataChanged, this, &CTableColumnFit::FitSoon);
            }
        }
    }

    void Fit()
    {
        CORVANE_ASSERT_GUI_THREAD();
        WatchModel();
        QHeaderView *header = m_table->horizontalHeader();
        QVector<int> columns;
        for (int c = 0; c < header->count() && c < m_widths.size(); ++c)
            if (!header->isSectionHidden(c))
                columns << c;
        if (columns.isEmpty())
            return;
        QVector<int> floors;
        QVector<int> wanted;
        const int kept = int(columns.indexOf(m_keptColumn));
        for (int c : columns) {
            // What the title needs, with the style's margins (sectionSizeFromContents).
            const int title = std::max(header->minimumSectionSize(), header->sectionSizeHint(c));
            floors << title;
            int want = std::max(m_widths.at(c), title);
            // The names take what they need where the view has room for it (the table's own
            // measure, public on the item view).
            if (c == m_keptColumn)
                want =
                    std::max(want, static_cast<QAbstractItemView *>(m_table)->sizeHintForColumn(c));
            wanted << want;
        }
        const QVector<int> widths =
            FittedColumnWidths(floors, wanted, m_table->viewport()->width(), kept);
        for (int i = 0; i < columns.size(); ++i)
            header->resizeSection(columns.at(i), widths.at(i));
    }

    QTableView *m_table;
    QVector<int> m_widths;
    int m_keptColumn;
    QPointer<QAbstractItemModel> m_model;
    bool m_fitPending = false;
};

} // namespace

QVector<int> FittedColumnWidths(const QVector<int> &floors, const QVector<int> &wanted, int room,
                                int kept)
{
    const int n = int(std::min(floors.size(), wanted.size()));
    QVector<int> widths(n);
    if (n == 0)
        return widths;
    if (kept >= 0 && kept < n && wanted.at(kept) > floors.at(kept)) {
        // The others shrink first, the kept column's width counting as its floor; once they are
        // down to their titles, the kept column alone gives up what it has beyond its title.
        const qint64 othersFloor =
            std::accumulate(floors.begin(), floors.begin() + n, qint64(0)) - floors.at(kept);
        if (room >= othersFloor + wanted.at(kept)) {
            QVector<int> keptFloors = floors.mid(0, n);
            keptFloors[kept] = wanted.at(kept);
            return FittedColumnWidths(keptFloors, wanted, room);
        }
        if (room >= othersFloor + floors.at(kept)) {
            QVector<int> othersAtTitles = floors.mid(0, n);
            othersAtTitles[kept] = wanted.at(kept);
            return FittedColumnWidths(floors, othersAtTitles, room);
        }
    }
    const qint64 floorSum = std::accumulate(floors.begin(), floors.begin() + n, qint64(0));
    const qint64 wantSum = std::accumulate(wanted.begin(), wanted.begin() + n, qint64(0));
    if (room >= wantSum) {
        std::copy(wanted.begin(), wanted.begin() + n, widths.begin());
    } else if (room >= floorSum) {
        // Each column keeps its title and gives up a share of what it has beyond it.
        const qint64 spare = room - floorSum;
        const qint64 extra = wantSum - floorSum;
        for (int i = 0; i < n; ++i)
            widths[i] = floors.at(i) + int((wanted.at(i) - floors.at(i)) * spare / extra);
    } else {
        for (int i = 0; i < n; ++i)
            widths[i] = floorSum > 0 ? int(floors.at(i) * qint64(std::max(room, 0)) / floorSum) : 0;
    }
    return widths;
}

void FitColumnsToView(QTableView *table, const QVector<int> &widths, int keptColumn)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!table)
        return;
    ShowCutNamesOnHover(table);
    new CTableColumnFit(table, widths, keptColumn);
}
