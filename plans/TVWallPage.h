#pragma once
// The TV wall page of the business page: the wall canvas in the centre, a right-hand panel for
// the decoder output channel that has the focus (enable, decode policy, audio/video decoding,
// link mode, item number, stay time and the tour list of its sources), a second panel that
// edits one source, and Save/Cancel below the wall. It passes the operator's choice of one or
// four screens per monitor to the decoder and saves the wall to TVWall.xml.
//
// The decoder's digital channel tour is kept in one record shared by every decoder the page
// shows (entry n for output channel n). The configuration model gets a second record of the
// page, lent for one request at a time: requests wait in a queue until the previous reply has
// come, so the model never touches memory the GUI thread uses.
//
// Threads: GUI thread only; the configuration handle's signals arrive queued.
#include "plans/TVWallOption.h"

#include "OvrelSDK.h"

#include <QModelIndex>
#include <QQueue>
#include <QString>
#include <QWidget>

#include <memory>

class CConfigureHandle;
class CTVWall;
class QTreeWidgetItem;
struct Tree_Item_Node;

namespace Ui {
class CTVWallPage;
}

class CTVWallPage : public QWidget
{
    Q_OBJECT

public:
    // The decoders are asked and set through the configuration controller given.
    explicit CTVWallPage(CConfigureHandle *configure, QWidget *parent = nullptr);
    ~CTVWallPage() override;

    Ui::CTVWallPage *Form() const { return m_pUi; }
    CTVWall *Wall() const;
    // The page's tour record and the record lent to the configuration model.
    DIGI_CH_TOUR_CONFIG *TourRecord() { return m_pTour.get(); }
    const DIGI_CH_TOUR_CONFIG *LentRecord() const { return m_pLent.get(); }
    int FocusedDecoder() const { return m_nFocusDecoder; }
    int FocusedChannel() const { return m_nFocusChannel; }
    int SelectedItem() const { return m_nSelectedItem; }
    // A tour read or write is at the decoder or waits for one that is.
    bool RequestsPending() const { return m_bRequestOut || !m_requests.isEmpty(); }

signals:
    void updateDecorderSetting();

public slots:
    void changeEditMode(EDITMODE mode);
    void changeFocusedChannel(int decoder, int channel);
    void screenNumChanged(ulong decoder, int screens);
    void refreshDecodeScreenDiv(ulong decoder);
    void onLinkModeChanged(int mode);
    void on_m_applyBtn_clicked();
    void onRomoteChannelModeUI(const QModelIndex &index);
    void onRomoteDeviceSelected(int position);
    void on_m_determineBtn_clicked();
    void on_m_remoteCancelBtn_clicked();
    void on_m_saveBtn_clicked();
    void on_m_cancelBtn_clicked();
    void on_m_tourCancelBtn_clicked();
    void updateDecordercfg();
    void updateDigiChTour(bool ok);
    void deviceLogined(long device);
    void digiChTourCfgSeted(bool ok);
    void onDropEvent(Tree_Item_Node *node);
    void OnTreeItemClicked(QTreeWidgetItem *item, int column);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TourRequest
    {
        bool write;
        long device;
        int channel;
    };

    // What the remote channel panel shows, as the widgets give it back: OK stores a field only
    // when it differs from what opening the panel showed.
    struct RemotePanel
    {
        int type = -1;
        QString name, address, port, channel;
        int stream = -1;
        int protocol = -1;
        bool presetOn = false;
        QString preset, user;
        QString password; // never shown: empty keeps the stored one
    };

    void SetTexts();
    void FillLists();
    void ClearChannelPanel();
    void ShowChannelEntry();
    void ShowTourRows();
    void ShowWallLabels();
    void ClearRemotePanel();
    RemotePanel RemotePanelValues() const;
    // Why the decoder could not take what the panels hold: a text for the operator, or empty.
    QString UnfitRemotePanelText(const RemotePanel &now) const;
    QString UnfitEntryText(const DIGI_CH_TOUR_CHANNEL &e, int shownIndex) const;
    void QueueRequest(bool write, long device, int channel);
    void SendNextRequest();
    DIGI_CH_TOUR_CHANNEL &FocusedEntry();
    QString UserLayoutPath() const;

    CConfigureHandle *m_configure;
    Ui::CTVWallPage *m_pUi;
    std::unique_ptr<DIGI_CH_TOUR_CONFIG> m_pTour;
    // Shared with the configuration controller while a request is out: a reply that comes after
    // this page has gone still writes into a live record.
    std::shared_ptr<DIGI_CH_TOUR_CONFIG> m_pLent;
    // Each entry as the decoder last reported it, and which decoder that was (-1: none yet):
    // what the tour panel's Cancel puts back.
    std::unique_ptr<DIGI_CH_TOUR_CONFIG> m_pStored;
    long m_storedDecoder[32];
    QQueue<TourRequest> m_requests; // the head is at the model while m_bRequestOut
    bool m_bRequestOut = false;
    int m_nFocusDecoder = -1;
    int m_nFocusChannel = 0;
    int m_nSelectedItem = -1;
    RemotePanel m_shown;       // the remote channel panel as it was opened
    int m_nRemoteChannels = 0; // entries of its channel list (0: not a device of the store)
};
