// The device record editor: the order of its field checks, the defaults a picked model
// brings, a cloud-ID device from add to edit, text that does not fit its record field, the
// login type and password of an edited device.
#include "DeviceManageFixture.h"
#include "PromptRecorder.h"

#include "app/ProgramDir.h"
#include "devicemgmt/DeviceInfoPage.h"
#include "widgets/PictureButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>

// Works the device editor through its real widgets and checks the outcome in the store, the
// prompts and the operation-log lines. Before each data row the fixture is rebuilt with ten
// factories and one group; a test then opens the dialog with no record to add a device, or with a
// stored one to edit it. Fields are filled by key events, and a PromptRecorder has to be in place
// before Save is clicked. A refused save is expected to leave dialog, store and log as they were,
// while an accepted one gives one log line.
class TestDeviceInfoPage : public QObject
{
    Q_OBJECT
    DeviceManageFixture f;
    // Id of the group "Yard", set anew by init() before each data row. The edit tests put their
    // device there to see that the group survives a save.
    int m_yard = 0;

    // Looks a widget up by type and object name. A miss ends the whole run through qFatal, because
    // the callers use the result without a null check; so renaming a widget in the dialog stops
    // this program at once.
    template <class T> static T *Field(DeviceInfoPage &dialog, const char *name)
    {
        T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // Replaces the text of an edit as a user would, by key events, so that the input limits and
    // edit signals of the field take part. Select all and Delete come first because the dialog may
    // have filled in a default.
    static void Type(DeviceInfoPage &dialog, const char *name, const QString &text)
    {
        QLineEdit *edit = Field<QLineEdit>(dialog, name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        // An empty text counts as ASCII: keyClicks then sends nothing and the field stays empty
        // after the Delete. Other characters cannot go through keyClicks, which handles one-byte
        // characters; insert() takes them and still obeys the field's maximum length and
        // validator.
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text); // as a paste
    }
    // Clicks the real button, so the field checks and any prompt run before this returns. That is
    // why the tests can read the prompt count and the store on the next line.
    static void Save(DeviceInfoPage &dialog)
    {
        QTest::mouseClick(Field<CPictureButton>(dialog, "m_btnSave"), Qt::LeftButton);
    }
    // A null record opens the dialog for adding, any other for editing that record. It uses show()
    // and not exec(), so control comes back to the test. The wait matters for the later
    // isVisible() checks; qFatal is used because a QVERIFY here would leave only this helper and
    // the test would run on.
    static void Open(DeviceInfoPage &dialog, const DEVICE_INFO *record)
    {
        dialog.SetDeviceInfo(0, record, false);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            qFatal("dialog not shown");
    }
    // Id of the first device in the store, or 0 when there is none. The add tests start from an
    // empty store, so after one save this is the new device.
    long OnlyDevice()
    {
        const CDeviceRef first = f.Store()->GetFirstDevice();
        return first ? first->ID : 0;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        // With the thread stopped the log lines stay queued, and TakeLogLines() can fetch them.
        f.window->StopMessageThread();
        // Makes the factories "Model 0" to "Model 9" with codes 0 to 9, so that findData() on the
        // model combo finds each code the rows use. The temporary QByteArray lives until the end
        // of the statement, which keeps the constData() pointer valid during the call.
        for (int code = 0; code <= 9; ++code)
            f.AddFactory(code, QByteArray("Model ").append(QByteArray::number(code)).constData());
        m_yard = f.AddGroup("Yard", 0);
        // Throws away what the setup may have logged; the tests compare the complete list of
        // lines.
        DeviceManageFixture::TakeLogLines();
    }
    void cleanup() { f.tearDown(); }

    void checksTheFieldsInOrder_data()
    {
        QTest::addColumn<int>("loginEntry"); // 0 IP, 1 domain, 2 cloud ID
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address"); // the address, or the cloud ID for entry 2
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");    // typed over the default when not null
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::addColumn<QString>("field");   // the label the message names, if any
        QTest::addColumn<int>("storedPort");
        QTest::addColumn<QString>("log"); // the log line's prefix key when saved
        // Also fills the log column of the refused rows, where the test does not read it.
        const QString ip = QStringLiteral("Tip.Add device,Ip:");
        const QString badPort = QStringLiteral("Tip.Please enter a port from 1 to 65535:");
        const QString badAddress = QStringLiteral("Tip.Please enter a valid address:");
        const QString badUser =
            QStringLiteral("Tip.The user name must not contain a slash or two dots:");
        // The first three rows prove the order by leaving several fields wrong at once. Here
        // address and name are both empty and the address message comes, so the address is checked
        // before the name.
        QTest::newRow("address first")
            << 0 << ""
            << ""
            << "34567" << QString() << "Tip.DomainName or Ip address error"
            << "" << 0 << ip;
        // Now the address is good while port and name are empty: the port message shows that the
        // port is checked before the name.
        QTest::newRow("then the port") << 0 << ""
                                       << "127.0.0.5"
                                       << "" << QString() << "Tip.Port cann't be null"
                                       << "" << 0 << ip;
        QTest::newRow("then the name") << 0 << ""
                                       << "127.0.0.5"
                                       << "34567" << QString() << "Tip.Name cann't be null"
                                       << "" << 0 << ip;
        // A name of spaces would show as no name in the lists.
        QTest::newRow("name of spaces only") << 0 << "   "
                                             << "127.0.0.5"
                                             << "34567" << QString() << "Tip.Name cann't be null"
                                             << "" << 0 << ip;
        // For a cloud ID the test does not type address or port at all, so the empty port must not
        // be what the message is about.
        QTest::newRow("empty cloud id") << 2 << "Cam"
                                        << ""
                                        << "" << QString() << "Tip.Serial Num cann't be null"
                                        << "" << 0 << ip;
        // The 256 characters are plain letters, so length is what makes this domain name wrong.
        // The message is the general address error and names no label.
        QTest::newRow("address too long") << 1 << "Cam" << QString(256, 'a') << "34567" << QString()
                                          << "Tip.DomainName or Ip address error"
                                          << "" << 0 << ip;
        // 34570 differs from 34567, which several models bring as their default port; finding it
        // in the store proves that the typed number was saved.
        QTest::newRow("saved") << 0 << "Cam"
                               << "127.0.0.5"
                               << "34570" << QString() << ""
                               << "" << 34570 << ip;
        // Reading the leading digit alone would turn this into the valid port 3. The row demands
        // that the text is refused as a whole.
        QTest::newRow("a port that is no number")
            << 0 << "Cam"
            << "127.0.0.5"
            << "3a" << QString() << badPort << "labeldevport" << 0 << ip;
        QTest::newRow("port 0") << 0 << "Cam"
                                << "127.0.0.5"
                                << "0" << QString() << badPort << "labeldevport" << 0 << ip;
        // The first number above the range. Cut to 16 bits it would become 0, so the check has to
        // look at the full number.
        QTest::newRow("port above 65535")
            << 0 << "Cam"
            << "127.0.0.5"
            << "65536" << QString() << badPort << "labeldevport" << 0 << ip;
        // The upper end of the range is still accepted and stored unchanged.
        QTest::newRow("port 65535") << 0 << "Cam"
                                    << "127.0.0.5"
                                    << "65535" << QString() << ""
                                    << "" << 65535 << ip;
        QTest::newRow("address out of range")
            << 0 << "Cam"
            << "999.1.1.1"
            << "34567" << QString() << badAddress << "labeldevip" << 0 << ip;
        // Some address parsers accept three numbers and read this as 127.0.0.5. The editor must
        // want all four.
        QTest::newRow("address of three numbers")
            << 0 << "Cam"
            << "127.0.5"
            << "34567" << QString() << badAddress << "labeldevip" << 0 << ip;
        QTest::newRow("domain with a space")
            << 1 << "Cam"
            << "cam one.example"
            << "34567" << QString() << badAddress << "labeldevip" << 0 << ip;
        // A text made of four numbers is judged as an address even under the domain entry, so 999
        // is refused there too.
        QTest::newRow("domain numbers out of range")
            << 1 << "Cam"
            << "999.1.1.1"
            << "34567" << QString() << badAddress << "labeldevip" << 0 << ip;
        QTest::newRow("domain name saved") << 1 << "Cam"
                                           << "cam-1.example"
                                           << "8000" << QString() << ""
                                           << "" << 8000 << "Tip.Add device,Domain:";
        // This row and the next are the ones with a user name of their own. The others pass a null
        // QString, which leaves the dialog's default in place.
        QTest::newRow("user name with a slash")
            << 0 << "Cam"
            << "127.0.0.5"
            << "34567"
            << "ad/min" << badUser << "labeldevusername" << 0 << ip;
        QTest::newRow("user name with two dots")
            << 0 << "Cam"
            << "127.0.0.5"
            << "34567"
            << "..admin" << badUser << "labeldevusername" << 0 << ip;
        // The name "Twin" is new, so the clash comes from address and port alone. The test finds
        // this row by its tag to store the first device; change the tag in both places.
        QTest::newRow("duplicate address and port")
            << 0 << "Twin"
            << "127.0.0.9"
            << "34567" << QString() << "Tip.The device name or the devIp has already exist!"
            << "" << 0 << ip;
    }
    void checksTheFieldsInOrder()
    {
        QFETCH(int, loginEntry);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, message);
        QFETCH(QString, field);
        QFETCH(int, storedPort);
        QFETCH(QString, log);
        // Comparing with a QByteArray compares the characters; two plain char pointers would be
        // compared by address.
        if (QTest::currentDataTag() == QByteArray("duplicate address and port"))
            f.AddDevice(f.Device("First", "127.0.0.9", 34567, 0));
        // 0 in an empty store, or the id of "First" in the duplicate row.
        const long before = OnlyDevice();

        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, nullptr);
        // The login type is picked before typing because it changes the fields: with a cloud ID
        // the address edit is hidden and the port is empty.
        DeviceManageFixture::PickEntry(Field<QComboBox>(dialog, "m_cmbLoginType"), loginEntry);
        Type(dialog, "m_devName", name);
        if (loginEntry == 2) {
            Type(dialog, "m_macAdd", address);
        } else {
            // The edit takes at most 64 characters; a longer text can still come in by paste.
            Field<QLineEdit>(dialog, "m_devIp")->setMaxLength(1000);
            Type(dialog, "m_devIp", address);
            Type(dialog, "m_devPort", port);
        }
        // isNull() and not isEmpty(): a null text means keep the default, while an empty one would
        // clear the field.
        if (!user.isNull())
            Type(dialog, "m_userName", user);
        PromptRecorder prompts(1);
        Save(dialog);
        if (message.isEmpty()) {
            QCOMPARE(prompts.count(), 0);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            DEVICE_INFO stored;
            QVERIFY(f.Store()->CopyDeviceInfo(OnlyDevice(), &stored));
            QCOMPARE(stored.Port, storedPort);
            QCOMPARE(QString::fromUtf8(stored.DevName), name);
            // Comparing whole lists also proves that the save logged exactly one line: the
            // translated prefix followed directly by the address.
            QCOMPARE(DeviceManageFixture::TakeLogLines(),
                     QStringList{DeviceManageFixture::Tr(log.toUtf8().constData()) + address});
        } else {
            QString expected = DeviceManageFixture::Tr(message.toUtf8().constData());
            if (!field.isEmpty()) {
                QString label = Field<QLabel>(dialog, field.toLatin1().constData())->text();
                // The prompt names the field as its label does, without the colon. Taking the text
                // from the label keeps the test right in whatever language is loaded.
                label.chop(1); // its colon
                expected += QLatin1Char(' ') + label;
            }
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, expected);
            QCOMPARE(prompts.at(0).title, DeviceManageFixture::Tr("Dev.Dev manage"));
            // The dialog stays open after a refusal so that the user can correct the field.
            QVERIFY(dialog.isVisible());
            QVERIFY(DeviceManageFixture::TakeLogLines().isEmpty());
            QCOMPARE(OnlyDevice(), before);
        }
    }

    void aPickedModelBringsItsDefaults_data()
    {
        QTest::addColumn<int>("factory");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("type"); // the type entry's key after the pick
        QTest::addColumn<bool>("typeEnabled");
        // Model 1 is the one that decides the type itself: the combo goes from the NVR set by the
        // test to IPC and is locked.
        QTest::newRow("1") << 1 << "34567"
                           << ""
                           << "Dev.IPC" << false;
        // NVR here means that the pick left the type alone, as the test had set it beforehand. The
        // empty password means that the typed one was cleared.
        QTest::newRow("2") << 2 << "34567"
                           << ""
                           << "Dev.NVR" << true;
        QTest::newRow("3") << 3 << "37777"
                           << "vetch"
                           << "Dev.NVR" << true;
        QTest::newRow("4") << 4 << "8000"
                           << "47093"
                           << "Dev.NVR" << true;
        QTest::newRow("5") << 5 << "34567"
                           << ""
                           << "Dev.NVR" << true;
        // Model 6 also changes the type to IPC but, unlike model 1, leaves the combo open for
        // another choice.
        QTest::newRow("6") << 6 << "6666"
                           << "vetch"
                           << "Dev.IPC" << true;
        QTest::newRow("7") << 7 << "554"
                           << "vetch"
                           << "Dev.NVR" << true;
        QTest::newRow("8") << 8 << "34567"
                           << ""
                           << "Dev.NVR" << true;
        QTest::newRow("9") << 9 << "80"
                           << ""
                           << "Dev.NVR" << true;
    }
    void aPickedModelBringsItsDefaults()
    {
        QFETCH(int, factory);
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, type);
        QFETCH(bool, typeEnabled);
        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, nullptr);
        QComboBox *types = Field<QComboBox>(dialog, "m_cmbDevType");
        // Starting from NVR makes a switch to IPC visible. If no entry carried the value 4,
        // findData() would give -1, the combo would be empty and the comparison of its text would
        // fail.
        types->setCurrentIndex(types->findData(4)); // NVR
        // Account values that no row expects, so the checks below can pass only if the pick
        // overwrites both.
        Type(dialog, "m_userName", "someone");
        Type(dialog, "m_passWord", "typed");
        QComboBox *models = Field<QComboBox>(dialog, "m_cmbDevModel");
        // PickEntry takes the position in the combo, not the factory code, hence the lookup
        // through the item data.
        DeviceManageFixture::PickEntry(models, models->findData(factory));
        QCOMPARE(Field<QLineEdit>(dialog, "m_devPort")->text(), port);
        QCOMPARE(Field<QLineEdit>(dialog, "m_passWord")->text(), password);
        QCOMPARE(Field<QLineEdit>(dialog, "m_userName")->text(), QStringLiteral("admin"));
        QCOMPARE(types->currentText(), DeviceManageFixture::Tr(type.toUtf8().constData()));
        QCOMPARE(types->isEnabled(), typeEnabled);
    }

    // The built-in passwords are the shipped Config.ini's: without its keys there are none.
    void noBuiltInPasswordWithoutTheShippedKeys()
    {
        const QString config = ProgramDirectory() + QStringLiteral("/../User/Config.ini");
        {
            // The inner block destroys the QSettings object, which writes the change to the file,
            // before the dialog is created. Removing the group name removes all keys below it.
            QSettings settings(config, QSettings::IniFormat);
            settings.remove(QStringLiteral("DeviceDefaults"));
        }
        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, nullptr);
        QComboBox *models = Field<QComboBox>(dialog, "m_cmbDevModel");
        // Both codes bring a password in aPickedModelBringsItsDefaults, so an empty edit here
        // comes from the missing keys.
        for (int factory : {3, 4}) {
            DeviceManageFixture::PickEntry(models, models->findData(factory));
            QCOMPARE(Field<QLineEdit>(dialog, "m_passWord")->text(), QString());
        }
    }

    // Picking a model again while editing a device changes its model only: the locked port and
    // type, the account and the stored password stay, and so does what Save stores.
    void aModelPickedInAnEditKeepsPortAndAccount_data()
    {
        QTest::addColumn<int>("factory");
        // The device already has factory 3, so this pick changes nothing, yet running the add
        // defaults would still replace port 1234 by 37777.
        QTest::newRow("the same model") << 3;
        // When adding, model 4 would bring port 8000 and a password of its own.
        QTest::newRow("a model with a default password") << 4;
        // When adding, model 1 would set the type to IPC; the edited device must stay an NVR, type
        // 4.
        QTest::newRow("a camera model") << 1;
    }
    void aModelPickedInAnEditKeepsPortAndAccount()
    {
        QFETCH(int, factory);
        // Port 1234 is no model's default and "operator" below is not the default user, so a
        // default that slips in shows up at once.
        DEVICE_INFO d = f.Device("Kept", "127.0.0.21", 1234, m_yard, 3, 4);
        qstrncpy(d.UserName, "operator", sizeof d.UserName);
        const long id = f.AddDevice(d);
        DEVICE_INFO stored;
        // The dialog gets the record as the store holds it, with its ID, so that Save updates this
        // device.
        QVERIFY(f.Store()->CopyDeviceInfo(id, &stored));
        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, &stored);
        QComboBox *models = Field<QComboBox>(dialog, "m_cmbDevModel");
        // In an edit the model can still be chosen, while the type combo is locked.
        QVERIFY(models->isEnabled());
        DeviceManageFixture::PickEntry(models, models->findData(factory));
        QCOMPARE(models->currentData().toInt(), factory);
        QCOMPARE(Field<QLineEdit>(dialog, "m_devPort")->text(), QStringLiteral("1234"));
        QCOMPARE(Field<QLineEdit>(dialog, "m_userName")->text(), QStringLiteral("operator"));
        // The edit is empty although the record has a password. Saving it untouched keeps the
        // stored one, which the last check of this test confirms.
        QVERIFY(Field<QLineEdit>(dialog, "m_passWord")->text().isEmpty());
        QComboBox *types = Field<QComboBox>(dialog, "m_cmbDevType");
        QVERIFY(!types->isEnabled());
        QCOMPARE(types->currentData().toInt(), 4);

        PromptRecorder prompts(1);
        Save(dialog);
        QCOMPARE(prompts.count(), 0);
        DEVICE_INFO after;
        QVERIFY(f.Store()->CopyDeviceInfo(id, &after));
        QCOMPARE(after.DevFac, factory);
        QCOMPARE(after.Port, 1234);
        QCOMPARE(after.DevType, 4);
        QCOMPARE(QByteArray(after.UserName), QByteArray("operator"));
        QCOMPARE(QByteArray(after.PassWord), QByteArray("secret"));
    }

    // Opening a record selects its model by code, and this must not act like a pick by the user:
    // model 3 would bring port 37777, but the stored 1234 has to be shown.
    void aModelSelectedByCodeKeepsTheRecord()
    {
        DEVICE_INFO d = f.Device("Kept", "127.0.0.21", 1234, m_yard, 3, 2);
        const long id = f.AddDevice(d);
        DEVICE_INFO stored;
        QVERIFY(f.Store()->CopyDeviceInfo(id, &stored));
        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, &stored);
        QCOMPARE(Field<QLineEdit>(dialog, "m_devPort")->text(), QStringLiteral("1234"));
        QCOMPARE(Field<QComboBox>(dialog, "m_cmbDevModel")->currentData().toInt(), 3);
        QCOMPARE(Field<QComboBox>(dialog, "m_cmbGroupName")->currentText(), QStringLiteral("Yard"));
    }

    void aCloudIdDeviceRoundTrips()
    {
        DeviceInfoPage add(nullptr, &f.window->Devices());
        Open(add, nullptr);
        DeviceManageFixture::PickEntry(Field<QComboBox>(add, "m_cmbLoginType"), 2);
        QVERIFY(!Field<QLineEdit>(add, "m_devIp")->isVisible());
        QVERIFY(Field<QLineEdit>(add, "m_devPort")->text().isEmpty());
        Type(add, "m_devName", "Cloud cam");
        Type(add, "m_macAdd", "CLOUD77");
        // One recorder covers both saves, so the count of 0 after the second one speaks for the
        // whole round trip.
        PromptRecorder prompts(1);
        Save(add);
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(DeviceManageFixture::TakeLogLines(),
                 QStringList{DeviceManageFixture::Tr("Tip.Add device,CloudID:") + "CLOUD77"});

        DEVICE_INFO stored;
        QVERIFY(f.Store()->CopyDeviceInfo(OnlyDevice(), &stored));
        // The ID is typed into the edit m_macAdd but belongs in the Adress field of the record;
        // MAC stays empty. The edit below must map it back the same way.
        QCOMPARE(QByteArray(stored.Adress), QByteArray("CLOUD77"));
        QCOMPARE(QByteArray(stored.MAC), QByteArray());
        QCOMPARE(stored.bIp, int(LOGIN_TYPE_CLOUD_ID));
        // The port edit was empty, which is allowed for a cloud ID and stored as 0.
        QCOMPARE(stored.Port, 0);

        DeviceInfoPage edit(nullptr, &f.window->Devices());
        Open(edit, &stored);
        QCOMPARE(Field<QLineEdit>(edit, "m_macAdd")->text(), QStringLiteral("CLOUD77"));
        QVERIFY(Field<QLineEdit>(edit, "m_macAdd")->isEnabled());
        // The ID sits in Adress, so it could easily turn up in the address edit as well.
        QVERIFY(Field<QLineEdit>(edit, "m_devIp")->text().isEmpty());
        QVERIFY(!Field<QLineEdit>(edit, "m_devIp")->isVisible());
        Type(edit, "m_macAdd", "CLOUD78");
        Save(edit);
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(DeviceManageFixture::TakeLogLines(),
                 QStringList{DeviceManageFixture::Tr("Tip.Edit device,CloudID:") + "CLOUD78"});
        // The id is read before the call overwrites the same struct. Looking it up by the old id
        // also shows that the edit changed the device in place.
        QVERIFY(f.Store()->CopyDeviceInfo(stored.ID, &stored));
        QCOMPARE(QByteArray(stored.Adress), QByteArray("CLOUD78"));
        QCOMPARE(stored.bIp, int(LOGIN_TYPE_CLOUD_ID));
    }

    void textTooLongForItsFieldIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        // Field limits count characters; the record counts UTF-8 bytes and keeps a final zero.
        QTest::newRow("user name of 64") << "m_userName" << QString(64, 'u') << "labeldevusername";
        // 64 letters are 64 bytes and leave no room for the final zero; the 63 left after the cut
        // below fit.
        QTest::newRow("password of 64") << "m_passWord" << QString(64, 'p') << "labeldevpwd";
        // U+00E9 takes two bytes in UTF-8, so 32 characters make 64 bytes. The test later cuts 13
        // of them, and the remaining 19 make 38 bytes, which fit.
        QTest::newRow("non-ASCII MAC")
            << "m_macAdd" << QString(32, QChar(0x00E9)) << "labemac_serial";
    }
    void textTooLongForItsFieldIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, label);
        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, nullptr);
        Type(dialog, "m_devName", "Cam");
        Type(dialog, "m_devIp", "127.0.0.5");
        QLineEdit *edit = Field<QLineEdit>(dialog, field.toLatin1().constData());
        // A disabled edit ignores key events, so the field is enabled whatever the login type has
        // done to it.
        edit->setEnabled(true);
        Type(dialog, field.toLatin1().constData(), text);
        // Proves that the edit took the full text. Had its length limit cut it, Save would have
        // nothing to refuse.
        QCOMPARE(edit->text(), text);
        PromptRecorder prompts(1);
        Save(dialog);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(
            prompts.at(0).text.startsWith(DeviceManageFixture::Tr("Tip.The text is too long:")));
        QString name = Field<QLabel>(dialog, label.toLatin1().constData())->text();
        name.chop(1);
        QVERIFY2(prompts.at(0).text.endsWith(name), qPrintable(prompts.at(0).text));
        // A text that is too long must not be stored in a shortened form either.
        QVERIFY(OnlyDevice() == 0);
        // One character less fits.
        text.chop(field == "m_macAdd" ? 13 : 1);
        Type(dialog, field.toLatin1().constData(), text);
        Save(dialog);
        // Still the one prompt from the first try: the second save asked nothing.
        QCOMPARE(prompts.count(), 1);
        QVERIFY(OnlyDevice() != 0);
    }

    // An edit keeps what it cannot change, and its log line says which device was edited
    // whatever its kind.
    void anEditKeepsTheLoginTypeAndThePassword_data()
    {
        QTest::addColumn<int>("loginType");
        QTest::addColumn<QString>("password"); // typed in the edit
        QTest::addColumn<QString>("stored");   // afterwards
        QTest::addColumn<QString>("log");      // the log line
        const QString at = QStringLiteral("127.0.0.41");
        // For a serial login the log line names the serial number, and an empty password edit
        // keeps the stored password.
        QTest::newRow("serial, empty password")
            << int(LOGIN_TYPE_SERIAL) << ""
            << "secret" << DeviceManageFixture::Tr("Tip.Edit device,Serial:") + "SN-0042";
        QTest::newRow("port mapping, new password")
            << int(LOGIN_TYPE_PORT_MAPPING) << "fresh"
            << "fresh" << DeviceManageFixture::Tr("Tip.Edit device,PortMapping:") + at;
        QTest::newRow("tunnel") << int(LOGIN_TYPE_TUNNEL) << ""
                                << "secret"
                                << DeviceManageFixture::Tr("Tip.Edit device,Tunnel:") + at;
        QTest::newRow("domain name")
            << int(LOGIN_TYPE_DOMAIN) << ""
            << "secret" << DeviceManageFixture::Tr("Tip.Edit device,Domain:") + at;
        QTest::newRow("address, empty password")
            << int(LOGIN_TYPE_IP) << ""
            << "secret" << DeviceManageFixture::Tr("Tip.Edit device,Ip:") + at;
    }
    void anEditKeepsTheLoginTypeAndThePassword()
    {
        QFETCH(int, loginType);
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(QString, log);
        DEVICE_INFO d = f.Device("Before", "127.0.0.41", 34567, m_yard, 5, 1, loginType);
        // Every row has a serial number in MAC, so the rows that log the address show that the
        // login type, not a filled field, decides what is logged.
        qstrncpy(d.MAC, "SN-0042", sizeof(d.MAC));
        const long id = f.AddDevice(d);
        QVERIFY(id > 0);
        DEVICE_INFO record;
        QVERIFY(f.Store()->CopyDeviceInfo(id, &record));

        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, &record);
        // A stored password is never shown.
        QVERIFY(Field<QLineEdit>(dialog, "m_passWord")->text().isEmpty());
        QVERIFY(!Field<QComboBox>(dialog, "m_cmbLoginType")->isEnabled());
        Type(dialog, "m_devName", "After");
        // With an empty text this only clears the edit, which Save takes as "keep the password".
        Type(dialog, "m_passWord", password);
        PromptRecorder prompts(1);
        // The spy must be connected before the save. One signal is expected per edit, so a
        // listener does not refresh twice.
        QSignalSpy updated(&f.window->Devices(), &CDeviceDirectory::sig_UpdateDevice);
        Save(dialog);
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(updated.count(), 1);
        DEVICE_INFO after;
        QVERIFY(f.Store()->CopyDeviceInfo(id, &after));
        QCOMPARE(QByteArray(after.DevName), QByteArray("After"));
        // The login type, address, serial number, port and group were not touched in the dialog
        // and must come back as they were stored.
        QCOMPARE(after.bIp, loginType);
        QCOMPARE(QByteArray(after.Adress), QByteArray("127.0.0.41"));
        QCOMPARE(QByteArray(after.MAC), QByteArray("SN-0042"));
        QCOMPARE(after.Port, 34567);
        QCOMPARE(after.OrgID, m_yard);
        QCOMPARE(QString::fromUtf8(after.PassWord), stored);
        QCOMPARE(DeviceManageFixture::TakeLogLines(), QStringList{log});
    }

    void anEditOfAVanishedDeviceDoesNothing()
    {
        const long id = f.AddDevice(f.Device("Gone", "127.0.0.51", 34567, m_yard));
        DEVICE_INFO record;
        QVERIFY(f.Store()->CopyDeviceInfo(id, &record));
        DeviceInfoPage dialog(nullptr, &f.window->Devices());
        Open(dialog, &record);
        // The dialog still holds its copy of the record while the store has lost the device. Save
        // must neither add it again nor log an edit; it also leaves the dialog open.
        f.Store()->DeleteDevice(id);
        PromptRecorder prompts(1);
        Save(dialog);
        QCOMPARE(prompts.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(DeviceManageFixture::TakeLogLines().isEmpty());
    }
};

QTEST_MAIN(TestDeviceInfoPage)
#include "tst_gui_deviceinfopage.moc"
