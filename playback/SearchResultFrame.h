#pragma once
// The search result dialog of the playback window: one row per recording or picture that a
// device search or a local search found, with a check box, the span and size, and play (and,
// for device results, download) links. It plays the checked rows, shows a picture and queues
// downloads in the playback window's download list. The labels of both sources and a copy of
// the last local result survive a switch between device and local results.
//
// The rows refer to the dialog's own copy of the shown batch, never to the batch it was told
// about: a device batch is dropped from the playback registry by the next search, and a local
// batch belongs to the local search page.
//
// Threads: GUI thread only (batches from other threads arrive through queued connections).
#include "OvrelSDKRecord.h"
#include "app/PlaybackRegistry.h"
#include "app/SeriesPlayInfo.h"
#include "widgets/TitleDialog.h"

#include <QDateTime>
#include <QList>

#include <vector>

namespace Ui {
class CSearchResultFrame;
}
class QTableWidget;

class CSearchResultFrame : public CTitleDialog
{
    Q_OBJECT

public:
    // Item data role of column 0: the index of the row's entry in the shown batch.
    static constexpr int kEntryRole = 5;

    explicit CSearchResultFrame(QWidget *parent = nullptr);
    ~CSearchResultFrame() override;

    // 0 device results, 1 local results.
    void SetSource(int source);
    int Source() const { return m_nSource; }
    QTableWidget *TableWidget() const;
    // The entry of a row, null when the row has none.
    const RECORD_FILE_INFO *RowEntry(int row) const;

signals:
    void sig_startfilePlayback(Series_Play_Info_t request);
    void sig_ShowDevQueryResult();

public slots:
    void slot_onSearched(long deviceId, int channel, QString timeText, int source);
    void slot_onSelectAll(bool on);
    void slot_onTableCellClick(int row, int column);
    void slot_onMultiChecked(bool on);
    void slot_InsertRecords(Zelm_Record_Result_Info result);
    // The playback window's device batches, whose entries are shared.
    void slot_InsertRecords(RecordQueryResult result);
    void slot_chanelListChange(long deviceId, int channel, QDateTime start, QDateTime end,
                               int queryId);
    void slot_btnPlay(int row);
    void slot_btnDown(int row);
    void slot_PlayAll();
    void slot_DownAll();
    void slot_ClearResult();
    void resizeHeader(int position, int index);
    void resizeHeader(QList<int> &sizes, bool fit = false);

private:
    void TranslateTexts();
    void SetLabels(long deviceId, int channel, const QString &timeText, int source);
    void InsertBatch(const RECORD_FILE_INFO *entries, int count, int reserved1, int reserved2);
    void FillTable(const std::vector<RECORD_FILE_INFO> &entries);
    void PlayRecordRows(int row);
    void ShowPictureRow(int row);
    bool RowChecked(int row) const;
    static void ShowTip(const char *key);

    Ui::CSearchResultFrame *m_pUi;
    QWidget *m_pContent = nullptr;
    bool m_bMultiChecked = false;
    int m_nSource = 0;
    QString m_localChannelText;
    QString m_devChannelText;
    QString m_localTimeText;
    QString m_devTimeText;
    // The last local batch: its entries and its last two fields.
    std::vector<RECORD_FILE_INFO> m_localCopy;
    int m_localReserved1 = 0;
    int m_localReserved2 = 0;
    // The entries of the rows now shown.
    std::vector<RECORD_FILE_INFO> m_shown;
};
