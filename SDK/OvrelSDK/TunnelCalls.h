// The calls of the P2P tunnel client that logins use. Until the tunnel client is built, they are
// answered by TunnelStub.cpp: the client never starts and no tunnel exists.
#pragma once

extern "C" {
// Starts the tunnel client with its server; 0 when started.
int P2PTunnel_Init(const char* serverHost, int serverPort, const char* account);
// 1 in contact with the server, 0 not yet, negative for a failure.
int P2PTunnel_GetServerState(void);
// Removes the tunnel listening on localPort; 0 when there was one.
int P2PTunnel_CloseTunnel(unsigned short localPort);
}
