/*
 * Keeps the wall's monitors together with the rectangle each one occupies, and decides where a
 * monitor may be. A mouse press starts a selection, moves stretch it and the release hands it to
 * createItem; CreateItemAt leads to the same overlap test. Monitors ask for moves and report
 * resizes by signal, and the two itemChangeGeometry slots snap these to the grid, test them
 * against the other entries in m_items and update widget and entry together.
 */
#include "plans/GridPanel.h"

#include "app/GlobalContext.h"
#include "app/SkinPalette.h"
#include "app/ThreadCheck.h"
#include "plans/GridPanelItem.h"
#include "plans/TVWall.h"

#include <QMouseEvent>
#include <QPainter>

CGridPanel::CGridPanel(CTVWall *wall) : QFrame(wall), m_pWall(wall)
{
    // The canvas's face and the colours of its lines are the skin's, so the wall reads as one
    // with the dark pages around it.
    setObjectName(QStringLiteral("gridpanel"));
    setStyleSheet(
        CGlobalContext::GetInstance()->GetStyleValue(QStringLiteral("/MultiView/TVWall_Panel")));
    m_gridColour = SkinPaletteColor("tvWallGrid", Qt::white);
    m_bandColour = SkinPaletteColor("tvWallBand", Qt::black);
}

int CGridPanel::IndexOf(const QWidget *item) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].first == item)
            return i;
    }
    return -1;
}

QList<CGridPanelItem *> CGridPanel::Items() const
{
    QList<CGridPanelItem *> items;
    for (const auto &entry : m_items)
        items.append(entry.first);
    return items;
}

QRect CGridPanel::StoredRect(CGridPanelItem *item) const
{
    const int i = IndexOf(item);
    return i < 0 ? QRect() : m_items[i].second.boundingRect();
}

// Tests against the regions stored in m_items, not the live widgets, because a monitor being
// resized has changed its widget before the panel agrees. Passing the monitor as `except` lets it
// move onto part of its old place.
bool CGridPanel::Overlaps(const QRect &rect, const QWidget *except) const
{
    for (const auto &entry : m_items) {
        if (entry.first == except)
            continue;
        const QRegion common = entry.second.intersected(QRegion(rect));
        if (common.isEmpty())
            continue;
        // A monitor covering x 0 to 60 and a rectangle starting at x 60 share a strip one pixel
        // wide, which is allowed. Starting at x 40 the strip is 21 wide and counts, unless it is
        // one pixel high.
        const QRect bounds = common.boundingRect();
        // Neighbours may share the grid line between them, nothing more.
        if (bounds.width() != 1 && bounds.height() != 1)
            return true;
    }
    return false;
}

// Reads the selection members but leaves clearing them to the caller. Each refusal comes before
// anything is created or stored.
CGridPanelItem *CGridPanel::createItem(bool fromMouse)
{
    if (fromMouse && (m_rcCells.width() < kMinCells || m_rcCells.height() < kMinCells))
        return nullptr;
    // A rectangle without area (a damaged layout file) would give a monitor nobody can see
    // or remove.
    if (!m_rcBand.isValid())
        return nullptr;
    if (Overlaps(m_rcBand, nullptr))
        return nullptr;
    auto *item = new CGridPanelItem(this, m_pWall);
    item->setEditable(m_edit);
    item->setGeometry(m_rcBand);
    item->show();
    m_items.append(qMakePair(item, QRegion(m_rcBand)));

    connect(item, &CGridPanelItem::needMoveTo, this,
            qOverload<QWidget *, QRect &>(&CGridPanel::itemChangeGeometry));
    connect(item, qOverload<QWidget *, QRect, QRect>(&CGridPanelItem::itemSizeChanged), this,
            qOverload<QWidget *, QRect, QRect>(&CGridPanel::itemChangeGeometry));
    connect(item, &CGridPanelItem::itemRemoved, this, &CGridPanel::removeItem);
    connect(item, &CGridPanelItem::channelFocused, this, &CGridPanel::channelFocused);
    if (m_pWall) {
        connect(item, &CGridPanelItem::decoderSeted, m_pWall.data(), &CTVWall::onDecoderSeted);
        connect(item, &CGridPanelItem::screenNumChanged, m_pWall.data(),
                &CTVWall::screenNumChanged);
    }
    return item;
}

// The rectangle is used as given, without snapping. Resetting the cells also drops a selection
// being drawn.
CGridPanelItem *CGridPanel::CreateItemAt(const QRect &rect)
{
    m_rcBand = rect;
    m_rcCells = QRect();
    CGridPanelItem *item = createItem(false);
    m_rcBand = QRect();
    return item;
}

void CGridPanel::setEditMode(bool edit)
{
    for (const auto &entry : std::as_const(m_items))
        entry.first->setEditable(edit);
    m_edit = edit;
}

// Handles a move. The monitor has only asked and is still in its old place, so a refusal needs no
// undo. The size stays and the corner is snapped: left 85 becomes 80, and -19 becomes 0.
void CGridPanel::itemChangeGeometry(QWidget *monitor, QRect &wanted)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int i = IndexOf(monitor);
    if (i < 0)
        return;
    const QRect target(QPoint(ToGrid(wanted.left()), ToGrid(wanted.top())), wanted.size());
    if (Overlaps(target, monitor))
        return;
    monitor->setGeometry(target);
    m_items[i].second = QRegion(target);
}

// Handles a resize, which the monitor has already carried out, so a refusal must put back the
// stored rectangle. Width and height are snapped too: 95 becomes 80, while 19 becomes 0, which
// makes the target invalid.
void CGridPanel::itemChangeGeometry(QWidget *monitor, QRect before, QRect after)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(before)
    const int i = IndexOf(monitor);
    if (i < 0)
        return;
    const QRect target(ToGrid(after.left()), ToGrid(after.top()), ToGrid(after.width()),
                       ToGrid(after.height()));
    if (Overlaps(target, monitor) || !target.isValid()) {
        monitor->setGeometry(m_items[i].second.boundingRect());
        return;
    }
    monitor->setGeometry(target);
    m_items[i].second = QRegion(target);
}

void CGridPanel::removeItem(CGridPanelItem *monitor)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int i = IndexOf(monitor);
    if (i < 0)
        return;
    m_items.removeAt(i);
    // The monitor may be inside its own event handling (close button, Delete key).
    monitor->hide();
    monitor->deleteLater();
}

void CGridPanel::setShowMessage(const QString &text, int decoderId, int screen)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (const auto &entry : std::as_const(m_items)) {
        // Going through quint32 keeps a negative id within 32 bits where ulong is wider: -1 is
        // compared as 4294967295. The loop goes on after a match, as several monitors may show one
        // decoder.
        if (entry.first->Decoder() == ulong(quint32(decoderId)))
            entry.first->setScreenMessage(text, screen);
    }
}

void CGridPanel::changeScreenNum(ulong decoderId, int mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (const auto &entry : std::as_const(m_items)) {
        if (entry.first->Decoder() == decoderId)
            entry.first->setScreenMode(mode);
    }
}

void CGridPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QPen pen(m_gridColour);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    for (int x = kCell; x < width(); x += kCell)
        painter.drawLine(x, 0, x, height());
    for (int y = kCell; y < height(); y += kCell)
        painter.drawLine(0, y, width(), y);
    if (m_rcBand.isValid()) {
        pen.setColor(m_bandColour);
        painter.setPen(pen);
        painter.drawLine(m_rcBand.topLeft(), m_rcBand.topRight());
        painter.drawLine(m_rcBand.topRight(), m_rcBand.bottomRight());
        painter.drawLine(m_rcBand.bottomRight(), m_rcBand.bottomLeft());
        painter.drawLine(m_rcBand.bottomLeft(), m_rcBand.topLeft());
    }
}

void CGridPanel::mousePressEvent(QMouseEvent *event)
{
    if (m_edit) {
        const QPoint p = event->position().toPoint();
        const int cx = p.x() / kCell, cy = p.y() / kCell;
        m_rcBand = QRect(cx * kCell, cy * kCell, kCell, kCell);
        m_rcCells = QRect(cx, cy, 1, 1);
        update();
    }
    QFrame::mousePressEvent(event);
}

void CGridPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_edit && !m_rcCells.isNull()) {
        const QPoint p = event->position().toPoint();
        const int cx = p.x() / kCell, cy = p.y() / kCell;
        // The top left corner stays at the pressed cell; the other edges go to the grid line where
        // the cell under the mouse begins. Pressed in column 2 and moved to x 110, which is column
        // 5, the band runs from 40 to 100: 61 pixels for 4 columns.
        m_rcBand.setRight(cx * kCell);
        m_rcBand.setBottom(cy * kCell);
        m_rcCells.setRight(cx);
        m_rcCells.setBottom(cy);
        update();
    }
    QFrame::mouseMoveEvent(event);
}

void CGridPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_edit && !m_rcCells.isNull()) {
        // createItem reads both rectangles, so they are cleared after it. A refused selection just
        // disappears.
        createItem(true);
        m_rcBand = QRect();
        m_rcCells = QRect();
        update();
    }
    QFrame::mouseReleaseEvent(event);
}
