// The device management page in the main window: opened by the window's device button, the
// group tree beside the device list, a pressed group narrowing the list, and LAN search
// results relayed from the message thread.
#include "DeviceManageFixture.h"

#include "app/messages/DeviceConfigMessages.h"
#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/GroupManagerWidget.h"
#include "widgets/MyToolBox.h"

#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

class TestDeviceManagePage : public QObject
{
    Q_OBJECT
    DeviceManageFixture f;

private slots:
    void init()
    {
        RegisterDeviceManagePages();
        QVERIFY(f.setUp());
    }
    void cleanup() { f.tearDown(); }

    void theDeviceButtonOpensThePage()
    {
        const int north = f.AddGroup("North", 0);
        f.AddDevice(f.Device("South cam", "127.0.0.71", 34567, 0));
        f.AddDevice(f.Device("North cam", "127.0.0.72", 34567, north));
        f.window->resize(1010, 700);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.window->PageButton(3), Qt::LeftButton);

        auto *page = qobject_cast<CDeviceManagePage *>(f.window->CenterPage());
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(f.window->Page(PAGE_DEVICE_MANAGE), page);
        // Built with the group tree open, and the device list filled once.
        QCOMPARE(page->ToolBox()->CurrentIndex(), 0);
        QTableWidget *table = page->DeviceAddPage()->DeviceTable();
        QCOMPARE(table->rowCount(), 2);

        QTreeWidget *tree = page->GroupManager()->GroupTree();
        tree->expandAll();
        QTreeWidgetItem *northItem =
            tree->findItems("North", Qt::MatchExactly | Qt::MatchRecursive).value(0);
        QVERIFY(northItem);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(northItem).center());
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("North cam"));

        // The option column keeps the skin's side width.
        QCOMPARE(page->findChild<QWidget *>("option")->width(),
                 CGlobalContext::GetInstance()->GetPlaybackSideWidth());
    }

    void searchResultsAreRelayedToTheGuiThread()
    {
        f.window->intPageDevManage();
        auto *page = qobject_cast<CDeviceManagePage *>(f.window->Page(PAGE_DEVICE_MANAGE));
        QVERIFY(page);
        // The signal is emitted on the message thread; a slot of the page runs on the GUI thread.
        // (A signal spy would record on the emitting thread, beside this thread's reads.)
        QList<QList<QVariant>> relayed;
        QThread *receiver = nullptr;
        connect(page, &CDeviceManagePage::sig_searchResult, page,
                [&](int result, int count, int factory) {
                    receiver = QThread::currentThread();
                    relayed.append(QList<QVariant>{result, count, factory});
                });
        SearchResultEvent found;
        found.result = 0;
        found.librariesSearched = 0;
        found.factory = 3;
        MODEL_MESSAGE_HEAD event = found.Encode();
        CGlobalContext::GetInstance()->PostMessage(&event);
        QTRY_COMPARE(relayed.count(), 1);
        QCOMPARE(relayed.at(0), (QList<QVariant>{0, 0, 3}));
        QCOMPARE(receiver, QThread::currentThread());
    }
};

QTEST_MAIN(TestDeviceManagePage)
#include "tst_gui_devicemanagepage.moc"
