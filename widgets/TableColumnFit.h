#pragma once
// Keeps a table's columns inside its view, so that the table never scrolls sideways:
// - while the view has room for them all, each column has its given width (a column whose
//   title needs more gets what the title needs; a kept column, what its texts need), and a
//   stretched last section takes the rest;
// - in a narrower view the columns shrink toward the width of their titles, each in proportion
//   to what it has beyond its title, so every title stays whole and the cells end in "..."
//   (and show whole on hover, ElidedNames.h); a kept column (the names, say) gives up its room
//   only once the others are down to their titles;
// - a view too narrow even for the titles shares its width in proportion to them.
// The fit follows every resize of the view and every change of the titles. A width of 0 asks
// for the title's width alone (a column of buttons, say). GUI thread only.
#include <QVector>

class QTableView;

void FitColumnsToView(QTableView *table, const QVector<int> &widths, int keptColumn = -1);

// The widths the fit gives: the titles' widths (floors), the wanted widths, the room and the
// kept column (-1: none). Exposed for tests; sums to at most the room whenever the floors fit it.
QVector<int> FittedColumnWidths(const QVector<int> &floors, const QVector<int> &wanted, int room,
                                int kept = -1);
