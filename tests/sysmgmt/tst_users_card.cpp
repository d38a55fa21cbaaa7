// The user card on a temporary program tree: the texts it shows, its device table, and the
// files it writes (only inside the user's own folder, owner-only).
#include "UsersFixture.h"

#include "app/UserPassword.h"
#include "store/UserNames.h"
#include "sysmgmt/UserInfoWidget.h"

#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

namespace {
QString Label(const CUserInfoWidget &card, const char *name)
{
    const QLabel *label = card.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

QStringList Rows(const CUserInfoWidget &card)
{
    const QTableWidget *table = card.findChild<QTableWidget *>(QStringLiteral("m_tableDevice"));
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
} // namespace

class TestUsersCard : public QObject
{
    Q_OBJECT

    UsersFixture f;

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void rightsText_data()
    {
        QTest::addColumn<int>("power");
        QTest::addColumn<QStringList>("keys"); // separators as they are put between names
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("monitor, playback, devices")
            << 0x13
            << QStringList{"User.MonitorPlan", " ", "User.Playback", ",", "User.Device Manage"};
        QTest::newRow("playback alone begins with a blank")
            << 0x02 << QStringList{" ", "User.Playback"};
        QTest::newRow("decoders and e-map")
            << 0xA0 << QStringList{" ", "User.Decode Manage", " ", "User.E-map"};
        QTest::newRow("bits above the eight are not shown")
            << 0x141 << QStringList{"User.MonitorPlan", " ", "User.Alarm Link"};
    }
    void rightsText()
    {
        QFETCH(int, power);
        QFETCH(QStringList, keys);
        QString expected;
        for (const QString &key : keys)
            expected += key.size() == 1 ? key : UsersFixture::Tr(key.toLatin1().constData());
        CUserInfoWidget card;
        card.UserInfo().UserPower = power;
        card.UpdateCard();
        QCOMPARE(Label(card, "m_lbPower"), expected);
    }

    void header_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typeKey");
        QTest::newRow("normal user") << 0 << "User.Normal user";
        QTest::newRow("system manager") << 1 << "User.System manager";
        QTest::newRow("other type") << 2 << "";
    }
    void header()
    {
        QFETCH(int, type);
        QFETCH(QString, typeKey);
        CUserInfoWidget card;
        card.UserInfo().SetUserName("Ünal");
        card.UserInfo().SetUserPhone("0171-55");
        card.UserInfo().UserType = type;
        card.UpdateCard();
        QCOMPARE(Label(card, "m_lbUserName"), QStringLiteral("Ünal"));
        QCOMPARE(Label(card, "m_lbPhone"), QStringLiteral("0171-55"));
        QCOMPARE(Label(card, "m_lbNameType"),
                 typeKey.isEmpty() ? QString() : UsersFixture::Tr(typeKey.toLatin1().constData()));
        QCOMPARE(Label(card, "m_lbUserName1"), UsersFixture::Tr("User.UserName"));
    }

    void deviceTable()
    {
        const long gate = f.AddDevice(f.kRoot, "Gate", 8001);
        const long blank = f.AddDevice(f.kRoot, "", 8002, "127.0.0.9");
        QVERIFY(f.writeUser("op", 0, 0, {blank, gate, 999999}));
        CUserInfoWidget card;
        card.LoadDeviceFile(f.userFolder("op") + "/data.xml");
        // Unknown ids are left out; a device without a name shows its address.
        QCOMPARE(Rows(card), (QStringList{QString("%1|127.0.0.9|127.0.0.9|8002").arg(blank),
                                          QString("%1|Gate|127.0.0.1|8001").arg(gate)}));

        // Ticking a listed device adds no second row; unticking a device that is not in the
        // table still drops its entry from the record.
        card.slot_SingleDevice(gate, false);
        QCOMPARE(Rows(card).size(), 2);
        USER_DEVICE entry;
        entry.ID = 424242;
        qstrncpy(entry.DeviceIP, "127.0.0.5", sizeof entry.DeviceIP);
        QCOMPARE(card.UserInfo().AddDevice(entry), 0);
        card.slot_SingleDevice(424242, true);
        QCOMPARE(card.UserInfo().DeviceCount(), 0);
        QCOMPARE(Rows(card).size(), 2);
        card.slot_SingleDevice(gate, true);
        QCOMPARE(card.DeviceIds(), QList<long>{blank});
        card.slot_SingleDevice(31337, false);
        QCOMPARE(card.DeviceIds(), QList<long>{blank});

        // Saving drops the unknown id and keeps the table's order by id.
        card.slot_SingleDevice(gate, false);
        QCOMPARE(card.SaveDeviceFile(false), 0);
        QCOMPARE(f.fileDevices("op"), (QList<long>{qMin(gate, blank), qMax(gate, blank)}));
    }

    void namesThatLeaveTheUserFolder_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("dot") << QByteArray(".");
        QTest::newRow("dot dot") << QByteArray("..");
        QTest::newRow("separator") << QByteArray("a/b");
        QTest::newRow("up and over") << QByteArray("../outside");
        QTest::newRow("backslash") << QByteArray("a\\b");
    }
    void namesThatLeaveTheUserFolder()
    {
        QFETCH(QByteArray, name);
        const QStringList before =
            QDir(f.tree->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList usersBefore =
            QDir(f.tree->userDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        CUserInfoWidget card;
        card.UserInfo().SetUserName(name.constData());
        card.UserInfo().UserType = 1;
        QCOMPARE(card.SaveUserInfo(true), -1);
        QCOMPARE(card.SaveDeviceFile(true), -1);
        QCOMPARE(QDir(f.tree->root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir(f.tree->userDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 usersBefore);
        QVERIFY(!QFileInfo::exists(f.tree->userDir() + "/userinfo.xml"));
    }

    void savesOwnerOnly()
    {
        const long gate = f.AddDevice(f.kRoot, "Gate");
        CUserInfoWidget card;
        card.UserInfo().SetUserName("newbie");
        card.UserInfo().UserPower = 0x42;
        card.slot_SingleDevice(gate, false);
        QCOMPARE(card.SaveUserInfo(), 0);
        QCOMPARE(card.SaveDeviceFile(true), 0);
        const QString folder = f.userFolder("newbie");
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(folder + "/userinfo.xml").permissions() & 0x0077,
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(folder + "/data.xml").permissions() & 0x0077,
                 QFileDevice::Permissions());
        XMLUserInfo stored;
        QCOMPARE(stored.LoadFile((folder + "/userinfo.xml").toUtf8().constData()), 0);
        QCOMPARE(stored.UserPower, 0x42);
        QCOMPARE(f.fileDevices("newbie"), QList<long>{gate});
    }

    // A system manager's record holds a one-way hash: it never becomes the remembered login.
    // A changed password makes a remembered login of that account forget itself.
    void systemManagerAndRememberedLogin_data()
    {
        QTest::addColumn<QString>("rememberedUser");
        QTest::addColumn<bool>("passwordChanged");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("own login, new password") << "Admin" << true << true;
        QTest::newRow("own login, password kept") << "admin" << false << false;
        QTest::newRow("someone else's login") << "op" << true << false;
    }
    void systemManagerAndRememberedLogin()
    {
        QFETCH(QString, rememberedUser);
        QFETCH(bool, passwordChanged);
        QFETCH(bool, forgotten);
        const QString ini = f.tree->path("User/Config.ini");
        {
            QSettings global(ini, QSettings::IniFormat);
            global.setValue("Login/User", rememberedUser);
            global.setValue("Login/RemeberPW", true);
            global.setValue("Login/PW", "0011AABB");
        }
        QFile before(ini);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray previous = before.readAll();
        CUserInfoWidget card;
        QCOMPARE(
            card.UserInfo().LoadFile(f.tree->path("User/admin/userinfo.xml").toUtf8().constData()),
            0);
        const QByteArray hash = HashUserPassword("s3cret");
        card.UserInfo().SetUserPassword(hash.constData());
        QCOMPARE(card.SaveUserInfo(passwordChanged), 0);
        QSettings global(ini, QSettings::IniFormat);
        QCOMPARE(global.value("Login/RemeberPW").toBool(), !forgotten);
        QCOMPARE(global.contains("Login/PW"), !forgotten);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(hash));
        // The file a new password rewrote is kept as its last good copy.
        if (passwordChanged) {
            QFile backup(ini + ".bak");
            QVERIFY(backup.open(QIODevice::ReadOnly));
            QCOMPARE(backup.readAll(), previous);
        }
    }

    // The shipped administrator holds every right the pages ask for, the decoder (TV wall)
    // right included, which the administrator does not get without it.
    void firstRunAdministratorHasEveryRight()
    {
        CDataCenter *store = UsersFixture::Store();
        QVERIFY(store->IsAdmin());
        for (int bit = RightMonitorPlan; bit <= RightEmap; ++bit)
            QVERIFY2(store->HasRight(bit), qPrintable(QString::number(bit)));
        QCOMPARE(store->GetUserInfo()->UserType, 1);
    }

    void activationAndReceiver()
    {
        CUserInfoWidget card;
        QSignalSpy spy(&card, &CUserInfoWidget::sig_activeWidger);
        QWidget *title = card.findChild<QWidget *>(QStringLiteral("m_baseInfoWidget"));
        QVERIFY(title);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<CUserInfoWidget *>(), &card);
        QVERIFY(card.IsExpanded());
        CUserInfoWidget edit(true);
        edit.SetExpanded(false);
        QVERIFY(edit.IsExpanded());
    }
};

QTEST_MAIN(TestUsersCard)
#include "tst_users_card.moc"
