// The program's window players as the decode channels see them.
#include "DecodeChannel.h"

// The window players are not part of this build yet: the channels then have no players and
// decoded pictures go nowhere.
IWindowPlayers *ProgramWindowPlayers()
{
    return nullptr;
}
