// A tool button that starts and stops a monitor task from the main window: pressed while no task
// runs it offers the user's tasks in a menu; the chosen one starts and checks the button; pressed
// while a task runs it stops the task.
#include "MainWindowFixture.h"
#include "MonitorSchemeSeed.h"

#include "mainwindow/TourPlanList.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/MyToolButton.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

class TestTourButtonGui : public QObject
{
    Q_OBJECT
    MainWindowFixture f;
    QStringList runnerLog;

    // Presses the button through the window's slot; while its menu is open, the given keys go to
    // the menu (the menu runs its own event loop). Returns the menu's action texts.
    QStringList Press(CMyToolButton &button, const QList<Qt::Key> &keys)
    {
        QStringList shown;
        QTimer::singleShot(0, this, [&] {
            QMenu *menu = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), 30000);
            for (QAction *action : menu->actions())
                shown << action->text();
            for (Qt::Key key : keys)
                QTest::keyClick(menu, key);
        });
        f.window->slot_TourTaskChanged(&button);
        return shown;
    }

private slots:
    void init()
    {
        runnerLog.clear();
        CTourPlanList::SetTaskRunner({[this] { runnerLog << QStringLiteral("stop"); },
                                      [this](XMLTask *task) {
                                          runnerLog << QStringLiteral("start ") +
                                                           QString::fromUtf8(task->GetName());
                                      },
                                      {},
                                      {}});
        QVERIFY(f.setUp());
    }

    void cleanup()
    {
        CTourPlanList::SetTaskRunner({});
        f.tearDown();
    }

    void chosenTaskStartsAndAPressStopsIt()
    {
        MonitorSchemeSeed seed(f.tree->path(QStringLiteral("User/admin")));
        seed.AddTask("Hall", 1);
        seed.AddTask("Gate", 4);
        QVERIFY(seed.Save());
        CMyToolButton button;
        button.setCheckable(true);

        const QStringList shown = Press(button, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
        QCOMPARE(shown, QStringList({QStringLiteral("Hall"), QStringLiteral("Gate")}));
        QCOMPARE(runnerLog, QStringList{QStringLiteral("start Gate")});
        QVERIFY(button.isChecked());
        CGlobalContext *context = CGlobalContext::GetInstance();
        QCOMPARE(context->m_nProjectRunning, 1);
        QCOMPARE(context->m_strProjectName, QByteArray("Gate"));
        // Each press makes its own menu and none is left behind on the button.
        QTRY_COMPARE(button.findChildren<QMenu *>().size(), 0);

        f.window->slot_TourTaskChanged(&button);
        QCOMPARE(runnerLog, QStringList({QStringLiteral("start Gate"), QStringLiteral("stop")}));
        QVERIFY(!button.isChecked());
        QCOMPARE(context->m_nProjectRunning, 0);
        QVERIFY(context->m_strProjectName.isEmpty());
    }

    void closingTheMenuStartsNothing()
    {
        MonitorSchemeSeed seed(f.tree->path(QStringLiteral("User/admin")));
        seed.AddTask("Hall", 1);
        QVERIFY(seed.Save());
        CMyToolButton button;
        button.setCheckable(true);
        QCOMPARE(Press(button, {Qt::Key_Escape}), QStringList{QStringLiteral("Hall")});
        QVERIFY(runnerLog.isEmpty());
        QVERIFY(!button.isChecked());
        QCOMPARE(CGlobalContext::GetInstance()->m_nProjectRunning, 0);
    }

    void noTasksNoMenu()
    {
        MonitorSchemeSeed seed(f.tree->path(QStringLiteral("User/admin")));
        QVERIFY(seed.Save());
        CMyToolButton button;
        button.setCheckable(true);
        f.window->slot_TourTaskChanged(&button); // returns at once: nothing to offer
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(runnerLog.isEmpty());
        f.window->slot_TourTaskChanged(nullptr);
        QVERIFY(runnerLog.isEmpty());
    }
};

QTEST_MAIN(TestTourButtonGui)
#include "tst_gui_tourbutton.moc"
