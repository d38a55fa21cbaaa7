#pragma once
// A logged-in user on a temporary copy of the program tree, with the shipped English texts and
// the application context, for the user cards, the permitted-device model and the user
// management page. Groups, devices and users are added straight to the store and the tree.
#include "PageTree.h"

#include "app/InitLanguage.h"
#include "store/XMLDeviceInfo.h"
#include "sysmgmt/UserDeviceModel.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

struct UsersFixture : PageTree
{
    // The administrator, or another user whose folder the tree gets first.
    bool setUp(const QString &user = QStringLiteral("admin"))
    {
        if (!setUpTree() || !QFileInfo::exists(tree->path("User/admin/userinfo.xml")))
            return false;
        CGlobalContext::GetInstance();
        if (user != QLatin1String("admin") && !writeUser(user, 0, 0))
            return false;
        return logIn(user, false);
    }

    void tearDown()
    {
        CUserDeviceModel::ReleaseInstance();
        tearDownTree();
    }

    static CDataCenter *Store() { return CDataCenter::GetInstance(); }
    // The root group of the shipped administrator's device file.
    static constexpr int kRoot = 0;

    static int AddGroup(int parent, const char *name)
    {
        ORG_INFO group;
        group.OrgID = parent;
        qstrncpy(group.OrgName, name, sizeof group.OrgName);
        return Store()->AddGroup(&group);
    }

    static long AddDevice(int group, const char *name, int port = 0,
                          const char *address = "127.0.0.1")
    {
        static int nextPort = 7100;
        DEVICE_INFO d;
        d.OrgID = group;
        d.Port = port ? port : nextPort++;
        qstrncpy(d.DevName, name, sizeof d.DevName);
        qstrncpy(d.Adress, address, sizeof d.Adress);
        qstrncpy(d.UserName, "admin", sizeof d.UserName);
        return Store()->AddDevice(&d);
    }

    QString userFolder(const QString &name) const { return tree->path("User/" + name); }

    // A user's folder with userinfo.xml and data.xml (device ids), and, with id, its entry in
    // the store's user list (saved to the administrator's userlist.xml).
    bool writeUser(const QString &name, int type, int power, const QList<long> &devices = {},
                   const QByteArray &password = QByteArray(), bool listed = true) const
    {
        if (!QDir().mkpath(userFolder(name)))
            return false;
        XMLUserInfo user;
        user.SetUserName(name.toUtf8().constData());
        user.SetUserPassword(password.constData());
        user.UserType = type;
        user.UserPower = power;
        if (listed && CDataCenter::GetInstance()->GetUserList()) {
            USER_LIST_ITEM item;
            qstrncpy(item.UserName, name.toUtf8().constData(), sizeof item.UserName);
            const int id = Store()->GetUserList()->AddUser(item);
            if (id < 0)
                return false;
            user.UserID = uint32_t(id);
            Store()->SaveUserList();
        }
        if (user.SaveFile((userFolder(name) + "/userinfo.xml").toUtf8().constData()) != 0)
            return false;
        XMLDeviceInfo file;
        file.LoadFile((userFolder(name) + "/data.xml").toUtf8().constData());
        file.Clear();
        for (long id : devices) {
            DEVICE_INFO d;
            d.ID = id;
            file.AddDevice(&d);
        }
        return file.SaveFile() == 0;
    }

    // The device ids a user's data.xml lists, in file order.
    QList<long> fileDevices(const QString &name) const
    {
        XMLDeviceInfo file;
        QList<long> ids;
        if (file.LoadFile((userFolder(name) + "/data.xml").toUtf8().constData()) != 0)
            return ids;
        DEVICE_INFO d;
        for (int r = file.GetFirstDevice(&d); r == 0; r = file.GetNextDevice(&d))
            ids.append(d.ID);
        return ids;
    }

    // "text{child,child}" of every row below parent; a ticked item is marked with "*".
    static QString Dump(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
    {
        QStringList rows;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            QString row = index.data().toString();
            if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                row += QLatin1Char('*');
            if (model.rowCount(index) > 0)
                row += QLatin1Char('{') + Dump(model, index) + QLatin1Char('}');
            rows << row;
        }
        return rows.join(QLatin1Char(','));
    }

    static QString Tr(const char *key)
    {
        return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
    }

    // A file's bytes; empty when it cannot be read.
    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
