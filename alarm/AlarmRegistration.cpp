#include "alarm/AlarmRegistration.h"

#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmNoticeBar.h"
#include "alarm/AlarmNoticeWidget.h"
#include "alarm/AlarmSourceList.h"
#include "alarm/AlarmVideoDlg.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"

#include <QHBoxLayout>

namespace {

// The ticker goes into the place the main window's status bar keeps for it.
void InstallTicker(CMainWidget *window)
{
    QWidget *place = window->findChild<QWidget *>(QStringLiteral("m_alarmNoticeBar"));
    if (!place || place->findChild<CAlarmNoticeBar *>())
        return;
    auto *layout = new QHBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new CAlarmNoticeBar(place);
    bar->setObjectName(QStringLiteral("CAlarmNoticeBar"));
    bar->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    layout->addWidget(bar);
    QObject::connect(window, &CMainWidget::sig_InsertAlarmInfo, bar,
                     &CAlarmNoticeBar::slot_InsertOneAlarmToTalbe);
    QObject::connect(window, &CMainWidget::sig_InsertOperateInfo, bar,
                     &CAlarmNoticeBar::slot_InsertOneOperatetoTalbe);
    QObject::connect(bar, &CAlarmNoticeBar::sig_mousePress, window,
                     &CMainWidget::slot_ShowAllInfoDlg);
    bar->StartRolling();
}

QWidget *CreateAlarmList(const PageContext &context)
{
    auto *list = new CAlarmNoticeWidget(context.parent);
    if (CDeviceDirectory *devices = context.devices) {
        QObject::connect(devices, &CDeviceDirectory::sig_AddDevice, list,
                         &CAlarmNoticeWidget::slot_addDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_DelDevice, list,
                         &CAlarmNoticeWidget::slot_delDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_UpdateDevice, list,
                         &CAlarmNoticeWidget::slot_UpDateDevice);
    }
    // The notices are still the main window's own signals.
    if (auto *window = qobject_cast<CMainWidget *>(context.parent)) {
        QObject::connect(window, &CMainWidget::sig_InsertAlarmInfo, list,
                         &CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe);
        QObject::connect(window, &CMainWidget::sig_InsertOperateInfo, list,
                         &CAlarmNoticeWidget::slot_InsertOneSysInfo);
        InstallTicker(window);
    }
    return list;
}

} // namespace

void RegisterAlarmPages()
{
    RegisterPage(PAGE_ALARM_LIST, &CreateAlarmList);
    RegisterPage(PAGE_ALARM_VIDEO, [](const PageContext &context) -> QWidget * {
        return new CAlarmVideoDlg(context.parent, context.postRequest);
    });
    RegisterBusinessModule(
        BUS_MODULE_ALARMLINK,
        [](QWidget *businessPage, const PageContext &) -> QWidget * {
            return new CAlarmSourceList(businessPage);
        },
        [](QWidget *businessPage, const PageContext &context) -> QWidget * {
            return new CAlarmLinkagePage(businessPage, context.backUp);
        });
}
