/*
 * Turns a window's channels into table rows and gives the rows back as text. FillFromTask and
 * dropEvent both build rows through AddChannelRow, and Rows reads them out again. A drop or a
 * removal goes through only while m_editable is set and is announced with sig_itemChanged; loading
 * from a task announces nothing.
 */
#include "plans/MonitorPlanTable.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "mainwindow/Tree_Item_Node.h"
#include "plans/MonitorPlanWidget.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyTableItem.h"
#include "widgets/TipsDlg.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

CMonitorPlanTable::CMonitorPlanTable(CMonitorPlanWidget *editor, QWidget *parent)
    : CMyCtrlTable(parent), m_editor(editor)
{
    CORVANE_ASSERT_GUI_THREAD();
    setAcceptDrops(true);
}

bool CMonitorPlanTable::AddChannelRow(long deviceId, int channel, const QString &stay,
                                      const QString &streamType)
{
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef device = store->GetDevice(deviceId);
    if (!device)
        return false;
    const QString address = QString::fromUtf8(device->Adress);
    QString name = QString::fromUtf8(device->DevName);
    if (name.isEmpty())
        name = address;
    QString model;
    SDK_FAC_INFO factory;
    // 0 means the maker was found; otherwise the model text stays empty.
    if (store->GetSdkFactory(device->DevFac, &factory) == 0)
        model = CInitLanguage::GetInstance()->Translate(QString::fromUtf8(factory.Info));
    const QString port = QString::number(device->Port);

    CMyTableItem *row = new CMyTableItem(this);
    // Has to come before the disconnect below, which can only cut a connection that already
    // exists.
    AddItem(row);
    row->DeleteButton()->setToolTip(Tr("Hint.Remove"));
    // The delete button reaches this table's rules, not the plain removal.
    disconnect(row, &CMyTableItem::released, this, &CMyCtrlTable::remove);
    connect(row, &CMyTableItem::released, this, &CMonitorPlanTable::remove);
    // Channels are counted from 0 in the data and shown from 1, so channel 0 reads "1", and Rows
    // returns that shown number.
    row->SetTexts(
        {QString::number(deviceId), name, QString::number(channel + 1), stay, streamType});
    row->SetInfoTexts({model, address, port});
    return true;
}

void CMonitorPlanTable::FillFromTask(XMLTask *task, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    Clear();
    if (!task || m_windowNumber <= 0)
        return;
    // Window numbers start at 1 and the task's index at 0, so window 1 is GetWindow(0).
    XMLWindow *window = task->GetWindow(m_windowNumber - 1);
    if (!window)
        return;
    // A channel whose device is unknown gets no row, so Rows does not return it.
    for (const XMLChannel *channel : window->Channels())
        AddChannelRow(channel->id, channel->no, QString::number(channel->timeSpan),
                      QString::number(channel->subStream));
}

QList<QStringList> CMonitorPlanTable::Rows()
{
    QList<QStringList> rows;
    for (CMyTableItem *row : std::as_const(Items()))
        rows.append(row->GetTexts().mid(0, 5));
    return rows;
}

bool CMonitorPlanTable::remove(int id, bool &ok)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A refused removal leaves `ok` as the caller set it.
    if (!m_editable) {
        TipsDlg(this).ShowMessage(Tr("Tip.Please first stop the task!"), Tr("System.Prompt"), true,
                                  0);
        return true;
    }
    CMyCtrlTable::remove(id, ok);
    emit sig_itemChanged();
    return true;
}

void CMonitorPlanTable::showEvent(QShowEvent *event)
{
    emit sig_show(this);
    CMyCtrlTable::showEvent(event);
}

// Accepts a drag without looking at its data. dropEvent makes the decision, so a locked table can
// still explain its refusal.
void CMonitorPlanTable::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMonitorPlanTable::dropEvent(QDropEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!event->mimeData())
        return;
    if (!m_editable) {
        // The drop is answered before the dialog opens, though no row is added.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        TipsDlg(this).ShowMessage(Tr("Tip.Please first stop the task!"), Tr("System.Prompt"), true,
                                  0);
        return;
    }
    // Device-tree rows travel as ids; data from another program is not taken.
    QList<Tree_Item_Node> nodes;
    if (!ReadTreeNodes(event, &nodes)) {
        event->ignore();
        return;
    }
    for (const Tree_Item_Node &node : std::as_const(nodes)) {
        // Without an editor a row gets stay 10 and stream 1.
        const QString stay = m_editor ? m_editor->StayTimeText() : QStringLiteral("10");
        const QString stream = QString::number(m_editor ? m_editor->StreamType() : 1);
        // One signal for each row added: three nodes with one unknown device give two.
        if (AddChannelRow(node.id, node.channel, stay, stream))
            emit sig_itemChanged();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
