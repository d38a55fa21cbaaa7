#pragma once
// Inputs that carry several datagrams: each is a little-endian u16 length and that many bytes;
// a length past the end takes what is left.
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> FuzzSplitDatagrams(const uint8_t *data, size_t size)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t n = static_cast<size_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        n = std::min(n, size - at);
        out.emplace_back(reinterpret_cast<const char *>(data + at), n);
        at += n;
    }
    return out;
}

inline std::string FuzzJoinDatagrams(const std::vector<std::vector<uint8_t>> &datagrams)
{
    std::string s;
    for (const auto &d : datagrams) {
        s += static_cast<char>(d.size() & 0xFF);
        s += static_cast<char>((d.size() >> 8) & 0xFF);
        s.append(d.begin(), d.end());
    }
    return s;
}
