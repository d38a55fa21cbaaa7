#pragma once
// The list of the monitor tasks of the user's monitor scheme, one row (CTourPlanListItem) per
// task with a toggle that starts or stops it in the live-view windows. At most one task runs;
// the application context keeps whether one runs and its name, so a rebuilt list shows it.
// GUI thread only.
#include "widgets/MyCtrlList.h"

#include <functional>

class XMLTask;

// How the list starts and stops a task in the live view: the monitor-task runner of the plans
// module installs itself here. Either member may stay empty (nothing is started or stopped).
struct TourTaskRunner
{
    std::function<void()> stop;               // stop the running task (returns when it stopped)
    std::function<void(XMLTask *task)> start; // hand the task to the runner and start it
    // The live-view restore: start the task without closing its windows first.
    std::function<void(XMLTask *task)> restore;
    // The program ends: the runner goes (called after stop when a task ran).
    std::function<void()> release;
};

class CTourPlanList : public CMyCtrlList
{
    Q_OBJECT
public:
    explicit CTourPlanList(QWidget *parent = nullptr);

    // Appends a row per task of the scheme, its toggle on for the running task.
    void Fill();

    static void SetTaskRunner(TourTaskRunner runner);
    // The installed runner (the main window's restore and shut-down use it too).
    static const TourTaskRunner &TaskRunner();

public slots:
    // Rebuilds the list (only for a user with the monitor-plan right).
    void slot_itemUpdate();
    void slot_changeTourPlan(int position, bool on);

private:
    void StopRunningTask();
};
