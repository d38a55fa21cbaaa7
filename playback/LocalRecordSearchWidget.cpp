/*
 * Searches the recordings or pictures stored on this computer for one channel of one device on one
 * day, and reports how far a local file has played. The mode and type controls settle
 * m_nRecordType; a click on search gathers it with the calendar, the time fields and the selected
 * tree row into m_query, runs the query into m_results and hands the matches on by signals. The
 * device tree is filled from the data store once and then kept in step by the insert, remove and
 * update calls. Separately, a one-second timer bound to the window's visibility sends the play
 * position.
 */
#include "playback/LocalRecordSearchWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWindows.h"
#include "app/ThreadCheck.h"
#include "app/PlaybackRegistry.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "playback/RecordSearchTree.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "widgets/ElidedNames.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"
#include "widgets/CalendarMarks.h"
#include "widgets/TimeEditTyping.h"

#include "ui_LocalRecordSearchWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QSpacerItem>
#include <QTimerEvent>
#include <QTreeWidgetItem>
#include <QTableView>

#include <cmath>

namespace {

using Tree = CRecordSearchTree;

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Type lists of the two modes: the text key and the record type of each index.
struct TypeItem
{
    const char *key;
    int type;
};
// The index in the table is the index in the type list. FillTypes and slot_OnChangeType spell out
// the lengths 4 and 3, so a row added or removed here must be matched in both.
const TypeItem kRecordTypes[] = {
    {"Playback.Normal", 3}, {"Playback.Manual", 4}, {"Playback.Alarm", 1}, {"Playback.Motion", 2}};
// There is no normal kind for pictures, so an index means something else in each mode: index 1
// gives type 4 for recordings and type 11 for pictures.
const TypeItem kPictureTypes[] = {
    {"Playback.Manual", 14}, {"Playback.Alarm", 11}, {"Playback.Motion", 12}};

} // namespace

CLocalRecordSearchWidget::CLocalRecordSearchWidget(QWidget *parent)
    : QWidget(parent), m_pUi(new Ui::CLocalRecordSearchWidget)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->setupUi(this);
    SelectSectionOnClick(m_pUi->m_timeBeg);
    SelectSectionOnClick(m_pUi->m_timeEnd);

    // The ids 0 and 1 given here are what slot_btnRecordOrPic receives.
    m_pSourceGroup = new QButtonGroup(this);
    m_pSourceGroup->addButton(m_pUi->m_radioRecord, 0);
    m_pSourceGroup->addButton(m_pUi->m_radioPicture, 1);
    m_pUi->m_radioRecord->setChecked(true);

    QCalendarWidget *calendar = m_pUi->m_calendar;
    calendar->setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/CALENDER_BKGround")));
    // The day grid's rows may shrink to share the height the page leaves the calendar; with
    // their default minimum (taken from the style) the last week was cut off.
    if (auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview")))
        days->verticalHeader()->setMinimumSectionSize(days->fontMetrics().height());
    calendar->setLocale(CInitLanguage::GetInstance()->GetCurrentLocale());
    // Selected after the locale: another first weekday moves the cells.
    calendar->setSelectedDate(QDate::currentDate());
    ApplyCalendarMarks(calendar);
    // The type label keeps its 80 pixels at most, but its column shares the group's width with
    // the list, as the time rows above share theirs: the list starts where the time fields
    // start, at the same place as on the device records' page.
    auto *labelColumn = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pUi->typeLayout->addItem(labelColumn, 2, 0);
    m_pUi->typeLayout->setColumnStretch(0, 1);
    m_pUi->typeLayout->setColumnStretch(1, 1);
    m_pUi->m_timeBeg->setTime(QTime(0, 0, 0));
    m_pUi->m_timeEnd->setTime(QTime(23, 59, 59));
    QTreeWidget *tree = m_pUi->m_deviceTree;
    // Attached before LoadDeviceTree, which adds its rows through m_tree.
    m_tree.Attach(tree);
    tree->setHeaderHidden(true);
    FitTreeNamesToView(tree);

    TranslateTexts();
    LoadDeviceTree();
    // The position of a local file goes to the playback window's slider once a second while
    // that window is shown; a hidden window runs no timer.
    window()->installEventFilter(this);
    // A window that is already on screen sends no Show event for the filter to catch, so its timer
    // is started here.
    if (window()->isVisible())
        m_nTimerId = startTimer(1000);

    FillTypes();
    ApplyButtonSkin(m_pUi->m_btnSearch, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnSearchResult, QStringLiteral("UIInside_Operate_Chk"));
    m_pUi->m_btnSearch->setFixedSize(76, 20);
    m_pUi->m_btnSearchResult->setFixedSize(76, 20);
    const QMargins margins = context->GetPlaybackSideContentMargins();
    const int width = context->GetPlaybackSideWidth() - margins.left() - margins.right();
    // Margins wider than the side panel, or a panel width of 0, leave the page's width to the
    // layout.
    if (width > 0)
        setFixedWidth(width);
    setStyleSheet(QStringLiteral("QWidget#m_backWidget{%1}").arg(context->GetSideBorderStyle(1)));

    connect(m_pUi->m_btnSearch, &QAbstractButton::clicked, this,
            &CLocalRecordSearchWidget::slot_btnSearch);
    connect(this, &CLocalRecordSearchWidget::sig_Messagebox, this,
            &CLocalRecordSearchWidget::slot_Messagebox);
    connect(m_pSourceGroup, &QButtonGroup::idClicked, this,
            &CLocalRecordSearchWidget::slot_btnRecordOrPic);
    // Connected before the index is set at the end of the constructor: FillTypes leaves index 0,
    // so the step to index 1 emits the change and slot_OnChangeType sets m_nRecordType to 4.
    connect(m_pUi->m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CLocalRecordSearchWidget::slot_OnChangeType);
    connect(m_pUi->m_btnSearchResult, &QAbstractButton::clicked, this,
            &CLocalRecordSearchWidget::sig_showSearchResult);
    m_pUi->m_btnSearchResult->hide();
    // Manual recordings are chosen at first.
    m_pUi->m_cmbsearchtype->setCurrentIndex(1);
}

CLocalRecordSearchWidget::~CLocalRecordSearchWidget()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
    // Deleted while the tree widget still lives: a tree item takes its children with it and
    // detaches from its view, so the view does not free it a second time. The widgets themselves
    // go later, as children of this page; deleting m_pUi frees only the struct that points to
    // them.
    delete m_tree.Root();
    delete m_pUi;
}

void CLocalRecordSearchWidget::TranslateTexts()
{
    m_pUi->m_gbDevice->setTitle(Tr("Playback.Device"));
    m_pUi->m_lbStartTime->setText(Tr("Playback.StartTime"));
    m_pUi->m_lbEndTime->setText(Tr("Playback.EndTime"));
    m_pUi->groupBox->setTitle(Tr("Playback.Type"));
    m_pUi->m_radioRecord->setText(Tr("Playback.Record"));
    m_pUi->m_radioPicture->setText(Tr("Playback.Picture"));
    m_pUi->m_lbtype->setText(Tr("Playback.Search Type"));
    m_pUi->m_btnSearch->setText(Tr("Playback.Query"));
    m_pUi->m_btnSearchResult->setText(Tr("Playback.ShowSearchResult"));
}

void CLocalRecordSearchWidget::ShowTip(const char *key)
{
    TipsDlg().ShowMessage(Tr(key), Tr("System.Prompt"), true, 0);
}

// ShowMessage takes the text before the title, the reverse of this slot's parameters.
void CLocalRecordSearchWidget::slot_Messagebox(QString title, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    TipsDlg().ShowMessage(text, title, true, 0);
}

// ---- types ---------------------------------------------------------------------------------

void CLocalRecordSearchWidget::FillTypes()
{
    QComboBox *combo = m_pUi->m_cmbsearchtype;
    // Clearing the list and adding its first entry both change the current index. Without the
    // block each change would run slot_OnChangeType in the middle of the refill; callers set the
    // type themselves afterwards.
    const QSignalBlocker block(combo);
    combo->clear();
    if (m_nPictureMode) {
        for (int i = 0; i < 3; ++i)
            combo->addItem(Tr(kPictureTypes[i].key), i);
    } else {
        for (int i = 0; i < 4; ++i)
            combo->addItem(Tr(kRecordTypes[i].key), i);
    }
}

void CLocalRecordSearchWidget::slot_btnRecordOrPic(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nPictureMode = id == 1 ? 1 : 0;
    FillTypes();
    m_pUi->m_cmbsearchtype->setCurrentIndex(0);
    // Called directly because FillTypes has already left the list at index 0 with its signals
    // blocked, so setting index 0 again emits nothing. Without this call a switch from manual
    // recordings to pictures would keep type 4 instead of taking 14.
    slot_OnChangeType(0);
}

// An index outside the table, such as the -1 of an empty list, falls back to the type of the
// mode's first entry: 14 for pictures, 3 for recordings.
void CLocalRecordSearchWidget::slot_OnChangeType(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_nPictureMode)
        m_nRecordType = index >= 0 && index < 3 ? kPictureTypes[index].type : 14;
    else
        m_nRecordType = index >= 0 && index < 4 ? kRecordTypes[index].type : 3;
}

// ---- search --------------------------------------------------------------------------------

bool CLocalRecordSearchWidget::BuildQuery()
{
    // Both ends lie on the one selected day, so a span cannot cross midnight: 22:00 to 02:00 is
    // refused below, as are two equal times.
    const QDate day = m_pUi->m_calendar->selectedDate();
    m_startTime = QDateTime(day, m_pUi->m_timeBeg->time());
    m_endTime = QDateTime(day, m_pUi->m_timeEnd->time());
    if (m_startTime.toSecsSinceEpoch() >= m_endTime.toSecsSinceEpoch()) {
        ShowTip("Tip.The set time is error!");
        return false;
    }
    QTreeWidgetItem *node = m_pUi->m_deviceTree->currentItem();
    if (Tree::Kind(node) != Tree::NODE_CHANNEL) {
        ShowTip("Tip.Please select one channel to search!");
        return false;
    }
    // On a channel row ROLE_ID holds the channel number and ROLE_DEVICE its device; on a device
    // row ROLE_ID holds the device id, as slot_refreshChannel reads it.
    const int channel = node->data(0, Tree::ROLE_ID).toInt();
    const long deviceId = long(node->data(0, Tree::ROLE_DEVICE).toLongLong());
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return false;
    // Reset as a whole so that nothing of the previous search stays in fields not set below. Up to
    // this point a refused search leaves the old query, its id included, untouched.
    m_query = RECORD_QUERY{};
    m_query.pictureFlag = uint8_t(m_nPictureMode);
    // Each query gets an id of its own, by which the next search removes this one's result from
    // the registry.
    m_query.searchId = CGlobalContext::GetInstance()->NewId();
    m_query.deviceId = int32_t(deviceId);
    m_query.channel = channel;
    m_query.startTime = uint32_t(m_startTime.toSecsSinceEpoch());
    m_query.endTime = uint32_t(m_endTime.toSecsSinceEpoch());
    m_query.recordType = m_nRecordType;
    m_query.maxResults = kMaxResults;
    m_query.localFlag = 1;
    // qstrncpy cuts an address that is too long and still ends it with a zero.
    qstrncpy(m_query.address, device.Adress, sizeof m_query.address);
    return true;
}

void CLocalRecordSearchWidget::slot_btnSearch()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Must come before BuildQuery, which overwrites the id of the previous search.
    CPlaybackRegistry::GetInstance()->RemoveQueryResult(m_query.searchId);
    // Sent before the input is checked, so a refused search also leaves the result list cleared.
    emit sig_ClearResult();
    if (!BuildQuery())
        return;

    // The query writes straight into this buffer, so it has to hold kMaxResults entries
    // beforehand; it is cut to the number found afterwards.
    m_results.assign(size_t(kMaxResults), RECORD_FILE_INFO{});
    int count =
        CRecordFileManager::GetInstance()->QueryRecords(m_query, m_results.data(), kMaxResults);
    // A negative count is treated as no match; cast to size_t for the resize, -1 would ask for an
    // enormous vector.
    if (count < 0)
        count = 0;
    m_results.resize(size_t(count));
    if (count > 0) {
        Zelm_Record_Result_Info result{};
        result.total = count;
        // Points into m_results without a copy, so the entries hold only until the next search
        // refills the vector.
        result.entries = m_results.data();
        emit sig_InsertRecords(result);
    } else {
        ShowTip(m_nPictureMode ? "Tip.There is no picture!" : "Tip.There is no record!");
    }
    // Reported whether or not anything was found. The selection is looked at again, but device and
    // channel come from m_query, so they name what was searched even if another channel row is
    // current by now.
    if (Tree::Kind(m_pUi->m_deviceTree->currentItem()) == Tree::NODE_CHANNEL) {
        const QString span =
            QStringLiteral("%1-%2").arg(m_startTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")),
                                        m_endTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
        emit sig_Searched(long(m_query.deviceId), m_query.channel, span, 1);
    }
    if (count > 0)
        emit sig_showSearchResult();
}

// ---- position ------------------------------------------------------------------------------

bool CLocalRecordSearchWidget::eventFilter(QObject *watched, QEvent *event)
{
    // m_nTimerId is 0 exactly while no timer runs. The checks keep a repeated Show from starting a
    // second timer, and the reset on Hide lets the next Show start one again.
    if (watched == window()) {
        if (event->type() == QEvent::Show && !m_nTimerId) {
            m_nTimerId = startTimer(1000);
        } else if (event->type() == QEvent::Hide && m_nTimerId) {
            killTimer(m_nTimerId);
            m_nTimerId = 0;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CLocalRecordSearchWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_nTimerId)
        ReportPosition();
    QWidget::timerEvent(event);
}

void CLocalRecordSearchWidget::ReportPosition()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    const int window = context->m_nActivePlaybackWnd.load();
    PlayWndState info;
    // Only a window playing a local file is reported from here; in other play modes the tick does
    // nothing.
    if (!context->PlayWindows()->Snapshot(CPlayWindows::PLAYBACK, window, &info) ||
        info.m_nPlayMode != CPlayWndInfo::PLAY_LOCAL_FILE)
        return;
    // Decode channels of playback windows are offset by 64: window 2 uses channel 66.
    CDecodeChannel *channel = CDecodeChannelMgr::GetInstance()->GetChannel(64 + window);
    if (!channel)
        return;
    // The position is a share of the file, turned into whole per mille by cutting: 0.5239 gives
    // 523.
    const double value = std::trunc(double(channel->GetPlayPos(0)) * 1000.0);
    // Values outside 0 to 1000 are sent as 0. A NaN fails both comparisons and becomes 0 too, so
    // it never reaches the integer conversion.
    const ulong position = value >= 0 && value <= 1000 ? ulong(value) : 0;
    emit sig_setWndPose(window, position, false);
}

// ---- tree ----------------------------------------------------------------------------------

void CLocalRecordSearchWidget::LoadDeviceTree()
{
    CDataCenter *store = CDataCenter::GetInstance();
    QList<long> devices;
    // The ids are collected first so that the walk through the store, whose place the store itself
    // keeps, is over before InsertDevice calls the store again.
    for (CDeviceRef info = store->GetFirstDevice(); info; info = store->GetNextDevice())
        devices.append(info->ID);
    for (long device : devices)
        InsertDevice(device);
}

QTreeWidgetItem *CLocalRecordSearchWidget::FindDeviceNode(long deviceId) const
{
    return m_tree.FindDeviceNode(deviceId);
}

void CLocalRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem *deviceNode)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!deviceNode)
        return;
    const long deviceId = long(deviceNode->data(0, Tree::ROLE_ID).toLongLong());
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return;
    // A negative channel count counts as 0, which removes all channel rows.
    const int count = qMax(0, device.TotalChannel);
    // takeChildren hands the rows over to this method, so each must be deleted or added back. Rows
    // are matched by place: with 4 rows and a count of 6, the first 4 are renamed and channels 4
    // and 5 are made new; with a count of 2, the last 2 are deleted. ROLE_ID is not rewritten, so
    // the rows must stay in channel order.
    const QList<QTreeWidgetItem *> existing = deviceNode->takeChildren();
    int i = 0;
    for (QTreeWidgetItem *node : existing) {
        if (i >= count) {
            delete node;
            continue;
        }
        node->setText(0, Tree::ChannelName(deviceId, i));
        node->setData(0, Tree::ROLE_DEVICE, qlonglong(deviceId));
        node->setData(0, Tree::ROLE_KIND, Tree::NODE_CHANNEL);
        deviceNode->addChild(node);
        ++i;
    }
    // Goes on from the number of rows kept, so only the missing channels are made.
    for (; i < count; ++i)
        deviceNode->addChild(Tree::NewChannelNode(deviceId, i, QTreeWidgetItem::Type));
}

void CLocalRecordSearchWidget::InsertDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (QTreeWidgetItem *node = m_tree.AddDevice(deviceId))
        slot_refreshChannel(node);
}

void CLocalRecordSearchWidget::RemoveDevice(long deviceId, long groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *node = m_tree.LocateDevice(deviceId, groupId);
    if (!node)
        return;
    QTreeWidgetItem *top = m_tree.RemovalTop(node);
    // Deleting a row takes everything below it along. The root is spared because m_tree goes on
    // using it and the destructor deletes it.
    if (top != m_tree.Root())
        delete top;
}

void CLocalRecordSearchWidget::UpdateDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO device;
    QTreeWidgetItem *node = nullptr;
    // The group the store names now is tried first; the search by id alone below also finds a row
    // that still stands under another group.
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        node = Tree::FindDeviceNodeUnder(m_tree.FindGroupNode(device.OrgID), deviceId);
    if (!node)
        node = FindDeviceNode(deviceId);
    if (!node)
        return;
    if (device.ID == deviceId) {
        const QString label = Tree::DeviceLabel(device);
        if (label != node->text(0))
            node->setText(0, label);
    }
    // Runs even when the label is unchanged, since the channel count or the channel names may have
    // changed.
    slot_refreshChannel(node);
}
