// The alarm pages: the alarm and information list with a few notices (one handled), its log
// search with results, and the ticker of the status bar rolling a motion alarm.
#include "GalleryDemo.h"
#include "GalleryRegistry.h"

#include "alarm/AlarmNoticeBar.h"
#include "alarm/AlarmNoticeWidget.h"
#include "alarm/RollingSubtitles.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "store/DataCenter.h"
#include "store/ProcessInfoDb.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

namespace {

// The administrator on a temporary copy of the demo's user folder, with three devices.
struct AlarmDemo
{
    // Declared first, so the folder exists before the constructor body loads the store and is
    // destroyed only after the destructor body has released it.
    GalleryDemoFolder folder;
    long lobby = 0, yard = 0, gate = 0;

    AlarmDemo()
    {
        // Drops a store left by an earlier page, so the user and devices set below do not mix with
        // its state.
        CDataCenter::ReleaseInstance();
        CDataCenter *store = CDataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"));
        store->LoadAll();
        lobby = AddGalleryDevice("Lobby NVR", 34567, 4, 2);
        yard = AddGalleryDevice("Yard camera", 34568, 4, 2);
        gate = AddGalleryDevice("Gate camera", 34569, 4, 2);
    }
    ~AlarmDemo() { CDataCenter::ReleaseInstance(); }
    // Takes the notice from the global context and fills it in; callers here pass on only its id.
    // The time is cut to whole seconds and the channel to 8 bits.
    static NOTICE_INFO *Notice(int type, long device, int channel, const QDateTime &when)
    {
        NOTICE_INFO *n = CGlobalContext::GetInstance()->AllocNotice();
        n->alarmType = uint8_t(type);
        // Type 10 is used below for information lines and gets flag 0; motion notices pass type 1
        // and get flag 1.
        n->alarmFlag = type == 10 ? 0 : 1;
        n->handled = 0;
        n->device = int32_t(device);
        n->channel = uint8_t(channel);
        n->time = when.toSecsSinceEpoch();
        return n;
    }
};

// Local time on the current date, so the clock times in the pictures stay fixed while the date
// follows the day of the run.
QDateTime Today(int h, int m, int s = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, m, s));
}

// A clean-up run that could not keep its minimum free, as the operation log keeps it.
QString CleanUpLine()
{
    // A translation must keep all three placeholders. The first arg call fills %1 with 10; the
    // two-string call then fills %2 and %3 in one pass, so a percent sign in the path would not be
    // substituted again.
    return CInitLanguage::GetInstance()
        ->Translate(QStringLiteral(
            "Tip.Overwriting: %1 recordings deleted from %2, yet %3 could not be kept free"))
        .arg(10)
        .arg(QStringLiteral("/mnt/small/ManualRecord"), QStringLiteral("4 MB"));
}

void AlarmListPage(GalleryCamera &camera)
{
    // Declared before the widget, so the widget is destroyed while the store still exists.
    AlarmDemo demo;
    CAlarmNoticeWidget list;
    // The minute counts from nine o'clock: {demo.yard, 0, 2} becomes a notice at 09:02.
    const struct
    {
        long device;
        int channel;
        int minute;
    } motions[] = {{demo.yard, 0, 2},
                   {demo.gate, 1, 7},
                   {demo.lobby, 3, 11},
                   {demo.yard, 0, 15},
                   {demo.gate, 2, 21}};
    for (const auto &m : motions)
        list.slot_InsertOneAlarmToTalbe(
            AlarmDemo::Notice(1, m.device, m.channel, Today(9, m.minute))->id);
    list.show();
    QTableWidget *table = list.findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
    list.slot_CellClicked(2, 1); // one notice handled
    table->clearSelection();
    camera.Shoot(&list);

    // The notice carries no text, so the line is passed beside its id; device and channel stay 0.
    list.slot_InsertOneSysInfo(AlarmDemo::Notice(10, 0, 0, Today(8, 58))->id,
                               QStringLiteral("Login System[admin]"));
    list.slot_InsertOneSysInfo(AlarmDemo::Notice(10, 0, 0, Today(9, 30))->id,
                               QStringLiteral("Add device:127.0.0.1"));
    // Manual recordings stopped for want of room.
    list.slot_InsertOneSysInfo(AlarmDemo::Notice(10, 0, 0, Today(9, 41))->id,
                               CInitLanguage::GetInstance()->Translate(QStringLiteral(
                                   "Tip.The disk is full,so all the handle record is "
                                   "stoped,please remove the files in the disk!")));
    // The clean-up's line, longer than the column: it wraps and its row grows.
    list.slot_InsertOneSysInfo(AlarmDemo::Notice(10, 0, 0, Today(9, 44))->id, CleanUpLine());
    list.findChild<QAbstractButton *>(QStringLiteral("m_btnSysInfo"))->click();
    camera.Shoot(&list, "information");
}

void AlarmSearchPage(GalleryCamera &camera)
{
    AlarmDemo demo;
    CProcessInfoDB *log = CDataCenter::GetInstance()->GetProcessInfoDB();
    for (int i = 0; i < 6; ++i) {
        // Built on the stack because the log takes the record itself, not an id. The six entries
        // run from 08:00:12 to 08:25:12 and alternate between channels 0 and 1.
        NOTICE_INFO n{};
        n.device = int32_t(demo.yard);
        n.channel = uint8_t(i % 2);
        n.alarmType = 1;
        n.time = Today(8, 5 * i, 12).toSecsSinceEpoch();
        log->InsertAlarmLog(n);
    }
    CAlarmNoticeWidget list;
    list.show();
    list.findChild<QAbstractButton *>(QStringLiteral("m_btnSearch"))->click();
    list.findChild<QComboBox *>(QStringLiteral("m_cmbAlarmType"))->setCurrentIndex(1);
    auto *devices = list.findChild<QComboBox *>(QStringLiteral("m_cmbDevice"));
    devices->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the slot is called directly and runs whichever
    // signal it is connected to.
    list.slot_cmbDevChange(1);
    // Not the m_btnSearch clicked earlier: this button is pressed after the criteria are set, once
    // for each log.
    list.findChild<QAbstractButton *>(QStringLiteral("m_btSearch"))->click();
    camera.Shoot(&list);

    // The operation log, its long lines whole.
    NOTICE_INFO line{};
    line.alarmType = 10;
    line.time = Today(7, 2).toSecsSinceEpoch();
    log->InsertOperatorLog(&line, "Login System[admin]");
    line.time = Today(7, 5).toSecsSinceEpoch();
    // The temporary byte array lives until the call returns, so the pointer is valid only during
    // the insert.
    log->InsertOperatorLog(&line, CleanUpLine().toUtf8().constData());
    line.time = Today(7, 9).toSecsSinceEpoch();
    log->InsertOperatorLog(&line, "Add device:127.0.0.1");
    list.findChild<QAbstractButton *>(QStringLiteral("m_radioOperate"))->click();
    list.findChild<QAbstractButton *>(QStringLiteral("m_btSearch"))->click();
    camera.Shoot(&list, "operation-log");
}

void AlarmTickerPage(GalleryCamera &camera)
{
    AlarmDemo demo;
    QWidget strip;
    strip.setObjectName(QStringLiteral("statusBar"));
    strip.setStyleSheet(CGlobalContext::GetInstance()->GetStyleValue(
                            QStringLiteral("/MultiView/mainwidget_statusBar")) +
                        QStringLiteral(" QWidget#statusBar{background-color:rgb(27,31,36);}"));
    strip.resize(640, 25);
    // A stack child declared after its parent: it is destroyed first and detaches itself, so the
    // strip never deletes it.
    CAlarmNoticeBar bar(&strip);
    bar.setStyleSheet(QStringLiteral("QLabel{color:white;}"));
    bar.resize(631, 25);
    bar.move(5, 0);
    bar.slot_InsertOneAlarmToTalbe(
        AlarmDemo::Notice(1, demo.gate, 1, QDateTime::currentDateTime())->id);
    bar.slot_nextItem();
    strip.show();
    if (!QTest::qWaitForWindowExposed(&strip)) {
        qWarning("alarm-ticker: the status strip was never shown");
        return;
    }
    // Held in the middle of its pass for the picture.
    QLabel *label = bar.Ticker()->Label();
    // Centres the label vertically: a ticker 25 high with a label 15 high gives y = 5.
    label->move(120, (bar.Ticker()->height() - label->height()) / 2);
    camera.Shoot(&strip);
}

// These file-scope objects are constructed during static initialisation, in this order, each
// pairing a page name with its function.
GalleryRegistration g_alarmList("alarm-list", AlarmListPage);
GalleryRegistration g_alarmSearch("alarm-log-search", AlarmSearchPage);
GalleryRegistration g_alarmTicker("alarm-ticker", AlarmTickerPage);

} // namespace
