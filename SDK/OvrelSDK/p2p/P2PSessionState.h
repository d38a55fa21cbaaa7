// The state of the server conversation, shared by the session layer's files. Fields are written
// by the server thread and by the setters under `lock`; other threads read them under the same
// lock (P2PServer_Snapshot).
#pragma once

#include <netinet/in.h>
#include <cstdint>
#include <ctime>

#include "P2POs.h"
#include "P2PSession.h"

constexpr uint16_t P2P_MAGIC = 0x2012;
constexpr uint32_t P2P_VERSION = 40;
constexpr int P2P_MAX_SERVERS = 50;
constexpr int P2P_DATAGRAM_MAX = 2048;
constexpr int P2P_USER_DATA_MAX = 1024;

// Message numbers of the server conversation.
enum P2PCommand : uint16_t {
    P2P_PROBE = 1000,
    P2P_PROBE_ANSWER = 1001,
    P2P_KEEPALIVE_ANSWER = 1003,
    P2P_SESSION_REQUEST = 1004,
    P2P_SESSION_RESULT = 1005,
    P2P_OWN_ID = 1007,
    P2P_USER_DATA = 1008,
    P2P_USER_DATA_ACK = 1009,
    P2P_DEVICE_QUERY = 1010,
    P2P_DEVICE_INFO = 1011,
    P2P_KEEPALIVE_ACCOUNT = 1012,
    P2P_KEEPALIVE_ACCOUNT_ANSWER = 1013,
    P2P_REGISTER = 1014,
    P2P_REGISTER_ANSWER = 1015,
    P2P_REPORT = 1016,
    P2P_REPORT_SETTINGS = 1017,
    P2P_NAT_TEST = 1018,
    P2P_KEEPALIVE_PLAIN = 1021,
    P2P_KEEPALIVE_PLAIN_ANSWER = 1022,
    P2P_LIST_REQUEST = 5001,
    P2P_LIST = 5002,
};

struct P2PServerEntry
{
    char address[16];
    uint16_t port;
    uint16_t publicPort;
    char publicAddress[16];
    int delay; // µs
};

struct P2PServerState
{
    int running;
    int deviceSide; // started with an own identifier
    char serverHost[100];
    uint16_t serverPort;
    int mainSocket;
    uint16_t mainPort;
    sockaddr_in serverAddress;
    int64_t lastResolve;
    int64_t lastReply;
    int missedReplies;
    int keepAliveInterval;
    P2PServerEntry serverList[P2P_MAX_SERVERS];
    int serverCount;
    int probeAnswers;
    int natType;
    char publicAddresses[100];
    char ownId[100];
    char account[32];
    int accountRefused;
    int registerState;
    int registerPeriod;
    int64_t lastRegister;
    int reportPeriod;
    int64_t lastReport;
    int acceptIncoming;
    unsigned char userData[P2P_USER_DATA_MAX];
    int userDataLength;
    int64_t lastUserDataAck;
    uint32_t nextSessionId;
    int punchRetries;
    int64_t lastRegisterRequest;
    int64_t lastKeepAlivePlain;
    int64_t lastKeepAliveAccount;
    int64_t lastUserDataUpload;
    // The registration server (a setting) and where the last report went.
    char registrationHost[100];
    uint16_t registrationPort;
    sockaddr_in registrationAddress;
    int reportSent;
    // Nonce of the last register request, so that only the answer to it is taken.
    uint32_t registerNonce;
    unsigned long passes; // server-thread passes completed
};

extern P2PServerState g_p2pServer;
extern OsLock g_p2pServerLock;
extern P2PSessionCallbacks g_p2pCallbacks;

// A device answer (1011) read from a datagram; texts are terminated within their fields.
struct P2PDeviceInfo
{
    char deviceId[100];
    int online;
    char addressText[36];
    const unsigned char *data;
    int dataLength;
};
// 1 when the datagram is a complete 1011, with *info filled (data points into the datagram).
int P2PServer_ParseDeviceInfo(const unsigned char *datagram, int length, P2PDeviceInfo *info);

// Handles one datagram that arrived on the main socket from `from`.
void P2PServer_Dispatch(const unsigned char *datagram, int length, const sockaddr_in *from);
// A copy of the state taken under the lock.
void P2PServer_Snapshot(P2PServerState *out);
// Tests only: how long one pass of the server thread waits for a datagram (default 2000 ms).
void P2PServer_SetPassWait(int milliseconds);
// Classifies the own NAT once two servers have answered; runs on the server thread with the lock
// held once (it lets go of it while it waits for answers) and leaves natType non-zero.
void P2PServer_RunNatTest();
