/*
 * Edits the presets and cruises of one bound channel on two pages, of which one is visible at a
 * time. Init binds the channel, fills both tables from the data centre and requests whatever is
 * not cached, so SetConfigure has to be called earlier. Buttons only send requests or emit codes;
 * the tables follow when a successful reply for the same window, device and channel comes back
 * through HandlePtzReply. The preset table and the combo box of preset numbers are kept in step,
 * and cruise rows get their names from the presets in the store.
 */
#include "mainwindow/PtzFunctionSetWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/ConfigureHandle.h"
#include "mainwindow/PtzSetupRequest.h"
#include "store/DataCenter.h"
#include "widgets/PictureButtonSkin.h"

#include "ui_PtzFunctionSetWidget.h"

#include <QHeaderView>
#include <QThread>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

CInitLanguage *Language()
{
    return CInitLanguage::GetInstance();
}

// The length is bounded by the array, because a name that fills the field has no terminating zero.
// A nameless point is shown by its number, so preset 12 without a name reads "12".
QString PointName(const PTZ_PRESET_POINT &point)
{
    const QString name =
        QString::fromUtf8(point.name, int(qstrnlen(point.name, sizeof point.name)));
    return name.isEmpty() ? QString::number(point.presetNo) : name;
}

}

// Builds the form on a child widget in the dialog's body. The signals are connected after all
// ranges and defaults are set, so no slot runs before Init has supplied a channel.
CPtzFunctionSetWidget::CPtzFunctionSetWidget(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::PtzFunctionSetWidget)
{
    auto *content = new QWidget(this);
    m_pUi->setupUi(content);
    setWindowTitle(Language()->Translate(QStringLiteral("PTZ.Settings")));
    // The object name lets the style sheet below address this widget alone, keeping the
    // transparent background from its children.
    content->setObjectName(QStringLiteral("CPtzFunctionSetWidgetback"));
    content->setStyleSheet(QStringLiteral("#CPtzFunctionSetWidgetback{background:rgba(0,0,0,0)}"));
    m_pUi->frame->setStyleSheet(
        QStringLiteral("QFrame#frame{border-bottom:1px solid rgb(176, 176, 176);"
                       "background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 "
                       "rgba(253, 253, 253, 255), "
                       "stop:1 rgba(230, 230, 230, 255));}"
                       // dark texts on the light frame; the program's light text would vanish there
                       "QFrame#frame QLabel{color: rgb(40,40,40);}"
                       "QWidget#m_widgetPreset, QWidget#m_widgetTrace{background: transparent;}"));
    BodyLayout()->addWidget(content);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    m_pUi->m_editName->clear();
    // The device keeps a name of 31 bytes; the request's field is cut to it as well.
    m_pUi->m_editName->setMaxLength(kPtzPresetNameBytes);

    // Preset numbers are one byte on the device: 256 would arrive as 0.
    m_pUi->m_spinPoint->setRange(1, 255);
    m_pUi->m_spinPoint->setValue(1);
    // Speed and stay time are sent with a preset when it is added. Both ranges fit the single
    // bytes into which HandlePtzReplyHere puts them.
    m_pUi->m_spinSpeed->setRange(1, 15);
    m_pUi->m_spinSpeed->setValue(5);
    m_pUi->m_spinTime->setRange(1, 255);
    m_pUi->m_spinTime->setValue(10);
    // The cruise number chosen here selects what the cruise table shows and which cruise the
    // requests change.
    m_pUi->m_spinTrace->setRange(1, 8);
    m_pUi->m_spinTrace->setValue(1);

    // The column order is the one SetPresetRow writes: number, name, stay time, speed.
    SetupPtzPointTable(m_pUi->m_tablePoint,
                       {Language()->Translate(QStringLiteral("PTZ.Point No.")),
                        Language()->Translate(QStringLiteral("PTZ.PointName")),
                        Language()->Translate(QStringLiteral("PTZ.StayTime")),
                        Language()->Translate(QStringLiteral("PTZ.Speed"))},
                       {150, 150, 100, 100});
    // AddTraceRow fills the first two columns; the third has an empty title and no width of its
    // own.
    SetupPtzPointTable(m_pUi->m_tableTrace,
                       {Language()->Translate(QStringLiteral("PTZ.Point No.")),
                        Language()->Translate(QStringLiteral("PTZ.PointName")), QString()},
                       {100, 100});

    // The dialog opens on the preset page. The title slots switch pages later, and this start must
    // agree with what slot_OnBtnPreset sets.
    m_pUi->m_lbPreset->setChecked(true);
    m_pUi->m_lbTour->setChecked(false);
    m_pUi->m_widgetTrace->hide();

    for (CPictureButton *button :
         {m_pUi->m_btnSetLeft, m_pUi->m_btnSetRignt, m_pUi->m_btnStartSet, m_pUi->m_btnStopSet,
          m_pUi->m_btnAddPoint, m_pUi->m_btnDelPoint, m_pUi->m_btnClear, m_pUi->m_btnAddPoint_2,
          m_pUi->m_btnDelPoint_2})
        ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"));

    InitTexts();

    connect(m_pUi->m_btnSetLeft, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnbtnSetLeft);
    connect(m_pUi->m_btnSetRignt, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnSetRight);
    connect(m_pUi->m_btnStartSet, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnStartSet);
    connect(m_pUi->m_btnStopSet, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnStopSet);
    connect(m_pUi->m_btnAddPoint, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnAddpoint);
    connect(m_pUi->m_btnDelPoint, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnDelpoint);
    connect(m_pUi->m_btnAddPoint_2, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnAddTracepoint);
    connect(m_pUi->m_btnDelPoint_2, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnDelTracepoint);
    connect(m_pUi->m_btnClear, &QToolButton::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnClearTrace);
    connect(m_pUi->m_spinTrace, qOverload<int>(&QSpinBox::valueChanged), this,
            &CPtzFunctionSetWidget::slot_OnTraceValueChanged);
    // Only the preset table reacts to clicks; the cruise table is asked for its current row when a
    // point is deleted.
    connect(m_pUi->m_tablePoint, &QTableWidget::cellClicked, this,
            &CPtzFunctionSetWidget::slot_OnTablePointListSel);
    // A click on either section title switches to its page.
    connect(m_pUi->m_lbPreset, &CEladticTitle::clicked, this,
            &CPtzFunctionSetWidget::slot_OnBtnPreset);
    connect(m_pUi->m_lbTour, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnTour);
}

CPtzFunctionSetWidget::~CPtzFunctionSetWidget()
{
    // Frees the form struct only; the widgets it points to belong to the dialog and go with it.
    delete m_pUi;
}

void CPtzFunctionSetWidget::InitTexts()
{
    // The label's own font is copied and changed, so family and size stay as the form set them.
    QFont bold = m_pUi->m_lbScanPattern->font();
    bold.setBold(true);
    m_pUi->m_lbScanPattern->setFont(bold);
    m_pUi->m_lbScanPattern->setText(Language()->Translate(QStringLiteral("PTZ.LineScan/Pattern")));
    m_pUi->m_lbLineScan->setText(Language()->Translate(QStringLiteral("PTZ.LineScan")));
    m_pUi->m_btnSetLeft->setText(Language()->Translate(QStringLiteral("PTZ.SetLeft")));
    m_pUi->m_btnSetRignt->setText(Language()->Translate(QStringLiteral("PTZ.SetRight")));
    m_pUi->m_lbPattern->setText(Language()->Translate(QStringLiteral("PTZ.Pattern")));
    m_pUi->m_btnStartSet->setText(Language()->Translate(QStringLiteral("PTZ.StartSet")));
    m_pUi->m_btnStopSet->setText(Language()->Translate(QStringLiteral("PTZ.StopSet")));
    m_pUi->m_lbPreset->SetTitleText(Language()->Translate(QStringLiteral("PTZ.Preset")));
    m_pUi->m_lbTour->SetTitleText(Language()->Translate(QStringLiteral("PTZ.Cruising")));
    m_pUi->m_lbPointNum->setText(Language()->Translate(QStringLiteral("PTZ.PointNum")));
    m_pUi->m_lbPointName->setText(Language()->Translate(QStringLiteral("PTZ.PointName")));
    m_pUi->m_btnAddPoint->setText(Language()->Translate(QStringLiteral("PTZ.Add")));
    m_pUi->m_btnDelPoint->setText(Language()->Translate(QStringLiteral("PTZ.Del")));
    m_pUi->m_lbTime->setText(Language()->Translate(QStringLiteral("PTZ.StayTime")));
    m_pUi->m_lbSpeed->setText(Language()->Translate(QStringLiteral("PTZ.Speed")));
    m_pUi->m_lbTraceNm->setText(Language()->Translate(QStringLiteral("PTZ.Tour NO.")));
    m_pUi->m_lbPointNum2->setText(Language()->Translate(QStringLiteral("PTZ.Point No.")));
    m_pUi->m_btnClear->setText(Language()->Translate(QStringLiteral("PTZ.Clear")));
    m_pUi->m_btnAddPoint_2->setText(Language()->Translate(QStringLiteral("PTZ.Add")));
    m_pUi->m_btnDelPoint_2->setText(Language()->Translate(QStringLiteral("PTZ.Del")));
}

// Stores the binding first, as the load methods and Target depend on it, then shows cached data at
// once and asks the device for the rest. It returns 0 in every case.
int CPtzFunctionSetWidget::Init(int window, int device, int channel)
{
    m_nWindow = window;
    m_nDevice = device;
    m_nChannel = channel;
    CDataCenter *store = CDataCenter::GetInstance();
    const std::string key = PtzChannelKey(device, channel);
    // Both answers are taken before any loading, so each request depends on the cache as it was on
    // entry.
    const bool presetsCached = store->HasPtzPresets(key);
    const bool cruisesCached = store->HasPtzCruises(key);
    // Presets are loaded and requested ahead of cruises, because a cruise point gets a row only if
    // the store knows its preset.
    LoadPresetTable();
    if (!presetsCached && m_configure)
        m_configure->PtzGetPresets(Target());
    LoadTraceTable(m_pUi->m_spinTrace->value());
    // The reply arrives as CMD_PTZ_GET_CRUISE and reloads the cruise selected at that time.
    if (!cruisesCached && m_configure)
        m_configure->PtzGetCruise(Target());
    return 0;
}

// Describes the binding at the moment of the call. The same values are decoded from the request
// when its reply arrives, to tell whether the dialog still shows that channel.
PtzSetupTarget CPtzFunctionSetWidget::Target() const
{
    return MakePtzSetupTarget(m_nWindow, m_nDevice, m_nChannel);
}

// Like the next three slots, it sends nothing itself: the codes 42, 43, 46 and 47 go out by signal
// with value 0, and the receiver carries them out.
void CPtzFunctionSetWidget::slot_OnbtnSetLeft()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(42, 0);
}

void CPtzFunctionSetWidget::slot_OnBtnSetRight()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(43, 0);
}

void CPtzFunctionSetWidget::slot_OnBtnStartSet()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(46, 0);
}

void CPtzFunctionSetWidget::slot_OnBtnStopSet()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnClicked(47, 0);
}

// Serves both preset buttons. Without a live window or a configuration handle it returns silently;
// every command except CMD_PTZ_ADD_POINT is treated as a deletion.
void CPtzFunctionSetWidget::PostPresetRequest(int command)
{
    if (!IsLiveWindow(m_nWindow) || !m_configure)
        return;
    const int preset = m_pUi->m_spinPoint->value();
    const QString text = m_pUi->m_editName->text();
    // With an empty edit, preset 3 is named "3". The conversion to bytes matters because the edit
    // limits characters, and one character can take several bytes in UTF-8.
    const QByteArray name = PtzPresetName(text.isEmpty() ? QString::number(preset) : text);
    // Adding takes speed and stay time from the spin boxes; a deletion needs only the number and
    // name.
    if (command == CMD_PTZ_ADD_POINT)
        m_configure->PtzSetPreset(Target(), preset, m_pUi->m_spinSpeed->value(),
                                  m_pUi->m_spinTime->value(), name);
    else
        m_configure->PtzDeletePreset(Target(), preset, name);
}

void CPtzFunctionSetWidget::slot_OnBtnAddpoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    PostPresetRequest(CMD_PTZ_ADD_POINT);
}

void CPtzFunctionSetWidget::slot_OnBtnDelpoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    PostPresetRequest(CMD_PTZ_DEL_POINT);
}

// Adds the preset chosen in the combo box to the current cruise. The row is inserted later, by the
// reply.
void CPtzFunctionSetWidget::slot_OnBtnAddTracepoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!IsLiveWindow(m_nWindow))
        return;
    // Only presets of the table can be chosen; with none there is nothing to add.
    const int preset = m_pUi->m_cmbPointNum->currentText().toInt();
    // An empty combo box gives an empty text, which toInt turns into 0, so the request is not
    // sent. The upper bound keeps the number within one byte.
    if (preset < 1 || preset > 255)
        return;
    // Stay time, speed and index go out as 0, since the cruise page offers no input for them.
    if (m_configure)
        m_configure->PtzAddCruisePoint(Target(), m_pUi->m_spinTrace->value(), preset, 0, 0, 0);
}

// Deletes by the preset number in the current row. The index is sent as 0, because this table does
// not keep the positions of the points.
void CPtzFunctionSetWidget::slot_OnBtnDelTracepoint()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!IsLiveWindow(m_nWindow))
        return;
    const QTableWidget *table = m_pUi->m_tableTrace;
    bool exists = false;
    const QString preset = PtzCellText(table, table->currentRow(), 0, &exists);
    // Without a cell in the current row there is no preset to name, so nothing is sent.
    if (!exists)
        return;
    if (m_configure)
        m_configure->PtzDeleteCruisePoint(Target(), m_pUi->m_spinTrace->value(), preset.toInt(), 0);
}

// Empties the selected cruise on the device; the table is cleared only once the reply confirms it.
void CPtzFunctionSetWidget::slot_OnBtnClearTrace()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!IsLiveWindow(m_nWindow))
        return;
    if (m_configure)
        m_configure->PtzClearCruise(Target(), m_pUi->m_spinTrace->value());
}

// Switching cruises reads the store only. The request made by Init carries no cruise number, so
// none is repeated here.
void CPtzFunctionSetWidget::slot_OnTraceValueChanged(int trace)
{
    CORVANE_ASSERT_GUI_THREAD();
    LoadTraceTable(trace);
}

// Copies number and name of the clicked preset into the input fields, ready to be changed or
// deleted. If either cell is missing, neither field is touched, so number and name stay a pair.
// The speed and stay-time boxes keep what they held.
void CPtzFunctionSetWidget::slot_OnTablePointListSel(int row, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    bool numberExists = false;
    bool nameExists = false;
    const QString number = PtzCellText(m_pUi->m_tablePoint, row, 0, &numberExists);
    const QString name = PtzCellText(m_pUi->m_tablePoint, row, 1, &nameExists);
    if (!numberExists || !nameExists)
        return;
    m_pUi->m_spinPoint->setValue(number.toInt());
    m_pUi->m_editName->setText(name);
}

// Both titles are set outright, so a click on the page that is already open leaves it open.
void CPtzFunctionSetWidget::slot_OnBtnPreset()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_lbPreset->setChecked(true);
    m_pUi->m_lbTour->setChecked(false);
    // The old page is hidden before the new one is shown, so the layout never has to fit both.
    m_pUi->m_widgetTrace->hide();
    m_pUi->m_widgetPreset->show();
}

void CPtzFunctionSetWidget::slot_OnBtnTour()
{
    CORVANE_ASSERT_GUI_THREAD();
    // A negative factory keeps the dialog on the preset page.
    if (GetDeviceFactory(m_nDevice) < 0)
        return;
    m_pUi->m_lbPreset->setChecked(false);
    m_pUi->m_lbTour->setChecked(true);
    m_pUi->m_widgetPreset->hide();
    m_pUi->m_widgetTrace->show();
}

// Clears the table and the combo box together, because SetPresetRow fills both. If the store has
// no list for the channel, both stay empty.
void CPtzFunctionSetWidget::LoadPresetTable()
{
    m_pUi->m_tablePoint->setRowCount(0);
    m_pUi->m_cmbPointNum->clear();
    auto list = std::make_unique<PTZ_PRESET_CONFIG>();
    std::memset(list.get(), 0, sizeof *list);
    if (!CDataCenter::GetInstance()->GetPtzPresetList(PtzChannelKey(m_nDevice, m_nChannel),
                                                      list.get()))
        return;
    for (int i = 0; i < list->count; ++i)
        SetPresetRow(list->points[i]);
}

// Updates the row of a preset or appends a new one. If number 5 is already listed, its name, stay
// time and speed are replaced and the combo box is left alone; otherwise 5 gets a new row and a
// new combo entry. This keeps a number from being listed twice.
void CPtzFunctionSetWidget::SetPresetRow(const PTZ_PRESET_POINT &point)
{
    QTableWidget *table = m_pUi->m_tablePoint;
    const QString number = QString::number(point.presetNo);
    const QString texts[] = {number, PointName(point), QString::number(point.stayTime),
                             QString::number(point.speed)};
    bool matched = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (PtzCellText(table, row, 0) != number)
            continue;
        matched = true;
        // Starts at column 1, as the number has just been matched. The table owns its items and
        // deletes the ones replaced here.
        for (int column = 1; column < 4; ++column)
            table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    if (matched)
        return;
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < 4; ++column)
        table->setItem(row, column, new QTableWidgetItem(texts[column]));
    // Reached only for a new number, so the combo box has one entry for each preset in the table.
    m_pUi->m_cmbPointNum->addItem(number);
}

// Takes a deleted preset out of the table, the combo box and the cruise shown, so it can no longer
// be picked for a new point. Both loops run backwards, so removals do not shift entries still to
// be checked.
void CPtzFunctionSetWidget::RemovePreset(int preset)
{
    const QString number = QString::number(preset);
    QTableWidget *table = m_pUi->m_tablePoint;
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        if (PtzCellText(table, row, 0) == number)
            table->removeRow(row);
    }
    for (int i = m_pUi->m_cmbPointNum->count() - 1; i >= 0; --i) {
        if (m_pUi->m_cmbPointNum->itemText(i) == number)
            m_pUi->m_cmbPointNum->removeItem(i);
    }
    RemoveTraceRows(preset);
}

// Rebuilds the table for one cruise. The store gives the preset numbers of the points, and each
// number is looked up among the presets to get its name.
void CPtzFunctionSetWidget::LoadTraceTable(int trace)
{
    m_pUi->m_tableTrace->setRowCount(0);
    CDataCenter *store = CDataCenter::GetInstance();
    const std::string key = PtzChannelKey(m_nDevice, m_nChannel);
    auto cruise = std::make_unique<PTZ_CRUISE>();
    // The result of the store call is not tested; if nothing is written, the zeroed count means no
    // rows.
    std::memset(cruise.get(), 0, sizeof *cruise);
    store->GetPtzCruisePoints(key, trace, cruise.get());
    // The second condition keeps the index below 64 even if the stored count is larger.
    for (int i = 0; i < cruise->count && i < 64; ++i) {
        PTZ_PRESET_POINT preset;
        // A point whose preset is not in the store gets no row, so the table can be shorter than
        // the cruise. With points 4, 9 and 2 and no preset 9, the rows are 4 and 2.
        if (store->FindPtzPreset(key, cruise->points[i].presetNo, &preset))
            AddTraceRow(preset);
    }
}

// Appends at the end, so the rows keep the order in which the points are passed in.
void CPtzFunctionSetWidget::AddTraceRow(const PTZ_PRESET_POINT &point)
{
    QTableWidget *table = m_pUi->m_tableTrace;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(QString::number(point.presetNo)));
    table->setItem(row, 1, new QTableWidgetItem(PointName(point)));
}

// Removes every row with this preset number, from the bottom up so that the remaining row numbers
// stay valid. It serves the deletion of a cruise point as well as that of the preset itself.
void CPtzFunctionSetWidget::RemoveTraceRows(int preset)
{
    const QString number = QString::number(preset);
    QTableWidget *table = m_pUi->m_tableTrace;
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        if (PtzCellText(table, row, 0) == number)
            table->removeRow(row);
    }
}

// Can be called from any thread: widgets may only be touched on their own, so a call from
// elsewhere is queued there. The returned 0 then says nothing about whether the reply has been
// handled.
int CPtzFunctionSetWidget::HandlePtzReply(const MODEL_MESSAGE_HEAD &request,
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

void CPtzFunctionSetWidget::HandlePtzReplyHere(const MODEL_MESSAGE_HEAD &request,
                                               const MODEL_MESSAGE_HEAD &reply)
{
    const PtzSetupTarget target = PtzSetupTarget::Decode(request);
    // A failed reply changes nothing. The same goes for one whose request was made for another
    // window, device or channel, which happens when Init binds the dialog anew while a request is
    // pending.
    if (reply.result != 0 || target.window != m_nWindow || target.deviceId != m_nDevice ||
        target.channel != m_nChannel)
        return;
    // Read when the reply is handled, so changes to a cruise the user has since left do not end up
    // in the wrong table.
    const int trace = m_pUi->m_spinTrace->value();
    switch (request.command) {
    case CMD_PTZ_GET_PRESETS:
        LoadPresetTable();
        break;
    // The row is made from the values that were requested, since the reply is consulted only for
    // its result.
    case CMD_PTZ_ADD_POINT: {
        const PtzAddPointRequest added = PtzAddPointRequest::Decode(request);
        PTZ_PRESET_POINT point;
        // Zeroing the struct also fills the name field, so the bytes after a shorter name are
        // zeros and PointName stops at its end.
        std::memset(&point, 0, sizeof point);
        point.channel = static_cast<uint8_t>(added.target.channel);
        point.presetNo = static_cast<uint8_t>(added.preset);
        point.speed = static_cast<uint8_t>(added.speed);
        point.stayTime = static_cast<uint8_t>(added.stayTime);
        // The name passes through PtzPresetName once more; the copy below has no length check of
        // its own and relies on the result fitting the field.
        const QByteArray name = PtzPresetName(QString::fromUtf8(added.name));
        std::memcpy(point.name, name.constData(), size_t(name.size()));
        SetPresetRow(point);
        break;
    }
    // A deleted preset also disappears from the cruise rows on display.
    case CMD_PTZ_DEL_POINT:
        RemovePreset(PtzDelPointRequest::Decode(request).preset);
        break;
    // The points are read from the store; the reply itself is not decoded.
    case CMD_PTZ_GET_CRUISE:
        LoadTraceTable(trace);
        break;
    case CMD_PTZ_ADD_TRACE_POINT: {
        const PtzAddTracePointRequest added = PtzAddTracePointRequest::Decode(request);
        if (added.cruise == trace) {
            PTZ_PRESET_POINT preset;
            // The request carries only the number, so the name for the row is looked up in the
            // store. If the preset is not found, no row is added.
            if (CDataCenter::GetInstance()->FindPtzPreset(PtzChannelKey(m_nDevice, m_nChannel),
                                                          added.preset, &preset))
                AddTraceRow(preset);
        }
        break;
    }
    case CMD_PTZ_DEL_TRACE_POINT: {
        // Only the cruise and preset number are used; the index, sent as 0, plays no part in
        // finding the rows.
        const PtzDelTracePointRequest deleted = PtzDelTracePointRequest::Decode(request);
        if (deleted.cruise == trace)
            RemoveTraceRows(deleted.preset);
        break;
    }
    case CMD_PTZ_CLEAR_TRACE:
        // If another cruise is selected by now, its rows are kept.
        if (PtzClearTraceRequest::Decode(request).cruise == trace)
            m_pUi->m_tableTrace->setRowCount(0);
        break;
    default:
        break;
    }
}
