#include "playback/DevRecordSearchWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/PlaybackHandle.h"
#include "playback/RecordSearchTree.h"
#include "store/DataCenter.h"
#include "widgets/ElidedNames.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"
#include "widgets/CalendarMarks.h"
#include "widgets/TimeEditTyping.h"

#include "ui_DevRecordSearchWidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidgetItem>
#include <QTableView>

#include <cstring>

namespace {

using Tree = CRecordSearchTree;

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Index of the type list -> record type of a recording search.
int RecordTypeOfIndex(int index)
{
    static const int kTypes[] = {0, 3, 4, 1, 2};
    return index >= 0 && index < 5 ? kTypes[index] : 0;
}

} // namespace

CDevRecordSearchWidget::CDevRecordSearchWidget(CPlaybackHandle *playback, QWidget *parent)
    : QWidget(parent), m_playback(playback), m_pUi(new Ui::CDevRecordSearchWidget)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->setupUi(this);
    SelectSectionOnClick(m_pUi->m_timeBeg);
    SelectSectionOnClick(m_pUi->m_timeEnd);

    // The calendar: today, the skin's look, the language's locale and the whole day.
    QCalendarWidget *calendar = m_pUi->m_calendar;
    calendar->setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/CALENDER_BKGround")));
    // The day grid's rows may shrink to share the height the page leaves the calendar; with
    // their default minimum (taken from the style) the last week was cut off.
    if (auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview")))
        days->verticalHeader()->setMinimumSectionSize(days->fontMetrics().height());
    calendar->setLocale(CInitLanguage::GetInstance()->GetCurrentLocale());
    // Selected after the locale is set: a locale with another first weekday moves the cells, and
    // the highlight would stay on the cell of the day before.
    calendar->setSelectedDate(QDate::currentDate());
    ApplyCalendarMarks(calendar);
    m_pUi->m_timeBeg->setTime(QTime(0, 0, 0));
    m_pUi->m_timeEnd->setTime(QTime(23, 59, 59));

    TranslateTexts();

    m_pRadioGroup = new QButtonGroup(this);
    m_pRadioGroup->addButton(m_pUi->m_radioRecord, 0);
    m_pRadioGroup->addButton(m_pUi->m_radioPicture, 1);
    m_pUi->m_radioRecord->setChecked(true);

    QTreeWidget *tree = m_pUi->m_deviceTree;
    m_tree.Attach(tree);
    tree->setColumnCount(2);
    tree->setHeaderLabels({Tr("Playback.DevName"), Tr("Playback.Check state")});
    tree->setHeaderHidden(false);
    tree->setColumnWidth(0, 150);
    // Device and channel names take the room; the tick column needs only its box.
    FitTreeNamesToView(tree);

    // Filled before the combo is connected, so the record type stays 0.
    const char *types[] = {"Playback.Record All", "Playback.Normal", "Playback.Manual",
                           "Playback.Alarm", "Playback.Motion"};
    for (int i = 0; i < 5; ++i)
        m_pUi->m_cmbsearchtype->addItem(Tr(types[i]), i);

    const QMargins margins = context->GetPlaybackSideContentMargins();
    const int width = context->GetPlaybackSideWidth() - margins.left() - margins.top();
    if (width > 0)
        setFixedWidth(width);
    ApplyButtonSkin(m_pUi->m_btnSearch, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnSearchResult, QStringLiteral("UIInside_Operate_Chk"));
    m_pUi->m_btnSearch->setFixedSize(76, 20);
    m_pUi->m_btnSearchResult->setFixedSize(76, 20);

    connect(m_pRadioGroup, &QButtonGroup::idClicked, this,
            &CDevRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_pUi->m_btnSearch, &QAbstractButton::clicked, this,
            &CDevRecordSearchWidget::slot_btnSearch);
    connect(m_pUi->m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CDevRecordSearchWidget::slot_OnChangeType);
    connect(m_pUi->m_checkMulti, &QCheckBox::toggled, this,
            &CDevRecordSearchWidget::slot_MultiChecked);
    connect(tree, &QTreeWidget::itemClicked, this, &CDevRecordSearchWidget::slot_OnClickTree);
    connect(m_pUi->m_btnSearchResult, &QAbstractButton::clicked, this,
            &CDevRecordSearchWidget::sig_showSearchResult);
    connect(this, &CDevRecordSearchWidget::sig_EnableSearch, m_pUi->m_btnSearch,
            &QWidget::setEnabled);
    setStyleSheet(QStringLiteral("QWidget#m_backwidget{%1}").arg(context->GetSideBorderStyle(1)));
}

CDevRecordSearchWidget::~CDevRecordSearchWidget()
{
    if (QTreeWidgetItem *root = m_tree.Root()) {
        RemoveNode(root, false);
        delete root;
    }
    qDeleteAll(m_checkedChannels);
    m_checkedChannels.clear();
    m_boxes.clear();
    delete m_pUi;
}

void CDevRecordSearchWidget::TranslateTexts()
{
    m_pUi->m_gpDevice->setTitle(Tr("Playback.Device"));
    m_pUi->m_checkMulti->setText(Tr("Playback.Multi-Channel"));
    m_pUi->m_lbStartTime->setText(Tr("Playback.StartTime"));
    m_pUi->m_lbEndTime->setText(Tr("Playback.EndTime"));
    m_pUi->groupBox->setTitle(Tr("Playback.Type"));
    m_pUi->m_radioRecord->setText(Tr("Playback.Record"));
    m_pUi->m_radioPicture->setText(Tr("Playback.Picture"));
    m_pUi->m_lbtype->setText(Tr("Playback.Search Type"));
    m_pUi->m_btnSearch->setText(Tr("Playback.Query"));
    m_pUi->m_btnSearchResult->setText(Tr("Playback.ShowSearchResult"));
}

void CDevRecordSearchWidget::ShowTip(const QString &key)
{
    TipsDlg().ShowMessage(CInitLanguage::GetInstance()->Translate(key), Tr("Prompt"), true, 0);
}

// ---- tree --------------------------------------------------------------------------------

QTreeWidgetItem *CDevRecordSearchWidget::FindDeviceNode(long deviceId) const
{
    return m_tree.FindDeviceNode(deviceId);
}

QTreeWidgetItem *CDevRecordSearchWidget::ChannelNode(long deviceId, int channel) const
{
    QTreeWidgetItem *device = FindDeviceNode(deviceId);
    return device && channel >= 0 && channel < device->childCount() ? device->child(channel)
                                                                    : nullptr;
}

QCheckBox *CDevRecordSearchWidget::ChannelBox(long deviceId, int channel) const
{
    QTreeWidgetItem *node = ChannelNode(deviceId, channel);
    return node ? qobject_cast<QCheckBox *>(m_pUi->m_deviceTree->itemWidget(node, 1)) : nullptr;
}

QList<CHECKED_CHANNEL> CDevRecordSearchWidget::CheckedChannels() const
{
    QList<CHECKED_CHANNEL> out;
    for (const CHECKED_CHANNEL *entry : m_checkedChannels)
        out.append(*entry);
    return out;
}

void CDevRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem *deviceNode)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!deviceNode)
        return;
    const long deviceId = long(deviceNode->data(0, Tree::ROLE_ID).toLongLong());
    const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(deviceId);
    if (!device)
        return;
    const int count = device->TotalChannel;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *node = Tree::NewChannelNode(deviceId, i, 1);
        deviceNode->addChild(node);
        auto *box = new QCheckBox;
        box->setChecked(false);
        m_pUi->m_deviceTree->setItemWidget(node, 1, box);
        connect(box, &QCheckBox::clicked, this, &CDevRecordSearchWidget::slot_OnCheckBox);
        m_boxes[box] = BoxTarget{deviceId, node};
    }
}

void CDevRecordSearchWidget::InsertDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *node = m_tree.AddDevice(deviceId);
    if (!node)
        return;
    slot_refreshChannel(node);
    node->setExpanded(true);
}

void CDevRecordSearchWidget::RemoveDevice(long deviceId, long groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (QTreeWidgetItem *deviceNode = m_tree.LocateDevice(deviceId, groupId))
        RemoveNode(m_tree.RemovalTop(deviceNode), true);
}

void CDevRecordSearchWidget::RemoveNode(QTreeWidgetItem *node, bool deleteIt)
{
    if (!node)
        return;
    while (node->childCount() > 0)
        RemoveNode(node->child(node->childCount() - 1), true);
    if (!deleteIt)
        return;
    if (Tree::Kind(node) == Tree::NODE_DEVICE)
        ForgetDevice(long(node->data(0, Tree::ROLE_ID).toLongLong()));
    if (node != m_tree.Root())
        delete node;
}

void CDevRecordSearchWidget::ForgetDevice(long deviceId)
{
    QMutexLocker lock(&m_lock);
    for (int i = m_checkedChannels.size() - 1; i >= 0; --i) {
        if (m_checkedChannels[i]->deviceId == deviceId)
            delete m_checkedChannels.takeAt(i);
    }
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        if (it->second.deviceId == deviceId)
            it = m_boxes.erase(it);
        else
            ++it;
    }
}

// ---- channel choice ----------------------------------------------------------------------

void CDevRecordSearchWidget::slot_OnCheckBox(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *box = qobject_cast<QCheckBox *>(sender());
    auto it = m_boxes.find(box);
    if (it != m_boxes.end())
        slot_OnClickTree(it->second.node, 1);
}

void CDevRecordSearchWidget::slot_OnClickTree(QTreeWidgetItem *node, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!node || node->type() == 0)
        return;
    auto *box = qobject_cast<QCheckBox *>(m_pUi->m_deviceTree->itemWidget(node, 1));
    if (!box)
        return;
    bool showResult = false;
    {
        QMutexLocker lock(&m_lock);
        showResult = ChooseChannel(node, box);
    }
    if (showResult)
        slot_chanelListChange(node);
}

bool CDevRecordSearchWidget::ChooseChannel(QTreeWidgetItem *node, QCheckBox *box)
{
    for (int i = 0; i < m_checkedChannels.size(); ++i) {
        if (m_checkedChannels[i]->node != node)
            continue;
        if (box->isChecked())
            return true; // a chosen channel: show its stored result
        delete m_checkedChannels.takeAt(i);
        box->setChecked(false);
        return false;
    }
    // The text of a channel that is not chosen does nothing.
    if (!box->isChecked())
        return false;
    const int limit = m_pUi->m_checkMulti->isChecked() ? kMaxChannels : 1;
    const int deviceId = node->data(0, Tree::ROLE_DEVICE).toInt();
    const int channel = node->data(0, Tree::ROLE_ID).toInt();
    if (m_checkedChannels.size() >= limit) {
        if (limit == 1) {
            // Single mode: the new channel takes the place of the chosen one.
            CHECKED_CHANNEL *first = m_checkedChannels.first();
            if (first && first->node != node) {
                if (first->box)
                    first->box->setChecked(false);
                *first = CHECKED_CHANNEL{deviceId, channel, node, box};
            }
            return false;
        }
        // Multi mode: the channel checked last gives way.
        CHECKED_CHANNEL *last = m_checkedChannels.takeLast();
        if (last->box)
            last->box->setChecked(false);
        delete last;
    }
    m_checkedChannels.append(new CHECKED_CHANNEL{deviceId, channel, node, box});
    return false;
}

void CDevRecordSearchWidget::slot_MultiChecked(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_MultiChecked(on);
    if (on)
        return;
    QMutexLocker lock(&m_lock);
    for (CHECKED_CHANNEL *entry : m_checkedChannels) {
        if (entry->box)
            entry->box->setChecked(false);
        delete entry;
    }
    m_checkedChannels.clear();
}

// ---- type and mode -----------------------------------------------------------------------

void CDevRecordSearchWidget::slot_OnChangeType(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nRecordType = RecordTypeOfIndex(index) + (m_nPictureMode ? 10 : 0);
}

void CDevRecordSearchWidget::slot_btnRecordOrPic(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nPictureMode = id;
    if (id != 0 && m_nRecordType < 10)
        m_nRecordType += 10;
    else if (id == 0 && m_nRecordType > 9)
        m_nRecordType -= 10;
}

// ---- search ------------------------------------------------------------------------------

void CDevRecordSearchWidget::DropResults()
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    if (!m_bMulti) {
        if (m_singleQuery.searchId > 0) {
            registry->RemoveQueryResult(m_singleQuery.searchId);
        }
        return;
    }
    for (const RECORD_QUERY &query : m_queryList) {
        if (query.searchId > 0) {
            registry->RemoveQueryResult(query.searchId);
        }
    }
}

bool CDevRecordSearchWidget::ReadSpan()
{
    const QDate day = m_pUi->m_calendar->selectedDate();
    m_startTime = QDateTime(day, m_pUi->m_timeBeg->time());
    m_endTime = QDateTime(day, m_pUi->m_timeEnd->time());
    if (m_startTime.toSecsSinceEpoch() >= m_endTime.toSecsSinceEpoch()) {
        ShowTip(QStringLiteral("Tip.The set time is error!"));
        return false;
    }
    return true;
}

bool CDevRecordSearchWidget::BuildMultiQueries()
{
    if (!ReadSpan())
        return false;
    if (m_checkedChannels.isEmpty()) {
        ShowTip(QStringLiteral("Tip.Please select channel to search!"));
        return false;
    }
    m_queryList.clear();
    const int type = m_nPictureMode ? 9 : m_nRecordType;
    for (const CHECKED_CHANNEL *entry : m_checkedChannels) {
        const CDeviceRef device = CDataCenter::GetInstance()->GetDevice(entry->deviceId);
        if (!device)
            continue;
        RECORD_QUERY query{};
        query.pictureFlag = m_nPictureMode ? 1 : 0;
        query.deviceId = int32_t(device->ID);
        query.channel = entry->channel;
        query.startTime = uint32_t(m_startTime.toSecsSinceEpoch());
        query.endTime = uint32_t(m_endTime.toSecsSinceEpoch());
        query.recordType = type;
        query.maxResults = kMaxResults;
        query.localFlag = 0;
        m_queryList.push_back(query);
    }
    m_nCurIndex = 0;
    return true;
}

bool CDevRecordSearchWidget::BuildSingleQuery()
{
    if (!ReadSpan())
        return false;
    m_queryList.clear();
    if (m_checkedChannels.isEmpty()) {
        ShowTip(QStringLiteral("Tip.Please select one channel to search!"));
        return false;
    }
    const CHECKED_CHANNEL *entry = m_checkedChannels.first();
    m_singleQuery = RECORD_QUERY{};
    m_singleQuery.pictureFlag = m_nPictureMode ? 1 : 0;
    m_singleQuery.deviceId = entry->deviceId;
    m_singleQuery.channel = entry->channel;
    m_singleQuery.startTime = uint32_t(m_startTime.toSecsSinceEpoch());
    m_singleQuery.endTime = uint32_t(m_endTime.toSecsSinceEpoch());
    m_singleQuery.recordType = m_nRecordType;
    m_singleQuery.maxResults = kMaxResults;
    m_singleQuery.localFlag = 0;
    return true;
}

void CDevRecordSearchWidget::StartQuery(int index)
{
    CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
    int id = 0;
    if (m_bMulti) {
        if (index < 0 || size_t(index) >= m_queryList.size()) {
            emit sig_EnableSearch(true);
            return;
        }
        id = CGlobalContext::GetInstance()->NewId();
        m_nCurIndex = index;
        m_queryList[size_t(index)].searchId = id;
        registry->StoreQuery(id, m_queryList[size_t(index)]);
    } else {
        id = CGlobalContext::GetInstance()->NewId();
        m_singleQuery.searchId = id;
        registry->StoreQuery(id, m_singleQuery);
    }
    m_nCurQueryId = id;
    m_playback->QueryRecordFiles(id);
}

void CDevRecordSearchWidget::slot_btnSearch()
{
    CORVANE_ASSERT_GUI_THREAD();
    DropResults();
    m_bMulti = m_pUi->m_checkMulti->isChecked();
    if (!(m_bMulti ? BuildMultiQueries() : BuildSingleQuery()))
        return;
    // The queries of this search run one after the other; the button comes back after the
    // last reply, so a second search cannot interleave with this one.
    m_pUi->m_btnSearch->setEnabled(false);
    StartQuery(0);
    const CHECKED_CHANNEL *first = m_checkedChannels.first();
    m_pUi->m_deviceTree->setCurrentItem(first->node);
    const QString format = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    emit sig_Searched(
        first->deviceId, first->channel,
        QStringLiteral("%1-%2").arg(m_startTime.toString(format), m_endTime.toString(format)), 0);
}

void CDevRecordSearchWidget::StartNextQuery()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_bMulti || size_t(m_nCurIndex) + 1 >= m_queryList.size()) {
        emit sig_EnableSearch(true);
        return;
    }
    StartQuery(m_nCurIndex + 1);
}

int CDevRecordSearchWidget::GetQueryId(int index, bool strict) const
{
    if (index >= 0 && size_t(index) < m_queryList.size())
        return m_queryList[size_t(index)].searchId;
    if (!strict && m_queryList.empty())
        return m_singleQuery.searchId;
    return 0;
}

void CDevRecordSearchWidget::EnableSearch(bool enable)
{
    emit sig_EnableSearch(enable);
}

// ---- stored results ----------------------------------------------------------------------

void CDevRecordSearchWidget::EmitChannelResult(long deviceId, int channel)
{
    for (const RECORD_QUERY &query : m_queryList) {
        if (query.deviceId != deviceId || query.channel != channel)
            continue;
        if (query.searchId < 1)
            emit sig_ClearResult();
        else
            emit sig_chanelListChange(deviceId, channel, m_startTime, m_endTime, query.searchId);
    }
}

void CDevRecordSearchWidget::slot_chanelListChange(QTreeWidgetItem *node)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!node)
        return;
    const long deviceId = long(node->data(0, Tree::ROLE_DEVICE).toLongLong());
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return;
    EmitChannelResult(deviceId, node->data(0, Tree::ROLE_ID).toInt());
}

void CDevRecordSearchWidget::slot_ShowLastQueryResult()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTreeWidgetItem *node = m_pUi->m_deviceTree->currentItem();
    if (Tree::Kind(node) != Tree::NODE_CHANNEL)
        return;
    const long deviceId = long(node->data(0, Tree::ROLE_DEVICE).toLongLong());
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return;
    if (m_bMulti) {
        EmitChannelResult(deviceId, node->data(0, Tree::ROLE_ID).toInt());
        return;
    }
    // After a single search the stored result names its own device; the announcement follows it.
    emit sig_chanelListChange(m_singleQuery.deviceId, m_singleQuery.channel, m_startTime, m_endTime,
                              m_singleQuery.searchId);
}

// ---- play by time ------------------------------------------------------------------------

int CDevRecordSearchWidget::GetTimePlayItems(TIME_PLAY_INFO items[kMaxChannels], int hour,
                                             int minute, int second, bool &multi)
{
    CORVANE_ASSERT_GUI_THREAD();
    multi = m_pUi->m_checkMulti->isChecked();
    const QDate day = m_pUi->m_calendar->selectedDate();
    const qint64 dayStart = QDateTime(day, QTime(0, 0, 0)).toSecsSinceEpoch();
    const qint64 position = QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch();
    const qint64 end = QDateTime(day, m_pUi->m_timeEnd->time()).toSecsSinceEpoch();
    if (position >= end) {
        ShowTip(QStringLiteral("Tip.The set time is error!"));
        return 0;
    }
    if (m_checkedChannels.isEmpty()) {
        ShowTip(QStringLiteral("Tip.Please select channel to play!"));
        return 0;
    }
    const int walk = qMin(m_checkedChannels.size(), multi ? kMaxChannels : 1);
    int count = 0;
    for (int i = 0; i < walk; ++i) {
        const CHECKED_CHANNEL *entry = m_checkedChannels[i];
        DEVICE_INFO device;
        if (!CDataCenter::GetInstance()->CopyDeviceInfo(entry->deviceId, &device))
            continue;
        if (!CPlaybackRegistry::GetInstance()->HasRecordFile(entry->deviceId, entry->channel))
            continue;
        TIME_PLAY_INFO &item = items[count++];
        item = TIME_PLAY_INFO{};
        item.reserved1 = 0;
        item.spanStart = dayStart;
        item.playStart = position;
        item.spanEnd = end;
        item.deviceId = int(device.ID);
        item.channel = entry->channel;
    }
    multi = count > 1;
    if (count == 0)
        ShowTip(QStringLiteral("Tip.Please make sure you have searched the record!"));
    return count;
}
