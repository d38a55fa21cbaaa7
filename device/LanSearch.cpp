// The LAN device search of the configuration model: every loaded net library searches on a
// thread of its own; the libraries with factory codes 0, 5 and 1 search one after another, in
// that order, because they answer on the same network ports. Found devices go to the store's
// search list; the GUI follows through EVT_SEARCH_RESULT: one start event per search, one end
// event per library.
#include "device/ConfigureMdl.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "app/MyThread.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "app/messages/DeviceConfigMessages.h"
#include "store/DataCenter.h"

#include <QDebug>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// The libraries that must not search at the same time, in their order.
constexpr int kFirstSerialFac = 0;
constexpr int kSecondSerialFac = 5;
constexpr int kThirdSerialFac = 1;

// The part of a found device's name that is kept.
constexpr size_t kSearchNameKept = 32;

} // namespace

void CConfigureMdl::SendSearchEvent(int result, int count, int fac)
{
    SearchResultEvent event;
    event.result = result;
    event.librariesSearched = count;
    event.factory = fac;
    MODEL_MESSAGE m = ToModelMessage(event);
    m.source = MODULE_CONFIGURE;
    m.destination = MODULE_GUI;
    PostMessage(&m, nullptr);
}

void CConfigureMdl::HandleSearchDevices()
{
    std::lock_guard<std::mutex> lock(m_searchMutex);
    if (m_bStopping)
        return;
    if (m_bSearchRunning) {
        // The running search has taken its slots: this one follows it rather than pushing a
        // library out of its slot.
        m_bSearchAgain = true;
        return;
    }
    m_bSearchRunning = true;
    // The runner of the last search may still be on its way out.
    m_pSearchRunner->wait();
    {
        std::lock_guard<std::mutex> exit(m_searchExitMutex);
    }
    m_pSearchRunner->start();
}

bool CConfigureMdl::IsSearching() const
{
    std::lock_guard<std::mutex> lock(m_searchMutex);
    return m_bSearchRunning;
}

bool CConfigureMdl::WaitSearchIdle(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_searchMutex);
    return m_searchIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return !m_bSearchRunning; });
}

int CConfigureMdl::SearchRunnerMain(void *user)
{
    auto *model = static_cast<CConfigureMdl *>(user);
    model->RunSearches();
    std::lock_guard<std::mutex> lock(model->m_searchExitMutex);
    return 0;
}

void CConfigureMdl::RunSearches()
{
    for (;;) {
        RunOneSearch();
        std::lock_guard<std::mutex> lock(m_searchMutex);
        if (m_bSearchAgain && !m_bStopping) {
            m_bSearchAgain = false;
            continue;
        }
        m_bSearchRunning = false;
        m_searchIdle.notify_all();
        return;
    }
}

void CConfigureMdl::RunOneSearch()
{
    // By the factory list rather than the manager's cursor: another thread may be iterating.
    std::vector<CNetSdk *> libraries;
    if (m_pSdk) {
        for (const auto &entry : m_pSdk->GetNetSdkInfos()) {
            if (CNetSdk *sdk = m_pSdk->GetNetSdk(entry.first))
                libraries.push_back(sdk);
        }
    }
    SendSearchEvent(0, static_cast<int>(libraries.size()), -1);

    m_nNextSlot = 0;
    CNetSdk *second = nullptr;
    CNetSdk *third = nullptr;
    int firstSlot = -1;
    for (CNetSdk *sdk : libraries) {
        if (sdk->GetFac() == kSecondSerialFac) {
            second = sdk;
        } else if (sdk->GetFac() == kThirdSerialFac) {
            third = sdk;
        } else {
            const int slot = StartSearchThread(sdk);
            if (sdk->GetFac() == kFirstSerialFac)
                firstSlot = slot;
        }
    }
    int secondSlot = -1;
    if (second) {
        if (firstSlot >= 0)
            WaitSearchThread(firstSlot);
        secondSlot = StartSearchThread(second);
    }
    if (third) {
        if (secondSlot >= 0)
            WaitSearchThread(secondSlot);
        StartSearchThread(third);
    }
    // Every library has ended before the slots serve another search.
    for (int i = 0; i < SEARCH_SLOTS; ++i)
        WaitSearchThread(i);
}

int CConfigureMdl::StartSearchThread(CNetSdk *sdk)
{
    const int slot = m_nNextSlot % SEARCH_SLOTS;
    ++m_nNextSlot;
    // With more libraries than slots, a library waits for the slot's previous search.
    WaitSearchThread(slot);
    m_searchSlots[slot].sdk = sdk;
    m_pSearchThreads[slot]->start();
    return slot;
}

void CConfigureMdl::WaitSearchThread(int slot)
{
    m_pSearchThreads[slot]->wait();
    std::lock_guard<std::mutex> lock(m_searchExitMutex);
}

int CConfigureMdl::SearchThreadProc(void *user)
{
    auto *slot = static_cast<SEARCH_SLOT *>(user);
    slot->model->SearchOneLibrary(slot->sdk);
    std::lock_guard<std::mutex> lock(slot->model->m_searchExitMutex);
    return 0;
}

void CConfigureMdl::SearchOneLibrary(CNetSdk *sdk)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    int result = -1;
    std::vector<DEVICE_SEARCH_INFO> found(SEARCH_MAX_RESULTS);
    std::memset(found.data(), 0, found.size() * sizeof(DEVICE_SEARCH_INFO));
    int count = 0;
    if (sdk->SearchDevice(found.data(), &count, kSearchWaitMs)) {
        CDataCenter *store = CDataCenter::GetInstance();
        for (int i = 0; i < count && i < SEARCH_MAX_RESULTS; ++i) {
            DEVICE_SEARCH_INFO entry = found[static_cast<size_t>(i)];
            std::memset(entry.name + kSearchNameKept, 0, sizeof entry.name - kSearchNameKept);
            if (store)
                store->AddSearchDevice(entry);
        }
        result = 0;
    }
    qCDebug(lcDevice) << "LAN search of factory" << sdk->GetFac() << "ended:" << result << "found"
                      << count;
    SendSearchEvent(result, 0, sdk->GetFac());
}
