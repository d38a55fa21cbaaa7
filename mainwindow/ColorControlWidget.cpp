/*
 * Shows four sliders with their numbers for the picture colour of a live-view window and links
 * them to the live-view handle in both directions. A slider that reports a change updates its
 * number and, through its slot, hands all four values together to SendColor, which passes them to
 * the handle. The other way, OnActiveWndChanged asks the handle for the colour of a live window or
 * falls back to the defaults, and slot_SetColorPose puts values into the sliders without sending
 * them out again. The slots and both entry points belong to the GUI thread.
 */
#include "mainwindow/ColorControlWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWindows.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "widgets/MySlider.h"

#include <QGridLayout>
#include <QLabel>

namespace {
CMySlider *MakeSlider(QWidget *parent)
{
    CMySlider *slider = new CMySlider(parent);
    slider->SetRange(CColorControlWidget::kMinValue, CColorControlWidget::kMaxValue);
    slider->setValue(CColorControlWidget::kDefaultValue);
    return slider;
}

QLabel *MakeValueLabel(QWidget *parent)
{
    QLabel *label = new QLabel(parent);
    // Must match the start value in MakeSlider: nothing is connected yet that would copy the
    // slider's number here.
    label->setNum(CColorControlWidget::kDefaultValue);
    // Room for "128", so the slider does not move as the number grows.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("888")));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}
} // namespace

// The live-view handle is kept as a plain pointer and used later without a null check, so it must
// stay valid for as long as the sliders can report changes.
CColorControlWidget::CColorControlWidget(CRealPlayHandle *liveView, QWidget *parent)
    : QWidget(parent), m_liveView(liveView)
{
    CORVANE_ASSERT_GUI_THREAD();
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pBrightnessName = new QLabel(language->Translate(QStringLiteral("Brightness:")), this);
    m_pHueName = new QLabel(language->Translate(QStringLiteral("hue:")), this);
    m_pContrastName = new QLabel(language->Translate(QStringLiteral("contrast:")), this);
    m_pSaturationName = new QLabel(language->Translate(QStringLiteral("saturation:")), this);
    m_pBrightness = MakeSlider(this);
    m_pHue = MakeSlider(this);
    m_pContrast = MakeSlider(this);
    m_pSaturation = MakeSlider(this);
    m_pBrightnessValue = MakeValueLabel(this);
    m_pHueValue = MakeValueLabel(this);
    m_pContrastValue = MakeValueLabel(this);
    m_pSaturationValue = MakeValueLabel(this);

    struct Row
    {
        QLabel *name;
        CMySlider *slider;
        QLabel *value;
    };
    // The order here is the order on screen, top to bottom. It differs from the argument order of
    // SendColor and slot_SetColorPose, where hue comes last.
    const Row rows[] = {{m_pBrightnessName, m_pBrightness, m_pBrightnessValue},
                        {m_pHueName, m_pHue, m_pHueValue},
                        {m_pContrastName, m_pContrast, m_pContrastValue},
                        {m_pSaturationName, m_pSaturation, m_pSaturationValue}};

    QGridLayout *grid = new QGridLayout(this);
    const int oem = CGlobalContext::GetInstance()->GetOemType();
    if (oem == CGlobalContext::OEM_POMREL) {
        // Two rows per value: the name, then the slider with its number.
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(2);
        grid->setAlignment(Qt::AlignCenter);
        int line = 0;
        for (const Row &row : rows) {
            grid->addWidget(row.name, line++, 0, 1, 2);
            grid->addWidget(row.slider, line, 0);
            grid->addWidget(row.value, line++, 1);
        }
    } else {
        grid->setHorizontalSpacing(2);
        int line = 0;
        for (const Row &row : rows) {
            grid->addWidget(row.name, line, 0);
            grid->addWidget(row.slider, line, 1);
            grid->addWidget(row.value, line++, 2);
        }
        // A style without a selector also reaches the child widgets, so the names and numbers turn
        // white too.
        if (oem == CGlobalContext::OEM_VANDEL)
            setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    }

    for (const Row &row : rows) {
        // The lambda copies the label pointer because the rows array ends with the constructor.
        // With the label as context object, the connection ends when the label is destroyed.
        QLabel *value = row.value;
        connect(row.slider, &CMySlider::valueChanged, value,
                [value](int number) { value->setNum(number); });
    }
    connect(m_pBrightness, &CMySlider::valueChanged, this, &CColorControlWidget::slot_ColorChanged);
    connect(m_pHue, &CMySlider::valueChanged, this, &CColorControlWidget::slot_HueChanged);
    connect(m_pContrast, &CMySlider::valueChanged, this,
            &CColorControlWidget::slot_ContrastChanged);
    connect(m_pSaturation, &CMySlider::valueChanged, this,
            &CColorControlWidget::slot_SaturationChanged);
}

void CColorControlWidget::OnActiveWndChanged(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The colour request goes out for the window as it is while the decision is made.
    bool live = false;
    // The callback writes to a local by reference, and the test below relies on it having run by
    // the time Update returns.
    const bool known = CGlobalContext::GetInstance()->PlayWindows()->Update(
        CPlayWindows::LIVE, window, [this, &live](CPlayWndInfo &info) {
            live = info.m_nPlayMode == CPlayWndInfo::PLAY_LIVE;
            if (live)
                m_liveView->GetVideoColor(&info);
        });
    // An unknown window leaves the sliders as they stand; a known one that is not live gets the
    // defaults.
    if (!known || live)
        return;
    slot_SetColorPose(kDefaultValue, kDefaultValue, kDefaultValue, kDefaultValue);
}

// Handles brightness. The new value comes from the signal and the other three from their sliders:
// brightness moved to 80 with contrast 50, saturation 60 and hue 70 sends 80, 50, 60, 70.
void CColorControlWidget::slot_ColorChanged(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    SendColor(value, m_pContrast->Value(), m_pSaturation->Value(), m_pHue->Value());
}

void CColorControlWidget::slot_HueChanged(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    SendColor(m_pBrightness->Value(), m_pContrast->Value(), m_pSaturation->Value(), value);
}

void CColorControlWidget::slot_ContrastChanged(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    SendColor(m_pBrightness->Value(), value, m_pSaturation->Value(), m_pHue->Value());
}

void CColorControlWidget::slot_SaturationChanged(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    SendColor(m_pBrightness->Value(), m_pContrast->Value(), value, m_pHue->Value());
}

void CColorControlWidget::slot_SetColorPose(int brightness, int contrast, int saturation, int hue)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The sliders' setValue reports nothing, so no colour goes back to the device; the
    // numbers beside them are set here for the same reason.
    const struct
    {
        CMySlider *slider;
        QLabel *label;
        int value;
    } values[] = {{m_pBrightness, m_pBrightnessValue, brightness},
                  {m_pContrast, m_pContrastValue, contrast},
                  {m_pSaturation, m_pSaturationValue, saturation},
                  {m_pHue, m_pHueValue, hue}};
    for (const auto &v : values) {
        v.slider->setValue(v.value);
        // Reads the value back from the slider, so the number shows what the slider holds even
        // where that differs from the value passed in.
        v.label->setNum(v.slider->Value());
    }
}

void CColorControlWidget::SendColor(int brightness, int contrast, int saturation, int hue)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The handle sends it for the active window, and only while that window has a stream.
    m_liveView->SetVideoColor(brightness, contrast, saturation, hue);
}
