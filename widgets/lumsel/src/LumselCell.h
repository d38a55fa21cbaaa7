#pragma once
// One window of the grid: a title bar (title, tool buttons), the video widget, and in playback
// use a bottom bar (progress, speed, volume). Paints the window's frame, highlighted while the
// window is active or is the target of a drag. GUI thread only.
#include "LumselTypes.h"

#include <QWidget>

#include <map>

class CLumsel;
class CLumselSlider;
class CLumselWnd;
class QLabel;
class QToolButton;

class CLumselCell : public QWidget
{
    Q_OBJECT
public:
    CLumselCell(CLumsel *grid, int index, _WND_TYPE type, QWidget *parent);

    CLumselWnd *Wnd() const { return m_wnd; }
    void SetActive(bool active);
    void SetDropTarget(bool target);

    void SetTitle(const QString &text);
    QString Title() const { return m_titleText; }

    void SetButtonState(Btn_type_EX button, int state);
    int ButtonState(Btn_type_EX button) const;
    QToolButton *Button(Btn_type_EX button) const;
    void SetToolsVisible(bool visible);
    void SetToolsEnabled(bool enabled);

    void SetSpeed(int speed);
    QString SpeedText() const;
    void SetVolume(int volume);
    int Volume() const;
    void SetProgress(int value);
    int Progress() const;
    void ShowProgress(bool show);

    int FunctionParam() const { return m_function; }
    void SetFunctionParam(int mode) { m_function = mode; }

    void Reset();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddButton(Btn_type_EX button);
    void ElideTitle();
    void ApplyButtonLook(Btn_type_EX button);
    void ApplyButtonVisibility(Btn_type_EX button);

    CLumsel *m_grid;
    int m_index;
    _WND_TYPE m_type;
    bool m_active = false;
    bool m_dropTarget = false;
    bool m_toolsEnabled = true;
    bool m_toolsShown = false;
    int m_function = 0;
    QString m_titleText;

    QWidget *m_titleBar;
    QLabel *m_title;
    CLumselWnd *m_wnd;
    QWidget *m_bottomBar = nullptr;
    CLumselSlider *m_progress = nullptr;
    QLabel *m_speed = nullptr;
    CLumselSlider *m_volume = nullptr;
    std::map<int, QToolButton *> m_buttons;
    std::map<int, int> m_states;
};
