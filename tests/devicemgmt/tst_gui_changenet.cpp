// Changing a found device's network settings: the dialog's two forms, the Modify button that
// follows the clicked device's factory, the request the page posts and what its reply changes
// in the row and the store; and the camera-address flow with a stand-in ping and local address.
#include "LanSearchFixture.h"

#include "app/messages/DeviceConfigMessages.h"
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace {

// Decodes the whole request and hands back the login part, which names the device and the account
// the change is addressed with. The network part is decoded separately where a test needs it.
LOGININFO LoginOf(const MODEL_MESSAGE &m)
{
    return ChangeDeviceNetRequest::Decode(m).login;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and once per row where a
// matching _data function supplies rows, so devices, groups and posted requests come from the
// running row's own setup. The tests either drive the dialog directly or click on the page, then
// read the requests from f.posted and answer them by hand through f.reply.
class TestChangeNet : public QObject
{
    Q_OBJECT
    LanSearchFixture f;

    // The Delete key press matters when text is empty: typing an empty string sends no keys, so
    // the old value would stay in the field. The "empty address" row relies on this.
    static void Retype(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

private slots:
    // The message thread is stopped so that a test can pick a posted request out of f.posted and
    // choose the result itself. If a QVERIFY fails here, Qt Test skips the test function.
    void init()
    {
        QVERIFY(f.open());
        f.window->StopMessageThread();
    }
    void cleanup() { f.close(); }

    void dialogShowsTheFoundDeviceAndCopiesWhatIsTyped()
    {
        DEVICE_SEARCH_INFO found = f.Found("127.0.0.64", 37777, 42, 2, "", "admin", "pw");
        // The found record holds mask and gateway as four raw bytes, while the dialog shows and
        // returns them as dotted text. {255, 255, 255, 0} must therefore appear as 255.255.255.0.
        const uint8_t mask[4] = {255, 255, 255, 0}, gateway[4] = {127, 0, 0, 254};
        std::memcpy(found.netConfig.mask, mask, 4);
        std::memcpy(found.netConfig.gateway, gateway, 4);
        CChangeDeviceNetWidget dialog;
        // The dialog is handed a pointer to found. As found is declared first, it is destroyed
        // after the dialog.
        dialog.SetSearchDevice(&found);
        // The visibility checks need a shown dialog: isVisible() is false for every child of a
        // hidden window, so the check on the group box would pass for the wrong reason.
        dialog.show();
        auto edit = [&](const char *name) { return dialog.findChild<QLineEdit *>(name); };
        QCOMPARE(edit("m_edSubMask")->text(), QStringLiteral("255.255.255.0"));
        QCOMPARE(edit("m_edGateWay")->text(), QStringLiteral("127.0.0.254"));
        QCOMPARE(edit("m_edTCP")->text(), QStringLiteral("37777"));
        QCOMPARE(dialog.findChild<QLabel *>("m_lbMACinfo")->text(),
                 QStringLiteral("00:12:34:00:00:64"));
        QCOMPARE(dialog.findChild<QLabel *>("m_lbFACinfo")->text(), QStringLiteral("FACinfo"));
        // The user name is locked but the password is not. The locked name must still come back
        // after OK, as the check for "admin" further down shows.
        QVERIFY(!edit("m_edUserName")->isEnabled());
        QVERIFY(edit("m_edPassWord")->isEnabled());
        QVERIFY(!dialog.findChild<QComboBox *>("comboBox_group")->isVisible());

        Retype(edit("m_edIp"), "127.0.0.80");
        Retype(edit("m_edTCP"), "8080");
        Retype(edit("m_edPassWord"), "new");
        QTest::mouseClick(dialog.findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Only address, port and password were retyped, so these must come back changed while the
        // mask comes back as it was loaded. Wrapping the character arrays in QByteArray compares
        // their text up to the terminating zero.
        QCOMPARE(QByteArray(dialog.m_netConfig.ip), QByteArray("127.0.0.80"));
        QCOMPARE(dialog.m_netConfig.port, 8080);
        QCOMPARE(QByteArray(dialog.m_netConfig.mask), QByteArray("255.255.255.0"));
        QCOMPARE(QByteArray(dialog.m_szUserName), QByteArray("admin"));
        QCOMPARE(QByteArray(dialog.m_szPassWord), QByteArray("new"));
        QCOMPARE(dialog.m_groupId, 0);
    }

    void addFormAsksForCredentialsAndGroup()
    {
        // Gate is created below Yard, so the combo box has a nested group to list and not just a
        // flat set.
        const int yard = f.AddGroup("Yard", 0);
        f.AddGroup("Gate", yard);
        DEVICE_INFO first = f.Device("", "127.0.0.65", 34567, 0);
        CChangeDeviceNetWidget dialog;
        dialog.SetDeviceInfo(&first);
        dialog.SetAddMode(0);
        dialog.show();
        auto *groups = dialog.findChild<QComboBox *>("comboBox_group");
        QVERIFY(groups->isVisible());
        QVERIFY(!dialog.findChild<QWidget *>("groupBox_3")->isVisible());
        QVERIFY(!dialog.findChild<QLineEdit *>("m_edIp")->isVisible());
        QCOMPARE(groups->count(), 3); // root, Yard, Gate (depth first)
        QCOMPARE(groups->itemText(1), QStringLiteral("Yard"));
        // Entry 1 is Yard. The dialog must return the group's id, as AddGroup gave it, and not the
        // position in the combo box.
        groups->setCurrentIndex(1);
        Retype(dialog.findChild<QLineEdit *>("m_edUserName"), "operator");
        QTest::mouseClick(dialog.findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
        QCOMPARE(dialog.m_groupId, yard);
        QCOMPARE(QByteArray(dialog.m_szUserName), QByteArray("operator"));
        // The hidden address and port keep the device's values.
        QCOMPARE(QByteArray(dialog.m_netConfig.ip), QByteArray("127.0.0.65"));
        QCOMPARE(dialog.m_netConfig.port, 34567);
    }

    void modifyFollowsTheClickedFactory()
    {
        // The three devices differ in the factory number, the third argument: 0, 2 and 10. They
        // fill rows 0, 1 and 2 in the order they are added.
        f.Store()->AddSearchDevice(f.Found("127.0.0.71", 34567, 0));
        f.Store()->AddSearchDevice(f.Found("127.0.0.72", 37777, 2));
        f.Store()->AddSearchDevice(f.Found("127.0.0.73", 8000, 10));
        f.page->switchPage(0);
        auto *modify = f.child<CPictureButton>("m_btnchgDevNet");
        // Each pair is a row and whether Modify must be enabled after clicking it. Row 1 (factory
        // 2) comes up twice, the second time after row 0 has enabled the button, which proves that
        // the button is also switched off again and does not merely start disabled.
        const QList<QPair<int, bool>> clicks = {{1, false}, {0, true}, {1, false}, {2, true}};
        for (const auto &click : clicks) {
            f.clickCell(click.first, 2);
            QCOMPARE(modify->isEnabled(), click.second);
        }
    }

    void networkChangeReachesTheRowAndTheStore_data()
    {
        // The value is the result code the test puts into the device's reply: 0 for success, -1
        // for failure.
        QTest::addColumn<int>("result");
        QTest::newRow("device took it") << 0;
        QTest::newRow("device refused") << -1;
    }
    void networkChangeReachesTheRowAndTheStore()
    {
        QFETCH(int, result);
        // The device to change goes into row 1, behind another one, so that a reply applied to the
        // wrong row would show up in row 0.
        f.Store()->AddSearchDevice(f.Found("127.0.0.63", 34567, 0, 1, "Other"));
        f.Store()->AddSearchDevice(f.Found("127.0.0.64", 37777, 0, 2, "", "admin", "pw"));
        f.page->switchPage(0);
        PromptRecorder prompts(1);
        DialogDriver dialogs;
        // The steps are registered before the click on Modify, because the dialog has already run
        // and closed by the time that click returns.
        dialogs.Interact([](QDialog *dialog) {
            Retype(dialog->findChild<QLineEdit *>("m_edIp"), "127.0.0.80");
            Retype(dialog->findChild<QLineEdit *>("m_edTCP"), "8000");
            QTest::mouseClick(dialog->findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
        });
        f.clickCell(1, 1);
        QTest::mouseClick(f.child<CPictureButton>("m_btnchgDevNet"), Qt::LeftButton);
        QCOMPARE(dialogs.Ran(), QStringList{"CChangeDeviceNetWidget"});
        const QList<MODEL_MESSAGE> sent = f.posted->Matching(CMD_CHANGE_DEVICE_NET, MSG_REQUEST);
        QCOMPARE(sent.size(), 1);
        const LOGININFO login = LoginOf(sent.at(0));
        QCOMPARE(login.cookie, 1);
        QCOMPARE(QByteArray(login.address), QByteArray("127.0.0.64"));
        QCOMPARE(login.port, 37777);
        QCOMPARE(QByteArray(login.user), QByteArray("admin"));
        QCOMPARE(QByteArray(login.password), QByteArray("pw"));
        const Zelm_NET_CONFIGURE network = ChangeDeviceNetRequest::Decode(sent.at(0)).network;
        QCOMPARE(QByteArray(network.ip), QByteArray("127.0.0.80"));
        QCOMPARE(network.port, 8000);

        f.reply(sent.at(0), result);
        // This record serves as a search key: only the address is filled in. A successful lookup
        // returns 0 and fills in the rest, such as the port; a failed one returns -1.
        DEVICE_SEARCH_INFO moved{};
        qstrncpy(moved.ip, "127.0.0.80", sizeof moved.ip);
        if (result == 0) {
            // The reply is not necessarily handled by the time f.reply returns, so the first check
            // waits for it. The checks after it can then compare at once. The address is shown in
            // both columns 0 and 3, the port in column 4.
            QTRY_COMPARE(f.table()->item(1, 3)->text(), QStringLiteral("127.0.0.80"));
            QCOMPARE(f.table()->item(1, 0)->text(), QStringLiteral("127.0.0.80"));
            QCOMPARE(f.table()->item(1, 4)->text(), QStringLiteral("8000"));
            QCOMPARE(f.Store()->GetSearchDeviceByIp(&moved), 0);
            QCOMPARE(moved.port, 8000);
            QCOMPARE(prompts.count(), 0);
        } else {
            QTRY_COMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text,
                     DeviceManageFixture::Tr("Tip.Change device net info error!"));
            QCOMPARE(f.table()->item(1, 3)->text(), QStringLiteral("127.0.0.64"));
            // Nothing may be found under the new address after a refusal: the store must not take
            // over settings that the device rejected.
            QCOMPARE(f.Store()->GetSearchDeviceByIp(&moved), -1);
        }
        // The other device is untouched either way.
        QCOMPARE(f.table()->item(0, 3)->text(), QStringLiteral("127.0.0.63"));
    }

    // A page made without the device logic's configuration controller says that a network
    // change failed, before any dialog and without sending anything.
    void withoutAControllerTheChangesSaySo()
    {
        CDeviceAddPage::SetNetworkProbes([](const char *) { return 0; },
                                         [] { return QStringLiteral("192.168.5.10"); });
        f.Store()->AddSearchDevice(f.Found("127.0.0.64", 37777, 0, 2));
        // An empty PageContext leaves this page without a controller. It is separate from f.page
        // and not part of the window, so the test shows it and calls OnPageSwitch itself.
        CDeviceAddPage bare(nullptr, PageContext());
        bare.resize(1000, 700);
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        bare.OnPageSwitch(0);
        QTableWidget *t = bare.SearchTable();
        QCOMPARE(t->rowCount(), 1);
        PromptRecorder prompts(1);
        DialogDriver dialogs;
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          t->visualItemRect(t->item(0, 1)).center());
        QTest::mouseClick(bare.findChild<CPictureButton *>("m_btnchgDevNet"), Qt::LeftButton);
        // Ticking needs a click on the check box at the left edge of the cell, hence 10 pixels in
        // from the left and not the centre. The check state is verified next, as a miss would make
        // the following button click meaningless.
        const QRect box = t->visualItemRect(t->item(0, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          QPoint(box.left() + 10, box.center().y()));
        QCOMPARE(t->item(0, 0)->checkState(), Qt::Checked);
        QTest::mouseClick(bare.findChild<CPictureButton *>("m_btnSetIPC"), Qt::LeftButton);
        QVERIFY(dialogs.Ran().isEmpty());
        QStringList shown;
        for (const auto &p : prompts.prompts())
            shown << p.text;
        // The order counts: the first prompt belongs to Modify and the second to the camera
        // address button, one for each click.
        QCOMPARE(shown, (QStringList{DeviceManageFixture::Tr("Tip.Change device net info error!"),
                                     DeviceManageFixture::Tr("Tip.Change IP Failed!")}));
        QVERIFY(f.posted->Matching(CMD_CHANGE_DEVICE_NET, MSG_REQUEST).isEmpty());
        QVERIFY(f.posted->Matching(CMD_SET_CONFIG_OVER_NET, MSG_REQUEST).isEmpty());
    }

    // A mistyped address, mask, gateway or port is refused with a message naming the field;
    // the dialog stays open and nothing is sent to the device.
    void mistypedSettingsAreRefused_data()
    {
        // The columns "edit" and "label" hold object names of the field to mistype and of the
        // label beside it; "key" is the translation key of the expected message.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        const QString address = QStringLiteral("Tip.Please enter a valid address:");
        const QString port = QStringLiteral("Tip.Please enter a port from 1 to 65535:");
        QTest::newRow("empty address") << "m_edIp"
                                       << ""
                                       << "m_lbIpAddr" << address;
        QTest::newRow("address out of range") << "m_edIp"
                                              << "999.1.1.1"
                                              << "m_lbIpAddr" << address;
        QTest::newRow("mask of three numbers") << "m_edSubMask"
                                               << "255.255.255"
                                               << "m_lbSubMask" << address;
        // 256 is the first value that no longer fits one number of an address, so this row tests
        // the exact upper limit.
        QTest::newRow("gateway out of range") << "m_edGateWay"
                                              << "127.0.0.256"
                                              << "m_lbGateWay" << address;
        QTest::newRow("port no number") << "m_edTCP"
                                        << "80a"
                                        << "m_lbTcpPort" << port;
        QTest::newRow("port 0") << "m_edTCP"
                                << "0"
                                << "m_lbTcpPort" << port;
        // 65536 is one past the highest port and would wrap to 0 if it were cut to 16 bits, so the
        // range has to be checked on the full number.
        QTest::newRow("port above 65535") << "m_edTCP"
                                          << "65536"
                                          << "m_lbTcpPort" << port;
    }
    void mistypedSettingsAreRefused()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, key);
        DEVICE_SEARCH_INFO found = f.Found("127.0.0.64", 37777, 0, 2, "", "admin", "pw");
        // Mask and gateway get valid values, so the retyped field is the only one that can be
        // refused.
        const uint8_t mask[4] = {255, 255, 255, 0}, gateway[4] = {127, 0, 0, 254};
        std::memcpy(found.netConfig.mask, mask, 4);
        std::memcpy(found.netConfig.gateway, gateway, 4);
        f.Store()->AddSearchDevice(found);
        f.page->switchPage(0);
        PromptRecorder prompts(1);
        DialogDriver dialogs;
        // Both variables are filled inside the dialog steps, which capture them by reference, and
        // are checked once the dialog has closed.
        QString expected;
        bool stayedOpen = false;
        dialogs.Interact([&](QDialog *dialog) {
            Retype(dialog->findChild<QLineEdit *>(edit), text);
            QTest::mouseClick(dialog->findChild<QWidget *>("m_btnOk"), Qt::LeftButton);
            // This has to be read before Cancel is clicked, because Cancel closes the dialog in
            // any case.
            stayedOpen = dialog->isVisible();
            // The field's name is taken from the dialog's own label, so the expected message
            // follows the language in use: the translated text, a space, then the label without
            // its colon.
            QString name = dialog->findChild<QLabel *>(label)->text();
            name.chop(1); // its colon
            expected = DeviceManageFixture::Tr(key.toUtf8().constData()) + QLatin1Char(' ') + name;
            // The refused dialog is still open, so it must be cancelled here for the click on
            // Modify that started it to return.
            QTest::mouseClick(dialog->findChild<QWidget *>("m_btnCancel"), Qt::LeftButton);
        });
        f.clickCell(0, 1);
        QTest::mouseClick(f.child<CPictureButton>("m_btnchgDevNet"), Qt::LeftButton);
        QCOMPARE(dialogs.Ran(), QStringList{"CChangeDeviceNetWidget"});
        QVERIFY(stayedOpen);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, expected);
        QCOMPARE(f.posted->Matching(CMD_CHANGE_DEVICE_NET, MSG_REQUEST).size(), 0);
    }

    void cameraAddressesComeFromFreeHostNumbers_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QStringList>("inUse");    // addresses the stand-in ping finds taken
        QTest::addColumn<QList<int>>("types");     // device types of the ticked rows (2 = IPC)
        QTest::addColumn<QStringList>("assigned"); // addresses sent, in order
        QTest::addColumn<QStringList>("prompts");
        QStringList full;
        for (int n = 2; n <= 254; ++n)
            full << QStringLiteral("192.168.5.%1").arg(n);
        // Traced through: .2 is free and goes to the first camera, .3 is in use and is skipped, .4
        // goes to the second. The ping still reports .2 as free, so the second camera gets .4 only
        // if addresses already handed out are remembered.
        QTest::newRow("two cameras")
            << "192.168.5.10" << QStringList{"192.168.5.3"} << QList<int>{2, 2}
            << QStringList{"192.168.5.2", "192.168.5.4"} << QStringList{};
        // The middle row has type 4 and is no camera. It gets one prompt and uses up no address,
        // so the cameras around it receive .2 and .3 without a gap.
        QTest::newRow("a recorder among cameras")
            << "192.168.5.10" << QStringList{} << QList<int>{2, 4, 2}
            << QStringList{"192.168.5.2", "192.168.5.3"}
            << QStringList{"Tip.Please Select the IPC of Ovrel!"};
        QTest::newRow("every address taken")
            << "192.168.5.10" << full << QList<int>{2} << QStringList{}
            << QStringList{"Tip.No free IP address was found in the local subnet!"};
        // A loopback address names no local network, so it is treated like having no address: one
        // prompt, no request and, as checked at the end of the test, no ping.
        QTest::newRow("loopback only")
            << "127.0.0.1" << QStringList{} << QList<int>{2} << QStringList{}
            << QStringList{"Tip.This computer has no address in a local network!"};
        QTest::newRow("no address")
            << "" << QStringList{} << QList<int>{2} << QStringList{}
            << QStringList{"Tip.This computer has no address in a local network!"};
    }
    void cameraAddressesComeFromFreeHostNumbers()
    {
        QFETCH(QString, local);
        QFETCH(QStringList, inUse);
        QFETCH(QList<int>, types);
        QFETCH(QStringList, assigned);
        QFETCH(QStringList, prompts);
        QStringList pinged;
        CDeviceAddPage::SetNetworkProbes(
            [&](const char *address) {
                pinged << QString::fromLatin1(address);
                return inUse.contains(QString::fromLatin1(address)) ? 1 : 0;
            },
            [local] { return local; });
        // Row i gets the address 127.0.0.(101 + i), so row 0 is 127.0.0.101. These lie outside
        // 192.168.5, which makes any assigned address a visible change.
        for (int i = 0; i < types.size(); ++i) {
            DEVICE_SEARCH_INFO cam =
                f.Found(QByteArray("127.0.0.") + QByteArray::number(101 + i), 34567, 0, types[i]);
            const uint8_t gateway[4] = {10, 1, 1, 1};
            std::memcpy(cam.netConfig.gateway, gateway, 4);
            f.Store()->AddSearchDevice(cam);
        }
        f.page->switchPage(0);
        for (int r = 0; r < types.size(); ++r)
            f.tick(r);
        PromptRecorder recorder(1);
        // The slot is called by name through Qt's meta-object system, so a renamed slot would
        // still compile and only show up as missing requests or prompts.
        QMetaObject::invokeMethod(f.list(), "slot_OnSetIPC");

        const QList<MODEL_MESSAGE> sent = f.posted->Matching(CMD_SET_CONFIG_OVER_NET, MSG_REQUEST);
        QStringList sentAddresses;
        for (const MODEL_MESSAGE &m : sent) {
            const Zelm_CONFIG_NET_COMMON block = SetConfigOverNetRequest::Decode(m).network;
            sentAddresses << QStringLiteral("%1.%2.%3.%4")
                                 .arg(block.ip[0])
                                 .arg(block.ip[1])
                                 .arg(block.ip[2])
                                 .arg(block.ip[3]);
            // The gateway keeps its own bytes but the third, which becomes the subnet's.
            QCOMPARE(block.gateway[0], uint8_t(10));
            QCOMPARE(block.gateway[2], uint8_t(5));
            QCOMPARE(block.gateway[3], uint8_t(1));
        }
        // Comparing whole lists checks the number and order of the requests too. In the rows that
        // assign nothing, both lists must be empty.
        QCOMPARE(sentAddresses, assigned);
        QStringList shown;
        for (const auto &p : recorder.prompts())
            shown << p.text;
        QStringList expected;
        for (const QString &key : prompts)
            expected << DeviceManageFixture::Tr(key.toLatin1().constData());
        QCOMPARE(shown, expected);
        // The search may only try addresses in the computer's own subnet, not in that of the
        // cameras or their gateway.
        for (const QString &address : pinged)
            QVERIFY2(address.startsWith(QLatin1String("192.168.5.")), qPrintable(address));
        if (local.isEmpty() || local.startsWith(QLatin1String("127.")))
            QVERIFY(pinged.isEmpty());

        // Rows that assign no address have no request to answer, and assigned.at(0) would be out
        // of range for them.
        if (!sent.isEmpty()) {
            // The first camera's reply moves its row and its found record to the new address.
            f.reply(sent.at(0), 0);
            QTRY_COMPARE(f.table()->item(0, 3)->text(), assigned.at(0));
            QCOMPARE(f.table()->item(0, 0)->text(), assigned.at(0));
            // Only the address is needed as the search key. Finding a record under the new address
            // shows that the store moved along with the table row.
            DEVICE_SEARCH_INFO moved{};
            qstrncpy(moved.ip, assigned.at(0).toLatin1().constData(), sizeof moved.ip);
            QCOMPARE(f.Store()->GetSearchDeviceByIp(&moved), 0);
        }
    }
};

// Generates main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestChangeNet)
#include "tst_gui_changenet.moc"
