// The fake net library: see FakeOvrel.h.
#include "FakeOvrel.h"
#include "FakeRecorder.h"
#include "OvrelSDKError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <unistd.h>

using fake::Str;

namespace {

// One entry serves live, playback and download handles. Live views leave pos null and downloads
// leave data null, so the fire functions test the pointer they need. The start functions fill it
// by position, so the field order matters.
struct StreamCallbacks
{
    STREAM_DATA_CALLBACK data = nullptr;
    PLAYBACK_POS_CALLBACK pos = nullptr;
    void *user = nullptr;
};

struct TalkCallback
{
    TALK_DATA_CALLBACK data = nullptr;
    void *user = nullptr;
};

// The answers and registrations of one loaded copy of the library. The lock guards the fields that
// change after loading except rec, which is called without it; loadDir is written once at load
// time and read unlocked.
struct State
{
    fake::Recorder rec;
    std::mutex lock;
    int nextLogin = 1;
    // The starting values keep handle kinds apart, which matters because live, playback and
    // download handles are keys of the same streams map. Playbacks, for example, can take 301 to
    // 400 before they reach the first download handle.
    int nextReal = 101;
    int nextTalk = 201;
    int nextPlay = 301;
    int nextDownload = 401;
    int initFac = -1;
    int error = 0;
    bool haveLogin = false;
    DEVICE_LOGIN_RESULT login{};
    // Keyed by command alone; the channel and sub-index of a request do not select a different
    // answer.
    std::map<int, std::vector<char>> configs;
    std::vector<DEVICE_SEARCH_INFO> search;
    // Kept as raw bytes because the control function takes an entry size instead of a typed
    // record.
    std::vector<char> queryEntries;
    // Stored apart from the bytes, since a reported failure has the count -1 and no entries.
    int queryCount = 0;
    std::map<int, StreamCallbacks> streams;
    std::map<int, TalkCallback> talks;
    DEVICE_MESSAGE_CALLBACK messageCb = nullptr;
    void *messageUser = nullptr;
    DEVICE_DISCONNECT_CALLBACK disconnectCb = nullptr;
    void *disconnectUser = nullptr;
    // True from the acceptance of a record query until its callback has returned. It limits the
    // library to one query at a time.
    bool queryRunning = false;
    std::condition_variable queryIdle;
    char loadDir[4096] = {0};
};

// Never destroyed: detached query threads may still use it while the process ends.
State &S()
{
    // Created on first use, so the load-time constructor below can reach it without depending on
    // the initialization order of globals.
    static State *state = new State();
    return *state;
}

// Runs while the library is being loaded, before the loader hands the module back, so it sees the
// directory the loading code had set at that moment, even if that is changed back right
// afterwards.
__attribute__((constructor)) void RememberLoadDirectory()
{
    if (!getcwd(S().loadDir, sizeof S().loadDir))
        S().loadDir[0] = '\0';
}

// Looks up the override set for an export and gives the fallback if there is none. The bool
// exports compare the outcome with 0, so an override of 0 makes them return false.
[[maybe_unused]] int Result(const char *name, int fallback)
{
    return static_cast<int>(S().rec.Result(name, fallback));
}

// Gives the forced result or the next number of the counter. It takes the state lock itself and
// the mutex is not recursive, so callers must not hold it. The bare build has no caller, hence the
// attribute.
[[maybe_unused]] int NewHandle(const char *name, int &counter)
{
    // The fallback is -2147483648, the lowest int, and marks "no override". Zero cannot serve as
    // the mark because tests force 0 to make a start fail.
    const long long forced = S().rec.Result(name, -0x7fffffffLL - 1);
    std::lock_guard<std::mutex> lock(S().lock);
    if (forced != -0x7fffffffLL - 1)
        return static_cast<int>(forced);
    // A forced result returns earlier and uses up no number: after logins 1 and 2 and a forced 0,
    // the next normal login gets 3.
    return counter++;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------------------------
// Control
// ---------------------------------------------------------------------------------------------

FAKE_OVREL_API void fake_ovrel_reset(void)
{
    State &s = S();
    // Comes before the lock is taken, since the wait locks the same mutex. It lets a running query
    // deliver its callback before the answers are cleared. Called from inside that callback it
    // would use up the whole timeout, because the query counts as running until the callback
    // returns.
    fake_ovrel_wait_query(30000);
    s.rec.Clear();
    std::lock_guard<std::mutex> lock(s.lock);
    s.nextLogin = 1;
    s.nextReal = 101;
    s.nextTalk = 201;
    s.nextPlay = 301;
    s.nextDownload = 401;
    s.initFac = -1;
    s.error = 0;
    s.haveLogin = false;
    s.login = DEVICE_LOGIN_RESULT{};
    s.configs.clear();
    s.search.clear();
    s.queryEntries.clear();
    s.queryCount = 0;
    s.streams.clear();
    s.talks.clear();
    s.messageCb = nullptr;
    s.messageUser = nullptr;
    s.disconnectCb = nullptr;
    s.disconnectUser = nullptr;
}

FAKE_OVREL_API int fake_ovrel_call_count(const char *exportName)
{
    return S().rec.Count(exportName);
}

FAKE_OVREL_API int fake_ovrel_call_args(const char *exportName, int index, char *buf, int size)
{
    return S().rec.Args(exportName, index, buf, size);
}

FAKE_OVREL_API int fake_ovrel_call_log(char *buf, int size)
{
    return S().rec.Log(buf, size);
}

FAKE_OVREL_API void fake_ovrel_set_result(const char *exportName, int value)
{
    S().rec.SetResult(exportName, value);
}

FAKE_OVREL_API void fake_ovrel_set_error(int error)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().error = error;
}

FAKE_OVREL_API void fake_ovrel_set_login_result(const DEVICE_LOGIN_RESULT *result)
{
    std::lock_guard<std::mutex> lock(S().lock);
    // Null switches the record off again: later logins still succeed but leave the caller's record
    // as it was.
    S().haveLogin = result != nullptr;
    if (result)
        S().login = *result;
}

FAKE_OVREL_API void fake_ovrel_set_config(int command, const void *data, int size)
{
    std::lock_guard<std::mutex> lock(S().lock);
    const char *bytes = static_cast<const char *>(data);
    // Null data or a size of 0 or less stores an empty answer. Ovrel_GetDevConfig then still
    // succeeds but writes nothing, just as for a command that was never set.
    S().configs[command] =
        (bytes && size > 0) ? std::vector<char>(bytes, bytes + size) : std::vector<char>();
}

FAKE_OVREL_API void fake_ovrel_set_search_result(const DEVICE_SEARCH_INFO *entries, int count)
{
    std::lock_guard<std::mutex> lock(S().lock);
    // With null entries or a count of 0 or less the range is empty, which clears the list.
    S().search.assign(entries, entries + (entries && count > 0 ? count : 0));
}

FAKE_OVREL_API void fake_ovrel_set_query_result(const void *entries, int entrySize, int count)
{
    std::lock_guard<std::mutex> lock(S().lock);
    const char *bytes = static_cast<const char *>(entries);
    // Widened to size_t before multiplying so the product is not computed in int. 3 entries of 100
    // bytes give 300; a count of -1 gives 0 bytes, while the -1 itself is kept for the callback.
    const size_t total =
        (bytes && count > 0 && entrySize > 0) ? size_t(count) * size_t(entrySize) : 0;
    S().queryEntries.assign(bytes, bytes + total);
    S().queryCount = count;
}

FAKE_OVREL_API int fake_ovrel_wait_query(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(S().lock);
    // The wait releases the lock while it sleeps, so the query thread can clear the flag. The
    // predicate is tested first, so an idle library answers 1 at once, and a spurious wake-up does
    // not end the wait.
    return S().queryIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [] { return !S().queryRunning; })
               ? 1
               : 0;
}

FAKE_OVREL_API int fake_ovrel_init_fac(void)
{
    std::lock_guard<std::mutex> lock(S().lock);
    return S().initFac;
}

FAKE_OVREL_API int fake_ovrel_load_dir(char *buf, int size)
{
    // The full length is returned even when the copy is cut: for "/tmp/a" and a size of 4 the
    // buffer gets "/tm" and the result is 6.
    const int n = static_cast<int>(std::strlen(S().loadDir));
    if (buf && size > 0) {
        std::strncpy(buf, S().loadDir, static_cast<size_t>(size) - 1);
        // strncpy writes no terminator when the text fills the space it was given.
        buf[size - 1] = '\0';
    }
    return n;
}

FAKE_OVREL_API int fake_ovrel_fire_message(int loginHandle, int messageType, const char *states,
                                           int length)
{
    DEVICE_MESSAGE_CALLBACK cb;
    void *user;
    {
        // The pair is copied under the lock and called after its release, so the callback may
        // itself call exports that take the lock, such as one that stops a stream.
        std::lock_guard<std::mutex> lock(S().lock);
        cb = S().messageCb;
        user = S().messageUser;
    }
    if (!cb)
        return 0;
    // The login handle is passed on unchecked, because the state keeps no list of open logins.
    fake::RunOnLibraryThread([&] { cb(loginHandle, messageType, states, length, user); });
    return 1;
}

FAKE_OVREL_API int fake_ovrel_fire_disconnect(int loginHandle)
{
    DEVICE_DISCONNECT_CALLBACK cb;
    void *user;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        cb = S().disconnectCb;
        user = S().disconnectUser;
    }
    if (!cb)
        return 0;
    // The two arguments between the handle and the user value are fixed at 0.
    fake::RunOnLibraryThread([&] { cb(loginHandle, 0, 0, user); });
    return 1;
}

FAKE_OVREL_API int fake_ovrel_fire_stream(int handle, int dataType, const char *data, int length)
{
    StreamCallbacks cbs;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().streams.find(handle);
        // A handle that was never started or has been stopped gives 0, the same answer as a stream
        // registered without a data callback.
        if (it == S().streams.end())
            return 0;
        // Copied by value because the callback may stop its own stream, which erases the map entry
        // and would leave the iterator dangling.
        cbs = it->second;
    }
    if (!cbs.data)
        return 0;
    fake::RunOnLibraryThread([&] { cbs.data(handle, dataType, data, length, cbs.user); });
    return 1;
}

FAKE_OVREL_API int fake_ovrel_fire_pos(int handle, int total, int current)
{
    StreamCallbacks cbs;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().streams.find(handle);
        if (it == S().streams.end())
            return 0;
        cbs = it->second;
    }
    // Live handles are in the map too but have no position callback, so they end here with 0.
    if (!cbs.pos)
        return 0;
    fake::RunOnLibraryThread([&] { cbs.pos(handle, total, current, cbs.user); });
    return 1;
}

FAKE_OVREL_API int fake_ovrel_fire_talk(int talkHandle, const char *data, int length,
                                        unsigned char flag)
{
    TalkCallback cb;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().talks.find(talkHandle);
        if (it == S().talks.end())
            return 0;
        // A copy, as for streams: the callback may call Ovrel_StopTalk on its own handle.
        cb = it->second;
    }
    if (!cb.data)
        return 0;
    fake::RunOnLibraryThread([&] { cb.data(talkHandle, data, length, flag, cb.user); });
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The family
// ---------------------------------------------------------------------------------------------

bool Ovrel_Logout(int loginHandle)
{
    // Streams and talks started under this login stay registered, so they can still be fired after
    // the logout until they are stopped or the fake is reset.
    S().rec.Record("Ovrel_Logout", loginHandle);
    return Result("Ovrel_Logout", 1) != 0;
}

#ifndef FAKE_OVREL_BARE

bool Ovrel_InitSDK(int fac)
{
    S().rec.Record("Ovrel_InitSDK", fac);
    {
        std::lock_guard<std::mutex> lock(S().lock);
        // Kept even when the result is forced to false, so a test can check the code passed to a
        // failing start.
        S().initFac = fac;
    }
    return Result("Ovrel_InitSDK", 1) != 0;
}

void Ovrel_UnInitSDK(void)
{
    // Clears nothing: the factory code, callbacks and handles stay as they were.
    S().rec.Record("Ovrel_UnInitSDK");
}

int Ovrel_LoginDevice(const char *address, int port, const char *user, const char *password,
                      DEVICE_LOGIN_RESULT *result, int loginType)
{
    S().rec.Record("Ovrel_LoginDevice", Str{address}, port, Str{user}, Str{password}, result,
                   loginType);
    // Fetched before the lock below, since NewHandle locks the same mutex.
    const int handle = NewHandle("Ovrel_LoginDevice", S().nextLogin);
    std::lock_guard<std::mutex> lock(S().lock);
    if (handle != 0 && result && S().haveLogin) {
        // The assignment replaces the whole record, so the caller's two bytes are saved first and
        // put back after it. A failed login does not touch the record.
        const uint8_t b32 = result->byte32;
        const uint8_t b33 = result->byte33;
        *result = S().login;
        result->byte32 = b32;
        result->byte33 = b33;
    }
    return handle;
}

int Ovrel_StartRealPlay(int loginHandle, int channel, int streamType, int reserved,
                        STREAM_DATA_CALLBACK cb, void *user, int *error)
{
    S().rec.Record("Ovrel_StartRealPlay", loginHandle, channel, streamType, reserved, cb, user,
                   error);
    const int handle = NewHandle("Ovrel_StartRealPlay", S().nextReal);
    std::lock_guard<std::mutex> lock(S().lock);
    // The error code is written just on this path; after a successful start *error keeps the
    // caller's value. A forced result other than 0, even a negative one, counts as a handle and is
    // registered.
    if (handle == 0) {
        if (error)
            *error = S().error;
        return 0;
    }
    S().streams[handle] = StreamCallbacks{cb, nullptr, user};
    return handle;
}

int Ovrel_StopRealPlay(int realHandle, int loginHandle, int channel)
{
    S().rec.Record("Ovrel_StopRealPlay", realHandle, loginHandle, channel);
    {
        std::lock_guard<std::mutex> lock(S().lock);
        // Erased before the result is looked up, so a stop forced to fail still ends delivery.
        // Erasing an unknown handle does nothing.
        S().streams.erase(realHandle);
    }
    return Result("Ovrel_StopRealPlay", 1);
}

int Ovrel_StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *format, TALK_DATA_CALLBACK cb,
                    void *user)
{
    S().rec.Record("Ovrel_StartTalk", loginHandle, format, cb, user);
    const int handle = NewHandle("Ovrel_StartTalk", S().nextTalk);
    if (handle != 0) {
        std::lock_guard<std::mutex> lock(S().lock);
        S().talks[handle] = TalkCallback{cb, user};
    }
    return handle;
}

bool Ovrel_StopTalk(int talkHandle, int reserved)
{
    S().rec.Record("Ovrel_StopTalk", talkHandle, reserved);
    {
        std::lock_guard<std::mutex> lock(S().lock);
        S().talks.erase(talkHandle);
    }
    return Result("Ovrel_StopTalk", 1) != 0;
}

int Ovrel_SendTalkData(int talkHandle, const char *packet, int length)
{
    S().rec.Record("Ovrel_SendTalkData", talkHandle, packet, length);
    // Reports the complete packet as sent unless overridden; the data itself is not kept.
    return Result("Ovrel_SendTalkData", length);
}

bool Ovrel_GetDevConfig(int loginHandle, int command, int channel, void *inParam, void *outBuffer,
                        int waitMs, int subIndex, bool raw)
{
    S().rec.Record("Ovrel_GetDevConfig", loginHandle, command, channel, inParam, outBuffer, waitMs,
                   subIndex, raw);
    // A forced failure leaves outBuffer untouched.
    const bool ok = Result("Ovrel_GetDevConfig", 1) != 0;
    if (ok && outBuffer) {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().configs.find(command);
        // The number of bytes copied is the size given to fake_ovrel_set_config, as no buffer size
        // is passed in here. outBuffer must therefore hold at least that many bytes.
        if (it != S().configs.end() && !it->second.empty())
            std::memcpy(outBuffer, it->second.data(), it->second.size());
    }
    return ok;
}

bool Ovrel_SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer,
                        int subIndex, bool raw)
{
    // The buffer is not stored, so a later Ovrel_GetDevConfig still answers with what the test
    // configured.
    S().rec.Record("Ovrel_SetDevConfig", loginHandle, command, channel, inBuffer, subIndex, raw);
    return Result("Ovrel_SetDevConfig", 1) != 0;
}

bool Ovrel_MakeKeyFrame(int loginHandle, int channel, int streamType)
{
    S().rec.Record("Ovrel_MakeKeyFrame", loginHandle, channel, streamType);
    return Result("Ovrel_MakeKeyFrame", 1) != 0;
}

bool Ovrel_SendPtzCtrl(int loginHandle, int channel, int ptzCommand, const PTZ_PARAM *param,
                       void *out, int mode, bool flag)
{
    S().rec.Record("Ovrel_SendPtzCtrl", loginHandle, channel, ptzCommand, param, out, mode, flag);
    return Result("Ovrel_SendPtzCtrl", 1) != 0;
}

int Ovrel_QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK cb, void *user)
{
    S().rec.Record("Ovrel_QueryRecrodFile", query, cb, user);
    // An override other than 0 is returned at once, with no thread and no callback. The search
    // conditions in query do not filter the configured entries.
    const int forced = Result("Ovrel_QueryRecrodFile", 0);
    if (forced != 0)
        return forced;
    std::vector<char> entries;
    int count;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        // A second query during a running one is refused with -1 and gets no callback. This
        // includes a query started from within the callback.
        if (S().queryRunning)
            return -1;
        S().queryRunning = true;
        // Copied so that the test can configure the next answer while this query is still being
        // delivered.
        entries = S().queryEntries;
        count = S().queryCount;
    }
    // Captures by value because the detached thread outlives this call. The callback may run
    // before the caller has seen the 0 returned below.
    std::thread([cb, user, entries, count] {
        // Called without the lock, so it may use other exports. The entries belong to the thread
        // and are gone soon after the callback returns, and their configured size must match
        // RECORD_FILE_INFO for a callback that steps through them.
        if (cb)
            cb(entries.empty() ? nullptr
                               : reinterpret_cast<const RECORD_FILE_INFO *>(entries.data()),
               count, user);
        // The flag falls after the callback has returned, so a successful wait for idle also means
        // that the callback is finished. With a null callback the query still passes through here.
        std::lock_guard<std::mutex> lock(S().lock);
        S().queryRunning = false;
        S().queryIdle.notify_all();
    }).detach();
    return 0;
}

int Ovrel_PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                               PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb, void *user)
{
    S().rec.Record("Ovrel_PlaybackByRecordFile", loginHandle, channel, file, posCb, dataCb, user);
    // Shares its counter with Ovrel_PlaybackByTime: one playback by file and then one by time get
    // 301 and 302.
    const int handle = NewHandle("Ovrel_PlaybackByRecordFile", S().nextPlay);
    if (handle != 0) {
        std::lock_guard<std::mutex> lock(S().lock);
        // The parameters come as position then data, the reverse of the struct's order, so they
        // are swapped here.
        S().streams[handle] = StreamCallbacks{dataCb, posCb, user};
    }
    return handle;
}

int Ovrel_DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                               const char *saveFile, PLAYBACK_POS_CALLBACK posCb, void *user)
{
    S().rec.Record("Ovrel_DownLoadByRecordFile", loginHandle, channel, file, Str{saveFile}, posCb,
                   user);
    const int handle = NewHandle("Ovrel_DownLoadByRecordFile", S().nextDownload);
    if (handle != 0) {
        std::lock_guard<std::mutex> lock(S().lock);
        // No data callback, so fake_ovrel_fire_stream returns 0 for a download. No file is created
        // at saveFile; its path is just recorded.
        S().streams[handle] = StreamCallbacks{nullptr, posCb, user};
    }
    return handle;
}

int Ovrel_PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                         PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb, void *user,
                         int reserved)
{
    S().rec.Record("Ovrel_PlaybackByTime", loginHandle, channel, start, end, posCb, dataCb, user,
                   reserved);
    const int handle = NewHandle("Ovrel_PlaybackByTime", S().nextPlay);
    if (handle != 0) {
        std::lock_guard<std::mutex> lock(S().lock);
        S().streams[handle] = StreamCallbacks{dataCb, posCb, user};
    }
    return handle;
}

bool Ovrel_PlaybackControl(int playHandle, int kind, int value, int reserved1, int reserved2)
{
    S().rec.Record("Ovrel_PlaybackControl", playHandle, kind, value, reserved1, reserved2);
    // Neither this nor pausing or seeking changes the registration, so a paused playback can still
    // be fired.
    return Result("Ovrel_PlaybackControl", 1) != 0;
}

bool Ovrel_PausePlayback(int playHandle, int reserved1, int reserved2, bool pause)
{
    S().rec.Record("Ovrel_PausePlayback", playHandle, reserved1, reserved2, pause);
    return Result("Ovrel_PausePlayback", 1) != 0;
}

bool Ovrel_StopPlayback(int playHandle, int reserved1, int reserved2)
{
    S().rec.Record("Ovrel_StopPlayback", playHandle, reserved1, reserved2);
    {
        std::lock_guard<std::mutex> lock(S().lock);
        S().streams.erase(playHandle);
    }
    return Result("Ovrel_StopPlayback", 1) != 0;
}

bool Ovrel_StopDownLoad(int downloadHandle, int reserved1, int reserved2)
{
    S().rec.Record("Ovrel_StopDownLoad", downloadHandle, reserved1, reserved2);
    {
        std::lock_guard<std::mutex> lock(S().lock);
        S().streams.erase(downloadHandle);
    }
    return Result("Ovrel_StopDownLoad", 1) != 0;
}

bool Ovrel_SeekPlayBack(int playHandle, int offset, int position, int reserved1, int reserved2)
{
    S().rec.Record("Ovrel_SeekPlayBack", playHandle, offset, position, reserved1, reserved2);
    return Result("Ovrel_SeekPlayBack", 1) != 0;
}

bool Ovrel_SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs)
{
    S().rec.Record("Ovrel_SearchDevice", out, count, waitMs);
    // A forced failure returns before *count is touched.
    if (Result("Ovrel_SearchDevice", 1) == 0)
        return false;
    std::lock_guard<std::mutex> lock(S().lock);
    if (count) {
        // On entry *count is the room in out, on return the number of entries written. With 3
        // configured entries and room for 2, two are copied and *count becomes 2; a null out gives
        // 0.
        const int room = *count;
        int n = 0;
        for (const DEVICE_SEARCH_INFO &entry : S().search) {
            if (n >= room || !out)
                break;
            out[n++] = entry;
        }
        *count = n;
    }
    return true;
}

void Ovrel_SetMessageCallback(int kind, void *callback, void *user)
{
    S().rec.Record("Ovrel_SetMessageCallback", kind, callback, user);
    std::lock_guard<std::mutex> lock(S().lock);
    // One slot per kind for the whole library, not per login; a later call replaces the earlier
    // one and a null callback unregisters it. The casts are needed because both signatures arrive
    // through one void pointer. Other kinds are recorded without effect.
    if (kind == MESSAGE_CALLBACK_DEVICE_MESSAGE) {
        S().messageCb = reinterpret_cast<DEVICE_MESSAGE_CALLBACK>(callback);
        S().messageUser = user;
    } else if (kind == MESSAGE_CALLBACK_DISCONNECT) {
        S().disconnectCb = reinterpret_cast<DEVICE_DISCONNECT_CALLBACK>(callback);
        S().disconnectUser = user;
    }
}

bool Ovrel_SynDeviceTime(int loginHandle)
{
    S().rec.Record("Ovrel_SynDeviceTime", loginHandle);
    return Result("Ovrel_SynDeviceTime", 1) != 0;
}

bool Ovrel_IoControl(int loginHandle, int kind, void *param, int size)
{
    S().rec.Record("Ovrel_IoControl", loginHandle, kind, param, size);
    // param is recorded by address and neither read nor filled.
    return Result("Ovrel_IoControl", 1) != 0;
}

bool OVREL_InitP2PServerAddress(const char *server, int port, const char *user, const char *second,
                                int kind)
{
    S().rec.Record("OVREL_InitP2PServerAddress", Str{server}, port, Str{user}, Str{second}, kind);
    return Result("OVREL_InitP2PServerAddress", 1) != 0;
}

bool OVREL_AudioEnableSend(int realHandle, bool enable)
{
    S().rec.Record("OVREL_AudioEnableSend", realHandle, enable);
    return Result("OVREL_AudioEnableSend", 1) != 0;
}

int OVREL_SetConfigOverNet(int kind, int channel, const void *buffer, int size, int waitMs)
{
    S().rec.Record("OVREL_SetConfigOverNet", kind, channel, buffer, size, waitMs);
    // Success is 0 here, unlike the bool exports, so a test forces a failure with another value.
    return Result("OVREL_SetConfigOverNet", 0);
}

// Not recorded: asked after a start, it is no call of the client's own.
int OVREL_GetLastError(void)
{
    // Independent of the code from fake_ovrel_set_error, which goes to Ovrel_StartRealPlay; this
    // answer is changed with fake_ovrel_set_result under its own name.
    return Result("OVREL_GetLastError", OVREL_ERR_NONE);
}

#endif // FAKE_OVREL_BARE

} // extern "C"
