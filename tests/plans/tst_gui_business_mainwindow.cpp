// The business page in the program's main window: made the first time the business tab is
// chosen, kept afterwards, and each showing starts at its first module; no page of the program
// makes the main window larger than the user made it.
#include "MainWindowFixture.h"

#include "alarm/AlarmRegistration.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "emap/EMapRegistration.h"
#include "mainwindow/MyDeviceListModel.h"
#include "mainwindow/PageRegistry.h"
#include "plans/BusManagePage.h"
#include "plans/BusinessRegistration.h"
#include "plans/StorePlanPage.h"
#include "playback/PlaybackRegistration.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "sysmgmt/SystemRegistration.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QTest>
#include <QToolButton>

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
        f.window->slot_ChangePage(0); // the live view
        QVERIFY(!page->isVisible());

        f.window->intPageBusManage(true);
        QCOMPARE(f.window->CenterPage(), page); // the same page, kept
        QVERIFY(page->isVisible());
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QVERIFY(qobject_cast<CStorePlanPage *>(page->CurrentPage()));
    }

    // Every page button clicked in turn, and every module of the business page opened: the main
    // window keeps the size it had (pages that need more room scroll inside it).
    void everyPageKeepsTheWindowSize()
    {
        RegisterAlarmPages();
        RegisterDeviceManagePages();
        RegisterEMapPages();
        RegisterBusinessPage();
        RegisterPlaybackPages();
        RegisterPersonnelPages();
        RegisterSystemPages();
        QVERIFY(f.setUp(QStringLiteral("admin")));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        const QSize size = f.window->size();

        for (int round = 0; round < 2; ++round) {
            for (int p = 0; p < 6; ++p) {
                QToolButton *button = f.window->PageButton(p);
                if (!button || !button->isVisible())
                    continue;
                QTest::mouseClick(button, Qt::LeftButton);
                QCoreApplication::processEvents();
                QVERIFY2(f.window->size() == size,
                         qPrintable(QStringLiteral("page %1: %2x%3, was %4x%5")
                                        .arg(p)
                                        .arg(f.window->width())
                                        .arg(f.window->height())
                                        .arg(size.width())
                                        .arg(size.height())));
                auto *business = qobject_cast<CBusManagePage *>(f.window->CenterPage());
                if (!business || !business->isVisible())
                    continue;
                for (int m = 0; m < business->ToolBox()->Count(); ++m) {
                    QTest::mouseClick(business->ToolBox()->Header(m), Qt::LeftButton);
                    QCoreApplication::processEvents();
                    QVERIFY2(f.window->size() == size,
                             qPrintable(QStringLiteral("business module %1: %2x%3")
                                            .arg(m)
                                            .arg(f.window->width())
                                            .arg(f.window->height())));
                }
            }
        }
    }
};

QTEST_MAIN(TestBusinessInMainWindow)
#include "tst_gui_business_mainwindow.moc"
