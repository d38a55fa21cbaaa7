// Own NAT classification. Until the session set-up that needs it exists, the test is reported as
// not possible, which lets the conversation go on to its keep-alive cycle.
#include "P2PSessionState.h"

void P2PServer_RunNatTest()
{
    g_p2pServer.natType = -1;
}
