/*
 * FakePlayApi.h - a fake play library of the PlayApi_ family for tests that need decoding
 * without decoding.
 *
 * What it is
 *   tests/device/sdk/CMakeLists.txt builds two shared libraries from FakePlayApi.cpp:
 *     fake_playapi       every PlayApi_ export of PlayApi.h
 *     fake_playapi_bare  only PlayApi_StopSound, for the "library lacks an export" paths
 *   Both also export the fake_playapi_* control functions below. Every export records its call
 *   (name and arguments as text) and answers from a small in-library state; callbacks are fired
 *   on demand by the control functions, on a thread of the library.
 *
 * How to use it: as FakeOvrel.h describes for the fake adapter (DEPENDS fake_playapi, ENV
 * "CORVANE_FAKE_PLAYAPI=$<TARGET_FILE:fake_playapi>", FakeSdkTree.h to lay out the SDK folder),
 * then FakePlayApiControl ctl(playSdk->GetModule()).
 *
 * Default answers: every bool export true, unless fake_playapi_set_result gives the export
 * another int result (0 = false); PlayApi_GetPlayPos the value of fake_playapi_set_play_pos
 * (0.0 at first); PlayApi_GetVolume, PlayApi_GetBufferValue, PlayApi_GetSourceBufferRemain 0
 * unless set; PlayApi_QueryInfo kind 1 fills the time of fake_playapi_set_osd_time (all zero at
 * first) and sets *length to 24. The display callback of a port is the last one given by
 * PlayApi_OpenStreamEx, PlayApi_OpenFileEx or PlayApi_SetDisplayCallBack.
 *
 * Argument texts (fake_playapi_call_args): comma-separated; ints in decimal, floats with %g,
 * file names as the text itself, every other pointer (data, records, callbacks, user values) and
 * the window handle as its address ("0" for null).
 */
#ifndef FAKE_PLAYAPI_H
#define FAKE_PLAYAPI_H

#include "PlayApi.h"

#ifdef FAKE_PLAYAPI_BUILD
#define FAKE_PLAYAPI_API __attribute__((visibility("default")))
#else
#define FAKE_PLAYAPI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

FAKE_PLAYAPI_API void fake_playapi_reset(void);
FAKE_PLAYAPI_API int fake_playapi_call_count(const char *exportName);
FAKE_PLAYAPI_API int fake_playapi_call_args(const char *exportName, int index, char *buf, int size);
FAKE_PLAYAPI_API int fake_playapi_call_log(char *buf, int size);
FAKE_PLAYAPI_API void fake_playapi_set_result(const char *exportName, int value);
FAKE_PLAYAPI_API void fake_playapi_set_play_pos(float position);
FAKE_PLAYAPI_API void fake_playapi_set_osd_time(int year, int month, int day, int hour, int minute,
                                                int second);

/* Callbacks, each run on a library thread; the call returns after the callback has returned.
 * Result 1 when a callback was registered (and called), 0 otherwise. */
/* A grey I420 picture of width x height on the port's display callback. */
FAKE_PLAYAPI_API int fake_playapi_fire_display(int port, int width, int height);
FAKE_PLAYAPI_API int fake_playapi_fire_file_end(int port);
FAKE_PLAYAPI_API int fake_playapi_fire_file_ref(int port);
FAKE_PLAYAPI_API int fake_playapi_fire_file_state(int port, int state);
FAKE_PLAYAPI_API int fake_playapi_fire_need_password(int port, int errorCode);
/* One block on the capture callback of PlayApi_OpenAudioRecord (while it is open). */
FAKE_PLAYAPI_API int fake_playapi_fire_capture(const char *data, int length);

#ifdef __cplusplus
}

#include <dlfcn.h>
#include <string>

/* The control functions of one loaded copy of the fake, resolved from its module handle. */
struct FakePlayApiControl
{
    explicit FakePlayApiControl(void *module)
    {
#define FAKE_PLAYAPI_BIND(name)                                                                    \
    name = reinterpret_cast<decltype(&fake_playapi_##name)>(dlsym(module, "fake_playapi_" #name))
        FAKE_PLAYAPI_BIND(reset);
        FAKE_PLAYAPI_BIND(call_count);
        FAKE_PLAYAPI_BIND(call_args);
        FAKE_PLAYAPI_BIND(call_log);
        FAKE_PLAYAPI_BIND(set_result);
        FAKE_PLAYAPI_BIND(set_play_pos);
        FAKE_PLAYAPI_BIND(set_osd_time);
        FAKE_PLAYAPI_BIND(fire_display);
        FAKE_PLAYAPI_BIND(fire_file_end);
        FAKE_PLAYAPI_BIND(fire_file_ref);
        FAKE_PLAYAPI_BIND(fire_file_state);
        FAKE_PLAYAPI_BIND(fire_need_password);
        FAKE_PLAYAPI_BIND(fire_capture);
#undef FAKE_PLAYAPI_BIND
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

    decltype(&fake_playapi_reset) reset = nullptr;
    decltype(&fake_playapi_call_count) call_count = nullptr;
    decltype(&fake_playapi_call_args) call_args = nullptr;
    decltype(&fake_playapi_call_log) call_log = nullptr;
    decltype(&fake_playapi_set_result) set_result = nullptr;
    decltype(&fake_playapi_set_play_pos) set_play_pos = nullptr;
    decltype(&fake_playapi_set_osd_time) set_osd_time = nullptr;
    decltype(&fake_playapi_fire_display) fire_display = nullptr;
    decltype(&fake_playapi_fire_file_end) fire_file_end = nullptr;
    decltype(&fake_playapi_fire_file_ref) fire_file_ref = nullptr;
    decltype(&fake_playapi_fire_file_state) fire_file_state = nullptr;
    decltype(&fake_playapi_fire_need_password) fire_need_password = nullptr;
    decltype(&fake_playapi_fire_capture) fire_capture = nullptr;
};
#endif /* __cplusplus */

#endif /* FAKE_PLAYAPI_H */
