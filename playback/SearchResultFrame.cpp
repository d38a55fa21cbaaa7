/*
 * Shows the record files a search has found and sends the chosen ones off to be played or
 * downloaded. Batches come in through slot_InsertRecords and InsertBatch to FillTable, which
 * copies them to m_shown and stores in each row the index of its entry. Row buttons and the
 * buttons for the selection end in the same slots, where row -1 stands for the checked rows;
 * entries are read back through RowEntry. m_nSource tells device rows (0) from local ones (1), and
 * SetSource switches between the two with label texts kept for each.
 */
#include "playback/SearchResultFrame.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "playback/DownloadTask.h"
#include "playback/OpratingCell.h"
#include "playback/PlayBackDlg.h"
#include "store/DataCenter.h"
#include "widgets/ElidedNames.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/Splitter.h"
#include "widgets/TipsDlg.h"

#include "ui_SearchResultFrame.h"

#include <QDebug>
#include <QVBoxLayout>

#include <memory>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// Gives the local time of day without the date, so a file that runs past midnight shows an end
// smaller than its start.
QString TimeOfDay(uint32_t t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t)).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

CSearchResultFrame::CSearchResultFrame(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CSearchResultFrame)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The form sits in an inner widget with its own object name. The style rule below selects by
    // that name, so the background applies to this widget and not to its children.
    m_pContent = new QWidget(this);
    m_pContent->setObjectName(QStringLiteral("CSearchResultFrame"));
    m_pUi->setupUi(m_pContent);
    BodyLayout()->addWidget(m_pContent);

    CGlobalContext *context = CGlobalContext::GetInstance();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    m_pContent->setStyleSheet(
        QStringLiteral("QWidget#CSearchResultFrame{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"))));
    m_pUi->m_splitter->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/ListHead_Split")));

    QTableWidget *table = m_pUi->m_tableWidget;
    table->setColumnCount(3);
    table->setColumnWidth(0, 50);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This stops text editing only. The check boxes of column 0 still react to clicks, as they
    // depend on the item's ItemIsUserCheckable flag.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The columns follow the header splitter above the table, and the scroll area around both
    // scrolls them sideways together; a sideways scroll of the table alone would move its columns
    // away from their headers (its columns fill it to a pixel or so more than it shows).
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ShowCutNamesOnHover(table);
    m_pUi->m_splitter->setHandleWidth(1);
    // The header part over column 1 takes the spare width when the window grows.
    m_pUi->m_splitter->setStretchFactor(1, 1);

    ApplyButtonSkin(m_pUi->m_btnSelAll, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnPlayAll, QStringLiteral("UIInside_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_btnDownLoad, QStringLiteral("UIInside_Operate_Chk"));
    TranslateTexts();

    connect(m_pUi->m_btnSelAll, &QAbstractButton::clicked, this,
            &CSearchResultFrame::slot_onSelectAll);
    connect(table, &QTableWidget::cellClicked, this, &CSearchResultFrame::slot_onTableCellClick);
    connect(m_pUi->m_btnPlayAll, &QAbstractButton::clicked, this,
            &CSearchResultFrame::slot_PlayAll);
    connect(m_pUi->m_btnDownLoad, &QAbstractButton::clicked, this,
            &CSearchResultFrame::slot_DownAll);
    // Two signals share this name. The one with two ints comes from QSplitter and also refits the
    // width of the body; the one with a list, from CSplitter, sets the columns only.
    connect(m_pUi->m_splitter, qOverload<int, int>(&QSplitter::splitterMoved), this,
            qOverload<int, int>(&CSearchResultFrame::resizeHeader));
    connect(m_pUi->m_splitter, qOverload<QList<int> &>(&CSplitter::splitterMoved), this,
            [this](QList<int> &sizes) { resizeHeader(sizes, false); });
}

CSearchResultFrame::~CSearchResultFrame()
{
    // The Ui object holds only pointers; the widgets themselves are children of m_pContent and go
    // with it.
    delete m_pUi;
}

void CSearchResultFrame::TranslateTexts()
{
    SetTitle(Tr("Playback.Search Results"));
    setWindowTitle(Tr("Playback.Search Results"));
    m_pUi->m_lbSearch->setText(Tr("Playback.Query Condition"));
    m_pUi->m_lbSearchSource->setText(Tr("Playback.Query Source:"));
    m_pUi->m_lbSource->setText(Tr("Playback.Query Device"));
    m_pUi->m_lbSearchChn->setText(Tr("Playback.Query Channel:"));
    m_pUi->m_lbSearchTime->setText(Tr("Playback.Query Time:"));
    m_pUi->m_btnSelAll->setText(Tr("Playback.Sel All"));
    m_pUi->m_btnPlayAll->setText(Tr("Playback.Play Selected"));
    m_pUi->m_btnDownLoad->setText(Tr("Playback.Down Selected"));
    m_pUi->m_headerNO->setText(Tr("Playback.No"));
    m_pUi->m_headerFile->setText(Tr("Playback.File"));
    m_pUi->m_headerPlay->setText(Tr("Playback.Play"));
}

void CSearchResultFrame::ShowTip(const char *key)
{
    TipsDlg().ShowMessage(Tr(key), Tr("System.Prompt"), true, 0);
}

QTableWidget *CSearchResultFrame::TableWidget() const
{
    return m_pUi->m_tableWidget;
}

// Finds a row's entry through the index stored in column 0, and gives null for a missing item,
// data that is no number or an index outside m_shown. The pointer is good only until m_shown is
// filled again or cleared, so callers copy what they need before that.
const RECORD_FILE_INFO *CSearchResultFrame::RowEntry(int row) const
{
    QTableWidgetItem *item = m_pUi->m_tableWidget->item(row, 0);
    if (!item)
        return nullptr;
    bool ok = false;
    const int index = item->data(kEntryRole).toInt(&ok);
    return ok && index >= 0 && size_t(index) < m_shown.size() ? &m_shown[size_t(index)] : nullptr;
}

bool CSearchResultFrame::RowChecked(int row) const
{
    QTableWidgetItem *item = m_pUi->m_tableWidget->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

// ---- labels --------------------------------------------------------------------------------

void CSearchResultFrame::SetLabels(long deviceId, int channel, const QString &timeText, int source)
{
    // The texts change only when the store knows the device, while the download button follows the
    // source in either case. Sources 0 and 1 also have their texts remembered for SetSource;
    // another value, such as the -1 from slot_chanelListChange, changes only what is on screen.
    DEVICE_INFO device;
    if (CDataCenter::GetInstance()->CopyDeviceInfo(deviceId, &device)) {
        QString name =
            QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
        if (name.isEmpty())
            name = QString::fromUtf8(device.Adress,
                                     int(qstrnlen(device.Adress, sizeof device.Adress)));
        // A device named Gate with channel 0 gives "Gate:1".
        const QString channelText = QStringLiteral("%1:%2").arg(name).arg(channel + 1);
        m_pUi->m_lbChannel->setText(channelText);
        m_pUi->m_lbTime->setText(timeText);
        if (source == 0) {
            m_devChannelText = channelText;
            m_devTimeText = timeText;
        } else if (source == 1) {
            m_localChannelText = channelText;
            m_localTimeText = timeText;
        }
        // setChecked does not emit clicked, so slot_onSelectAll does not run and the check marks
        // of the rows stay as they are.
        m_pUi->m_btnSelAll->setChecked(false);
    }
    if (source == 0)
        m_pUi->m_btnDownLoad->show();
    else if (source == 1)
        m_pUi->m_btnDownLoad->hide();
}

void CSearchResultFrame::slot_onSearched(long deviceId, int channel, QString timeText, int source)
{
    CORVANE_ASSERT_GUI_THREAD();
    SetLabels(deviceId, channel, timeText, source);
}

void CSearchResultFrame::slot_chanelListChange(long deviceId, int channel, QDateTime start,
                                               QDateTime end, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QString text =
        QStringLiteral("%1-%2").arg(start.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")),
                                    end.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
    SetLabels(deviceId, channel, text, -1);
}

// ---- rows ----------------------------------------------------------------------------------

void CSearchResultFrame::slot_InsertRecords(Zelm_Record_Result_Info result)
{
    CORVANE_ASSERT_GUI_THREAD();
    InsertBatch(result.entries, result.total, result.reserved1, result.reserved2);
}

void CSearchResultFrame::slot_InsertRecords(RecordQueryResult result)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Keeps the count between 0 and the number of entries really carried: a total of 500 with 200
    // entries gives 200, and a negative total or missing entries give 0.
    const int count =
        result.entries ? int(qMin(size_t(qMax(result.total, 0)), result.entries->size())) : 0;
    InsertBatch(count > 0 ? result.entries->data() : nullptr, count, 0, 0);
}

void CSearchResultFrame::InsertBatch(const RECORD_FILE_INFO *entries, int count, int reserved1,
                                     int reserved2)
{
    CORVANE_ASSERT_GUI_THREAD();
    // An empty batch changes nothing, so rows already on screen stay; emptying the table is left
    // to slot_ClearResult.
    if (count < 1 || !entries)
        return;
    // The first entry's flag decides for the whole batch, so a batch must not mix device and local
    // files.
    m_nSource = entries[0].localFlag;
    // The label names where the rows shown come from.
    m_pUi->m_lbSource->setText(m_nSource == 1 ? Tr("Playback.Query Local")
                                              : Tr("Playback.Query Device"));
    std::vector<RECORD_FILE_INFO> batch(entries, entries + count);
    if (m_nSource == 1) {
        // Local rows are kept so that SetSource can show them again without a new query.
        m_localCopy = batch;
        m_localReserved1 = reserved1;
        m_localReserved2 = reserved2;
    }
    FillTable(batch);
}

void CSearchResultFrame::FillTable(const std::vector<RECORD_FILE_INFO> &entries)
{
    QTableWidget *table = m_pUi->m_tableWidget;
    // The table is emptied first and filled anew, so no row is left whose stored index belongs to
    // the previous list.
    table->setRowCount(0);
    m_shown = entries;
    // Again the first entry speaks for all: rows of local files (flag 1) get a cell without
    // download.
    const bool withDownload = !m_shown.empty() && m_shown.front().localFlag != 1;
    for (int i = 0; i < int(m_shown.size()); ++i) {
        const RECORD_FILE_INFO &e = m_shown[size_t(i)];
        table->insertRow(i);
        auto *check = new QTableWidgetItem(QStringLiteral("%1").arg(i + 1));
        check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        // The text is the number counted from 1, the data the index into m_shown: the first row
        // shows 1 and stores 0.
        check->setData(kEntryRole, i);
        table->setItem(i, 0, check);
        // A file from 08:00:00 to 08:15:00 with a fileSize of 2048 reads
        // "08:00:00---08:15:00(2048)".
        table->setItem(i, 1,
                       new QTableWidgetItem(QStringLiteral("%1---%2(%3)")
                                                .arg(TimeOfDay(e.startTime), TimeOfDay(e.endTime))
                                                .arg(e.fileSize)));
        auto *cell = new COpratingCell(i, table, withDownload);
        // The table takes ownership of the cell widget and deletes it when the row is removed.
        table->setCellWidget(i, 2, cell);
        connect(cell, &COpratingCell::play, this, &CSearchResultFrame::slot_btnPlay);
        if (withDownload)
            connect(cell, &COpratingCell::download, this, &CSearchResultFrame::slot_btnDown);
    }
}

void CSearchResultFrame::SetSource(int source)
{
    // InsertBatch sets m_nSource too, so asking for the source of the rows just inserted returns
    // here and leaves them in place.
    if (source == m_nSource)
        return;
    m_nSource = source;
    if (source == 0) {
        m_pUi->m_lbSource->setText(Tr("Playback.Query Device"));
        m_pUi->m_lbChannel->setText(m_devChannelText);
        m_pUi->m_lbTime->setText(m_devTimeText);
        // Device rows are not kept as the local ones are; the table is emptied and the signal
        // below announces the change to the device side.
        m_pUi->m_tableWidget->setRowCount(0);
        m_shown.clear();
        emit sig_ShowDevQueryResult();
    } else if (source == 1) {
        m_pUi->m_lbSource->setText(Tr("Playback.Query Local"));
        m_pUi->m_lbChannel->setText(m_localChannelText);
        m_pUi->m_lbTime->setText(m_localTimeText);
        FillTable(m_localCopy);
    }
}

void CSearchResultFrame::slot_ClearResult()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only the rows on screen go. m_localCopy and the remembered label texts stay, so a later
    // switch to the local source can fill the table again.
    m_pUi->m_tableWidget->setRowCount(0);
    m_shown.clear();
}

// ---- selection -----------------------------------------------------------------------------

void CSearchResultFrame::slot_onSelectAll(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTableWidget *table = m_pUi->m_tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Setting the state from code does not raise cellClicked, so slot_onTableCellClick does
        // not undo it row by row.
        if (QTableWidgetItem *item = table->item(row, 0))
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// In spite of the name, on limits the table to a single checked row. The topmost checked row is
// kept and the others are cleared: with rows 2, 4 and 5 checked, only row 2 remains. Turning it
// off lifts the limit but does not bring the cleared marks back.
void CSearchResultFrame::slot_onMultiChecked(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bMultiChecked = on;
    if (!on)
        return;
    QTableWidget *table = m_pUi->m_tableWidget;
    bool first = true;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (!RowChecked(row))
            continue;
        if (first)
            first = false;
        else
            table->item(row, 0)->setCheckState(Qt::Unchecked);
    }
}

void CSearchResultFrame::slot_onTableCellClick(int row, int column)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (row < 0 || column < 0 || !m_bMultiChecked)
        return;
    QTableWidget *table = m_pUi->m_tableWidget;
    // Only items in column 0 are given a check state. A click on the file text in column 1
    // therefore reads as unchecked and ends below, and column 2 holds a widget with no item, which
    // gives null.
    QTableWidgetItem *clicked = table->item(row, column);
    if (!clicked || clicked->checkState() != Qt::Checked)
        return;
    for (int other = 0; other < table->rowCount(); ++other) {
        if (other == row)
            continue;
        if (QTableWidgetItem *item = table->item(other, 0))
            item->setCheckState(Qt::Unchecked);
    }
}

// ---- play, show, download ------------------------------------------------------------------

void CSearchResultFrame::slot_btnPlay(int row)
{
    CORVANE_ASSERT_GUI_THREAD();
    // For row -1 the first checked row decides for the whole selection. If it is a picture,
    // ShowPictureRow sends a single picture; otherwise PlayRecordRows sends all checked rows,
    // pictures further down included. With nothing checked the flag stays 0 and PlayRecordRows
    // shows the tip.
    int pictureFlag = 0;
    if (row == -1) {
        for (int r = 0; r < m_pUi->m_tableWidget->rowCount(); ++r) {
            if (RowChecked(r)) {
                if (const RECORD_FILE_INFO *e = RowEntry(r))
                    pictureFlag = e->pictureFlag;
                break;
            }
        }
    } else if (const RECORD_FILE_INFO *e = RowEntry(row)) {
        pictureFlag = e->pictureFlag;
    }
    qCDebug(lcGui, "bPic: %d", pictureFlag);
    if (pictureFlag)
        ShowPictureRow(row);
    else
        PlayRecordRows(row);
}

void CSearchResultFrame::slot_PlayAll()
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_btnPlay(-1);
}

void CSearchResultFrame::PlayRecordRows(int row)
{
    Series_Play_Info_t request;
    // Each entry taken overwrites the flag, device and channel, so these describe the last one,
    // while files collects all of them in table order.
    auto take = [&request](const RECORD_FILE_INFO &e) {
        request.localFlag = e.localFlag;
        request.deviceId = e.deviceId;
        request.channel = e.channel;
        request.files.push_back(e);
    };
    if (row == -1) {
        for (int r = 0; r < m_pUi->m_tableWidget->rowCount(); ++r) {
            const RECORD_FILE_INFO *e = RowEntry(r);
            if (RowChecked(r) && e)
                take(*e);
        }
    } else if (const RECORD_FILE_INFO *e = RowEntry(row)) {
        take(*e);
    }
    if (request.files.empty()) {
        ShowTip("Tip.Please select one record!");
        return;
    }
    emit sig_startfilePlayback(request);
    // The window gives way to the playback once the request is out; with nothing to play it
    // returned above and stays open with the tip.
    hide();
}

// Sends exactly one entry, under a new session id and with noQueue and pictureFlag set. Unlike
// PlayRecordRows it leaves the window open.
void CSearchResultFrame::ShowPictureRow(int row)
{
    Series_Play_Info_t request;
    request.sessionId = CGlobalContext::GetInstance()->NewId();
    request.noQueue = 1;
    request.pictureFlag = 1;
    const RECORD_FILE_INFO *entry = nullptr;
    if (row == -1) {
        // Ends at the first checked row that has an entry; a checked row without one is passed
        // over.
        for (int r = 0; r < m_pUi->m_tableWidget->rowCount() && !entry; ++r) {
            if (RowChecked(r))
                entry = RowEntry(r);
        }
    } else {
        entry = RowEntry(row);
    }
    if (!entry) {
        ShowTip("Tip.Please select one record!");
        return;
    }
    request.localFlag = entry->localFlag;
    request.deviceId = entry->deviceId;
    request.channel = entry->channel;
    request.files.push_back(*entry);
    emit sig_startfilePlayback(request);
}

void CSearchResultFrame::slot_btnDown(int row)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The rows are gathered first, so one loop serves both cases. A row given by its own button is
    // taken whether or not it is checked.
    QList<int> rows;
    if (row == -1) {
        for (int r = 0; r < m_pUi->m_tableWidget->rowCount(); ++r) {
            if (RowChecked(r))
                rows << r;
        }
    } else {
        rows << row;
    }
    // Null when the parent is not the playback window; no task is handed over then.
    auto *window = qobject_cast<CPlayBackDlg *>(parentWidget());
    int made = 0;
    for (int r : rows) {
        const RECORD_FILE_INFO *e = RowEntry(r);
        if (!e)
            continue;
        // One task for each file, so three checked rows make three tasks.
        auto task = std::make_unique<DOWNLOAD_TASK>();
        task->byFile = true;
        task->files.push_back(*e);
        task->deviceId = e->deviceId;
        task->channel = e->channel;
        task->kind = DOWNLOAD_TASK::KIND_BY_FILE;
        ++made;
        // Ownership passes only when AddDownloadTask returns true. In any other case the
        // unique_ptr still holds the task and frees it at the end of this turn of the loop.
        if (window && window->AddDownloadTask(task.get()))
            task.release();
    }
    ShowTip(made > 0 ? "Tip.Insert to the download list!" : "Tip.Please select one record!");
}

void CSearchResultFrame::slot_DownAll()
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_btnDown(-1);
}

// ---- header --------------------------------------------------------------------------------

void CSearchResultFrame::resizeHeader(int, int)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The position and index carried by the signal are not used, as the columns need all the
    // widths. The list is a local variable because the other overload takes it by non-const
    // reference.
    QList<int> sizes = m_pUi->m_splitter->sizes();
    resizeHeader(sizes, true);
}

void CSearchResultFrame::resizeHeader(QList<int> &sizes, bool fit)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The three columns are read by index below, so a shorter list must not get past this point.
    if (sizes.size() < 3)
        return;
    QTableWidget *table = m_pUi->m_tableWidget;
    table->setColumnWidth(0, sizes[0]);
    // sizes() leaves out the splitter's handles, which are 1 pixel wide, hence the extra pixel.
    table->setColumnWidth(1, sizes[1] + 1);
    table->setColumnWidth(2, sizes[2]);
    // The body gets the larger of the first two columns plus 92 and the scroll area's width less
    // 3. With columns of 50 and 300, an area of 400 gives max(442, 397) = 442, which is wider than
    // the area and scrolls sideways; an area of 600 gives 597, which fits.
    if (fit)
        m_pUi->bottom->setFixedWidth(
            qMax(sizes[0] + sizes[1] + 92, m_pUi->scrollArea->width() - 3));
}
