// The fake play library: see FakePlayApi.h.
#include "FakePlayApi.h"
#include "FakeRecorder.h"

using fake::Str;

namespace {

// The callbacks one port currently has, each next to the user pointer handed back when it fires. A
// null function pointer means nothing is registered, and the fire functions then return 0 without
// starting a thread. The struct is copied as a whole, so a fire function works on one consistent
// set even if the port is registered anew meanwhile.
struct PortCallbacks
{
    PLAYAPI_DISPLAY_CALLBACK display = nullptr;
    void *displayUser = nullptr;
    PLAYAPI_FILE_END_CALLBACK fileEnd = nullptr;
    void *fileEndUser = nullptr;
    PLAYAPI_FILE_REF_CALLBACK fileRef = nullptr;
    void *fileRefUser = nullptr;
    // Has no user pointer beside it: the file state callback is called with port and state alone.
    PLAYAPI_FILE_STATE_CALLBACK fileState = nullptr;
    PLAYAPI_NEED_PASSWORD_CALLBACK password = nullptr;
    void *passwordUser = nullptr;
};

// Everything the library remembers between calls. The recorder has a mutex of its own, and lock
// guards the remaining fields. Some exports ask the recorder for a result while they hold lock;
// that order is fine because the recorder never takes lock itself.
struct State
{
    fake::Recorder rec;
    std::mutex lock;
    // An entry appears when a callback is first registered for the port. Only fake_playapi_reset
    // removes entries.
    std::map<int, PortCallbacks> ports;
    // One for the whole library, not per port, as PlayApi_OpenAudioRecord takes no port.
    PLAYAPI_AUDIO_CAPTURE_CALLBACK capture = nullptr;
    void *captureUser = nullptr;
    float playPos = 0.0f;
    PLAYAPI_OSD_TIME osd{};
};

// Creates the state on first use, which the language makes safe between threads. The object is
// never deleted, so an export called during process exit still finds a live mutex and maps.
State &S()
{
    static State *state = new State();
    return *state;
}

// The answer of a bool export: true when no result was set for the name, otherwise true for any
// value but 0, so -1 also counts as true.
bool BoolResult(const char *name)
{
    return S().rec.Result(name, 1) != 0;
}
// The answer of an int export, 0 when no result was set. No export of the bare build calls it,
// hence maybe_unused.
[[maybe_unused]] int IntResult(const char *name)
{
    return static_cast<int>(S().rec.Result(name, 0));
}

// Returns a copy so that the callback can run with the lock released. A callback may call an
// export that takes the lock on the library thread; if the firing thread still held it while
// waiting for that thread, both would hang. An unknown port gives an empty set, and find adds no
// entry for it.
PortCallbacks Port(int port)
{
    std::lock_guard<std::mutex> lock(S().lock);
    auto it = S().ports.find(port);
    return it == S().ports.end() ? PortCallbacks() : it->second;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Control
// ---------------------------------------------------------------------------------------------

FAKE_PLAYAPI_API void fake_playapi_reset(void)
{
    // Drops the recorded calls, the log and the set results, so every export is back to its
    // default answer. The recorder locks itself, so this runs before the state lock is taken.
    S().rec.Clear();
    std::lock_guard<std::mutex> lock(S().lock);
    S().ports.clear();
    S().capture = nullptr;
    S().captureUser = nullptr;
    S().playPos = 0.0f;
    S().osd = PLAYAPI_OSD_TIME{};
}

FAKE_PLAYAPI_API int fake_playapi_call_count(const char *exportName)
{
    // Counts calls under the full export name, such as PlayApi_StopSound, including those that
    // were answered with false.
    return S().rec.Count(exportName);
}

FAKE_PLAYAPI_API int fake_playapi_call_args(const char *exportName, int index, char *buf, int size)
{
    // The returned length is that of the whole text even if buf was too small: for "3,1" and size
    // 3, buf receives "3," and the result is 3. A result of size or more therefore means the text
    // was cut.
    return S().rec.Args(exportName, index, buf, size);
}

FAKE_PLAYAPI_API int fake_playapi_call_log(char *buf, int size)
{
    // One line per call in the order recorded, as name(arguments). With a null buf nothing is
    // copied and the needed length is still returned.
    return S().rec.Log(buf, size);
}

FAKE_PLAYAPI_API void fake_playapi_set_result(const char *exportName, int value)
{
    // Stays in force for every later call of that export until it is set again or reset.
    S().rec.SetResult(exportName, value);
}

FAKE_PLAYAPI_API void fake_playapi_set_play_pos(float position)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().playPos = position;
}

FAKE_PLAYAPI_API void fake_playapi_set_osd_time(int year, int month, int day, int hour, int minute,
                                                int second)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().osd = PLAYAPI_OSD_TIME{year, month, day, hour, minute, second};
}

FAKE_PLAYAPI_API int fake_playapi_fire_display(int port, int width, int height)
{
    const PortCallbacks cbs = Port(port);
    // A size that is not positive gets the same 0 as a missing callback.
    if (!cbs.display || width <= 0 || height <= 0)
        return 0;
    // One luma byte per pixel plus two quarter-size colour planes: 4 x 2 gives 12 bytes. Filling
    // all of them with 0x80 gives mid grey, since 0x80 is the neutral value of the colour planes.
    const int size = width * height * 3 / 2;
    std::vector<char> frame(static_cast<size_t>(size), static_cast<char>(0x80));
    // Capturing by reference is sound because the call joins the thread before frame goes out of
    // scope. For the same reason the callback must copy any pixels it wants to keep.
    fake::RunOnLibraryThread(
        [&] { cbs.display(port, frame.data(), size, width, height, 0, 0, cbs.displayUser); });
    return 1;
}

FAKE_PLAYAPI_API int fake_playapi_fire_file_end(int port)
{
    const PortCallbacks cbs = Port(port);
    if (!cbs.fileEnd)
        return 0;
    fake::RunOnLibraryThread([&] { cbs.fileEnd(port, cbs.fileEndUser); });
    return 1;
}

FAKE_PLAYAPI_API int fake_playapi_fire_file_ref(int port)
{
    const PortCallbacks cbs = Port(port);
    if (!cbs.fileRef)
        return 0;
    fake::RunOnLibraryThread([&] { cbs.fileRef(port, cbs.fileRefUser); });
    return 1;
}

FAKE_PLAYAPI_API int fake_playapi_fire_file_state(int port, int state)
{
    const PortCallbacks cbs = Port(port);
    if (!cbs.fileState)
        return 0;
    fake::RunOnLibraryThread([&] { cbs.fileState(port, state); });
    return 1;
}

FAKE_PLAYAPI_API int fake_playapi_fire_need_password(int port, int errorCode)
{
    const PortCallbacks cbs = Port(port);
    if (!cbs.password)
        return 0;
    fake::RunOnLibraryThread([&] { cbs.password(port, errorCode, cbs.passwordUser); });
    return 1;
}

FAKE_PLAYAPI_API int fake_playapi_fire_capture(const char *data, int length)
{
    PLAYAPI_AUDIO_CAPTURE_CALLBACK cb;
    void *user;
    {
        // Callback and user pointer are read under one lock so they belong to the same
        // registration. The lock ends with this block, before the callback runs, as with Port.
        std::lock_guard<std::mutex> lock(S().lock);
        cb = S().capture;
        user = S().captureUser;
    }
    if (!cb)
        return 0;
    // The caller's data pointer is passed on as it is, without a copy or a length check.
    fake::RunOnLibraryThread([&] { cb(data, length, user); });
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The family
// ---------------------------------------------------------------------------------------------

bool PlayApi_StopSound(void)
{
    // Stands outside the FAKE_PLAYAPI_BARE block, so both builds export it.
    S().rec.Record("PlayApi_StopSound");
    return BoolResult("PlayApi_StopSound");
}

#ifndef FAKE_PLAYAPI_BARE

// An export that takes just a port and has no effect beyond its record. The name is turned into
// text for both the record and the result lookup, so the two cannot drift apart.
#define FAKE_PORT_ONLY(name)                                                                       \
    bool PlayApi_##name(int port)                                                                  \
    {                                                                                              \
        S().rec.Record("PlayApi_" #name, port);                                                    \
        return BoolResult("PlayApi_" #name);                                                       \
    }
// The same with one more int. The arg given here only names the parameter; its value is what gets
// recorded.
#define FAKE_PORT_INT(name, arg)                                                                   \
    bool PlayApi_##name(int port, int arg)                                                         \
    {                                                                                              \
        S().rec.Record("PlayApi_" #name, port, arg);                                               \
        return BoolResult("PlayApi_" #name);                                                       \
    }

// Closing or stopping changes no state: the callbacks of a port stay registered after CloseStream,
// StopPlay or CloseFile and can still be fired.
FAKE_PORT_ONLY(CloseStream)
FAKE_PORT_ONLY(StopPlay)
FAKE_PORT_ONLY(PlayFast)
FAKE_PORT_ONLY(PlaySlow)
FAKE_PORT_ONLY(PlayOneByOneForhead)
FAKE_PORT_ONLY(PlayOneByOneBack)
FAKE_PORT_ONLY(RefreshPlay)
FAKE_PORT_ONLY(PlaySound)
FAKE_PORT_ONLY(StopSoundShare)
FAKE_PORT_ONLY(ResetSourceBuffer)
FAKE_PORT_ONLY(StopDataRecord)
FAKE_PORT_ONLY(CloseFile)
FAKE_PORT_INT(SetStreamOpenMode, mode)
FAKE_PORT_INT(PlayPause, pause)
FAKE_PORT_INT(SetDisplayBuf, frames)
FAKE_PORT_INT(ResetBuffer, kind)
FAKE_PORT_INT(SetVolume, volume)

#undef FAKE_PORT_ONLY
#undef FAKE_PORT_INT

bool PlayApi_InitDDraw(int value)
{
    S().rec.Record("PlayApi_InitDDraw", value);
    return BoolResult("PlayApi_InitDDraw");
}

bool PlayApi_OpenStream(int port, const unsigned char *header, int headerLength, int bufferSize)
{
    // The header is recorded by address, so port 3 with a null header, length 0 and buffer size
    // 1024 gives "3,0,0,1024".
    S().rec.Record("PlayApi_OpenStream", port, header, headerLength, bufferSize);
    return BoolResult("PlayApi_OpenStream");
}

bool PlayApi_OpenStreamEx(int port, int bufferSize, int mode, PLAYAPI_DISPLAY_CALLBACK display,
                          int value, void *user)
{
    S().rec.Record("PlayApi_OpenStreamEx", port, bufferSize, mode, display, value, user);
    const bool ok = BoolResult("PlayApi_OpenStreamEx");
    // A refused open leaves the earlier display callback of the port in place. The call was
    // recorded before this, so a test can count refused opens too.
    if (ok) {
        std::lock_guard<std::mutex> lock(S().lock);
        S().ports[port].display = display;
        S().ports[port].displayUser = user;
    }
    return ok;
}

bool PlayApi_InputData(int port, const char *data, int length, int dataType)
{
    S().rec.Record("PlayApi_InputData", port, data, length, dataType);
    return BoolResult("PlayApi_InputData");
}

bool PlayApi_StartPlay(int port, PLAYAPI_HWND window)
{
    S().rec.Record("PlayApi_StartPlay", port, window);
    return BoolResult("PlayApi_StartPlay");
}

float PlayApi_GetPlayPos(int port)
{
    // One position serves all ports, and a result set for this export has no influence on it.
    S().rec.Record("PlayApi_GetPlayPos", port);
    std::lock_guard<std::mutex> lock(S().lock);
    return S().playPos;
}

bool PlayApi_SetPlayPos(int port, float position)
{
    // Only records: PlayApi_GetPlayPos keeps its value until fake_playapi_set_play_pos changes it.
    S().rec.Record("PlayApi_SetPlayPos", port, position);
    return BoolResult("PlayApi_SetPlayPos");
}

bool PlayApi_SetDisplayCallBack(int port, PLAYAPI_DISPLAY_CALLBACK display, void *user)
{
    S().rec.Record("PlayApi_SetDisplayCallBack", port, display, user);
    // Unlike the open functions, this registers the callback even when the set result is false. A
    // null callback takes the registration away.
    std::lock_guard<std::mutex> lock(S().lock);
    S().ports[port].display = display;
    S().ports[port].displayUser = user;
    return BoolResult("PlayApi_SetDisplayCallBack");
}

bool PlayApi_SetParam(int port, int kind, void *value)
{
    S().rec.Record("PlayApi_SetParam", port, kind, value);
    return BoolResult("PlayApi_SetParam");
}

bool PlayApi_SetNeedDecodePasswordCallbackFun(int port, PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                              void *user)
{
    S().rec.Record("PlayApi_SetNeedDecodePasswordCallbackFun", port, callback, user);
    std::lock_guard<std::mutex> lock(S().lock);
    S().ports[port].password = callback;
    S().ports[port].passwordUser = user;
    return BoolResult("PlayApi_SetNeedDecodePasswordCallbackFun");
}

int PlayApi_GetVolume(int port)
{
    S().rec.Record("PlayApi_GetVolume", port);
    // The set result is returned as the volume itself; PlayApi_SetVolume does not change it.
    return IntResult("PlayApi_GetVolume");
}

bool PlayApi_OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample,
                             int sampleRate, int blockSize, int reserved, void *user)
{
    S().rec.Record("PlayApi_OpenAudioRecord", callback, bitsPerSample, sampleRate, blockSize,
                   reserved, user);
    const bool ok = BoolResult("PlayApi_OpenAudioRecord");
    // As with the stream open, a refused call keeps whatever capture callback was there.
    if (ok) {
        std::lock_guard<std::mutex> lock(S().lock);
        S().capture = callback;
        S().captureUser = user;
    }
    return ok;
}

bool PlayApi_CloseAudioRecord(void)
{
    S().rec.Record("PlayApi_CloseAudioRecord");
    // Drops the callback whatever the result will be, so fake_playapi_fire_capture returns 0 from
    // here on.
    std::lock_guard<std::mutex> lock(S().lock);
    S().capture = nullptr;
    S().captureUser = nullptr;
    return BoolResult("PlayApi_CloseAudioRecord");
}

bool PlayApi_CatchPic(int port, const char *fileName, int pictureType)
{
    // Str makes the recorder write the name as text; a plain char pointer would be recorded as an
    // address. No picture file is written.
    S().rec.Record("PlayApi_CatchPic", port, Str{fileName}, pictureType);
    return BoolResult("PlayApi_CatchPic");
}

bool PlayApi_SetColor(int port, int region, int brightness, int contrast, int saturation, int hue)
{
    S().rec.Record("PlayApi_SetColor", port, region, brightness, contrast, saturation, hue);
    return BoolResult("PlayApi_SetColor");
}

bool PlayApi_GetColor(int port, int region, int *brightness, int *contrast, int *saturation,
                      int *hue)
{
    // The four output values are left untouched, even when the answer is true.
    S().rec.Record("PlayApi_GetColor", port, region, brightness, contrast, saturation, hue);
    return BoolResult("PlayApi_GetColor");
}

int PlayApi_GetBufferValue(int port, int kind)
{
    // The kind is recorded but does not select the answer: one set result covers all kinds.
    S().rec.Record("PlayApi_GetBufferValue", port, kind);
    return IntResult("PlayApi_GetBufferValue");
}

int PlayApi_GetSourceBufferRemain(int port)
{
    S().rec.Record("PlayApi_GetSourceBufferRemain", port);
    return IntResult("PlayApi_GetSourceBufferRemain");
}

bool PlayApi_QueryInfo(int port, int kind, char *buffer, int size, int *length)
{
    S().rec.Record("PlayApi_QueryInfo", port, kind, buffer, size, length);
    if (!BoolResult("PlayApi_QueryInfo"))
        return false;
    // Another kind, a null buffer or one that is too small still gives true, but then neither
    // buffer nor *length is written.
    if (kind == PLAYAPI_QUERY_OSD_TIME && buffer &&
        size >= static_cast<int>(sizeof(PLAYAPI_OSD_TIME))) {
        std::lock_guard<std::mutex> lock(S().lock);
        std::memcpy(buffer, &S().osd, sizeof(PLAYAPI_OSD_TIME));
        if (length)
            *length = static_cast<int>(sizeof(PLAYAPI_OSD_TIME));
    }
    return true;
}

bool PlayApi_StartDataRecord(int port, const char *fileName, int type)
{
    S().rec.Record("PlayApi_StartDataRecord", port, Str{fileName}, type);
    return BoolResult("PlayApi_StartDataRecord");
}

bool PlayApi_OpenFile(int port, const char *fileName)
{
    S().rec.Record("PlayApi_OpenFile", port, Str{fileName});
    return BoolResult("PlayApi_OpenFile");
}

bool PlayApi_OpenFileEx(int port, const char *fileName, PLAYAPI_FILE_STATE_CALLBACK fileState,
                        PLAYAPI_DISPLAY_CALLBACK display, void *user)
{
    // The user pointer goes to the display callback only, since the file state callback takes
    // none. The file is not looked for, so any name opens unless the result is set to 0.
    S().rec.Record("PlayApi_OpenFileEx", port, Str{fileName}, fileState, display, user);
    const bool ok = BoolResult("PlayApi_OpenFileEx");
    if (ok) {
        std::lock_guard<std::mutex> lock(S().lock);
        S().ports[port].fileState = fileState;
        S().ports[port].display = display;
        S().ports[port].displayUser = user;
    }
    return ok;
}

bool PlayApi_SetFileRefCallBack(int port, PLAYAPI_FILE_REF_CALLBACK callback, void *user)
{
    S().rec.Record("PlayApi_SetFileRefCallBack", port, callback, user);
    std::lock_guard<std::mutex> lock(S().lock);
    S().ports[port].fileRef = callback;
    S().ports[port].fileRefUser = user;
    return BoolResult("PlayApi_SetFileRefCallBack");
}

bool PlayApi_SetFileEndCallBack(int port, PLAYAPI_FILE_END_CALLBACK callback, void *user)
{
    S().rec.Record("PlayApi_SetFileEndCallBack", port, callback, user);
    std::lock_guard<std::mutex> lock(S().lock);
    S().ports[port].fileEnd = callback;
    S().ports[port].fileEndUser = user;
    return BoolResult("PlayApi_SetFileEndCallBack");
}

#endif // FAKE_PLAYAPI_BARE

} // extern "C"
