/*
 * OvrelSDKError.h - why a start of a playback or a download failed, beside the Ovrel_ family
 * (not one of its ordinals; a host resolves it by name when present).
 */
#ifndef OVRELSDKERROR_H
#define OVRELSDKERROR_H

#include "OvrelSDK.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The adapter's own causes, whatever the device library below it calls them. */
/* The start succeeded (or none was made on this thread). */
#define OVREL_ERR_NONE 0
/* The device could not be reached, did not answer in time, or its connection broke before its
 * answer. */
#define OVREL_ERR_NO_ANSWER 1
/* The device answered and said no: refused, no such recording, not supported, a bad argument, a
 * wrong password, ... */
#define OVREL_ERR_REFUSED 2
/* Anything else (an unknown login handle, a broken protocol). */
#define OVREL_ERR_OTHER 3
/* The device would have sent it, but the local file a download was to be written into could not
 * be made (its folder, its disk, its name): Ovrel_DownLoadByRecordFile only. */
#define OVREL_ERR_LOCAL_FILE 4

/* Why the last Ovrel_PlaybackByRecordFile, Ovrel_PlaybackByTime or Ovrel_DownLoadByRecordFile of
 * the calling thread returned 0: one of OVREL_ERR_. Each of those calls sets it, so it is read on
 * the thread that made the call, right after it. */
OVREL_API int OVREL_GetLastError(void);
typedef int (*PFN_OVREL_GetLastError)(void);

#ifdef __cplusplus
}
#endif

#endif /* OVRELSDKERROR_H */
