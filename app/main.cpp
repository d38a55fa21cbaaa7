// Program entry of Corvane3: the program sits above every folder of the client, so this file
// alone may name them all; it registers the pages the main window shows and runs the start-up.
#include "mainwindow/Startup.h"

int main(int argc, char *argv[])
{
    return RunCorvane(argc, argv);
}
