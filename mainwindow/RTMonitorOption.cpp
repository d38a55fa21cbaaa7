/*
 * Builds the live view's side column and wires it to the rest of the program. The constructor
 * creates the three panels with their contents, then connects the device directory and the handles
 * to the device tree and hands the PTZ and tools widgets their links. After that the class mostly
 * forwards: window changes, replies, colours and volume go down to the panels, while the window
 * count and the alarm request go up as signals.
 */
#include "mainwindow/RTMonitorOption.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/PTZContralWidget.h"
#include "mainwindow/ToolsWidget.h"
#include "store/DataCenter.h"
#include "widgets/EladticTitle.h"
#include "widgets/ElasticWnd.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Looks up the translation of a text key; the keys are plain Latin-1 literals such as the panel
// titles below.
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

// The order matters: the inner widget and its layout come first, then the panels inside it, then
// their contents, and the connections last, since they need the finished device tree and tools.
CRTMonitorOption::CRTMonitorOption(QWidget *parent, const PageContext &links) : QScrollArea(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pInner = new QWidget(this);
    // The style sheet set below selects the widget by this name. If the two differ, the column
    // loses its background and border.
    m_pInner->setObjectName(QStringLiteral("CRTMonitorOption"));
    m_pInner->resize(242, 104);
    m_pInner->setWindowTitle(Tr("Form"));
    m_pLayout = new QVBoxLayout(m_pInner);
    m_pLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    // Ties the inner widget's minimum and maximum size to the layout, so its height limits follow
    // the panels as they open and close.
    m_pLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    setWidget(m_pInner);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);

    // The margins are taken off only a configured width: 260 with margins of 8 on each side gives
    // 244. A width of zero or less means none is set, and 242 is used as it stands.
    const QMargins margins = context->GetMainSideContentMargins();
    const int width = context->GetMainSideWidth() > 0
                          ? context->GetMainSideWidth() - margins.left() - margins.right()
                          : 242;
    setFixedWidth(width);
    m_pInner->setFixedWidth(width);
    // The selector limits the style to the inner widget, so the panels inside do not inherit its
    // border. Both values are filled in by one arg call, so a percent sign in the first is not
    // taken for a place marker.
    m_pInner->setStyleSheet(
        QStringLiteral("QWidget#CRTMonitorOption{%1 %2}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround")),
                 context->GetSideBorderStyle(0)));

    m_pDevicePanel = new CElasticWnd(m_pInner);
    m_pPtzPanel = new CElasticWnd(m_pInner);
    m_pToolsPanel = new CElasticWnd(m_pInner);
    for (CElasticWnd *panel : {m_pDevicePanel, m_pPtzPanel, m_pToolsPanel})
        panel->setFixedWidth(width);

    m_pDeviceTree = new CDeviceTreeWidget(links.controllers, m_pDevicePanel);
    m_pPtz = new PTZContralWidget(m_pPtzPanel);
    m_pTools = new CToolsWidget(links.controllers.liveView, m_pToolsPanel);
    m_pDevicePanel->SetTitleWidget(new CEladticTitle(Tr("Right.Device List"), 0), true);
    m_pDevicePanel->SetContentWidget(m_pDeviceTree);
    m_pPtzPanel->SetTitleWidget(new CEladticTitle(Tr("Right.PTZ Control"), 0), true);
    m_pPtzPanel->SetContentWidget(m_pPtz);
    m_pToolsPanel->SetTitleWidget(new CEladticTitle(Tr("Right.Tools"), 0), true);
    m_pToolsPanel->SetContentWidget(m_pTools);

    // The starting state: the device list stays open for good, PTZ starts open and the tools start
    // closed.
    m_pDevicePanel->SetExpanded(true);
    m_pDevicePanel->SetAlwaysExpanded(true);
    m_pPtzPanel->SetExpanded(true);
    m_pToolsPanel->SetExpanded(false);

    m_pLayout->setAlignment(Qt::AlignTop);
    m_pLayout->addWidget(m_pDevicePanel);
    m_pLayout->addWidget(m_pPtzPanel);
    m_pLayout->addWidget(m_pToolsPanel);
    m_pDevicePanel->show();
    m_pPtzPanel->show();
    m_pToolsPanel->show();

    m_pButtonGroup = new QButtonGroup(m_pInner);
    connect(m_pButtonGroup, &QButtonGroup::buttonClicked, this, &CRTMonitorOption::slot_btnClicked);

    // Each link may be absent. Without a directory the tree is still built but hears of no device
    // changes from here.
    if (CDeviceDirectory *devices = links.devices) {
        connect(devices, &CDeviceDirectory::sig_AddDevice, m_pDeviceTree,
                &CDeviceTreeWidget::slot_AddDevice);
        connect(devices, &CDeviceDirectory::sig_UpdateDevice, m_pDeviceTree,
                &CDeviceTreeWidget::slot_UpdateDevice);
        connect(devices, &CDeviceDirectory::sig_DelDevTreeItem, m_pDeviceTree,
                &CDeviceTreeWidget::DeleteDevTreeItemOf);
        connect(devices, &CDeviceDirectory::sig_DelGroupTreeItem, m_pDeviceTree,
                &CDeviceTreeWidget::DeleteGroupItemOf);
    }
    // Only a link that was given is copied, so an empty one does not overwrite what the tree
    // already holds.
    if (links.showRemoteConfigure)
        m_pDeviceTree->Actions().showRemoteConfigure = links.showRemoteConfigure;
    if (links.setActiveWnd)
        m_pDeviceTree->Actions().setActiveWnd = links.setActiveWnd;
    m_pPtz->SetConfigure(links.controllers.configure);
    m_pTools->SetMoreLinks(links.backUp, links.showEmap);
    m_pPtz->SetLiveView(links.controllers.liveView);
    // The tree's icons and channel items as the handles tell them (queued to the GUI thread
    // when they tell them on the message thread).
    if (CRealPlayHandle *live = links.controllers.liveView) {
        connect(live, &CRealPlayHandle::sig_setDevImage, m_pDeviceTree,
                &CDeviceTreeWidget::SetDevImageOf);
        connect(live, &CRealPlayHandle::sig_createDevChannelItem, m_pDeviceTree,
                &CDeviceTreeWidget::CreateDevChannelItemOf);
        connect(live, &CRealPlayHandle::sig_setChannelImage, m_pDeviceTree,
                &CDeviceTreeWidget::SetChannelImageOf);
        // A device's state: the tree reads it on the thread that tells it and hands the
        // result to the GUI thread itself.
        connect(live, &CRealPlayHandle::sig_deviceStateChanged, m_pDeviceTree,
                &CDeviceTreeWidget::HandleDeviceState, Qt::DirectConnection);
    }
    // The configuration handle feeds the same slot as the live-view handle, so a channel's icon
    // can change from either side.
    if (CConfigureHandle *configure = links.controllers.configure)
        connect(configure, &CConfigureHandle::sig_setChannelImage, m_pDeviceTree,
                &CDeviceTreeWidget::SetChannelImageOf);
    connect(m_pTools, &CToolsWidget::sig_ShowAlarmLumsel, this,
            &CRTMonitorOption::slot_ShowAlarmLumsel);

    // Must follow the show() calls above, which would bring the panel back. The right is read
    // once, at construction. Without it the panel is hidden but still built, so PtzPanel() stays
    // valid and replies and window changes still reach it.
    m_pPtzPanel->setVisible(CDataCenter::GetInstance()->HasRight(RightPTZControl));
}

CRTMonitorOption::~CRTMonitorOption() = default;

void CRTMonitorOption::HandleVideoColor(const VideoColorEvent &color)
{
    if (m_pTools)
        m_pTools->HandleVideoColor(color);
}

// Hands both messages to the PTZ panel and returns 0 whatever the panel answered.
int CRTMonitorOption::HandlePtzReply(const MODEL_MESSAGE_HEAD &request,
                                     const MODEL_MESSAGE_HEAD &reply)
{
    if (m_pPtz)
        m_pPtz->HandlePtzReply(request, reply);
    return 0;
}

// Both the PTZ panel and the tools act on the active window, so they are told together; updating
// one alone would leave them working on different windows.
void CRTMonitorOption::OnActiveWndChanged(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pPtz)
        m_pPtz->OnActiveWndChanged(window);
    if (m_pTools)
        m_pTools->SetActiveWnd(window);
}

// Changes nothing itself: the grid follows through the signal.
void CRTMonitorOption::ChangeWndNum(int count)
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_ChangeWndNum(count);
}

void CRTMonitorOption::SetVolume(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pTools)
        m_pTools->SetVolumePose(value);
}

void CRTMonitorOption::slot_btnClicked(QAbstractButton *)
{}

void CRTMonitorOption::slot_ShowAlarmLumsel()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_ShowAlarmLumsel();
}

// Accepting the event without calling the base class keeps the column from scrolling and stops the
// event from reaching the parent. Both scroll bars are off, so a scrolled column would show no
// sign of its position.
void CRTMonitorOption::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
