#pragma once
// The preset/tour dialog of the PTZ settings for devices of the preset/tour factory: line-scan
// limits and pattern recording, a preset table with add and delete, and the cruises built from
// those presets, in an accordion of two sections. Requests go through the configuration
// handle; replies come back through the PTZ panel. GUI thread, except HandlePtzReply (any
// thread).
#include "app/ModelMessage.h"
#include "app/messages/ConfigureMessages.h"
#include "widgets/TitleDialog.h"

class CConfigureHandle;
struct PTZ_PRESET_POINT;

namespace Ui {
class PtzFunctionSetWidget;
}

class CPtzFunctionSetWidget : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CPtzFunctionSetWidget(QWidget *parent = nullptr);
    // The configuration handle the set-up requests go through (none: nothing is sent).
    void SetConfigure(CConfigureHandle *configure) { m_configure = configure; }
    ~CPtzFunctionSetWidget() override;

    // Binds the dialog to a window's channel before it is shown; reads what the caches lack.
    int Init(int window, int device, int channel);
    int HandlePtzReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);

    Ui::PtzFunctionSetWidget *Form() const { return m_pUi; }

signals:
    void sig_btnClicked(int code, int value);

public slots:
    void slot_OnbtnSetLeft();
    void slot_OnBtnSetRight();
    void slot_OnBtnStartSet();
    void slot_OnBtnStopSet();
    void slot_OnBtnAddpoint();
    void slot_OnBtnDelpoint();
    void slot_OnBtnAddTracepoint();
    void slot_OnBtnDelTracepoint();
    void slot_OnBtnClearTrace();
    void slot_OnTraceValueChanged(int trace);
    void slot_OnTablePointListSel(int row, int column);
    void slot_OnBtnPreset();
    void slot_OnBtnTour();

private:
    CConfigureHandle *m_configure = nullptr;
    void InitTexts();
    void HandlePtzReplyHere(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void LoadPresetTable();
    void SetPresetRow(const PTZ_PRESET_POINT &point);
    void RemovePreset(int preset);
    void LoadTraceTable(int trace);
    void AddTraceRow(const PTZ_PRESET_POINT &point);
    void RemoveTraceRows(int preset);
    void PostPresetRequest(int command);
    PtzSetupTarget Target() const;

    Ui::PtzFunctionSetWidget *m_pUi = nullptr;
    int m_nWindow = -1;
    int m_nDevice = 0;
    int m_nChannel = 0;
};
