#include "playback/LocalRecordSearchWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "device/PlaybackRegistry.h"
#include "device/WndInfoLocker.h"
#include "media/DecodeChannel.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"
#include "store/RecordFileMgr.h"
#include "widgets/TipsDlg.h"

#include "ui_LocalRecordSearchWidget.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QTextCharFormat>
#include <QTimerEvent>
#include <QTreeWidgetItem>

#include <cmath>
#include <functional>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

QString DeviceLabel(const DEVICE_INFO &device)
{
    const QString name = QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return name.isEmpty() ? QString::fromUtf8(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress))) : name;
}

int Kind(const QTreeWidgetItem *node)
{
    return node ? node->data(0, CLocalRecordSearchWidget::ROLE_KIND).toInt() : -1;
}

// Type lists of the two modes: the text key and the record type of each index.
struct TypeItem
{
    const char *key;
    int type;
};
const TypeItem kRecordTypes[] = {
    {"Playback.Normal", 3}, {"Playback.Manual", 4}, {"Playback.Alarm", 1}, {"Playback.Motion", 2}};
const TypeItem kPictureTypes[] = {{"Playback.Manual", 14}, {"Playback.Alarm", 11}, {"Playback.Motion", 12}};

} // namespace

CLocalRecordSearchWidget::CLocalRecordSearchWidget(QWidget *parent)
    : QWidget(parent), m_pUi(new Ui::CLocalRecordSearchWidget)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->setupUi(this);

    m_pSourceGroup = new QButtonGroup(this);
    m_pSourceGroup->addButton(m_pUi->m_radioRecord, 0);
    m_pSourceGroup->addButton(m_pUi->m_radioPicture, 1);
    m_pUi->m_radioRecord->setChecked(true);

    QCalendarWidget *calendar = m_pUi->m_calendar;
    calendar->setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/CALENDER_BKGround")));
    calendar->setLocale(CInitLanguage::GetInstance()->GetCurrentLocale());
    // Selected after the locale: another first weekday moves the cells.
    calendar->setSelectedDate(QDate::currentDate());
    QTextCharFormat marked;
    marked.setBackground(QBrush(Qt::gray, Qt::SolidPattern));
    calendar->setDateTextFormat(QDate::currentDate(), marked);
    calendar->setHeaderTextFormat(marked);
    m_pUi->m_timeBeg->setTime(QTime(0, 0, 0));
    m_pUi->m_timeEnd->setTime(QTime(23, 59, 59));
    QTreeWidget *tree = m_pUi->m_deviceTree;
    tree->setHeaderHidden(true);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);

    TranslateTexts();
    LoadDeviceTree();
    m_nTimerId = startTimer(1000);

    FillTypes();
    context->ApplyButtonSkin(m_pUi->m_btnSearch, QStringLiteral("UIInside_Operate_Chk"));
    context->ApplyButtonSkin(m_pUi->m_btnSearchResult, QStringLiteral("UIInside_Operate_Chk"));
    m_pUi->m_btnSearch->setFixedSize(76, 20);
    m_pUi->m_btnSearchResult->setFixedSize(76, 20);
    const QMargins margins = context->GetPlaybackSideContentMargins();
    const int width = context->GetPlaybackSideWidth() - margins.left() - margins.right();
    if (width > 0)
        setFixedWidth(width);
    setStyleSheet(QStringLiteral("QWidget#m_backWidget{%1}").arg(context->GetSideBorderStyle(1)));

    connect(m_pUi->m_btnSearch, &QAbstractButton::clicked, this, &CLocalRecordSearchWidget::slot_btnSearch);
    connect(this, &CLocalRecordSearchWidget::sig_Messagebox, this, &CLocalRecordSearchWidget::slot_Messagebox);
    connect(m_pSourceGroup, &QButtonGroup::idClicked, this, &CLocalRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_pUi->m_cmbsearchtype, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CLocalRecordSearchWidget::slot_OnChangeType);
    connect(m_pUi->m_btnSearchResult, &QAbstractButton::clicked, this, &CLocalRecordSearchWidget::sig_showSearchResult);
    m_pUi->m_btnSearchResult->hide();
    // Manual recordings are chosen at first.
    m_pUi->m_cmbsearchtype->setCurrentIndex(1);
}

CLocalRecordSearchWidget::~CLocalRecordSearchWidget()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
    delete m_pRootNode;
    m_pRootNode = nullptr;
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

void CLocalRecordSearchWidget::slot_Messagebox(QString title, QString text)
{
    TipsDlg().ShowMessage(text, title, true, 0);
}

// ---- types ---------------------------------------------------------------------------------

void CLocalRecordSearchWidget::FillTypes()
{
    QComboBox *combo = m_pUi->m_cmbsearchtype;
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
    m_nPictureMode = id == 1 ? 1 : 0;
    FillTypes();
    m_pUi->m_cmbsearchtype->setCurrentIndex(0);
    slot_OnChangeType(0);
}

void CLocalRecordSearchWidget::slot_OnChangeType(int index)
{
    if (m_nPictureMode)
        m_nRecordType = index >= 0 && index < 3 ? kPictureTypes[index].type : 14;
    else
        m_nRecordType = index >= 0 && index < 4 ? kRecordTypes[index].type : 3;
}

// ---- search --------------------------------------------------------------------------------

bool CLocalRecordSearchWidget::BuildQuery()
{
    const QDate day = m_pUi->m_calendar->selectedDate();
    m_startTime = QDateTime(day, m_pUi->m_timeBeg->time());
    m_endTime = QDateTime(day, m_pUi->m_timeEnd->time());
    if (m_startTime.toSecsSinceEpoch() >= m_endTime.toSecsSinceEpoch()) {
        ShowTip("Tip.The set time is error!");
        return false;
    }
    QTreeWidgetItem *node = m_pUi->m_deviceTree->currentItem();
    if (Kind(node) != NODE_CHANNEL) {
        ShowTip("Tip.Please select one channel to search!");
        return false;
    }
    const int channel = node->data(0, ROLE_ID).toInt();
    const long deviceId = long(node->data(0, ROLE_DEVICE).toLongLong());
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return false;
    m_query = RECORD_QUERY{};
    m_query.pictureFlag = uint8_t(m_nPictureMode);
    m_query.searchId = CGlobalContext::GetInstance()->NewId();
    m_query.deviceId = int32_t(deviceId);
    m_query.channel = channel;
    m_query.startTime = uint32_t(m_startTime.toSecsSinceEpoch());
    m_query.endTime = uint32_t(m_endTime.toSecsSinceEpoch());
    m_query.recordType = m_nRecordType;
    m_query.maxResults = kMaxResults;
    m_query.localFlag = 1;
    qstrncpy(m_query.address, device.Adress, sizeof m_query.address);
    return true;
}

void CLocalRecordSearchWidget::slot_btnSearch()
{
    CORVANE_ASSERT_GUI_THREAD();
    CPlaybackRegistry::GetInstance()->RemoveQueryResult(m_query.searchId);
    emit sig_ClearResult();
    if (!BuildQuery())
        return;

    m_results.assign(size_t(kMaxResults), RECORD_FILE_INFO{});
    int count = CRecordFileManager::GetInstance()->QueryRecords(m_query, m_results.data(), kMaxResults);
    if (count < 0)
        count = 0;
    m_results.resize(size_t(count));
    if (count > 0) {
        Zelm_Record_Result_Info result{};
        result.total = count;
        result.entries = m_results.data();
        emit sig_InsertRecords(result);
    } else {
        ShowTip(m_nPictureMode ? "Tip.There is no picture!" : "Tip.There is no record!");
    }
    if (Kind(m_pUi->m_deviceTree->currentItem()) == NODE_CHANNEL) {
        const QString span = QStringLiteral("%1-%2").arg(m_startTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")),
                                                         m_endTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
        emit sig_Searched(long(m_query.deviceId), m_query.channel, span, 1);
    }
    if (count > 0)
        emit sig_showSearchResult();
}

// ---- position ------------------------------------------------------------------------------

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
    {
        CWndInfoLocker locker;
        const CPlayWndInfo *info = context->GetPlaybackWndInfo(window);
        if (!info || info->m_nPlayMode != CPlayWndInfo::PLAY_LOCAL_FILE)
            return;
    }
    CDecodeChannel *channel = CDecodeChannelMgr::GetInstance()->GetChannel(64 + window);
    if (!channel)
        return;
    const double value = std::trunc(double(channel->GetPlayPos(0)) * 1000.0);
    const ulong position = value >= 0 && value <= 1000 ? ulong(value) : 0;
    emit sig_setWndPose(window, position, false);
}

// ---- tree ----------------------------------------------------------------------------------

void CLocalRecordSearchWidget::LoadDeviceTree()
{
    CDataCenter *store = CDataCenter::GetInstance();
    QList<long> devices;
    for (DEVICE_INFO *info = store->GetFirstDeviceInfo(); info; info = store->GetNextDeviceInfo()) {
        devices.append(info->ID);
        CDataCenter::ReleaseDeviceInfo(info);
    }
    for (long device : devices)
        InsertDevice(device);
}

QTreeWidgetItem *CLocalRecordSearchWidget::FindGroupNode(QTreeWidgetItem *node, int groupId) const
{
    if (!node || Kind(node) != NODE_GROUP)
        return nullptr;
    if (node->data(0, ROLE_ID).toInt() == groupId)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QTreeWidgetItem *found = FindGroupNode(node->child(i), groupId))
            return found;
    }
    return nullptr;
}

int CLocalRecordSearchWidget::AddGroupNode(ORG_INFO &group, int depth)
{
    if (QTreeWidgetItem *existing = FindGroupNode(m_pRootNode, group.ID)) {
        group.TreeItem = existing;
        return 0;
    }
    // A cycle in the group file would otherwise recurse without end.
    if (depth > 64)
        return -1;
    const bool root = group.OrgID == group.ID || group.OrgID == 0;
    QTreeWidgetItem *parentNode = nullptr;
    if (!root) {
        ORG_INFO parent;
        if (CDataCenter::GetInstance()->GetGroup(group.OrgID, &parent) != 0)
            return -1;
        if (AddGroupNode(parent, depth + 1) != 0 || !parent.TreeItem)
            return -1;
        parentNode = parent.TreeItem;
    } else if (m_pRootNode) {
        return -1;  // the tree shows one organisation
    }
    auto *node = new QTreeWidgetItem;
    node->setText(0, QString::fromUtf8(group.OrgName, int(qstrnlen(group.OrgName, sizeof group.OrgName))));
    node->setData(0, ROLE_ID, group.ID);
    node->setData(0, ROLE_KIND, NODE_GROUP);
    if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(NODE_GROUP, 0))
        node->setIcon(0, *icon);
    if (parentNode) {
        parentNode->addChild(node);
    } else {
        m_pUi->m_deviceTree->addTopLevelItem(node);
        m_pRootNode = node;
    }
    node->setExpanded(true);
    group.TreeItem = node;
    return 0;
}

QTreeWidgetItem *CLocalRecordSearchWidget::AddDeviceNode(QTreeWidgetItem *groupNode, const DEVICE_INFO &device)
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, DeviceLabel(device));
    node->setData(0, ROLE_ID, qlonglong(device.ID));
    node->setData(0, ROLE_KIND, NODE_DEVICE);
    if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(NODE_DEVICE, 0))
        node->setIcon(0, *icon);
    groupNode->addChild(node);
    slot_refreshChannel(node);
    return node;
}

QTreeWidgetItem *CLocalRecordSearchWidget::FindDeviceNodeUnder(QTreeWidgetItem *groupNode, long deviceId) const
{
    if (!groupNode)
        return nullptr;
    for (int i = 0; i < groupNode->childCount(); ++i) {
        QTreeWidgetItem *child = groupNode->child(i);
        if (Kind(child) == NODE_DEVICE && child->data(0, ROLE_ID).toLongLong() == deviceId)
            return child;
    }
    return nullptr;
}

QTreeWidgetItem *CLocalRecordSearchWidget::FindDeviceNode(long deviceId) const
{
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) -> QTreeWidgetItem * {
        if (!node)
            return nullptr;
        if (Kind(node) == NODE_DEVICE)
            return node->data(0, ROLE_ID).toLongLong() == deviceId ? node : nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QTreeWidgetItem *found = walk(node->child(i)))
                return found;
        }
        return nullptr;
    };
    return walk(m_pRootNode);
}

void CLocalRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem *deviceNode)
{
    if (!deviceNode)
        return;
    const long deviceId = long(deviceNode->data(0, ROLE_ID).toLongLong());
    DEVICE_INFO device;
    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->CopyDeviceInfo(deviceId, &device))
        return;
    const int count = qMax(0, device.TotalChannel);
    auto nameOf = [&](int i) {
        QString name = store->GetChannelName(deviceId, i);
        return name.isEmpty() ? QStringLiteral("%1%2").arg(Tr("Playback.Channel")).arg(i + 1) : name;
    };
    const QList<QTreeWidgetItem *> existing = deviceNode->takeChildren();
    int i = 0;
    for (QTreeWidgetItem *node : existing) {
        if (i >= count) {
            delete node;
            continue;
        }
        node->setText(0, nameOf(i));
        node->setData(0, ROLE_DEVICE, qlonglong(deviceId));
        node->setData(0, ROLE_KIND, NODE_CHANNEL);
        deviceNode->addChild(node);
        ++i;
    }
    for (; i < count; ++i) {
        auto *node = new QTreeWidgetItem;
        node->setText(0, nameOf(i));
        node->setData(0, ROLE_ID, i);
        node->setData(0, ROLE_DEVICE, qlonglong(deviceId));
        node->setData(0, ROLE_KIND, NODE_CHANNEL);
        if (QIcon *icon = CGlobalContext::GetInstance()->GetIcon(NODE_CHANNEL, 0))
            node->setIcon(0, *icon);
        deviceNode->addChild(node);
    }
}

void CLocalRecordSearchWidget::InsertDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        return;
    if (FindDeviceNodeUnder(FindGroupNode(m_pRootNode, device.OrgID), deviceId))
        return;
    ORG_INFO group;
    if (CDataCenter::GetInstance()->GetGroup(device.OrgID, &group) != 0)
        return;
    // A device whose group chain cannot be built is left out.
    if (AddGroupNode(group) != 0 || !group.TreeItem)
        return;
    AddDeviceNode(group.TreeItem, device);
    group.TreeItem->setExpanded(true);
}

void CLocalRecordSearchWidget::RemoveDevice(long deviceId, long groupId)
{
    CORVANE_ASSERT_GUI_THREAD();
    int group = int(groupId);
    DEVICE_INFO device;
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        group = device.OrgID;
    QTreeWidgetItem *node = FindDeviceNodeUnder(FindGroupNode(m_pRootNode, group), deviceId);
    if (!node)
        node = FindDeviceNode(deviceId);  // moved to another group meanwhile
    if (!node)
        return;
    QTreeWidgetItem *highest = node;
    while (QTreeWidgetItem *parent = highest->parent()) {
        if (Kind(parent) != NODE_GROUP || parent == m_pRootNode || parent->childCount() != 1)
            break;
        highest = parent;
    }
    if (highest != m_pRootNode)
        delete highest;
}

void CLocalRecordSearchWidget::UpdateDevice(long deviceId)
{
    CORVANE_ASSERT_GUI_THREAD();
    DEVICE_INFO device;
    QTreeWidgetItem *node = nullptr;
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device))
        node = FindDeviceNodeUnder(FindGroupNode(m_pRootNode, device.OrgID), deviceId);
    if (!node)
        node = FindDeviceNode(deviceId);
    if (!node)
        return;
    if (device.ID == deviceId) {
        const QString label = DeviceLabel(device);
        if (label != node->text(0))
            node->setText(0, label);
    }
    slot_refreshChannel(node);
}
