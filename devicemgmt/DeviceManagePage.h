#pragma once
// The main window's device management page: on one side an option column whose tool box holds
// the group tree, on the other the device list page. It wires the two together and relays the
// device logic's LAN search results to the device list page.
//
// Threads: built and used on the GUI thread; EmitSearchResult is called on the main window's
// message thread and reaches the device list page through a queued signal; so do the replies of
// the network changes.
#include "app/ModelMessage.h"
#include "mainwindow/PageRegistry.h"

#include <QWidget>

class CDeviceAddPage;
class CDeviceDirectory;
class CGroupManagerWidget;
class CMyToolBox;

namespace Ui {
class CDeviceManagePage;
}

class CDeviceManagePage : public QWidget
{
    Q_OBJECT

public:
    // links.devices: where the device and group changes go (none: the page changes nothing);
    // links.controllers.configure: the LAN search and the network changes; links.showTip: the
    // tips (none: nowhere).
    explicit CDeviceManagePage(QWidget *parent = nullptr, const PageContext &links = PageContext());
    ~CDeviceManagePage() override;

    // Any thread (the message thread): the result of a LAN search step and its two values.
    void EmitSearchResult(int result, int count, int factory);
    // Message thread: the replies to a network change (273) and to a camera address set over
    // the LAN (274), with their requests.
    void OnChangeDevNetReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void OnChangeDevNetOverNetReply(const MODEL_MESSAGE_HEAD &request,
                                    const MODEL_MESSAGE_HEAD &reply);

    CMyToolBox *ToolBox() const { return m_pToolBox; }
    CDeviceAddPage *DeviceAddPage() const { return m_pDeviceAddPage; }
    CGroupManagerWidget *GroupManager() const { return m_pGroupManager; }

signals:
    void sig_searchResult(int result, int count, int factory);

public slots:
    void switchPage(int index);
    void OEMInterFaceTweaks();

private:
    Ui::CDeviceManagePage *m_pUi;
    CMyToolBox *m_pToolBox = nullptr;
    CDeviceAddPage *m_pDeviceAddPage = nullptr;
    CGroupManagerWidget *m_pGroupManager = nullptr;
};
