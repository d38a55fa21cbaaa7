/*
 * Lets the user edit what an alarm source sets off: which channels open in which window, for how
 * long, at which preset and on which wall decoder, plus prompts and recording. Showing a source
 * clones its entry into m_pWorkEntry; m_pCurPolicy points into that clone at the policy of the
 * chosen alarm type, or is null while that type has none. The tree adds actions, the table lists
 * them, and the editors change the action of row m_nCurRow. Edits stay in the clone until
 * slot_btnSave copies it back into the list's entry; slot_btnCancel refills the clone from that
 * entry.
 */
#include "alarm/AlarmLinkagePage.h"
#include "ui_AlarmLinkagePage.h"

#include "alarm/AlarmDeviceLabel.h"
#include "alarm/AlarmSourceList.h"
#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "mainwindow/BackUpControl.h"
#include "mainwindow/MyDeviceListModel.h"
#include "store/AlarmLinkConfig.h"
#include "store/DataCenter.h"
#include "widgets/ElidedNames.h"
#include "widgets/MyListItem.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TableColumnFit.h"
#include "widgets/TipsDlg.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QPushButton>
#include <QTableWidgetItem>

namespace {

// The header titles and the column widths in InitTable are listed in this same order, so a new
// column has to be added in all three places.
enum Column {
    COL_DEVICE = 0,
    COL_CHANNEL,
    COL_WINDOW,
    COL_STAY,
    COL_PRESET,
    COL_WALL,
    COL_DELETE,
    COL_COUNT
};
constexpr int kIdRole = Qt::WhatsThisRole; // role 5: device id and channel of a row
const int kTimeAfter[] = {20, 40, 60, 80, 100, 120};

// Channel count of a decoder as the store knows it, or -1 for id 0 and for a device the store does
// not have. Callers use the negative value to tell a missing decoder from one with no channels.
int DecoderChannels(long decoder)
{
    DEVICE_INFO info;
    return decoder != 0 && CDataCenter::GetInstance()->CopyDeviceInfo(decoder, &info)
               ? info.TotalChannel
               : -1;
}

// What the backup program takes from a source's linkage: for each alarm type whether it records
// and, if it does, the record times. Prompts, windows, presets and wall links are the client's.
bool SameRecording(const CAlarmLinkEntry &a, const CAlarmLinkEntry &b)
{
    for (int16_t type = 0; type < kAlarmLinkTypes; ++type) {
        const CAlarmLinkPolicy *pa = a.GetPolicy(type);
        const CAlarmLinkPolicy *pb = b.GetPolicy(type);
        // A missing policy counts as not recording, so a type with no policy equals a type whose
        // policy has AlarmRecord 0.
        const bool recordsA = pa && pa->AlarmRecord != 0;
        const bool recordsB = pb && pb->AlarmRecord != 0;
        if (recordsA != recordsB)
            return false;
        // Times matter only when both sides record. With recording on, 20 against 40 seconds is a
        // difference; with it off on both sides, the same two values are ignored.
        if (recordsA && (pa->TimeAfter != pb->TimeAfter || pa->TimeBefore != pb->TimeBefore))
            return false;
    }
    return true;
}

} // namespace

// Fills the widgets first and connects the slots afterwards. InitComboBoxes needs the translated
// texts and the store's wall decoders, and the page shows no source until
// slot_ShowCurrentAlarmLinkInfo is called.
CAlarmLinkagePage::CAlarmLinkagePage(QWidget *parent, CBackUpControl *backUp)
    : QWidget(parent), m_pUi(new Ui::CAlarmLinkagePage)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    TranslateTexts();
    ApplySkin();
    ArrangePanels();
    InitTable();

    QTreeView *tree = m_pUi->m_treeDevice;
    // The model is a shared instance; setModel does not pass ownership, so the tree's end leaves
    // it alive.
    tree->setModel(CMyDeviceListModel::GetInstance());
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FitTreeNamesToView(tree);
    tree->setHeaderHidden(true); // the model's single column has no title

    m_pUi->m_editStayTime->setText(QStringLiteral("20"));
    // The validator only limits what can be typed. slot_btnAdd checks the range from kMinStayTime
    // to kMaxStayTime itself before it uses the value.
    m_pUi->m_editStayTime->setValidator(new QIntValidator(0, 99999, m_pUi->m_editStayTime));
    InitComboBoxes();
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_pUi->m_btnEmap),
                                    static_cast<QAbstractButton *>(m_pUi->m_btnAlarmCap),
                                    static_cast<QAbstractButton *>(m_pUi->m_btnSound)})
        button->setCheckable(true);
    ApplyButtonSkin(m_pUi->m_btnEmap, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnAlarmCap, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnSound, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnSave, QStringLiteral("MainWig_Operate_Btn"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("MainWig_Operate_Btn"));
    m_pUi->m_lbtimeBeforeAlarm->hide();
    m_pUi->m_cmbTimeBefore->hide();
    // The check box is not connected yet, so the enabled state of the time box is brought in line
    // by hand.
    slot_stateChanged();

    // Connected last, so that filling the lists above ran no slot.
    connect(m_pUi->m_cmbAlarmType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CAlarmLinkagePage::slot_AlarmTypeChanged);
    connect(m_pUi->m_cmbAlarmType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CAlarmLinkagePage::slot_selectAlarmTypeChanged);
    connect(m_pUi->m_tableAlarm, &QTableWidget::cellPressed, this,
            &CAlarmLinkagePage::slot_CellClicked);
    // Moving over the rows with the mouse button held also makes the row under the pointer the
    // current one, so the editors follow the drag.
    connect(m_pUi->m_tableAlarm, &QTableWidget::cellEntered, this,
            &CAlarmLinkagePage::slot_CellClicked);
    connect(tree, &QTreeView::doubleClicked, this, &CAlarmLinkagePage::slot_DbClickDeviceTree);
    connect(tree, &QTreeView::clicked, this, &CAlarmLinkagePage::slot_ClickDeviceTree);
    connect(m_pUi->m_ckLinkSave, &QCheckBox::stateChanged, this,
            &CAlarmLinkagePage::slot_stateChanged);
    connect(m_pUi->m_btnSave, &QToolButton::clicked, this, &CAlarmLinkagePage::slot_btnSave);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this, &CAlarmLinkagePage::slot_btnCancel);
    // currentIndexChanged also fires when code moves the selection, which is wanted here: the
    // channel list has to match the decoder that slot_CellClicked selects.
    connect(m_pUi->m_cmbDecoder, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CAlarmLinkagePage::slot_decoderChanged);
    // activated fires for a user's choice only. slot_CellClicked can therefore load a row into the
    // editors without these slots writing the values back into the action.
    connect(m_pUi->m_cmbDecoder, qOverload<int>(&QComboBox::activated), this,
            &CAlarmLinkagePage::slot_decoderActived);
    connect(m_pUi->m_cmbDecoderChannel, qOverload<int>(&QComboBox::activated), this,
            &CAlarmLinkagePage::slot_decoderChannelChanged);
    connect(m_pUi->m_cmbWndNo, qOverload<int>(&QComboBox::activated), this,
            &CAlarmLinkagePage::slot_wndnoChanged);
    // textEdited, unlike textChanged, is silent on setText, so loading a row's stay time does not
    // store it again.
    connect(m_pUi->m_editStayTime, &QLineEdit::textEdited, this,
            &CAlarmLinkagePage::slot_stayTimeChanged);
    connect(m_pUi->m_spPreset, qOverload<int>(&QComboBox::activated), this,
            &CAlarmLinkagePage::slot_presetChanged);
    // Without a backup control the page still works; the restart request sent by slot_btnSave then
    // has no receiver connected here.
    if (backUp)
        connect(this, &CAlarmLinkagePage::sig_sendBackProgressInfo, backUp,
                &CBackUpControl::slot_SendBackUpProgress);
}

// The page owns the working copy. m_pCurPolicy points into that copy and must not be deleted on
// its own. Deleting m_pUi frees just the struct of pointers; the widgets are children of the page
// and go with it.
CAlarmLinkagePage::~CAlarmLinkagePage()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete m_pWorkEntry;
    delete m_pUi;
}

void CAlarmLinkagePage::TranslateTexts()
{
    Ui::CAlarmLinkagePage *ui = m_pUi;
    ui->m_lbAlarmType->setText(AlarmTr("Alarm.Alarm type"));
    ui->m_lbLinkChannle->setText(AlarmTr("Alarm.Link channel cfg"));
    ui->m_lbLinkParam->setText(AlarmTr("Alarm.Link Param"));
    ui->m_lbStayTime->setText(AlarmTr("Alarm.Stay time"));
    ui->m_lbPreset->setText(AlarmTr("Alarm.Preset point"));
    ui->m_lbWndNo->setText(AlarmTr("Alarm.Wnd"));
    ui->m_lbLinkWall->setText(AlarmTr("Alarm.Link TVWall"));
    ui->m_lbDecorde->setText(AlarmTr("Alarm.Decoder"));
    ui->m_lbDecChannel->setText(AlarmTr("Alarm.Dec Channel"));
    ui->m_lbLinkStore->setText(AlarmTr("Alarm.Link Storyage"));
    ui->m_ckLinkSave->setText(AlarmTr("Alarm.LinkEnable"));
    ui->m_lbtimeBeforeAlarm->setText(AlarmTr("Alarm.Record Time before Alarm"));
    ui->m_lbTimeAfterAlarm->setText(AlarmTr("Alarm.Record Time after Alarm"));
    ui->m_lbAlarmReport->setText(AlarmTr("Alarm.Alarm prompt"));
    ui->m_btnEmap->setText(AlarmTr("Alarm.Location Emap"));
    ui->m_btnAlarmCap->setText(AlarmTr("Alarm.Capture picture"));
    ui->m_btnSound->setText(AlarmTr("Alarm.Sound"));
    ui->m_btnSave->setText(AlarmTr("Alarm.Save"));
    ui->m_btnCancel->setText(AlarmTr("Alarm.Cancel"));
}

void CAlarmLinkagePage::ApplySkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    const auto style = [context](const char *key) {
        return context->GetStyleValue(QString::fromLatin1(key));
    };
    // The selector names the widget by its object name, so the style stays on this panel and does
    // not spread to the widgets inside it.
    m_pUi->m_widgetRight->setStyleSheet(
        QStringLiteral("QWidget#m_widgetRight{border-left:1px solid gray;%1}")
            .arg(style("MultiView/MAIN_BKGround")));
    if (context->GetOemType() != 0)
        m_pUi->frame->setStyleSheet(
            QStringLiteral("QFrame#frame{%1}").arg(style("MultiView/SUB_BKGround")));
    else
        // The program's own skin is dark: the editor area keeps its colours and is set off by
        // grey lines only, so that its texts stay readable.
        m_pUi->frame->setStyleSheet(QStringLiteral(
            "QFrame#frame{border-top:1px solid gray;border-bottom:1px solid gray;}"));
    m_pUi->m_widgetAlarmType->setStyleSheet(
        QStringLiteral("QWidget#m_widgetAlarmType{%1}").arg(style("MultiView/TITLE_BKGround")));
    // The QToolButton rule has no object name, so it reaches the tool buttons inside this bar as
    // well.
    m_pUi->m_widgetLink->setStyleSheet(
        QStringLiteral("QWidget#m_widgetLink{%1} QToolButton{border:none;color:white;}")
            .arg(style("MultiView/TAIL_BKGround")));
    QFont bold = m_pUi->m_lbLinkParam->font();
    bold.setBold(true);
    m_pUi->m_lbLinkParam->setFont(bold);
    for (QLayout *layout : {m_pUi->linkWallLayout, m_pUi->linkSaveLayout, m_pUi->alarmReportLayout})
        layout->setAlignment(Qt::AlignLeft);
}

void CAlarmLinkagePage::ArrangePanels()
{
    // The skin may put the device tree on the left of the editor.
    if (CGlobalContext::GetInstance()->GetLeftRight() == 0)
        return;
    // removeWidget takes the panel out of the layout but keeps it as a child widget, so it can be
    // put back at position 0, in front of the editor.
    m_pUi->panelLayout->removeWidget(m_pUi->m_widgetRight);
    m_pUi->panelLayout->insertWidget(0, m_pUi->m_widgetRight);
}

void CAlarmLinkagePage::InitTable()
{
    QTableWidget *table = m_pUi->m_tableAlarm;
    table->setColumnCount(COL_COUNT);
    table->setRowCount(0);
    table->setHorizontalHeaderLabels({AlarmTr("Alarm.Device name"), AlarmTr("Alarm.ChannelNo"),
                                      AlarmTr("Alarm.Wnd"), AlarmTr("Alarm.Stay time"),
                                      AlarmTr("Alarm.Preset point"), AlarmTr("Alarm.LinkWall"),
                                      AlarmTr("Alarm.Delete")});
    table->horizontalHeader()->setStretchLastSection(true);
    // The Delete column takes the rest, at least its title; a narrower page shrinks the other
    // columns with their titles kept whole, so the Delete buttons never lie beyond the view.
    FitColumnsToView(table, {130, 70, 70, 80, 70, 130, 0}, COL_DEVICE);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(25);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place: the editors below change the action first and then the cell
    // text, which keeps table and policy in step.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setFrameShape(QFrame::NoFrame);
}

void CAlarmLinkagePage::InitComboBoxes()
{
    // Entry 0 is the automatic choice, so entry i stands for the 0-based window i - 1: entry 3 is
    // window 2. slot_CellClicked and slot_wndnoChanged rely on this shift.
    m_pUi->m_cmbWndNo->addItem(AlarmTr("Alarm.AutoWnd"));
    for (int i = 1; i <= kAlarmWindows; ++i)
        m_pUi->m_cmbWndNo->addItem(QString::number(i));
    m_pUi->m_cmbWndNo->setCurrentIndex(0);
    // With "no link" at entry 0 and the numbers 1 to 256 after it, the index equals the preset
    // number. slot_presetChanged and slot_btnAdd store the index directly as Prepoint.
    m_pUi->m_spPreset->addItem(AlarmTr("Alarm.NoLink"), 0);
    for (int i = 1; i <= 256; ++i)
        m_pUi->m_spPreset->addItem(QString::number(i), i);
    for (int seconds : kTimeAfter)
        m_pUi->m_cmbTimeAfter->addItem(QString::number(seconds));
    m_pUi->m_cmbTimeAfter->setEditable(false);
    m_pUi->m_cmbTimeBefore->addItem(QStringLiteral("0"));
    m_pUi->m_cmbTimeBefore->setEditable(false);
    m_pUi->m_cmbTimeBefore->setCurrentIndex(0);
    slot_updateDecoder();
}

void CAlarmLinkagePage::Prompt(const char *key)
{
    TipsDlg(this).ShowMessage(AlarmTr(key), AlarmTr("System.Prompt"), true, 0);
}

// The list's own entry for the shown source, the one that saving writes to and cancelling reads
// from. The item may have gone or hold another source by now, so the entry is accepted only if
// device, channel and channel type match the working copy. If the copy is for channel 0 and the
// item now holds channel 1, the result is null.
CAlarmLinkEntry *CAlarmLinkagePage::SourceEntry() const
{
    CAlarmLinkEntry *entry = CAlarmSourceList::EntryOf(m_pSourceItem.data());
    if (!entry || !m_pWorkEntry || entry->GetDevID() != m_pWorkEntry->GetDevID() ||
        entry->GetChannel() != m_pWorkEntry->GetChannel() ||
        entry->GetChannelType() != m_pWorkEntry->GetChannelType())
        return nullptr;
    return entry;
}

// ---- showing a source ---------------------------------------------------------------------------

void CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo(int state, CMyListItem *item)
{
    CORVANE_ASSERT_GUI_THREAD();
    show();
    // The copy is deleted and both pointers are cleared before the type box is emptied. clear()
    // can run slot_AlarmTypeChanged with index -1, which must find no working copy rather than a
    // deleted one.
    delete m_pWorkEntry;
    m_pWorkEntry = nullptr;
    m_pCurPolicy = nullptr;
    m_nSourceState = state;
    m_pUi->m_cmbAlarmType->clear();
    m_pSourceItem = item;
    CAlarmLinkEntry *source = CAlarmSourceList::EntryOf(item);
    // No entry behind the item: state 0 with an empty table makes slot_btnAdd ask for a source
    // first.
    if (!source) {
        m_nSourceState = 0;
        ClearTable();
        return;
    }
    // From here on the page works on its own clone; the list's entry stays as it is until
    // slot_btnSave.
    m_pWorkEntry = source->Clone();
    QComboBox *types = m_pUi->m_cmbAlarmType;
    // The item data holds the alarm type used as the key of the policy. A video channel offers
    // three types, an alarm input just the sensor type.
    if (source->GetChannelType() == 0) {
        types->addItem(AlarmTr("Alarm.Motion"), int(ALARM_LINK_MOTION));
        types->addItem(AlarmTr("Alarm.Shelter"), int(ALARM_LINK_SHELTER));
        types->addItem(AlarmTr("Alarm.Lost"), int(ALARM_LINK_LOST));
    } else {
        types->addItem(AlarmTr("Alarm.AlarmSensor"), int(ALARM_LINK_SENSOR));
    }
    types->setCurrentIndex(0);
    // Adding the first type already selected it and ran slot_AlarmTypeChanged, which does nothing
    // in state 0. The state is raised to 1 here so that the reload below does load the policy.
    if (state == 0) {
        m_pCurPolicy = nullptr;
        m_nSourceState = 1;
        ClearTable();
    }
    ReloadPolicy();
}

// Runs the type slot for the type already selected. Setting the same index on the box again would
// emit no signal.
void CAlarmLinkagePage::ReloadPolicy()
{
    slot_AlarmTypeChanged(m_pUi->m_cmbAlarmType->currentIndex());
}

void CAlarmLinkagePage::ClearTable()
{
    m_pUi->m_tableAlarm->setRowCount(0);
    // A rebuilt table has no current row: the editors must not act on a row of another list.
    m_nCurRow = -1;
}

// Shows the policy of the chosen type: rebuilds the table from its actions and loads its flags
// into the buttons. Nothing happens without a working copy or in state 0, which also covers the
// index -1 sent when the box is emptied.
void CAlarmLinkagePage::slot_AlarmTypeChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QVariant data = index >= 0 ? m_pUi->m_cmbAlarmType->itemData(index) : QVariant();
    const int type = data.isValid() ? data.toInt() : 0;
    if (!m_pWorkEntry || m_nSourceState == 0)
        return;
    ClearTable();
    CAlarmLinkPolicy *policy = m_pWorkEntry->GetPolicy(int16_t(type));
    if (policy) {
        ALARM_LINK_ACTION action;
        for (int r = policy->GetFirstAction(&action); r != -1; r = policy->GetNextAction(&action)) {
            // An action whose device has left the store gets no row but stays in the policy. It
            // still takes part in the checks for used windows and decoder channels, and it is
            // written back on save.
            if (AlarmDeviceLabel(long(action.DevID), nullptr))
                AddActionRow(action);
        }
    }
    // Null is a normal value here: the type has no linkage yet. The buttons then show as off, and
    // slot_btnAdd or slot_btnSave creates the policy when it is needed.
    m_pCurPolicy = policy;
    m_pUi->m_btnEmap->setChecked(policy && policy->Emap != 0);
    m_pUi->m_btnAlarmCap->setChecked(policy && policy->Capture != 0);
    m_pUi->m_btnSound->setChecked(policy && policy->Sound != 0);
    m_pUi->m_ckLinkSave->setChecked(policy && policy->AlarmRecord != 0);
    SelectTimeAfter(policy ? policy->TimeAfter : 20);
    // setChecked emits stateChanged only when the state really changes, so the time box is updated
    // explicitly.
    slot_stateChanged();
}

// Selects the entry whose text is this number. A value outside kTimeAfter, such as 30, gives index
// -1 and an empty box, and slot_btnSave then asks for a time if recording is on.
void CAlarmLinkagePage::SelectTimeAfter(int seconds)
{
    m_pUi->m_cmbTimeAfter->setCurrentIndex(
        m_pUi->m_cmbTimeAfter->findText(QString::number(seconds)));
}

// The recording group is shown for the first type in the box, which is motion for a video channel
// and the sensor type for an alarm input. Hiding it does not touch the check box, which keeps the
// state loaded for the type and is still read on save.
void CAlarmLinkagePage::slot_selectAlarmTypeChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_groupBoxLinkSave->setVisible(index == 0);
}

void CAlarmLinkagePage::slot_ShowAlarmPage(bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    setVisible(visible);
}

// ---- the link table -----------------------------------------------------------------------------

QString CAlarmLinkagePage::DecoderText(const ALARM_LINK_ACTION &action) const
{
    QString name;
    // A decoder that the store no longer has reads as "no link", just like an action without one.
    if (action.Decoder == 0 || !AlarmDeviceLabel(long(action.Decoder), &name))
        return AlarmTr("Alarm.NoLink");
    // The channel is shown 1-based: DecoderChanner 3 becomes "name:4". slot_CellClicked splits
    // this text at the colon to find the editor entries again.
    return QStringLiteral("%1:%2").arg(name).arg(action.DecoderChanner + 1);
}

// Appends one row for an action. The device id and the 0-based channel are kept under kIdRole
// because CurrentAction finds the action by this pair, while the visible channel and window are
// 1-based.
void CAlarmLinkagePage::AddActionRow(const ALARM_LINK_ACTION &action)
{
    QTableWidget *table = m_pUi->m_tableAlarm;
    const int row = table->rowCount();
    table->insertRow(row);
    QString name;
    AlarmDeviceLabel(long(action.DevID), &name);
    auto *device = new QTableWidgetItem(name);
    device->setData(kIdRole, qlonglong(action.DevID));
    table->setItem(row, COL_DEVICE, device);
    auto *channel = new QTableWidgetItem(QString::number(action.Channel + 1));
    channel->setData(kIdRole, int(action.Channel));
    table->setItem(row, COL_CHANNEL, channel);
    table->setItem(row, COL_WINDOW, new QTableWidgetItem(QString::number(action.window + 1)));
    table->setItem(row, COL_STAY, new QTableWidgetItem(QString::number(action.stayTime)));
    table->setItem(row, COL_PRESET,
                   new QTableWidgetItem(action.Prepoint == 0 ? AlarmTr("Alarm.NoLink")
                                                             : QString::number(action.Prepoint)));
    table->setItem(row, COL_WALL, new QTableWidgetItem(DecoderText(action)));
    auto *remove = new QPushButton(AlarmTr("Alarm.Delete"));
    remove->setObjectName(QStringLiteral("m_btnDelete"));
    // A button that works looks like one: the skin gives it a face, readable text and an
    // answer to the mouse.
    remove->setStyleSheet(CGlobalContext::GetInstance()->GetStyleValue(
        QStringLiteral("/MultiView/AlarmLink_DeleteButton")));
    connect(remove, &QPushButton::clicked, this, &CAlarmLinkagePage::slot_DelbtnClicked);
    table->setCellWidget(row, COL_DELETE, remove);
}

// Makes the row current and loads its values into the editors by way of the cell texts. The window
// cell is 1-based and fits the box directly: window 2 shows as 3, and entry 3 is that window.
void CAlarmLinkagePage::slot_CellClicked(int row, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_tableAlarm;
    if (row < 0 || row >= table->rowCount())
        return;
    m_nCurRow = row;
    const auto text = [table, row](int column) {
        QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    };
    m_pUi->m_cmbWndNo->setCurrentIndex(text(COL_WINDOW).toInt());
    m_pUi->m_editStayTime->setText(text(COL_STAY));
    m_pUi->m_spPreset->setCurrentIndex(m_pUi->m_spPreset->findText(text(COL_PRESET)));
    const QStringList parts = text(COL_WALL).split(QLatin1Char(':'));
    if (parts.size() == 2) {
        const int decoder = qMax(0, m_pUi->m_cmbDecoder->findText(parts.at(0)));
        // The decoder has to be set before its channel: a change of decoder runs
        // slot_decoderChanged, which clears and refills the channel box.
        m_pUi->m_cmbDecoder->setCurrentIndex(decoder);
        // Entry 0 of the channel box is "no link", so the 1-based number in the text is already
        // the index: "name:4" selects entry 4.
        m_pUi->m_cmbDecoderChannel->setCurrentIndex(parts.at(1).toInt());
    } else {
        m_pUi->m_cmbDecoder->setCurrentIndex(0);
        m_pUi->m_cmbDecoderChannel->setCurrentIndex(0);
    }
}

// Fills the caller's struct with the action of the current row, looked up by device and channel.
// False when no policy or row is current or the policy has no such action. The editor slots change
// their struct and hand it to StoreAction.
bool CAlarmLinkagePage::CurrentAction(ALARM_LINK_ACTION *action) const
{
    QTableWidget *table = m_pUi->m_tableAlarm;
    if (!m_pCurPolicy || m_nCurRow < 0 || m_nCurRow >= table->rowCount())
        return false;
    const uint32_t device =
        uint32_t(table->item(m_nCurRow, COL_DEVICE)->data(kIdRole).toLongLong());
    const int16_t channel = int16_t(table->item(m_nCurRow, COL_CHANNEL)->data(kIdRole).toInt());
    return m_pCurPolicy->FindAction(device, channel, action) == 0;
}

// Writes a changed action back under its own device and channel. m_pCurPolicy is not tested here,
// so call it only after CurrentAction has returned true.
void CAlarmLinkagePage::StoreAction(const ALARM_LINK_ACTION &action)
{
    m_pCurPolicy->UpdateAction(action.DevID, action.Channel, action);
}

void CAlarmLinkagePage::slot_wndnoChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    ALARM_LINK_ACTION action;
    // Entry 0, the automatic choice, leaves the action's window as it is.
    if (index <= 0 || !CurrentAction(&action))
        return;
    // Two actions of one policy may not share a window. On a clash the user is told, and both
    // action and cell keep their old value.
    if (m_pCurPolicy->IsWindowUsed(action.DevID, action.Channel, int16_t(index - 1))) {
        Prompt("Tip.Current window exits!");
        return;
    }
    action.window = int16_t(index - 1);
    StoreAction(action);
    m_pUi->m_tableAlarm->item(m_nCurRow, COL_WINDOW)->setText(QString::number(index));
}

void CAlarmLinkagePage::slot_stayTimeChanged(QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    bool ok = false;
    const int seconds = text.toInt(&ok);
    ALARM_LINK_ACTION action;
    // Half-typed input such as an empty field or 0 is passed over; action and cell keep the last
    // accepted value.
    if (!ok || seconds <= 0 || !CurrentAction(&action))
        return;
    action.stayTime = seconds;
    StoreAction(action);
    m_pUi->m_tableAlarm->item(m_nCurRow, COL_STAY)->setText(QString::number(seconds));
}

void CAlarmLinkagePage::slot_presetChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    ALARM_LINK_ACTION action;
    if (index < 0 || !CurrentAction(&action))
        return;
    action.Prepoint = int16_t(index);
    StoreAction(action);
    m_pUi->m_tableAlarm->item(m_nCurRow, COL_PRESET)
        ->setText(index == 0 ? AlarmTr("Alarm.NoLink") : QString::number(index));
}

// Refills the channel box for the chosen decoder, with "no link" first and then channels 1 to n.
// For the "no link" decoder the count is -1, so the loop adds nothing.
void CAlarmLinkagePage::slot_decoderChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    QComboBox *channels = m_pUi->m_cmbDecoderChannel;
    channels->clear();
    if (index < 0)
        return;
    channels->addItem(AlarmTr("Alarm.NoLink"));
    const int count = DecoderChannels(long(m_pUi->m_cmbDecoder->itemData(index).toLongLong()));
    const QString channel = AlarmTr("Alarm.Channel");
    for (int i = 0; i < count; ++i)
        channels->addItem(QStringLiteral("%1%2").arg(channel).arg(i + 1));
}

// Decoder 0 with channel -1 is how an action without a wall link is stored. It needs a current
// row, as it writes that row's wall cell.
void CAlarmLinkagePage::ClearDecoderLink(ALARM_LINK_ACTION *action)
{
    action->Decoder = 0;
    action->DecoderChanner = -1;
    StoreAction(*action);
    m_pUi->m_tableAlarm->item(m_nCurRow, COL_WALL)->setText(AlarmTr("Alarm.NoLink"));
}

// Choosing a decoder by hand drops the action's old wall link at once. The new link is made only
// when slot_decoderChannelChanged gets a channel.
void CAlarmLinkagePage::slot_decoderActived(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    ALARM_LINK_ACTION action;
    if (index < 0 || !CurrentAction(&action))
        return;
    ClearDecoderLink(&action);
}

void CAlarmLinkagePage::slot_decoderChannelChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    ALARM_LINK_ACTION action;
    if (index < 0 || !CurrentAction(&action))
        return;
    const long decoder = long(m_pUi->m_cmbDecoder->currentData().toLongLong());
    // "No link", and a decoder that has left the store since the box was filled, both remove the
    // link.
    if (index == 0 || DecoderChannels(decoder) < 0) {
        ClearDecoderLink(&action);
        return;
    }
    // A decoder channel can serve one action of the policy. Entry 3 is tested and stored as
    // channel 2, and the cell then shows "name:3".
    if (m_pCurPolicy->IsDecoderChannelUsed(action.DevID, action.Channel, uint32_t(decoder),
                                           int16_t(index - 1))) {
        Prompt("Tip.The decorder channel is used!");
        return;
    }
    action.Decoder = uint32_t(decoder);
    action.DecoderChanner = int16_t(index - 1);
    StoreAction(action);
    m_pUi->m_tableAlarm->item(m_nCurRow, COL_WALL)->setText(DecoderText(action));
}

void CAlarmLinkagePage::slot_DelbtnClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_tableAlarm;
    auto *button = qobject_cast<QWidget *>(sender());
    // The row is looked up at the moment of the click, since earlier deletions move the rows below
    // them up. Cell widgets are children of the table's viewport, so the button's position is in
    // the coordinates indexAt expects.
    const int row = button ? table->indexAt(button->pos()).row() : -1;
    if (row >= 0 && m_pCurPolicy) {
        const uint32_t device = uint32_t(table->item(row, COL_DEVICE)->data(kIdRole).toLongLong());
        const int16_t channel = int16_t(table->item(row, COL_CHANNEL)->text().toInt() - 1);
        m_pCurPolicy->RemoveAction(device, channel);
        table->removeRow(row);
        // The row numbers have shifted, so no row is current until the user clicks one again; the
        // editors do nothing until then.
        m_nCurRow = -1;
    }
    table->setCurrentCell(-1, -1);
}

// ---- adding an action -----------------------------------------------------------------------------

void CAlarmLinkagePage::slot_DbClickDeviceTree(QModelIndex index)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The node has to be taken first, because slot_btnAdd works on m_curNode and not on an index.
    slot_ClickDeviceTree(index);
    slot_btnAdd();
}

// Keeps a copy of the clicked node, not a pointer into the model. An index without a node resets
// the copy and clears m_bHasNode, so nothing can be added.
void CAlarmLinkagePage::slot_ClickDeviceTree(QModelIndex index)
{
    CORVANE_ASSERT_GUI_THREAD();
    const Tree_Item_Node *node = TreeNodeOf(index);
    m_bHasNode = node != nullptr;
    m_curNode = node ? *node : Tree_Item_Node();
}

// Adds the tree's current node as a new action of the chosen alarm type. The checks run from
// source to node, stay time, duplicate and free window, and the action is added once all of them
// pass.
void CAlarmLinkagePage::slot_btnAdd()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_nSourceState != 1 || !m_pWorkEntry) {
        Prompt("Tip.Please first set the alarm source!");
        return;
    }
    if (!m_bHasNode || m_curNode.kind == TREE_NODE_GROUP)
        return;
    DEVICE_INFO info;
    // The copied node may be older than the store, so the device must still exist there.
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(m_curNode.id, &info))
        return;
    // A device node itself is accepted for DevType 2 or 3 only; for other devices the user has to
    // pick a channel.
    if (m_curNode.kind != TREE_NODE_CHANNEL &&
        !(m_curNode.kind == TREE_NODE_DEVICE && (info.DevType == 2 || info.DevType == 3)))
        return;
    const uint32_t device = uint32_t(m_curNode.id);
    const int16_t channel = int16_t(m_curNode.channel);

    const QString stay = m_pUi->m_editStayTime->text();
    if (stay.isEmpty()) {
        Prompt("Tip.Stay time can't be empty!");
        return;
    }
    bool ok = false;
    const int seconds = stay.toInt(&ok);
    if (!ok || seconds < kMinStayTime || seconds > kMaxStayTime) {
        Prompt("Tip.The stay time should be between 10 seconds and 12 hours!");
        return;
    }
    // The first action of a type creates its policy in the working copy.
    if (!m_pCurPolicy) {
        const int typeIndex = m_pUi->m_cmbAlarmType->currentIndex();
        if (typeIndex < 0)
            return;
        m_pCurPolicy =
            m_pWorkEntry->AddPolicy(int16_t(m_pUi->m_cmbAlarmType->itemData(typeIndex).toInt()));
    }
    // Device and channel identify an action within a policy, and the lookups of the editors and of
    // the Delete button depend on that, so a second action with the same pair is refused.
    if (m_pCurPolicy->HasAction(device, channel)) {
        Prompt("Tip.This policy is exist!");
        return;
    }
    bool used[kAlarmWindows] = {};
    ALARM_LINK_ACTION other;
    for (int r = m_pCurPolicy->GetFirstAction(&other); r != -1;
         r = m_pCurPolicy->GetNextAction(&other)) {
        if (other.window >= 0 && other.window < kAlarmWindows)
            used[other.window] = true;
    }
    // Takes the lowest free window: with 0, 1 and 3 in use the new action gets 2, shown as 3. If
    // the search runs to kAlarmWindows, all are taken.
    int window = 0;
    while (window < kAlarmWindows && used[window])
        ++window;
    if (window == kAlarmWindows) {
        Prompt("Tip.All windows are exist!");
        return;
    }
    ALARM_LINK_ACTION action;
    action.DevID = device;
    action.Channel = channel;
    action.Prepoint = int16_t(qMax(0, m_pUi->m_spPreset->currentIndex()));
    action.window = int16_t(window);
    action.stayTime = seconds;
    // A new action starts without a wall link; the decoder boxes set one once the row is current.
    action.Decoder = 0;
    action.DecoderChanner = -1;
    m_pCurPolicy->AddAction(action);
    AddActionRow(action);
}

void CAlarmLinkagePage::slot_stateChanged()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The time after the alarm is saved only with the linked recording on: while it is off the
    // box cannot be changed, so it never offers a value that the file will not hold.
    const bool recording = m_pUi->m_ckLinkSave->isChecked();
    m_pUi->m_lbTimeAfterAlarm->setEnabled(recording);
    m_pUi->m_cmbTimeAfter->setEnabled(recording);
}

// ---- save and cancel --------------------------------------------------------------------------------

void CAlarmLinkagePage::slot_btnSave()
{
    CORVANE_ASSERT_GUI_THREAD();
    CAlarmLinkEntry *source = SourceEntry();
    if (!source) {
        // The list was reloaded (or the source removed) since this source was shown: there is
        // nothing left to write the copy into.
        m_nSourceState = 0;
        m_pCurPolicy = nullptr;
        ClearTable();
        Prompt("Tip.Please first set the alarm source!");
        return;
    }
    if (!m_pCurPolicy) {
        const int typeIndex = m_pUi->m_cmbAlarmType->currentIndex();
        if (typeIndex < 0) {
            Prompt("Tip.Please select one alarm type!");
            return;
        }
        m_pCurPolicy =
            m_pWorkEntry->AddPolicy(int16_t(m_pUi->m_cmbAlarmType->itemData(typeIndex).toInt()));
    }
    // The table is what counts here: actions without a row, because their device has left the
    // store, do not satisfy this check.
    if (m_pUi->m_tableAlarm->rowCount() == 0) {
        Prompt("Tip.Please add at least one linkage object!");
        return;
    }
    m_pCurPolicy->Capture = m_pUi->m_btnAlarmCap->isChecked() ? 1 : 0;
    m_pCurPolicy->Emap = m_pUi->m_btnEmap->isChecked() ? 1 : 0;
    m_pCurPolicy->Sound = m_pUi->m_btnSound->isChecked() ? 1 : 0;
    m_pCurPolicy->AlarmRecord = m_pUi->m_ckLinkSave->isChecked() ? 1 : 0;
    // With recording off the times in the policy are left alone; SameRecording does not compare
    // them in that case.
    if (m_pUi->m_ckLinkSave->isChecked()) {
        if (m_pUi->m_cmbTimeAfter->currentIndex() < 0) {
            Prompt("Tip.Please select the true alarm link record save time!");
            return;
        }
        const int16_t after = int16_t(m_pUi->m_cmbTimeAfter->currentText().toInt());
        m_pCurPolicy->TimeAfter = after;
        m_pCurPolicy->TimeBefore = after;
    }
    // Must be worked out before the copy below, after which both entries are equal.
    const bool recordingChanged = !SameRecording(*source, *m_pWorkEntry);
    // Copies the whole entry, so changes made under the source's other alarm types since it was
    // shown are saved as well.
    source->CopyFrom(m_pWorkEntry);
    emit sig_saveAlarmSource();
    // The backup program reads the record settings from the file: it is asked to restart only
    // once the list has written the new configuration, and only when they changed.
    if (recordingChanged && CGlobalContext::GetInstance()->m_nBackupState != 0) {
        const int answer = TipsDlg(this).ShowMessage(
            AlarmTr("Tip.The alarmlink record configure is changed,to restart the backup progress "
                    "to use the new configure?"),
            AlarmTr("System.Prompt"), false, 0);
        // Any answer but 1 sends nothing; the configuration stays saved either way.
        if (answer == 1)
            emit sig_sendBackProgressInfo(4);
    }
}

// Drops unsaved changes of all the source's alarm types, not just the one on screen, by refilling
// the working copy from the list's entry. Without a matching entry nothing changes.
void CAlarmLinkagePage::slot_btnCancel()
{
    CORVANE_ASSERT_GUI_THREAD();
    CAlarmLinkEntry *source = SourceEntry();
    if (!source || !m_pWorkEntry)
        return;
    // The pointer leads into the copy that is about to be overwritten. ReloadPolicy looks the
    // policy up again afterwards.
    m_pCurPolicy = nullptr;
    m_pWorkEntry->CopyFrom(source);
    ReloadPolicy();
}

// Rebuilds the decoder list from the store, with the device id as item data and 0 for "no link".
// The selection returns to "no link"; the actions themselves are not touched.
void CAlarmLinkagePage::slot_updateDecoder()
{
    CORVANE_ASSERT_GUI_THREAD();
    QComboBox *decoders = m_pUi->m_cmbDecoder;
    decoders->clear();
    decoders->addItem(AlarmTr("Alarm.NoLink"), 0);
    for (quint32 decoder : CDataCenter::GetInstance()->WallDecoders()) {
        QString name;
        // A wall decoder whose device is not in the store has no name to show and is left out.
        if (AlarmDeviceLabel(long(decoder), &name))
            decoders->addItem(name, QVariant(qlonglong(decoder)));
    }
}
