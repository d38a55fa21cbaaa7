#pragma once
// The live view's side column: a scroll area stacking three collapsible panels - the device
// tree, the PTZ control and the tools tabs. It routes the main window's events and PTZ replies
// to the panel that handles them and passes a change of the active video window on.
// GUI thread, except HandleVideoColor and HandlePtzReply (the main window's message thread; the
// panels they reach hand their work to the GUI thread themselves). The device tree takes the
// live-view handle's device states itself.
#include "app/ModelMessage.h"
#include "mainwindow/PageRegistry.h"

#include <QScrollArea>

class CDeviceDirectory;
class CDeviceTreeWidget;
class CElasticWnd;
class CToolsWidget;
class PTZContralWidget;
class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;
struct VideoColorEvent;

class CRTMonitorOption : public QScrollArea
{
    Q_OBJECT
public:
    // links: the main window's parts the panels use (the device tree follows the directory's
    // changes and shows a device's remote configuration; the tools use the backup link and the
    // e-map window). An empty member leaves that part out.
    explicit CRTMonitorOption(QWidget *parent = nullptr, const PageContext &links = PageContext());
    ~CRTMonitorOption() override;

    void HandleVideoColor(const VideoColorEvent &color);
    int HandlePtzReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void OnActiveWndChanged(int window);
    void ChangeWndNum(int count);
    void SetVolume(int value);

    CDeviceTreeWidget *DeviceTree() const { return m_pDeviceTree; }
    PTZContralWidget *PtzPanel() const { return m_pPtz; }
    CToolsWidget *Tools() const { return m_pTools; }
    CElasticWnd *DevicePanel() const { return m_pDevicePanel; }
    CElasticWnd *PtzElastic() const { return m_pPtzPanel; }
    CElasticWnd *ToolsPanel() const { return m_pToolsPanel; }

signals:
    // The number of live windows the tools chose; the main window connects it to the grid.
    void sig_ChangeWndNum(int count);
    void sig_ShowAlarmLumsel();

public slots:
    void slot_btnClicked(QAbstractButton *button);
    void slot_ShowAlarmLumsel();

protected:
    // The wheel belongs to the tree and the panels, never to the column.
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_pInner = nullptr;
    QVBoxLayout *m_pLayout = nullptr;
    CElasticWnd *m_pDevicePanel = nullptr;
    CElasticWnd *m_pPtzPanel = nullptr;
    CElasticWnd *m_pToolsPanel = nullptr;
    PTZContralWidget *m_pPtz = nullptr;
    CToolsWidget *m_pTools = nullptr;
    CDeviceTreeWidget *m_pDeviceTree = nullptr;
    QButtonGroup *m_pButtonGroup = nullptr;
};
