// The lines of the simulated device's configuration-write log.
#include "ConfigLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kestrin.h"
#include "kestrin_config.h"

namespace devsim {

namespace {

// A text field up to its NUL, quoted; control characters, quotes and backslashes escaped (bytes
// above 0x7F are kept: names are UTF-8 or the device's code page).
std::string Quoted(const char *field, size_t size)
{
    // The field needn't end in a NUL: the loop stops at one or after size bytes, so a completely
    // filled field is still read within its bounds.
    std::string out = "\"";
    for (size_t i = 0; i < size && field[i] != '\0'; ++i) {
        // Going through unsigned char matters where char is signed: a UTF-8 byte such as 0xC3
        // would otherwise be negative, pass the c < 0x20 test and be escaped instead of kept.
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char hex[8];
            // An escape is four characters, so a tab comes out as \x09 and a quote as \x22; with
            // the NUL it fits the buffer.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Dotted(const uint8_t (&a)[4])
{
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

// The attribute lets GCC and Clang check the arguments of each call against its format string.
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off by vsnprintf. Text taken from a record is therefore
// appended through Quoted and never passed here, where it could be shortened or read as a format.
std::string Format(const char *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Needs a record of at least sizeof(NET_DEV_NETCFG) bytes, which DescribeConfigRecord checks
// first. The copy into a local struct avoids reading fields through a byte pointer that may not be
// aligned for them.
std::vector<std::string> Network(const std::vector<uint8_t> &data)
{
    NET_DEV_NETCFG n;
    std::memcpy(&n, data.data(), sizeof n);
    return {"address " + Dotted(n.ip) + ", mask " + Dotted(n.mask) + ", gateway " +
                Dotted(n.gateway) + Format(", port %d", n.port),
            "name " + Quoted(n.name, sizeof n.name) + ", MAC " + Quoted(n.mac, sizeof n.mac)};
}

// Appends one line for the output and one for each source it lists. Outputs, sources and channels
// count from 0 in the record and from 1 in the log, so channel 0 is shown as 1.
void Tour(int channel, const NET_CFG_TOUR &t, std::vector<std::string> *out)
{
    out->push_back(Format("output %d: %s, %s, stay %u s, decode policy %d, decode %s, shown "
                          "source %d, %d source(s)",
                          channel + 1, t.enabled ? "on" : "off", t.mode ? "tour" : "single",
                          unsigned(t.stayTime), int(t.decodePolicy),
                          t.avDecode == 0   ? "video"
                          : t.avDecode == 1 ? "audio"
                          : t.avDecode == 2 ? "video and audio"
                                            : "?",
                          t.value12 + 1, t.count));
    // The count comes from the written record and may be anything. The line above shows it as
    // received, while the loop uses this bounded copy so that it stays inside t.sources; a count
    // of -1 is logged as -1 and lists nothing.
    const int count =
        t.count < 0 ? 0 : (t.count > KESTRIN_TOUR_SOURCES ? KESTRIN_TOUR_SOURCES : t.count);
    for (int k = 0; k < count; ++k) {
        const NET_CFG_TOUR_SOURCE &s = t.sources[k];
        std::string line = Format("  source %d: %s, ", k + 1, s.enabled ? "on" : "off");
        line += Quoted(s.name, sizeof s.name) + " at " + Quoted(s.address, sizeof s.address);
        line += Format(" port %d channel %d, %s stream, protocol %d over %s, user ", s.port,
                       s.channel + 1, s.stream ? "sub" : "main", s.protocol,
                       s.transport ? "UDP" : "TCP");
        line += Quoted(s.user, sizeof s.user);
        // Tells only whether a password is there. Keep its text out of the line, as the log's
        // header promises.
        line += s.password[0] != '\0' ? ", password set" : ", no password";
        line += s.presetEnabled ? Format(", preset %d", s.preset) : std::string(", no preset");
        out->push_back(line);
    }
}

// Takes a record of one entry or of several. A single entry belongs to the channel of the write;
// with several, the position gives the output, so the third entry is logged as output 3 whatever
// channel was sent.
std::vector<std::string> Tours(int channel, const std::vector<uint8_t> &data)
{
    std::vector<std::string> out;
    const size_t entries = data.size() / sizeof(NET_CFG_TOUR);
    for (size_t i = 0; i < entries; ++i) {
        NET_CFG_TOUR t;
        // Entries lie back to back, so entry 2 starts at 2 * sizeof t. A single entry is logged
        // even when it is off and has no sources, which keeps the clearing of one output visible.
        std::memcpy(&t, data.data() + i * sizeof t, sizeof t);
        // A whole-record write names the outputs in use only.
        if (entries > 1 && !t.enabled && t.count == 0)
            continue;
        Tour(entries > 1 ? int(i) : channel, t, &out);
    }
    return out;
}

std::vector<std::string> Time(const std::vector<uint8_t> &data)
{
    NET_CFG_TIME t;
    std::memcpy(&t, data.data(), sizeof t);
    return {Format("clock %04d-%02d-%02d %02d:%02d:%02d, weekday %d, daylight saving %d", t.year,
                   t.month, t.day, t.hour, t.minute, t.second, t.weekday, t.daylightSaving)};
}

// The record is a row of 64-byte name slots. Only whole slots are read, so 130 bytes give two
// names and the last 2 bytes are ignored. An empty slot gets no line but still counts: a name in
// the third slot is always channel 3.
std::vector<std::string> ChannelNames(const std::vector<uint8_t> &data)
{
    std::vector<std::string> out;
    constexpr size_t kName = 64;
    for (size_t i = 0; (i + 1) * kName <= data.size(); ++i) {
        const char *name = reinterpret_cast<const char *>(data.data()) + i * kName;
        if (name[0] != '\0')
            out.push_back(Format("channel %d: ", int(i) + 1) + Quoted(name, kName));
    }
    return out;
}

std::vector<std::string> Bytes(const std::vector<uint8_t> &data)
{
    std::string line = "bytes";
    // At most 32 bytes are shown, and the dots mark a longer record: 40 bytes give 32 values and "
    // ...", while an empty record gives just "bytes".
    const size_t shown = data.size() < 32 ? data.size() : 32;
    for (size_t i = 0; i < shown; ++i)
        line += Format(" %02x", data[i]);
    if (shown < data.size())
        line += " ...";
    return {line};
}

} // namespace

// The channel is printed as it was sent, without the 1 added in the field lines, so a write to
// channel 0 reads "channel 0" here and "output 1" below it.
std::string ConfigWriteLine(int command, int channel, size_t length, int result, bool overLan)
{
    std::string line = Format("configuration write %d%s, channel %d, %zu bytes: ", command,
                              overLan ? " over the LAN" : "", channel, length);
    return line + (result == 0 ? std::string("accepted") : Format("refused (%d)", result));
}

// Chooses the reader by command, but only once the size suits it, because the readers copy whole
// structs without checking. A known command with an unsuitable size leaves the switch and is shown
// as raw bytes, so a malformed write still leaves a trace.
std::vector<std::string> DescribeConfigRecord(int command, int channel,
                                              const std::vector<uint8_t> &data)
{
    switch (command) {
    case KESTRIN_CFG_NET:
        if (data.size() == sizeof(NET_DEV_NETCFG))
            return Network(data);
        break;
    case KESTRIN_CFG_TOUR:
        // The test for an empty record is needed because 0 is also a multiple of the entry size.
        if (!data.empty() && data.size() % sizeof(NET_CFG_TOUR) == 0)
            return Tours(channel, data);
        break;
    case KESTRIN_CFG_TIME:
        if (data.size() >= sizeof(NET_CFG_TIME))
            return Time(data);
        break;
    case KESTRIN_CFG_CHANNEL_NAMES:
        // Needs no size check, as the loop in ChannelNames never goes past the data.
        return ChannelNames(data);
    case KESTRIN_CFG_ALARM_OUTPUT:
        if (data.size() >= sizeof(int32_t)) {
            int32_t on = 0;
            std::memcpy(&on, data.data(), sizeof on);
            return {Format("output %d %s", channel + 1, on ? "on" : "off")};
        }
        break;
    default:
        break;
    }
    return Bytes(data);
}

} // namespace devsim
