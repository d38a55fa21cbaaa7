/*
 * Hands the tour plan list four callbacks that drive the shared monitor project: stop, start,
 * restore and release. Each fetches the handler instance when it runs, so registering does not
 * touch it.
 */
#include "plans/MonitorTaskRegistration.h"

#include "mainwindow/TourPlanList.h"
#include "plans/ProjectCommandHandler.h"

void RegisterMonitorTaskRunner()
{
    TourTaskRunner runner;
    runner.stop = [] { CProjectCommandHandler::GetInstance()->Project()->StopTask(); };
    runner.start = [](XMLTask *task) {
        CProcessMonitorProject *project = CProjectCommandHandler::GetInstance()->Project();
        project->SetTask(task, true);
        project->StartTask();
    };
    // Differs from start only in passing false to SetTask.
    runner.restore = [](XMLTask *task) {
        CProcessMonitorProject *project = CProjectCommandHandler::GetInstance()->Project();
        project->SetTask(task, false);
        project->StartTask();
    };
    runner.release = [] { CProjectCommandHandler::ReleaseInstance(); };
    CTourPlanList::SetTaskRunner(runner);
}
