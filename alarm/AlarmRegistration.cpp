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

QWidget *CreateAlarmList(QWidget *mainWindow)
{
    auto *list = new CAlarmNoticeWidget(mainWindow);
    if (auto *window = qobject_cast<CMainWidget *>(mainWindow)) {
        QObject::connect(window, &CMainWidget::sig_InsertAlarmInfo, list,
                         &CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe);
        QObject::connect(window, &CMainWidget::sig_InsertOperateInfo, list,
                         &CAlarmNoticeWidget::slot_InsertOneSysInfo);
        QObject::connect(&window->Devices(), &CDeviceDirectory::sig_AddDevice, list,
                         &CAlarmNoticeWidget::slot_addDevice);
        QObject::connect(&window->Devices(), &CDeviceDirectory::sig_DelDevice, list,
                         &CAlarmNoticeWidget::slot_delDevice);
        QObject::connect(&window->Devices(), &CDeviceDirectory::sig_UpdateDevice, list,
                         &CAlarmNoticeWidget::slot_UpDateDevice);
        InstallTicker(window);
    }
    return list;
}

} // namespace

void RegisterAlarmPages()
{
    RegisterPage(PAGE_ALARM_LIST, &CreateAlarmList);
    RegisterPage(PAGE_ALARM_VIDEO,
                 [](QWidget *mainWindow) -> QWidget * { return new CAlarmVideoDlg(mainWindow); });
    RegisterBusinessModule(
        BUS_MODULE_ALARMLINK,
        [](QWidget *businessPage) -> QWidget * { return new CAlarmSourceList(businessPage); },
        [](QWidget *businessPage) -> QWidget * { return new CAlarmLinkagePage(businessPage); });
}
