#pragma once
// The picture-colour page of the live view's tools tabs: brightness, hue, contrast and
// saturation of the active live window, each a slider (1..128) with its value. Moving a slider
// sends all four values to the device of the active window through the live-view handle; the
// values the device reports come back through slot_SetColorPose (the tools tabs connect their
// sig_setColor to it) and only move the sliders. GUI thread only.
#include <QWidget>

class CMySlider;
class CRealPlayHandle;
class QLabel;

class CColorControlWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinValue = 1;
    static constexpr int kMaxValue = 128;
    static constexpr int kDefaultValue = 64;

    // The colours are asked and set through the live-view controller given.
    explicit CColorControlWidget(CRealPlayHandle *liveView, QWidget *parent = nullptr);

    // Asks the device of a live window for its colours (they arrive later through
    // slot_SetColorPose); any other window shows the default on every slider.
    void OnActiveWndChanged(int window);

    // For tests and the gallery.
    CMySlider *BrightnessSlider() const { return m_pBrightness; }
    CMySlider *HueSlider() const { return m_pHue; }
    CMySlider *ContrastSlider() const { return m_pContrast; }
    CMySlider *SaturationSlider() const { return m_pSaturation; }
    QLabel *BrightnessValue() const { return m_pBrightnessValue; }
    QLabel *HueValue() const { return m_pHueValue; }
    QLabel *ContrastValue() const { return m_pContrastValue; }
    QLabel *SaturationValue() const { return m_pSaturationValue; }

public slots:
    void slot_ColorChanged(int value);
    void slot_HueChanged(int value);
    void slot_ContrastChanged(int value);
    void slot_SaturationChanged(int value);
    // Shows the colours a device reported. Nothing is sent back: the values came from the
    // device, and echoing them would only repeat (or, racing a user's move, undo) its state.
    void slot_SetColorPose(int brightness, int contrast, int saturation, int hue);

private:
    void SendColor(int brightness, int contrast, int saturation, int hue);

    QLabel *m_pBrightnessName = nullptr;
    QLabel *m_pHueName = nullptr;
    QLabel *m_pContrastName = nullptr;
    QLabel *m_pSaturationName = nullptr;
    CMySlider *m_pBrightness = nullptr;
    CMySlider *m_pHue = nullptr;
    CMySlider *m_pContrast = nullptr;
    CMySlider *m_pSaturation = nullptr;
    QLabel *m_pBrightnessValue = nullptr;
    QLabel *m_pHueValue = nullptr;
    QLabel *m_pContrastValue = nullptr;
    QLabel *m_pSaturationValue = nullptr;
    CRealPlayHandle *m_liveView = nullptr;
};
