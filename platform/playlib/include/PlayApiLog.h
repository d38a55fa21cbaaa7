/*
 * PlayApiLog.h - the play library's log hook, beside the PlayApi_ family.
 */
#ifndef PLAYAPILOG_H
#define PLAYAPILOG_H

#include "PlayApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's own log lines, its decoders' among them: level PLAYAPI_LOG_ERROR or
 * PLAYAPI_LOG_WARNING, the line without a line end, valid during the call; any thread of the
 * library (decode threads too), must not block. */
typedef void (*PLAYAPI_LOG_CALLBACK)(int level, const char *line, void *user);
#define PLAYAPI_LOG_ERROR 1
#define PLAYAPI_LOG_WARNING 2

/* Where the library's log lines go; NULL (the default) drops them: the library never writes to
 * its host's terminal. */
PLAYAPI_API void PlayApi_SetLogCallBack(PLAYAPI_LOG_CALLBACK callback, void *user);

#ifdef __cplusplus
}
#endif

#endif /* PLAYAPILOG_H */
