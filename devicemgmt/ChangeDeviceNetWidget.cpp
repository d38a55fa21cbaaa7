/*
 * Shows one device's login and network settings for editing, or, in add mode, its login and the
 * group it goes into. SetSearchDevice or SetDeviceInfo copies a record into both the edits and the
 * members; SetAddMode swaps the network controls for the group list. OK passes through
 * RefusedField first, and just an accepted form is copied from the edits to the members before the
 * dialog closes. The code talks to no device itself: the outcome is the dialog result plus those
 * members. The form's methods belong on the GUI thread.
 */
#include "devicemgmt/ChangeDeviceNetWidget.h"
#include "ui_ChangeDeviceNetWidget.h"

#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "devicemgmt/DeviceManageCommon.h"
#include "store/DataCenter.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include <QVBoxLayout>

#include <cstring>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

// The length is bounded by N, so a field filled to its last byte without a NUL is still read
// within its bounds.
template <size_t N> QString FieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, int(strnlen(field, N)));
}

// Copies the UTF-8 form of text into a fixed field, cut at a character boundary so that the
// field always keeps its final NUL; the rest of the field is zero.
template <size_t N> void SetField(char (&field)[N], const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    int end = qMin(utf8.size(), int(N) - 1);
    // The byte at end is the first one dropped. While it is a UTF-8 continuation byte the cut
    // would split a character, so it moves back to that character's lead byte. With N = 4 and
    // "abé" (61 62 C3 A9), end goes from 3 to 2 and the field gets "ab".
    while (end > 0 && end < utf8.size() &&
           (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    std::memset(field, 0, N);
    std::memcpy(field, utf8.constData(), size_t(end));
}

QString DottedBytes(const uint8_t bytes[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

// An unknown factory code gives *known = false and an empty text; the callers then leave the model
// label as it is.
QString FactoryText(int factory, bool *known)
{
    SDK_FAC_INFO info;
    *known = CDataCenter::GetInstance()->GetSdkFactory(factory, &info) == 0;
    return *known ? Translate(FieldText(info.Info)) : QString();
}

} // namespace

// The form starts as the network form: group list hidden and user name locked. SetAddMode reverses
// both.
CChangeDeviceNetWidget::CChangeDeviceNetWidget(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CChangeDeviceNetWidget), m_pInner(new QDialog(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pInner->setObjectName(QStringLiteral("CChangeDeviceNetWidget"));
    m_pUi->setupUi(m_pInner);
    m_pInner->setFixedSize(400, 458);
    InitControls();
    BodyLayout()->addWidget(m_pInner);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    m_pUi->comboBox_group->hide();
    m_pUi->m_lbGroup->hide();
    m_pUi->m_edUserName->setEnabled(false);
    ApplyButtonSkin(m_pUi->m_btnOk, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("UIInside_Operate_Chk"),
                    QStringLiteral("PicSetting.Conf"));
    connect(m_pUi->m_btnOk, &QToolButton::clicked, this, &CChangeDeviceNetWidget::slot_onbtnOk);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this,
            &CChangeDeviceNetWidget::slot_onbtnCancel);
    // The fill methods never write the mask and gateway members, so these stay zero until OK is
    // accepted.
    std::memset(&m_netConfig, 0, sizeof m_netConfig);
    std::memset(m_szUserName, 0, sizeof m_szUserName);
    std::memset(m_szPassWord, 0, sizeof m_szPassWord);
    m_groupId = 0;
}

CChangeDeviceNetWidget::~CChangeDeviceNetWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    // This frees just the struct of pointers; the widgets themselves belong to m_pInner, which Qt
    // deletes as a child of this dialog.
    delete m_pUi;
}

// Must run after setupUi, which creates the controls named here. SetAddMode later replaces the
// groupBox_2 title and the window title.
void CChangeDeviceNetWidget::InitControls()
{
    Ui::CChangeDeviceNetWidget *ui = m_pUi;
    ui->groupBox_3->setTitle(Translate(QStringLiteral("Dev.Device info")));
    ui->m_lbMAC->setText(Translate(QStringLiteral("Dev.Device MAC:")));
    ui->m_lbFAC->setText(Translate(QStringLiteral("Dev.Model:")));
    ui->groupBox->setTitle(Translate(QStringLiteral("Dev.Login Info")));
    ui->m_lbUserName->setText(Translate(QStringLiteral("Dev.User name:")));
    ui->m_lbPassword->setText(Translate(QStringLiteral("Dev.PassWord:")));
    ui->groupBox_2->setTitle(Translate(QStringLiteral("Dev.Net Info")));
    ui->m_lbIpAddr->setText(Translate(QStringLiteral("Dev.IP:")));
    ui->m_lbSubMask->setText(Translate(QStringLiteral("Dev.SubMask:")));
    ui->m_lbGateWay->setText(Translate(QStringLiteral("Dev.GateWay:")));
    ui->m_lbTcpPort->setText(Translate(QStringLiteral("Dev.Device port:")));
    ui->m_btnOk->setText(Translate(QStringLiteral("OK")));
    ui->m_btnCancel->setText(Translate(QStringLiteral("Cancel")));
    SetTitle(Translate(QStringLiteral("Dev.change Net information of device")));
}

void CChangeDeviceNetWidget::SetSearchDevice(const DEVICE_SEARCH_INFO *device)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!device)
        return;
    const QString ip = FieldText(device->ip);
    SetField(m_netConfig.ip, ip);
    m_netConfig.port = device->port;
    SetField(m_szUserName, FieldText(device->user));
    SetField(m_szPassWord, FieldText(device->password));
    m_pUi->m_edUserName->setText(FieldText(device->user));
    m_pUi->m_edPassWord->setText(FieldText(device->password));
    m_pUi->m_lbMACinfo->setText(FieldText(device->mac));
    bool known = false;
    const QString model = FactoryText(device->devFac, &known);
    if (known)
        m_pUi->m_lbFACinfo->setText(model);
    m_pUi->m_edIp->setText(ip);
    m_pUi->m_edTCP->setText(QString::number(device->port));
    m_pUi->m_edSubMask->setText(DottedBytes(device->netConfig.mask));
    m_pUi->m_edGateWay->setText(DottedBytes(device->netConfig.gateway));
}

// Unlike SetSearchDevice, this leaves the mask and gateway edits untouched.
void CChangeDeviceNetWidget::SetDeviceInfo(const DEVICE_INFO *device)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!device)
        return;
    const QString ip = FieldText(device->Adress);
    SetField(m_netConfig.ip, ip);
    m_netConfig.port = device->Port;
    SetField(m_szUserName, FieldText(device->UserName));
    SetField(m_szPassWord, FieldText(device->PassWord));
    m_pUi->m_edUserName->setText(FieldText(device->UserName));
    m_pUi->m_edPassWord->setText(FieldText(device->PassWord));
    m_pUi->m_lbMACinfo->setText(FieldText(device->MAC));
    bool known = false;
    const QString model = FactoryText(device->DevFac, &known);
    if (known)
        m_pUi->m_lbFACinfo->setText(model);
    // The address field holds at most 20 characters; the fixed field takes what fits.
    m_pUi->m_edIp->setText(FieldText(m_netConfig.ip));
    m_pUi->m_edTCP->setText(QString::number(device->Port));
}

void CChangeDeviceNetWidget::SetAddMode(unsigned long rootGroupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    Ui::CChangeDeviceNetWidget *ui = m_pUi;
    ui->groupBox_2->setTitle(Translate(QStringLiteral("Dev.Device Group")));
    ui->m_lbGroup->setText(Translate(QStringLiteral("Dev.Group Name:")));
    // Hiding keeps the texts: OK still reads the address, mask, gateway and port from these edits,
    // so what a fill method put there is carried through.
    for (QWidget *w :
         {static_cast<QWidget *>(ui->m_lbIpAddr), static_cast<QWidget *>(ui->m_edIp),
          static_cast<QWidget *>(ui->m_lbSubMask), static_cast<QWidget *>(ui->m_edSubMask),
          static_cast<QWidget *>(ui->m_lbGateWay), static_cast<QWidget *>(ui->m_edGateWay),
          static_cast<QWidget *>(ui->m_lbTcpPort), static_cast<QWidget *>(ui->m_edTCP),
          static_cast<QWidget *>(ui->groupBox_3)})
        w->hide();
    ui->comboBox_group->show();
    ui->m_lbGroup->show();
    ui->m_edUserName->setEnabled(true);
    m_bAddMode = true;
    // Emptied first so that a second call doesn't list the groups twice.
    ui->comboBox_group->clear();
    QList<int> visited;
    FillGroupCombo(int(rootGroupId), &visited);
    SetTitle(Translate(QStringLiteral("Dev.add new device")));
}

// Lists a group before its children, depth first: if 1 has children 2 and 3, and 2 has child 4,
// the order is 1, 2, 4, 3. A group the store can't find is skipped, while its siblings are still
// added.
void CChangeDeviceNetWidget::FillGroupCombo(int groupId, QList<int> *visited)
{
    // A group listed twice in a hand-edited file is shown once (and cannot loop).
    if (visited->contains(groupId))
        return;
    // Recorded before the children are visited, so a group that is its own descendant ends the
    // recursion.
    visited->append(groupId);
    ORG_INFO group;
    if (CDataCenter::GetInstance()->GetGroup(groupId, &group) != 0)
        return;
    // The ID travels as item data; slot_onbtnOk takes the chosen group from there, not from the
    // text.
    m_pUi->comboBox_group->addItem(FieldText(group.OrgName), group.ID);
    for (int child : group.Children)
        FillGroupCombo(child, visited);
}

// Returns the message for the first refused entry, or an empty string when the form can be taken.
QString CChangeDeviceNetWidget::RefusedField() const
{
    Ui::CChangeDeviceNetWidget *ui = m_pUi;
    // Makes a label fit the end of a message: "IP:" becomes "IP". Just one plain colon is removed.
    auto name = [](const QLabel *label) {
        QString text = label->text().trimmed();
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text;
    };
    const QString addressKey = QStringLiteral("Tip.Please enter a valid address:");
    // The add form asks for the account only (its address and port, hidden, are the found
    // device's own); the network form shows the found device's account without letting it
    // change.
    if (m_bAddMode) {
        if (IsSafeDeviceUserName(ui->m_edUserName->text()))
            return QString();
        return Translate(
                   QStringLiteral("Tip.The user name must not contain a slash or two dots:")) +
               QLatin1Char(' ') + name(ui->m_lbUserName);
    }
    if (!IsDottedIpv4(ui->m_edIp->text()))
        return Translate(addressKey) + QLatin1Char(' ') + name(ui->m_lbIpAddr);
    if (!IsDottedIpv4(ui->m_edSubMask->text()))
        return Translate(addressKey) + QLatin1Char(' ') + name(ui->m_lbSubMask);
    if (!IsDottedIpv4(ui->m_edGateWay->text()))
        return Translate(addressKey) + QLatin1Char(' ') + name(ui->m_lbGateWay);
    // Only the verdict is needed here; slot_onbtnOk converts the number itself.
    if (!ParseDevicePort(ui->m_edTCP->text(), nullptr))
        return Translate(QStringLiteral("Tip.Please enter a port from 1 to 65535:")) +
               QLatin1Char(' ') + name(ui->m_lbTcpPort);
    return QString();
}

void CChangeDeviceNetWidget::slot_onbtnOk()
{
    CORVANE_ASSERT_GUI_THREAD();
    Ui::CChangeDeviceNetWidget *ui = m_pUi;
    const QString refused = RefusedField();
    if (!refused.isEmpty()) {
        // Nothing is taken: the dialog stays open for the correction.
        TipsDlg(this).ShowMessage(refused, Translate(QStringLiteral("Dev.Dev manage")), true, 0);
        return;
    }
    SetField(m_szUserName, ui->m_edUserName->text());
    SetField(m_szPassWord, ui->m_edPassWord->text());
    SetField(m_netConfig.ip, ui->m_edIp->text());
    SetField(m_netConfig.mask, ui->m_edSubMask->text());
    SetField(m_netConfig.gateway, ui->m_edGateWay->text());
    // An empty combo box has index -1, which gives group 0.
    m_groupId =
        ui->comboBox_group->currentIndex() >= 0 ? ui->comboBox_group->currentData().toInt() : 0;
    bool ok = false;
    // Add mode doesn't check the hidden port, so a text that is no number can get here and is
    // stored as 0.
    const int port = ui->m_edTCP->text().toInt(&ok, 10);
    m_netConfig.port = ok ? port : 0;
    accept();
}

// The members keep what the fill method stored; edits typed since then are not copied.
void CChangeDeviceNetWidget::slot_onbtnCancel()
{
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}
