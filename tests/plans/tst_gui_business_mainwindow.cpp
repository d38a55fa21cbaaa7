// The business page in the program's main window: made the first time the business tab is
// chosen, kept afterwards, and each showing starts at its first module.
#include "MainWindowFixture.h"

#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"
#include "plans/BusinessRegistration.h"
#include "plans/StorePlanPage.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QTest>

class TestBusinessInMainWindow : public QObject
{
    Q_OBJECT
    MainWindowFixture f;

private slots:
    void cleanup()
    {
        CMyDeviceListModel::ReleaseInstance();
        f.tearDown();
    }

    void everyShowingStartsAtTheFirstModule()
    {
        RegisterBusinessPage();
        QVERIFY(f.setUp(QStringLiteral("admin")));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        f.window->intPageBusManage(true);
        auto *page = qobject_cast<CBusManagePage *>(f.window->CenterPage());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QVERIFY(qobject_cast<CStorePlanPage *>(page->CurrentPage()));
        QVERIFY(page->CurrentPage()->isVisible());

        QTest::mouseClick(page->ToolBox()->Header(1), Qt::LeftButton);
        QCOMPARE(page->ToolBox()->CurrentIndex(), 1);
        f.window->slot_ChangePage(0);   // the live view
        QVERIFY(!page->isVisible());

        f.window->intPageBusManage(true);
        QCOMPARE(f.window->CenterPage(), page);   // the same page, kept
        QVERIFY(page->isVisible());
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QVERIFY(qobject_cast<CStorePlanPage *>(page->CurrentPage()));
    }
};

QTEST_MAIN(TestBusinessInMainWindow)
#include "tst_gui_business_mainwindow.moc"
