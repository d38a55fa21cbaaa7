// Stand-in for the P2P tunnel client until it exists: every call fails cleanly.
#include "TunnelCalls.h"

extern "C" {

int P2PTunnel_Init(const char*, int, const char*)
{
    return -1; // not available
}

int P2PTunnel_GetServerState(void)
{
    return -1; // no socket
}

int P2PTunnel_CloseTunnel(unsigned short)
{
    return -1; // no such tunnel
}

} // extern "C"
