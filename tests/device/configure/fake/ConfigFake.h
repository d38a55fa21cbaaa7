/*
 * ConfigFake.h - a small net library of the Ovrel_ family for the configuration model's tests:
 * it keeps what the model sent (the PTZ calls with their parameters, the bytes of each
 * configuration write, the waits) and lets a test hold a LAN search until it releases it.
 *
 * Each copy of the library (FakeSdkTree::addLibrary under another name) has its own state and
 * knows its factory code from Ovrel_InitSDK. A test resolves the control functions below from
 * the loaded module with ConfigFakeControl.
 *
 * Answers: Ovrel_LoginDevice 77; GetDevConfig copies the answer set for the command (zeros when
 * none); SetDevConfig keeps a copy of the record (its size known by command); SearchDevice
 * writes min(filled, 100) entries (IP text "127.<fac>.0.<i>", a 63-character name, devFac
 * stamped) and reports `reported` as the count; SetConfigOverNet 0. Every bool export succeeds
 * unless cfg_fake_set_ok turned it off.
 */
#ifndef CONFIG_FAKE_H
#define CONFIG_FAKE_H

#include "OvrelSDK.h"

#ifdef CONFIG_FAKE_BUILD
#define CONFIG_FAKE_API __attribute__((visibility("default")))
#else
#define CONFIG_FAKE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One Ovrel_SendPtzCtrl call. */
typedef struct CONFIG_FAKE_PTZ
{
    int loginHandle;
    int channel;
    int command;
    PTZ_PARAM param;
    int mode;
    int hadOut;
} CONFIG_FAKE_PTZ;

/* Called with phase 0 when a search begins and 1 when it ends, on the searching thread. */
typedef void (*CONFIG_FAKE_SEARCH_HOOK)(int fac, int phase, void *context);

CONFIG_FAKE_API void cfg_fake_reset(void);
CONFIG_FAKE_API void cfg_fake_set_ok(const char *exportName, int ok);
CONFIG_FAKE_API void cfg_fake_set_answer(int command, const void *data, int size);
/* Bytes of the last SetDevConfig record of a command; the number copied (0: none). */
CONFIG_FAKE_API int cfg_fake_last_set(int command, void *out, int size);
CONFIG_FAKE_API int cfg_fake_calls(const char *exportName);
/* The wait (ms) of the last GetDevConfig of a command, -2 when none. */
CONFIG_FAKE_API int cfg_fake_last_wait(int command);
/* The n-th PTZ call (-1 the last); 1 when there is one. */
CONFIG_FAKE_API int cfg_fake_ptz(int index, CONFIG_FAKE_PTZ *out);
/* The 4 bytes of the last IoControl. */
CONFIG_FAKE_API int cfg_fake_last_io(void *out4);

CONFIG_FAKE_API void cfg_fake_set_search(int ok, int reported, int filled);
CONFIG_FAKE_API void cfg_fake_hold_search(int hold);
CONFIG_FAKE_API void cfg_fake_set_search_hook(CONFIG_FAKE_SEARCH_HOOK hook, void *context);
CONFIG_FAKE_API int cfg_fake_searches(void);
/* The most searches of this library that ran at the same time. */
CONFIG_FAKE_API int cfg_fake_most_parallel(void);

#ifdef __cplusplus
}

#include <dlfcn.h>

struct ConfigFakeControl
{
    explicit ConfigFakeControl(void *module)
    {
#define CONFIG_FAKE_BIND(name)                                                                     \
    name = reinterpret_cast<decltype(&cfg_fake_##name)>(module ? dlsym(module, "cfg_fake_" #name)  \
                                                               : nullptr)
        CONFIG_FAKE_BIND(reset);
        CONFIG_FAKE_BIND(set_ok);
        CONFIG_FAKE_BIND(set_answer);
        CONFIG_FAKE_BIND(last_set);
        CONFIG_FAKE_BIND(calls);
        CONFIG_FAKE_BIND(last_wait);
        CONFIG_FAKE_BIND(ptz);
        CONFIG_FAKE_BIND(last_io);
        CONFIG_FAKE_BIND(set_search);
        CONFIG_FAKE_BIND(hold_search);
        CONFIG_FAKE_BIND(set_search_hook);
        CONFIG_FAKE_BIND(searches);
        CONFIG_FAKE_BIND(most_parallel);
#undef CONFIG_FAKE_BIND
    }
    bool valid() const
    {
        return reset && most_parallel;
    }

    decltype(&cfg_fake_reset) reset = nullptr;
    decltype(&cfg_fake_set_ok) set_ok = nullptr;
    decltype(&cfg_fake_set_answer) set_answer = nullptr;
    decltype(&cfg_fake_last_set) last_set = nullptr;
    decltype(&cfg_fake_calls) calls = nullptr;
    decltype(&cfg_fake_last_wait) last_wait = nullptr;
    decltype(&cfg_fake_ptz) ptz = nullptr;
    decltype(&cfg_fake_last_io) last_io = nullptr;
    decltype(&cfg_fake_set_search) set_search = nullptr;
    decltype(&cfg_fake_hold_search) hold_search = nullptr;
    decltype(&cfg_fake_set_search_hook) set_search_hook = nullptr;
    decltype(&cfg_fake_searches) searches = nullptr;
    decltype(&cfg_fake_most_parallel) most_parallel = nullptr;
};
#endif /* __cplusplus */

#endif /* CONFIG_FAKE_H */
