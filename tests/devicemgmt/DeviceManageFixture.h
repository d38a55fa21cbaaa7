#pragma once
// A logged-in main window (no device logic) with a store that tests seed with groups, devices
// and device-SDK factories, and helpers to read what the pages show and post.
#include "MainWindowFixture.h"

#include "app/GlobalContext.h"
#include "app/ModelMessage.h"
#include "app/messages/AlarmMessages.h"
#include "store/DataCenter.h"

#include <QComboBox>
#include <QStringList>
#include <QTest>

struct DeviceManageFixture : MainWindowFixture
{
    CDataCenter *Store() const { return CDataCenter::GetInstance(); }

    // A group below parent; its id.
    int AddGroup(const char *name, int parent)
    {
        ORG_INFO group;
        group.OrgID = parent;
        qstrncpy(group.OrgName, name, sizeof(group.OrgName));
        return Store()->AddGroup(&group);
    }

    static DEVICE_INFO Device(const char *name, const char *address, int port, int group,
                              int factory = 0, int type = 1, int loginType = LOGIN_TYPE_IP)
    {
        DEVICE_INFO d;
        qstrncpy(d.DevName, name, sizeof(d.DevName));
        qstrncpy(d.Adress, address, sizeof(d.Adress));
        qstrncpy(d.UserName, "admin", sizeof(d.UserName));
        qstrncpy(d.PassWord, "secret", sizeof(d.PassWord));
        d.Port = port;
        d.OrgID = group;
        d.DevFac = factory;
        d.DevType = type;
        d.bIp = loginType;
        return d;
    }

    long AddDevice(DEVICE_INFO d) { return Store()->AddDevice(&d); }

    void AddFactory(int code, const char *model)
    {
        SDK_FAC_INFO info;
        info.Available = 1;
        info.fac = code;
        qstrncpy(info.Info, model, sizeof(info.Info));
        Store()->SetSdkFactory(code, info);
    }

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
    }

    // The texts of the operation-log lines waiting in the GUI inbox (taken out).
    static QStringList TakeLogLines()
    {
        QStringList lines;
        MODEL_MESSAGE_HEAD m;
        while (CGlobalContext::GetInstance()->TakeFirstMessage(&m) == 0) {
            if (m.command != EVT_NOTICE)
                continue;
            const NoticeEvent notice = NoticeEvent::Decode(m);
            if (notice.IsSystemInfo())
                lines << notice.text;
        }
        return lines;
    }

    // Picks a combo entry the way an operator does, with the keyboard.
    static void PickEntry(QComboBox *combo, int index)
    {
        combo->setFocus();
        if (index > 0) {
            combo->setCurrentIndex(index - 1);
            QTest::keyClick(combo, Qt::Key_Down);
        } else {
            combo->setCurrentIndex(1);
            QTest::keyClick(combo, Qt::Key_Up);
        }
    }
};
