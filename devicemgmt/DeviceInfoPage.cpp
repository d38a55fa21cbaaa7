/*
 * Edits one device record in a dialog: a device typed in by hand, one found by the LAN search, or
 * a managed one. SetDeviceInfo has to run after construction and before the dialog is shown,
 * because it sets the mode, fills the group list and copies the record into m_pDeviceInfo and the
 * fields. The slots then adapt the fields to the chosen login type and model. onOkClicked checks
 * the input, writes it into m_pDeviceInfo and passes that to the device directory; the dialog is
 * accepted once the directory has taken it. m_nMode decides along the way what is locked and what
 * is kept as stored.
 */
#include "devicemgmt/DeviceInfoPage.h"
#include "ui_DeviceInfoPage.h"

#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "app/OperationLog.h"
#include "mainwindow/DeviceDirectory.h"
#include "store/DataCenter.h"
#include "widgets/FieldName.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// strnlen stops at the field's size, so a field filled to its last byte without a NUL is still
// read within bounds.
QString FieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

template <size_t N> QString FieldText(const char (&field)[N])
{
    return FieldText(field, N);
}

// Zeroes the field and copies at most N - 1 bytes, so a final NUL remains: a field of 32 bytes
// takes 31. The limit counts UTF-8 bytes, not characters, and a longer text could be cut inside a
// character, which is why onOkClicked checks the lengths first.
template <size_t N> void SetField(char (&field)[N], const QString &text)
{
    std::memset(field, 0, N);
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(field, utf8.constData(), qMin(size_t(utf8.size()), N - 1));
}

// The login-type list: text key and login type.
struct LoginTypeEntry
{
    const char *key;
    int code;
};
// The order here is the order in the combo box. Serial number, tunnel and port mapping have no
// entry, so findData gives -1 for them and nothing is selected.
const LoginTypeEntry kLoginTypes[] = {
    {"Dev.IP", LOGIN_TYPE_IP},
    {"Dev.Domain", LOGIN_TYPE_DOMAIN},
    {"Dev.P2P_V1", LOGIN_TYPE_CLOUD_ID},
};
// The index of the cloud ID entry in kLoginTypes; it has to follow any reordering of that table.
constexpr int kCloudIdEntry = 2;

// The position gives the type code, index plus one: "Dev.DVR" is 1, "Dev.IPC" is 2 and "Dev.HVR"
// is 5. Inserting an entry in the middle would shift the codes of those after it.
const char *const kDeviceTypes[] = {"Dev.DVR", "Dev.IPC", "Dev.IPC6000", "Dev.NVR", "Dev.HVR"};

// True for the login types that use the address and port fields; the others identify the device by
// some kind of number or ID.
bool IsAddressLoginType(int code)
{
    return code == LOGIN_TYPE_IP || code == LOGIN_TYPE_DOMAIN;
}

} // namespace

DeviceInfoPage::DeviceInfoPage(QWidget *parent, CDeviceDirectory *devices)
    : CTitleDialog(parent), m_pUi(new Ui::DeviceInfoPage), m_pDeviceInfo(new DEVICE_INFO),
      m_pDevices(devices)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    // Runs before the signals are connected below, so filling the login type list does not trigger
    // slot_OnChangeLoginType.
    InitControls();
    BodyLayout()->addWidget(m_pUi->widget);
    m_rootGroupId = 0;
    // Holds until SetDeviceInfo chooses the real mode.
    m_nMode = MODE_EDIT;
    ApplyButtonSkin(m_pUi->m_btnSave, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    connect(m_pUi->m_btnSave, &QToolButton::clicked, this, &DeviceInfoPage::onOkClicked);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this, &DeviceInfoPage::onCancelClicked);
    // A model picked by the operator brings that model's defaults; one selected by code (the
    // record being edited) keeps the record's values.
    connect(m_pUi->m_cmbDevModel, QOverload<int>::of(&QComboBox::activated), this,
            &DeviceInfoPage::slot_onCmbDevModel);
    // Unlike the model list, this one also reacts to a selection made by code: SetDeviceInfo
    // relies on it to arrange the fields for the record's login type.
    connect(m_pUi->m_cmbLoginType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DeviceInfoPage::slot_OnChangeLoginType);
}

DeviceInfoPage::~DeviceInfoPage()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete m_pUi;
    // The record is this dialog's own copy. The device directory is only used here and is not
    // deleted.
    delete m_pDeviceInfo;
}

void DeviceInfoPage::InitControls()
{
    Ui::DeviceInfoPage *ui = m_pUi;
    ui->labeldevname->setText(Translate(QStringLiteral("Dev.Device name:")));
    ui->labelGroupName->setText(Translate(QStringLiteral("Dev.Group Name:")));
    ui->labelmodel->setText(Translate(QStringLiteral("Dev.Model:")));
    ui->labeldevtype->setText(Translate(QStringLiteral("Dev.Device type:")));
    ui->labeldevlogintype->setText(Translate(QStringLiteral("Dev.Login type:")));
    ui->labemac_serial->setText(Translate(QStringLiteral("Dev.Device MAC:")));
    ui->labeldevip->setText(Translate(QStringLiteral("Dev.Device Domain/IP:")));
    ui->labeldevport->setText(Translate(QStringLiteral("Dev.Device port:")));
    ui->labeldevusername->setText(Translate(QStringLiteral("Dev.User name:")));
    ui->labeldevpwd->setText(Translate(QStringLiteral("Dev.PassWord:")));
    ui->m_btnSave->setText(Translate(QStringLiteral("Dev.Save")));
    ui->m_btnCancel->setText(Translate(QStringLiteral("Cancel")));

    ui->m_devIp->clear();
    ui->m_devName->clear();
    ui->m_passWord->clear();
    ui->m_macAdd->clear();
    // Starting values for a device typed in by hand; SetDeviceInfo overwrites them when it is
    // given a record.
    ui->m_userName->setText(DefaultDeviceUserName());
    ui->m_devPort->setText(DefaultDevicePort());

    CDataCenter *store = CDataCenter::GetInstance();
    SDK_FAC_INFO factory;
    // Each item carries the factory code as its data, which SetDeviceInfo searches for and
    // slot_onCmbDevModel switches on. The first item becomes current without the activated signal,
    // so no model defaults apply until the operator picks one.
    for (int r = store->GetFirstSdkFactory(&factory); r == 0;
         r = store->GetNextSdkFactory(&factory))
        ui->m_cmbDevModel->addItem(Translate(FieldText(factory.Info)), factory.fac);

    ui->m_cmbLoginType->clear();
    for (const LoginTypeEntry &entry : kLoginTypes)
        ui->m_cmbLoginType->addItem(Translate(QString::fromLatin1(entry.key)), entry.code);
    ui->m_cmbLoginType->setCurrentIndex(0);

    for (int i = 0; i < int(std::size(kDeviceTypes)); ++i)
        ui->m_cmbDevType->addItem(Translate(QString::fromLatin1(kDeviceTypes[i])), i + 1);
}

// Adds the group and then its children, depth first, so a parent stands before its subgroups. The
// visited list is shared by the whole recursion; clear is true only for the outermost call, as the
// inner ones must keep the items added so far.
void DeviceInfoPage::FillGroupCombo(int groupId, bool clear, QList<int> *visited)
{
    if (clear)
        m_pUi->m_cmbGroupName->clear();
    // A group listed twice in a hand-edited file is shown once (and cannot loop).
    if (visited->contains(groupId))
        return;
    visited->append(groupId);
    ORG_INFO group;
    // A group without a record ends this branch; its siblings are still listed.
    if (CDataCenter::GetInstance()->GetGroup(groupId, &group) != 0)
        return;
    m_pUi->m_cmbGroupName->addItem(FieldText(group.OrgName), group.ID);
    for (int child : group.Children)
        FillGroupCombo(child, false, visited);
}

// A type the list does not know gives index -1 and clears the selection; onOkClicked then keeps
// the stored type of an edited device.
void DeviceInfoPage::SelectDeviceType(int type)
{
    m_pUi->m_cmbDevType->setCurrentIndex(m_pUi->m_cmbDevType->findData(type));
}

// Chooses the mode from the arguments: no record means a device typed in by hand, a record with
// fromSearch a found one, and any other record an edit. Without a record the fields keep the
// defaults of InitControls.
void DeviceInfoPage::SetDeviceInfo(unsigned long rootGroupId, const DEVICE_INFO *record,
                                   bool fromSearch)
{
    CORVANE_ASSERT_GUI_THREAD();
    Ui::DeviceInfoPage *ui = m_pUi;
    m_rootGroupId = rootGroupId;
    ui->m_cmbGroupName->setEditable(false);
    QList<int> visited;
    FillGroupCombo(int(rootGroupId), true, &visited);

    if (!record) {
        m_nMode = MODE_ADD_NEW;
        SetTitle(Translate(QStringLiteral("Dev.add new device")));
        return;
    }
    if (fromSearch) {
        m_nMode = MODE_ADD_FOUND;
        SetTitle(Translate(QStringLiteral("Dev.add new device")));
        ui->m_cmbDevModel->setEnabled(false);
    } else {
        m_nMode = MODE_EDIT;
        SetTitle(Translate(QStringLiteral("Dev.change local device information")));
    }
    // Copied before the login type is selected, because that selection can run
    // slot_OnChangeLoginType, which reads the MAC from this copy.
    m_pDeviceInfo->Assign(*record);

    // Selected before the other fields are filled: the slot this triggers writes the default port
    // and may change the MAC field, and the record's own values must come last. An IP record is
    // already at index 0, so no signal is sent for it.
    ui->m_cmbLoginType->setCurrentIndex(ui->m_cmbLoginType->findData(record->bIp));

    // Set here as well because the slot knows only the login types of the list, while a record can
    // also have a serial number, tunnel or port mapping.
    switch (record->bIp) {
    case LOGIN_TYPE_IP:
    case LOGIN_TYPE_DOMAIN:
        ui->labeldevip->setText(Translate(QStringLiteral("Dev.Device Domain/IP:")));
        break;
    case LOGIN_TYPE_SERIAL:
        ui->labeldevip->setText(Translate(QStringLiteral("Dev.Device Serial Num:")));
        break;
    case LOGIN_TYPE_CLOUD_ID:
    case LOGIN_TYPE_TUNNEL:
    case LOGIN_TYPE_PORT_MAPPING:
        ui->labeldevip->setText(Translate(QStringLiteral("Dev.Device Cloud ID:")));
        break;
    default:
        break;
    }

    const QString address = FieldText(record->Adress);
    const QString name = FieldText(record->DevName);
    ui->m_devIp->setText(address);
    ui->m_devPort->setText(QString::number(record->Port));
    // A record without a name is offered under its address, since a save refuses an empty name.
    ui->m_devName->setText(name.isEmpty() ? address : name);
    ui->m_userName->setText(FieldText(record->UserName));
    // A stored password is never shown: the field of a managed device stays empty, and an
    // empty field keeps the stored password on save.
    if (m_nMode == MODE_EDIT)
        ui->m_passWord->clear();
    else
        ui->m_passWord->setText(FieldText(record->PassWord));
    ui->m_macAdd->setText(FieldText(record->MAC));
    // For these login types the record holds the ID in Adress. It is shown in the MAC field, and
    // for the cloud ID type onOkClicked moves it back.
    if (record->bIp == LOGIN_TYPE_CLOUD_ID || record->bIp == LOGIN_TYPE_TUNNEL ||
        record->bIp == LOGIN_TYPE_PORT_MAPPING) {
        ui->m_macAdd->setText(address);
        ui->m_devIp->clear();
    }

    ui->m_cmbDevModel->setCurrentIndex(ui->m_cmbDevModel->findData(record->DevFac));
    SelectDeviceType(record->DevType);

    // Locked only now, because selecting the login type above may have enabled the address and
    // port fields.
    ui->m_devIp->setEnabled(false);
    ui->m_devPort->setEnabled(false);
    ui->m_macAdd->setEnabled(false);
    ui->m_cmbDevType->setEnabled(false);

    ui->m_cmbGroupName->setCurrentIndex(ui->m_cmbGroupName->findData(record->OrgID));
    // Comes last because it may open the ID field that was just locked.
    ApplyEditLocks();
}

void DeviceInfoPage::ApplyEditLocks()
{
    Ui::DeviceInfoPage *ui = m_pUi;
    // In an edit the address, type, login type and group are fixed; the name, account and password
    // stay open.
    if (m_nMode == MODE_EDIT) {
        ui->m_devIp->setEnabled(false);
        ui->m_cmbDevType->setEnabled(false);
        ui->m_macAdd->setEnabled(false);
        ui->m_cmbLoginType->setEnabled(false);
        ui->m_cmbGroupName->setEnabled(false);
    }
    // The MAC field holds the cloud ID here, so it stays open in every mode, an edit included.
    if (ui->m_cmbLoginType->currentIndex() == kCloudIdEntry)
        ui->m_macAdd->setEnabled(true);
}

// Switches the form between two layouts: address and port visible with the MAC locked, or address
// and port hidden with the MAC field serving as input for the cloud ID.
void DeviceInfoPage::slot_OnChangeLoginType(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    Ui::DeviceInfoPage *ui = m_pUi;
    const int code = index >= 0 ? ui->m_cmbLoginType->itemData(index).toInt() : 0;
    if (IsAddressLoginType(code)) {
        ui->labemac_serial->setText(Translate(QStringLiteral("Dev.Device MAC:")));
        ui->m_macAdd->setEnabled(false);
        ui->m_devIp->setEnabled(true);
        ui->m_devPort->setEnabled(true);
        // Every change to an address type puts the default port back, also one from IP to domain,
        // so a port typed before is replaced.
        ui->m_devPort->setText(DefaultDevicePort());
        ui->m_devIp->show();
        ui->m_devPort->show();
        ui->labeldevip->show();
        ui->labeldevport->show();
        // The cloud ID layout empties this field, so the record's MAC is restored. A device typed
        // in by hand has no record to take it from.
        if (m_nMode != MODE_ADD_NEW && m_pDeviceInfo->MAC[0] != '\0')
            ui->m_macAdd->setText(FieldText(m_pDeviceInfo->MAC));
        ui->labeldevip->setText(Translate(QStringLiteral("Dev.Device Domain/IP:")));
    } else if (code == LOGIN_TYPE_CLOUD_ID) {
        ui->labemac_serial->setText(Translate(QStringLiteral("Dev.Device Cloud ID:")));
        ui->m_macAdd->setEnabled(true);
        // The MAC must go, or it would be saved as the cloud ID.
        ui->m_macAdd->clear();
        ui->m_devIp->setEnabled(false);
        ui->m_devPort->setEnabled(false);
        ui->m_devPort->clear();
        ui->labeldevip->hide();
        ui->labeldevport->hide();
        ui->m_devIp->hide();
        ui->m_devPort->hide();
    }
}

void DeviceInfoPage::slot_onCmbDevModel(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    Ui::DeviceInfoPage *ui = m_pUi;
    // A model's defaults are for a device being added. An edited device keeps its port, type
    // (both locked here), account and password: picking its model again must not change what
    // the operator cannot see change, and a device saved with a default account no longer logs in.
    if (m_nMode == MODE_EDIT)
        return;
    // An earlier pick of model 1 may have locked the type.
    ui->m_cmbDevType->setEnabled(true);
    // The common defaults come first and the cases below change only what differs, so nothing of
    // the previous model stays. Picking model 4 and then model 5 takes the port from 8000 to the
    // default and on to 34567, and leaves the password empty.
    ui->m_passWord->clear();
    ui->m_devPort->setText(DefaultDevicePort());
    ui->m_userName->setText(DefaultDeviceUserName());
    // Switches on the factory code stored with the item, not on its position in the list.
    switch (ui->m_cmbDevModel->itemData(index).toInt()) {
    // This model is fixed to type 2, "Dev.IPC". Model 6 preselects the same type but leaves the
    // choice open.
    case 1:
        SelectDeviceType(2);
        ui->m_cmbDevType->setEnabled(false);
        break;
    case 3:
        ui->m_devPort->setText(QStringLiteral("37777"));
        ui->m_passWord->setText(DefaultDevicePassword());
        break;
    case 4:
        ui->m_devPort->setText(QStringLiteral("8000"));
        ui->m_passWord->setText(DefaultDevicePasswordFactory4());
        break;
    case 5:
        ui->m_devPort->setText(QStringLiteral("34567"));
        break;
    case 6:
        ui->m_devPort->setText(QStringLiteral("6666"));
        ui->m_passWord->setText(DefaultDevicePassword());
        SelectDeviceType(2);
        break;
    case 7:
        ui->m_devPort->setText(QStringLiteral("554"));
        ui->m_passWord->setText(DefaultDevicePassword());
        break;
    case 9:
        ui->m_devPort->setText(QStringLiteral("80"));
        break;
    default:
        break;
    }
}

// The login type that a save will use: the selected entry, or a fallback when nothing is selected.
int DeviceInfoPage::CurrentLoginType() const
{
    const int index = m_pUi->m_cmbLoginType->currentIndex();
    if (index >= 0)
        return m_pUi->m_cmbLoginType->itemData(index).toInt();
    // A managed device reached by serial number, tunnel or port mapping: the list has no entry
    // for it, and an edit must not turn it into an IP device.
    return m_nMode == MODE_EDIT ? m_pDeviceInfo->bIp : LOGIN_TYPE_IP;
}

void DeviceInfoPage::ShowWarning(const QString &text)
{
    TipsDlg tips;
    tips.ShowMessage(text, Translate(QStringLiteral("Dev.Dev manage")), true, 0);
}

// Reads the fields once and checks them in order. Each failed check shows one warning and returns
// before m_pDeviceInfo is touched, so the operator can correct the input and save again. Only then
// is the record built and handed to the directory.
void DeviceInfoPage::onOkClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    Ui::DeviceInfoPage *ui = m_pUi;
    const QString name = ui->m_devName->text();
    const QString address = ui->m_devIp->text();
    const QString mac = ui->m_macAdd->text();
    const QString port = ui->m_devPort->text();
    const QString user = ui->m_userName->text();
    const QString password = ui->m_passWord->text();
    const int loginType = CurrentLoginType();
    // The edit of a device whose login type the list does not offer changes no login field
    // but the account: its address, MAC or serial number and port stay as stored.
    const bool keepAddress =
        m_nMode == MODE_EDIT && !IsAddressLoginType(loginType) && loginType != LOGIN_TYPE_CLOUD_ID;

    // What the operator could not change in an edit (address and port are locked there) is
    // kept as stored even when an older version stored it badly; everything else is checked.
    const bool editing = m_nMode == MODE_EDIT;
    // Stays 0 for login types without an address, whose port is not read.
    int portNumber = 0;
    if (!keepAddress && IsAddressLoginType(loginType)) {
        // This applies to an edit too: the exception for a kept address below does not cover an
        // empty one.
        if (address.isEmpty() || !FitsField(address, sizeof(m_pDeviceInfo->Adress))) {
            ShowWarning(Translate(QStringLiteral("Tip.DomainName or Ip address error")));
            return;
        }
        const bool addressKept = editing && address == FieldText(m_pDeviceInfo->Adress);
        // The IP type demands a dotted IPv4 address; the domain type uses the wider check.
        const bool addressOk =
            loginType == LOGIN_TYPE_IP ? IsDottedIpv4(address) : IsDeviceAddress(address);
        if (!addressKept && !addressOk) {
            ShowWarning(Translate(QStringLiteral("Tip.Please enter a valid address:")) +
                        QLatin1Char(' ') + FieldNameFromLabel(ui->labeldevip->text()));
            return;
        }
        if (port.isEmpty()) {
            ShowWarning(Translate(QStringLiteral("Tip.Port cann't be null")));
            return;
        }
        // Compared as text with what SetDeviceInfo displayed: a stored port of 0 appears as "0"
        // and passes unchanged.
        const bool portKept = editing && port == QString::number(m_pDeviceInfo->Port);
        if (!ParseDevicePort(port, &portNumber) && !portKept) {
            ShowWarning(Translate(QStringLiteral("Tip.Please enter a port from 1 to 65535:")) +
                        QLatin1Char(' ') + FieldNameFromLabel(ui->labeldevport->text()));
            return;
        }
        // The parse may have failed for a kept port, so the number comes from the record.
        if (portKept)
            portNumber = m_pDeviceInfo->Port;
    }
    if (!keepAddress && loginType == LOGIN_TYPE_CLOUD_ID && mac.isEmpty()) {
        ShowWarning(Translate(QStringLiteral("Tip.Serial Num cann't be null")));
        return;
    }
    // A name of blanks alone would show as no name in every list.
    if (name.trimmed().isEmpty()) {
        ShowWarning(Translate(QStringLiteral("Tip.Name cann't be null")));
        return;
    }
    if (!IsSafeDeviceUserName(user)) {
        ShowWarning(
            Translate(QStringLiteral("Tip.The user name must not contain a slash or two dots:")) +
            QLatin1Char(' ') + FieldNameFromLabel(ui->labeldevusername->text()));
        return;
    }
    // Text that would not fit its record field is refused rather than cut: a cut name or
    // account would be stored, and sent to the device, other than it was typed.
    struct FieldCheck
    {
        QString text;
        int size;
        const QLabel *label;
    };
    // One input field serves two record fields: a cloud ID ends up in Adress, a MAC in MAC. The
    // limit is that of the field it will be stored in.
    const int macSize = loginType == LOGIN_TYPE_CLOUD_ID ? int(sizeof(m_pDeviceInfo->Adress))
                                                         : int(sizeof(m_pDeviceInfo->MAC));
    // With keepAddress the MAC is not written, so an empty text takes its place and passes the
    // check.
    const FieldCheck checks[] = {
        {name, int(sizeof(m_pDeviceInfo->DevName)), ui->labeldevname},
        {keepAddress ? QString() : mac, macSize, ui->labemac_serial},
        {user, int(sizeof(m_pDeviceInfo->UserName)), ui->labeldevusername},
        {password, int(sizeof(m_pDeviceInfo->PassWord)), ui->labeldevpwd},
    };
    for (const FieldCheck &check : checks) {
        if (!FitsField(check.text, check.size)) {
            ShowWarning(Translate(QStringLiteral("Tip.The text is too long:")) + QLatin1Char(' ') +
                        FieldNameFromLabel(check.label->text()));
            return;
        }
    }

    // Gives 0 when nothing is selected.
    auto dataOf = [](const QComboBox *combo) {
        return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
    };
    int type = dataOf(ui->m_cmbDevType);
    int factory = dataOf(ui->m_cmbDevModel);
    const int group = dataOf(ui->m_cmbGroupName);

    CDataCenter *store = CDataCenter::GetInstance();
    QString storedPassword;
    // An edit starts from the store's present record instead of the copy made when the dialog
    // opened. Fields this dialog does not handle thus keep changes made in the meantime. If the
    // store cannot supply the record, nothing is saved.
    if (m_nMode == MODE_EDIT) {
        DEVICE_INFO current;
        if (!store->CopyDeviceInfo(m_pDeviceInfo->ID, &current))
            return;
        m_pDeviceInfo->Assign(current);
        storedPassword = FieldText(current.PassWord);
        // A type or model the lists do not know stays as stored instead of becoming 0.
        if (ui->m_cmbDevType->currentIndex() < 0)
            type = current.DevType;
        if (ui->m_cmbDevModel->currentIndex() < 0)
            factory = current.DevFac;
    }

    DEVICE_INFO *d = m_pDeviceInfo;
    SetField(d->DevName, name);
    SetField(d->UserName, user);
    // An empty password means "unchanged" only in an edit; for a device being added it is stored
    // as empty.
    SetField(d->PassWord, (m_nMode == MODE_EDIT && password.isEmpty()) ? storedPassword : password);
    if (!keepAddress) {
        SetField(d->Adress, address);
        SetField(d->MAC, mac);
        // Checked above for an address device; a cloud-ID device has no port.
        d->Port = IsAddressLoginType(loginType) ? portNumber : 0;
    }
    d->DevType = type;
    d->DevFac = factory;
    d->bIp = loginType;
    d->OrgID = group;
    // The input field held the cloud ID, so it belongs in Adress, and the MAC becomes empty. This
    // replaces both values written above, where an ID longer than the MAC field would have been
    // cut.
    if (!keepAddress && loginType == LOGIN_TYPE_CLOUD_ID) {
        SetField(d->MAC, QString());
        SetField(d->Adress, mac);
    }

    if (m_nMode == MODE_EDIT) {
        // Without a directory the result is -1, which is treated like a refusal: a warning, and
        // the dialog stays open.
        const int result = m_pDevices ? m_pDevices->UpdateDevice(*d) : -1;
        if (result == CDeviceDirectory::NOT_SAVED) {
            // The dialog stays open with what was entered, for another try.
            CDeviceDirectory::ShowNotSavedPrompt(this);
            return;
        }
        if (result != 0) {
            ShowWarning(
                Translate(QStringLiteral("Tip.The device name has been used by other device!")));
            return;
        }
    } else {
        // Set for both kinds of adding, so the directory receives id 0 whatever id the record
        // given to SetDeviceInfo carried.
        d->ID = 0;
        const int result = m_pDevices ? m_pDevices->AddDevice(*d) : -1;
        if (result == CDeviceDirectory::NOT_SAVED) {
            CDeviceDirectory::ShowNotSavedPrompt(this);
            return;
        }
        if (result != 0) {
            ShowWarning(
                Translate(QStringLiteral("Tip.The device name or the devIp has already exist!")));
            return;
        }
    }
    // Every kind of device gets a line that says what was done to which device.
    PostOperationLog(DeviceLogText(m_nMode == MODE_EDIT ? "Edit" : "Add", *d));
    // Reached only after the directory returned 0. The search page relies on this: it marks its
    // row as added when the dialog reports Accepted.
    accept();
}

// Nothing needs undoing, because the input has so far changed only the fields and this dialog's
// own copy of the record.
void DeviceInfoPage::onCancelClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}
