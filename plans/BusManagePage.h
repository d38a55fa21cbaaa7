#pragma once
// The main window's business page: a tool box with one item per module the user holds the
// right for (storage plans, tour plans, TV wall, e-map editor, alarm linkage), and the opened
// module's page on the right. Pages are created the first time their module opens and kept.
// The modules of other page folders (e-map editor, alarm linkage) come from the business
// module table and meet the page and one another at its CBusinessLinks. GUI thread only.
#include "mainwindow/BusinessModules.h"
#include "mainwindow/PageRegistry.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class CMonitorTaskList;
class CMyToolBox;
class CTVWallOption;

namespace Ui {
class CBusManagePage;
}

class CBusManagePage : public QWidget
{
    Q_OBJECT

public:
    // context: what the main window gave the page; its modules get it too.
    explicit CBusManagePage(QWidget *parent = nullptr, const PageContext &context = PageContext());
    ~CBusManagePage() override;

    Ui::CBusManagePage *Form() const { return m_pUi; }
    CMyToolBox *ToolBox() const { return m_pToolBox; }
    // The module of a tool box index; -1 for none.
    int ModuleAt(int index) const { return m_indexToModule.value(index, -1); }
    QWidget *ModuleItem(int module) const;
    QWidget *ModulePage(int module) const;
    QWidget *CurrentPage() const { return m_pCurrentPage; }

public slots:
    void switchPage(int index);
    void onSwitchPre(QWidget *leaving);
    // Shows the page and opens its first module.
    void slot_showBusImage();

private:
    void AddModule(BusinessModule module, const char *titleKey, QWidget *item);
    void ApplyStyle();
    void TakeCurrentPage();
    QWidget *EnsurePage(int module);
    QWidget *EnsureTVWallPage();
    QWidget *EnsureAlarmLinkPage();

    Ui::CBusManagePage *m_pUi;
    CMyToolBox *m_pToolBox;
    QWidget *m_items[BUS_MODULE_COUNT] = {};
    QPointer<QWidget> m_pages[BUS_MODULE_COUNT];
    CMonitorTaskList *m_pTaskList = nullptr;
    CTVWallOption *m_pTVWallOption = nullptr;
    QPointer<QWidget> m_pCurrentPage;
    QMap<int, int> m_indexToModule;
    PageContext m_context;
    CBusinessLinks m_links;
};
