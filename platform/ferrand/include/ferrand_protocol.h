// ferrand_protocol.h - the line protocol between the DDNS client library and a DDNS service.
//
// One TCP connection is one session. Every line is ASCII, ends with "\n" and is at most
// kMaxLine bytes long without its "\n"; a longer line ends the session.
//
//   service, on accept:  FERRAND 1
//   client:              QUERY <id>
//   service:             FOUND <address> <defaultPort> <webPort> <devicePort> <mediaPort>
//                      | NOTFOUND
//                      | ERROR            (the request was not understood)
//
// <id> is a serial number of 1 to 63 printable characters without blanks; <address> an IP
// address text of at most 67 characters; ports are decimal 0..65535. A client may send several
// queries on one session; either side may close it at any time.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ferrand {

constexpr const char *kGreeting = "FERRAND 1";
constexpr size_t kMaxLine = 255;
constexpr size_t kMaxIdLength = 63;
constexpr size_t kMaxAddressLength = 67;

// A word of the protocol: 1..maxLength printable ASCII characters, no blanks.
inline bool IsWord(const char *text, size_t n, size_t maxLength)
{
    if (!text || n == 0 || n > maxLength)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    return true;
}

inline bool IsWord(const char *text, size_t maxLength)
{
    return text && IsWord(text, std::strlen(text), maxLength);
}

// A word cut from a received line is checked whole: a NUL inside it must not hide the rest.
inline bool IsWord(const std::string &text, size_t maxLength)
{
    return IsWord(text.data(), text.size(), maxLength);
}

inline bool IsValidId(const char *id)
{
    return IsWord(id, kMaxIdLength);
}

// Splits a line at single blanks; an empty word (two blanks, a leading blank) is an error.
inline bool SplitWords(const std::string &line, std::vector<std::string> *words)
{
    words->clear();
    size_t start = 0;
    for (;;) {
        const size_t blank = line.find(' ', start);
        const std::string word =
            line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (word.empty())
            return false;
        words->push_back(word);
        if (blank == std::string::npos)
            return true;
        start = blank + 1;
    }
}

// A decimal port 0..65535 with nothing else in the word.
inline bool ParsePort(const std::string &word, int *port)
{
    if (word.empty() || word.size() > 5)
        return false;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return false;
    *port = value;
    return true;
}

struct FoundAnswer
{
    std::string address;
    int defaultPort = 0;
    int webPort = 0;
    int devicePort = 0;
    int mediaPort = 0;
};

inline std::string FormatFound(const FoundAnswer &a)
{
    return "FOUND " + a.address + " " + std::to_string(a.defaultPort) + " " +
           std::to_string(a.webPort) + " " + std::to_string(a.devicePort) + " " +
           std::to_string(a.mediaPort);
}

// Parses a FOUND line; false for anything else or a malformed one.
inline bool ParseFound(const std::string &line, FoundAnswer *out)
{
    std::vector<std::string> w;
    if (!SplitWords(line, &w) || w.size() != 6 || w[0] != "FOUND")
        return false;
    if (!IsWord(w[1], kMaxAddressLength))
        return false;
    FoundAnswer a;
    a.address = w[1];
    if (!ParsePort(w[2], &a.defaultPort) || !ParsePort(w[3], &a.webPort) ||
        !ParsePort(w[4], &a.devicePort) || !ParsePort(w[5], &a.mediaPort))
        return false;
    *out = a;
    return true;
}

} // namespace ferrand
