#pragma once
// ICMP echo to one IPv4 address: through an unprivileged datagram ICMP socket where the system
// allows it, else through a raw socket. Any thread; each call uses its own socket.
#ifdef __cplusplus
extern "C" {
#endif

// Results besides "answered" (1).
#define PING_NO_ANSWER 0      /* nobody answered within the wait: the address is free */
#define PING_BAD_ADDRESS (-1) /* not a dotted IPv4 text */
#define PING_NO_SOCKET (-2)   /* neither socket kind may be opened here */

// 1 when an echo reply came back from the address within timeoutMs, else one of the codes.
int PingWait(const char *address, int timeoutMs);
// PingWait with the default wait (500 ms).
int Ping(const char *address);

#ifdef __cplusplus
}
#endif
