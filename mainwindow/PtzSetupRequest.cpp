/*
 * Answers small questions for the PTZ panel and its dialogs and gives their point tables one look.
 * Window questions are answered from a snapshot of the play window's state, device questions from
 * the data store's record. The functions keep no state of their own, so calls need no order.
 */
#include "mainwindow/PtzSetupRequest.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "store/DataCenter.h"
#include "store/StoreTables.h"

#include <QHeaderView>
#include <QTableWidget>

#include <cstring>

// Fails both when the window has no snapshot and when it plays something other than live video.
// *out is written only on success, and it may be null when the caller needs just the yes or no.
bool GetLiveWindowChannel(int window, PtzWindowChannel *out)
{
    PlayWndState info;
    if (!CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window,
                                                                &info) ||
        info.m_nPlayMode != PlayWndState::PLAY_LIVE)
        return false;
    if (out) {
        out->device = info.m_nDeviceId;
        out->channel = info.m_nChannel;
    }
    return true;
}

bool IsLiveWindow(int window)
{
    return GetLiveWindowChannel(window, nullptr);
}

int GetDeviceFactory(long device)
{
    CDataCenter *store = CDataCenter::GetInstance();
    const CDeviceRef info = store->GetDevice(device);
    return info ? info->DevFac : -1;
}

std::string PtzChannelKey(int device, int channel)
{
    return MakeChannelKey(device, channel);
}

PtzSetupTarget MakePtzSetupTarget(int window, int device, int channel)
{
    PtzSetupTarget target;
    target.deviceId = device;
    target.channel = channel;
    target.window = window;
    return target;
}

QByteArray PtzPresetName(const QString &text)
{
    QByteArray name = text.toUtf8();
    // The limit counts bytes, not characters, so a short name with accented letters can still
    // exceed it.
    if (name.size() <= kPtzPresetNameBytes)
        return name;
    // The name has at least 32 bytes here, so reading index 31 is within bounds. With 30 ASCII
    // letters and one two-byte letter, byte 31 is a continuation byte; end moves to 30 and the
    // two-byte letter is dropped whole.
    int end = kPtzPresetNameBytes;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(name.at(end)) & 0xC0) == 0x80)
        --end;
    name.truncate(end);
    return name;
}

QString PtzPointTableStyle()
{
    return QStringLiteral(
        "QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"
        "QTableWidget::item{color: rgb(30,30,30);}"
        "QTableWidget::item:hover{background: rgb(200,214,232);}");
}

void SetupPtzPointTable(QTableWidget *table, const QStringList &titles, const QList<int> &widths)
{
    table->setColumnCount(titles.size());
    table->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < widths.size(); ++i)
        table->setColumnWidth(i, widths.at(i));
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    // The dialog is narrower than the columns' widths: they share its width, so no title is cut.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setStyleSheet(PtzPointTableStyle());
}

QString PtzCellText(const QTableWidget *table, int row, int column, bool *exists)
{
    const QTableWidgetItem *cell = table->item(row, column);
    // Written for a missing cell too, so a caller can tell it from a cell whose text is empty.
    if (exists)
        *exists = cell != nullptr;
    return cell ? cell->text() : QString();
}
