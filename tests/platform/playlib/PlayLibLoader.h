// Loads the built play library with dlopen (RTLD_LOCAL, as the client does) and resolves the
// PlayApi_ exports the tests and the benchmark call.
#pragma once

#include "PlayApi.h"
#include "PlayApiLog.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace testplay {

inline std::string LibraryPath()
{
    const char *dist = std::getenv("CORVANE_DIST_DIR");
#ifdef CORVANE_DEFAULT_DIST_DIR
    if (!dist || !*dist)
        dist = CORVANE_DEFAULT_DIST_DIR;
#endif
    if (!dist || !*dist)
        throw std::runtime_error("CORVANE_DIST_DIR is not set");
    return std::string(dist) + "/bin/SDK/libPlayApi.so";
}

// A few exports a line reads better than the layout the formatter gives this list.
// clang-format off
#define TESTPLAY_EXPORTS(X)                                                                        \
    X(OpenStreamEx) X(OpenStream) X(CloseStream) X(InputData) X(StartPlay) X(StopPlay)             \
    X(PlayPause) X(PlayFast) X(PlaySlow) X(PlayOneByOneForhead) X(PlayOneByOneBack)                \
    X(GetPlayPos) X(SetPlayPos) X(SetParam) X(SetNeedDecodePasswordCallbackFun)                    \
    X(StartDataRecord) X(StopDataRecord) X(OpenFileEx) X(CloseFile) X(SetFileEndCallBack)          \
    X(QueryInfo) X(CatchPic) X(SetColor) X(GetColor) X(GetSourceBufferRemain) X(SetVolume)         \
    X(GetVolume) X(PlaySound) X(StopSound) X(OpenAudioRecord) X(CloseAudioRecord)                  \
    X(SetStreamOpenMode) X(RefreshPlay) X(ResetSourceBuffer) X(SetDisplayBuf) X(HoldPicture)       \
    X(ReleasePicture) X(SetLogCallBack)
// clang-format on

struct PlayLib
{
#define TESTPLAY_FIELD(name) decltype(&PlayApi_##name) name = nullptr;
    TESTPLAY_EXPORTS(TESTPLAY_FIELD)
#undef TESTPLAY_FIELD
    void *handle = nullptr;

    PlayLib()
    {
        const std::string path = LibraryPath();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
#define TESTPLAY_RESOLVE(name)                                                                     \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, "PlayApi_" #name));                      \
    if (!name)                                                                                     \
        throw std::runtime_error("missing export PlayApi_" #name);
        TESTPLAY_EXPORTS(TESTPLAY_RESOLVE)
#undef TESTPLAY_RESOLVE
    }
    // The library stays loaded, as in the client.
};

inline PlayLib &Lib()
{
    static PlayLib lib;
    return lib;
}

} // namespace testplay
