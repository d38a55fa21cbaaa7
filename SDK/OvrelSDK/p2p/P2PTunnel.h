// The tunnel client's face to the adapter: start-up, the tunnel table with a local TCP listener per
// tunnel (fixed target or SOCKS4 CONNECT), the control channel to the device side, and traffic
// statistics. Init and Stop from one owner thread; the other calls from any thread.
#pragma once

#include <cstdint>

// Control channel and its messages (24 bytes each).
constexpr int P2P_TUNNEL_CONTROL_CHANNEL = 65535;
constexpr int P2P_TUNNEL_CONNECT = 0xFF01;
constexpr int P2P_TUNNEL_CLOSE = 0xFF02;
constexpr int P2P_TUNNEL_CONTROL_SIZE = 24;

// What P2PTunnel_GetTunnelState reports of a tunnel whose session is up.
struct P2PTunnelInfo
{
    char peerAddress[20];
    int peerPort;
    int path;
    int lossRatio;
    int throughput;  // KB/s
    int peerNatType; // NAT type code minus 1
    int natType;     // NAT type code minus 1
};

// A statistics snapshot (44 bytes).
#pragma pack(push, 4)
struct P2PTunnelStatistics
{
    uint64_t received;
    uint64_t sent;
    float currentReceived;
    float currentSent;
    float currentTotal;
    float averageReceived;
    float averageSent;
    float averageTotal;
    int seconds;
};
#pragma pack(pop)

extern "C" {

// Starts the module; 0.
int P2PTunnel_Init(const char *serverHost, int serverPort, const char *account);
int P2PTunnel_GetServerState();
// The local port, 0 when a tunnel already has that local port, -1 on failure.
int P2PTunnel_OpenTunnel(const char *deviceId, uint16_t targetPort, uint16_t localPort);
// 1 up (info filled), 0 connecting, -1 no such tunnel, -2 timed out, -3 lost or closed by the
// device, -4 refused by the server.
int P2PTunnel_GetTunnelState(uint16_t localPort, P2PTunnelInfo *info);
// The listening socket is closed by the pump thread; the call returns once it is. 0, or -1 for an
// unknown port.
int P2PTunnel_CloseTunnel(uint16_t localPort);
// 1 online, 0 offline, -1 no valid answer, -2 no socket.
int P2PTunnel_IsDeviceOnline(const char *deviceId);
int P2PTunnel_QueryDevice(const char *deviceId, char *data, int dataCapacity, char *addressText,
                          int addressCapacity);
// localPort 0: the global record. 0, or -1 for an unknown tunnel.
int P2PTunnel_GetStatistics(uint16_t localPort, P2PTunnelStatistics *out);
int P2PTunnel_Stop();
// P2PTunnel_SearchLan: P2PLanSearch.h.

} // extern "C"

// Tests only: the identifier the next connection's follows; the number of open connections.
void P2PTunnel_SetLastConnectionId(uint16_t id);
int P2PTunnel_ConnectionCount();
// Tests only: seconds between session attempts of a tunnel without a session (default 30).
void P2PTunnel_SetRetrySeconds(int seconds);
