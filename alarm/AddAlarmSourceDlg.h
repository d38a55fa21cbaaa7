#pragma once
// The modal dialog in which the user picks a new alarm source: a device of the store and one of
// its video channels or alarm inputs. A source that the store's alarm-linkage configuration
// already holds is refused in the dialog's own message line. Used once: construct, exec, read
// the results after Accepted, destroy. GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class CAddAlarmSourceDlg;
}

class CAddAlarmSourceDlg : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CAddAlarmSourceDlg(QWidget *parent = nullptr);
    ~CAddAlarmSourceDlg() override;

    // Results, valid after the dialog was accepted.
    long m_nDevID = 0;
    int m_nChannel = 0;     // 0-based channel or alarm input
    int m_nChannelType = 0; // 0 video channel, 1 alarm input

public slots:
    void slot_DeviceChanged(int index);
    void slot_onOk();

private:
    void ShowError(const char *key);

    Ui::CAddAlarmSourceDlg *m_pUi;
    QWidget *m_pBody;
};
