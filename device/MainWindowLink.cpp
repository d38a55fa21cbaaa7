/*
 * Defines the main window pointer, null until other code sets it.
 */
#include "device/MainWindowLink.h"

IMainWindow *g_pMainWidget = nullptr;
