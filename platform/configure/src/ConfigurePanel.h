#pragma once
// The widget of the remote-configuration panel: four tabs (device summary, network, channel
// names, device time) filled through the host's get callback and written through its set
// callback. Each callback call may block (the host waits for the device) while timers and
// painting go on. GUI thread only.
#include "Configure.h"

#include <QHash>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class CConfigurePanel : public QWidget
{
    Q_OBJECT

public:
    explicit CConfigurePanel(QWidget *host);

    void SetLanguageFile(const QString &file);
    void SetCallbacks(CONFIGURE_GET_CALLBACK get, CONFIGURE_SET_CALLBACK set, void *user);
    void Refresh();
    void Place(const QRect &area, bool show);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void slot_SaveNetwork();
    void slot_SyncTime();

private:
    QString Translate(const QString &key) const;
    void RetranslateUi();
    int Get(int command, int channel, void *out);
    int Set(int command, int channel, void *in);
    void ShowStatus(const QString &key, bool error);
    void ClearStatus();
    bool ReadSummary();
    bool ReadNetwork();
    bool ReadChannelNames();
    bool ReadTime();
    void ClearFields();

    CONFIGURE_GET_CALLBACK m_get = nullptr;
    CONFIGURE_SET_CALLBACK m_set = nullptr;
    void *m_user = nullptr;
    QHash<QString, QString> m_texts;
    std::vector<unsigned char> m_network; // the last network record read (kept for a write)
    int m_nChannels = 0;

    QTabWidget *m_tabs;
    QList<QLabel *> m_captions; // labels whose texts come from the language file, by key
    QLabel *m_valChannels;
    QLabel *m_valAlarmIn;
    QLabel *m_valAlarmOut;
    QLabel *m_valDigital;
    QLineEdit *m_edIp;
    QLineEdit *m_edMask;
    QLineEdit *m_edGateway;
    QLineEdit *m_edPort;
    QPushButton *m_btnSaveNet;
    QTableWidget *m_tableChannels;
    QLabel *m_valTime;
    QPushButton *m_btnSyncTime;
    QPushButton *m_btnRefresh;
    QLabel *m_lbStatus;
};
