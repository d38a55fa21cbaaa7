// The user management page with its cards, and its edit panel on a normal user, on a program
// tree of their own (the built tree's user files stay untouched).
#include "GalleryDemo.h"
#include "GalleryRegistry.h"

#include "app/UserPassword.h"
#include "store/DataCenter.h"
#include "store/XMLDeviceInfo.h"
#include "sysmgmt/PersonnelManagePage.h"
#include "sysmgmt/UserDeviceModel.h"
#include "sysmgmt/UserInfoWidget.h"

#include <QDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// Builds a small installation with groups, devices and two users in a demo folder, then drives the
// user management page over it with simulated clicks. DemoUsers fills the data centre and writes
// each user's files, and its destructor drops the singletons again, so a scene does not leak into
// the next page. Both pages create the scene before the page widget; locals are destroyed in
// reverse order, so the widget is gone before the singletons are released. ClickCard then selects
// the user whose details are photographed.
struct DemoUsers
{
    // As a member it is ready before the constructor body runs and is destroyed after the
    // destructor body, so the singletons are released while the folder still exists.
    GalleryDemoFolder folder;
    long devices[4] = {};

    DemoUsers()
    {
        // Instances left by an earlier page are dropped first, so GetInstance below starts with a
        // fresh store.
        CUserDeviceModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"));
        store->LoadAll();
        const int lobby = AddGroup("Lobby", 0);
        const int yard = AddGroup("Yard", 0);
        // Passing yard as the parent nests this group one level down; the two groups above use 0
        // as their parent.
        const int gate = AddGroup("Gate house", yard);
        devices[0] = AddGalleryDevice("Lobby NVR", 34567, 0, 0, lobby);
        devices[1] = AddGalleryDevice("Yard camera", 34568, 0, 0, yard);
        devices[2] = AddGalleryDevice("Gate camera", 34569, 0, 0, gate);
        devices[3] = AddGalleryDevice("", 34570, 0, 0, gate);
        // The guard gets one device in Lobby and one in the nested Gate house, so the assigned
        // devices span two branches. The power 0x43 sets bits 0, 1 and 6, while 0x01 below sets
        // bit 0 alone.
        AddUser("guard", 0x43, {devices[0], devices[2]}, "0171-5550101");
        AddUser("night", 0x01, {devices[1]}, "");
    }
    ~DemoUsers()
    {
        CUserDeviceModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
    }

    static int AddGroup(const char *name, int parent)
    {
        ORG_INFO group;
        group.OrgID = parent;
        qstrncpy(group.OrgName, name, sizeof group.OrgName);
        return CDataCenter::GetInstance()->AddGroup(&group);
    }
    void AddUser(const char *name, int power, const QList<long> &ids, const char *phone)
    {
        CDataCenter *store = CDataCenter::GetInstance();
        USER_LIST_ITEM item;
        qstrncpy(item.UserName, name, sizeof item.UserName);
        // The list entry is made first because its id goes into the user's own file below.
        const int id = store->GetUserList()->AddUser(item);
        store->SaveUserList();
        const QString folder = this->folder.FilePath(QStringLiteral("User/") + QLatin1String(name));
        // The folder must exist before the two files are saved into it; mkpath also creates
        // missing parents.
        QDir().mkpath(folder);
        XMLUserInfo user;
        user.UserID = uint32_t(id);
        user.SetUserName(name);
        user.SetUserPhone(phone);
        user.SetUserPassword(HashUserPassword(QStringLiteral("demo")).constData());
        user.UserPower = power;
        user.SaveFile((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData());
        XMLDeviceInfo file;
        // SaveFile below takes no path, so this call is what ties the object to the user's
        // data.xml. Clear then drops anything loaded, leaving just the devices in ids.
        file.LoadFile((folder + QStringLiteral("/data.xml")).toUtf8().constData());
        file.Clear();
        for (long device : ids) {
            DEVICE_INFO d;
            // Only the id is filled in, which refers to a device already in the main store.
            d.ID = device;
            file.AddDevice(&d);
        }
        file.SaveFile();
    }
};

void ClickCard(CPersonnelManagePage &page, const QString &name)
{
    // A name that matches no card results in no click, and the page stays as it was.
    for (CUserInfoWidget *card : page.Cards()) {
        if (QString::fromUtf8(card->UserInfo().UserName) == name)
            QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("m_baseInfoWidget")),
                              Qt::LeftButton, {}, QPoint(200, 10));
    }
}

void UsersPage(GalleryCamera &camera)
{
    DemoUsers demo;
    CPersonnelManagePage page;
    page.resize(1100, 650);
    page.show();
    ClickCard(page, QStringLiteral("guard"));
    // Comes after the click because expandAll opens only the nodes the tree holds at that moment.
    page.findChild<QTreeView *>(QStringLiteral("m_deviceTree"))->expandAll();
    camera.Shoot(&page);
}

void UserEditor(GalleryCamera &camera)
{
    DemoUsers demo;
    CPersonnelManagePage page;
    page.resize(1100, 650);
    page.show();
    ClickCard(page, QStringLiteral("guard"));
    QTest::mouseClick(page.findChild<QToolButton *>(QStringLiteral("m_btnEdit")), Qt::LeftButton);
    page.findChild<QTreeView *>(QStringLiteral("m_deviceTree"))->expandAll();
    camera.Shoot(&page);
    // Leaves the guard's edit before Add is clicked, so the second picture starts from a closed
    // editor.
    QTest::mouseClick(page.findChild<QToolButton *>(QStringLiteral("m_btnCancel")), Qt::LeftButton);
    QTest::mouseClick(page.findChild<QToolButton *>(QStringLiteral("m_btnAdd")), Qt::LeftButton);
    camera.Shoot(&page, QStringLiteral("new"));
}

GalleryRegistration g_usersPage("users-page", UsersPage);
GalleryRegistration g_userEditor("user-editor", UserEditor);
} // namespace
