// The business page on a test store: the user's rights decide the tool box items and their
// modules; the alarm-linkage module needs the TV wall page first and collapses on a second
// press; leaving the e-map editor asks about its changes before the next page shows; opening
// the tour plans always starts at the first task. The e-map and alarm-linkage modules are
// stand-ins registered in the business module table, as their folders register the real ones.
#include "MonitorSchemeSeed.h"
#include "PromptRecorder.h"
#include "TestDeviceStore.h"

#include "app/InitLanguage.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/MyDeviceListModel.h"
#include "plans/BusManagePage.h"
#include "plans/MonitorTaskList.h"
#include "plans/StorePlanPage.h"
#include "plans/TVWallPage.h"
#include "widgets/MyListItem.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include "ui_BusManagePage.h"
#include "BuiltLanguage.h"

#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}
} // namespace

// The alarm-linkage module's source list and editor page, wired by their linker as the alarm
// folder wires the real ones.
class FakeAlarmList : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    int refreshes = 0;
    int saves = 0;
signals:
    void sig_ShowCurrentAlarmLinkInfo(int state, CMyListItem *item);
    void sig_ShowAlarmPage(bool visible);
public slots:
    void slot_saveAlarmSource() { ++saves; }
    void slot_refreshAllAlarmList() { ++refreshes; }
};

class FakeAlarmPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool wallPageExisted = false;
    int decoderUpdates = 0;
    int sourcesShown = 0;
signals:
    void sig_saveAlarmSource();
public slots:
    void slot_ShowCurrentAlarmLinkInfo(int, CMyListItem *) { ++sourcesShown; }
    void slot_ShowAlarmPage(bool visible) { setVisible(visible); }
    void slot_updateDecoder() { ++decoderUpdates; }
};

// The e-map editor page: asked about its changes when the operator leaves it.
class FakeMapPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    int asks = 0;
    std::function<void()> onAsk;
public slots:
    void onShowWaringMesaage()
    {
        ++asks;
        if (onAsk)
            onAsk();
    }
};

class TestBusiness : public QObject
{
    Q_OBJECT

    TestDeviceStore m_store;
    std::unique_ptr<MonitorSchemeSeed> m_seed;
    std::unique_ptr<PromptRecorder> m_prompts;
    std::unique_ptr<CBusManagePage> m_page;

    CBusManagePage *Open(int userPower)
    {
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = userPower;
        m_page.reset(new CBusManagePage);
        m_page->resize(1200, 700);
        m_page->slot_showBusImage();
        return m_page.get();
    }

    static void Press(CBusManagePage *page, int index)
    {
        QTest::mouseClick(page->ToolBox()->Header(index), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ReadBuiltLanguage());
        RegisterBusinessModule(
            BUS_MODULE_EMAP, {},
            [](QWidget *bus, const PageContext &) { return new FakeMapPage(bus); },
            [](QWidget *, QWidget *page, CBusinessLinks *links) {
                connect(links, &CBusinessLinks::sig_LeavingEmapEditor,
                        qobject_cast<FakeMapPage *>(page), &FakeMapPage::onShowWaringMesaage);
            });
        RegisterBusinessModule(
            BUS_MODULE_ALARMLINK,
            [](QWidget *bus, const PageContext &) { return new FakeAlarmList(bus); },
            [](QWidget *bus, const PageContext &) {
                auto *page = new FakeAlarmPage(bus);
                page->wallPageExisted =
                    static_cast<CBusManagePage *>(bus)->ModulePage(BUS_MODULE_TVWALL) != nullptr;
                return page;
            },
            [](QWidget *item, QWidget *page, CBusinessLinks *links) {
                auto *list = qobject_cast<FakeAlarmList *>(item);
                auto *editor = qobject_cast<FakeAlarmPage *>(page);
                connect(list, &FakeAlarmList::sig_ShowCurrentAlarmLinkInfo, editor,
                        &FakeAlarmPage::slot_ShowCurrentAlarmLinkInfo);
                connect(list, &FakeAlarmList::sig_ShowAlarmPage, editor,
                        &FakeAlarmPage::slot_ShowAlarmPage);
                connect(editor, &FakeAlarmPage::sig_saveAlarmSource, list,
                        &FakeAlarmList::slot_saveAlarmSource);
                connect(links, &CBusinessLinks::sig_RefreshAlarmSourceList, list,
                        &FakeAlarmList::slot_refreshAllAlarmList);
                connect(links, &CBusinessLinks::sig_DecoderSettingChanged, editor,
                        &FakeAlarmPage::slot_updateDecoder);
            });
    }

    void init()
    {
        QVERIFY(m_store.Open());
        m_seed.reset(new MonitorSchemeSeed(m_store.Dir()));
        m_seed->AddTask("Hall", 4);
        m_seed->AddTask("Gate", 1);
        QVERIFY(m_seed->Save());
        m_prompts.reset(new PromptRecorder(0));
    }

    void cleanup()
    {
        m_page.reset();
        m_prompts.reset();
        m_seed.reset();
        CMyDeviceListModel::ReleaseInstance();
        m_store.Close();
    }

    // Items in the fixed order, each with its right; indexes close up over the missing ones.
    void rightsGiveItems_data()
    {
        QTest::addColumn<int>("power");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("modules");
        QTest::newRow("all five") << 0xFF
                                  << QStringList{"busm.storagemanage", "busm.tourplan",
                                                 "busm.TVWall", "busm.EMap", "busm.AlarmLink"}
                                  << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("alarm linkage only")
            << (1 << 6) << QStringList{"busm.AlarmLink"} << QList<int>{4};
        QTest::newRow("tour plan and e-map")
            << (1 << 0 | 1 << 7) << QStringList{"busm.tourplan", "busm.EMap"} << QList<int>{1, 3};
        QTest::newRow("backup and decoder control")
            << (1 << 3 | 1 << 5) << QStringList{"busm.storagemanage", "busm.TVWall"}
            << QList<int>{0, 2};
        QTest::newRow("other rights only")
            << (1 << 1 | 1 << 2 | 1 << 4) << QStringList{} << QList<int>{};
    }

    void rightsGiveItems()
    {
        QFETCH(int, power);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, modules);
        CBusManagePage *page = Open(power);
        QCOMPARE(page->ToolBox()->Count(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(page->ToolBox()->Header(i)->Title(), Tr(titles.at(i).toLatin1().constData()));
            QCOMPARE(page->ModuleAt(i), modules.at(i));
        }
        QCOMPARE(page->ModuleAt(titles.size()), -1);
        // Showing the page opens the first module; without any, the right-hand area stays empty.
        QCOMPARE(page->ToolBox()->CurrentIndex(), titles.isEmpty() ? -1 : 0);
        if (titles.isEmpty()) {
            QVERIFY(!page->CurrentPage());
            QCOMPARE(page->Form()->rightLayout->count(), 0);
        }
    }

    // Only the alarm-linkage right: the TV wall page is made first (hidden), the editor is
    // wired by its linker, and the open header pressed again empties the right-hand area.
    void alarmLinkOnly()
    {
        CBusManagePage *page = Open(1 << 6);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        auto *wall = qobject_cast<CTVWallPage *>(page->ModulePage(BUS_MODULE_TVWALL));
        auto *editor = qobject_cast<FakeAlarmPage *>(page->ModulePage(BUS_MODULE_ALARMLINK));
        auto *list = qobject_cast<FakeAlarmList *>(page->ModuleItem(BUS_MODULE_ALARMLINK));
        QVERIFY(wall && editor && list);
        QVERIFY(!wall->isVisible());
        QVERIFY(editor->wallPageExisted);
        QCOMPARE(list->refreshes, 1);
        QCOMPARE(page->CurrentPage(), editor);
        QVERIFY(page->Form()->rightLayout->indexOf(editor) >= 0);
        QVERIFY(!editor->isVisible()); // until the list shows a source

        emit list->sig_ShowAlarmPage(true);
        QVERIFY(editor->isVisible());
        emit list->sig_ShowCurrentAlarmLinkInfo(1, nullptr);
        QCOMPARE(editor->sourcesShown, 1);
        emit editor->sig_saveAlarmSource();
        QCOMPARE(list->saves, 1);
        emit wall->updateDecorderSetting();
        QCOMPARE(editor->decoderUpdates, 1);

        Press(page, 0);
        QVERIFY(!page->CurrentPage());
        QCOMPARE(page->Form()->rightLayout->count(), 0);
        QVERIFY(!editor->isVisible());
        QVERIFY(!page->ToolBox()->Header(0)->isChecked());
        QVERIFY(!list->isVisible());
        QCOMPARE(list->refreshes, 1);

        Press(page, 0);
        QCOMPARE(list->refreshes, 2);
        QCOMPARE(page->CurrentPage(), editor);
        QVERIFY(list->isVisible());
    }

    // Leaving the e-map item asks about the map before the next page is shown.
    void mapAsksBeforeLeaving()
    {
        CBusManagePage *page = Open(1 << 3 | 1 << 7);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QWidget *storage = page->ModulePage(BUS_MODULE_STORAGE);
        QVERIFY(qobject_cast<CStorePlanPage *>(storage));
        QVERIFY(storage->isVisible());

        Press(page, 1);
        auto *map = qobject_cast<FakeMapPage *>(page->ModulePage(BUS_MODULE_EMAP));
        QVERIFY(map);
        QCOMPARE(page->CurrentPage(), map);
        QVERIFY2(map->isVisible(), qPrintable(QString("map %1 %2 storage %3")
                                                  .arg(map->isVisible())
                                                  .arg(map->isHidden())
                                                  .arg(storage->isVisible())));
        QVERIFY(!storage->isVisible());
        QCOMPARE(map->asks, 0);

        bool mapStillShown = false;
        map->onAsk = [&] {
            mapStillShown = page->CurrentPage() == map && map->isVisible() && !storage->isVisible();
        };
        Press(page, 0);
        QCOMPARE(map->asks, 1);
        QVERIFY(mapStillShown);
        QCOMPARE(page->CurrentPage(), storage);
        QVERIFY(storage->isVisible() && !map->isVisible());
        QCOMPARE(page->Form()->rightLayout->count(), 1);
    }

    // Each opening of the tour plans makes the first task current, whatever was chosen before.
    void tourPlanStartsAtTheFirstTask()
    {
        CBusManagePage *page = Open(1 << 0 | 1 << 3);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        auto *tasks = qobject_cast<CMonitorTaskList *>(page->ModuleItem(BUS_MODULE_TOURPLAN));
        QVERIFY(tasks);
        QCOMPARE(tasks->Count(), 2);

        Press(page, 1);
        QVERIFY(page->ModulePage(BUS_MODULE_TOURPLAN));
        QCOMPARE(tasks->CurrentIndex(), 0);
        tasks->SetCurrentItem(1);
        QCOMPARE(tasks->CurrentIndex(), 1);

        Press(page, 0);
        Press(page, 1);
        QCOMPARE(tasks->CurrentIndex(), 0);
        QCOMPARE(page->CurrentPage(), page->ModulePage(BUS_MODULE_TOURPLAN));
    }
};

QTEST_MAIN(TestBusiness)
#include "tst_gui_business.moc"
