/*
 * OvrelSDKLog.h - the adapter's log hook, beside the Ovrel_ family (not one of its ordinals; a
 * host resolves it by name when present).
 */
#ifndef OVRELSDKLOG_H
#define OVRELSDKLOG_H

#include "OvrelSDK.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The adapter's own log lines: level OVREL_LOG_ERROR, _WARNING or _DEBUG, the line without a
 * line end, valid during the call; any thread of the adapter, must not block. */
typedef void (*OVREL_LOG_CALLBACK)(int level, const char *line, void *user);
#define OVREL_LOG_ERROR 1
#define OVREL_LOG_WARNING 2
#define OVREL_LOG_DEBUG 4

/* Where the adapter's log lines go; NULL (the default) drops them: the adapter never writes to
 * its host's terminal. */
OVREL_API void OVREL_SetLogCallBack(OVREL_LOG_CALLBACK callback, void *user);
typedef void (*PFN_OVREL_SetLogCallBack)(OVREL_LOG_CALLBACK, void *);

#ifdef __cplusplus
}
#endif

#endif /* OVRELSDKLOG_H */
