// The session layer's conversation with its rendezvous server over one UDP socket: server list and
// probes, own identifier, keep-alive, registration (device side), published data and device
// queries. One instance per process. Start and stop from one owner thread; the other calls may
// come from any thread; callbacks run on the server thread.
#pragma once

#include <cstdint>

// The callbacks handed to P2PSession_Start, in this order; a null entry is skipped.
struct P2PSessionCallbacks
{
    void (*connected)(int index);
    void (*closed)(int index, int code);
    void (*data)(int index, const char *data, int length);
    void (*datagram)(int index, int channel, const char *data, int length);
    int (*channelData)(int index, int channel, int subCode, const char *data, int length);
    int (*query)(int index, const char *name32, char *inout36);
    void (*queryAnswer)(int index, int result);
    void (*deviceInfo)(const char *deviceId, int online, const char *addressText, const char *data,
                       int dataLength);
    void (*socketHandOver)(int socket, const char *peerAddressText, int peerPort);
};

// Server states of P2PSession_GetServerState.
enum {
    P2P_SERVER_SWITCHED_OFF = -3,
    P2P_SERVER_ACCOUNT_REFUSED = -2,
    P2P_SERVER_NO_SOCKET = -1,
    P2P_SERVER_NOT_IN_CONTACT = 0,
    P2P_SERVER_IN_CONTACT = 1,
};

// ownId null or empty: client side. udpPort 0: a random port. 1 started, 0 no UDP socket.
int P2PSession_Start(const char *serverHost, uint16_t serverPort, const char *ownId,
                     uint16_t udpPort, const P2PSessionCallbacks *callbacks);
// Stops the server thread and closes the main socket; 1.
int P2PSession_Stop();
int P2PSession_GetServerState();
// New server: stored and resolved at once; the contact starts again. 0.
int P2PSession_SetServer(const char *host, uint16_t port);
// Account text presented in keep-alives (at most 31 characters; null: none); clears a refusal.
void P2PSession_SetAccount(const char *account);
// 1..1024 bytes published through the server: 1; else 0.
int P2PSession_SetUserData(const void *data, int length);
void P2PSession_SetPunchRetries(int n);
// "address:port" of the server while in contact: 0; else -1.
int P2PSession_GetServerAddress(char *buffer, int size);
// Where the device side sends its registration report (a setting; empty host: none is sent).
void P2PSession_SetRegistrationServer(const char *host, uint16_t port);

// Asks the server whether a device is registered, waiting up to waitSeconds (leaving early when
// *stopFlag becomes 0). 1 online, 0 offline, -1 no valid answer, -2 no socket. data gets the
// published data when it fits; addressText the address list of the answer's address text.
int P2PSession_QueryDevice(const char *deviceId, int waitSeconds, const int *stopFlag, char *data,
                           int dataCapacity, char *addressText, int addressCapacity);
// The same query against an explicit server. -3 bad arguments or no socket, -2 no valid answer,
// -1 offline, 0 online without data, else the number of data bytes copied. addressText (36 bytes)
// gets the whole address text.
int P2PSession_QueryDeviceAt(const char *host, uint16_t port, int waitSeconds, const char *deviceId,
                             char *data, int dataCapacity, char *addressText);
int P2PSession_QueryDeviceViaServer(const char *deviceId, char *data, int dataCapacity,
                                    char *addressText);
// Sends a query on the main socket; the answer reaches the deviceInfo callback. -2 null id,
// -1 no socket, 0 not in contact, 1 sent.
int P2PSession_PostDeviceQuery(const char *deviceId);

// --- Sessions to peers (slots 1..100) ---

// What P2PSession_GetInfo reports of a connected session (44 bytes).
struct P2PSessionInfo
{
    char peerAddress[20];
    int peerPort;
    int path;       // 0 over the first session socket, 1 over the second (the relay)
    int lossRatio;  // the float ratio of datagram messaging, carried in an int field
    int throughput; // KB/s
    int peerNatType;
    int natType;
};

// Asks the server for a session to deviceId. -1 not in contact with the server, -2 no free slot;
// else the slot index at once (wait 0), or once connected (wait != 0; 0 when it was released).
int P2PSession_Connect(const char *deviceId, int wait);
// A session whose connected socket is handed out: the UDP socket (peer in addressText, 16 bytes,
// and *port), 0 when the attempt failed, -1/-2 as P2PSession_Connect.
int P2PSession_ConnectSocket(const char *deviceId, char *addressText, uint16_t *port);
void P2PSession_Release(int index);
// -1 bad index, 0 not connected, 1 connected (info filled when given).
int P2PSession_GetInfo(int index, P2PSessionInfo *info);
int P2PSession_CountConnected();
void P2PSession_EnableStatistics(int index, int on);

// --- Messaging over a connected session ---

// -1 bad index, 0 not connected; stream mode: length or -1; datagram mode: bytes sent, or -3
// as soon as one message fails.
int P2PSession_Send(int index, int channel, int subCode, const void *data, int length,
                    int acknowledged, int encrypted);
// The same without encryption (what the tunnel uses), and on channel 0 with sub-code 0.
int P2PSession_SendPlain(int index, int channel, int subCode, const void *data, int length,
                         int acknowledged);
int P2PSession_SendData(int index, const void *data, int length, int acknowledged);
// One unacknowledged datagram of at most 1400 bytes: -2 too long, -1 bad index, 0 not connected
// or not sent, else length.
int P2PSession_SendDatagram(int index, int channel, const void *data, int length);
int P2PSession_SendDatagramData(int index, const void *data, int length);
// As P2PSession_SendDatagram, refusing channel 0 with -3.
int P2PSession_SendChannelDatagram(int index, int channel, const void *data, int length);
// Sends a query (name cut to 31, argument to 35 characters): -1 bad index, 0 not connected, else
// the send result. The answer reaches the queryAnswer callback.
int P2PSession_SendQuery(int index, const char *name, const char *argument);
