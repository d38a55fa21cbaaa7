#pragma once
// The ground the page fixtures share: a fresh copy of the program tree with the built language
// table read and, for pages that need one, a user logged in with the store loaded as at a login.
// A page fixture derives from it and adds what its page needs. The test's thread.
#include "BuiltLanguage.h"
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "store/DataCenter.h"

#include <QDir>

#include <memory>

struct PageTree
{
    std::unique_ptr<TempProgramTree> tree;

    // A fresh tree, and the language table read.
    bool setUpTree()
    {
        tree.reset(new TempProgramTree);
        return tree->isValid() && ReadBuiltLanguage();
    }

    // The store of user loaded: the administrator's, or another user's, whose folder is made
    // first unless the fixture has written one already.
    bool logIn(const QString &user, bool makeFolder = true)
    {
        if (makeFolder && user != QLatin1String("admin") &&
            !QDir().mkpath(tree->path("User/" + user)))
            return false;
        CDataCenter *store = CDataCenter::GetInstance();
        if (!store->SetCurrentUser(user))
            return false;
        store->LoadAll();
        return true;
    }

    // The store, the application context, then the tree.
    void tearDownTree()
    {
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
        tree.reset();
    }
};
