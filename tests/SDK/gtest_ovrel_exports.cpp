// The shared library as the client sees it: exactly the Ovrel_ family is exported, and every
// export can be looked up by name and called.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <string>

#include "OvrelSDK.h"
#include "OvrelSDKError.h"
#include "OvrelSDKRecord.h"
#include "devsim.h"

namespace {

// Checks the built library from outside, without linking to its functions. One test compares the
// names in its dynamic symbol table with this set. The other loads it with dlopen and calls the
// exports in session order: init, login, live stream and talk, configuration, recordings, search,
// logout, uninit. Both get the file from LibraryPath, and a simulated device answers the second. A
// new or removed export has to be entered here too.
const std::set<std::string> kFamily = {
    "Ovrel_InitSDK", "Ovrel_UnInitSDK", "Ovrel_LoginDevice", "Ovrel_Logout", "Ovrel_StartRealPlay",
    "Ovrel_StopRealPlay", "Ovrel_StartTalk", "Ovrel_StopTalk", "Ovrel_SendTalkData",
    "Ovrel_GetDevConfig", "Ovrel_SetDevConfig", "Ovrel_MakeKeyFrame", "Ovrel_SendPtzCtrl",
    "Ovrel_QueryRecrodFile", "Ovrel_PlaybackByRecordFile", "Ovrel_DownLoadByRecordFile",
    "Ovrel_PlaybackByTime", "Ovrel_PlaybackControl", "Ovrel_PausePlayback", "Ovrel_StopPlayback",
    "Ovrel_StopDownLoad", "Ovrel_SeekPlayBack", "Ovrel_SearchDevice", "Ovrel_SetMessageCallback",
    "Ovrel_SynDeviceTime", "Ovrel_IoControl", "OVREL_InitP2PServerAddress", "OVREL_AudioEnableSend",
    "OVREL_SetConfigOverNet",
    // Beside the family: the log hook (OvrelSDKLog.h) and the cancel of logins for a shut-down.
    "OVREL_SetLogCallBack", "OVREL_CancelLogins",
    // And why the last start of a playback or download of the calling thread failed.
    "OVREL_GetLastError"};

std::string LibraryPath()
{
    const char *dist = std::getenv("CORVANE_DIST_DIR");
    // With the variable unset this is "./bin/SDK/libOvrelSDK.so". The slash matters: dlopen takes
    // such a name as a path and does not search the system's library directories.
    return std::string(dist ? dist : ".") + "/bin/SDK/libOvrelSDK.so";
}

TEST(OvrelExports, DynamicSymbolTableHoldsExactlyTheFamily)
{
    // --defined-only leaves out the symbols the library merely imports, such as those of libc. The
    // quotes keep a path with spaces in one piece.
    std::string cmd = "nm -D --defined-only '" + LibraryPath() + "' 2>/dev/null";
    FILE *p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[400];
        // Each width is one below its buffer, leaving room for the terminator. Lines without all
        // three fields are skipped.
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3)
            names.insert(name);
    }
    // nm's error text is discarded, so its exit status is checked first; otherwise a missing
    // library would show up as an empty set of names.
    ASSERT_EQ(::pclose(p), 0) << "nm failed on " << LibraryPath();
    // Set equality fails both ways, on a missing export and on an extra one.
    EXPECT_EQ(names, kFamily);
}

// EXPECT, because gtest's fatal assertions need a function returning void. A missing name is
// reported and null is returned.
template <typename F> F Sym(void *lib, const char *name)
{
    void *p = ::dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

int NoData(int, int, const char *, int, void *)
{
    return 0;
}
void NoPos(int, int, int, void *)
{}
void NoQuery(const RECORD_FILE_INFO *, int, void *)
{}
int NoTalk(int, const char *, int, unsigned char, void *)
{
    return 0;
}

TEST(OvrelExports, EveryExportAnswersThroughDlsym)
{
    devsim::Simulator sim;
    ASSERT_TRUE(sim.Start());
    int dev = sim.AddDevice(devsim::DeviceSpec());
    ASSERT_GE(dev, 0);
    ::setenv("KESTRIN_LAN_TARGETS", sim.LanTarget().c_str(), 1);
    ::setenv("KESTRIN_DIRECTORY", sim.DirectoryTarget().c_str(), 1);

    // The two variables above are set before the library is loaded, so they are there whenever it
    // reads them. RTLD_NOW makes an unresolved function fail here, not at its first call.
    void *lib = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();

    EXPECT_TRUE(Sym<PFN_Ovrel_InitSDK>(lib, "Ovrel_InitSDK")(7));
    Sym<PFN_Ovrel_SetMessageCallback>(lib, "Ovrel_SetMessageCallback")(3, nullptr, nullptr);

    DEVICE_LOGIN_RESULT result{};
    int login = Sym<PFN_Ovrel_LoginDevice>(lib, "Ovrel_LoginDevice")("127.0.0.1", sim.Port(dev),
                                                                     "admin", "", &result, 0);
    // Fatal, since most calls below need this handle.
    ASSERT_NE(login, 0);
    EXPECT_EQ(result.totalChannel, 4);

    int error = 0;
    int real = Sym<PFN_Ovrel_StartRealPlay>(lib, "Ovrel_StartRealPlay")(login, 0, 0, 0, NoData,
                                                                        &error, &error);
    EXPECT_NE(real, 0);
    EXPECT_TRUE(Sym<PFN_OVREL_AudioEnableSend>(lib, "OVREL_AudioEnableSend")(real, true));
    EXPECT_EQ(Sym<PFN_Ovrel_StopRealPlay>(lib, "Ovrel_StopRealPlay")(real, login, 0), 1);
    // A made-up handle must give 0, where the open stream gave 1.
    EXPECT_EQ(Sym<PFN_Ovrel_StopRealPlay>(lib, "Ovrel_StopRealPlay")(12345, login, 0), 0);
    TALK_AUDIO_FORMAT fmt{2, 16, 8000, 0};
    int talk = Sym<PFN_Ovrel_StartTalk>(lib, "Ovrel_StartTalk")(login, &fmt, NoTalk, nullptr);
    EXPECT_NE(talk, 0);
    // The data contains zero bytes, so its length of 8 is passed explicitly; the literal's own
    // terminator is not counted.
    EXPECT_EQ(
        Sym<PFN_Ovrel_SendTalkData>(lib, "Ovrel_SendTalkData")(talk, "\0\0\1\xF0\x0E\x02\0\0", 8),
        1);
    EXPECT_TRUE(Sym<PFN_Ovrel_StopTalk>(lib, "Ovrel_StopTalk")(talk, 0));

    TALK_AUDIO_FORMATS formats{};
    EXPECT_TRUE(Sym<PFN_Ovrel_GetDevConfig>(lib, "Ovrel_GetDevConfig")(login, 2, -1, nullptr,
                                                                       &formats, 1000, 0, false));
    EXPECT_EQ(formats.count, 1);
    std::vector<uint8_t> rec(516, 0x5A);
    EXPECT_TRUE(Sym<PFN_Ovrel_SetDevConfig>(lib, "Ovrel_SetDevConfig")(login, 111, -1, rec.data(),
                                                                       0, false));
    EXPECT_TRUE(Sym<PFN_Ovrel_MakeKeyFrame>(lib, "Ovrel_MakeKeyFrame")(login, 0, 0));
    PTZ_PARAM ptz{};
    // A refusal is an answer too: false is the expected result here.
    EXPECT_FALSE(Sym<PFN_Ovrel_SendPtzCtrl>(lib, "Ovrel_SendPtzCtrl")(login, 0, 10, &ptz, nullptr,
                                                                      1, false));

    // Zeroed bytes viewed below as RECORD_QUERY and RECORD_FILE_INFO. The sizes are plain numbers
    // and must not fall below those of the structs.
    std::vector<uint8_t> query(296, 0), file(552, 0);
    Sym<PFN_Ovrel_QueryRecrodFile>(lib, "Ovrel_QueryRecrodFile")(
        reinterpret_cast<const RECORD_QUERY *>(query.data()), NoQuery, nullptr);
    const RECORD_FILE_INFO *f = reinterpret_cast<const RECORD_FILE_INFO *>(file.data());
    // The blank file record is enough to start a playback, while the download below fails with the
    // same record.
    int play = Sym<PFN_Ovrel_PlaybackByRecordFile>(lib, "Ovrel_PlaybackByRecordFile")(
        login, 0, f, NoPos, NoData, nullptr);
    EXPECT_NE(play, 0);
    EXPECT_TRUE(Sym<PFN_Ovrel_StopPlayback>(lib, "Ovrel_StopPlayback")(play, 0, 0));
    // The device has no such recording: no download, and no file made.
    EXPECT_EQ(Sym<PFN_Ovrel_DownLoadByRecordFile>(lib, "Ovrel_DownLoadByRecordFile")(
                  login, 0, f, "x", NoPos, nullptr),
              0);
    // The path is relative, so a file "x" already in the working directory would fail this check.
    EXPECT_NE(::access("x", F_OK), 0);
    // Asked before the next playback start, on the same thread, so the answer still belongs to the
    // failed download.
    EXPECT_EQ(Sym<PFN_OVREL_GetLastError>(lib, "OVREL_GetLastError")(), OVREL_ERR_REFUSED);
    play = Sym<PFN_Ovrel_PlaybackByTime>(lib, "Ovrel_PlaybackByTime")(login, 0, 0, 10, NoPos,
                                                                      NoData, nullptr, 0);
    EXPECT_NE(play, 0);
    EXPECT_TRUE(Sym<PFN_Ovrel_StopPlayback>(lib, "Ovrel_StopPlayback")(play, 0, 0));
    // Handle 0 stands for no playback or download, and these five calls must refuse it.
    EXPECT_FALSE(Sym<PFN_Ovrel_PlaybackControl>(lib, "Ovrel_PlaybackControl")(0, 1, 1, 0, 0));
    EXPECT_FALSE(Sym<PFN_Ovrel_PausePlayback>(lib, "Ovrel_PausePlayback")(0, 0, 0, true));
    EXPECT_FALSE(Sym<PFN_Ovrel_StopPlayback>(lib, "Ovrel_StopPlayback")(0, 0, 0));
    EXPECT_FALSE(Sym<PFN_Ovrel_StopDownLoad>(lib, "Ovrel_StopDownLoad")(0, 0, 0));
    EXPECT_FALSE(Sym<PFN_Ovrel_SeekPlayBack>(lib, "Ovrel_SeekPlayBack")(0, 1, 1, 0, 0));

    // count goes in as 0 and does not tell the buffer's size, so room for OVREL_SEARCH_MAX entries
    // is provided.
    std::vector<DEVICE_SEARCH_INFO> found(OVREL_SEARCH_MAX);
    int count = 0;
    EXPECT_TRUE(Sym<PFN_Ovrel_SearchDevice>(lib, "Ovrel_SearchDevice")(found.data(), &count, 300));
    ASSERT_EQ(count, 1);
    // The same 7 was passed to Ovrel_InitSDK above.
    EXPECT_EQ(found[0].devFac, 7);
    EXPECT_EQ(found[0].port, sim.Port(dev));
    EXPECT_TRUE(Sym<PFN_Ovrel_SynDeviceTime>(lib, "Ovrel_SynDeviceTime")(login));
    uint32_t io = 0;
    EXPECT_FALSE(Sym<PFN_Ovrel_IoControl>(lib, "Ovrel_IoControl")(login, 1, &io, 4));
    EXPECT_TRUE(
        Sym<PFN_OVREL_InitP2PServerAddress>(lib, "OVREL_InitP2PServerAddress")("", 0, "", "", 2));
    EXPECT_FALSE(Sym<PFN_OVREL_AudioEnableSend>(lib, "OVREL_AudioEnableSend")(0, true));
    // Uses the network settings the search returned, so it has to follow the search.
    EXPECT_EQ(Sym<PFN_OVREL_SetConfigOverNet>(lib, "OVREL_SetConfigOverNet")(
                  1, -1, &found[0].netConfig, 144, 10000),
              1);

    Sym<PFN_Ovrel_Logout>(lib, "Ovrel_Logout")(login);
    // The device may notice the closed connection a little after the logout returns, hence a wait
    // of up to 5 s.
    EXPECT_TRUE(devsim::Simulator::WaitFor([&] { return sim.Connections(dev) == 0; }, 5000));
    // Must come before dlclose: once the library is unmapped, none of its code may run.
    Sym<PFN_Ovrel_UnInitSDK>(lib, "Ovrel_UnInitSDK")();
    ::dlclose(lib);
}

} // namespace
