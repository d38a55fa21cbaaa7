/*
 * kestrin.h - the vendor network module under the adapter.
 *
 * The adapter reaches the module through a table of function pointers in ordinal order
 * (KESTRIN_ORDINAL_LIST gives ordinal, export name and pointer type); it fills the table by name.
 * Handles are ints, 0 = none. Texts are UTF-8. Date-times are local broken-down times.
 * Every call returns on the caller's thread; callbacks come on the module's own threads. A stop or
 * removal call ends the callbacks of its handle before it returns.
 */
#ifndef KESTRIN_H
#define KESTRIN_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(KESTRIN_BUILD)
#define KESTRIN_API __attribute__((visibility("default")))
#else
#define KESTRIN_API
#endif

#ifdef __cplusplus
#define KESTRIN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define KESTRIN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Error codes of Kestrin_GetLastError (per calling thread). */
enum {
    KESTRIN_OK = 0,
    KESTRIN_ERR_PASSWORD = 1,     /* wrong password */
    KESTRIN_ERR_USER = 2,         /* unknown user */
    KESTRIN_ERR_TIMEOUT = 3,      /* no answer in time */
    KESTRIN_ERR_LOCKED = 4,       /* the device has locked the account */
    KESTRIN_ERR_REFUSED = 5,      /* the device refused the request */
    KESTRIN_ERR_CONNECT = 6,      /* cannot connect */
    KESTRIN_ERR_NOT_INIT = 7,     /* Kestrin_Init has not run */
    KESTRIN_ERR_HANDLE = 8,       /* unknown or closed handle */
    KESTRIN_ERR_PARAM = 9,        /* bad argument */
    KESTRIN_ERR_UNSUPPORTED = 10, /* the device does not offer this */
    KESTRIN_ERR_NETWORK = 11,     /* the connection broke */
    KESTRIN_ERR_NOT_FOUND = 12,   /* no such record, identifier or device */
    KESTRIN_ERR_BUFFER = 13,      /* the caller's buffer is too small */
    KESTRIN_ERR_PROTOCOL = 14,    /* the peer broke the protocol */
    KESTRIN_ERR_CANCELLED = 15,   /* logins are cancelled (Kestrin_CancelLogins) */
    KESTRIN_ERR_FILE = 16         /* the local file to write into cannot be made (never a device's
                                   * answer) */
};

/* Cloud identifier status (Kestrin_GetCloudIdStatus). */
enum {
    KESTRIN_CLOUD_ONLINE = 1,
    KESTRIN_CLOUD_OFFLINE = -1,
    KESTRIN_CLOUD_UNKNOWN = -2,
    KESTRIN_CLOUD_NEEDS_RESET = -10000
};

/* Login modes. */
enum { KESTRIN_LOGIN_TCP = 0, KESTRIN_LOGIN_CLOUD = 0x100 };

/* Broken-down local date-time (24 bytes). */
typedef struct NET_TIME
{
    int32_t year;
    int32_t month; /* 1-12 */
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} NET_TIME;
KESTRIN_STATIC_ASSERT(sizeof(NET_TIME) == 24, "NET_TIME size");

/* Broken-down local date-time with weekday (28 bytes). */
typedef struct NET_TIME_EX
{
    int32_t year;
    int32_t month; /* 1-12 */
    int32_t day;
    int32_t weekday; /* 0 Sunday */
    int32_t hour;
    int32_t minute;
    int32_t second;
} NET_TIME_EX;
KESTRIN_STATIC_ASSERT(sizeof(NET_TIME_EX) == 28, "NET_TIME_EX size");

/* Device kinds of the description and of search entries. */
enum {
    KESTRIN_KIND_DVR = 0,
    KESTRIN_KIND_NVR = 1,
    KESTRIN_KIND_IPC = 2,
    KESTRIN_KIND_HVR = 3,
    KESTRIN_KIND_IVR = 4,
    KESTRIN_KIND_MVR = 5
};

/* The device description a login fills (396 bytes); configuration command 17 reads the same. */
typedef struct NET_DEVICE_INFO
{
    char firmware[64];       /* 0 */
    uint8_t reserved64[128]; /* 64 */
    NET_TIME_EX buildTime;   /* 192 */
    uint8_t reserved220[4];  /* 220 */
    char serial[64];         /* 224: serial number */
    int32_t analogChannels;  /* 288: 255 = unknown */
    int32_t reserved292;     /* 292 */
    int32_t alarmInputs;     /* 296: 255 = unknown */
    int32_t alarmOutputs;    /* 300: 255 = unknown */
    int32_t talkChannels;    /* 304 */
    int32_t reserved308;     /* 308 */
    int32_t deviceKind;      /* 312: KESTRIN_KIND_ */
    int32_t extChannels;     /* 316 */
    int32_t reserved320;     /* 320 */
    int32_t digitalChannels; /* 324 */
    int32_t reserved328;     /* 328 */
    char model[64];          /* 332 */
} NET_DEVICE_INFO;
KESTRIN_STATIC_ASSERT(sizeof(NET_DEVICE_INFO) == 396, "NET_DEVICE_INFO size");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, buildTime) == 192, "NET_DEVICE_INFO.buildTime");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, serial) == 224, "NET_DEVICE_INFO.serial");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, analogChannels) == 288,
                      "NET_DEVICE_INFO.analogChannels");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, alarmInputs) == 296, "NET_DEVICE_INFO.alarmInputs");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, alarmOutputs) == 300,
                      "NET_DEVICE_INFO.alarmOutputs");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, talkChannels) == 304,
                      "NET_DEVICE_INFO.talkChannels");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, deviceKind) == 312, "NET_DEVICE_INFO.deviceKind");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, extChannels) == 316, "NET_DEVICE_INFO.extChannels");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, digitalChannels) == 324,
                      "NET_DEVICE_INFO.digitalChannels");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEVICE_INFO, model) == 332, "NET_DEVICE_INFO.model");

/* Network record of a device (144 bytes): configuration command 20 and the head of a search entry. */
typedef struct NET_DEV_NETCFG
{
    char name[64];          /* 0 */
    uint8_t ip[4];          /* 64: first number of the dotted text first */
    uint8_t mask[4];        /* 68 */
    uint8_t gateway[4];     /* 72 */
    int32_t value76;        /* 76 */
    int32_t port;           /* 80 */
    uint8_t reserved84[4];  /* 84 */
    int32_t value88;        /* 88 */
    uint8_t reserved92[17]; /* 92 */
    char mac[32];           /* 109 */
    uint8_t reserved141[3]; /* 141 */
} NET_DEV_NETCFG;
KESTRIN_STATIC_ASSERT(sizeof(NET_DEV_NETCFG) == 144, "NET_DEV_NETCFG size");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEV_NETCFG, port) == 80, "NET_DEV_NETCFG.port");
KESTRIN_STATIC_ASSERT(offsetof(NET_DEV_NETCFG, mac) == 109, "NET_DEV_NETCFG.mac");

/* One answer of a LAN search (312 bytes). */
typedef struct NET_SEARCH_ENTRY
{
    NET_DEV_NETCFG net;      /* 0 */
    char serial[64];         /* 144 */
    uint8_t reserved208[96]; /* 208 */
    int32_t deviceKind;      /* 304 */
    int32_t reserved308;     /* 308 */
} NET_SEARCH_ENTRY;
KESTRIN_STATIC_ASSERT(sizeof(NET_SEARCH_ENTRY) == 312, "NET_SEARCH_ENTRY size");
KESTRIN_STATIC_ASSERT(offsetof(NET_SEARCH_ENTRY, deviceKind) == 304, "NET_SEARCH_ENTRY.deviceKind");

/* An alarm or channel-state message (what the message callback points to). */
typedef struct NET_ALARM_MSG
{
    int32_t channel;
    int32_t type;   /* 1, 2 alarm input; 3 other; 4 motion; 5 video loss; 6 tamper */
    int32_t status; /* 0 = active */
} NET_ALARM_MSG;

/* One block of stream data. */
typedef struct NET_FRAME
{
    int32_t dataType;
    const char *data;
    int32_t length;
} NET_FRAME;

/* Live stream request (16 bytes). */
typedef struct NET_REALPLAY_REQ
{
    int32_t channel;
    int32_t stream; /* 0 main, 1 sub */
    int32_t reserved[2];
} NET_REALPLAY_REQ;
KESTRIN_STATIC_ASSERT(sizeof(NET_REALPLAY_REQ) == 16, "NET_REALPLAY_REQ size");

/* Record search and playback request (88 bytes). */
typedef struct NET_PLAYBACK_REQ
{
    int32_t channel;
    int32_t recordType;
    NET_TIME start;
    NET_TIME end;
    uint8_t reserved[32];
} NET_PLAYBACK_REQ;
KESTRIN_STATIC_ASSERT(sizeof(NET_PLAYBACK_REQ) == 88, "NET_PLAYBACK_REQ size");

/* One recording on a device (180 bytes). The int at 144 is the entry's own record type as the
 * device names it (1-4 recordings, 11-14 pictures; 0 when it says none). */
typedef struct NET_RECORD_FILE
{
    int32_t channel;    /* 0 */
    int32_t size;       /* 4 */
    char name[108];     /* 8 */
    NET_TIME_EX start;  /* 116 */
    int32_t recordType; /* 144 */
    NET_TIME_EX end;    /* 148 */
    int32_t value176;   /* 176 */
} NET_RECORD_FILE;
KESTRIN_STATIC_ASSERT(sizeof(NET_RECORD_FILE) == 180, "NET_RECORD_FILE size");
KESTRIN_STATIC_ASSERT(offsetof(NET_RECORD_FILE, start) == 116, "NET_RECORD_FILE.start");
KESTRIN_STATIC_ASSERT(offsetof(NET_RECORD_FILE, end) == 148, "NET_RECORD_FILE.end");

/* Callbacks. */
typedef void (*KESTRIN_DISCONNECT_CALLBACK)(int login, int reason, int port, void *user);
typedef int (*KESTRIN_MESSAGE_CALLBACK)(int login, const NET_ALARM_MSG *msg, int length,
                                        void *user);
typedef int (*KESTRIN_REALDATA_CALLBACK)(int realHandle, const NET_FRAME *frame, void *user);
/* A playback's data: returns 1 when the block was taken, 0 when it cannot be taken yet (the
 * receiver's buffer is full); such a block is offered again shortly, and the playback goes on
 * no faster than its blocks are taken. */
typedef int (*KESTRIN_DATA_CALLBACK)(int handle, int dataType, const char *data, int length,
                                     void *user);
/* A playback's or a download's position (a playback's in its own unit, a download's in bytes
 * written) of total. KESTRIN_POS_END when the device said the transfer is complete (for a
 * download, with every byte it announced written; a playback sought after its end runs on and
 * says it again); KESTRIN_POS_BROKEN, once, when the transfer's connection ended before its end
 * (the device went away or closed it, or cut a download short). A download whose file could not
 * be written (a full disk, say) ends there, and says so in place of KESTRIN_POS_BROKEN, once:
 * KESTRIN_POS_WRITE_FAILED minus the system's error number of the failed write (ENOSPC: the
 * current -1028), or KESTRIN_POS_WRITE_FAILED itself when the system named none. None of these
 * follows the client's own stop. */
typedef void (*KESTRIN_POS_CALLBACK)(int handle, int total, int current, void *user);
enum { KESTRIN_POS_END = -1, KESTRIN_POS_BROKEN = -2, KESTRIN_POS_WRITE_FAILED = -1000 };
typedef int (*KESTRIN_TALK_CALLBACK)(int talkHandle, const char *data, int length,
                                     unsigned char flag, void *user);

/* The calls, with their ordinal. */
KESTRIN_API int Kestrin_Init(KESTRIN_DISCONNECT_CALLBACK cb, void *user); /* 1 */
KESTRIN_API void Kestrin_Cleanup(void);                                   /* 2 */
KESTRIN_API int Kestrin_GetLastError(void);                               /* 3 */
KESTRIN_API bool Kestrin_SetConnectTime(int waitMs, int tries);           /* 4 */
KESTRIN_API int Kestrin_Login(const char *address, uint16_t port, const char *user,
                              const char *password, NET_DEVICE_INFO *info, int mode, int *error,
                              int waitMs, int flag);                                  /* 5 */
KESTRIN_API bool Kestrin_Logout(int login);                                           /* 6 */
KESTRIN_API bool Kestrin_SetMessageCallback(KESTRIN_MESSAGE_CALLBACK cb, void *user); /* 7 */
KESTRIN_API bool Kestrin_StartListen(int login);                                      /* 8 */
KESTRIN_API bool Kestrin_StopListen(int login);                                       /* 9 */
KESTRIN_API int Kestrin_GetConfig(int login, int command, int channel, void *buffer, int size,
                                  int *returned, int waitMs); /* 10 */
KESTRIN_API int Kestrin_SetConfig(int login, int command, int channel, const void *buffer, int size,
                                  int waitMs); /* 11 */
KESTRIN_API int Kestrin_SetConfigOverNet(int command, int channel, const void *buffer, int size,
                                         int waitMs); /* 12 */
KESTRIN_API bool Kestrin_QueryList(int login, const void *input, void *buffer, int size,
                                   int waitMs);                                       /* 13 */
KESTRIN_API int Kestrin_RealPlay(int login, const NET_REALPLAY_REQ *req, int waitMs); /* 14 */
KESTRIN_API bool Kestrin_StopRealPlay(int realHandle);                                /* 15 */
KESTRIN_API bool Kestrin_SetRealDataCallback(int realHandle, KESTRIN_REALDATA_CALLBACK cb,
                                             void *user); /* 19 */
KESTRIN_API bool Kestrin_RemoveRealDataCallback(int realHandle, KESTRIN_REALDATA_CALLBACK cb,
                                                void *user); /* 20 */
KESTRIN_API int Kestrin_FindFile(int login, const NET_PLAYBACK_REQ *req, NET_RECORD_FILE *buffer,
                                 int size, int *count, int waitMs); /* 21 */
KESTRIN_API int Kestrin_PlayBack(int login, const NET_PLAYBACK_REQ *req,
                                 KESTRIN_DATA_CALLBACK dataCb, void *dataUser,
                                 KESTRIN_POS_CALLBACK posCb, void *posUser);   /* 25 */
KESTRIN_API bool Kestrin_StopPlayBack(int playHandle);                         /* 26 */
KESTRIN_API bool Kestrin_PlayBackControl(int playHandle, int code, int value); /* 27 */
KESTRIN_API int Kestrin_DownloadFile(int login, const NET_RECORD_FILE *file, const char *savePath,
                                     KESTRIN_POS_CALLBACK posCb, void *user); /* 28 */
KESTRIN_API bool Kestrin_StopDownload(int downloadHandle);                    /* 30 */
KESTRIN_API bool Kestrin_PtzControl(int login, int channel, int code, int arg1, int arg2, int arg3,
                                    bool stop);                                        /* 35 */
KESTRIN_API bool Kestrin_DeviceControl(int login, int value, int waitMs);              /* 36 */
KESTRIN_API bool Kestrin_SearchDevice(void *buffer, int size, int *bytes, int waitMs); /* 37 */
KESTRIN_API int Kestrin_StartTalk(int login, KESTRIN_TALK_CALLBACK cb, void *user);    /* 38 */
KESTRIN_API bool Kestrin_SendTalk(int talkHandle, const char *data, int length);       /* 39 */
KESTRIN_API bool Kestrin_StopTalk(int talkHandle);                                     /* 40 */
KESTRIN_API bool Kestrin_MakeKeyFrame(int login, int channel, int stream);             /* 56 */
KESTRIN_API bool Kestrin_ReadBlock(int login, int kind, void *buffer, int waitMs);     /* 59 */
KESTRIN_API int Kestrin_GetCloudIdStatus(const char *identifier);                      /* 62 */
KESTRIN_API bool Kestrin_ResetCloudId(const char *identifier);                         /* 63 */
KESTRIN_API bool Kestrin_AudioEnableSend(int realHandle, bool enable);                 /* 67 */
/* Beside the ordinals: while cancel is true, every login under way gives up at once (its
 * connection, greeting and answer are no longer waited for) and new logins fail, both with
 * KESTRIN_ERR_CANCELLED; false lets logins run again. For a host that is shutting down. */
KESTRIN_API void Kestrin_CancelLogins(bool cancel);

/* Size of the buffer a block read (ordinal 59) of kind 1 fills. */
#define KESTRIN_BLOCK_SIZE 9220

/* Ordinal table: X(ordinal, name, pointer type). */
typedef int (*PFN_Kestrin_Init)(KESTRIN_DISCONNECT_CALLBACK, void *);
typedef void (*PFN_Kestrin_Cleanup)(void);
typedef int (*PFN_Kestrin_GetLastError)(void);
typedef bool (*PFN_Kestrin_SetConnectTime)(int, int);
typedef int (*PFN_Kestrin_Login)(const char *, uint16_t, const char *, const char *,
                                 NET_DEVICE_INFO *, int, int *, int, int);
typedef bool (*PFN_Kestrin_Logout)(int);
typedef bool (*PFN_Kestrin_SetMessageCallback)(KESTRIN_MESSAGE_CALLBACK, void *);
typedef bool (*PFN_Kestrin_StartListen)(int);
typedef bool (*PFN_Kestrin_StopListen)(int);
typedef int (*PFN_Kestrin_GetConfig)(int, int, int, void *, int, int *, int);
typedef int (*PFN_Kestrin_SetConfig)(int, int, int, const void *, int, int);
typedef int (*PFN_Kestrin_SetConfigOverNet)(int, int, const void *, int, int);
typedef bool (*PFN_Kestrin_QueryList)(int, const void *, void *, int, int);
typedef int (*PFN_Kestrin_RealPlay)(int, const NET_REALPLAY_REQ *, int);
typedef bool (*PFN_Kestrin_StopRealPlay)(int);
typedef bool (*PFN_Kestrin_SetRealDataCallback)(int, KESTRIN_REALDATA_CALLBACK, void *);
typedef bool (*PFN_Kestrin_RemoveRealDataCallback)(int, KESTRIN_REALDATA_CALLBACK, void *);
typedef int (*PFN_Kestrin_FindFile)(int, const NET_PLAYBACK_REQ *, NET_RECORD_FILE *, int, int *,
                                    int);
typedef int (*PFN_Kestrin_PlayBack)(int, const NET_PLAYBACK_REQ *, KESTRIN_DATA_CALLBACK, void *,
                                    KESTRIN_POS_CALLBACK, void *);
typedef bool (*PFN_Kestrin_StopPlayBack)(int);
typedef bool (*PFN_Kestrin_PlayBackControl)(int, int, int);
typedef int (*PFN_Kestrin_DownloadFile)(int, const NET_RECORD_FILE *, const char *,
                                        KESTRIN_POS_CALLBACK, void *);
typedef bool (*PFN_Kestrin_StopDownload)(int);
typedef bool (*PFN_Kestrin_PtzControl)(int, int, int, int, int, int, bool);
typedef bool (*PFN_Kestrin_DeviceControl)(int, int, int);
typedef bool (*PFN_Kestrin_SearchDevice)(void *, int, int *, int);
typedef int (*PFN_Kestrin_StartTalk)(int, KESTRIN_TALK_CALLBACK, void *);
typedef bool (*PFN_Kestrin_SendTalk)(int, const char *, int);
typedef bool (*PFN_Kestrin_StopTalk)(int);
typedef bool (*PFN_Kestrin_MakeKeyFrame)(int, int, int);
typedef bool (*PFN_Kestrin_ReadBlock)(int, int, void *, int);
typedef int (*PFN_Kestrin_GetCloudIdStatus)(const char *);
typedef bool (*PFN_Kestrin_ResetCloudId)(const char *);
typedef bool (*PFN_Kestrin_AudioEnableSend)(int, bool);

#define KESTRIN_ORDINAL_LIST(X)                                                                    \
    X(1, Kestrin_Init)                                                                             \
    X(2, Kestrin_Cleanup)                                                                          \
    X(3, Kestrin_GetLastError)                                                                     \
    X(4, Kestrin_SetConnectTime)                                                                   \
    X(5, Kestrin_Login)                                                                            \
    X(6, Kestrin_Logout)                                                                           \
    X(7, Kestrin_SetMessageCallback)                                                               \
    X(8, Kestrin_StartListen)                                                                      \
    X(9, Kestrin_StopListen)                                                                       \
    X(10, Kestrin_GetConfig)                                                                       \
    X(11, Kestrin_SetConfig)                                                                       \
    X(12, Kestrin_SetConfigOverNet)                                                                \
    X(13, Kestrin_QueryList)                                                                       \
    X(14, Kestrin_RealPlay)                                                                        \
    X(15, Kestrin_StopRealPlay)                                                                    \
    X(19, Kestrin_SetRealDataCallback)                                                             \
    X(20, Kestrin_RemoveRealDataCallback)                                                          \
    X(21, Kestrin_FindFile)                                                                        \
    X(25, Kestrin_PlayBack)                                                                        \
    X(26, Kestrin_StopPlayBack)                                                                    \
    X(27, Kestrin_PlayBackControl)                                                                 \
    X(28, Kestrin_DownloadFile)                                                                    \
    X(30, Kestrin_StopDownload)                                                                    \
    X(35, Kestrin_PtzControl)                                                                      \
    X(36, Kestrin_DeviceControl)                                                                   \
    X(37, Kestrin_SearchDevice)                                                                    \
    X(38, Kestrin_StartTalk)                                                                       \
    X(39, Kestrin_SendTalk)                                                                        \
    X(40, Kestrin_StopTalk)                                                                        \
    X(56, Kestrin_MakeKeyFrame)                                                                    \
    X(59, Kestrin_ReadBlock)                                                                       \
    X(62, Kestrin_GetCloudIdStatus)                                                                \
    X(63, Kestrin_ResetCloudId)                                                                    \
    X(67, Kestrin_AudioEnableSend)

/* Slot n holds ordinal n; slots without an ordinal stay null. */
#define KESTRIN_ORDINAL_SLOTS 68
typedef struct KESTRIN_ORDINAL_TABLE
{
    void (*slot[KESTRIN_ORDINAL_SLOTS])(void);
} KESTRIN_ORDINAL_TABLE;

#ifdef __cplusplus
}
#endif

#endif /* KESTRIN_H */
