#pragma once
// The PTZ control panel of the live view's side panel: direction pad, zoom/aperture/focus
// buttons, speed, preset and cruise selection and the function toggles, all acting on the
// channel of the active live window through the live-view handle. It keeps its toggles in step
// with the channel's PTZ state and shows preset names from the store's preset cache.
// GUI thread, except HandlePtzReply (any thread).
#include "app/ModelMessage.h"
#include "store/StoreTables.h"

#include <QFrame>

class CConfigureHandle;
class CMySlider;
class CPTZButtons;
class CPtzFuncSetWidgetEx;
class CPtzFunctionSetWidget;
class CPushButton;
class CRealPlayHandle;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
struct PTZ_PRESET_POINT;

class PTZContralWidget : public QFrame
{
    Q_OBJECT

public:
    explicit PTZContralWidget(QWidget *parent = nullptr);
    // The configuration handle the set-up requests of the panel and its dialogs go through
    // (none: nothing is sent); set by the side panel.
    void SetConfigure(CConfigureHandle *configure);
    // The live-view controller the pad's commands go through; set by the side panel.
    void SetLiveView(CRealPlayHandle *liveView) { m_liveView = liveView; }

    // Another live window became active: enables the controls for its channel and sets the
    // toggles from the channel's PTZ state.
    void OnActiveWndChanged(int window);
    // Replies of the PTZ requests; may be called on the main window's message thread: the
    // widget work is done on the GUI thread.
    void HandlePtzReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);

    void EnableControls(bool enable, int fac);
    void LoadPresetNames(int window, bool request);
    void SetPresetItemText(const PTZ_PRESET_POINT &point);
    void GetSpeed(int *speed) const;
    void GetPresetNo(int *preset) const;
    void GetCruiseNo(int *cruise) const;

    // For the side panel's look-ups and tests.
    CPTZButtons *Pad() const { return m_pPad; }
    CPtzFunctionSetWidget *PresetTourDialog() const { return m_pFunctionSet; }
    CPtzFuncSetWidgetEx *ExDialog() const { return m_pFuncSetEx; }

public slots:
    void slot_btnClicked(int code, int value);
    void slot_btnConfig();
    void slot_SpeedValueChange(int value);
    void slot_PointValueChange(int index);
    void slot_CruiseValueChange(int index);

private:
    CConfigureHandle *m_configure = nullptr;
    CRealPlayHandle *m_liveView = nullptr;
    // The light and the wiper of the active window's channel as last switched (or as its PTZ
    // state gave them when the window became active).
    bool m_bLightOn = false;
    bool m_bWiperOn = false;
    void InitUi();
    void InitTexts();
    void InitCommands();
    void HandlePtzReplyHere(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
    // The reply to a light or wiper switch: kept when done, otherwise the toggle goes back.
    void FollowSwitchReply(int device, int channel, int code, int value, bool done);
    void ResetPresetTexts();
    void CheckFunctionMode(int mode);
    CPushButton *NewLensButton(bool plus);
    CPushButton *NewToggle();
    QLabel *NewLabel(int width);

public:
    CPtzFunctionSetWidget *m_pFunctionSet = nullptr;
    CPtzFuncSetWidgetEx *m_pFuncSetEx = nullptr;
    QVBoxLayout *m_pMainLayout = nullptr;
    QHBoxLayout *m_pUpperLayout = nullptr;
    CPTZButtons *m_pPad = nullptr;
    QGridLayout *m_pLensLayout = nullptr;
    QLabel *m_pZoomIcon = nullptr;
    QLabel *m_pApertureIcon = nullptr;
    QLabel *m_pFocusIcon = nullptr;
    CPushButton *m_pZoomPlus = nullptr;
    CPushButton *m_pZoomMinus = nullptr;
    CPushButton *m_pApertureMinus = nullptr;
    CPushButton *m_pAperturePlus = nullptr;
    CPushButton *m_pFocusMinus = nullptr;
    CPushButton *m_pFocusPlus = nullptr;
    QLabel *m_pSpeedLabel = nullptr;
    QLabel *m_pSpeedValue = nullptr;
    CMySlider *m_pSpeedSlider = nullptr;
    QLabel *m_pPresetLabel = nullptr;
    QComboBox *m_pPresetCombo = nullptr;
    CPushButton *m_pGotoPreset = nullptr;
    QWidget *m_pFunctionArea = nullptr;
    QGridLayout *m_pFunctionLayout = nullptr;
    QLabel *m_pCruiseLabel = nullptr;
    QComboBox *m_pCruiseCombo = nullptr;
    CPushButton *m_pCruiseToggle = nullptr;
    CPushButton *m_pConfigButton = nullptr;
    QLabel *m_pScanLabel = nullptr;
    CPushButton *m_pScanToggle = nullptr;
    QLabel *m_pPatternLabel = nullptr;
    CPushButton *m_pPatternToggle = nullptr;
    QLabel *m_pLightLabel = nullptr;
    CPushButton *m_pLightToggle = nullptr;
    QLabel *m_pWiperLabel = nullptr;
    CPushButton *m_pWiperToggle = nullptr;
};
