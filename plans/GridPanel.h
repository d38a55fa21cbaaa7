#pragma once
// The drawing surface of the TV wall: a panel with a 20-pixel grid on which monitors
// (CGridPanelItem) are drawn with the mouse, moved and resized in grid steps; monitors never
// overlap by more than a shared one-pixel border line.
//
// Threads: GUI thread only.
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QRegion>

class CGridPanelItem;
class CTVWall;

class CGridPanel : public QFrame
{
    Q_OBJECT

public:
    enum { kCell = 20, kMinCells = 4 };

    explicit CGridPanel(CTVWall *wall);

    // Creates a monitor at the current selection (fromMouse: only a selection of at least
    // 4 x 4 cells); null when refused.
    CGridPanelItem *createItem(bool fromMouse);
    // The loader's way in: the selection becomes the rectangle, then createItem(false).
    CGridPanelItem *CreateItemAt(const QRect &rect);
    void setEditMode(bool edit);
    bool EditMode() const { return m_edit; }

    // Monitors in the panel's order, with the rectangle each was last accepted at.
    QList<CGridPanelItem *> Items() const;
    QRect StoredRect(CGridPanelItem *item) const;
    QRect BandRect() const { return m_rcBand; }

    // Rounds toward zero to a multiple of the cell size.
    static int ToGrid(int pixels) { return pixels / kCell * kCell; }

signals:
    void channelFocused(int decoderId, int screen);

public slots:
    void itemChangeGeometry(QWidget *monitor, QRect &wanted);
    void itemChangeGeometry(QWidget *monitor, QRect before, QRect after);
    void removeItem(CGridPanelItem *monitor);
    void setShowMessage(const QString &text, int decoderId, int screen);
    void changeScreenNum(ulong decoderId, int mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // True when the rectangle meets a monitor other than `except` by more than a one-pixel line.
    bool Overlaps(const QRect &rect, const QWidget *except) const;
    int IndexOf(const QWidget *item) const;

    QRect m_rcBand;  // pixels
    QRect m_rcCells; // the same selection in cells
    QList<QPair<CGridPanelItem *, QRegion>> m_items;
    bool m_edit = true;
    QPointer<CTVWall> m_pWall;
    QColor m_gridColour; // the grid's dotted lines
    QColor m_bandColour; // the selection drawn with the mouse
};
