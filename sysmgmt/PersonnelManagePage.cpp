// The user management page: its frame, the card list, selection, the panel states, deletion,
// Cancel and the permitted-device tree. The edit panel (Add, Modify, OK, the picture) is in
// PersonnelManageEdit.cpp.
#include "sysmgmt/PersonnelManagePage.h"

#include "ui_PersonnelManagePage.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ProgramDir.h"
#include "app/ThreadCheck.h"
#include "app/OperationLog.h"
#include "mainwindow/Tree_Item_Node.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "store/SystemSettings.h"
#include "store/UserNames.h"
#include "store/XMLDeviceInfo.h"
#include "sysmgmt/UserDeviceModel.h"
#include "sysmgmt/UserInfoWidget.h"
#include "widgets/ElidedNames.h"
#include "widgets/MyToolBox.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

namespace {
// Looks up the text for a key such as "User.Add" in the language in use. The key is read as
// Latin-1, so keys must stay plain ASCII literals.
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// The length search stops at the field's size, so a field filled to its last byte without a
// terminating zero is not read beyond its end.
QString FieldText(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

// The folders of the user's recordings, pictures, downloads and backup recordings (the user's
// storage settings) that lie inside the user's folder, so that they go with it: one line each,
// the setting's name and the folder. Folders elsewhere are not touched by the deletion, and a
// folder that does not exist holds nothing.
QStringList MediaFoldersInside(const QString &userFolder)
{
    // An empty result means that the question before a deletion names no folders. Two settings
    // that point to the same folder give two lines, as each setting is listed on its own.
    QStringList lines;
    if (userFolder.isEmpty())
        return lines;
    // The settings are read from the folder of the user to be deleted, which need not be the
    // logged-in user's, so this has to run while that folder still exists.
    SYSTEM_SETTINGS settings;
    LoadSystemSettings(settings, userFolder, QString());
    // Both sides of the comparison below are made absolute and cleaned in the same way. Otherwise
    // a relative path or a ".." in a setting would defeat a plain text comparison.
    const QString base = QDir::cleanPath(QFileInfo(userFolder).absoluteFilePath());
    const std::pair<const char *, QString> folders[] = {
        {"Sys.PicturePath:", settings.storage.picturePath},
        {"Sys.HandleRecordingPath:", settings.storage.manualRecordPath},
        {"Sys.RemoteRecordingPath:", settings.storage.deviceRecordPath},
        {"Sys.BackupRecordingPath:", settings.storage.backupRecordPath}};
    for (const auto &folder : folders) {
        const QFileInfo info(folder.second);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        // The slash added to the base keeps out neighbours with a longer name: for the base
        // "/c/User/bob", "/c/User/bob/pic" is listed but "/c/User/bob2/pic" is not. The user's
        // folder itself passes through the equality test. A link is left out because deletion
        // removes the link and not the files it points to.
        if (folder.second.isEmpty() || !info.isDir() || info.isSymLink() ||
            (path != base && !path.startsWith(base + QLatin1Char('/'))))
            continue;
        lines << Tr(folder.first) + QLatin1Char(' ') + QDir::toNativeSeparators(path);
    }
    return lines;
}

// Removes a folder tree as far as it can. Symbolic links are removed as links: never followed,
// never given other permissions (that would change their target). Read-only entries are made
// writable by their owner first.
void RemoveTree(const QString &path)
{
    const QFileInfo top(path);
    // This test must come before isDir(), which follows a link and would report a link to a folder
    // as a folder.
    if (top.isSymLink()) {
        QFile::remove(path);
        return;
    }
    // A missing path or a plain file at the top is left as it is; only the recursion below removes
    // files.
    if (!top.isDir())
        return;
    // The owner needs read permission to list the folder, and write and execute permission to
    // remove what is in it. This has to precede the listing.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Hidden and system entries are included because rmdir() at the end fails on a folder that
    // still holds anything. Without NoDotAndDotDot the recursion would climb into the parent
    // folder.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden |
                                     QDir::System | QDir::NoDotAndDotDot,
                                 QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString child = QDir::toNativeSeparators(path + QLatin1Char('/') + entry.fileName());
        // Links are sorted out first here too, since isDir() is also true for a link to a folder,
        // and recursion would then treat the target as part of the tree.
        if (entry.isSymLink()) {
            QFile::remove(child);
        } else if (entry.isDir()) {
            RemoveTree(child);
        } else {
            // Some platforms refuse to remove a read-only file. Results are not checked here, so
            // one entry that resists does not stop the removal of the others.
            QFile::setPermissions(child, QFileDevice::WriteOwner);
            QFile::remove(child);
        }
    }
    // Removes only an empty folder. If a child could not be removed, this folder and those above
    // it stay as well, which is how RemoveDirRecursive notices the failure.
    QDir().rmdir(path);
}
} // namespace

CPersonnelManagePage::CPersonnelManagePage(QWidget *parent)
    : QWidget(parent), m_pUi(new Ui::CPersonnelManagePage)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    // Created without a parent; inserting it into verticalLayout_4 further down gives it one, and
    // with that an owner.
    m_pEditCard = new CUserInfoWidget(true);
    m_pEditCard->setObjectName(QStringLiteral("CUserInfoWidget"));
    SetTexts();
    BuildSkin();
    m_pUi->m_deviceTree->setModel(CUserDeviceModel::GetInstance());

    // The image widget is taken out of the form's layout first, then put back inside the tool box,
    // which takes its place in that layout.
    m_pUi->verticalLayout_5->removeWidget(m_pUi->m_backImage);
    m_pToolBox = new CMyToolBox(m_pUi->Options);
    m_pToolBox->AddItem(Tr("User.User Manager"), m_pUi->m_backImage, 0);
    m_pUi->verticalLayout_5->addWidget(m_pToolBox);
    m_pToolBox->setCurrentItem(0);
    QHeaderView *header = m_pUi->m_deviceTree->header();
    header->hide();
    FitTreeNamesToView(m_pUi->m_deviceTree);
    // The tree can be clicked only while a user is being added or modified; slot_OnBtnAdd and
    // slot_OnBtnEdit enable it, and closing the panel disables it again.
    m_pUi->m_deviceTree->setEnabled(false);
    m_pUi->m_deviceTree->expandAll();

    // The box needs this one item: the edit panel changes its text with setItemText(0, ...), which
    // does nothing when item 0 does not exist.
    m_pUi->m_cmbUserType->addItem(Tr("User.Normal user"));

    m_pCardList = new QScrollArea;
    m_pCardList->setWidgetResizable(true);
    m_pUserList = new QWidget;
    m_pUserList->setObjectName(QStringLiteral("userlist"));
    m_pUserListLayout = new QVBoxLayout(m_pUserList);
    m_pUserListLayout->setAlignment(Qt::AlignTop);
    m_pUserListLayout->setContentsMargins(6, 6, 6, 6);
    m_pUserListLayout->setSpacing(6);
    m_pCardList->setWidget(m_pUserList);
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pCardList->setStyleSheet(
        QStringLiteral("QScrollArea{border:1px solid %1;}").arg(context->GetBorderColorText()));
    m_pUserList->setStyleSheet(
        QStringLiteral("QWidget#userlist{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    // The card list and the edit card share one place in the layout. One is shown while the other
    // is hidden, so code that switches the panel must change both.
    m_pUi->verticalLayout_4->insertWidget(0, m_pCardList);
    m_pUi->verticalLayout_4->insertWidget(1, m_pEditCard);
    m_pEditCard->hide();

    m_pUi->m_btnUpdate->hide();
    m_pUi->m_btnAdd->show();
    m_pUi->m_btnDelete->show();
    m_pUi->m_btnEdit->show();
    m_pUi->m_editWidget->hide();
    m_pUi->m_btnOk->hide();
    m_pUi->m_btnCancel->hide();
    // These two rights are hidden but remain in RightsButtons(), so they keep bits 4 and 5.
    // Modifying a user loads them into the hidden buttons and RightsMask() reads them back, which
    // preserves a stored value; a new user gets 0 for both.
    m_pUi->m_btnDeviceMag->hide();
    m_pUi->m_btnDecod->hide();

    // Needs the list layout built above, because each card is inserted into it. The cards' own
    // signal is connected in AddUserCard.
    LoadUserCards();

    connect(m_pUi->m_btnAdd, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnAdd);
    connect(m_pUi->m_btnUpdate, &QToolButton::clicked, this,
            &CPersonnelManagePage::slot_OnBtnUpdate);
    connect(m_pUi->m_btnDelete, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtdDel);
    connect(m_pUi->m_btnEdit, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this,
            &CPersonnelManagePage::slot_OnBtnCancel);
    connect(m_pUi->m_btnOk, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnOK);
    connect(m_pUi->m_deviceTree, &QTreeView::clicked, this,
            &CPersonnelManagePage::slot_OnClickTree);
    // Ticks in the tree reach the edit card alone, not the cards in the list.
    connect(this, &CPersonnelManagePage::sig_SingleDevice, m_pEditCard,
            &CUserInfoWidget::slot_SingleDevice);
    connect(m_pUi->m_btnEdit_2, &QToolButton::clicked, this,
            &CPersonnelManagePage::slot_OnBtnEdit2);

    // Letters and digits only for a name (it names the user's folder), digits and hyphens for
    // a phone; neither can be typed or pasted otherwise.
    m_pUi->m_editUserName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[a-zA-Z0-9]+$")), m_pUi->m_editUserName));
    // The last hyphen in the brackets stands for itself and not for a range. An empty phone is
    // accepted when a user is stored.
    m_pUi->m_editPhone->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9-]+$")), m_pUi->m_editPhone));
}

CPersonnelManagePage::~CPersonnelManagePage()
{
    // Frees only the structure of pointers; the widgets themselves are children of the page and go
    // with it.
    delete m_pUi;
}

void CPersonnelManagePage::SetTexts()
{
    m_pUi->m_btnUpdate->setText(Tr("User.Update"));
    m_pUi->m_btnAdd->setText(Tr("User.Add"));
    m_pUi->m_btnDelete->setText(Tr("User.Delete"));
    m_pUi->m_btnEdit->setText(Tr("User.Modify"));
    m_pUi->m_btnOk->setText(Tr("User.OK"));
    m_pUi->m_btnCancel->setText(Tr("User.Cancel"));

    m_pUi->m_lbUserName->setText(Tr("User.UserName"));
    m_pUi->m_lbPassword->setText(Tr("User.Password"));
    m_pUi->m_lbPasswordRedefine->setText(Tr("User.Password Check"));
    m_pUi->m_lbphone->setText(Tr("User.Phone"));
    m_pUi->m_lbType->setText(Tr("User.Type"));
    m_pUi->m_lbPower->setText(Tr("User.Powers"));
    m_pUi->m_btnEdit_2->setText(Tr("User.Modify"));
    // The order must match RightsButtons(), as the loop below pairs them by index. A ninth button
    // there would read past the end of this array.
    static const char *const kButtonKeys[8] = {
        "User.MonitorPlan",  "User.Playback",   "User.PTZCtrl",   "User.BackUp",
        "User.DeviceManage", "User.DecodeCtrl", "User.AlarmLink", "User.E-map"};
    const QList<CPictureButton *> buttons = RightsButtons();
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setText(Tr(kButtonKeys[i]));
    m_pUi->m_lbPic->clear();
}

void CPersonnelManagePage::BuildSkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->m_editWidget->setStyleSheet(
        QStringLiteral("QWidget#m_editWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"))));
    m_pUi->m_rightsWidget->setStyleSheet(
        QStringLiteral("QWidget#m_rightsWidget{background:transparent;}"));
    m_pUi->bottom->setStyleSheet(
        QStringLiteral("QWidget#bottom{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"))));
    m_pUi->m_deviceTree->setStyleSheet(QStringLiteral("QWidget#m_deviceTree{border:1px solid %1}")
                                           .arg(context->GetBorderColorText()));
    for (QToolButton *button : {m_pUi->m_btnUpdate, m_pUi->m_btnAdd, m_pUi->m_btnDelete,
                                m_pUi->m_btnEdit, m_pUi->m_btnOk, m_pUi->m_btnCancel}) {
        // Filled in by GetToolButtonStyle. If either one stays 0, the button keeps the size it
        // had.
        int width = 0, height = 0;
        button->setStyleSheet(context->GetToolButtonStyle(QStringLiteral("MainWig_Operate_Btn"),
                                                          width, height, false, false));
        if (width > 0 && height > 0)
            button->setFixedSize(width, height);
    }
    // The picture button is added to this local copy only, to share the skin. In RightsButtons()
    // itself it would count as a ninth right.
    QList<CPictureButton *> pictureButtons = RightsButtons();
    pictureButtons.append(m_pUi->m_btnEdit_2);
    for (CPictureButton *button : pictureButtons)
        ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"));

    const int side = context->GetPlaybackSideWidth();
    if (side > 0)
        m_pUi->Options->setFixedWidth(side);
    m_pUi->verticalLayout_5->setContentsMargins(context->GetPlaybackSideContentMargins());
    const QMargins inner = context->GetMainSideContentMargins();
    // The width left between the side margins: a side width of 240 with margins of 10 and 10 gives
    // 220. A result of 0 or less leaves the width alone.
    const int imageWidth = context->GetMainSideWidth() - inner.left() - inner.right();
    if (imageWidth > 0)
        m_pUi->m_backImage->setFixedWidth(imageWidth);
    int left = 0, top = 0, right = 0, bottom = 0, spacing = 0;
    context->GetMainMargins(left, top, right, bottom);
    context->GetMainSpacing(spacing);
    m_pUi->horizontalLayout_2->setContentsMargins(left, top, right, bottom);
    m_pUi->horizontalLayout_2->setSpacing(spacing);
    // A value other than 0 moves the side widget to the front of the row. It is removed first so
    // that the layout does not hold it twice.
    if (context->GetLeftRight() != 0) {
        m_pUi->horizontalLayout_2->removeWidget(m_pUi->widget);
        m_pUi->horizontalLayout_2->insertWidget(0, m_pUi->widget);
    }
}

// A button's position is its bit in the stored UserPower: the first and third checked give 1 + 4 =
// 5. RightsMask() and slot_OnBtnEdit both count on this, so changing the order would change the
// meaning of records already stored.
QList<CPictureButton *> CPersonnelManagePage::RightsButtons() const
{
    return {m_pUi->m_btnMonitor,   m_pUi->m_btnPlayback, m_pUi->m_btnPtz,   m_pUi->m_btnBackUp,
            m_pUi->m_btnDeviceMag, m_pUi->m_btnDecod,    m_pUi->m_btnAlarm, m_pUi->m_btnEmap};
}

// Collects the cards from the layout, so they come in the order shown, top to bottom. Layout items
// that hold no card are skipped.
QList<CUserInfoWidget *> CPersonnelManagePage::Cards() const
{
    QList<CUserInfoWidget *> cards;
    for (int i = 0; i < m_pUserListLayout->count(); ++i) {
        if (auto *card = qobject_cast<CUserInfoWidget *>(m_pUserListLayout->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

void CPersonnelManagePage::Prompt(const char *key)
{
    TipsDlg(this).ShowMessage(Tr(key), Tr("System.Prompt"), true, 0);
}

// ---- cards ---------------------------------------------------------------------------------------

void CPersonnelManagePage::LoadUserCards()
{
    // Used only to check that the folder of users exists; the paths below come from UserFolderOf.
    QDir dir(ProgramDirectory());
    if (!dir.cd(QStringLiteral("../User"))) {
        Prompt("Tip.Can't find the user!");
        return;
    }
    CDataCenter *store = CDataCenter::GetInstance();
    // For an account that is not an administrator the page stays without cards, and without a
    // message.
    if (!store->IsAdmin())
        return;

    XMLUserList *list = store->GetUserList();
    bool erased = false;
    USER_LIST_ITEM entry;
    int r = list->GetFirstUser(entry);
    while (r == 0) {
        const QString name = FieldText(entry.UserName, sizeof entry.UserName);
        const QString folder = UserFolderOf(name);
        const QString userFile = folder + QStringLiteral("/userinfo.xml");
        if (folder.isEmpty() || !QFileInfo(userFile).isFile()) {
            // A listed user without a file (or with a name that names no folder) goes.
            erased = true;
            // The true makes the list drop the entry just read while it steps to the next one, so
            // the walk goes on without starting again.
            r = list->GetNextUser(entry, true);
            continue;
        }
        auto *card = new CUserInfoWidget(false);
        // An unreadable file still gives a card; its record stays empty.
        card->UserInfo().LoadFile(userFile.toUtf8().constData());
        card->LoadDeviceFile(folder + QStringLiteral("/data.xml"));
        // Keeps the name and id as the user list has them. Deletion works from these, because the
        // card's own record may be empty or carry another name.
        m_cardEntries.insert(card, ListEntry{name, entry.UserID});
        AddUserCard(card);
        r = list->GetNextUser(entry, false);
    }
    // Written once after the walk, and only if an entry was dropped, so merely opening the page
    // does not rewrite the list.
    if (erased)
        store->SaveUserList();
}

// Serves both the first load and a newly stored user. Inserting at 0 puts the latest on top: A, B,
// C loaded in that order appear as C, B, A. The unique connection matters because
// slot_activeWidger toggles: a doubled signal would select a card and deselect it at once.
void CPersonnelManagePage::AddUserCard(CUserInfoWidget *card)
{
    connect(card, &CUserInfoWidget::sig_activeWidger, this,
            &CPersonnelManagePage::slot_activeWidger, Qt::UniqueConnection);
    m_pUserListLayout->insertWidget(0, card);
}

// Keeps at most one card active. Clicking A selects it, clicking B then collapses A and selects B,
// and clicking B again leaves none selected, so Modify and Delete ask for a selection.
void CPersonnelManagePage::slot_activeWidger(CUserInfoWidget *card)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_pActiveCard) {
        m_pActiveCard = card;
    } else if (m_pActiveCard != card) {
        m_pActiveCard->SetExpanded(false);
        m_pActiveCard = card;
    } else {
        m_pActiveCard = nullptr;
    }
}

// ---- panel states ------------------------------------------------------------------------------

void CPersonnelManagePage::SetUIWidget(int state)
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool editing = state == PANEL_ADD || state == PANEL_MODIFY;
    // The name is locked while modifying because it names the user's folder, and StoreModifiedUser
    // does not take a new name from the field.
    if (state == PANEL_ADD)
        m_pUi->m_editUserName->setEnabled(true);
    else if (state == PANEL_MODIFY)
        m_pUi->m_editUserName->setEnabled(false);
    // Any other state leaves these widgets as they are.
    if (editing || state == PANEL_AFTER_OK || state == PANEL_AFTER_CANCEL) {
        m_pUi->m_btnAdd->setVisible(!editing);
        m_pUi->m_btnDelete->setVisible(!editing);
        m_pUi->m_btnEdit->setVisible(!editing);
        m_pUi->m_editWidget->setVisible(editing);
        m_pUi->m_btnOk->setVisible(editing);
        m_pUi->m_btnCancel->setVisible(editing);
    }
    m_pUi->m_btnUpdate->hide();
}

// Stores nothing. The selected card stays selected, and leftover fields and ticks do no harm,
// since Add and Modify both fill them anew.
void CPersonnelManagePage::slot_OnBtnCancel()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pEditCard->hide();
    m_pCardList->show();
    SetUIWidget(PANEL_AFTER_CANCEL);
    m_pUi->m_deviceTree->setEnabled(false);
}

void CPersonnelManagePage::slot_OnBtnUpdate()
{}

// Returns to the card list after a successful save, or when OK finds nothing to store. A failed
// save does not come here, so the input stays on screen.
void CPersonnelManagePage::ClosePanel()
{
    m_pEditCard->hide();
    m_pCardList->show();
    SetUIWidget(PANEL_AFTER_OK);
    m_pUi->m_deviceTree->setEnabled(false);
}

// ---- deletion ----------------------------------------------------------------------------------

bool CPersonnelManagePage::RemoveDirRecursive(const QString &path)
{
    RemoveTree(path);
    // Success is judged by what is left on the disk, so a path that never existed counts as
    // removed. The second test is needed because exists() follows links and reports false for a
    // link whose target is gone.
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

void CPersonnelManagePage::slot_OnBtdDel()
{
    CORVANE_ASSERT_GUI_THREAD();
    CUserInfoWidget *card = m_pActiveCard;
    if (!card) {
        Prompt("Tip.Please select one user!");
        return;
    }
    // A copy, because the map's entry and the card are both gone before the function ends. An
    // unknown card gives an entry with an empty name.
    const ListEntry entry = m_cardEntries.value(card);
    // A system manager stays, and so does the built-in account whatever its file says.
    if (card->UserInfo().UserType == 1 || SameUserName(entry.name, AdminUserName())) {
        Prompt("Tip.Administrator can't be deleted!");
        return;
    }
    const QString shownName =
        FieldText(card->UserInfo().UserName, sizeof card->UserInfo().UserName);
    // A card whose file could not be read has no name in its record; the question then shows the
    // listed name.
    const QString displayName = shownName.isEmpty() ? entry.name : shownName;
    // The folder is the one the user list names, below ../User: a card's record never chooses
    // what is removed. The recordings and pictures kept in it go with it: the question names
    // their folders.
    const QString folder = UserFolderOf(entry.name);
    QString question = Tr("Tip.Are you sure to delete the user :") + displayName;
    // Has to be gathered before the removal, since the settings it reads lie in the folder that is
    // about to go.
    const QStringList going = MediaFoldersInside(folder);
    if (!going.isEmpty())
        question += QLatin1Char('\n') +
                    Tr("Tip.These folders are in the user's folder and go with it:") +
                    QLatin1Char('\n') + going.join(QLatin1Char('\n'));
    if (TipsDlg(this).ShowMessage(question, Tr("System.Prompt"), false, 0) == 1) {
        // The index rows of the files that went with the folder go too: with their folder
        // gone for good they would otherwise be kept as those of an unplugged disk.
        if (!folder.isEmpty() && RemoveDirRecursive(folder))
            CRecordFileManager::GetInstance()->ForgetFolder(folder);
        CDataCenter *store = CDataCenter::GetInstance();
        if (!entry.name.isEmpty())
            store->DeleteUser(entry.id);
        // The card is taken out of the layout and the map, and the selection is cleared, before it
        // is deleted; otherwise the next click would use a pointer to a deleted card.
        m_pUserListLayout->removeWidget(card);
        m_cardEntries.remove(card);
        m_pActiveCard = nullptr;
        delete card;
        store->SaveUserList();
        PostOperationLog(Tr("User.Del user") + displayName);
    }
    // Sent after a declined question too, so a receiver cannot take it as proof that the list has
    // changed.
    emit sig_UsersChanged();
}

// ---- the device tree ---------------------------------------------------------------------------

void CPersonnelManagePage::slot_OnClickTree(const QModelIndex &index)
{
    CORVANE_ASSERT_GUI_THREAD();
    // No node means that the click hit nothing known; the kind -1 then marks that there is no
    // clicked entry.
    const Tree_Item_Node *node = TreeNodeOf(index);
    if (!node) {
        m_nClickedKind = -1;
        return;
    }
    m_nClickedKind = node->kind;
    m_nClickedId = node->id;
    // The cast relies on the nodes of this tree being UserDeviceNode objects. The click may have
    // hit the name and not the check box; ApplyItemCheck finds the state unchanged then and does
    // nothing.
    if (QStandardItem *item = static_cast<const UserDeviceNode *>(node)->standardItem)
        ApplyItemCheck(item);
}

void CPersonnelManagePage::ApplyItemCheck(QStandardItem *item)
{
    const Qt::CheckState state = item->checkState();
    // m_itemStates holds the state last dealt with for each item, and an item missing from it
    // counts as unticked. Comparing with it tells a real change from a mere click.
    if (m_itemStates.value(item, Qt::Unchecked) == state)
        return;
    m_itemStates.insert(item, state);
    const Tree_Item_Node *node = TreeNodeOf(item);
    if (!node)
        return;
    if (node->kind == TREE_NODE_GROUP) {
        for (int row = 0; row < item->rowCount(); ++row) {
            QStandardItem *child = CUserDeviceModel::ChildAt(item, row);
            if (!child)
                continue;
            const Tree_Item_Node *childNode = TreeNodeOf(child);
            // Must precede the recursive call, which reads the new state from the child itself.
            child->setCheckState(state);
            if (!childNode)
                continue;
            if (childNode->kind == TREE_NODE_GROUP) {
                ApplyItemCheck(child);
            } else if (childNode->kind == TREE_NODE_DEVICE) {
                // Read before it is overwritten, so that only devices that really change are
                // reported. Ticking a group with device 7 already ticked and device 9 not sends
                // one signal, for 9.
                const int recorded = m_itemStates.value(child, Qt::Unchecked);
                m_itemStates.insert(child, state);
                if (recorded != state)
                    emit sig_SingleDevice(childNode->id, state == Qt::Unchecked);
            }
        }
    } else if (node->kind == TREE_NODE_DEVICE) {
        // The second argument is true when the device was unticked and false when it was ticked.
        emit sig_SingleDevice(node->id, state == Qt::Unchecked);
    }
}

// Makes the tree show one user's devices, starting from no ticks at all. A null store therefore
// leaves everything unticked. Only device items are ticked here, no groups.
void CPersonnelManagePage::ShowUserDevices(XMLDeviceInfo *devices)
{
    CUserDeviceModel *model = CUserDeviceModel::GetInstance();
    model->UncheckAll();
    m_itemStates.clear();
    if (!devices)
        return;
    DEVICE_INFO entry;
    for (int r = devices->GetFirstDevice(&entry); r == 0; r = devices->GetNextDevice(&entry)) {
        // A permitted device that is no longer in the tree has no item and is passed over.
        QStandardItem *item = model->FindDeviceItem(entry.ID, entry.OrgID);
        if (!item)
            continue;
        // Recorded along with the tick: without it the item would count as unticked, and the first
        // click to untick it would look like no change and be ignored. No signal is sent, as
        // nothing was edited.
        m_itemStates.insert(item, Qt::Checked);
        item->setCheckState(Qt::Checked);
    }
}
