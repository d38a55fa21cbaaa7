// The vendor network module as the adapter sees it: a table of function pointers in ordinal
// order, filled by name from libkestrin.so. Every wrapper returns the failure result of its call
// when the slot is empty.
#pragma once

#include "kestrin.h"

// Loads the module (once) and fills the table; false when the module cannot be found.
bool LoadVendorTable();
// The table in use.
const KESTRIN_ORDINAL_TABLE &VendorSlots();
// Kestrin_CancelLogins of the loaded module (a module without it ignores the call).
void VendorCancelLogins(bool cancel);
// Replaces the table in use; null goes back to the loaded module. For tests: call only while no
// vendor traffic runs.
void OvrelSetVendorTable(const KESTRIN_ORDINAL_TABLE *table);

namespace vendor {

// The slot is read on every call, so a table set by OvrelSetVendorTable takes effect with the next
// wrapper call, and the first use of the default table loads the module. Slots hold a generic
// function type and must be cast back to the exact one before the call. Nothing checks that F
// belongs to the ordinal or that the ordinal lies inside the table.
template <typename F> inline F Fn(int ordinal)
{
    return reinterpret_cast<F>(VendorSlots().slot[ordinal]);
}

// Expands to a declaration of f and a return, so it must be the last thing in a wrapper and can
// appear there once. With slot 6 empty, Logout(7) gets a null f and returns false without
// evaluating the arguments. The ordinals are table positions, not a running count, and must match
// KESTRIN_ORDINAL_LIST, which Load uses to fill the slots.
#define OVREL_VENDOR_CALL(ord, pfn, fallback, ...)                                                 \
    auto f = Fn<pfn>(ord);                                                                         \
    return f ? f(__VA_ARGS__) : fallback

inline int Init(KESTRIN_DISCONNECT_CALLBACK cb, void *user)
{
    OVREL_VENDOR_CALL(1, PFN_Kestrin_Init, 0, cb, user);
}
// Written out by hand because the macro needs a fallback value to return, and this call has none.
inline void Cleanup()
{
    if (auto f = Fn<PFN_Kestrin_Cleanup>(2))
        f();
}
// An empty slot gives 0, the same as no error. StartRealPlay therefore turns 0 into kUnknownError
// before it reports a failed start.
inline int GetLastError()
{
    OVREL_VENDOR_CALL(3, PFN_Kestrin_GetLastError, 0);
}
inline bool SetConnectTime(int ms, int tries)
{
    OVREL_VENDOR_CALL(4, PFN_Kestrin_SetConnectTime, false, ms, tries);
}
// The port is 16 bits wide here: an int of 65616 would silently arrive as 80, so the range has to
// be checked before the call.
inline int Login(const char *address, uint16_t port, const char *user, const char *password,
                 NET_DEVICE_INFO *info, int mode, int *error, int waitMs, int flag)
{
    OVREL_VENDOR_CALL(5, PFN_Kestrin_Login, 0, address, port, user, password, info, mode, error,
                      waitMs, flag);
}
inline bool Logout(int login)
{
    OVREL_VENDOR_CALL(6, PFN_Kestrin_Logout, false, login);
}
// One callback serves the whole module and takes no login, whereas StartListen and StopListen work
// on a single login.
inline bool SetMessageCallback(KESTRIN_MESSAGE_CALLBACK cb, void *user)
{
    OVREL_VENDOR_CALL(7, PFN_Kestrin_SetMessageCallback, false, cb, user);
}
inline bool StartListen(int login)
{
    OVREL_VENDOR_CALL(8, PFN_Kestrin_StartListen, false, login);
}
inline bool StopListen(int login)
{
    OVREL_VENDOR_CALL(9, PFN_Kestrin_StopListen, false, login);
}
// With an empty slot neither buffer nor returned is written, so look at the result before reading
// them.
inline int GetConfig(int login, int command, int channel, void *buffer, int size, int *returned,
                     int waitMs)
{
    OVREL_VENDOR_CALL(10, PFN_Kestrin_GetConfig, 0, login, command, channel, buffer, size, returned,
                      waitMs);
}
inline int SetConfig(int login, int command, int channel, const void *buffer, int size, int waitMs)
{
    OVREL_VENDOR_CALL(11, PFN_Kestrin_SetConfig, 0, login, command, channel, buffer, size, waitMs);
}
// Takes no login handle, unlike SetConfig.
inline int SetConfigOverNet(int command, int channel, const void *buffer, int size, int waitMs)
{
    OVREL_VENDOR_CALL(12, PFN_Kestrin_SetConfigOverNet, 0, command, channel, buffer, size, waitMs);
}
inline bool QueryList(int login, const void *input, void *buffer, int size, int waitMs)
{
    OVREL_VENDOR_CALL(13, PFN_Kestrin_QueryList, false, login, input, buffer, size, waitMs);
}
// The result is the real-play handle that the data callback, stop and audio calls take; 0 means
// that no stream was opened.
inline int RealPlay(int login, const NET_REALPLAY_REQ *req, int waitMs)
{
    OVREL_VENDOR_CALL(14, PFN_Kestrin_RealPlay, 0, login, req, waitMs);
}
inline bool StopRealPlay(int handle)
{
    OVREL_VENDOR_CALL(15, PFN_Kestrin_StopRealPlay, false, handle);
}
inline bool SetRealDataCallback(int handle, KESTRIN_REALDATA_CALLBACK cb, void *user)
{
    OVREL_VENDOR_CALL(19, PFN_Kestrin_SetRealDataCallback, false, handle, cb, user);
}
// StopRealPlay passes the same function and user pointer that StartRealPlay set. A false result,
// also from an empty slot, makes it return 0 before it tries to stop the stream.
inline bool RemoveRealDataCallback(int handle, KESTRIN_REALDATA_CALLBACK cb, void *user)
{
    OVREL_VENDOR_CALL(20, PFN_Kestrin_RemoveRealDataCallback, false, handle, cb, user);
}
// Set count before the call, since an empty slot leaves it untouched.
inline int FindFile(int login, const NET_PLAYBACK_REQ *req, NET_RECORD_FILE *buffer, int size,
                    int *count, int waitMs)
{
    OVREL_VENDOR_CALL(21, PFN_Kestrin_FindFile, 0, login, req, buffer, size, count, waitMs);
}
// Data and position callbacks each have their own user pointer here, while the export offers the
// client one for both.
inline int PlayBack(int login, const NET_PLAYBACK_REQ *req, KESTRIN_DATA_CALLBACK dataCb,
                    void *dataUser, KESTRIN_POS_CALLBACK posCb, void *posUser)
{
    OVREL_VENDOR_CALL(25, PFN_Kestrin_PlayBack, 0, login, req, dataCb, dataUser, posCb, posUser);
}
inline bool StopPlayBack(int handle)
{
    OVREL_VENDOR_CALL(26, PFN_Kestrin_StopPlayBack, false, handle);
}
inline bool PlayBackControl(int handle, int code, int value)
{
    OVREL_VENDOR_CALL(27, PFN_Kestrin_PlayBackControl, false, handle, code, value);
}
inline int DownloadFile(int login, const NET_RECORD_FILE *file, const char *path,
                        KESTRIN_POS_CALLBACK cb, void *user)
{
    OVREL_VENDOR_CALL(28, PFN_Kestrin_DownloadFile, 0, login, file, path, cb, user);
}
inline bool StopDownload(int handle)
{
    OVREL_VENDOR_CALL(30, PFN_Kestrin_StopDownload, false, handle);
}
inline bool PtzControl(int login, int channel, int code, int a1, int a2, int a3, bool stop)
{
    OVREL_VENDOR_CALL(35, PFN_Kestrin_PtzControl, false, login, channel, code, a1, a2, a3, stop);
}
inline bool DeviceControl(int login, int value, int waitMs)
{
    OVREL_VENDOR_CALL(36, PFN_Kestrin_DeviceControl, false, login, value, waitMs);
}
inline bool SearchDevice(void *buffer, int size, int *bytes, int waitMs)
{
    OVREL_VENDOR_CALL(37, PFN_Kestrin_SearchDevice, false, buffer, size, bytes, waitMs);
}
// The session hands the client's TALK_DATA_CALLBACK straight in, so that type and
// KESTRIN_TALK_CALLBACK must stay the same or the build fails.
inline int StartTalk(int login, KESTRIN_TALK_CALLBACK cb, void *user)
{
    OVREL_VENDOR_CALL(38, PFN_Kestrin_StartTalk, 0, login, cb, user);
}
inline bool SendTalk(int handle, const char *data, int length)
{
    OVREL_VENDOR_CALL(39, PFN_Kestrin_SendTalk, false, handle, data, length);
}
inline bool StopTalk(int handle)
{
    OVREL_VENDOR_CALL(40, PFN_Kestrin_StopTalk, false, handle);
}
// Expects the selector, not the client's stream type: StreamSelector turns 3 into 1 and 7 into 0.
inline bool MakeKeyFrame(int login, int channel, int stream)
{
    OVREL_VENDOR_CALL(56, PFN_Kestrin_MakeKeyFrame, false, login, channel, stream);
}
inline bool ReadBlock(int login, int kind, void *buffer, int waitMs)
{
    OVREL_VENDOR_CALL(59, PFN_Kestrin_ReadBlock, false, login, kind, buffer, waitMs);
}
// The fallback is -1 here, so an empty slot cannot be mistaken for a status of 0.
inline int GetCloudIdStatus(const char *id)
{
    OVREL_VENDOR_CALL(62, PFN_Kestrin_GetCloudIdStatus, -1, id);
}
inline bool ResetCloudId(const char *id)
{
    OVREL_VENDOR_CALL(63, PFN_Kestrin_ResetCloudId, false, id);
}
inline bool AudioEnableSend(int handle, bool enable)
{
    OVREL_VENDOR_CALL(67, PFN_Kestrin_AudioEnableSend, false, handle, enable);
}

#undef OVREL_VENDOR_CALL

} // namespace vendor
