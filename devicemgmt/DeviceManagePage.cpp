/*
 * Lays out the option column and the device list page and carries events between them. A group
 * chosen in the tree goes straight to the list page through sig_selOrg, while a tool box change
 * passes through switchPage. Search results arrive on the message thread and cross over by signal;
 * replies to network changes are handed to the list page's own Emit methods. The constructor's
 * order matters, since the layout step and the first page selection use widgets made before them.
 */
#include "devicemgmt/DeviceManagePage.h"
#include "ui_DeviceManagePage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/GroupManagerWidget.h"
#include "widgets/MyToolBox.h"

CDeviceManagePage::CDeviceManagePage(QWidget *parent, const PageContext &links)
    : QWidget(parent), m_pUi(new Ui::CDeviceManagePage)
{
    CDeviceDirectory *devices = links.devices;
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->option->setStyleSheet(
        QStringLiteral("QWidget#option{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"),
                                        QStringLiteral("OEMStyle.conf"))));

    m_pToolBox = new CMyToolBox(this);
    m_pGroupManager = new CGroupManagerWidget(this, devices);
    m_pToolBox->AddItem(CInitLanguage::GetInstance()->Translate(QStringLiteral("Dev.Device Group")),
                        m_pGroupManager, 0);
    m_pUi->optionLayout->addWidget(m_pToolBox);

    // Needs m_pGroupManager, whose width it sets.
    OEMInterFaceTweaks();
    connect(m_pToolBox, QOverload<int>::of(&CMyToolBox::currentItemChanged), this,
            &CDeviceManagePage::switchPage);

    m_pDeviceAddPage = new CDeviceAddPage(this, links);
    m_pUi->pageLayout->addWidget(m_pDeviceAddPage);

    // Selected after the list page exists, so that a page change signalled here finds it;
    // switchPage ignores one that comes earlier.
    m_pToolBox->setCurrentItem(0);

    connect(m_pGroupManager, &CGroupManagerWidget::sig_selOrg, m_pDeviceAddPage,
            &CDeviceAddPage::slot_selOrg);
    // The default connection type looks at the emitting thread: an emit from the message thread is
    // queued, and the slot runs on the GUI thread.
    connect(this, &CDeviceManagePage::sig_searchResult, m_pDeviceAddPage,
            &CDeviceAddPage::slot_searchResult);
}

CDeviceManagePage::~CDeviceManagePage()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Frees the struct of pointers; the widgets themselves go with their parent.
    delete m_pUi;
}

void CDeviceManagePage::switchPage(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pDeviceAddPage)
        m_pDeviceAddPage->OnPageSwitch(index);
}

void CDeviceManagePage::OEMInterFaceTweaks()
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int width = context->GetPlaybackSideWidth();
    const QMargins margins = context->GetPlaybackSideContentMargins();
    m_pUi->option->setFixedWidth(width);
    m_pUi->optionLayout->setContentsMargins(margins);
    // The group tree fills what the margins leave: a width of 200 with 5 on both sides gives 190.
    m_pGroupManager->setFixedWidth(width - margins.left() - margins.right());
    if (context->GetLeftRight() != 0) {
        // Taking the column out and adding it again moves it to the end of the layout, past the
        // device list.
        m_pUi->horizontalLayout->removeWidget(m_pUi->option);
        m_pUi->horizontalLayout->addWidget(m_pUi->option);
    }
    int spacing = 0;
    context->GetMainSpacing(spacing);
    m_pUi->horizontalLayout->setSpacing(spacing);
}

void CDeviceManagePage::EmitSearchResult(int result, int count, int factory)
{
    // Has no GUI thread assertion because the message thread calls it; it must not touch widgets.
    emit sig_searchResult(result, count, factory);
}

void CDeviceManagePage::OnChangeDevNetReply(const MODEL_MESSAGE_HEAD &request,
                                            const MODEL_MESSAGE_HEAD &reply)
{
    if (m_pDeviceAddPage)
        m_pDeviceAddPage->EmitChangeDevInfoResult(request, reply);
}

void CDeviceManagePage::OnChangeDevNetOverNetReply(const MODEL_MESSAGE_HEAD &request,
                                                   const MODEL_MESSAGE_HEAD &reply)
{
    if (m_pDeviceAddPage)
        m_pDeviceAddPage->EmitChangeOverNetDevInfoResult(request, reply);
}
