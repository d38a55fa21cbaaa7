// The devsim program and its config file: the demo config parses, mistakes are reported with
// their line, and the program serves a device that a login reaches.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "StreamFormat.h"
#include "devsim.h"
#include "kestrin.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

namespace {

// mkdtemp overwrites the six X's in place, so the template has to be a writable array and not a
// pointer to a literal. A failure comes back as an empty string, which callers must check before
// building a path. The caller also owns the directory, and rmdir only removes it once the files in
// it are unlinked.
std::string TempDir()
{
    char tmpl[] = "/tmp/devsimXXXXXX";
    const char *d = ::mkdtemp(tmpl);
    return d ? d : "";
}

TEST(DevsimConfig, DemoConfigDescribesTheDemoUsersDevices)
{
    const char *src = std::getenv("CORVANE_SOURCE_DIR");
    // Checked before use, because building a std::string from a null pointer is undefined.
    ASSERT_NE(src, nullptr);
    devsim::Options options;
    std::vector<devsim::DeviceSpec> devices;
    std::string error;
    ASSERT_TRUE(devsim::LoadConfig(std::string(src) + "/tools/devsim/demo.conf", &options, &devices,
                                   &error))
        << error;
    // A 4-channel recorder, two cameras and a decoder.
    ASSERT_EQ(devices.size(), 4u);
    // Only the sum is fixed here, so the demo may split its four channels between analog and
    // digital.
    EXPECT_EQ(devices[0].analogChannels + devices[0].digitalChannels, 4);
    // A DVR: an NVR comes to the client as device type 4, a decoder's.
    EXPECT_EQ(devices[0].kind, KESTRIN_KIND_DVR);
    EXPECT_EQ(devices[0].mainWidth, 704);
    EXPECT_EQ(devices[0].mainHeight, 576);
    EXPECT_EQ(devices[0].recordDays, 7);
    EXPECT_TRUE(devices[0].recordFrom.empty()) << "the demo's recordings end today";
    // The recorder names its channels; one camera's streams need a decode password.
    EXPECT_EQ(devices[0].channelNames,
              (std::vector<std::string>{"Front Door", "Lobby", "Car Park", "Loading Bay"}));
    EXPECT_TRUE(devices[0].decodePassword.empty());
    EXPECT_EQ(devices[2].decodePassword, "yard");
    EXPECT_EQ(options.lanAddress, "127.0.0.1");
    // The recorder sends the cheap stream, the cameras camera-like ones.
    EXPECT_EQ(devices[0].subEncoding.preset, "ultrafast");
    EXPECT_EQ(devices[0].subEncoding.bitrateKbps, 0);
    EXPECT_EQ(devices[0].subEncoding.noise, 0);
    // The decoder: an NVR without channels of its own (the client's device type 4), whose four
    // digital channels are the TV wall's outputs.
    EXPECT_EQ(devices[3].kind, KESTRIN_KIND_NVR);
    EXPECT_EQ(devices[3].analogChannels, 0);
    EXPECT_EQ(devices[3].digitalChannels, 4);
    // Indexes 1 and 2 are the cameras; the recorder (0) and the decoder (3) are checked on their
    // own above.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(devices[i].mainEncoding.bitrateKbps, 1024);
        EXPECT_EQ(devices[i].subEncoding.preset, "veryfast");
        EXPECT_EQ(devices[i].subEncoding.bitrateKbps, 512);
        EXPECT_EQ(devices[i].subEncoding.noise, 3);
        EXPECT_EQ(devices[i].subEncoding.keyInterval, 50);
    }
    // The demo user's device file names every device where the simulator serves it.
    std::ifstream file(std::string(src) + "/tools/devsim/demo-data.xml");
    // The device file is searched as plain text, not parsed. If it cannot be opened, the text
    // stays empty and the searches below fail.
    std::stringstream data;
    data << file.rdbuf();
    for (const devsim::DeviceSpec &device : devices) {
        EXPECT_EQ(device.address, "127.0.0.1");
        ASSERT_EQ(device.accounts.size(), 1u);
        EXPECT_EQ(device.accounts[0].user, "admin");
        EXPECT_EQ(device.accounts[0].password, "");
        // Attribute order, spacing and the spelling "Adress" must match the file exactly. The
        // quote after the port keeps a port from matching a longer number that begins with the
        // same digits.
        const std::string entry =
            "Adress=\"127.0.0.1\" Port=\"" + std::to_string(device.port) + "\"";
        EXPECT_NE(data.str().find(entry), std::string::npos) << device.name;
    }
    // The decoder is one in the device file too, before its first login: the TV wall offers it.
    EXPECT_NE(data.str().find("Port=\"34573\" UserName=\"admin\" PassWord=\"\" "
                              "TotalChannel=\"4\" DigitChannel=\"4\" AlarmChannel=\"0\" "
                              "DevFac=\"0\" DevType=\"4\""),
              std::string::npos);
}

// Each case holds one mistake, and the error must contain the line number between colons. Lines
// count from 1, with blank and comment lines included: the bad port after "[device]", an empty
// line and a comment is reported as ":4:".
TEST(DevsimConfig, MistakesNameTheirLine)
{
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    struct Case
    {
        const char *text;
        const char *expect;
    } cases[] = {
        {"[device]\nchannels = many\n", ":2:"},
        {"name = x\n", ":1:"},
        {"[device]\n\n# comment\nport = 70000\n", ":4:"},
        {"[nonsense]\n", ":1:"},
        {"[device]\naccount = :pw\n", ":2:"},
        {"[device]\nmain_size = 704\n", ":2:"},
        {"[device]\nsub_size = 0x0\n", ":2:"},
        {"[device]\nframe_rate = 0\n", ":2:"},
        {"[device]\nrecord_from = 2026-13-01\n", ":2:"},
        {"[device]\nrecord_from = 2026-03-10x\n", ":2:"},
        {"[device]\nrecord_segment_minutes = 0\n", ":2:"},
        {"[device]\nmain_preset = warp\n", ":2:"},
        {"[device]\nsub_bitrate = -1\n", ":2:"},
        {"[device]\nmain_quality = 52\n", ":2:"},
        {"[device]\nsub_noise = 65\n", ":2:"},
        {"[device]\nmain_key_interval = 0\n", ":2:"},
        {"[device]\nsub_stamp = 2\n", ":2:"},
        {"[device]\nthird_noise = 1\n", ":2:"},
    };
    for (const Case &c : cases) {
        std::string path = dir + "/bad.conf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadConfig opens it.
        std::ofstream(path) << c.text;
        // Fresh outputs for each case, so nothing set by an earlier text can influence the next.
        devsim::Options options;
        std::vector<devsim::DeviceSpec> devices;
        std::string error;
        EXPECT_FALSE(devsim::LoadConfig(path, &options, &devices, &error)) << c.text;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        ::unlink(path.c_str());
    }
    ::rmdir(dir.c_str());
}

// The first block of a live stream: its system header.
std::atomic<int> g_width{0}, g_height{0};
// Frames that are not a system header, or do not decode as one, leave the sizes untouched, so a
// width of 0 means that no header has been seen yet. The sizes are atomic because the test polls
// them while this callback may run on another thread.
int OnFirstBlock(int, const NET_FRAME *frame, void *)
{
    streamformat::SystemHeader h;
    if (frame->dataType == streamformat::kDataSystemHeader &&
        streamformat::DecodeSystemHeader(frame->data, static_cast<size_t>(frame->length), &h)) {
        g_width = h.width;
        g_height = h.height;
    }
    return 0;
}

// Runs the real program as a child process: its port is read from its output, a client logs in and
// plays a stream, a command goes in through its input, and SIGTERM must end it with exit code 0.
TEST(DevsimProgram, ServesTheDevicesOfItsConfig)
{
    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::string conf = dir + "/sim.conf";
    // Port 0 lets the system choose free ports, so parallel runs do not collide; the chosen device
    // port has to be read from the program's output.
    std::ofstream(conf) << "[lan]\naddress = 127.0.0.1\nport = 0\n[directory]\nport = 0\n"
                           "[device]\nname = Test\nport = 0\nchannels = 2\naccount = op:secret\n"
                           "main_size = 320x240\nframe_rate = 10\n";
    // The child writes its output into "out" and reads its input from "in"; index 0 is the reading
    // end of each pipe.
    int out[2], in[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(in), 0);
    std::string program = std::string(std::getenv("CORVANE_DIST_DIR")) + "/bin/devsim";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child does nothing but rewire its descriptors and exec. If exec fails, _exit leaves at
    // once, without running the test program's own exit handlers.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(in[0], 0);
        ::close(out[0]);
        ::close(in[1]);
        ::execl(program.c_str(), program.c_str(), conf.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    // The parent has closed its copy of the writing end, so fgets returns null once the program is
    // gone and the reading loops end.
    FILE *f = ::fdopen(out[0], "r");
    unsigned port = 0;
    char line[512];
    while (port == 0 && std::fgets(line, sizeof line, f)) {
        const char *at = std::strstr(line, "127.0.0.1:");
        if (std::strstr(line, "\"Test\"") && at)
            port = static_cast<unsigned>(std::atoi(at + 10));
    }
    ASSERT_NE(port, 0u) << "the program did not report its device";

    ASSERT_EQ(Kestrin_Init(nullptr, nullptr), 1);
    NET_DEVICE_INFO info{};
    int error = 0;
    int h = Kestrin_Login("127.0.0.1", static_cast<uint16_t>(port), "op", "secret", &info, 0,
                          &error, 2000, 0);
    EXPECT_NE(h, 0) << error;
    EXPECT_EQ(info.analogChannels, 2);
    // A live stream of the configured picture size.
    NET_REALPLAY_REQ req{1, 0, {0, 0}};
    int real = Kestrin_RealPlay(h, &req, 2000);
    ASSERT_NE(real, 0) << Kestrin_GetLastError();
    ASSERT_TRUE(Kestrin_SetRealDataCallback(real, &OnFirstBlock, nullptr));
    // The header arrives through the callback some time after it is set, so the test waits up to
    // five seconds for it.
    EXPECT_TRUE(devsim::Simulator::WaitFor([] { return g_width.load() != 0; }, 5000));
    EXPECT_EQ(g_width, 320);
    EXPECT_EQ(g_height, 240);
    EXPECT_TRUE(Kestrin_RemoveRealDataCallback(real, &OnFirstBlock, nullptr));
    EXPECT_TRUE(Kestrin_StopRealPlay(real));

    // A line on its input renames the channels; switching an alarm output is said on its output.
    const std::string rename = "names 0 Gate, Yard\n";
    // The newline completes the command. The blank after the comma is not part of the second name,
    // which is read back below as "Yard".
    ASSERT_EQ(::write(in[1], rename.data(), rename.size()), static_cast<ssize_t>(rename.size()));
    // Reads forward and consumes lines, so the expected texts must be asked for in the order in
    // which the program prints them. It blocks while the program prints nothing and gives false
    // only when the output ends.
    const auto readUntil = [&](const char *text) {
        while (std::fgets(line, sizeof line, f))
            if (std::strstr(line, text))
                return true;
        return false;
    };
    EXPECT_TRUE(readUntil("device 0 renames 2 channel(s)"));
    // Filled with 'x' so that an empty name can only come from the reply. Each name has a 64-byte
    // slot: channel 0 at offset 0, channel 1 at 64, and the slot at 128 belongs to no channel of
    // this device.
    std::vector<char> names(KESTRIN_CFG_CHANNELS * 64, 'x');
    int returned = 0;
    ASSERT_GT(Kestrin_GetConfig(h, KESTRIN_CFG_CHANNEL_NAMES, -1, names.data(), int(names.size()),
                                &returned, 2000),
              0);
    EXPECT_STREQ(names.data(), "Gate");
    EXPECT_STREQ(names.data() + 64, "Yard");
    EXPECT_STREQ(names.data() + 128, "");
    const int32_t on = 1;
    // The call counts outputs from 0 while the printed line counts from 1, so index 0 appears as
    // output 1.
    EXPECT_GT(Kestrin_SetConfig(h, KESTRIN_CFG_ALARM_OUTPUT, 0, &on, sizeof on, 2000), 0);
    EXPECT_TRUE(readUntil("device 0 switches alarm output 1 on"));
    EXPECT_LE(Kestrin_SetConfig(h, KESTRIN_CFG_ALARM_OUTPUT, 1, &on, sizeof on, 2000), 0)
        << "the device has one output";

    EXPECT_EQ(Kestrin_Login("127.0.0.1", static_cast<uint16_t>(port), "op", "nope", &info, 0,
                            &error, 2000, 0),
              0);
    EXPECT_EQ(error, KESTRIN_ERR_PASSWORD);
    Kestrin_Cleanup();

    ::kill(pid, SIGTERM);
    int status = 0;
    // Polls for up to 500 times 10 ms, about five seconds, so a program that ignores the signal
    // cannot hang the test.
    for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        ::usleep(10000);
    // When the loop has already reaped the child, this call returns -1 and not 0, and status keeps
    // the value from the loop. A 0 means that the child is still running.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "devsim did not stop on SIGTERM";
    } else {
        // A process killed by the signal itself would not count as exited, so this requires the
        // program to handle SIGTERM and return normally.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Closes out[0] as well, since the stream owns that descriptor.
    std::fclose(f);
    ::close(in[1]);
    ::unlink(conf.c_str());
    ::rmdir(dir.c_str());
}

} // namespace
