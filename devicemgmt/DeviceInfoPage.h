#pragma once
// The device record editor: a modal dialog that adds one device (from scratch or from a LAN
// search result) or edits a managed one. Save checks the fields, hands the record to the main
// window's add or update operation and posts an operation-log line; the dialog never talks to
// a device. Used once per operation: construct, SetDeviceInfo, exec, read DeviceInfo(), destroy.
// GUI thread only.
#include "widgets/TitleDialog.h"

struct DEVICE_INFO;

namespace Ui {
class DeviceInfoPage;
}

class CDeviceDirectory;

class DeviceInfoPage : public CTitleDialog
{
    Q_OBJECT

public:
    enum Mode { MODE_EDIT = 0, MODE_ADD_NEW = 1, MODE_ADD_FOUND = 2 };

    // devices: where the page's changes go (none: the page changes nothing).
    explicit DeviceInfoPage(QWidget *parent = nullptr, CDeviceDirectory *devices = nullptr);
    ~DeviceInfoPage() override;

    // record null: add a new device; fromSearch: add this found device; otherwise edit it.
    void SetDeviceInfo(unsigned long rootGroupId, const DEVICE_INFO *record, bool fromSearch);
    // The record as it was handed to the main window (ID 0 in the add modes).
    const DEVICE_INFO *DeviceInfo() const { return m_pDeviceInfo; }
    int Mode() const { return m_nMode; }

public slots:
    void onOkClicked();
    void onCancelClicked();
    void slot_onCmbDevModel(int index);
    void slot_OnChangeLoginType(int index);

private:
    void InitControls();
    void FillGroupCombo(int groupId, bool clear, QList<int> *visited);
    void SelectDeviceType(int type);
    void ApplyEditLocks();
    void ShowWarning(const QString &text);
    // The login type the save step works with: the selected entry's code; in the edit mode a
    // record whose login type the list does not offer keeps its own.
    int CurrentLoginType() const;

    Ui::DeviceInfoPage *m_pUi;
    DEVICE_INFO *m_pDeviceInfo;
    unsigned long m_rootGroupId = 0;
    int m_nMode = MODE_EDIT;
    CDeviceDirectory *m_pDevices = nullptr;
};
