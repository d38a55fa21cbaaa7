// The edit panel of the user management page: adding a user, modifying the selected one,
// storing either, and choosing the picture.
#include "sysmgmt/PersonnelManagePage.h"

#include "ui_PersonnelManagePage.h"

#include "app/FileDialogHook.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "app/UserPassword.h"
#include "app/OperationLog.h"
#include "store/DataCenter.h"
#include "store/UserNames.h"
#include "sysmgmt/UserDeviceModel.h"
#include "sysmgmt/UserInfoWidget.h"
#include "widgets/PictureButton.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>

#include <cstring>
#include <memory>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

QString FieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

// The longest name the record and the user list hold, in UTF-8 bytes.
constexpr int kMaxUserNameBytes = 63;
} // namespace

int CPersonnelManagePage::RightsMask() const
{
    int mask = 0;
    const QList<CPictureButton *> buttons = RightsButtons();
    for (int bit = 0; bit < buttons.size(); ++bit) {
        if (buttons.at(bit)->isChecked())
            mask |= 1 << bit;
    }
    return mask;
}

void CPersonnelManagePage::ShowPicture(const QString &path)
{
    QPixmap picture;
    if (!path.isEmpty() && picture.load(path))
        m_pUi->m_lbPic->setPixmap(picture.scaled(m_pUi->m_lbPic->size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
    else
        m_pUi->m_lbPic->clear();
}

void CPersonnelManagePage::slot_OnBtnAdd()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_deviceTree->setEnabled(true);
    m_pUi->m_deviceTree->expandAll();
    CUserDeviceModel::GetInstance()->UncheckAll();

    XMLUserInfo empty;
    m_pEditCard->SetDeviceStore(nullptr);
    m_pEditCard->SetUserInfo(empty);
    m_pEditCard->UpdateCard();
    m_pEditCard->show();
    m_pCardList->hide();

    m_itemStates.clear();
    m_strPicturePath.clear();
    m_pUi->m_lbPic->clear();

    SetUIWidget(PANEL_ADD);
    m_pUi->m_editUserName->clear();
    m_pUi->m_editPhone->clear();
    m_pUi->m_edPassword->clear();
    m_pUi->m_edPasswordCheck->clear();
    m_pUi->m_edPassword->setPlaceholderText(QString());
    m_pUi->m_edPasswordCheck->setPlaceholderText(QString());
    m_pUi->m_cmbUserType->setItemText(0, Tr("User.Normal user"));

    m_nEditMode = EDIT_ADD;
    for (CPictureButton *button : RightsButtons()) {
        button->setChecked(false);
        button->SetButtonEnabled(true);
    }
}

void CPersonnelManagePage::slot_OnBtnEdit()
{
    CORVANE_ASSERT_GUI_THREAD();
    CUserInfoWidget *card = m_pActiveCard;
    if (!card) {
        Prompt("Tip.Please select one user!");
        return;
    }
    const XMLUserInfo &record = card->UserInfo();
    // A card whose userinfo.xml could not be read has no name: saving it would write into the
    // users' root folder.
    if (!IsSafeUserName(FieldText(record.UserName, sizeof record.UserName))) {
        Prompt("Tip.Can't find the user!");
        return;
    }
    const bool manager = record.UserType == 1;
    m_pUi->m_deviceTree->setEnabled(!manager);
    ShowUserDevices(card->DeviceStore());
    m_pUi->m_deviceTree->expandAll();

    m_pEditCard->SetUserInfo(record);
    m_pEditCard->SetDeviceStore(card->DeviceStore());
    m_strPicturePath = FieldText(record.PicturePath, sizeof record.PicturePath);
    m_pEditCard->show();

    m_pUi->m_editUserName->setText(FieldText(record.UserName, sizeof record.UserName));
    m_pUi->m_editPhone->setText(FieldText(record.UserPhone, sizeof record.UserPhone));
    // A stored password is never shown: empty fields keep it.
    m_pUi->m_edPassword->clear();
    m_pUi->m_edPasswordCheck->clear();
    m_pUi->m_edPassword->setPlaceholderText(Tr("User.Unchanged"));
    m_pUi->m_edPasswordCheck->setPlaceholderText(Tr("User.Unchanged"));
    m_pUi->m_cmbUserType->setItemText(0,
                                      manager ? Tr("User.System manager") : Tr("User.Normal user"));

    const QList<CPictureButton *> buttons = RightsButtons();
    for (int bit = 0; bit < buttons.size(); ++bit) {
        buttons.at(bit)->setChecked((record.UserPower >> bit) & 1);
        buttons.at(bit)->SetButtonEnabled(!manager);
    }
    ShowPicture(m_strPicturePath);

    m_pCardList->hide();
    SetUIWidget(PANEL_MODIFY);
    m_nEditMode = EDIT_MODIFY;
}

void CPersonnelManagePage::slot_OnBtnEdit2()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString path = AskOpenFileName(this, Tr("Select File"), QDir::currentPath(),
                                         QStringLiteral("picture (*.jpg *.png *.jpeg)"));
    // A path that does not fit the record's field is refused rather than cut to another path.
    if (path.isEmpty() || path.toUtf8().size() >= int(sizeof XMLUserInfo().PicturePath))
        return;
    ShowPicture(path);
    m_strPicturePath = path;
}

void CPersonnelManagePage::slot_OnBtnOK()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_nEditMode == EDIT_ADD)
        StoreNewUser();
    else if (m_nEditMode == EDIT_MODIFY)
        StoreModifiedUser();
    else
        ClosePanel();
}

void CPersonnelManagePage::StoreNewUser()
{
    const QString name = m_pUi->m_editUserName->text();
    const QString phone = m_pUi->m_editPhone->text();
    const QString password = m_pUi->m_edPassword->text();
    if (password != m_pUi->m_edPasswordCheck->text()) {
        Prompt("Tip.Please make sure the input password is right!");
        return;
    }
    // The name becomes a folder below ../User: letters and digits only, whatever reached the
    // field.
    static const QRegularExpression plainName(QStringLiteral("^[a-zA-Z0-9]+$"));
    if (name.isEmpty() || name.toUtf8().size() > kMaxUserNameBytes ||
        !plainName.match(name).hasMatch() || !IsSafeUserName(name)) {
        Prompt("Tip.Please input the user name!");
        return;
    }
    CDataCenter *store = CDataCenter::GetInstance();
    XMLUserList *list = store->GetUserList();
    if (list->HasUserName(name.toUtf8().constData()) || SameUserName(name, store->GetUserName()) ||
        SameUserName(name, AdminUserName())) {
        Prompt("Tip.The user exists,please change another name!");
        return;
    }
    const QByteArray hash = HashUserPassword(password);
    if (hash.isEmpty()) {
        Prompt("Tip.The password could not be saved!");
        return;
    }

    XMLUserInfo &record = m_pEditCard->UserInfo();
    std::memset(record.UserName, 0, sizeof record.UserName);
    std::memset(record.UserPassword, 0, sizeof record.UserPassword);
    std::memset(record.PicturePath, 0, sizeof record.PicturePath);
    std::memset(record.UserPhone, 0, sizeof record.UserPhone);
    record.SetUserName(name.toUtf8().constData());
    record.SetUserPassword(hash.constData());
    record.SetUserPhone(phone.toUtf8().constData());
    record.SetPicturePath(m_strPicturePath.toUtf8().constData());
    record.UserType = 0;
    record.UserPower = RightsMask();

    // The list as it was, to put back when the new user's files cannot all be written: a user
    // that is listed without its files would vanish at the next page load.
    std::unique_ptr<XMLUserList> listBefore(list->Clone());
    const QString folder = UserFolderOf(name);
    const bool folderExisted = QFileInfo::exists(folder);

    USER_LIST_ITEM entry;
    qstrncpy(entry.UserName, name.toUtf8().constData(), sizeof entry.UserName);
    const int id = list->AddUser(entry);
    if (id < 0) {
        Prompt("Tip.The user exists,please change another name!");
        return;
    }
    record.UserID = uint32_t(id);

    if (m_pEditCard->SaveUserInfo() != 0 || m_pEditCard->SaveDeviceFile(true) != 0 ||
        store->SaveUserList() != 0) {
        list->CopyFrom(listBefore.get());
        // Only a folder this save made goes again; one that was there already is left alone.
        if (!folderExisted && !folder.isEmpty())
            RemoveDirRecursive(folder);
        Prompt("Tip.The user could not be saved!");
        return;
    }

    auto *card = new CUserInfoWidget(false);
    card->SetUserInfo(record);
    card->SetDeviceStore(m_pEditCard->DeviceStore());
    m_cardEntries.insert(card, ListEntry{name, uint32_t(id)});
    AddUserCard(card);
    m_pUi->m_deviceTree->setEnabled(false);

    PostOperationLog(Tr("User.Add user") + name);
    emit sig_UsersChanged();
    ClosePanel();
}

void CPersonnelManagePage::StoreModifiedUser()
{
    CUserInfoWidget *card = m_pActiveCard;
    if (!card) {
        ClosePanel();
        return;
    }
    const QString password = m_pUi->m_edPassword->text();
    if (password != m_pUi->m_edPasswordCheck->text()) {
        Prompt("Tip.Please make sure the input password is right!");
        return;
    }
    XMLUserInfo &record = m_pEditCard->UserInfo();
    // Empty fields keep the stored password; a typed one is stored as a new hash.
    QByteArray hash;
    if (!password.isEmpty()) {
        hash = HashUserPassword(password);
        if (hash.isEmpty()) {
            Prompt("Tip.The password could not be saved!");
            return;
        }
        std::memset(record.UserPassword, 0, sizeof record.UserPassword);
        record.SetUserPassword(hash.constData());
    }
    std::memset(record.UserPhone, 0, sizeof record.UserPhone);
    std::memset(record.PicturePath, 0, sizeof record.PicturePath);
    record.SetUserPhone(m_pUi->m_editPhone->text().toUtf8().constData());
    record.SetPicturePath(m_strPicturePath.toUtf8().constData());
    // Only the eight rights are written: bits above them are always stored as 0.
    record.UserPower = RightsMask();

    // The card keeps showing what is on disk until the files are written; the panel stays
    // open with the edits for another try.
    if (m_pEditCard->SaveUserInfo(!hash.isEmpty()) != 0) {
        m_pEditCard->SetUserInfo(card->UserInfo());
        Prompt("Tip.The user could not be saved!");
        return;
    }
    // A system manager's permitted devices are not edited here, and the built-in account's
    // data.xml is the full device tree of every user: writing it as a list of ids would lose
    // every group and device record.
    const QString name = FieldText(record.UserName, sizeof record.UserName);
    const bool devicesSaved = record.UserType == 1 || SameUserName(name, AdminUserName()) ||
                              m_pEditCard->SaveDeviceFile(false) == 0;

    CDataCenter *store = CDataCenter::GetInstance();
    if (!hash.isEmpty() && SameUserName(name, store->GetUserName())) {
        // The logged-in account's own new password: the lock and password dialogs check the
        // store's copy, which must not keep accepting the old one.
        store->GetUserInfo()->SetUserPassword(hash.constData());
    }

    card->SetUserInfo(record);
    PostOperationLog(Tr("User.Edit user") + m_pUi->m_editUserName->text());
    if (!devicesSaved) {
        // The account itself was written; its permitted devices were not, so the card keeps
        // the ones on disk and the panel stays open for another try.
        Prompt("Tip.The user could not be saved!");
        return;
    }
    card->SetDeviceStore(m_pEditCard->DeviceStore());
    ClosePanel();
}
