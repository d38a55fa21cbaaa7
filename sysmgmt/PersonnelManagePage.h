#pragma once
// The user management page of the main window: the local users as cards, the edit panel that
// adds a user or modifies the selected one (name, password typed twice, phone, picture, the
// rights of the UserPower mask), and the tree of groups and devices in which the permitted
// devices of the user being edited are ticked. Only the administrator sees cards; only the
// administrator's userlist.xml lists every user.
//
// Passwords: the password fields are never filled from a stored password. When a user is
// modified, empty fields keep the stored password; a typed password is stored as a salted
// hash (app/UserPassword.h).
//
// Threads: GUI thread only.
#include "mainwindow/PageRegistry.h"
#include "sysmgmt/UserInfoWidget.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace Ui {
class CPersonnelManagePage;
}

class CMyToolBox;
class CPictureButton;
class QModelIndex;
class QScrollArea;
class QStandardItem;
class QVBoxLayout;
class XMLDeviceInfo;
struct Tree_Item_Node;

class CPersonnelManagePage : public QWidget
{
    Q_OBJECT
public:
    enum EditMode { EDIT_NONE = 0, EDIT_ADD = 1, EDIT_MODIFY = 3 };
    enum PanelState { PANEL_ADD = 1, PANEL_MODIFY = 2, PANEL_AFTER_OK = 3, PANEL_AFTER_CANCEL = 4 };

    explicit CPersonnelManagePage(QWidget *parent = nullptr);
    ~CPersonnelManagePage() override;

    // For tests and the gallery: the list cards from top to bottom, the edit card, the
    // selected card and the editing mode.
    QList<CUserInfoWidget *> Cards() const;
    CUserInfoWidget *EditCard() const { return m_pEditCard; }
    CUserInfoWidget *ActiveCard() const { return m_pActiveCard; }
    int EditingMode() const { return m_nEditMode; }
    QScrollArea *CardList() const { return m_pCardList; }
    // The eight rights buttons in bit order.
    QList<CPictureButton *> RightsButtons() const;
    // Removes a folder tree as far as it can; symbolic links inside (or the folder itself, when
    // it is one) are removed as links and never followed. True when nothing is left.
    static bool RemoveDirRecursive(const QString &path);

signals:
    void sig_SingleDevice(long deviceId, bool remove);
    // Users were added or deleted (the alarm list's log search offers them).
    void sig_UsersChanged();

private slots:
    void SetUIWidget(int state);
    void slot_OnBtnAdd();
    void slot_OnBtdDel();
    void slot_OnBtnEdit();
    void slot_OnBtnOK();
    void slot_OnBtnCancel();
    void slot_OnBtnUpdate();
    void slot_OnClickTree(const QModelIndex &index);
    void slot_activeWidger(CUserInfoWidget *card);
    void slot_OnBtnEdit2();

private:
    void BuildSkin();
    void SetTexts();
    void LoadUserCards();
    void AddUserCard(CUserInfoWidget *card);
    void ShowUserDevices(XMLDeviceInfo *devices);
    void ApplyItemCheck(QStandardItem *item);
    void ClosePanel();
    void StoreNewUser();
    void StoreModifiedUser();
    void ShowPicture(const QString &path);
    int RightsMask() const;
    void Prompt(const char *key);

    Ui::CPersonnelManagePage *m_pUi = nullptr;
    CMyToolBox *m_pToolBox = nullptr;
    QScrollArea *m_pCardList = nullptr;
    QWidget *m_pUserList = nullptr;
    QVBoxLayout *m_pUserListLayout = nullptr;
    CUserInfoWidget *m_pEditCard = nullptr;
    QPointer<CUserInfoWidget> m_pActiveCard;
    // The name and id of the user list entry each list card was made from: deletion removes
    // that entry's folder, never a folder named by a card's (possibly unreadable) record.
    struct ListEntry
    {
        QString name;
        quint32 id = 0;
    };
    QHash<CUserInfoWidget *, ListEntry> m_cardEntries;
    QHash<QStandardItem *, int> m_itemStates;
    int m_nClickedKind = -1;
    int m_nClickedId = 0;
    int m_nEditMode = EDIT_NONE;
    QString m_strPicturePath;
};
