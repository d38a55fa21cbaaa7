#include "alarm/AlarmNoticeWidget.h"

#include "app/IsolatedName.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/MyThread.h"
#include "app/SkinPalette.h"
#include "app/ThreadCheck.h"
#include "store/DataCenter.h"
#include "store/ProcessInfoDb.h"
#include "store/StoreText.h"

#include "ui_AlarmNoticeWidget.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TimeEditTyping.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHeaderView>
#include <QSet>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <utility>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

QString TimeOfDay(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm:ss"));
}

// A device's label: its name, or its address when the name is empty (both UTF-8).
QString DeviceLabel(const DEVICE_INFO *device)
{
    const QString name = QString::fromUtf8(StoreFieldText(device->DevName).c_str());
    return name.isEmpty() ? QString::fromUtf8(StoreFieldText(device->Adress).c_str()) : name;
}

} // namespace

CAlarmNoticeWidget::CAlarmNoticeWidget(QWidget *parent)
    : CTitleDialog(parent), ui(new Ui::AlarmNoticeWidget), m_purgeThread(new CMyThread)
{
    CORVANE_ASSERT_GUI_THREAD();
    setObjectName(QStringLiteral("CAlarmNoticeWidget"));
    auto *body = new QWidget(this);
    ui->setupUi(body);
    SelectSectionOnClick(ui->m_timeBeg);
    SelectSectionOnClick(ui->m_timeEnd);
    BodyLayout()->addWidget(body);
    resize(660, 350);
    SetTitle(Translate(QStringLiteral("Alarm.Show Information")));
    setWindowTitle(Translate(QStringLiteral("Alarm.Show Information")));

    QTableWidget *table = ui->m_tableAlarm;
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnCount(2);
    table->setRowCount(0);
    table->setColumnWidth(0, 150);
    table->setHorizontalHeaderLabels({Translate(QStringLiteral("Alarm.Alarm time")),
                                      Translate(QStringLiteral("Alarm.Event Description"))});
    // An operation-log line can be longer than the description column (the clean-up's line
    // names its folder and what it could not keep free): the text wraps and its row grows to
    // fit it, in the system information and in the log search alike, so every line reads
    // whole. Rows of one line keep the form's height.
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    table->verticalHeader()->setMinimumSectionSize(table->verticalHeader()->defaultSectionSize());
    // Rows are fitted by hand, not by the header: a header that fits its rows to their contents
    // measures every row again at each insert, and an insert then costs more with every alarm
    // the client has seen. A new row is fitted alone; all rows only when the description
    // column changes its width (the header tells of a new width before it holds it, hence
    // queued) or the table is filled anew.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(
        table->horizontalHeader(), &QHeaderView::sectionResized, table,
        [table](int column) {
            if (column == 1)
                table->resizeRowsToContents();
        },
        Qt::QueuedConnection);

    ui->m_btnDyDetect->setText(Translate(QStringLiteral("Alarm.DynamicDetect")));
    ui->m_btnOutAlarm->setText(Translate(QStringLiteral("Alarm.OutAlarm")));
    ui->m_btnvideoLose->setText(Translate(QStringLiteral("Alarm.VideoLose")));
    ui->m_btnOtherAlarm->setText(Translate(QStringLiteral("Alarm.OtherAlarm")));
    ui->m_btnSysInfo->setText(Translate(QStringLiteral("Alarm.SysInfo")));
    ui->m_btnSearch->setText(Translate(QStringLiteral("Alarm.InfoSearch")));
    ui->m_lbUser->setText(Translate(QStringLiteral("Alarm.User")));
    m_pFilterGroup = new QButtonGroup(this);
    const QList<QAbstractButton *> filters = {ui->m_btnDyDetect,  ui->m_btnOutAlarm,
                                              ui->m_btnvideoLose, ui->m_btnOtherAlarm,
                                              ui->m_btnSysInfo,   ui->m_btnSearch};
    for (int i = 0; i < filters.size(); ++i)
        m_pFilterGroup->addButton(filters[i], i);

    CGlobalContext *context = CGlobalContext::GetInstance();
    ApplyButtonSkin(ui->m_btSearch, QStringLiteral("UIInside_Operate_Chk"));
    if (context->GetOemType() == 0) {
        ui->widget_2->setStyleSheet(QStringLiteral(
            "QToolButton{border:0px;} QWidget#widget_2{background-color:rgb(241,242,243);"
            "border-top:1px solid rgb(210,210,210);border-bottom:1px solid rgb(210,210,210);}"));
        // The panel is light while the skin writes light text and fills an unset choice dark: as
        // a light card its captions and choices take dark text and an unset choice a light face.
        ui->widget_2->setProperty("lightCard", true);
    } else {
        ui->widget_2->setStyleSheet(
            QStringLiteral("QToolButton{border:0px;} QWidget#widget_2{%1}")
                .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    }
    ui->topWiget->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget")) +
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget")));

    connect(m_pFilterGroup, &QButtonGroup::idClicked, this,
            &CAlarmNoticeWidget::slot_ChangeBtnSelect);
    connect(table, &QTableWidget::cellClicked, this, &CAlarmNoticeWidget::slot_CellClicked);
    connect(ui->m_btSearch, &QAbstractButton::clicked, this,
            &CAlarmNoticeWidget::slot_btnSearchClicked);

    m_nFilter = FILTER_MOTION;
    SetupSearchPanel();
    ui->widget_2->hide();

    m_purgeThread->SetThreadFunction(&CAlarmNoticeWidget::PurgeNoticeLists, this);
    // The notices a purge released leave the table as soon as it has ended.
    connect(m_purgeThread.get(), &QThread::finished, this, &CAlarmNoticeWidget::TrimTableRows,
            Qt::QueuedConnection);
}

CAlarmNoticeWidget::~CAlarmNoticeWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Records still listed stay in the pool; only the purge gives notices back.
    if (m_purgeThread->isRunning())
        m_purgeThread->wait();
    delete ui;
}

// ---- notices ------------------------------------------------------------------------------------

bool CAlarmNoticeWidget::FilterMatches(int filter, int alarmType)
{
    switch (filter) {
    case FILTER_MOTION:
        return alarmType == 1;
    case FILTER_ALARM_INPUT:
        return alarmType == 0;
    case FILTER_VIDEO_LOST:
        return alarmType == 3;
    case FILTER_OTHER:
        return alarmType == 2 || (alarmType >= 4 && alarmType <= 7);
    default:
        return false;
    }
}

QString CAlarmNoticeWidget::AlarmTypeName(int alarmType)
{
    static const char *const keys[] = {"Alarm.AlarmSensor", "Alarm.Motion",    "Alarm.Shelter",
                                       "Alarm.Lost",        "Alarm.DiskFul",   "Alarm.DiskError",
                                       "Alarm.SoundDetect", "Alarm.Disconnect"};
    if (alarmType < 0 || alarmType >= int(sizeof keys / sizeof keys[0]))
        return QString();
    return QStringLiteral("%1").arg(Translate(QString::fromLatin1(keys[alarmType])));
}

bool CAlarmNoticeWidget::AlarmDescription(const NOTICE_INFO &notice, QString *out)
{
    out->clear();
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(notice.device);
    if (!device)
        return false;
    const QString name = DeviceLabel(device.get());
    // The device's name is one isolated piece of the line: it cannot turn the line around.
    QString text =
        Translate(QStringLiteral("Alarm.Device")) + QStringLiteral("[%1].").arg(IsolatedName(name));
    static const char *const lastParts[] = {"Alarm.AlarmSensor", "Alarm.Motion", "Alarm.Shelter",
                                            "Alarm.Lost"};
    if (notice.alarmType <= 3) {
        text += Translate(QStringLiteral("Alarm.Channel")) +
                QStringLiteral("[%1].").arg(notice.channel + 1) +
                Translate(QString::fromLatin1(lastParts[notice.alarmType]));
    } else {
        text += AlarmTypeName(notice.alarmType);
    }
    *out = text;
    return true;
}

void CAlarmNoticeWidget::InsertRow(const QString &time, const QString &text, qint64 id, bool setId,
                                   const QColor *color)
{
    QTableWidget *table = ui->m_tableAlarm;
    table->insertRow(0);
    auto *timeItem = new QTableWidgetItem(time);
    auto *textItem = new QTableWidgetItem(text);
    if (setId)
        timeItem->setData(kIdRole, QVariant::fromValue<qint64>(id));
    if (color) {
        timeItem->setForeground(*color);
        textItem->setForeground(*color);
    }
    table->setItem(0, 0, timeItem);
    table->setItem(0, 1, textItem);
}

void CAlarmNoticeWidget::InsertLiveRow(const QString &time, const QString &text, qint64 id,
                                       const QColor *color)
{
    InsertRow(time, text, id, true, color);
    ui->m_tableAlarm->resizeRowToContents(0);
}

namespace {
// New notices stand out in the skin's alarm red; a handled one takes the table's normal text
// colour (black in a light skin), so it stays readable on the dark skin too.
const QColor *RowColor(const NOTICE_INFO &notice)
{
    static const QColor newColor = AlarmNewColor();
    return notice.handled == 1 ? nullptr : &newColor;
}
} // namespace

QColor AlarmNewColor()
{
    // Pure red reads at about 4:1 on the dark rows; the skin gives a lighter red.
    return SkinPaletteColor("alarmNew", QColor(Qt::red));
}

void CAlarmNoticeWidget::AddAlarmRow(NOTICE_INFO notice)
{
    QString text;
    AlarmDescription(notice, &text);
    InsertLiveRow(TimeOfDay(notice.time), text, notice.id, RowColor(notice));
}

void CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe(long id)
{
    CORVANE_ASSERT_GUI_THREAD();
    NOTICE_INFO *notice = CGlobalContext::GetInstance()->FindNotice(int(id));
    if (!notice)
        return;
    if (FilterMatches(m_nFilter, notice->alarmType))
        AddAlarmRow(*notice);
    CDataCenter::GetInstance()->GetProcessInfoDB()->InsertAlarmLog(*notice);
    int count = 0;
    {
        QMutexLocker lock(&m_alarmMutex);
        m_alarmList.append(notice);
        count = m_alarmList.size();
    }
    StartPurgeIfDue(count);
}

void CAlarmNoticeWidget::AddInfoItem(NOTICE_INFO *notice, const QByteArray &utf8)
{
    OPERATE_INFO_ITEM item;
    item.notice = notice;
    // The field holds 255 bytes: a longer text is cut at its last whole character.
    StoreSetText(item.text, utf8.constData());
    if (notice->alarmType == 10)
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertOperatorLog(notice, item.text);
    int count = 0;
    {
        QMutexLocker lock(&m_infoMutex);
        m_infoList.append(item);
        count = m_infoList.size();
    }
    StartPurgeIfDue(count);
}

void CAlarmNoticeWidget::slot_InsertOneSysInfo(long id, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    NOTICE_INFO *notice = CGlobalContext::GetInstance()->FindNotice(int(id));
    if (!notice)
        return;
    if (m_nFilter == FILTER_SYSINFO)
        InsertLiveRow(TimeOfDay(notice->time), text, notice->id, RowColor(*notice));
    AddInfoItem(notice, text.toUtf8());
}

void CAlarmNoticeWidget::StartPurgeIfDue(int count)
{
    if (count >= kPurgeThreshold && !m_purgeThread->isRunning())
        m_purgeThread->start(QThread::InheritPriority);
}

void CAlarmNoticeWidget::slot_CellClicked(int row, int column)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(column);
    QTableWidgetItem *timeItem = ui->m_tableAlarm->item(row, 0);
    if (!timeItem)
        return;
    const qint64 id = timeItem->data(kIdRole).toLongLong();
    {
        // The purge judges and releases notices under the list mutexes: holding both keeps the
        // notice from being released (and its record handed out again) while it is marked.
        QMutexLocker alarms(&m_alarmMutex);
        QMutexLocker infos(&m_infoMutex);
        NOTICE_INFO *notice = CGlobalContext::GetInstance()->FindNotice(int(id));
        if (!notice || id <= 0)
            return;
        notice->handled = 1;
    }
    for (int c = 0; c < 2; ++c) {
        if (QTableWidgetItem *item = ui->m_tableAlarm->item(row, c))
            item->setData(Qt::ForegroundRole, QVariant());
    }
}

void CAlarmNoticeWidget::slot_ChangeBtnSelect(int filter)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nFilter = filter;
    ShowFilter(filter);
}

void CAlarmNoticeWidget::showEvent(QShowEvent *event)
{
    CTitleDialog::showEvent(event);
    ShowFilter(m_nFilter);
}

void CAlarmNoticeWidget::ShowFilter(int filter)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = ui->m_tableAlarm;
    table->clearContents();
    table->setRowCount(0);
    table->setHorizontalHeaderLabels({Translate(QStringLiteral("Alarm.Time")),
                                      Translate(QStringLiteral("Alarm.Event Description"))});
    ui->widget_2->hide();

    if (filter >= FILTER_MOTION && filter <= FILTER_OTHER) {
        QMutexLocker lock(&m_alarmMutex);
        for (NOTICE_INFO *notice : std::as_const(m_alarmList)) {
            if (!FilterMatches(filter, notice->alarmType))
                continue;
            QString text;
            if (!AlarmDescription(*notice, &text) && filter != FILTER_OTHER)
                continue;
            InsertRow(TimeOfDay(notice->time), text, notice->id, true, RowColor(*notice));
        }
    } else if (filter == FILTER_SYSINFO) {
        QMutexLocker lock(&m_infoMutex);
        for (const OPERATE_INFO_ITEM &item : std::as_const(m_infoList)) {
            InsertRow(TimeOfDay(item.notice->time), QString::fromUtf8(item.text), item.notice->id,
                      true, RowColor(*item.notice));
        }
    } else if (filter == FILTER_SEARCH) {
        ui->widget_2->show();
        BuildChannelList(ui->m_cmbDevice->currentIndex(), m_nChannelKind);
        if (ui->m_cmbAlarmType->currentIndex() >= 0) {
            const int type = ui->m_cmbAlarmType->currentData().toInt();
            const bool channels = type != 4 && type != 5 && type != 7;
            ui->m_lbChannel->setVisible(channels);
            ui->m_cmbChannel->setVisible(channels);
        }
    }
    table->resizeRowsToContents();
}

bool CAlarmNoticeWidget::TrimTableRows()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Rows of the log search name no notice of the lists.
    if (m_nFilter < FILTER_MOTION || m_nFilter > FILTER_SYSINFO)
        return false;
    QSet<qint64> listed;
    if (m_nFilter == FILTER_SYSINFO) {
        QMutexLocker lock(&m_infoMutex);
        for (const OPERATE_INFO_ITEM &item : std::as_const(m_infoList))
            listed.insert(item.notice->id);
    } else {
        QMutexLocker lock(&m_alarmMutex);
        for (const NOTICE_INFO *notice : std::as_const(m_alarmList))
            listed.insert(notice->id);
    }
    // The purge takes the oldest notices, so the rows to go mostly stand together at the
    // bottom: each run of them goes in one step.
    QTableWidget *table = ui->m_tableAlarm;
    bool removed = false;
    int end = table->rowCount(); // one past the run of rows to take off
    for (int row = end - 1; row >= -1; --row) {
        const QTableWidgetItem *timeItem = row >= 0 ? table->item(row, 0) : nullptr;
        const bool keep =
            row < 0 || (timeItem && listed.contains(timeItem->data(kIdRole).toLongLong()));
        if (!keep)
            continue;
        if (end > row + 1) {
            table->model()->removeRows(row + 1, end - row - 1);
            removed = true;
        }
        end = row;
    }
    return removed;
}

// ---- purge --------------------------------------------------------------------------------------

namespace {

// Takes kPurgeCount entries off a list that reached the threshold: handled notices first, the
// oldest first, then the oldest of the rest. Entries without a notice are passed over.
template <typename List, typename NoticeOf> void PurgeList(List &list, NoticeOf noticeOf)
{
    if (list.size() < CAlarmNoticeWidget::kPurgeThreshold)
        return;
    CGlobalContext *context = CGlobalContext::GetInstance();
    int removed = 0;
    for (int pass = 0; pass < 2 && removed < CAlarmNoticeWidget::kPurgeCount; ++pass) {
        for (auto it = list.begin();
             it != list.end() && removed < CAlarmNoticeWidget::kPurgeCount;) {
            NOTICE_INFO *notice = noticeOf(*it);
            if (notice && (pass == 1 || notice->handled == 1)) {
                context->ReleaseNotice(notice->id);
                it = list.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
}

} // namespace

int CAlarmNoticeWidget::PurgeNoticeLists(void *user)
{
    auto *self = static_cast<CAlarmNoticeWidget *>(user);
    {
        QMutexLocker lock(&self->m_alarmMutex);
        PurgeList(self->m_alarmList, [](NOTICE_INFO *n) { return n; });
    }
    {
        QMutexLocker lock(&self->m_infoMutex);
        PurgeList(self->m_infoList, [](const OPERATE_INFO_ITEM &item) { return item.notice; });
    }
    return 0;
}

int CAlarmNoticeWidget::AlarmListCount()
{
    QMutexLocker lock(&m_alarmMutex);
    return m_alarmList.size();
}

int CAlarmNoticeWidget::InfoListCount()
{
    QMutexLocker lock(&m_infoMutex);
    return m_infoList.size();
}

bool CAlarmNoticeWidget::IsPurging() const
{
    return m_purgeThread->isRunning();
}

void CAlarmNoticeWidget::WaitForPurge()
{
    m_purgeThread->wait();
}
