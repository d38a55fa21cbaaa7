/*
 * Joins a slider with two step buttons and forwards chosen changes as one signal. The slider's own
 * valueChanged is left unconnected because it also fires for setValue. Drags come through
 * sliderMoved, page steps through slot_actionTriggered, and the button slots emit by hand after
 * moving the slider.
 */
#include "widgets/MySlider.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"

#include "ui_MySlider.h"

#include <QDebug>

CMySlider::CMySlider(QWidget *parent) : QWidget(parent), ui(new Ui::CMySlider)
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->setupUi(this); // names the widget "CMySlider" only when it has no name yet
    setWindowTitle(CInitLanguage::GetInstance()->Translate(QStringLiteral("Form")));

    CGlobalContext *context = CGlobalContext::GetInstance();
    int width = 0;
    int height = 0;
    ui->m_btnPlus->setStyleSheet(
        context->GetToolButtonStyle(QStringLiteral("MYSLIDER_operation_ADD"), width, height, false,
                                    false, QStringLiteral("PicSetting.Conf")));
    if (width > 0 && height > 0)
        ui->m_btnPlus->setFixedSize(width, height);
    // Reset so that the first button's size cannot carry over to the second.
    width = 0;
    height = 0;
    ui->m_btnSub->setStyleSheet(
        context->GetToolButtonStyle(QStringLiteral("MYSLIDER_operation_DEL"), width, height, false,
                                    false, QStringLiteral("PicSetting.Conf")));
    if (width > 0 && height > 0)
        ui->m_btnSub->setFixedSize(width, height);
    // The two buttons show pictures only.
    ui->m_btnPlus->setToolTip(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Increase")));
    ui->m_btnSub->setToolTip(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Decrease")));

    connect(ui->m_hSlider, &QSlider::sliderMoved, this, &CMySlider::valueChanged);
    connect(ui->m_hSlider, &QSlider::actionTriggered, this, &CMySlider::slot_actionTriggered);
}

CMySlider::~CMySlider()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Frees only the struct of pointers; the child widgets go with their parent.
    delete ui;
}

void CMySlider::SetRange(int min, int max)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A value outside the new range is pulled to its nearest end: 80 becomes 50 for a range of 0
    // to 50.
    ui->m_hSlider->setRange(min, max);
}

int CMySlider::Value() const
{
    CORVANE_ASSERT_GUI_THREAD();
    return ui->m_hSlider->value();
}

void CMySlider::SetButtonsVisible(bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->m_btnPlus->setVisible(visible);
    ui->m_btnSub->setVisible(visible);
}

void CMySlider::setValue(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->m_hSlider->setValue(value);
}

void CMySlider::slot_actionTriggered(int action)
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool pageStep = action == QAbstractSlider::SliderPageStepAdd ||
                          action == QAbstractSlider::SliderPageStepSub;
    // The slider triggers the action before it updates its value, so the new place is in
    // sliderPosition: with a page step of 10 at 20, this is 30 while value() is still 20.
    const int position = ui->m_hSlider->sliderPosition();
    if (pageStep)
        emit valueChanged(position);
}

void CMySlider::on_m_btnPlus_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->m_hSlider->setValue(ui->m_hSlider->value() + 1);
    // Read back because setValue keeps to the range: at a maximum of 10 the slider stays put and
    // 10 is emitted again.
    emit valueChanged(ui->m_hSlider->value());
}

void CMySlider::on_m_btnSub_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    ui->m_hSlider->setValue(ui->m_hSlider->value() - 1);
    emit valueChanged(ui->m_hSlider->value());
}
