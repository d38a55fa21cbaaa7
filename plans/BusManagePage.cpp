#include "plans/BusManagePage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "plans/MonitorPlanWidget.h"
#include "plans/MonitorTaskList.h"
#include "plans/StorePlanPage.h"
#include "plans/TVWallOption.h"
#include "plans/TVWallPage.h"
#include "store/DataCenter.h"
#include "widgets/MyListItem.h"
#include "widgets/MyToolBox.h"

#include "ui_BusManagePage.h"

#include <QScrollArea>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

CBusManagePage::CBusManagePage(QWidget *parent, const PageContext &context)
    : QWidget(parent), m_pUi(new Ui::CBusManagePage), m_pToolBox(new CMyToolBox(this)),
      m_context(context)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    m_pUi->optionLayout->addWidget(m_pToolBox);
    // Some module pages need more room than a small main window gives: they scroll inside the
    // page instead of forcing the main window wider, so it keeps the size the user gave it.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("rightScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The layout hands back the item it held the page in: it is the caller's to delete.
    delete m_pUi->pageLayout->replaceWidget(m_pUi->widget, scroll);
    scroll->setWidget(m_pUi->widget);

    // Items in a fixed order, each only with its right; indexes close up over missing ones.
    CDataCenter *store = CDataCenter::GetInstance();
    if (store->HasRight(RightBackup))
        AddModule(BUS_MODULE_STORAGE, "busm.storagemanage", new QWidget(this));
    if (store->HasRight(RightMonitorPlan)) {
        m_pTaskList = new CMonitorTaskList(this);
        AddModule(BUS_MODULE_TOURPLAN, "busm.tourplan", m_pTaskList);
    }
    if (store->HasRight(RightDecodeControl)) {
        m_pTVWallOption =
            new CTVWallOption(this, m_context.devices, m_context.controllers.configure);
        AddModule(BUS_MODULE_TVWALL, "busm.TVWall", m_pTVWallOption);
    }
    if (store->HasRight(RightEmap) && HasBusinessModule(BUS_MODULE_EMAP)) {
        QWidget *item = CreateBusinessItem(BUS_MODULE_EMAP, this, m_context);
        AddModule(BUS_MODULE_EMAP, "busm.EMap", item ? item : new QWidget(this));
    }
    if (store->HasRight(RightAlarmLink) && HasBusinessModule(BUS_MODULE_ALARMLINK)) {
        QWidget *item = CreateBusinessItem(BUS_MODULE_ALARMLINK, this, m_context);
        AddModule(BUS_MODULE_ALARMLINK, "busm.AlarmLink", item ? item : new QWidget(this));
    }

    ApplyStyle();
    connect(m_pToolBox, qOverload<int>(&CMyToolBox::currentItemChanged), this,
            &CBusManagePage::switchPage);
    connect(m_pToolBox, qOverload<QWidget *>(&CMyToolBox::currentItemChanging), this,
            &CBusManagePage::onSwitchPre);
}

CBusManagePage::~CBusManagePage()
{
    delete m_pUi;
}

void CBusManagePage::AddModule(BusinessModule module, const char *titleKey, QWidget *item)
{
    m_items[module] = item;
    m_indexToModule.insert(m_pToolBox->Count(), module);
    // The narrow header look: it fits the option column (below).
    m_pToolBox->AddItem(Tr(titleKey), item, 1);
}

void CBusManagePage::ApplyStyle()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->Options->setStyleSheet(
        QStringLiteral("QWidget#Options{border-right:1px solid gray;%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    // The option column takes the skin's side width when its form allows it (180 to 210
    // pixels); a wider one (the playback window's, with its calendar) gets the form's narrowest:
    // beside it the storage plan's week table and the tour editor keep their device tree whole
    // in a main window of its default size.
    const int side = context->GetPlaybackSideWidth();
    if (side > 0) {
        const bool fits =
            side >= m_pUi->Options->minimumWidth() && side <= m_pUi->Options->maximumWidth();
        m_pUi->Options->setFixedWidth(fits ? side : m_pUi->Options->minimumWidth());
    }
    m_pUi->optionLayout->setContentsMargins(context->GetPlaybackSideContentMargins());
    if (context->GetLeftRight() != 0) {
        // The option column stands on the right.
        m_pUi->pageLayout->removeWidget(m_pUi->Options);
        m_pUi->pageLayout->addWidget(m_pUi->Options);
    }
}

QWidget *CBusManagePage::ModuleItem(int module) const
{
    return module >= 0 && module < BUS_MODULE_COUNT ? m_items[module] : nullptr;
}

QWidget *CBusManagePage::ModulePage(int module) const
{
    return module >= 0 && module < BUS_MODULE_COUNT ? m_pages[module].data() : nullptr;
}

void CBusManagePage::TakeCurrentPage()
{
    if (!m_pCurrentPage)
        return;
    m_pCurrentPage->hide();
    m_pUi->rightLayout->removeWidget(m_pCurrentPage);
    m_pCurrentPage = nullptr;
}

QWidget *CBusManagePage::EnsureTVWallPage()
{
    if (m_pages[BUS_MODULE_TVWALL])
        return m_pages[BUS_MODULE_TVWALL];
    auto *page = new CTVWallPage(m_context.controllers.configure, this);
    page->hide();
    if (m_pTVWallOption)
        connect(m_pTVWallOption, &CTVWallOption::editModeChanged, page,
                &CTVWallPage::changeEditMode);
    // The alarm linkage (another folder's module) follows the wall's decoders.
    connect(page, &CTVWallPage::updateDecorderSetting, &m_links,
            &CBusinessLinks::sig_DecoderSettingChanged);
    m_pages[BUS_MODULE_TVWALL] = page;
    return page;
}

QWidget *CBusManagePage::EnsurePage(int module)
{
    if (m_pages[module])
        return m_pages[module];
    switch (module) {
    case BUS_MODULE_STORAGE:
        m_pages[module] = new CStorePlanPage(this, m_context.devices, m_context.backUp);
        break;
    case BUS_MODULE_TOURPLAN: {
        auto *editor = new CMonitorPlanWidget(this);
        if (m_pTaskList) {
            connect(m_pTaskList, &CListManageBase::itemCreated, editor,
                    &CMonitorPlanWidget::newTaskCreated);
            connect(m_pTaskList, qOverload<CMyListItem *>(&CMyCtrlList::currentItemChanged), editor,
                    &CMonitorPlanWidget::changeCurrentTask);
            connect(editor, &CMonitorPlanWidget::taskNameChanged, m_pTaskList,
                    &CMonitorTaskList::setCurrentItemText);
            connect(editor, &CMonitorPlanWidget::saveAll, m_pTaskList,
                    &CMonitorTaskList::onSaveTasks);
        }
        m_pages[module] = editor;
        break;
    }
    case BUS_MODULE_TVWALL:
        return EnsureTVWallPage();
    case BUS_MODULE_EMAP:
        m_pages[module] = CreateBusinessPage(BUS_MODULE_EMAP, this, m_context);
        if (m_pages[module])
            LinkBusinessModule(BUS_MODULE_EMAP, m_items[module], m_pages[module], &m_links);
        break;
    default:
        break;
    }
    return m_pages[module];
}

QWidget *CBusManagePage::EnsureAlarmLinkPage()
{
    if (m_pages[BUS_MODULE_ALARMLINK])
        return m_pages[BUS_MODULE_ALARMLINK];
    QWidget *page = CreateBusinessPage(BUS_MODULE_ALARMLINK, this, m_context);
    if (!page)
        return nullptr;
    page->hide();
    LinkBusinessModule(BUS_MODULE_ALARMLINK, m_items[BUS_MODULE_ALARMLINK], page, &m_links);
    m_pages[BUS_MODULE_ALARMLINK] = page;
    return page;
}

void CBusManagePage::switchPage(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int module = ModuleAt(index);
    if (module < 0)
        return;
    if (module != BUS_MODULE_ALARMLINK) {
        TakeCurrentPage();
        QWidget *page = EnsurePage(module);
        // Each opening of the tour plans starts at the first task.
        if (module == BUS_MODULE_TOURPLAN && m_pTaskList)
            m_pTaskList->SetCurrentItem(0);
        if (!page)
            return;
        // Added first: the layout moves the page into the right-hand area, which hides it.
        m_pUi->rightLayout->addWidget(page, 0);
        page->show();
        m_pCurrentPage = page;
        return;
    }

    // The alarm-linkage page takes the TV wall's decoders, so the wall page exists first.
    EnsureTVWallPage();
    if (m_pCurrentPage) {
        const bool wasAlarmPage =
            m_pages[BUS_MODULE_ALARMLINK] && m_pCurrentPage == m_pages[BUS_MODULE_ALARMLINK];
        TakeCurrentPage();
        if (wasAlarmPage) {
            // Its header pressed again: the item closes and the right-hand area stays empty.
            m_pToolBox->setCurrentItem(-1);
            return;
        }
    }
    QWidget *page = EnsureAlarmLinkPage();
    if (!page)
        return;
    emit m_links.sig_RefreshAlarmSourceList();
    // Shown by the source list once a source is chosen.
    m_pUi->rightLayout->addWidget(page, 0);
    m_pCurrentPage = page;
}

void CBusManagePage::onSwitchPre(QWidget *leaving)
{
    CORVANE_ASSERT_GUI_THREAD();
    QWidget *map = m_pages[BUS_MODULE_EMAP];
    if (!leaving || leaving != m_items[BUS_MODULE_EMAP] || !map)
        return;
    emit m_links.sig_LeavingEmapEditor();
}

void CBusManagePage::slot_showBusImage()
{
    CORVANE_ASSERT_GUI_THREAD();
    show();
    m_pToolBox->setCurrentItem(0);
    m_pToolBox->show();
}
