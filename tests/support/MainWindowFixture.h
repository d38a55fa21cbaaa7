#pragma once
// A main window on a copy of the program tree, logged in as a chosen user, without device
// logic (no hub) and without the backup program, for tests of the window itself.
#include "PageTree.h"

#include "mainwindow/MainWidget.h"

#include <memory>

struct MainWindowFixture : PageTree
{
    std::unique_ptr<CMainWidget> window;

    // power: the user's rights mask (ignored for the administrator).
    bool setUp(const QString &user = QStringLiteral("admin"), int power = 0, bool cpuWidget = false)
    {
        if (!setUpTree() || !logIn(user))
            return false;
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = power;
        window = bareWindow(cpuWidget);
        return true;
    }

    // The window alone, on the store as it stands (a user logged in): no hub, no backup program.
    static std::unique_ptr<CMainWidget> bareWindow(bool cpuWidget = false)
    {
        MainWidgetOptions options;
        options.createHub = [] { return nullptr; };
        options.startBackup = false;
        options.cpuWidget = cpuWidget;
        return std::make_unique<CMainWidget>(nullptr, options);
    }

    void tearDown()
    {
        window.reset();
        tearDownTree();
    }
};
