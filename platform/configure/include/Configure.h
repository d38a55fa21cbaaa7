#pragma once
// The remote-configuration panel behind the Configure_ functions. One panel per process, built
// inside the host widget given to Configure_Init; it reads and writes the device's records
// (device summary, network, channel names, device time) only through the host's callbacks,
// with the configuration command numbers and record layouts of the adapter's configuration
// interface (command 0: the 36-byte device summary). Results of the functions: 0 done, -1 not
// possible (no panel, or a panel already). GUI thread only.
class QRect;
class QString;
class QWidget;

// The host's answers: 0 success, anything else the failure the host reports.
// CONFIGURE_NOT_SENT: the host refused the record before sending it (it has told the operator
// which field is wrong); the device was not asked.
enum { CONFIGURE_NOT_SENT = -2 };
typedef int (*CONFIGURE_GET_CALLBACK)(int command, int channel, void *in, void *out, void *user,
                                      int subIndex);
typedef int (*CONFIGURE_SET_CALLBACK)(int command, int channel, void *in, void *user, int subIndex);

// The language file (INI, group String) whose texts the panel shows; read at once.
int Configure_Language(const QString &file);
// Builds the panel as a child of host.
int Configure_Init(QWidget *host);
// Deletes the panel and forgets the callbacks.
int Configure_UnInit();
// The callbacks and the user value handed back to them.
int Configure_SetCallbackFunc(CONFIGURE_GET_CALLBACK get, CONFIGURE_SET_CALLBACK set,
                              unsigned long user);
// Reads every record of the current device again.
int Configure_Refresh();
// Places the panel on the host's area (rect: the host's geometry) and shows or hides it.
int Configure_MoveWindow(QRect *rect, bool show);

// The panel widget while it exists (for the host's tests and screenshots); null otherwise.
QWidget *Configure_Panel();
