/*
 * Supplies the registry with factories for the alarm pages and with the function that joins the
 * linkage module's two halves. Registering creates no widget: the factories run later, each with
 * the context or parent it is given, and the list factory also makes the ticker. From then on
 * everything travels over signals and the two notice callbacks. Links, device directory and notice
 * source may each be absent from the context, and then only the connections that need them are
 * left out.
 */
#include "alarm/AlarmRegistration.h"

#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmNoticeBar.h"
#include "alarm/AlarmNoticeWidget.h"
#include "alarm/AlarmSourceList.h"
#include "alarm/AlarmVideoDlg.h"
#include "mainwindow/BusinessModules.h"
#include "mainwindow/DeviceDirectory.h"
#include "mainwindow/PageRegistry.h"
#include "widgets/MyListItem.h"

#include <QHBoxLayout>

namespace {

// The ticker goes into the place the main window's status bar keeps for it; a click on it
// shows the whole list.
void InstallTicker(const PageContext &context, CAlarmNoticeWidget *list)
{
    QWidget *window = context.parent;
    QWidget *place =
        window ? window->findChild<QWidget *>(QStringLiteral("m_alarmNoticeBar")) : nullptr;
    // A window without the placeholder simply gets no ticker. The second test keeps a repeated
    // call for the same window from adding another bar, and with it another pair of notice
    // callbacks.
    if (!place || place->findChild<CAlarmNoticeBar *>())
        return;
    auto *layout = new QHBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new CAlarmNoticeBar(place);
    bar->setObjectName(QStringLiteral("CAlarmNoticeBar"));
    bar->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    layout->addWidget(bar);
    context.followNotices(
        bar, [bar](long notice) { bar->slot_InsertOneAlarmToTalbe(notice); },
        [bar](long notice, const QString &text) {
            bar->slot_InsertOneOperatetoTalbe(notice, text);
        });
    // The list is the receiver, so Qt drops this connection when either the list or the bar is
    // destroyed.
    QObject::connect(bar, &CAlarmNoticeBar::sig_mousePress, list, &QWidget::show);
    bar->StartRolling();
}

QWidget *CreateAlarmList(const PageContext &context)
{
    auto *list = new CAlarmNoticeWidget(context.parent);
    if (CPageLinks *links = context.links)
        QObject::connect(links, &CPageLinks::sig_UsersChanged, list,
                         &CAlarmNoticeWidget::RefreshUserList);
    if (CDeviceDirectory *devices = context.devices) {
        QObject::connect(devices, &CDeviceDirectory::sig_AddDevice, list,
                         &CAlarmNoticeWidget::slot_addDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_DelDevice, list,
                         &CAlarmNoticeWidget::slot_delDevice);
        QObject::connect(devices, &CDeviceDirectory::sig_UpdateDevice, list,
                         &CAlarmNoticeWidget::slot_UpDateDevice);
    }
    // InstallTicker calls followNotices without a test of its own, so it has to stay inside this
    // check.
    if (context.followNotices) {
        context.followNotices(
            list, [list](long notice) { list->slot_InsertOneAlarmToTalbe(notice); },
            [list](long notice, const QString &text) {
                list->slot_InsertOneSysInfo(notice, text);
            });
        InstallTicker(context, list);
    }
    return list;
}

// The source list (the tool box item) chooses the source the linkage page edits; the page's save
// reaches the list; the business page's links reload the sources and the wall's decoders.
void LinkAlarmLinkage(QWidget *item, QWidget *page, CBusinessLinks *links)
{
    // qobject_cast gives null for a null pointer as well as for another type, so either case ends
    // the linking quietly.
    auto *linkage = qobject_cast<CAlarmLinkagePage *>(page);
    if (!linkage)
        return;
    if (links)
        QObject::connect(links, &CBusinessLinks::sig_DecoderSettingChanged, linkage,
                         &CAlarmLinkagePage::slot_updateDecoder);
    // The decoder connection above needs only the page, so it stands even when the item is not a
    // source list.
    auto *list = qobject_cast<CAlarmSourceList *>(item);
    if (!list)
        return;
    // The two halves form a loop: the list hands the editor a row, the editor changes the entry
    // behind it, and its save signal makes the list store its whole working copy.
    QObject::connect(list, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo, linkage,
                     &CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo);
    QObject::connect(list, &CAlarmSourceList::sig_ShowAlarmPage, linkage,
                     &CAlarmLinkagePage::slot_ShowAlarmPage);
    QObject::connect(linkage, &CAlarmLinkagePage::sig_saveAlarmSource, list,
                     &CAlarmSourceList::slot_saveAlarmSource);
    if (links)
        QObject::connect(links, &CBusinessLinks::sig_RefreshAlarmSourceList, list,
                         &CAlarmSourceList::slot_refreshAllAlarmList);
}

} // namespace

void RegisterAlarmPages()
{
    RegisterPage(PAGE_ALARM_LIST, &CreateAlarmList);
    RegisterPage(PAGE_ALARM_VIDEO, [](const PageContext &context) -> QWidget * {
        return new CAlarmVideoDlg(context.parent, context.controllers);
    });
    RegisterBusinessModule(
        BUS_MODULE_ALARMLINK,
        [](QWidget *businessPage, const PageContext &) -> QWidget * {
            // The context is not needed here: the list reads its sources from the data centre
            // itself.
            return new CAlarmSourceList(businessPage);
        },
        [](QWidget *businessPage, const PageContext &context) -> QWidget * {
            return new CAlarmLinkagePage(businessPage, context.backUp);
        },
        &LinkAlarmLinkage);
}
