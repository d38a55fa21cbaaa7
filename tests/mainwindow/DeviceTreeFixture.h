#pragma once
// A program tree, the language table, the application context (skin icons) and a data store
// with the root group, for the device tree and the device list models. Groups and devices are
// added straight to the store. The test's thread.
#include "PageTree.h"
#include "TestDeviceStore.h"

#include "app/InitLanguage.h"

#include <QIcon>
#include <QStringList>

#include <cstring>
#include <memory>

struct DeviceTreeFixture : PageTree
{
    std::unique_ptr<TestDeviceStore> store;

    bool setUp()
    {
        if (!setUpTree())
            return false;
        CGlobalContext::GetInstance();
        store.reset(new TestDeviceStore);
        if (!store->Open())
            return false;
        // The root group of a user's device file is its own parent.
        ORG_INFO root;
        root.ID = root.OrgID = kRootId;
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        return CDataCenter::GetInstance()->AddGroup(&root) == kRootId;
    }

    void tearDown()
    {
        store.reset();
        CGlobalContext::ReleaseInstance();
        tree.reset();
    }

    static constexpr int kRootId = 900000;
    int Root() const { return kRootId; }

    int AddGroup(int parent, const char *name)
    {
        ORG_INFO group;
        group.OrgID = parent;
        qstrncpy(group.OrgName, name, sizeof group.OrgName);
        return CDataCenter::GetInstance()->AddGroup(&group);
    }

    // devType 2 or 3: a camera; 4: a decoder; anything else a recorder.
    long AddDevice(int group, const char *name, int devType = 0, int fac = 0, int channels = 4,
                   int alarmIn = 0, int alarmOut = 0, int loginType = LOGIN_TYPE_IP, int talk = 0)
    {
        static int port = 7000;
        DEVICE_INFO d = TestDeviceStore::Record(group, "127.0.0.1", port++, fac, loginType);
        qstrncpy(d.DevName, name, sizeof d.DevName);
        d.DevType = devType;
        d.TotalChannel = channels;
        d.AlarmChannel = alarmIn;
        d.AlarmOutChannel = alarmOut;
        d.TalkChannel = talk;
        return store->Add(d);
    }

    static void SetNames(long device, const QStringList &names)
    {
        CHANNEL_NAME_TABLE table;
        std::memset(&table, 0, sizeof table);
        for (int i = 0; i < names.size() && i < 32; ++i) {
            table.entries[i].channel = i;
            qstrncpy(table.entries[i].name, names.at(i).toUtf8().constData(),
                     sizeof table.entries[i].name);
        }
        CDataCenter::GetInstance()->SetChannelNameTable(device, &table);
    }

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
    }
    static qint64 Icon(int kind, int state)
    {
        return CGlobalContext::GetInstance()->GetIcon(kind, state)->cacheKey();
    }
};
