// The user page in the real main window: its button is the administrator's only, the page is
// made once on first use, the permitted-device tree follows the window's device signals, and the
// alarm list's log search follows the users the page adds and deletes.
#include "MainWindowFixture.h"
#include "UsersFixture.h"

#include "PromptRecorder.h"

#include "alarm/AlarmRegistration.h"
#include "mainwindow/MainWidget.h"
#include "sysmgmt/PersonnelManagePage.h"
#include "sysmgmt/PersonnelRegistration.h"
#include "sysmgmt/UserDeviceModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestUsersGuiMainWindow : public QObject
{
    Q_OBJECT

    UsersFixture f;
    std::unique_ptr<CMainWidget> window;

    void openWindow(const QString &user, int power)
    {
        QVERIFY(f.setUp(user));
        CDataCenter::GetInstance()->GetUserInfo()->UserPower = power;
        window = MainWindowFixture::bareWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void initTestCase()
    {
        RegisterPersonnelPages();
        RegisterAlarmPages();
    }
    void cleanup()
    {
        window.reset();
        f.tearDown();
    }

    void buttonForTheAdministratorOnly_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("power");
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << "admin" << 0 << true;
        QTest::newRow("operator with every right") << "op" << 0xFF << false;
    }
    void buttonForTheAdministratorOnly()
    {
        QFETCH(QString, user);
        QFETCH(int, power);
        QFETCH(bool, shown);
        openWindow(user, power);
        QToolButton *button = window->PageButton(2);
        QCOMPARE(button->isVisible(), shown);
        // Reached by number too, the page stays closed to anyone else.
        window->slot_ChangePage(2);
        QCOMPARE(window->Page(PAGE_PERSONNEL_MANAGE) != nullptr, shown);
    }

    void pageMadeOnceAndTreeFollowsTheWindow()
    {
        openWindow(QStringLiteral("admin"), 0);
        const long gate = f.AddDevice(f.kRoot, "Gate");
        QTest::mouseClick(window->PageButton(2), Qt::LeftButton);
        auto *page = qobject_cast<CPersonnelManagePage *>(window->Page(PAGE_PERSONNEL_MANAGE));
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(window->CenterPage(), page);
        QCOMPARE(page->Cards().size(), 1);
        QTest::mouseClick(window->PageButton(0), Qt::LeftButton);
        QVERIFY(!page->isVisible());
        QTest::mouseClick(window->PageButton(2), Qt::LeftButton);
        QCOMPARE(window->Page(PAGE_PERSONNEL_MANAGE), page);
        QVERIFY(page->isVisible());

        CUserDeviceModel *model = CUserDeviceModel::GetInstance();
        QCOMPARE(UsersFixture::Dump(*model), QStringLiteral("Root{Gate}"));
        DEVICE_INFO cam;
        cam.OrgID = f.kRoot;
        cam.Port = 7999;
        qstrncpy(cam.DevName, "Cam", sizeof cam.DevName);
        qstrncpy(cam.Adress, "127.0.0.1", sizeof cam.Adress);
        QCOMPARE(window->Devices().AddDevice(cam), 0);
        QCOMPARE(UsersFixture::Dump(*model), QStringLiteral("Root{Gate,Cam}"));
        DEVICE_INFO gateRecord;
        QVERIFY(CDataCenter::GetInstance()->CopyDeviceInfo(gate, &gateRecord));
        window->Devices().DeleteDevice(gateRecord);
        QCOMPARE(UsersFixture::Dump(*model), QStringLiteral("Root{Cam}"));

        // The tree goes with the window.
        window.reset();
        QVERIFY(!CUserDeviceModel::HasInstance());
    }

    // The user page cannot name the alarm list: a user added or deleted on it reaches the
    // list's log search through the main window's page links.
    void alarmListFollowsTheUsers()
    {
        openWindow(QStringLiteral("admin"), 0);
        QWidget *alarmList = window->Page(PAGE_ALARM_LIST);
        QVERIFY(alarmList);
        auto *users = alarmList->findChild<QComboBox *>(QStringLiteral("m_cmbUser"));
        QVERIFY(users);
        QCOMPARE(users->findText(QStringLiteral("Guard")), -1);

        PromptRecorder prompts(1);
        QTest::mouseClick(window->PageButton(2), Qt::LeftButton);
        auto *page = qobject_cast<CPersonnelManagePage *>(window->Page(PAGE_PERSONNEL_MANAGE));
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("m_btnAdd")),
                          Qt::LeftButton);
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("m_editUserName")), "Guard");
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("m_edPassword")), "s3cretPw");
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("m_edPasswordCheck")),
                         "s3cretPw");
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("m_btnOk")),
                          Qt::LeftButton);
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(page->Cards().size(), 2);
        QVERIFY(users->findText(QStringLiteral("Guard")) >= 0);

        CUserInfoWidget *guard = nullptr;
        for (CUserInfoWidget *card : page->Cards())
            if (QString::fromUtf8(card->UserInfo().UserName) == QLatin1String("Guard"))
                guard = card;
        QVERIFY(guard);
        page->CardList()->ensureWidgetVisible(guard);
        QTest::mouseClick(guard->findChild<QWidget *>(QStringLiteral("m_baseInfoWidget")),
                          Qt::LeftButton, {}, QPoint(200, 10));
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("m_btnDelete")),
                          Qt::LeftButton);
        QCOMPARE(prompts.count(), 1); // the question, answered OK
        QCOMPARE(page->Cards().size(), 1);
        QCOMPARE(users->findText(QStringLiteral("Guard")), -1);
    }
};

QTEST_MAIN(TestUsersGuiMainWindow)
#include "tst_users_gui_mainwindow.moc"
