/*
 * PlayApi.h - the PlayApi_ export family of a play library.
 *
 * A play library decodes the streams and record files of one or more net libraries. It is
 * port based: every port (0 .. PLAYAPI_MAX_PORT-1) is an independent decoder with its own
 * source buffer, decode thread, sound state and callbacks. The client never links against a
 * play library; it loads it at run time (SDK/SDKInfo.xml names it) and resolves each export by
 * name, so every library of the family must export exactly these names with these argument
 * lists. Functions that do not apply to a library may be left out; the client then takes the
 * call as failed.
 *
 * Plain C, usable from C and C++. Results named "bool" are C99/C++ bool (true = success).
 * Window handles are pointer-sized integers (PLAYAPI_HWND); 0 means "no window".
 * Callbacks run on the library's own threads unless said otherwise; they must not block.
 */
#ifndef PLAYAPI_H
#define PLAYAPI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(PLAYAPI_BUILDING_LIBRARY) || defined(PLAYAPI_EXPORTS)
#define PLAYAPI_API __attribute__((visibility("default")))
#else
#define PLAYAPI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A native window (the widget's WId); 0 for none. */
typedef uintptr_t PLAYAPI_HWND;

/* Ports the client uses: 0-63 live, 64-79 playback windows, 99 and 100 talk audio. */
#define PLAYAPI_MAX_PORT 128

/* PlayApi_SetParam kinds. */
#define PLAYAPI_PARAM_DECODE_MODE 10     /* value: PLAYAPI_DECODE_MODE_PARAM* */
#define PLAYAPI_PARAM_DECODE_PASSWORD 11 /* value: PLAYAPI_DECODE_PASSWORD_PARAM* */

/* PlayApi_QueryInfo kinds. */
#define PLAYAPI_QUERY_OSD_TIME 1 /* buffer: PLAYAPI_OSD_TIME (24 bytes) */
/* buffer: int32, 0 while every write of the port's record file (PlayApi_StartDataRecord)
 * succeeded, or when none is written; otherwise the system error number (errno) of the first
 * write that failed. The file then ends with what was written before; nothing more is added. */
#define PLAYAPI_QUERY_RECORD_ERROR 2
/* buffer: int32, 1 while the port's stream or file waits for its decode password: its system
 * header asks for one and the password set (none, or a wrong one) does not match it, so no
 * picture comes; 0 otherwise, also before the header has arrived. */
#define PLAYAPI_QUERY_STREAM_LOCKED 3

/* PlayApi_OpenStreamEx / PlayApi_SetStreamOpenMode modes. */
#define PLAYAPI_STREAM_REALTIME 0 /* live: decode as data arrives, drop when behind */
#define PLAYAPI_STREAM_FILE 1     /* playback: keep every frame, honour speed and pause */

/* PlayApi_OpenStreamEx: the source buffer size the live decode channels pass. */
#define PLAYAPI_LIVE_SOURCE_BUFFER 7680000

/*
 * Decoded picture: planar YUV 4:2:0 (I420), width*height luma bytes followed by the two
 * quarter-size chroma planes, contiguous; size = width*height*3/2. The two ints after height
 * are reserved (0). The data is valid only during the call.
 */
typedef void (*PLAYAPI_DISPLAY_CALLBACK)(int port, const char *data, int size, int width,
                                         int height, int reserved1, int reserved2, void *user);

/* A decoded picture kept past its display callback (PlayApi_HoldPicture). */
typedef struct PLAYAPI_PICTURE_S *PLAYAPI_PICTURE;

/* A file has played to its end (PlayApi_SetFileEndCallBack). */
typedef void (*PLAYAPI_FILE_END_CALLBACK)(int port, void *user);

/* The file's frame index has been built (PlayApi_SetFileRefCallBack). */
typedef void (*PLAYAPI_FILE_REF_CALLBACK)(int port, void *user);

/* File state notice of PlayApi_OpenFileEx: (port, state). */
typedef void (*PLAYAPI_FILE_STATE_CALLBACK)(int port, int state);

/* A stream needs its decode password, or the one set is wrong (errorCode says which). */
typedef void (*PLAYAPI_NEED_PASSWORD_CALLBACK)(int port, int errorCode, void *user);

/* One captured microphone block of PlayApi_OpenAudioRecord: the block size asked for, mono PCM,
   16-bit signed little-endian or 8-bit unsigned. */
typedef void (*PLAYAPI_AUDIO_CAPTURE_CALLBACK)(const char *data, int length, void *user);

/* PlayApi_SetParam kind 10: decode mode 0 (all frames), 1 or 2 (fewer frames). */
typedef struct PLAYAPI_DECODE_MODE_PARAM
{
    int32_t mode;
    int32_t reserved;
} PLAYAPI_DECODE_MODE_PARAM;

/* PlayApi_SetParam kind 11: the stream's decode password, NUL-padded. */
typedef struct PLAYAPI_DECODE_PASSWORD_PARAM
{
    int32_t reserved1;
    int32_t reserved2;
    char password[256];
    char padding[768];
} PLAYAPI_DECODE_PASSWORD_PARAM;

/* PlayApi_QueryInfo kind 1: the wall-clock time of the frame on screen. */
typedef struct PLAYAPI_OSD_TIME
{
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} PLAYAPI_OSD_TIME;

#ifdef __cplusplus
static_assert(sizeof(PLAYAPI_DECODE_MODE_PARAM) == 8, "decode mode record is 8 bytes");
static_assert(sizeof(PLAYAPI_DECODE_PASSWORD_PARAM) == 1032,
              "decode password record is 1032 bytes");
static_assert(offsetof(PLAYAPI_DECODE_PASSWORD_PARAM, password) == 8, "password at offset 8");
static_assert(sizeof(PLAYAPI_OSD_TIME) == 24, "OSD time is six int32");
#endif

/* Set-up (kept for the family; a library without a display surface may just return true). */
PLAYAPI_API bool PlayApi_InitDDraw(int value);

/* Streams. */
PLAYAPI_API bool PlayApi_SetStreamOpenMode(int port, int mode);
PLAYAPI_API bool PlayApi_OpenStream(int port, const unsigned char *header, int headerLength,
                                    int bufferSize);
PLAYAPI_API bool PlayApi_OpenStreamEx(int port, int bufferSize, int mode,
                                      PLAYAPI_DISPLAY_CALLBACK display, int value, void *user);
PLAYAPI_API bool PlayApi_CloseStream(int port);
/* dataType tells which block of the stream format the data is. */
PLAYAPI_API bool PlayApi_InputData(int port, const char *data, int length, int dataType);

/* Decoding and playing. */
PLAYAPI_API bool PlayApi_StartPlay(int port, PLAYAPI_HWND window);
PLAYAPI_API bool PlayApi_StopPlay(int port);
PLAYAPI_API bool PlayApi_PlayFast(int port);
PLAYAPI_API bool PlayApi_PlaySlow(int port);
PLAYAPI_API bool PlayApi_PlayPause(int port, int pause);
PLAYAPI_API bool PlayApi_PlayOneByOneForhead(int port);
PLAYAPI_API bool PlayApi_PlayOneByOneBack(int port);
PLAYAPI_API float PlayApi_GetPlayPos(int port);
PLAYAPI_API bool PlayApi_SetPlayPos(int port, float position);
PLAYAPI_API bool PlayApi_RefreshPlay(int port);
/* Live streams: pictures that arrive together are shown at the stream's cadence while at most
 * `frames` (1-50; 6 unless set) wait to be decoded; 1 shows each picture as it is decoded. */
PLAYAPI_API bool PlayApi_SetDisplayBuf(int port, int frames);
PLAYAPI_API bool PlayApi_SetDisplayCallBack(int port, PLAYAPI_DISPLAY_CALLBACK display, void *user);
/*
 * Called inside a display callback of the port, on the callback's thread: keeps the picture the
 * callback was given, so that its data stays valid and unchanged after the call, until the
 * picture is let go with PlayApi_ReleasePicture (from any thread, once per hold). NULL outside
 * such a callback or when this picture cannot be kept; the receiver then copies the data.
 */
PLAYAPI_API PLAYAPI_PICTURE PlayApi_HoldPicture(int port);
PLAYAPI_API void PlayApi_ReleasePicture(PLAYAPI_PICTURE picture);
PLAYAPI_API bool PlayApi_SetParam(int port, int kind, void *value);
PLAYAPI_API bool PlayApi_SetNeedDecodePasswordCallbackFun(int port,
                                                          PLAYAPI_NEED_PASSWORD_CALLBACK callback,
                                                          void *user);

/* Sound. Volume 0-65535. */
PLAYAPI_API bool PlayApi_PlaySound(int port);
PLAYAPI_API bool PlayApi_StopSoundShare(int port);
PLAYAPI_API bool PlayApi_StopSound(void);
PLAYAPI_API bool PlayApi_SetVolume(int port, int volume);
PLAYAPI_API int PlayApi_GetVolume(int port);

/* Microphone capture from the default input of the desktop's sound server: bits per sample (8 or
   16), sample rate, block size in bytes, one reserved int. One capture at a time; the callback runs
   on the library's capture thread and not at all once the close has returned. False when there is
   no sound server or no microphone (an input that only repeats an output is none). */
PLAYAPI_API bool PlayApi_OpenAudioRecord(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback, int bitsPerSample,
                                         int sampleRate, int blockSize, int reserved, void *user);
PLAYAPI_API bool PlayApi_CloseAudioRecord(void);
/* The same with what the plain open leaves unsaid: when it fails, why (NUL-terminated, cut to
   whySize bytes; why may be NULL); and when the capture ends by itself later (the sound server
   went away), ended is called once, on the capture thread, with the reason and user. The capture
   then stays open until PlayApi_CloseAudioRecord, which ended may call. Both reasons also go to
   the library's log. */
typedef void (*PLAYAPI_AUDIO_RECORD_END_CALLBACK)(const char *why, void *user);
PLAYAPI_API bool PlayApi_OpenAudioRecordEx(PLAYAPI_AUDIO_CAPTURE_CALLBACK callback,
                                           PLAYAPI_AUDIO_RECORD_END_CALLBACK ended,
                                           int bitsPerSample, int sampleRate, int blockSize,
                                           void *user, char *why, int whySize);

/* Pictures and colour. */
PLAYAPI_API bool PlayApi_CatchPic(int port, const char *fileName, int pictureType);
PLAYAPI_API bool PlayApi_SetColor(int port, int region, int brightness, int contrast,
                                  int saturation, int hue);
PLAYAPI_API bool PlayApi_GetColor(int port, int region, int *brightness, int *contrast,
                                  int *saturation, int *hue);

/* Buffers. */
PLAYAPI_API int PlayApi_GetBufferValue(int port, int kind);
PLAYAPI_API int PlayApi_GetSourceBufferRemain(int port);
PLAYAPI_API bool PlayApi_ResetBuffer(int port, int kind);
PLAYAPI_API bool PlayApi_ResetSourceBuffer(int port);

/* Information: kind PLAYAPI_QUERY_OSD_TIME fills a PLAYAPI_OSD_TIME, PLAYAPI_QUERY_RECORD_ERROR and
 * PLAYAPI_QUERY_STREAM_LOCKED an int32. */
PLAYAPI_API bool PlayApi_QueryInfo(int port, int kind, char *buffer, int size, int *length);

/* Recording what the port receives into a file (type: 1 AVI, otherwise the stream format). A
 * stream-format file takes the blocks as they come, also while the stream waits for its decode
 * password: its system header carries the password's verifier, so the file asks for the password
 * when it is played as the stream did. An AVI file cannot carry it: it gets no frame of a stream
 * while that waits for its password (PLAYAPI_QUERY_STREAM_LOCKED). A file played that waits for
 * its password stays at its first locked frame until the right one is set (or it is closed,
 * moved or stepped back), rather than running to its end unseen. */
PLAYAPI_API bool PlayApi_StartDataRecord(int port, const char *fileName, int type);
PLAYAPI_API bool PlayApi_StopDataRecord(int port);

/* Files. File names are UTF-8. */
PLAYAPI_API bool PlayApi_OpenFile(int port, const char *fileName);
PLAYAPI_API bool PlayApi_OpenFileEx(int port, const char *fileName,
                                    PLAYAPI_FILE_STATE_CALLBACK fileState,
                                    PLAYAPI_DISPLAY_CALLBACK display, void *user);
PLAYAPI_API bool PlayApi_CloseFile(int port);
PLAYAPI_API bool PlayApi_SetFileRefCallBack(int port, PLAYAPI_FILE_REF_CALLBACK callback,
                                            void *user);
PLAYAPI_API bool PlayApi_SetFileEndCallBack(int port, PLAYAPI_FILE_END_CALLBACK callback,
                                            void *user);

#ifdef __cplusplus
}
#endif

#endif /* PLAYAPI_H */
