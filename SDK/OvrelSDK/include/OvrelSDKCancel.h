/*
 * OvrelSDKCancel.h - giving up the logins under way, beside the Ovrel_ family (not one of its
 * ordinals; a host resolves it by name when present).
 */
#ifndef OVRELSDKCANCEL_H
#define OVRELSDKCANCEL_H

#include "OvrelSDK.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For a host that shuts down: while cancel is true, logins under way give up at once (their
 * connection, the device's greeting and its answer are no longer waited for) and new ones fail;
 * Ovrel_LoginDevice returns 0 for both. False lets logins run again. Any thread. */
OVREL_API void OVREL_CancelLogins(bool cancel);
typedef void (*PFN_OVREL_CancelLogins)(bool);

#ifdef __cplusplus
}
#endif

#endif /* OVRELSDKCANCEL_H */
