#pragma once
// The tools area of the live view's side panel: a bar of three tabs (plan tasks, colour, more)
// over one page. Each page is made the first time its tab is chosen and kept; the colour page
// is shown first. It also turns the device logic's colour reports for the active window into
// the colour page's slider positions.
//
// Threads: HandleVideoColor on the main window's message thread (it only reads the window's
// play state and emits sig_setColor, queued to the GUI thread); everything else GUI thread.
#include "app/ModelMessage.h"

#include <QFrame>

#include <functional>

class CChannelContralWidget;
struct VideoColorEvent;
class CColorControlWidget;
class CPlanTaskContralWidget;
class CRealPlayHandle;
class CBackUpControl;
class CToolsMoreWidget;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QToolButton;

class CToolsWidget : public QFrame
{
    Q_OBJECT
public:
    // The colour page (made when its tab is first chosen, the first time here) goes through
    // the live-view controller given.
    explicit CToolsWidget(CRealPlayHandle *liveView, QWidget *parent = nullptr);

    // What the "more" page, made when its tab is first chosen, uses: the backup program link
    // and the opening of the e-map window (either may be empty).
    void SetMoreLinks(CBackUpControl *backUp, std::function<void()> showEmap)
    {
        m_pBackUp = backUp;
        m_showEmap = std::move(showEmap);
    }

    // The side panel's active window: handed to each page that exists.
    void SetActiveWnd(int window);
    void SetVolumePose(int value);
    // Main window's message thread: a colour report for the active window's channel moves the
    // colour page's sliders (through sig_setColor); one for another channel is ignored.
    void HandleVideoColor(const VideoColorEvent &color);

    QToolButton *PlanButton() const { return m_pPlanButton; }
    QToolButton *ColorButton() const { return m_pColorButton; }
    QToolButton *MoreButton() const { return m_pMoreButton; }
    QWidget *CurrentPage() const { return m_pCurrentPage; }
    CColorControlWidget *ColorPage() const { return m_pColorPage; }
    CPlanTaskContralWidget *PlanPage() const { return m_pPlanPage; }
    CToolsMoreWidget *MorePage() const { return m_pMorePage; }

signals:
    void sig_ShowAlarmLumsel();
    void sig_setColor(int brightness, int contrast, int saturation, int hue);

public slots:
    void slot_tabChange(QAbstractButton *button);
    void slot_showAlarmLumsel();

private:
    QGridLayout *m_pLayout = nullptr;
    QToolButton *m_pPlanButton = nullptr;
    QToolButton *m_pColorButton = nullptr;
    QToolButton *m_pMoreButton = nullptr;
    QButtonGroup *m_pButtonGroup = nullptr;
    QWidget *m_pCurrentPage = nullptr;
    CColorControlWidget *m_pColorPage = nullptr;
    CChannelContralWidget *m_pChannelPage = nullptr; // a place kept; no tab makes one
    CPlanTaskContralWidget *m_pPlanPage = nullptr;
    CToolsMoreWidget *m_pMorePage = nullptr;
    CBackUpControl *m_pBackUp = nullptr;
    std::function<void()> m_showEmap;
    CRealPlayHandle *m_liveView = nullptr;
};
