// The devsim config file: "key = value" lines in [lan], [directory] and [device] sections;
// "#" starts a comment. Every [device] section starts a new device.
//   [lan]        address, port (LAN search and settings over the LAN, UDP)
//   [directory]  port (cloud identifiers and port mapping, TCP), map_account = user:password,
//                client_timeout_ms (a client without heartbeats for this long is dropped)
//   [device]     name, kind (0 DVR, 1 NVR, 2 IPC, 3 HVR, 4 IVR, 5 MVR), model, firmware, serial,
//                mac, cloud_id, address, port (0 = free), channels, digital_channels, alarm_in,
//                alarm_out, talk_channels, account = user:password (repeatable),
//                channel_names = name, name, ... (from channel 1), decode_password (live
//                streams need it to be shown),
//                main_size = WxH, sub_size = WxH (live pictures), frame_rate,
//                main_preset, main_bitrate (kbit/s, 0 = constant quality), main_quality (CRF
//                0..51), main_noise (sensor noise 0..64), main_key_interval (pictures),
//                main_stamp (0/1: picture number and capture time in the top rows), and the same
//                six with sub_ for the sub stream,
//                record_hours (hourly recordings of every channel over the last hours),
//                record_days, record_from = YYYY-MM-DD, record_segment_minutes (recordings and
//                pictures of every channel by a fixed schedule over these days; without
//                record_from the days end today)
#include "devsim.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace devsim {

namespace {

std::string Trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "WxH" with even sides from 16 to 1920.
bool ToSize(const std::string &v, int *width, int *height)
{
    auto x = v.find('x');
    if (x == std::string::npos)
        return false;
    // Keep both halves alive while strtol's end pointer is read.
    const std::string ws = v.substr(0, x);
    const std::string hs = v.substr(x + 1);
    char *end = nullptr;
    long w = std::strtol(ws.c_str(), &end, 10);
    if (ws.empty() || *end != 0)
        return false;
    long h = std::strtol(hs.c_str(), &end, 10);
    if (hs.empty() || *end != 0 || w < 16 || h < 16 || w > 1920 || h > 1920 || (w & 1) || (h & 1))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool ToInt(const std::string &v, int min, int max, int *out)
{
    char *end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != 0 || n < min || n > max)
        return false;
    *out = static_cast<int>(n);
    return true;
}

// "YYYY-MM-DD".
bool ValidDate(const std::string &v)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    return std::sscanf(v.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && y >= 1971 &&
           y <= 2100 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// "main_preset", "sub_bitrate", ...: one setting of a stream's encoding; false for another key or
// a bad value.
bool ToEncoding(const std::string &key, const std::string &value, DeviceSpec *d)
{
    StreamEncoding *e = nullptr;
    std::string name;
    if (key.compare(0, 5, "main_") == 0) {
        e = &d->mainEncoding;
        name = key.substr(5);
    } else if (key.compare(0, 4, "sub_") == 0) {
        e = &d->subEncoding;
        name = key.substr(4);
    } else {
        return false;
    }
    int n = 0;
    if (name == "preset" && KnownPreset(value))
        e->preset = value;
    else if (name == "bitrate" && ToInt(value, 0, 100000, &n))
        e->bitrateKbps = n;
    else if (name == "quality" && ToInt(value, 0, 51, &n))
        e->quality = n;
    else if (name == "noise" && ToInt(value, 0, 64, &n))
        e->noise = n;
    else if (name == "key_interval" && ToInt(value, 1, 600, &n))
        e->keyInterval = n;
    else if (name == "stamp" && ToInt(value, 0, 1, &n))
        e->stamp = n != 0;
    else
        return false;
    return true;
}

} // namespace

bool LoadConfig(const std::string &path, Options *options, std::vector<DeviceSpec> *devices,
                std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::string section;
    std::string line;
    int lineNo = 0;
    bool firstAccount = true;
    auto bad = [&](const std::string &what) {
        std::ostringstream os;
        os << path << ":" << lineNo << ": " << what;
        *error = os.str();
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            if (section == "device") {
                devices->push_back(DeviceSpec());
                firstAccount = true;
            } else if (section != "lan" && section != "directory") {
                return bad("unknown section [" + section + "]");
            }
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos)
            return bad("expected key = value");
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        int n = 0;
        if (section == "lan") {
            if (key == "address")
                options->lanAddress = value;
            else if (key == "port" && ToInt(value, 0, 65535, &n))
                options->lanPort = static_cast<uint16_t>(n);
            else
                return bad("bad [lan] entry " + key);
        } else if (section == "directory") {
            if (key == "port" && ToInt(value, 0, 65535, &n))
                options->directoryPort = static_cast<uint16_t>(n);
            else if (key == "client_timeout_ms" && ToInt(value, 100, 3600000, &n))
                options->clientTimeoutMs = n;
            else if (key == "map_account") {
                auto colon = value.find(':');
                options->mapAccount.user =
                    colon == std::string::npos ? value : value.substr(0, colon);
                options->mapAccount.password =
                    colon == std::string::npos ? std::string() : value.substr(colon + 1);
            } else
                return bad("bad [directory] entry " + key);
        } else if (section == "device") {
            DeviceSpec &d = devices->back();
            if (key == "name")
                d.name = value;
            else if (key == "serial")
                d.serial = value;
            else if (key == "model")
                d.model = value;
            else if (key == "firmware")
                d.firmware = value;
            else if (key == "address")
                d.address = value;
            else if (key == "mac")
                d.mac = value;
            else if (key == "cloud_id")
                d.cloudId = value;
            else if (key == "port" && ToInt(value, 0, 65535, &n))
                d.port = static_cast<uint16_t>(n);
            else if (key == "kind" && ToInt(value, 0, 255, &n))
                d.kind = n;
            else if (key == "channels" && ToInt(value, 0, 255, &n))
                d.analogChannels = n;
            else if (key == "digital_channels" && ToInt(value, 0, 255, &n))
                d.digitalChannels = n;
            else if (key == "alarm_in" && ToInt(value, 0, 255, &n))
                d.alarmInputs = n;
            else if (key == "alarm_out" && ToInt(value, 0, 255, &n))
                d.alarmOutputs = n;
            else if (key == "talk_channels" && ToInt(value, 0, 255, &n))
                d.talkChannels = n;
            else if (key == "channel_names") {
                // "Gate, Lobby, ...": one name a channel, from channel 1.
                d.channelNames.clear();
                std::stringstream names(value);
                std::string name;
                while (std::getline(names, name, ','))
                    d.channelNames.push_back(Trim(name));
            } else if (key == "decode_password")
                d.decodePassword = value;
            else if (key == "main_size" && ToSize(value, &d.mainWidth, &d.mainHeight))
                ;
            else if (key == "sub_size" && ToSize(value, &d.subWidth, &d.subHeight))
                ;
            else if (key == "frame_rate" && ToInt(value, 1, 60, &n))
                d.frameRate = n;
            else if (ToEncoding(key, value, &d))
                ;
            else if (key == "record_hours" && ToInt(value, 0, 24 * 31, &n))
                d.recordHours = n;
            else if (key == "record_days" && ToInt(value, 0, 366, &n))
                d.recordDays = n;
            else if (key == "record_segment_minutes" && ToInt(value, 1, 1440, &n))
                d.recordSegmentMinutes = n;
            else if (key == "record_from" && ValidDate(value))
                d.recordFrom = value;
            else if (key == "account") {
                // "user:password"; the first account line replaces the default account.
                auto colon = value.find(':');
                Account a{colon == std::string::npos ? value : value.substr(0, colon),
                          colon == std::string::npos ? std::string() : value.substr(colon + 1)};
                if (a.user.empty())
                    return bad("empty account name");
                if (firstAccount)
                    d.accounts.clear();
                firstAccount = false;
                d.accounts.push_back(a);
            } else
                return bad("bad [device] entry " + key);
        } else {
            return bad("entry outside a section");
        }
    }
    return true;
}

} // namespace devsim
