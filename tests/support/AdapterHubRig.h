#pragma once
// The device logic of the program against the built adapter and simulated devices on loopback:
// a program tree holding the adapter with its network layers (loaded once per test program), a
// device store, a device simulator, the process clock standing still (the login model's retries
// run when the test moves it) and the hub with its models, attached to a GUI stand-in. The
// test's thread; the program links devsim_lib.
#include "HubClient.h"
#include "ManualClock.h"
#include "TempProgramTree.h"
#include "TestDeviceStore.h"
#include "TestSdk.h"
#include "device/LogicMdl.h"
#include "devsim.h"

#include <QFileInfo>

#include <memory>

struct AdapterHubRig
{
    std::unique_ptr<TempProgramTree> tree;
    TestDeviceStore store;
    std::unique_ptr<devsim::Simulator> sim;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<CLogicMdl> hub;
    HubClient gui;

    static bool AdapterBuilt() { return QFileInfo::exists(BuiltAdapterFile("libOvrelSDK.so")); }

    // Once per program: the tree, and the adapter loaded as net factory fac.
    bool loadAdapter(int fac)
    {
        tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        return tree->isValid() && LoadBuiltAdapter(*tree, fac);
    }

    // Each test: an open store, a running simulator and a clean GUI stand-in; then startHub.
    bool startSimulator()
    {
        if (!store.Open())
            return false;
        sim = std::make_unique<devsim::Simulator>();
        gui.Clear();
        return sim->Start();
    }

    // The clock stopped and the hub running, its login model through its first pass.
    bool startHub(int waitMs)
    {
        clock = std::make_unique<ManualClock>();
        hub = std::make_unique<CLogicMdl>();
        gui.Attach(hub.get());
        return gui.LoginModel()->WaitForRetryVisits(1, waitMs);
    }

    void stop()
    {
        gui.Detach();
        hub.reset();
        clock.reset();
        sim.reset();
        store.Close();
    }
};
