/*
 * Shows one user account as a card: name, type, phone, picture and rights in the title, and the
 * permitted devices in a table that folds out. Three states work together: m_userInfo is the
 * account record, m_pDeviceStore the device ids of the user's file, and m_devices the devices now
 * in the table. UpdateCard rebuilds the table and m_devices from the store, with names and
 * addresses from the data center. slot_SingleDevice changes the table and m_devices but not the
 * store, so SaveDeviceFile must run before the next UpdateCard, or those changes are lost.
 */
#include "sysmgmt/UserInfoWidget.h"

#include "ui_UserInfoWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "mainwindow/RememberedPassword.h"
#include "store/DataCenter.h"
#include "store/SettingsFile.h"
#include "store/SystemSettings.h"
#include "store/UserNames.h"
#include "store/XMLDeviceInfo.h"
#include "widgets/ElidedNames.h"
#include "widgets/ElasticWnd.h"

#include <QDir>
#include <QHeaderView>
#include <QPixmap>
#include <QSettings>

#include <cstring>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminator is still read within its bounds.
QString FieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

// Each replacement of m_pDeviceStore comes from here, so the ids-only mode is set before anything
// is loaded or saved.
std::unique_ptr<XMLDeviceInfo> NewDeviceStore()
{
    std::unique_ptr<XMLDeviceInfo> store(new XMLDeviceInfo);
    // A user's data.xml lists device ids only; the records are the administrator's.
    store->SetFullRecords(false);
    store->Clear();
    return store;
}
} // namespace

// The index is the bit number in UserPower: entry 0 belongs to value 1, entry 7 to value 128.
// Reordering the entries would mislabel the rights of existing accounts.
const char *const CUserInfoWidget::kRightKeys[8] = {
    "User.MonitorPlan",   "User.Playback",      "User.PTZCtrl",    "User.BackUp",
    "User.Device Manage", "User.Decode Manage", "User.Alarm Link", "User.E-map"};

CUserInfoWidget::CUserInfoWidget(bool alwaysExpanded, QWidget *parent)
    : QFrame(parent), m_pUi(new Ui::CUserInfoWidget), m_bAlwaysExpanded(alwaysExpanded),
      m_pDeviceStore(NewDeviceStore())
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    setObjectName(QStringLiteral("CUserInfoWidget"));

    QTableWidget *table = m_pUi->m_tableDevice;
    table->setColumnCount(4);
    table->setColumnWidth(0, 100);
    table->setColumnWidth(1, 250);
    table->setColumnWidth(2, 250);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    ShowCutNamesOnHover(table);

    CGlobalContext *context = CGlobalContext::GetInstance();
    setStyleSheet(
        QStringLiteral("QWidget#CUserInfoWidget{border:1px solid %1;border-radius:6px;%2}")
            .arg(context->GetBorderColorText(),
                 context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"))));

    table->setHorizontalHeaderLabels({Tr("User.DeviceID"), Tr("User.Device Name"),
                                      Tr("User.Device Ip"), Tr("User.Device Port")});
    m_pUi->m_lbUserName1->setText(Tr("User.UserName"));
    m_pUi->m_lbNameType1->setText(Tr("User.Type"));
    m_pUi->m_lbPower1->setText(Tr("User.Powers"));
    m_pUi->m_lbPhone1->setText(Tr("User.Phone"));
    // Many rights take the width beside the picture before they wrap.
    m_pUi->m_lbPower->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_pUi->gridLayout->setColumnStretch(2, 1);
    // Sample texts until the first refresh: an empty card shows nothing misleading.
    m_pUi->m_lbUserName->clear();
    m_pUi->m_lbNameType->clear();

    // Both widgets leave the form's layout before the folding panel takes them as title and
    // content; the panel then takes their place in the layout.
    m_pUi->verticalLayout->removeWidget(m_pUi->m_baseInfoWidget);
    m_pUi->verticalLayout->removeWidget(table);
    m_pPanel = new CElasticWnd(this);
    m_pPanel->SetTitleWidget(m_pUi->m_baseInfoWidget, false);
    m_pPanel->SetContentWidget(table);
    m_pPanel->SetSpacing(6);
    m_pPanel->SetMargin(0);
    m_pPanel->SetExpanded(false);
    if (alwaysExpanded)
        m_pPanel->SetAlwaysExpanded(true);
    m_pUi->verticalLayout->addWidget(m_pPanel);
    connect(m_pPanel, &CElasticWnd::sig_activeWidget, this, &CUserInfoWidget::slot_activeWidget);
}

CUserInfoWidget::~CUserInfoWidget()
{
    delete m_pUi;
}

// Copies the record only; the card shows it after the next UpdateCard.
void CUserInfoWidget::SetUserInfo(const XMLUserInfo &info)
{
    m_userInfo.CopyFrom(&info);
}

// Joins the names of the set bits in bit order. Bit 4 is preceded by a comma and the other bits
// after bit 0 by a space, so 19 (bits 0, 1 and 4) gives the first two names with a space between
// them, then a comma and the fifth. Bits above 7 are ignored.
QString CUserInfoWidget::RightsText(int power)
{
    QString text;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(power & (1 << bit)))
            continue;
        if (bit == 4)
            text += QLatin1Char(',');
        else if (bit != 0)
            text += QLatin1Char(' ');
        text += Tr(kRightKeys[bit]);
    }
    return text;
}

void CUserInfoWidget::UpdateCard()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Cleared together with the rows: AddDeviceRow skips ids found in m_devices, so a leftover
    // entry would keep its device out of the new table.
    m_devices.clear();
    m_pUi->m_tableDevice->setRowCount(0);

    m_pUi->m_lbUserName->setText(FieldText(m_userInfo.UserName, sizeof m_userInfo.UserName));
    m_pUi->m_lbPhone->setText(FieldText(m_userInfo.UserPhone, sizeof m_userInfo.UserPhone));
    if (m_userInfo.UserType == 0)
        m_pUi->m_lbNameType->setText(Tr("User.Normal user"));
    else if (m_userInfo.UserType == 1)
        m_pUi->m_lbNameType->setText(Tr("User.System manager"));
    else
        m_pUi->m_lbNameType->clear();

    QPixmap picture;
    const QString path = FieldText(m_userInfo.PicturePath, sizeof m_userInfo.PicturePath);
    // Without a path, or when the file cannot be loaded, the label is cleared so that the previous
    // user's picture does not stay. A loaded picture is stretched to the label's size without
    // keeping its proportions.
    if (!path.isEmpty() && picture.load(path))
        m_pUi->m_lbPicture->setPixmap(picture.scaled(
            m_pUi->m_lbPicture->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    else
        m_pUi->m_lbPicture->clear();

    m_pUi->m_lbPower->setText(RightsText(m_userInfo.UserPower));

    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO entry;
    // The user's store yields ids; what the row shows is looked up in the data center. An id that
    // the data center does not know gets no row.
    for (int r = m_pDeviceStore->GetFirstDevice(&entry); r == 0;
         r = m_pDeviceStore->GetNextDevice(&entry)) {
        DEVICE_INFO device;
        if (store->CopyDeviceInfo(entry.ID, &device))
            AddDeviceRow(device);
    }
}

// Takes over a copy of the other card's device list, so later edits on either card do not touch
// the other. Null gives an empty list without a file path, and passing the card's own store keeps
// it; the card is redrawn in each case.
void CUserInfoWidget::SetDeviceStore(XMLDeviceInfo *other)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (other && other != m_pDeviceStore.get()) {
        std::unique_ptr<XMLDeviceInfo> copy = NewDeviceStore();
        const std::string path = other->Path();
        if (!path.empty()) {
            // Remembers the path; the content is the other card's, not the disk's.
            copy->LoadFile(path.c_str());
            // Drops what the load brought in, otherwise devices from the disk would mix with those
            // copied below.
            copy->Clear();
        }
        DEVICE_INFO entry;
        for (int r = other->GetFirstDevice(&entry); r == 0; r = other->GetNextDevice(&entry)) {
            DEVICE_INFO device;
            device.ID = entry.ID;
            device.OrgID = entry.OrgID;
            copy->AddDevice(&device);
        }
        m_pDeviceStore = std::move(copy);
    } else if (!other) {
        m_pDeviceStore = NewDeviceStore();
    }
    UpdateCard();
}

void CUserInfoWidget::LoadDeviceFile(const QString &path)
{
    LoadDeviceFileQuiet(path);
    UpdateCard();
}

// Replaces the store without touching the table or m_devices, which keep the former devices until
// UpdateCard runs.
void CUserInfoWidget::LoadDeviceFileQuiet(const QString &path)
{
    m_pDeviceStore = NewDeviceStore();
    m_pDeviceStore->LoadFile(path.toUtf8().constData());
}

// Writes userinfo.xml into the user's folder. Returns -1 when the name gives no folder or the
// common user directory does not exist, else the result of the save, where 0 is success. The
// device list is not part of it; SaveDeviceFile writes that.
int CUserInfoWidget::SaveUserInfo(bool passwordChanged)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The folder comes from the record's name: a name that could leave ../User (empty, "..",
    // separators) writes nothing at all.
    const QString folder = UserFolderOf(FieldText(m_userInfo.UserName, sizeof m_userInfo.UserName));
    if (folder.isEmpty() || !QDir(GlobalUserDirectory()).exists())
        return -1;
    // The folder must be there before the save, which for a new user is the first file in it.
    EnsureOwnerOnlyFolder(folder);
    const int result =
        m_userInfo.SaveFile((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData());

    // A failed save leaves the remembered login as it is.
    if (m_userInfo.UserType == 1 && passwordChanged && result == 0) {
        // The record holds a one-way hash, never a remembered password: a remembered login of
        // this account would now be stale, so it is forgotten.
        const QString name = FieldText(m_userInfo.UserName, sizeof m_userInfo.UserName);
        bool remembered = false;
        UpdateSettingsFile(
            GlobalUserDirectory() + QStringLiteral("/Config.ini"),
            [&name, &remembered](QSettings &global) {
                // The settings remember a single login, so they are changed only when it belongs
                // to this account. The flag carries the answer out to the keyring step below.
                if (SameUserName(global.value(QStringLiteral("Login/User")).toString(), name)) {
                    remembered = true;
                    global.setValue(QStringLiteral("Login/RemeberPW"), false);
                    global.setValue(QStringLiteral("Login/AutoLogin"), false);
                    global.remove(QStringLiteral("Login/PW"));
                }
            });
        // The desktop's keyring, where one runs, forgets it too.
        if (remembered)
            CRememberedPassword(GlobalUserDirectory()).ForgetInKeyring();
    }
    return result;
}

// Writes the devices of the table, not those last loaded: the store is emptied and refilled from
// m_devices. For a new user the store is first tied to data.xml in the folder of the current user
// name, so m_userInfo must already hold that name. Returns -1 when there is no folder or no file
// path, else the result of the save.
int CUserInfoWidget::SaveDeviceFile(bool newUser)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (newUser) {
        const QString folder =
            UserFolderOf(FieldText(m_userInfo.UserName, sizeof m_userInfo.UserName));
        if (folder.isEmpty())
            return -1;
        m_pDeviceStore = NewDeviceStore();
        // Loading gives the store its path for the save; any devices read here are cleared below.
        m_pDeviceStore->LoadFile((folder + QStringLiteral("/data.xml")).toUtf8().constData());
    }
    if (m_pDeviceStore->Path().empty())
        return -1;
    m_pDeviceStore->Clear();
    for (const auto &entry : m_devices) {
        DEVICE_INFO device;
        device.ID = entry.first;
        // The group id is saved beside the device id; the other fields come from the data center
        // at display time.
        device.OrgID = entry.second.OrgID;
        m_pDeviceStore->AddDevice(&device);
    }
    return m_pDeviceStore->SaveFile();
}

void CUserInfoWidget::SetExpanded(bool expand)
{
    // A card made as always expanded ignores a request to fold.
    m_pPanel->SetExpanded(expand || m_bAlwaysExpanded);
}

bool CUserInfoWidget::IsExpanded() const
{
    return m_pPanel->IsExpanded();
}

// Adds to m_devices and the table together, so that they hold the same ids. A device already
// listed is left alone, and its row is not refreshed with newer values.
void CUserInfoWidget::AddDeviceRow(DEVICE_INFO device)
{
    if (m_devices.count(device.ID))
        return;
    m_devices[device.ID] = device;
    QTableWidget *table = m_pUi->m_tableDevice;
    const int row = table->rowCount();
    table->insertRow(row);
    const QString name = FieldText(device.DevName, sizeof device.DevName);
    const QString address = FieldText(device.Adress, sizeof device.Adress);
    table->setItem(row, 0, new QTableWidgetItem(QString::number(device.ID)));
    // A device without a name shows its address in the name column too.
    table->setItem(row, 1, new QTableWidgetItem(name.isEmpty() ? address : name));
    table->setItem(row, 2, new QTableWidgetItem(address));
    table->setItem(row, 3, new QTableWidgetItem(QString::number(device.Port)));
}

// Finds the row by the id text that AddDeviceRow wrote into column 0. One match is enough since an
// id has at most one row, and returning at once avoids walking on over shifted rows.
void CUserInfoWidget::RemoveDeviceRow(long deviceId)
{
    QTableWidget *table = m_pUi->m_tableDevice;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (item && item->text().toLong() == deviceId) {
            table->removeRow(row);
            m_devices.erase(deviceId);
            return;
        }
    }
}

QList<long> CUserInfoWidget::DeviceIds() const
{
    QList<long> ids;
    for (const auto &entry : m_devices)
        ids.append(entry.first);
    return ids;
}

void CUserInfoWidget::slot_activeWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Passes the card itself along, so that a receiver with several cards can tell which one was
    // activated.
    emit sig_activeWidger(this);
}

// Adding needs the device's record from the data center and does nothing when it is unknown there.
// Removing needs only the id, so it also works for a device already deleted from the data center.
void CUserInfoWidget::slot_SingleDevice(long deviceId, bool remove)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!remove) {
        DEVICE_INFO device;
        if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
            AddDeviceRow(device);
        return;
    }
    m_userInfo.RemoveDevice(uint32_t(deviceId));
    RemoveDeviceRow(deviceId);
}

void CUserInfoWidget::slot_AllDevice(bool, int)
{}
