#pragma once
// The card of one user account on the user management page: a collapsible panel whose header
// shows the user's picture, name, type, rights and phone, and whose body is the table of the
// devices the user may see. The card holds its own copy of the user record and of the user's
// permitted-device file (data.xml), follows the ticks of the permitted-device tree and writes
// the user's files. The page keeps one card per user and one always-expanded edit card.
//
// Threads: GUI thread only.
#include "store/DeviceRecords.h"
#include "store/XMLUserInfo.h"

#include <QFrame>

#include <map>
#include <memory>

namespace Ui {
class CUserInfoWidget;
}

class CElasticWnd;
class XMLDeviceInfo;

class CUserInfoWidget : public QFrame
{
    Q_OBJECT
public:
    // The rights of the UserPower mask, in bit order, as the card names them.
    static const char *const kRightKeys[8];

    explicit CUserInfoWidget(bool alwaysExpanded = false, QWidget *parent = nullptr);
    ~CUserInfoWidget() override;

    // Copies the record (ids, type, rights, texts, device entries); nothing is repainted.
    void SetUserInfo(const XMLUserInfo &info);
    const XMLUserInfo &UserInfo() const { return m_userInfo; }
    XMLUserInfo &UserInfo() { return m_userInfo; }
    // Repaints the header and rebuilds the device table from the device file.
    void UpdateCard();
    // Takes a copy of another card's device file (path and devices), then UpdateCard.
    void SetDeviceStore(XMLDeviceInfo *other);
    XMLDeviceInfo *DeviceStore() const { return m_pDeviceStore.get(); }
    // Loads a data.xml into the card's device file (and repaints, unless quiet).
    void LoadDeviceFile(const QString &path);
    void LoadDeviceFileQuiet(const QString &path);
    // Writes userinfo.xml into the user's folder below ../User, creating the folder
    // (owner-only) when missing. For a system manager whose password was changed, a remembered
    // login of that account in the global Config.ini is forgotten. 0; -1 when the record's name
    // cannot name a folder (nothing is written); otherwise the file store's result.
    int SaveUserInfo(bool passwordChanged = false);
    // Writes the table's devices, ascending by id, as the user's data.xml: for a new user into
    // its folder (which SaveUserInfo made), otherwise where the file was loaded from. 0; -1
    // when there is no place to write; otherwise the file store's result.
    int SaveDeviceFile(bool newUser);
    void SetExpanded(bool expand);
    bool IsExpanded() const;

    void AddDeviceRow(DEVICE_INFO device);
    void RemoveDeviceRow(long deviceId);
    // The device ids of the table, ascending.
    QList<long> DeviceIds() const;
    // The rights text of a UserPower mask (translated names of the set bits).
    static QString RightsText(int power);

signals:
    // The card's header was clicked (the user page connects it to its slot_activeWidger).
    void sig_activeWidger(CUserInfoWidget *card);

public slots:
    void slot_activeWidget();
    void slot_SingleDevice(long deviceId, bool remove);
    void slot_AllDevice(bool, int);

private:
    Ui::CUserInfoWidget *m_pUi = nullptr;
    CElasticWnd *m_pPanel = nullptr;
    bool m_bAlwaysExpanded = false;
    XMLUserInfo m_userInfo;
    std::unique_ptr<XMLDeviceInfo> m_pDeviceStore;
    std::map<long, DEVICE_INFO> m_devices;
};
