/*
 * FakeOvrel.h - a fake net library of the Ovrel_ family for tests that need a device library
 * without a network.
 *
 * What it is
 *   tests/device/sdk/CMakeLists.txt builds two shared libraries from FakeOvrel.cpp:
 *     fake_ovrel       every Ovrel_/OVREL_ export of OvrelSDK.h, and OVREL_GetLastError
 *                      (OvrelSDKError.h)
 *     fake_ovrel_bare  only Ovrel_Logout (no Ovrel_InitSDK, no login, no search, ...), for the
 *                      "library lacks an export" paths
 *   Both also export the fake_ovrel_* control functions below. Every export records its call
 *   (name and arguments as text) and answers from a small in-library state; callbacks are fired
 *   on demand by the control functions, on a thread of the library.
 *
 * How to use it from a test
 *   1. In the test folder's CMakeLists.txt link the interface target corvane_fake_sdk (it adds
 *      this folder to the include path and builds the fakes first) and pass the fakes' paths:
 *        corvane_tests(LIBS corvane_device ... corvane_fake_sdk
 *                      ENV "CORVANE_FAKE_OVREL=$<TARGET_FILE:fake_ovrel>"
 *                          "CORVANE_FAKE_OVREL_BARE=$<TARGET_FILE:fake_ovrel_bare>"
 *                          "CORVANE_FAKE_PLAYAPI=$<TARGET_FILE:fake_playapi>"
 *                          "CORVANE_FAKE_PLAYAPI_BARE=$<TARGET_FILE:fake_playapi_bare>")
 *      then #include "FakeOvrel.h" and "FakeSdkTree.h".
 *   2. Lay out an SDK folder with FakeSdkTree.h (copies the fake under any file name and writes
 *      SDKInfo.xml), point CSdkManager at it and call LoadLibraries(). Each copied file is a
 *      separate library with its own state, so two copies under two names with two factory
 *      codes answer independently.
 *   3. Drive the fake through its control functions, resolved from the loaded module:
 *        FakeOvrelControl ctl(sdk->GetModule());
 *        ctl.set_result("Ovrel_LoginDevice", 0);      // next logins fail
 *        ctl.fire_message(handle, 1, states, 32);    // motion alarm on the library's thread
 *        ctl.fire_disconnect(handle);                // connection lost
 *        ctl.call_count("Ovrel_InitSDK"); ctl.last_args("Ovrel_LoginDevice") ...
 *
 * Default answers (until fake_ovrel_set_result overrides an export's int/bool result):
 *   Ovrel_InitSDK true (the factory code is kept, fake_ovrel_init_fac); Ovrel_LoginDevice a new
 *   login handle 1, 2, ... and the record set with fake_ovrel_set_login_result (the caller's
 *   bytes 32-33 stay); StartRealPlay 101, 102, ... (with result 0 it writes fake_ovrel_set_error's
 *   code to *error); StartTalk 201, ...; PlaybackByRecordFile/PlaybackByTime 301, ...;
 *   DownLoadByRecordFile 401, ...; QueryRecrodFile 0 and, on a library thread, one callback with
 *   the entries of fake_ovrel_set_query_result (count -1 when set so); GetDevConfig true and the
 *   bytes of fake_ovrel_set_config for that command copied into out; SearchDevice true with the
 *   entries of fake_ovrel_set_search_result; SendTalkData the length; SetConfigOverNet 0;
 *   OVREL_GetLastError OVREL_ERR_NONE (not recorded as a call); every other int or bool export
 *   1/true, void exports nothing.
 *
 * Argument texts (fake_ovrel_last_args): comma-separated; ints and bools in decimal/true/false,
 * the texts address, user, password, saveFile, server and second as the text itself, every
 * other pointer (records, buffers, callbacks, user values) as its address ("0" for null).
 */
#ifndef FAKE_OVREL_H
#define FAKE_OVREL_H

#include "OvrelSDK.h"

#ifdef FAKE_OVREL_BUILD
#define FAKE_OVREL_API __attribute__((visibility("default")))
#else
#define FAKE_OVREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every call, result override, callback, handle and configured answer. */
FAKE_OVREL_API void fake_ovrel_reset(void);
/* How often an export was called. */
FAKE_OVREL_API int fake_ovrel_call_count(const char *exportName);
/* Argument text of call index (0-based, -1 the last) of an export; the text's length or -1. */
FAKE_OVREL_API int fake_ovrel_call_args(const char *exportName, int index, char *buf, int size);
/* Every call in order, one "name(args)" line each; the log's length. */
FAKE_OVREL_API int fake_ovrel_call_log(char *buf, int size);
/* The int/bool result of an export from now on. */
FAKE_OVREL_API void fake_ovrel_set_result(const char *exportName, int value);
/* Error code Ovrel_StartRealPlay writes when it fails. */
FAKE_OVREL_API void fake_ovrel_set_error(int error);
/* Record a successful login writes (bytes 32 and 33 are left as the caller filled them). */
FAKE_OVREL_API void fake_ovrel_set_login_result(const DEVICE_LOGIN_RESULT *result);
/* What Ovrel_GetDevConfig copies into out for a command (at most size bytes). */
FAKE_OVREL_API void fake_ovrel_set_config(int command, const void *data, int size);
/* What Ovrel_SearchDevice reports. */
FAKE_OVREL_API void fake_ovrel_set_search_result(const DEVICE_SEARCH_INFO *entries, int count);
/* What the record query reports: count entries of entrySize bytes each; count -1: failure. */
FAKE_OVREL_API void fake_ovrel_set_query_result(const void *entries, int entrySize, int count);
/* Waits (up to timeoutMs) until no record query runs; 1 when idle. */
FAKE_OVREL_API int fake_ovrel_wait_query(int timeoutMs);
/* Factory code given to the last Ovrel_InitSDK, -1 before any. */
FAKE_OVREL_API int fake_ovrel_init_fac(void);
/* The current directory at the time the library was loaded. */
FAKE_OVREL_API int fake_ovrel_load_dir(char *buf, int size);

/* Callbacks, each run on a library thread; the call returns after the callback has returned.
 * Result 1 when a callback was registered (and called), 0 otherwise. */
FAKE_OVREL_API int fake_ovrel_fire_message(int loginHandle, int messageType, const char *states,
                                           int length);
FAKE_OVREL_API int fake_ovrel_fire_disconnect(int loginHandle);
/* Stream data of a live or playback handle. */
FAKE_OVREL_API int fake_ovrel_fire_stream(int handle, int dataType, const char *data, int length);
/* Position of a playback or download handle. */
FAKE_OVREL_API int fake_ovrel_fire_pos(int handle, int total, int current);
FAKE_OVREL_API int fake_ovrel_fire_talk(int talkHandle, const char *data, int length,
                                        unsigned char flag);

#ifdef __cplusplus
}

#include <dlfcn.h>
#include <string>

/* The control functions of one loaded copy of the fake, resolved from its module handle. */
struct FakeOvrelControl
{
    explicit FakeOvrelControl(void *module)
    {
#define FAKE_OVREL_BIND(name)                                                                      \
    name = reinterpret_cast<decltype(&fake_ovrel_##name)>(dlsym(module, "fake_ovrel_" #name))
        FAKE_OVREL_BIND(reset);
        FAKE_OVREL_BIND(call_count);
        FAKE_OVREL_BIND(call_args);
        FAKE_OVREL_BIND(call_log);
        FAKE_OVREL_BIND(set_result);
        FAKE_OVREL_BIND(set_error);
        FAKE_OVREL_BIND(set_login_result);
        FAKE_OVREL_BIND(set_config);
        FAKE_OVREL_BIND(set_search_result);
        FAKE_OVREL_BIND(set_query_result);
        FAKE_OVREL_BIND(wait_query);
        FAKE_OVREL_BIND(init_fac);
        FAKE_OVREL_BIND(load_dir);
        FAKE_OVREL_BIND(fire_message);
        FAKE_OVREL_BIND(fire_disconnect);
        FAKE_OVREL_BIND(fire_stream);
        FAKE_OVREL_BIND(fire_pos);
        FAKE_OVREL_BIND(fire_talk);
#undef FAKE_OVREL_BIND
    }
    bool valid() const
    {
        return reset != nullptr;
    }

    std::string last_args(const char *exportName, int index = -1) const
    {
        char buf[1024];
        return call_args(exportName, index, buf, sizeof buf) < 0 ? std::string("<none>")
                                                                 : std::string(buf);
    }
    std::string log() const
    {
        const int n = call_log(nullptr, 0);
        std::string text(static_cast<size_t>(n) + 1, '\0');
        call_log(&text[0], n + 1);
        text.resize(static_cast<size_t>(n));
        return text;
    }
    std::string loaded_in() const
    {
        char buf[4096];
        load_dir(buf, sizeof buf);
        return buf;
    }

    decltype(&fake_ovrel_reset) reset = nullptr;
    decltype(&fake_ovrel_call_count) call_count = nullptr;
    decltype(&fake_ovrel_call_args) call_args = nullptr;
    decltype(&fake_ovrel_call_log) call_log = nullptr;
    decltype(&fake_ovrel_set_result) set_result = nullptr;
    decltype(&fake_ovrel_set_error) set_error = nullptr;
    decltype(&fake_ovrel_set_login_result) set_login_result = nullptr;
    decltype(&fake_ovrel_set_config) set_config = nullptr;
    decltype(&fake_ovrel_set_search_result) set_search_result = nullptr;
    decltype(&fake_ovrel_set_query_result) set_query_result = nullptr;
    decltype(&fake_ovrel_wait_query) wait_query = nullptr;
    decltype(&fake_ovrel_init_fac) init_fac = nullptr;
    decltype(&fake_ovrel_load_dir) load_dir = nullptr;
    decltype(&fake_ovrel_fire_message) fire_message = nullptr;
    decltype(&fake_ovrel_fire_disconnect) fire_disconnect = nullptr;
    decltype(&fake_ovrel_fire_stream) fire_stream = nullptr;
    decltype(&fake_ovrel_fire_pos) fire_pos = nullptr;
    decltype(&fake_ovrel_fire_talk) fire_talk = nullptr;
};
#endif /* __cplusplus */

#endif /* FAKE_OVREL_H */
