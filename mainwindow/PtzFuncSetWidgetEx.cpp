/*
 * Sends PTZ set-up requests for one bound channel and mirrors the accepted changes to a cruise in
 * a table. Init binds the window, device and channel and fills the table from the data centre,
 * asking the device only when the cache has no cruises; SetConfigure has to come before it, or
 * that request is skipped. Buttons do not edit the table: a row appears or goes when a successful
 * reply reaches HandlePtzReply, which moves to the GUI thread and checks the binding.
 * m_nSelectedPoint ties these steps together as the index of the point that a delete refers to.
 */
#include "mainwindow/PtzFuncSetWidgetEx.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "mainwindow/PtzSetupRequest.h"
#include "store/DataCenter.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include <QHeaderView>
#include <QThread>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace {

CInitLanguage *Language()
{
    return CInitLanguage::GetInstance();
}

}

// The form is set up on a child widget that goes into the title dialog's body layout. Signals are
// connected last, so the ranges and defaults set here cannot start a slot before Init has bound a
// channel.
CPtzFuncSetWidgetEx::CPtzFuncSetWidgetEx(QWidget *parent) : CTitleDialog(parent)
{
    m_pContent = new QWidget(this);
    m_ui.setupUi(m_pContent);
    setWindowTitle(Language()->Translate(QStringLiteral("PTZ.Settings")));
    // The selector names the frame itself, so the background is not inherited by the widgets
    // inside it.
    m_ui.frame->setStyleSheet(QStringLiteral("QFrame#frame{%1}")
                                  .arg(CGlobalContext::GetInstance()->GetStyleValue(
                                      QStringLiteral("/MultiView/POP_BKGround"))));
    BodyLayout()->addWidget(m_pContent);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    m_ui.m_editName->clear();
    // The device keeps a name of 31 bytes; the request's field is cut to it as well.
    m_ui.m_editName->setMaxLength(kPtzPresetNameBytes);

    // Preset numbers are one byte on the device: 256 would arrive as 0.
    m_ui.m_spinPoint->setRange(1, 255);
    // Cruise numbers run from 1 to 8; the box's value decides which cruise the table shows and
    // which one the requests name.
    m_ui.m_spinTrace->setRange(1, 8);
    m_ui.m_spinPoint2->setRange(1, 255);
    // The defaults match the fallback of 1 that slot_OnBtnAddTracepoint uses for an empty field.
    m_ui.m_editName_2->setText(QStringLiteral("1"));
    m_ui.m_editSpeed->setText(QStringLiteral("1"));

    QTableWidget *table = m_ui.m_tableTrace;
    SetupPtzPointTable(table,
                       {Language()->Translate(QStringLiteral("PTZ.Point No.")),
                        Language()->Translate(QStringLiteral("PTZ.StayTime")),
                        Language()->Translate(QStringLiteral("PTZ.Speed")),
                        Language()->Translate(QStringLiteral("PTZ.Point_No"))},
                       {100, 100, 100, 0});
    // The hidden column keeps each point's index within the cruise. slot_OnListSelected and
    // RemoveTraceRow read it back, so it must stay the fourth column, as AddTraceRow fills it.
    table->setColumnHidden(3, true);

    m_ui.m_lbPreset->setChecked(true);
    m_ui.m_lbTour->setChecked(true);

    for (CPictureButton *button : {m_ui.m_btnSetLeft, m_ui.m_btnSetRignt, m_ui.m_btnStartSet,
                                   m_ui.m_btnStopSet, m_ui.m_btnAddPoint, m_ui.m_btnDelPoint,
                                   m_ui.m_btnClear, m_ui.m_btnAddPoint_2, m_ui.m_btnDelPoint_2})
        ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"));

    InitTexts();

    connect(m_ui.m_btnSetLeft, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnbtnSetLeft);
    connect(m_ui.m_btnSetRignt, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnSetRight);
    connect(m_ui.m_btnStartSet, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnStartSet);
    connect(m_ui.m_btnStopSet, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnStopSet);
    connect(m_ui.m_btnAddPoint, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnAddpoint);
    connect(m_ui.m_btnDelPoint, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnDelpoint);
    connect(m_ui.m_btnAddPoint_2, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint);
    connect(m_ui.m_btnDelPoint_2, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint);
    connect(m_ui.m_btnClear, &QToolButton::clicked, this,
            &CPtzFuncSetWidgetEx::slot_OnBtnClearTrace);
    connect(m_ui.m_spinTrace, qOverload<int>(&QSpinBox::valueChanged), this,
            &CPtzFuncSetWidgetEx::slot_OnTraceValueChanged);
    connect(m_ui.m_tableTrace, &QTableWidget::cellClicked, this,
            &CPtzFuncSetWidgetEx::slot_OnListSelected);
}

// Runs once, from the constructor, so the texts follow the language in force at that time.
void CPtzFuncSetWidgetEx::InitTexts()
{
    m_ui.m_lbScanPattern->setText(Language()->Translate(QStringLiteral("PTZ.LineScan/Pattern")));
    m_ui.m_lbLineScan->setText(Language()->Translate(QStringLiteral("PTZ.LineScan")));
    m_ui.m_btnSetLeft->setText(Language()->Translate(QStringLiteral("PTZ.SetLeft")));
    m_ui.m_btnSetRignt->setText(Language()->Translate(QStringLiteral("PTZ.SetRight")));
    m_ui.m_lbPattern->setText(Language()->Translate(QStringLiteral("PTZ.Pattern")));
    m_ui.m_btnStartSet->setText(Language()->Translate(QStringLiteral("PTZ.StartSet")));
    m_ui.m_btnStopSet->setText(Language()->Translate(QStringLiteral("PTZ.StopSet")));
    m_ui.m_lbPreset->SetTitleText(Language()->Translate(QStringLiteral("PTZ.Preset")));
    m_ui.m_lbTour->SetTitleText(Language()->Translate(QStringLiteral("PTZ.Cruising")));
    m_ui.m_lbPointNum->setText(Language()->Translate(QStringLiteral("PTZ.PointNum")));
    m_ui.m_lbPointName->setText(Language()->Translate(QStringLiteral("PTZ.PointName")));
    m_ui.m_btnAddPoint->setText(Language()->Translate(QStringLiteral("PTZ.Add")));
    m_ui.m_btnDelPoint->setText(Language()->Translate(QStringLiteral("PTZ.Del")));
    m_ui.m_lbTime->setText(Language()->Translate(QStringLiteral("PTZ.StayTime")));
    m_ui.m_lbSpeed->setText(Language()->Translate(QStringLiteral("PTZ.Speed")));
    m_ui.m_lbTraceNm->setText(Language()->Translate(QStringLiteral("PTZ.Tour NO.")));
    m_ui.m_lbPointNum2->setText(Language()->Translate(QStringLiteral("PTZ.Preset")));
    m_ui.m_btnClear->setText(Language()->Translate(QStringLiteral("PTZ.Clear")));
    m_ui.m_btnAddPoint_2->setText(Language()->Translate(QStringLiteral("PTZ.Add")));
    m_ui.m_btnDelPoint_2->setText(Language()->Translate(QStringLiteral("PTZ.Del")));
}

// The three members are stored first because LoadTraceTable and Target read them. The result is 0
// on every path.
int CPtzFuncSetWidgetEx::Init(int window, int device, int channel)
{
    m_nWindow = window;
    m_nDevice = device;
    m_nChannel = channel;
    // Asked before the table is loaded, so the decision to fetch rests on the cache as it was on
    // entry.
    const bool cached = CDataCenter::GetInstance()->HasPtzCruises(PtzChannelKey(device, channel));
    m_nFac = GetDeviceFactory(device);
    // The stay time is hidden for every factory, but its edit still holds a value: a row click
    // fills it, and adding a cruise point sends it.
    m_ui.m_lbTime->hide();
    m_ui.m_editName_2->hide();
    // Only factories 4 and 6 load and show the cruise table. For factory 5, say, nothing is
    // fetched and the speed field is hidden too.
    const bool show = m_nFac == 4 || m_nFac == 6;
    if (show) {
        LoadTraceTable(m_ui.m_spinTrace->value());
        // The table shows what the store had until the reply arrives as CMD_PTZ_GET_CRUISE and
        // loads it again.
        if (!cached && m_configure)
            m_configure->PtzGetCruise(Target());
    }
    m_ui.m_lbSpeed->setVisible(show);
    m_ui.m_editSpeed->setVisible(show);
    m_ui.m_tableTrace->setVisible(show);
    return 0;
}

// Built anew for each request, so it carries the binding at that moment; HandlePtzReplyHere
// compares it with the binding at the time of the reply.
PtzSetupTarget CPtzFuncSetWidgetEx::Target() const
{
    return MakePtzSetupTarget(m_nWindow, m_nDevice, m_nChannel);
}

// The scan and pattern buttons do not use the configuration handle. Each emits its own code (42,
// 43, 46 or 47) with value 0, and whoever is connected to the signal acts on it.
void CPtzFuncSetWidgetEx::slot_OnbtnSetLeft()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(42, 0);
}

void CPtzFuncSetWidgetEx::slot_OnBtnSetRight()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(43, 0);
}

void CPtzFuncSetWidgetEx::slot_OnBtnStartSet()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(46, 0);
}

void CPtzFuncSetWidgetEx::slot_OnBtnStopSet()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(47, 0);
}

// Shared by the add and delete buttons. It does nothing without a live window or a handle, and any
// command other than CMD_PTZ_ADD_POINT deletes.
void CPtzFuncSetWidgetEx::PostPresetRequest(int command)
{
    if (!IsLiveWindow(m_nWindow) || !m_configure)
        return;
    const int preset = m_ui.m_spinPoint->value();
    const QString text = m_ui.m_editName->text();
    // An empty name is replaced by the number, so preset 7 is sent as "7". The edit's limit counts
    // characters, so a name in non-ASCII letters can fit there and still need more bytes than the
    // device keeps.
    const QByteArray name = PtzPresetName(text.isEmpty() ? QString::number(preset) : text);
    // The speed and stay-time edits belong to cruise points, so a preset is sent with a fixed 5
    // for both.
    if (command == CMD_PTZ_ADD_POINT)
        m_configure->PtzSetPreset(Target(), preset, 5, 5, name);
    else
        m_configure->PtzDeletePreset(Target(), preset, name);
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddpoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    PostPresetRequest(CMD_PTZ_ADD_POINT);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelpoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    PostPresetRequest(CMD_PTZ_DEL_POINT);
}

// Appends a point to the cruise shown. Its index is the current row count: with rows 0 to 2 in the
// table, the new point gets index 3. The row itself is added when the reply comes back.
void CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!IsLiveWindow(m_nWindow))
        return;
    const QString stay = m_ui.m_editName_2->text();
    const QString speed = m_ui.m_editSpeed->text();
    if (m_configure)
        m_configure->PtzAddCruisePoint(
            Target(), m_ui.m_spinTrace->value(), m_ui.m_spinPoint2->value(),
            stay.isEmpty() ? 1 : stay.toInt(), speed.isEmpty() ? 1 : speed.toInt(),
            m_ui.m_tableTrace->rowCount());
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!IsLiveWindow(m_nWindow))
        return;
    // Factory 6 accepts only the removal of the last point. With three rows, index 2 passes; index
    // 0 or 1 brings up the tip and nothing is sent.
    if (m_nFac == 6 && m_nSelectedPoint != m_ui.m_tableTrace->rowCount() - 1) {
        TipsDlg tips(this);
        tips.ShowMessage(
            Language()->Translate(QStringLiteral("Tip.Error,You can only delete the last point!")),
            Language()->Translate(QStringLiteral("Prompt")), true, 0);
        return;
    }
    // A row click sets both the preset number and the index that go out here.
    if (m_configure)
        m_configure->PtzDeleteCruisePoint(Target(), m_ui.m_spinTrace->value(),
                                          m_ui.m_spinPoint2->value(), m_nSelectedPoint);
}

// Clears the cruise chosen in the spin box; the rows stay until the device has confirmed.
void CPtzFuncSetWidgetEx::slot_OnBtnClearTrace()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!IsLiveWindow(m_nWindow))
        return;
    if (m_configure)
        m_configure->PtzClearCruise(Target(), m_ui.m_spinTrace->value());
}

// Copies the clicked row into the input fields and takes the point's index from the hidden column.
// Each cell is tested separately, so a missing one leaves its field as it was.
void CPtzFuncSetWidgetEx::slot_OnListSelected(int row, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QTableWidget *table = m_ui.m_tableTrace;
    bool exists = false;
    QString text = PtzCellText(table, row, 0, &exists);
    if (exists)
        m_ui.m_spinPoint2->setValue(text.toInt());
    text = PtzCellText(table, row, 1, &exists);
    if (exists)
        m_ui.m_editName_2->setText(text);
    text = PtzCellText(table, row, 2, &exists);
    if (exists)
        m_ui.m_editSpeed->setText(text);
    text = PtzCellText(table, row, 3, &exists);
    if (exists)
        m_nSelectedPoint = text.toInt();
}

// Reads the newly chosen cruise from the store without asking the device; the fetch in Init names
// no cruise number.
void CPtzFuncSetWidgetEx::slot_OnTraceValueChanged(int trace)
{
    CORVANE_ASSERT_GUI_THREAD();
    LoadTraceTable(trace);
}

// Rebuilds the table from the store. The rows are dropped first, so repeated loads do not double
// them; an unknown cruise leaves the table empty.
void CPtzFuncSetWidgetEx::LoadTraceTable(int trace)
{
    m_ui.m_tableTrace->setRowCount(0);
    std::vector<PTZ_PRESET_POINT> points;
    CDataCenter::GetInstance()->GetPtzCruisePointList(PtzChannelKey(m_nDevice, m_nChannel), trace,
                                                      &points);
    for (const PTZ_PRESET_POINT &point : points)
        AddTraceRow(point);
}

void CPtzFuncSetWidgetEx::AddTraceRow(const PTZ_PRESET_POINT &point)
{
    QTableWidget *table = m_ui.m_tableTrace;
    const int row = table->rowCount();
    table->insertRow(row);
    // The order must match the column titles set in the constructor, with the index last.
    const int values[] = {point.presetNo, point.stayTime, point.speed, point.index};
    for (int column = 0; column < 4; ++column)
        table->setItem(row, column, new QTableWidgetItem(QString::number(values[column])));
    // The newest row becomes the selected point. After loading indexes 0, 1 and 2 the value is 2,
    // which equals the row count minus one and so passes the factory 6 check.
    m_nSelectedPoint = point.index;
}

// Removes rows by preset number and index; an index of -1 matches every row with that preset.
void CPtzFuncSetWidgetEx::RemoveTraceRow(int preset, int index)
{
    QTableWidget *table = m_ui.m_tableTrace;
    const QString presetText = QString::number(preset);
    const QString indexText = QString::number(index);
    bool removed = false;
    // Runs from the bottom up, so a removal does not shift rows that are still to be checked.
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        if (PtzCellText(table, row, 0) != presetText)
            continue;
        if (index != -1 && PtzCellText(table, row, 3) != indexText)
            continue;
        table->removeRow(row);
        removed = true;
    }
    // Selection moves to the point before the removed one: deleting index 2 leaves 1, the new last
    // point. If no row matched, it stays.
    if (index != -1 && removed)
        m_nSelectedPoint = index - 1;
}

// May be called from any thread. On another thread the work is queued to the dialog's own thread,
// so 0 can be returned before the table has changed.
int CPtzFuncSetWidgetEx::HandlePtzReply(const MODEL_MESSAGE_HEAD &request,
                                        const MODEL_MESSAGE_HEAD &reply)
{
    if (QThread::currentThread() == thread())
        HandlePtzReplyHere(request, reply);
    else
        QMetaObject::invokeMethod(
            this, [this, request, reply]() { HandlePtzReplyHere(request, reply); },
            Qt::QueuedConnection);
    return 0;
}

void CPtzFuncSetWidgetEx::HandlePtzReplyHere(const MODEL_MESSAGE_HEAD &request,
                                             const MODEL_MESSAGE_HEAD &reply)
{
    const PtzSetupTarget target = PtzSetupTarget::Decode(request);
    // Init may have bound another channel while the request was on its way. Such replies, and
    // failed ones, leave the table alone.
    if (reply.result != 0 || target.window != m_nWindow || target.deviceId != m_nDevice ||
        target.channel != m_nChannel)
        return;
    switch (request.command) {
    case CMD_PTZ_GET_CRUISE:
        // The rows come from the store, not from the reply, which only signals that it is time to
        // read again.
        LoadTraceTable(m_ui.m_spinTrace->value());
        break;
    case CMD_PTZ_ADD_TRACE_POINT: {
        const PtzAddTracePointRequest added = PtzAddTracePointRequest::Decode(request);
        // The user may have moved from cruise 2 to 3 meanwhile; the row is then left out, as it
        // does not belong to the table shown.
        if (added.cruise == m_ui.m_spinTrace->value()) {
            PTZ_PRESET_POINT point;
            // The row is built from what was requested. Fields not set below, such as the name,
            // stay zero, and AddTraceRow does not read them.
            std::memset(&point, 0, sizeof point);
            point.presetNo = static_cast<uint8_t>(added.preset);
            point.stayTime = static_cast<uint8_t>(added.stayTime);
            point.speed = static_cast<uint8_t>(added.speed);
            point.index = static_cast<uint8_t>(added.index);
            AddTraceRow(point);
        }
        break;
    }
    case CMD_PTZ_DEL_TRACE_POINT: {
        const PtzDelTracePointRequest deleted = PtzDelTracePointRequest::Decode(request);
        if (deleted.cruise == m_ui.m_spinTrace->value())
            RemoveTraceRow(deleted.preset, deleted.index);
        break;
    }
    case CMD_PTZ_CLEAR_TRACE:
        if (PtzClearTraceRequest::Decode(request).cruise == m_ui.m_spinTrace->value())
            m_ui.m_tableTrace->setRowCount(0);
        break;
    // Preset replies end here too, since this dialog has no preset table to update.
    default:
        break;
    }
}
