// The administrator adds an operator through the user page of the real main window, logs out,
// and the operator logs in: the live view's tree holds only the devices the administrator
// ticked, the pages the operator has no right to have no button, and the typed password is
// nowhere in the operator's files.
#include "MainWindowFixture.h"
#include "UsersFixture.h"

#include "PromptRecorder.h"

#include "app/UserPassword.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/MainWidget.h"
#include "widgets/MyFilterTreeView.h"
#include "mainwindow/RTMonitorOption.h"
#include "sysmgmt/PersonnelManagePage.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "widgets/PictureButton.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
struct OptionDelegate : QStyledItemDelegate
{
    using QStyledItemDelegate::initStyleOption;
};

// Clicks the check box of a tree row.
void ClickCheckBox(QTreeView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.widget = view;
    OptionDelegate().initStyleOption(&option, index);
    const QRect check =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, check.center());
}

template <class T> T *Child(QWidget *parent, const char *name)
{
    T *widget = parent->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// The bit of the playback right in a user's rights mask.
constexpr int kPlaybackBit = 1;
constexpr int kMonitorPlanBit = 0;
} // namespace

class TestUsersGuiE2eOperator : public QObject
{
    Q_OBJECT

    UsersFixture f;
    std::unique_ptr<CMainWidget> window;

    void openWindow()
    {
        window = MainWindowFixture::bareWindow();
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // What a logout does before the program starts again: the window closes (saving the
    // device file) and the store and context go; the program tree stays.
    void logOut()
    {
        window->close();
        window.reset();
        CUserDeviceModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
    }

    static QString LiveTree(CMainWidget *w)
    {
        CRTMonitorOption *panel = w->SidePanel();
        return panel && panel->DeviceTree()
                   ? UsersFixture::Dump(*panel->DeviceTree()->View()->model())
                   : QString();
    }

private slots:
    void initTestCase() { RegisterPersonnelPages(); }
    void cleanup()
    {
        window.reset();
        f.tearDown();
    }

    void operatorSeesOnlyWhatTheAdministratorGave()
    {
        QVERIFY(f.setUp());
        const int yard = f.AddGroup(f.kRoot, "Yard");
        const long gate = f.AddDevice(f.kRoot, "Gate");
        const long cam1 = f.AddDevice(yard, "Cam1");
        const long cam2 = f.AddDevice(yard, "Cam2");
        QVERIFY(gate > 0 && cam1 > 0 && cam2 > 0);
        openWindow();
        // Not logged in to any device, the administrator's tree still shows all three.
        QTRY_COMPARE(LiveTree(window.get()), QStringLiteral("Root{Gate,Yard{Cam1,Cam2}}"));

        PromptRecorder prompts(1);
        QToolButton *userButton = window->PageButton(2);
        QVERIFY(userButton->isVisible());
        QTest::mouseClick(userButton, Qt::LeftButton);
        auto *page = qobject_cast<CPersonnelManagePage *>(window->Page(PAGE_PERSONNEL_MANAGE));
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QTest::mouseClick(Child<QToolButton>(page, "m_btnAdd"), Qt::LeftButton);
        QTRY_VERIFY(Child<QWidget>(page, "m_editWidget")->isVisible());
        QTest::keyClicks(Child<QLineEdit>(page, "m_editUserName"), "Guard");
        QTest::keyClicks(Child<QLineEdit>(page, "m_edPassword"), "s3cretPw");
        QTest::keyClicks(Child<QLineEdit>(page, "m_edPasswordCheck"), "s3cretPw");
        const QList<CPictureButton *> rights = page->RightsButtons();
        QTest::mouseClick(rights.at(kMonitorPlanBit), Qt::LeftButton);
        QVERIFY(rights.at(kMonitorPlanBit)->isChecked());
        QVERIFY(!rights.at(kPlaybackBit)->isChecked());
        QTreeView *devices = Child<QTreeView>(page, "m_deviceTree");
        CUserDeviceModel *model = CUserDeviceModel::GetInstance();
        ClickCheckBox(devices, model->FindDeviceItem(gate, 0)->index());
        ClickCheckBox(devices, model->FindDeviceItem(cam2, yard)->index());
        QCOMPARE(UsersFixture::Dump(*devices->model()),
                 QStringLiteral("Root{Gate*,Yard{Cam1,Cam2*}}"));
        QTest::mouseClick(Child<QToolButton>(page, "m_btnOk"), Qt::LeftButton);
        QCOMPARE(prompts.count(), 0);
        QTRY_VERIFY(!Child<QWidget>(page, "m_editWidget")->isVisible());
        QCOMPARE(page->Cards().size(), 2);

        logOut();

        // The password is kept as a hash: the typed text is in none of the operator's files.
        const QString folder = f.userFolder(QStringLiteral("Guard"));
        XMLUserInfo stored;
        QCOMPARE(stored.LoadFile((folder + "/userinfo.xml").toUtf8().constData()), 0);
        QVERIFY(IsUserPasswordHash(stored.UserPassword));
        QCOMPARE(CheckUserPassword(stored.UserPassword, QStringLiteral("s3cretPw")),
                 UserPasswordRight);
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("s3cretPw"), qPrintable(file.fileName()));
            ++read;
        }
        QVERIFY(read >= 2);

        // The operator logs in as the login dialog does.
        CGlobalContext::GetInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser(QStringLiteral("Guard")));
        store->LoadAll();
        QVERIFY(!store->IsAdmin());
        openWindow();
        QTRY_COMPARE(LiveTree(window.get()), QStringLiteral("Root{Gate,Yard{Cam2}}"));
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        QVERIFY(tree->DeviceItem(gate) && tree->DeviceItem(cam2));
        QVERIFY(!tree->DeviceItem(cam1));
        QVERIFY(!window->PageButton(1)->isVisible());
        QVERIFY(!window->PageButton(2)->isVisible());
        QVERIFY(window->PageButton(0)->isVisible());
        // The right given (monitor plans) opens the business page.
        QVERIFY(window->PageButton(4)->isVisible());
        // Reached by number, the user page stays closed.
        window->slot_ChangePage(2);
        QVERIFY(!window->Page(PAGE_PERSONNEL_MANAGE));
    }
};

QTEST_MAIN(TestUsersGuiE2eOperator)
#include "tst_users_gui_e2e_operator.moc"
