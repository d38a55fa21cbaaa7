#pragma once
// The channel list of one window of the monitor task being edited: one row per channel in tour
// order (device id, device name, channel number from 1, stay time, stream type; device model,
// address and port when a row is opened). Channels come by dropping device-tree rows onto the
// table and go with a row's delete button; while the edited task is the running one both are
// refused. Every allowed change is reported, so that the editor can rebuild the window in its
// working task. GUI thread only.
#include "widgets/MyCtrlTable.h"

class CMonitorPlanWidget;
class XMLTask;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

class CMonitorPlanTable : public CMyCtrlTable
{
    Q_OBJECT
public:
    // The editor gives the stay time and stream type of dropped channels; it may be null
    // (then a drop takes 10 s and the main stream).
    explicit CMonitorPlanTable(CMonitorPlanWidget *editor, QWidget *parent = nullptr);

    void SetWndNo(int number) { m_windowNumber = number; }
    int WndNo() const { return m_windowNumber; }
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsEditable() const { return m_editable; }

    // Removes every row, then shows the channels of window WndNo()-1 of the task (none for a
    // null task or window number 0). Channels of devices the store does not know get no row.
    void FillFromTask(XMLTask *task, int windowCount);
    // The rows in order, each as its cells (id, name, channel from 1, stay, stream type).
    QList<QStringList> Rows();

signals:
    void sig_show(CMonitorPlanTable *table);
    void sig_itemChanged();

public slots:
    // A row's delete button: removed when editable, else refused with a prompt. True.
    bool remove(int id, bool &ok);

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A row for the device channel (channel from 0); false when the device is unknown.
    bool AddChannelRow(long deviceId, int channel, const QString &stay, const QString &streamType);

    CMonitorPlanWidget *m_editor;
    int m_windowNumber = 0;
    bool m_editable = true;
};
