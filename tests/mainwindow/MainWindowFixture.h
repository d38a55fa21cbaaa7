#pragma once
// A main window on a copy of the program tree, logged in as a chosen user, without device
// logic (no hub) and without the backup program, for tests of the window itself.
#include "BuiltLanguage.h"
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "mainwindow/MainWidget.h"
#include "store/DataCenter.h"

#include <QDir>

#include <memory>

struct MainWindowFixture
{
    std::unique_ptr<TempProgramTree> tree;
    std::unique_ptr<CMainWidget> window;

    // power: the user's rights mask (ignored for the administrator).
    bool setUp(const QString &user = QStringLiteral("admin"), int power = 0, bool cpuWidget = false)
    {
        tree.reset(new TempProgramTree);
        if (!tree->isValid())
            return false;
        if (!ReadBuiltLanguage())
            return false;
        if (user != QLatin1String("admin") && !QDir().mkpath(tree->path("User/" + user)))
            return false;
        CDataCenter *store = CDataCenter::GetInstance();
        if (!store->SetCurrentUser(user))
            return false;
        store->LoadAll();
        store->GetUserInfo()->UserPower = power;
        MainWidgetOptions options;
        options.createHub = [] { return nullptr; };
        options.startBackup = false;
        options.cpuWidget = cpuWidget;
        window.reset(new CMainWidget(nullptr, options));
        return true;
    }

    void tearDown()
    {
        window.reset();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
        tree.reset();
    }
};
