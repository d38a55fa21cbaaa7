/*
 * Lets the user pick one alarm source: a device and either one of its channels or one of its alarm
 * inputs. The constructor fills the device list from the data store, and each change of device
 * rebuilds the channel list. OK turns the two selected rows into device id, zero-based number and
 * type, and closes the dialog as accepted only when the store has no alarm link entry with those
 * three values.
 */
#include "alarm/AddAlarmSourceDlg.h"
#include "ui_AddAlarmSourceDlg.h"

#include "alarm/AlarmDeviceLabel.h"
#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "store/DataCenter.h"
#include "widgets/PictureButtonSkin.h"

#include <QVBoxLayout>

#include <map>

CAddAlarmSourceDlg::CAddAlarmSourceDlg(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CAddAlarmSourceDlg), m_pBody(new QFrame(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(static_cast<QFrame *>(m_pBody));
    BodyLayout()->addWidget(m_pBody);
    m_pUi->m_lbMessages->hide();

    // The pop-up background of the skin for every OEM look: the program's skin is dark, and a
    // light face would leave the skin's light texts unreadable.
    CGlobalContext *context = CGlobalContext::GetInstance();
    // The #name selector confines the background to the widget with that object name, so child
    // widgets don't pick it up.
    m_pBody->setStyleSheet(
        QStringLiteral("#CAddAlarmSourceDlg{%1}")
            .arg(context->GetStyleValue(QStringLiteral("MultiView/POP_BKGround"))));
    m_pBody->setMinimumSize(279, 90);
    ApplyButtonSkin(m_pUi->m_btnOk, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("UIInside_Operate_Chk"));

    SetTitle(AlarmTr("Alarm.Add Alarmlink Source"));
    m_pUi->m_lbDevice->setText(AlarmTr("Alarm.Device name"));
    m_pUi->m_lbChannel->setText(AlarmTr("Alarm.ChannelNo"));
    m_pUi->m_btnOk->setText(AlarmTr("Alarm.OK"));
    m_pUi->m_btnCancel->setText(AlarmTr("Alarm.Cancel"));

    // Every device of the store in ascending order of id; none chosen at first.
    std::map<long, QString> devices;
    CDataCenter *store = CDataCenter::GetInstance();
    // A device for which AlarmDeviceLabel returns false is left out of the list.
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice()) {
        const long id = info->ID;
        QString label;
        if (AlarmDeviceLabel(id, &label))
            devices[id] = label;
    }
    for (const auto &device : devices)
        m_pUi->m_cmbDevice->addItem(device.second, QVariant(qlonglong(device.first)));
    // Qt selects the first item added to an empty combo box, so the selection is cleared here. The
    // signal is connected afterwards, so filling the list doesn't run slot_DeviceChanged.
    m_pUi->m_cmbDevice->setCurrentIndex(-1);

    connect(m_pUi->m_cmbDevice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CAddAlarmSourceDlg::slot_DeviceChanged);
    connect(m_pUi->m_btnOk, &QToolButton::clicked, this, &CAddAlarmSourceDlg::slot_onOk);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this, &QDialog::reject);
}

CAddAlarmSourceDlg::~CAddAlarmSourceDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only the struct of widget pointers is freed here; the widgets belong to m_pBody, which the
    // dialog deletes as its child.
    delete m_pUi;
}

void CAddAlarmSourceDlg::slot_DeviceChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    QComboBox *channels = m_pUi->m_cmbChannel;
    channels->clear();
    DEVICE_INFO info;
    const long device = index >= 0 ? long(m_pUi->m_cmbDevice->itemData(index).toLongLong()) : 0;
    if (device != 0 && CDataCenter::GetInstance()->CopyDeviceInfo(device, &info)) {
        const QString channel = AlarmTr("Alarm.Channel");
        const QString input = AlarmTr("Alarm.Alarm Channel");
        // Item data 0 marks a channel and 1 an alarm input. Channels must come first and without
        // gaps, because slot_onOk derives the number from the row.
        for (int i = 0; i < info.TotalChannel; ++i)
            channels->addItem(QStringLiteral("%1%2").arg(channel).arg(i + 1), 0);
        for (int i = 0; i < info.AlarmChannel; ++i)
            channels->addItem(QStringLiteral("%1%2").arg(input).arg(i + 1), 1);
    }
    channels->setCurrentIndex(-1);
}

void CAddAlarmSourceDlg::ShowError(const char *key)
{
    m_pUi->m_lbMessages->setText(AlarmTr("System.Prompt") + QStringLiteral(":") + AlarmTr(key));
    m_pUi->m_lbMessages->show();
}

void CAddAlarmSourceDlg::slot_onOk()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nChannel = 0;
    const int deviceIndex = m_pUi->m_cmbDevice->currentIndex();
    const int channelIndex = m_pUi->m_cmbChannel->currentIndex();
    if (deviceIndex < 0 || channelIndex < 0) {
        ShowError("Tip.Please select the device and channel!");
        return;
    }
    m_nDevID = long(m_pUi->m_cmbDevice->itemData(deviceIndex).toLongLong());
    m_nChannelType = m_pUi->m_cmbChannel->itemData(channelIndex).toInt();
    if (m_nChannelType == 0) {
        m_nChannel = channelIndex;
    } else {
        // Inputs follow the channels, so their count is subtracted. With 4 channels and 2 inputs,
        // row 5 gives 5 - 4 = 1, the input labelled 2.
        DEVICE_INFO info;
        if (CDataCenter::GetInstance()->CopyDeviceInfo(m_nDevID, &info))
            m_nChannel = channelIndex - info.TotalChannel;
    }
    CDataCenter *store = CDataCenter::GetInstance();
    // The lock covers just the lookup and is released before either outcome is handled.
    store->LockAlarmLinkConfig();
    const bool exists = store->HasAlarmLinkEntry(uint32_t(m_nDevID), m_nChannel, m_nChannelType);
    store->UnlockAlarmLinkConfig();
    if (exists) {
        ShowError("Tip.The alarm source is exist,please choose another source!");
        return;
    }
    accept();
}
