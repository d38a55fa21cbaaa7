#pragma once
// Names that read whole in the item views, tables and trees alike: a name too long for its cell
// ends in "..." and shows whole in a tooltip on hover, while a name that fits shows none (where
// the model gives an item a tooltip of its own, that one is shown as before). Trees keep their
// name column inside the view, so that no name runs past the view's edge, cut without "...", and
// the view never scrolls sideways. GUI thread only.
class QAbstractItemView;
class QTreeView;

// Cut texts of the view's cells end in "..." and show whole on hover. Gives the view its item
// delegate (a styled one that draws as the default does).
void ShowCutNamesOnHover(QAbstractItemView *view);

// The tree's name column (its first, unless told) takes the room its other columns leave and no
// more; those fit their contents. Its names show whole on hover when cut (ShowCutNamesOnHover).
void FitTreeNamesToView(QTreeView *tree, int nameColumn = 0);
