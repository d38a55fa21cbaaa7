// Search for tunnel-capable devices on the local network without the server: one request to the
// multicast group and to the broadcast address of each local subnet, answers listed as text lines
// "uuid=<id>,ip=<address>\n". Runs on the caller's thread and shares nothing.
#pragma once

#include <cstdint>

constexpr uint16_t P2P_LAN_PORT = 60320;
constexpr int P2P_LAN_REQUEST_SIZE = 102;
constexpr int P2P_LAN_ANSWER_MAX = 1402;

// Where a search sends its request and how long it listens. The defaults are the real search;
// tests point it at loopback.
struct P2PLanTargets
{
    const char *group = "239.255.255.255";
    uint16_t port = P2P_LAN_PORT;
    // Own addresses whose /24 broadcast address gets the request (comma-separated); null: the
    // computer's own addresses.
    const char *subnetAddresses = nullptr;
    int rounds = 100;
    int roundMicroseconds = 10000;
};

// Empties text, searches and returns the number of devices listed, or -1 (text untouched) when no
// UDP socket could be created. The text never exceeds capacity (terminator included).
extern "C" int P2PTunnel_SearchLan(char *text, int capacity);
int P2PLan_Search(char *text, int capacity, const P2PLanTargets &targets);
// Adds one received datagram to the result: 1 listed, 0 ignored (not an answer, or a duplicate),
// -1 the line does not fit (the search ends). count is raised for a listed device.
int P2PLan_TakeAnswer(const unsigned char *datagram, int length, const char *senderText, char *text,
                      int capacity, int *count);
