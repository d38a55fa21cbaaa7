/*
 * Turns a left press followed by enough movement into a drag of the list's current entry, and a
 * right press into a signal carrying an entry. The press handler stores the start point that the
 * move handler measures from, and the drag then runs inside the move handler until the drop.
 */
#include "emap/ListWidgetWithDrag.h"

#include "app/ThreadCheck.h"
#include "emap/MyListWidgetItem.h"
#include "emap/MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

CListWidgetWithDrag::CListWidgetWithDrag(QWidget *parent) : QListWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

void CListWidgetWithDrag::mousePressEvent(QMouseEvent *event)
{
    // A press on an empty part of the list clears its current entry; a right press there still
    // reports the entry that was current.
    QListWidgetItem *before = currentItem();
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        QListWidgetItem *current = currentItem() ? currentItem() : before;
        if (auto *entry = dynamic_cast<CMyListWidgetItem *>(current))
            emit itemRclicked(entry);
    }
}

void CListWidgetWithDrag::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is horizontal plus vertical travel: 6 right and 4 down count as 10, which
    // starts a drag when the application's start distance is 10.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPoint).manhattanLength() >=
            QApplication::startDragDistance())
        performDrag();
    QListWidget::mouseMoveEvent(event);
}

void CListWidgetWithDrag::performDrag()
{
    CORVANE_ASSERT_GUI_THREAD();
    QListWidgetItem *item = currentItem();
    if (!item)
        return;
    auto *data = new MyMimeData;
    data->setText(item->text());
    data->SetItem(item);
    auto *drag = new QDrag(this);
    if (!item->icon().isNull())
        drag->setPixmap(item->icon().pixmap(25, 25));
    // The drag object takes ownership of the mime data.
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}
