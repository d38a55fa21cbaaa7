#pragma once
// The TV wall's entry in the business page's tool box: two buttons that switch the TV wall page
// between wall configuration and tour configuration, and the device tree to drag from
// (decoders onto monitors in the first mode, encoder channels into the tour list in the second).
//
// Threads: GUI thread only.
#include <QMetaType>
#include <QWidget>

class CMyDeviceListModeModel;

namespace Ui {
class CTVWallOption;
}

// The TV wall page's two modes.
enum EDITMODE { EDITMODE_WALL = 0, EDITMODE_TOUR = 1 };
Q_DECLARE_METATYPE(EDITMODE)

class CConfigureHandle;
class CDeviceDirectory;

class CTVWallOption : public QWidget
{
    Q_OBJECT

public:
    // devices: the directory whose device changes the lists follow (none: they follow none);
    // configure: the handle whose channel-name changes they follow (none: they follow none).
    explicit CTVWallOption(QWidget *parent = nullptr, CDeviceDirectory *devices = nullptr,
                           CConfigureHandle *configure = nullptr);
    ~CTVWallOption() override;

    Ui::CTVWallOption *Form() const { return m_pUi; }

signals:
    void editModeChanged(EDITMODE mode);

public slots:
    void on_m_TVWallEditModeBtn_clicked();
    void on_m_MonitorPlanModeBtn_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::CTVWallOption *m_pUi;
    CMyDeviceListModeModel *m_pDecoderModel;
    CMyDeviceListModeModel *m_pChannelModel;
};
