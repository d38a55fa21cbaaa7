#pragma once
// The monitor-task runner's hands on the live view: reads the live-window slots of the
// application context and opens and closes videos through the live-view handle, always as the
// monitor project's own videos (play kind 3), so that the tour never takes a window in which the
// operator or an alarm opened something. A singleton that owns the runner.
//
// Threads: GetInstance and ReleaseInstance on the GUI thread; the window operations on the
// runner's thread (the slots and the handle allow that).
#include "plans/MonitorProjectHandler.h"
#include "plans/ProcessMonitorProject.h"

class CProjectCommandHandler final : public IMonitorProjectHandler
{
public:
    static CProjectCommandHandler *GetInstance();
    // Ends the runner's thread and deletes the handler; a later GetInstance makes a new one.
    static void ReleaseInstance();

    CProcessMonitorProject *Project() { return &m_project; }

    bool IsWndOccupied(int window) override;
    int CloseWnds(int count) override;
    std::string GetWndChannel(int window) override;
    int OpenChannel(XMLChannel *channel, int window) override;
    int ReservedCommand(int a, int b, int c, int d) override;
    int StopWndChannel(int deviceId, int channel, int window) override;

private:
    CProjectCommandHandler();
    ~CProjectCommandHandler();
    CProjectCommandHandler(const CProjectCommandHandler &) = delete;
    CProjectCommandHandler &operator=(const CProjectCommandHandler &) = delete;

    CProcessMonitorProject m_project;
};
