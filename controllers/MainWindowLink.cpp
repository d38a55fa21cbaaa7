/*
 * Defines the main window pointer, null until a window is stored.
 */
#include "controllers/MainWindowLink.h"

IMainWindow *g_pMainWidget = nullptr;
