#pragma once
// The PTZ settings dialog for devices of every factory but the preset/tour one: line-scan
// limits, pattern recording, adding and deleting presets, and the points of a cruise (shown as
// a table only for the factories that report their cruise points). Requests go through the
// configuration handle; replies come back through the PTZ panel.
// GUI thread, except HandlePtzReply (any thread).
#include "app/ModelMessage.h"
#include "app/messages/ConfigureMessages.h"
#include "widgets/TitleDialog.h"

#include "ui_PtzFuncSetWidgetEx.h"

class CConfigureHandle;
struct PTZ_PRESET_POINT;

class CPtzFuncSetWidgetEx : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CPtzFuncSetWidgetEx(QWidget *parent = nullptr);
    // The configuration handle the set-up requests go through (none: nothing is sent).
    void SetConfigure(CConfigureHandle *configure) { m_configure = configure; }

    // Binds the dialog to a window's channel before it is shown; reads what the caches lack.
    int Init(int window, int device, int channel);
    int HandlePtzReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);

    int SelectedPointIndex() const { return m_nSelectedPoint; }
    Ui::PtzFuncSetWidgetEx &Form() { return m_ui; }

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
    void slot_OnListSelected(int row, int column);
    void slot_OnTraceValueChanged(int trace);

private:
    CConfigureHandle *m_configure = nullptr;
    void InitTexts();
    void HandlePtzReplyHere(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    void LoadTraceTable(int trace);
    void AddTraceRow(const PTZ_PRESET_POINT &point);
    void RemoveTraceRow(int preset, int index);
    void PostPresetRequest(int command);
    PtzSetupTarget Target() const;

    Ui::PtzFuncSetWidgetEx m_ui;
    QWidget *m_pContent = nullptr;
    int m_nWindow = -1;
    int m_nDevice = 0;
    int m_nChannel = 0;
    int m_nFac = 0;
    int m_nSelectedPoint = 0;
};
