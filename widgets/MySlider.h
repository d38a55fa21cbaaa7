#pragma once
// A horizontal slider between a minus and a plus button that reports only the user's changes
// (drag, groove click, the two buttons) through valueChanged(int); the wheel, setValue and
// SetRange emit nothing. GUI thread only.
#include <QWidget>

namespace Ui {
class CMySlider;
}

class CMySlider : public QWidget
{
    Q_OBJECT
public:
    explicit CMySlider(QWidget *parent = nullptr);
    ~CMySlider() override;

    void SetRange(int min, int max);
    int Value() const;
    void SetButtonsVisible(bool visible);

signals:
    void valueChanged(int value);

public slots:
    // Moves the slider without valueChanged.
    void setValue(int value);
    void slot_actionTriggered(int action);
    void on_m_btnPlus_clicked();
    void on_m_btnSub_clicked();

private:
    Ui::CMySlider *ui;
};
