#include "widgets/ElidedNames.h"

#include "app/ThreadCheck.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>

namespace {

// Draws as the default delegate does; on hover it shows the cell's whole text when the cell
// shows it cut.
class CElidedNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // A tooltip the model gives is the model's to show.
        if (!event || event->type() != QEvent::ToolTip || !view || !index.isValid() ||
            !index.data(Qt::ToolTipRole).toString().isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString whole = CutText(view, option, index);
        // An empty text hides a tooltip still shown for another cell.
        QToolTip::showText(event->globalPos(), whole, view->viewport(), option.rect);
        event->setAccepted(!whole.isEmpty());
        return !whole.isEmpty();
    }

private:
    // The cell's text when the cell cannot show all of it, else empty. The room is the one the
    // style draws the text in (the cell less its check box, icon and margins), and none of it
    // past the viewport's edges, where the view draws nothing.
    QString CutText(const QAbstractItemView *view, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        if (!item.features.testFlag(QStyleOptionViewItem::HasDisplay) || item.text.isEmpty())
            return QString();
        const QWidget *widget = item.widget ? item.widget : view;
        const QStyle *style = widget->style();
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        const QRect shown = view->viewport()->rect();
        text.setLeft(qMax(text.left(), shown.left()));
        text.setRight(qMin(text.right(), shown.right()));
        // The style keeps this margin on either side of the text it draws.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room = text.width() - 2 * margin;
        return item.fontMetrics.horizontalAdvance(item.text) > room ? item.text : QString();
    }
};

} // namespace

void ShowCutNamesOnHover(QAbstractItemView *view)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!view)
        return;
    view->setTextElideMode(Qt::ElideRight);
    view->setItemDelegate(new CElidedNameDelegate(view));
}

void FitTreeNamesToView(QTreeView *tree, int nameColumn)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!tree)
        return;
    QHeaderView *header = tree->header();
    header->setStretchLastSection(false);
    // Stretch is every section's default, so a tree given another model keeps its names
    // inside the view; the other columns, where there are any, fit what they show.
    header->setSectionResizeMode(QHeaderView::Stretch);
    const auto fitOthers = [header, nameColumn] {
        for (int column = 0; column < header->count(); ++column)
            if (column != nameColumn)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    };
    fitOthers();
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, fitOthers);
    ShowCutNamesOnHover(tree);
}
