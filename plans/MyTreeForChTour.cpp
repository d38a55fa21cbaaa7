/*
 * Takes device-tree nodes dragged within the application and passes them on one by one through
 * itemDroped. The two drag handlers test only the format and the source; readiness is tested at
 * the drop, so a list that is not ready lets the drag hover and then answers with a message. The
 * drop handler does not call the base class, so a drop by itself adds no row.
 */
#include "plans/MyTreeForChTour.h"

#include "app/InitLanguage.h"
#include "mainwindow/Tree_Item_Node.h"
#include "widgets/TipsDlg.h"

#include <QDropEvent>
#include <QMimeData>

CMyTreeForChTour::CMyTreeForChTour(QWidget *parent) : QTreeWidget(parent)
{}

QStringList CMyTreeForChTour::mimeTypes() const
{
    return {QString::fromLatin1(kTreeNodeMimeType)};
}

// Device-tree rows travel as node ids; the list takes them anywhere in its area.
void CMyTreeForChTour::dragEnterEvent(QDragEnterEvent *event)
{
    // source() is null when the drag comes from another application, so such node ids are refused.
    if (event->mimeData() && event->mimeData()->hasFormat(QString::fromLatin1(kTreeNodeMimeType)) &&
        event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMyTreeForChTour::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(QString::fromLatin1(kTreeNodeMimeType)) &&
        event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMyTreeForChTour::dropEvent(QDropEvent *event)
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    if (!m_bReady) {
        event->ignore();
        TipsDlg(this).ShowMessage(
            language->Translate(QStringLiteral("Tip.Please select a channel!")),
            language->Translate(QStringLiteral("Prompt")), true, 0);
        return;
    }
    QList<Tree_Item_Node> nodes;
    if (!ReadTreeNodes(event, &nodes)) {
        event->ignore();
        return;
    }
    for (Tree_Item_Node &node : nodes)
        emit itemDroped(&node);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
