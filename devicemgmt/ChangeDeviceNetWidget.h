#pragma once
// The small modal dialog of the device list page with two forms: the network change of a found
// device (MAC and model shown; IP address, mask, gateway, port and password edited) and the add
// form that asks only for the user name, password and group that several found devices get.
// It sends nothing: OK checks what was typed (a mistyped address, mask, gateway or port sent to
// a camera can make it unreachable) and copies the fields into the result members. Used once:
// construct, fill, exec, read the members after Accepted, destroy. GUI thread only.
#include "widgets/TitleDialog.h"

#include "OvrelSDK.h"

struct DEVICE_INFO;
class QDialog;

namespace Ui {
class CChangeDeviceNetWidget;
}

class CChangeDeviceNetWidget : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CChangeDeviceNetWidget(QWidget *parent = nullptr);
    ~CChangeDeviceNetWidget() override;

    // Network change: fills the dialog from a found device.
    void SetSearchDevice(const DEVICE_SEARCH_INFO *device);
    // Add form: fills the login and hidden address fields from a device record.
    void SetDeviceInfo(const DEVICE_INFO *device);
    // Switches once to the add form and lists the groups from the given root group.
    void SetAddMode(unsigned long rootGroupId);

    // The results, valid after exec returned Accepted.
    Zelm_NET_CONFIGURE m_netConfig;
    char m_szUserName[64];
    char m_szPassWord[64];
    int m_groupId = 0;

public slots:
    void slot_onbtnOk();
    void slot_onbtnCancel();

private:
    void InitControls();
    void FillGroupCombo(int groupId, QList<int> *visited);

    // The first field whose text cannot be used, named for the message; empty when all can.
    QString RefusedField() const;

    Ui::CChangeDeviceNetWidget *m_pUi;
    QDialog *m_pInner;
    bool m_bAddMode = false;
};
