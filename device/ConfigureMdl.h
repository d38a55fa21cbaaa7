#pragma once
// The configuration and PTZ model: carries out the PTZ commands of a channel (presets, cruises,
// movement and the camera's functions, keeping the store's PTZ cache in step with what the
// device accepted), the generic configuration read and write of the remote-configuration host,
// channel names, the decoder's digital-channel tour, screen division and TV-wall link, a
// channel's decode information, an alarm output, network changes (through a short login of its
// own or over the LAN), the device time sync, and the LAN device search (LanSearch.cpp).
//
// A PTZ control or decode-information request for a logged-out device is parked: the model asks
// the login model for a login and runs the request once when the login reply arrives.
//
// The LAN search runs off the model's thread: a search runner thread starts one search thread
// per loaded net library (at most ten at once) and keeps the libraries with factory codes 0, 5
// and 1 one after another in that order; so a search never holds up PTZ or configuration
// requests. A search asked for while one runs follows it as one more whole round (several such
// requests make one round), so no library is left out of either.
//
// Threads: the model's own thread runs every handler; the search runner and search threads
// only call the libraries' search, add to the store's search list and post events.
#include "device/ProcessBase.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class CMyThread;
class CNetSdk;
class CSdkManager;

class CConfigureMdl : public CProcessBase
{
public:
    enum { SEARCH_SLOTS = 10 };
    // Results one library may add to the search list per search.
    enum { SEARCH_MAX_RESULTS = 100 };
    // Time limits (ms) of the device calls.
    static constexpr int kConfigWaitMs = 1000;
    static constexpr int kSearchWaitMs = 5000;
    static constexpr int kOverNetWaitMs = 10000;
    // The decode-capability read may not block the model for ever.
    static constexpr int kDecodeAbilityWaitMs = 3000;

    // One search slot: the argument of one search thread.
    struct SEARCH_SLOT
    {
        CConfigureMdl *model = nullptr;
        CNetSdk *sdk = nullptr;
    };

    // sdk: the libraries to work with (null: CSdkManager::GetInstance()).
    explicit CConfigureMdl(CProcessBase *hub, CSdkManager *sdk = nullptr);
    // Stops the model's thread, then waits for a running search to end.
    ~CConfigureMdl() override;

    int DealWithOneRequest(MODEL_MESSAGE *message) override;
    int HandleNotify(MODEL_MESSAGE *message) override;
    int HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pendingRequest) override;

    // CMD_SEARCH_DEVICES: starts a search, or asks for one more after the running one.
    void HandleSearchDevices();
    // The function of one search thread; user is its SEARCH_SLOT.
    static int SearchThreadProc(void *user);

    // For tests: whether a search (with any queued after it) is still under way, and a bounded
    // wait until none is.
    bool IsSearching() const;
    bool WaitSearchIdle(int timeoutMs) const;

private:
    int HandlePtzRequest(MODEL_MESSAGE *m);
    // mayPark: a request resumed after a login is not parked a second time.
    int HandlePtzControl(MODEL_MESSAGE *m, bool mayPark);
    int HandleGetDevConfig(MODEL_MESSAGE *m);
    int HandleSetDevConfig(MODEL_MESSAGE *m);
    int HandleRefreshChannelInfo(MODEL_MESSAGE *m);
    int HandleGetDigiChTour(MODEL_MESSAGE *m);
    int HandleSetDigiChTour(MODEL_MESSAGE *m);
    int HandleLinkWallChannel(MODEL_MESSAGE *m);
    int HandleGetDecodeScreenDiv(MODEL_MESSAGE *m);
    int HandleSetDecodeScreenDiv(MODEL_MESSAGE *m);
    int HandleGetChannelDecodeInfo(MODEL_MESSAGE *m, bool mayPark);
    int HandleIoControl(MODEL_MESSAGE *m);
    int HandleChangeDeviceNet(MODEL_MESSAGE *m);
    int HandleSetConfigOverNet(MODEL_MESSAGE *m);
    // Sets the device's clock to the computer's; false when the device is not logged in or did
    // not take the time. A notification (the daily time check) goes unanswered; a request is
    // answered with the outcome.
    bool HandleSyncDeviceTime(const MODEL_MESSAGE *m);
    void ResumeParkedRequest(const MODEL_MESSAGE *reply, const MODEL_MESSAGE *pendingLogin);

    // Parks the request and asks the login model to log its device in; 0.
    int ParkBehindLogin(const MODEL_MESSAGE *m);
    void SendReply(const MODEL_MESSAGE *request, int result);
    void SendSearchEvent(int result, int count, int fac);
    CNetSdk *NetSdk(int fac) const;

    // LAN search (LanSearch.cpp).
    static int SearchRunnerMain(void *user);
    void RunSearches();
    void RunOneSearch();
    // Starts a library's search in the next slot, first waiting for that slot's previous search
    // when all slots are taken; returns the slot.
    int StartSearchThread(CNetSdk *sdk);
    void WaitSearchThread(int slot);
    void SearchOneLibrary(CNetSdk *sdk);

    CSdkManager *m_pSdk;

    CMyThread *m_pSearchThreads[SEARCH_SLOTS];
    SEARCH_SLOT m_searchSlots[SEARCH_SLOTS];
    int m_nNextSlot = 0; // runner thread only
    CMyThread *m_pSearchRunner;
    mutable std::mutex m_searchMutex;
    mutable std::condition_variable m_searchIdle;
    bool m_bSearchRunning = false; // search mutex
    bool m_bSearchAgain = false;   // search mutex
    // Taken last by every search and runner thread and by whoever waited for one: orders the
    // thread's work before the waiter's next steps, also for thread checkers that do not see
    // inside QThread::wait.
    std::mutex m_searchExitMutex;
    std::atomic<bool> m_bStopping{false};
};
