// The configuration model's test library; see ConfigFake.h.
#include "ConfigFake.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Stands in for a vendor's net library: its exports count their calls, keep what they were given
// and answer as the cfg_fake_ functions told them. Both sides meet in the one State behind S(),
// guarded by its lock, because a test may set or read it while another thread is inside an export.
// Most exports go through Call() for the count and the result, and those with data to keep then
// take the lock again. The search does its own counting, since it may wait on the condition
// variable with the lock released.
struct State
{
    std::mutex lock;
    std::condition_variable cond;
    int fac = -1;
    std::map<std::string, int> calls;
    std::map<std::string, bool> ok;
    std::map<int, std::vector<unsigned char>> answers;
    std::map<int, std::vector<unsigned char>> written;
    std::map<int, int> waits;
    std::vector<CONFIG_FAKE_PTZ> ptz;
    unsigned char io[4] = {};

    bool searchOk = true;
    // The count told to the caller; filled is the number of entries really written, so a test can
    // report more than it delivers.
    int reported = 0;
    int filled = 0;
    bool held = false;
    int searches = 0;
    int running = 0;
    int mostParallel = 0;
    CONFIG_FAKE_SEARCH_HOOK hook = nullptr;
    void *hookContext = nullptr;
};

State &S()
{
    static State s;
    return s;
}

// Must not be called with the lock held, as std::mutex is not recursive; callers take the lock
// after it returns. A name without an entry in ok succeeds.
bool Call(const char *name)
{
    std::lock_guard<std::mutex> lock(S().lock);
    ++S().calls[name];
    auto it = S().ok.find(name);
    return it == S().ok.end() || it->second;
}

// An unlisted command gives 0, so its record is kept empty and cfg_fake_last_set returns 0, as it
// does when nothing was written.
int RecordSize(int command)
{
    switch (command) {
    case 5:
        return 2624;
    case DEV_CONFIG_DIGI_CH_TOUR:
        return static_cast<int>(sizeof(DIGI_CH_TOUR_CONFIG));
    case DEV_CONFIG_NETWORK:
        return static_cast<int>(sizeof(Zelm_NET_CONFIGURE));
    default:
        return 0;
    }
}

} // namespace

extern "C" {

CONFIG_FAKE_API bool Ovrel_InitSDK(int fac)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().fac = fac;
    return true;
}

CONFIG_FAKE_API int Ovrel_LoginDevice(const char *, int, const char *, const char *,
                                      DEVICE_LOGIN_RESULT *, int)
{
    return Call("Ovrel_LoginDevice") ? 77 : 0;
}

CONFIG_FAKE_API bool Ovrel_Logout(int)
{
    return Call("Ovrel_Logout");
}

CONFIG_FAKE_API bool Ovrel_GetDevConfig(int, int command, int, void *, void *outBuffer, int waitMs,
                                        int, bool)
{
    const bool ok = Call("Ovrel_GetDevConfig");
    std::lock_guard<std::mutex> lock(S().lock);
    // Kept whatever the result is, so a call that is set to fail leaves its wait too.
    S().waits[command] = waitMs;
    auto it = S().answers.find(command);
    if (ok && outBuffer && it != S().answers.end())
        std::memcpy(outBuffer, it->second.data(), it->second.size());
    return ok;
}

CONFIG_FAKE_API bool Ovrel_SetDevConfig(int, int command, int, const void *inBuffer, int, bool)
{
    const bool ok = Call("Ovrel_SetDevConfig");
    std::lock_guard<std::mutex> lock(S().lock);
    const auto *bytes = static_cast<const unsigned char *>(inBuffer);
    // The record is kept even when the call is set to fail; a null buffer leaves the one before in
    // place.
    if (bytes)
        S().written[command].assign(bytes, bytes + RecordSize(command));
    return ok;
}

CONFIG_FAKE_API bool Ovrel_SendPtzCtrl(int loginHandle, int channel, int ptzCommand,
                                       const PTZ_PARAM *param, void *out, int mode, bool)
{
    const bool ok = Call("Ovrel_SendPtzCtrl");
    CONFIG_FAKE_PTZ call{};
    call.loginHandle = loginHandle;
    call.channel = channel;
    call.command = ptzCommand;
    if (param)
        call.param = *param;
    call.mode = mode;
    call.hadOut = out != nullptr;
    std::lock_guard<std::mutex> lock(S().lock);
    S().ptz.push_back(call);
    return ok;
}

CONFIG_FAKE_API bool Ovrel_IoControl(int, int, void *param, int size)
{
    const bool ok = Call("Ovrel_IoControl");
    std::lock_guard<std::mutex> lock(S().lock);
    if (param && size == 4)
        std::memcpy(S().io, param, 4);
    return ok;
}

CONFIG_FAKE_API bool Ovrel_SynDeviceTime(int)
{
    return Call("Ovrel_SynDeviceTime");
}

CONFIG_FAKE_API int OVREL_SetConfigOverNet(int, int, const void *, int, int)
{
    // Called for the count alone: cfg_fake_set_ok does not change the 0 returned here.
    Call("OVREL_SetConfigOverNet");
    return 0;
}

CONFIG_FAKE_API bool Ovrel_SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int)
{
    State &s = S();
    CONFIG_FAKE_SEARCH_HOOK hook;
    void *context;
    int fac;
    {
        // The hook and its context are copied so that the hook runs without the lock and may
        // itself call cfg_fake_ functions. Both phases use the same hook, even if it is changed
        // during the search.
        std::lock_guard<std::mutex> lock(s.lock);
        hook = s.hook;
        context = s.hookContext;
        fac = s.fac;
    }
    if (hook)
        hook(fac, 0, context);
    bool ok;
    {
        std::unique_lock<std::mutex> lock(s.lock);
        ++s.calls["Ovrel_SearchDevice"];
        ++s.searches;
        ++s.running;
        // Two overlapping searches raise running to 2 and leave 2 here; one after the other they
        // leave 1.
        s.mostParallel = std::max(s.mostParallel, s.running);
        // Waiting gives up the lock, so further searches can enter and be counted while this one
        // is held.
        s.cond.wait(lock, [&s] { return !s.held; });
        ok = s.searchOk;
        if (ok && out && count) {
            // With filled 2 and reported 5, out[0] and out[1] are written and the count says 5.
            // The cap keeps the loop within OVREL_SEARCH_MAX entries.
            const int n = std::min(s.filled, OVREL_SEARCH_MAX);
            for (int i = 0; i < n; ++i) {
                DEVICE_SEARCH_INFO &e = out[i];
                std::memset(&e, 0, sizeof e);
                std::memset(e.name, 'N', sizeof e.name - 1);
                std::snprintf(e.ip, sizeof e.ip, "127.%d.0.%d", fac, i);
                e.port = 37777;
                e.devFac = fac;
            }
            *count = s.reported;
        }
        --s.running;
    }
    if (hook)
        hook(fac, 1, context);
    return ok;
}

// Leaves fac alone, since it is set by Ovrel_InitSDK and a reset does not start the library again.
CONFIG_FAKE_API void cfg_fake_reset(void)
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.calls.clear();
    s.ok.clear();
    s.answers.clear();
    s.written.clear();
    s.waits.clear();
    s.ptz.clear();
    std::memset(s.io, 0, sizeof s.io);
    s.searchOk = true;
    s.reported = s.filled = 0;
    s.held = false;
    s.searches = s.running = s.mostParallel = 0;
    s.hook = nullptr;
    s.hookContext = nullptr;
    // held is false now, so waiting searches must be woken to see it.
    s.cond.notify_all();
}

CONFIG_FAKE_API void cfg_fake_set_ok(const char *exportName, int ok)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().ok[exportName] = ok != 0;
}

CONFIG_FAKE_API void cfg_fake_set_answer(int command, const void *data, int size)
{
    std::lock_guard<std::mutex> lock(S().lock);
    const auto *bytes = static_cast<const unsigned char *>(data);
    S().answers[command].assign(bytes, bytes + size);
}

CONFIG_FAKE_API int cfg_fake_last_set(int command, void *out, int size)
{
    std::lock_guard<std::mutex> lock(S().lock);
    auto it = S().written.find(command);
    if (it == S().written.end())
        return 0;
    const int n = std::min(size, static_cast<int>(it->second.size()));
    std::memcpy(out, it->second.data(), static_cast<size_t>(n));
    return n;
}

CONFIG_FAKE_API int cfg_fake_calls(const char *exportName)
{
    std::lock_guard<std::mutex> lock(S().lock);
    auto it = S().calls.find(exportName);
    return it == S().calls.end() ? 0 : it->second;
}

CONFIG_FAKE_API int cfg_fake_last_wait(int command)
{
    std::lock_guard<std::mutex> lock(S().lock);
    auto it = S().waits.find(command);
    return it == S().waits.end() ? -2 : it->second;
}

CONFIG_FAKE_API int cfg_fake_ptz(int index, CONFIG_FAKE_PTZ *out)
{
    std::lock_guard<std::mutex> lock(S().lock);
    const int n = static_cast<int>(S().ptz.size());
    // With three calls, -1 becomes 2 and -3 becomes 0; -4 becomes -1 and is turned away by the
    // next check.
    if (index < 0)
        index = n + index;
    if (index < 0 || index >= n)
        return 0;
    *out = S().ptz[static_cast<size_t>(index)];
    return 1;
}

CONFIG_FAKE_API int cfg_fake_last_io(void *out4)
{
    std::lock_guard<std::mutex> lock(S().lock);
    std::memcpy(out4, S().io, 4);
    return 1;
}

CONFIG_FAKE_API void cfg_fake_set_search(int ok, int reported, int filled)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().searchOk = ok != 0;
    S().reported = reported;
    S().filled = filled;
}

CONFIG_FAKE_API void cfg_fake_hold_search(int hold)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().held = hold != 0;
    S().cond.notify_all();
}

// Takes effect with the next search; one that has already copied its hook keeps it.
CONFIG_FAKE_API void cfg_fake_set_search_hook(CONFIG_FAKE_SEARCH_HOOK hook, void *context)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().hook = hook;
    S().hookContext = context;
}

CONFIG_FAKE_API int cfg_fake_searches(void)
{
    std::lock_guard<std::mutex> lock(S().lock);
    return S().searches;
}

CONFIG_FAKE_API int cfg_fake_most_parallel(void)
{
    std::lock_guard<std::mutex> lock(S().lock);
    return S().mostParallel;
}

} // extern "C"
