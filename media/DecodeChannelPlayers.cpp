// The program's window players as the decode channels see them.
#include "media/DecodeChannel.h"
#include "media/NewPlayer.h"

// NewPlayer when it exists; the channels never create it (the main window does, on the GUI
// thread).
IWindowPlayers *ProgramWindowPlayers()
{
    return NewPlayer::Instance();
}
