// devsim.h - simulated devices on loopback: the control plane of a recorder, camera or decoder as
// the vendor network module sees it (login, device description, alarm subscription with pushed
// alarms and channel states, heartbeats, configuration records, list query, device control, key
// frame, PTZ, LAN search answers and the cloud identifier directory), with faults on request; and
// its media: live streams per channel and stream (main, sub) on connections of their own, talk
// with the audio echoed back, and recordings that can be searched, played back and downloaded.
//
// Tests start a Simulator in-process on free ports; the devsim program serves devices from a
// config file. Every public call is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrin.h"

namespace devsim {

struct Account
{
    std::string user;
    std::string password;
};

// One recording or picture on a device.
struct Recording
{
    int channel = 0;
    int type = 3;      // recordings: 1 alarm, 2 motion, 3 normal, 4 manual; pictures: 11 alarm,
                       // 12 motion, 14 manual
    int64_t start = 0; // time_t
    int64_t end = 0;   // time_t
    std::string name;  // generated when empty
};

// How one live stream is encoded (x264, one thread, zero latency, B-frames off). The default is
// the cheapest stream of the test picture (about a kilobyte a picture at CIF); a camera-like
// stream adds sensor noise and holds a bitrate, as a camera's encoder does.
struct StreamEncoding
{
    std::string preset = "ultrafast"; // an x264 preset name
    int bitrateKbps = 0;              // held bitrate in kbit/s; 0: constant quality
    int quality = 28;                 // x264 constant-rate factor while bitrateKbps is 0
    int noise = 0;                    // sensor noise: luma steps up to +-noise per pixel (0..64)
    int keyInterval = 0;              // pictures from one key frame to the next; 0: one second
    // Writes the picture's number and capture time into its top rows (see ReadPictureStamp), for
    // measuring what reaches a screen and when.
    bool stamp = false;
};

// The x264 preset names StreamEncoding::preset takes.
bool KnownPreset(const std::string &name);

// A picture stamp: three rows of 32 blocks of 8x8 luma pixels at the top left (needs a picture
// of at least 256x24): the picture's number, the low 32 bits of its capture time in Unix
// milliseconds, and a check word. Reading samples the middle of each block, so the stamp
// survives strong compression and a scale to three quarters or more.
constexpr int kStampWidth = 256;
constexpr int kStampHeight = 24;
void DrawPictureStamp(uint8_t *luma, int stride, int width, int height, uint32_t number,
                      uint32_t millis);
// False when the picture is too small or the check word does not match.
bool ReadPictureStamp(const uint8_t *luma, int stride, int width, int height, uint32_t *number,
                      uint32_t *millis);

// The recorded date and time that a recording's pictures show ("YYYY-MM-DD HH:MM:SS", local time,
// in the 3x5 block font of the test picture's caption, at the bottom left where the live picture
// shows its clock), read back from a picture of width x height whose brightness at a pixel
// luma(x, y) gives (0-255); -1 when the text cannot be read.
int64_t ReadRecordedTime(const std::function<int(int x, int y)> &luma, int width, int height);

struct DeviceSpec
{
    std::string name = "Simulated device";
    std::string serial; // generated when empty
    std::string model = "SIM-DVR";
    std::string firmware = "V3.00.R01";
    int kind = KESTRIN_KIND_DVR; // KESTRIN_KIND_
    int analogChannels = 4;
    int digitalChannels = 0;
    int alarmInputs = 4;
    int alarmOutputs = 1;
    int talkChannels = 1;
    int extChannels = 0;
    // The names the device gives its channels (channel 1 first); a channel without one is
    // called "Channel NN".
    std::vector<std::string> channelNames;
    // A live stream of the device needs this decode password to be shown; empty: none.
    std::string decodePassword;
    std::vector<Account> accounts{{"admin", ""}};
    std::string address = "127.0.0.1"; // listening address
    uint16_t port = 0;                 // 0 = a free port
    std::string mac;                   // generated when empty
    std::string cloudId;               // empty = not registered at the directory
    int cloudStatus = KESTRIN_CLOUD_ONLINE;
    // Live pictures (H.264 made from a moving test picture, with G.711 A-law audio).
    int mainWidth = 352;
    int mainHeight = 288;
    int subWidth = 176;
    int subHeight = 144;
    int frameRate = 25;
    StreamEncoding mainEncoding;
    StreamEncoding subEncoding;
    // Hourly recordings of every channel over the last recordHours hours (0 = none at start).
    int recordHours = 0;
    // The recordings and pictures of recordDays days from recordFrom ("YYYY-MM-DD"; empty: the
    // days up to today, without what would lie in the future), in segments of
    // recordSegmentMinutes, by a fixed schedule per channel (see DaySchedule in Recordings.h).
    int recordDays = 0;
    std::string recordFrom;
    int recordSegmentMinutes = 10;
};

struct Options
{
    std::string lanAddress = "127.0.0.1"; // LAN search and settings-over-LAN socket
    uint16_t lanPort = 0;                 // 0 = a free port
    uint16_t directoryPort = 0;           // cloud identifier directory, 0 = a free port
    Account mapAccount{"admin", ""};      // account of the port-mapping lookups at the directory
    int clientTimeoutMs = 30000; // a connection with no frame (heartbeat) for this long is closed
    bool verbose = false;
    // A line for every second of talk audio a device hears (its level and pitch), from the talk's
    // thread; empty: none.
    std::function<void(const std::string &)> talkReport;
    // A line whenever a device switches one of its alarm outputs; empty: none.
    std::function<void(const std::string &)> outputReport;
    // A line for every configuration write a device receives ("device N: configuration write
    // <command>, channel <channel>, <length> bytes: accepted" or "refused (<result>)"), followed
    // under verbose by lines with the written record's fields (passwords left out), each
    // starting "device N:   "; from the device's connection thread. Empty: none.
    std::function<void(const std::string &)> configReport;
};

enum class Fault {
    None,
    RefuseLogin,   // every login is answered with "refused"
    Delay,         // every answer waits delayMs first
    StopAnswering, // requests, stream opens and heartbeats are read and never answered
};

// A message the device received, for tests to read back.
struct Received
{
    uint16_t type = 0;   // kestrin::Msg
    int32_t command = 0; // configuration command, PTZ code, control value, ...
    int32_t channel = 0;
    std::vector<uint8_t> body;
};

class Simulator
{
public:
    explicit Simulator(const Options &options = Options());
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Opens the LAN and directory sockets; false when a port cannot be bound.
    bool Start();
    // Stops every device and closes every socket (also done by the destructor).
    void Stop();

    // Starts a device; returns its id (0, 1, ...) or -1 when its port cannot be bound.
    int AddDevice(const DeviceSpec &spec);
    int DeviceCount() const;

    uint16_t Port(int device) const;
    uint16_t LanPort() const;
    uint16_t DirectoryPort() const;
    std::string LanTarget() const;       // "127.0.0.1:port", for KESTRIN_LAN_TARGETS
    std::string DirectoryTarget() const; // for KESTRIN_DIRECTORY
    NET_DEVICE_INFO Description(int device) const;
    std::string Mac(int device) const;

    // Pushes an alarm or channel-state message to every subscribed connection of the device.
    // Returns the number of connections it was sent to.
    int PushAlarm(int device, int channel, int type, int status);

    void SetFault(int device, Fault fault, int delayMs = 0);
    void SetLocked(int device, bool locked);
    void SetCloudStatus(int device, int status);
    // The next configuration writes of this command are answered with `result` (0 = accept).
    void SetConfigResult(int device, int command, int result);
    // Closes every open connection of the device at once.
    void DropConnections(int device);
    // Sends a frame header announcing a payload beyond the protocol's limit on every connection.
    int SendOversizedFrame(int device);
    // Stops listening (the device is off the network) or starts again on the same port.
    void SetOnline(int device, bool online);
    // Stops taking new connections while the open ones go on (a stream or transfer that starts
    // then finds the device's port closed; its logins stay), or takes them again on the same
    // port.
    void SetListening(int device, bool listening);

    std::vector<Received> ReceivedMessages(int device) const;
    void ClearReceived(int device);
    int Connections(int device) const; // open, logged-in connections
    // Waits until no connection of any device is being served (each ends once its client has
    // closed it); false when one is still served after timeoutMs.
    bool WaitConnectionsEnded(int timeoutMs) const;
    int Subscribers(int device) const; // connections with the alarm subscription on
    int LoginAttempts(int device) const;
    // Live pictures being encoded now (one per watched device, channel and stream), and the
    // pictures encoded so far.
    int RunningEncoders() const;
    long EncodedFrames() const;

    // Recordings: adding one returns its name; its content is what a download of it gives.
    std::string AddRecording(int device, const Recording &recording);
    // Removes a recording or picture, as a recorder does that overwrites its oldest ones; false
    // when the device has none of that name.
    bool RemoveRecording(int device, const std::string &name);
    std::vector<uint8_t> RecordingContent(int device, const std::string &name) const;
    // Every recording and picture of a channel (-1: of every channel), by start time.
    std::vector<Recording> Recordings(int device, int channel = -1) const;

    // The PTZ state of a channel, kept from the PTZ commands the device accepted.
    struct PtzState
    {
        std::vector<int> presets; // preset numbers set, ascending
        int lastPreset = 0;       // the preset the camera went to last
        int moving = -1;          // the vendor code of the running movement, -1 none
        int speed = 0;            // its first argument
        std::vector<std::pair<int, int>> tourPoints; // (tour, preset) in the order they were added
        int runningTour = -1;                        // the tour that runs, -1 none
        // Where the camera looks, in picture pixels from where it started (right and down
        // positive): its pan and tilt movements and its presets move it. Once steered (a pan, tilt
        // or preset command came), its pictures show it.
        int viewX = 0;
        int viewY = 0;
        bool steered = false;
    };
    PtzState Ptz(int device, int channel) const;

    // The state of an alarm output as the device keeps it (KESTRIN_CFG_ALARM_OUTPUT switches it):
    // 1 on, 0 off, -1 when the device has no such output. Every output starts off.
    int AlarmOutput(int device, int output) const;

    // Configuration records stored by the device, keyed by (command, channel).
    bool StoredConfig(int device, int command, int channel, std::vector<uint8_t> *out) const;
    void StoreConfig(int device, int command, int channel, const std::vector<uint8_t> &data);

    // Polls `condition` every few milliseconds until it holds or timeoutMs passes.
    static bool WaitFor(const std::function<bool()> &condition, int timeoutMs);

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// Reads a devsim config file: [lan], [directory] and one [device] section per device.
bool LoadConfig(const std::string &path, Options *options, std::vector<DeviceSpec> *devices,
                std::string *error);

} // namespace devsim
