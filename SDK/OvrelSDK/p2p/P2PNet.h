// IPv4 socket helpers of the tunnel client over poll, never raising SIGPIPE. Handles are plain
// descriptors; NET_NO_SOCKET (-1) means "no socket" (0 is a valid descriptor). The helpers keep no
// state and may be called from any thread.
#pragma once

#include <netinet/in.h>
#include <cstdint>

constexpr int NET_NO_SOCKET = -1;

// 1 when text is four decimal numbers separated by dots, the first 1..255, the others 0..255.
int Net_IsDottedQuad(const char *text);
// IPv4 address of host (dotted quad, or the first address of a name) with port; 1, or 0 when the
// name does not resolve.
int Net_Resolve(const char *host, uint16_t port, sockaddr_in *out);
// The computer's own IPv4 addresses (its host name resolved) as dotted text separated by commas,
// without "127.0.0.1", as many as fit; returns how many were listed.
int Net_GetLocalAddresses(char *buffer, int capacity);
// Sends to a.b.c.255:port for every address a.b.c.d of the comma-separated list (all own addresses
// when addresses is null), skipping "127.0.0.1".
void Net_SendToSubnets(int sock, const void *data, int length, uint16_t port,
                       const char *addresses = nullptr);
// Dotted text of an address (out holds 16 bytes).
void Net_AddressText(const sockaddr_in *address, char out[16]);

// SOCK_STREAM or SOCK_DGRAM; NET_NO_SOCKET on failure.
int Net_Socket(int type);
// Closes a valid handle and sets it to NET_NO_SOCKET.
void Net_Close(int *sock);
int Net_SetNonBlocking(int sock);
int Net_SetBlocking(int sock);
// 1 connected within the seconds, else 0 (the socket stays non-blocking).
int Net_ConnectTimeout(int sock, const char *host, uint16_t port, int seconds);
// Starts a non-blocking connect; -1 when the host does not resolve, else 0.
int Net_ConnectNoWait(int sock, const char *host, uint16_t port);
// >0 readable, 0 time-out, <0 error (-1 for an invalid socket).
int Net_WaitReadable(int sock, int microseconds);
// With a time-out above 0: 0 when nothing arrives in time; else the recv result.
int Net_Recv(int sock, void *buffer, int size, int microseconds);
// With a time-out above 0: 0 when nothing arrives in time; else the recvfrom result.
int Net_RecvFrom(int sock, void *buffer, int size, sockaddr_in *from, int microseconds);
// 1 bound, 0 failed (address null: any).
int Net_Bind(int sock, uint16_t port, const char *address);
// Listening stream socket (backlog 5) or NET_NO_SOCKET.
int Net_Listen(uint16_t port, const char *address);
// The accepted socket, or NET_NO_SOCKET when sock is invalid or nothing arrives within the time-out.
int Net_Accept(int sock, sockaddr_in *from, int microseconds);
// Datagram socket bound on all interfaces (or address) at port, or NET_NO_SOCKET.
int Net_BindUdp(uint16_t port, const char *address = nullptr);
// Sends everything; the byte count, -1 for an invalid socket or too many would-block retries,
// -2 for another error.
int Net_SendAll(int sock, const void *data, int length);
// Sends one datagram (retrying while buffer space is short); 0 without an address, else the last
// send result.
int Net_SendTo(int sock, const void *data, int length, const sockaddr_in *to);
int Net_SendToHost(int sock, const void *data, int length, const char *host, uint16_t port);
// Multicast membership on any interface; 1 or 0.
int Net_JoinGroup(int sock, const char *group);
int Net_LeaveGroup(int sock, const char *group);
int Net_SetMulticastTtl(int sock);
int Net_SetBroadcast(int sock);
// Sets each buffer size that is above 0.
void Net_SetBuffers(int sock, int sendBytes, int receiveBytes);
// Logs both buffer sizes of sock (P2P_Log, debug).
void Net_PrintBuffers(int sock);
// The socket's pending error (SO_ERROR).
int Net_GetError(int sock);
// Local port of a bound socket (0 when unknown).
uint16_t Net_LocalPort(int sock);
// Same IPv4 address and port.
bool Net_SameEndpoint(const sockaddr_in *a, const sockaddr_in *b);
