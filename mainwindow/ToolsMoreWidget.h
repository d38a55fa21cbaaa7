#pragma once
// The "more" page of the live view's tools tabs: buttons for the electronic map, the alarm
// video window and the time-record switch of the backup program (which follows the program's
// state), and a hidden show-type row. GUI thread only.
#include <QWidget>

#include <functional>

namespace Ui {
class CToolsMoreWidget;
}

class CBackUpControl;
class CPictureButton;
class QToolButton;

// What the time-record switch asks of the backup program; by default the backup link the widget
// is given. Each operation reports the change through the link's sig_BackStatusChange.
struct ToolsBackUpActions
{
    std::function<void(bool timeRecord)> start;
    std::function<void()> pause;
    std::function<void()> resume;
};

class CToolsMoreWidget : public QWidget
{
    Q_OBJECT
public:
    // backUp: the backup program link the time-record switch uses and follows; showEmap: opens
    // the e-map window (either may be empty).
    explicit CToolsMoreWidget(QWidget *parent = nullptr, CBackUpControl *backUp = nullptr,
                              std::function<void()> showEmap = {});
    ~CToolsMoreWidget() override;

    // The time-record switch follows the backup state; the show-type button is enabled only for
    // a live window whose channel decodes SVAC.
    void UpdateForWindow(int window);
    void SetBackUpActions(ToolsBackUpActions actions) { m_backUp = std::move(actions); }

    QToolButton *EmapButton() const;
    QToolButton *AlarmButton() const;
    CPictureButton *StoragePlanButton() const;
    QToolButton *ShowTypeButton() const;

signals:
    void sig_showAlarmLumsel();

public slots:
    void slot_ShowEmap();
    void slot_ShowAlarmLumsel();
    void slot_ChangeStoragePlan(bool checked);
    void slot_ChangeBackUpBtn();

private:
    Ui::CToolsMoreWidget *m_pUi = nullptr;
    ToolsBackUpActions m_backUp;
    std::function<void()> m_showEmap;
};
