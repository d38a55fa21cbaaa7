/*
 * OvrelSDK.h - the Ovrel_ export family shared by every adapter library and the client.
 *
 * Plain C, no Qt. Every record that crosses the library boundary is declared here once, with its
 * size and field offsets checked at compile time. Integers are little-endian, texts are UTF-8.
 * Handles are ints issued by the vendor layer; 0 means "none". Records are owned by the caller and
 * copied by the adapter. Callbacks get the caller's user pointer as their last argument and run
 * on the library's own threads.
 *
 * The client never links against an adapter: it looks every export up by name at run time. The
 * PFN_ typedefs below give the exact pointer type for each export.
 */
#ifndef OVRELSDK_H
#define OVRELSDK_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "OvrelSDKRecord.h"

#if defined(OVRELSDK_BUILD)
#define OVREL_API __attribute__((visibility("default")))
#else
#define OVREL_API
#endif

#ifdef __cplusplus
#define OVREL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define OVREL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define OVREL_CHECK_SIZE(type, size) OVREL_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define OVREL_CHECK_OFFSET(type, field, off)                                                       \
    OVREL_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

/* ------------------------------------------------------------------------------------------ */
/* Codes                                                                                      */
/* ------------------------------------------------------------------------------------------ */

/* Last argument of Ovrel_LoginDevice. Any other value logs in by address. */
typedef int32_t SDK_LOGIN_TYPE;
enum {
    SDK_LOGIN_BY_ADDRESS = 0,  /* IP address or resolved host name */
    SDK_LOGIN_BY_CLOUD_ID = 1, /* the device's cloud identifier */
    SDK_LOGIN_BY_TUNNEL = 2,   /* address and port of a local tunnel port */
    SDK_LOGIN_BY_PORT_MAP = 3  /* the device ID known to the port-mapping server */
};

/* The client's device kinds. */
typedef int32_t DEVICE_TYPE;
enum {
    DEVICE_TYPE_DVR = 1,
    DEVICE_TYPE_IPC = 2,
    DEVICE_TYPE_QEB = 3, /* model text holds the marker "Qeb" (login only) */
    DEVICE_TYPE_NVR = 4,
    DEVICE_TYPE_HVR = 5,
    DEVICE_TYPE_IVR = 7,
    DEVICE_TYPE_MVR = 8
};

/* First argument of Ovrel_SetMessageCallback; every other kind is accepted and ignored. */
typedef int32_t MESSAGE_CALLBACK_KIND;
enum {
    MESSAGE_CALLBACK_DEVICE_MESSAGE = 0, /* DEVICE_MESSAGE_CALLBACK */
    MESSAGE_CALLBACK_DISCONNECT = 3,     /* DEVICE_DISCONNECT_CALLBACK */
    MESSAGE_CALLBACK_STREAM_STATE = 10   /* registered by the client, never called here */
};

/* Second argument of DEVICE_MESSAGE_CALLBACK, equal to the client's alarm type code. */
typedef int32_t DEVICE_MESSAGE_TYPE;
enum {
    DEVICE_MESSAGE_ALARM_INPUT = 0,
    DEVICE_MESSAGE_MOTION = 1,
    DEVICE_MESSAGE_VIDEO_SHELTER = 2,
    DEVICE_MESSAGE_VIDEO_LOSS = 3
};

/* Configuration command numbers of Ovrel_GetDevConfig / Ovrel_SetDevConfig (1 to 140). */
typedef int32_t DEV_CONFIG_COMMAND;
enum {
    DEV_CONFIG_CHANNEL_NAME = 1, /* 32 CHANNEL_NAME_INFO */
    DEV_CONFIG_TALK_FORMATS = 2, /* TALK_AUDIO_FORMATS */
    DEV_CONFIG_DEVICE_ATTR = 31, /* 576-byte device attributes */
    DEV_CONFIG_NETWORK = 41,     /* Zelm_NET_CONFIGURE */
    DEV_CONFIG_DIGI_CH_TOUR = 49 /* DIGI_CH_TOUR_CONFIG */
};

/* The client's PTZ command numbers (translated to vendor codes by the adapter). */
typedef int32_t PTZ_COMMAND;

/* Record type codes: 0 all, 1 alarm, 2 motion, 3 normal, 4 manual; pictures add 10; 9 any picture. */
typedef int32_t RECORD_TYPE;

/* ------------------------------------------------------------------------------------------ */
/* Records                                                                                    */
/* ------------------------------------------------------------------------------------------ */

/* Login information that travels with a network change of a found device (164 bytes). */
typedef struct LOGININFO
{
    int32_t reserved;  /* 0: not read */
    int32_t cookie;    /* 4: the caller's own value (search-table row), returned untouched */
    int32_t DevFac;    /* 8: factory code of the adapter */
    char address[20];  /* 12: current IP address text */
    int32_t port;      /* 32 */
    char user[64];     /* 36 */
    char password[64]; /* 100 */
} LOGININFO;
OVREL_CHECK_SIZE(LOGININFO, 164);
OVREL_CHECK_OFFSET(LOGININFO, cookie, 4);
OVREL_CHECK_OFFSET(LOGININFO, DevFac, 8);
OVREL_CHECK_OFFSET(LOGININFO, address, 12);
OVREL_CHECK_OFFSET(LOGININFO, port, 32);
OVREL_CHECK_OFFSET(LOGININFO, user, 36);
OVREL_CHECK_OFFSET(LOGININFO, password, 100);

/* Result of Ovrel_LoginDevice (36 bytes). The adapter writes only after a successful login. */
typedef struct DEVICE_LOGIN_RESULT
{
    int32_t totalChannel; /* 0: analog plus digital video channels */
    int32_t alarmChannel; /* 4: alarm inputs */
    int32_t countB;       /* 8: alarm outputs */
    int32_t countC;       /* 12: a further channel count (digital count for an NVR) */
    int32_t digitChannel; /* 16: digital channels */
    int32_t countD;       /* 20: talk channels */
    int32_t reserved;     /* 24: not written */
    int32_t devType;      /* 28: DEVICE_TYPE */
    uint8_t byte32;       /* 32: the caller's own flag, not written */
    uint8_t byte33;       /* 33: the caller's own flag, not written */
    uint8_t padding[2];   /* 34 */
} DEVICE_LOGIN_RESULT;
OVREL_CHECK_SIZE(DEVICE_LOGIN_RESULT, 36);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, alarmChannel, 4);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, countB, 8);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, countC, 12);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, digitChannel, 16);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, countD, 20);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, devType, 28);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, byte32, 32);
OVREL_CHECK_OFFSET(DEVICE_LOGIN_RESULT, byte33, 33);

/* The vendor's network record of a device (144 bytes); copied whole, these fields touched. */
typedef struct Zelm_CONFIG_NET_COMMON
{
    uint8_t head[64];       /* 0: not interpreted */
    uint8_t ip[4];          /* 64: IPv4 address, first number of the dotted text first */
    uint8_t mask[4];        /* 68 */
    uint8_t gateway[4];     /* 72 */
    int32_t netInt1;        /* 76 */
    int32_t port;           /* 80: TCP port */
    uint8_t reserved84[4];  /* 84 */
    int32_t netInt2;        /* 88 */
    uint8_t reserved92[17]; /* 92 */
    char mac[32];           /* 109: MAC text */
    uint8_t reserved141[3]; /* 141 */
} Zelm_CONFIG_NET_COMMON;
OVREL_CHECK_SIZE(Zelm_CONFIG_NET_COMMON, 144);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, ip, 64);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, mask, 68);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, gateway, 72);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, netInt1, 76);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, port, 80);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, netInt2, 88);
OVREL_CHECK_OFFSET(Zelm_CONFIG_NET_COMMON, mac, 109);

/* The client's network record, configuration command 41 (112 bytes). */
typedef struct Zelm_NET_CONFIGURE
{
    char ip[20];           /* 0: dotted IPv4 text */
    char mask[20];         /* 20 */
    char gateway[20];      /* 40 */
    char mac[32];          /* 60 */
    int32_t port;          /* 92 */
    int32_t netInt1;       /* 96 */
    int32_t netInt2;       /* 100 */
    int32_t valid;         /* 104: 1 after a read */
    uint8_t ifaceFlags[4]; /* 108: one flag per entry of the device's interface table */
} Zelm_NET_CONFIGURE;
OVREL_CHECK_SIZE(Zelm_NET_CONFIGURE, 112);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, mask, 20);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, gateway, 40);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, mac, 60);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, port, 92);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, netInt1, 96);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, netInt2, 100);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, valid, 104);
OVREL_CHECK_OFFSET(Zelm_NET_CONFIGURE, ifaceFlags, 108);

/* One device found by a LAN search (420 bytes); the caller provides room for 100. */
#define OVREL_SEARCH_MAX 100
typedef struct DEVICE_SEARCH_INFO
{
    char name[64];                    /* 0: not written by the adapter */
    char ip[32];                      /* 64: dotted IPv4 text */
    char user[64];                    /* 96: default administrator name */
    char password[64];                /* 160: zeroed */
    int32_t port;                     /* 224 */
    char mac[40];                     /* 228: the adapter writes the first 32 bytes */
    int32_t devType;                  /* 268: DEVICE_TYPE */
    int32_t devFac;                   /* 272: factory code of the adapter */
    Zelm_CONFIG_NET_COMMON netConfig; /* 276 */
} DEVICE_SEARCH_INFO;
OVREL_CHECK_SIZE(DEVICE_SEARCH_INFO, 420);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, ip, 64);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, user, 96);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, password, 160);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, port, 224);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, mac, 228);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, devType, 268);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, devFac, 272);
OVREL_CHECK_OFFSET(DEVICE_SEARCH_INFO, netConfig, 276);

/* Parameters of a PTZ command (24 bytes). */
typedef struct PTZ_PARAM
{
    int32_t param1;     /* 0: speed or preset number */
    int32_t param2;     /* 4 */
    int32_t param3;     /* 8 */
    int32_t unused[2];  /* 12 */
    uint8_t stop;       /* 20: non-zero ends a continuous movement */
    uint8_t padding[3]; /* 21 */
} PTZ_PARAM;
OVREL_CHECK_SIZE(PTZ_PARAM, 24);
OVREL_CHECK_OFFSET(PTZ_PARAM, param2, 4);
OVREL_CHECK_OFFSET(PTZ_PARAM, param3, 8);
OVREL_CHECK_OFFSET(PTZ_PARAM, stop, 20);

/* One preset point (37 bytes). */
typedef struct PTZ_PRESET_POINT
{
    uint8_t channel;  /* 0 */
    uint8_t index;    /* 1: index of the point within its cruise */
    uint8_t presetNo; /* 2: preset number */
    uint8_t speed;    /* 3 */
    uint8_t stayTime; /* 4 */
    char name[32];    /* 5: UTF-8, NUL-terminated */
} PTZ_PRESET_POINT;
OVREL_CHECK_SIZE(PTZ_PRESET_POINT, 37);
OVREL_CHECK_OFFSET(PTZ_PRESET_POINT, presetNo, 2);
OVREL_CHECK_OFFSET(PTZ_PRESET_POINT, speed, 3);
OVREL_CHECK_OFFSET(PTZ_PRESET_POINT, stayTime, 4);
OVREL_CHECK_OFFSET(PTZ_PRESET_POINT, name, 5);

/* A channel's presets (9480 bytes): the answer buffer of PTZ command 10. */
typedef struct PTZ_PRESET_CONFIG
{
    int32_t reserved;             /* 0 */
    int32_t count;                /* 4 */
    PTZ_PRESET_POINT points[256]; /* 8: point i at 8 + 37 i */
} PTZ_PRESET_CONFIG;
OVREL_CHECK_SIZE(PTZ_PRESET_CONFIG, 9480);
OVREL_CHECK_OFFSET(PTZ_PRESET_CONFIG, points, 8);

/* One cruise (2372 bytes). */
typedef struct PTZ_CRUISE
{
    uint8_t cruiseNo;            /* 0 */
    uint8_t reserved1;           /* 1 */
    uint8_t count;               /* 2: points in use */
    uint8_t reserved3;           /* 3 */
    PTZ_PRESET_POINT points[64]; /* 4 */
} PTZ_CRUISE;
OVREL_CHECK_SIZE(PTZ_CRUISE, 2372);
OVREL_CHECK_OFFSET(PTZ_CRUISE, count, 2);
OVREL_CHECK_OFFSET(PTZ_CRUISE, points, 4);

/* A channel's cruises (75912 bytes): the answer buffer of PTZ command 36. */
typedef struct PTZ_CRUISE_CONFIG
{
    int32_t reserved;       /* 0 */
    int32_t count;          /* 4 */
    PTZ_CRUISE cruises[32]; /* 8: cruise i at 8 + 2372 i */
} PTZ_CRUISE_CONFIG;
OVREL_CHECK_SIZE(PTZ_CRUISE_CONFIG, 75912);
OVREL_CHECK_OFFSET(PTZ_CRUISE_CONFIG, cruises, 8);

/* One talk audio format (16 bytes). */
typedef struct TALK_AUDIO_FORMAT
{
    int32_t codec;         /* 0 */
    int32_t bitsPerSample; /* 4 */
    int32_t sampleRate;    /* 8 */
    int32_t reserved;      /* 12 */
} TALK_AUDIO_FORMAT;
OVREL_CHECK_SIZE(TALK_AUDIO_FORMAT, 16);
OVREL_CHECK_OFFSET(TALK_AUDIO_FORMAT, bitsPerSample, 4);
OVREL_CHECK_OFFSET(TALK_AUDIO_FORMAT, sampleRate, 8);

/* The talk formats of a device, configuration command 2 (1092 bytes). */
typedef struct TALK_AUDIO_FORMATS
{
    int32_t count;                 /* 0 */
    TALK_AUDIO_FORMAT formats[68]; /* 4 */
} TALK_AUDIO_FORMATS;
OVREL_CHECK_SIZE(TALK_AUDIO_FORMATS, 1092);
OVREL_CHECK_OFFSET(TALK_AUDIO_FORMATS, formats, 4);

/* One unit of talk audio handed to Ovrel_SendTalkData (at most 4096 bytes; the length passed is
 * payload length + 8). */
#define TALK_PACKET_MAX 4096
#define TALK_PACKET_HEAD 8
enum {
    TALK_CODEC_PCM8 = 0x07,
    TALK_CODEC_PCM16 = 0x0C,
    TALK_CODEC_ALAW = 0x0E,
    TALK_CODEC_ULAW = 0x0A
};
typedef struct TALK_PACKET
{
    uint8_t startCode[4];                                /* 0: 00 00 01 F0 */
    uint8_t codec;                                       /* 4: TALK_CODEC_ */
    uint8_t fixed;                                       /* 5: 0x02 */
    uint16_t length;                                     /* 6: payload bytes */
    uint8_t payload[TALK_PACKET_MAX - TALK_PACKET_HEAD]; /* 8 */
} TALK_PACKET;
OVREL_CHECK_SIZE(TALK_PACKET, 4096);
OVREL_CHECK_OFFSET(TALK_PACKET, codec, 4);
OVREL_CHECK_OFFSET(TALK_PACKET, fixed, 5);
OVREL_CHECK_OFFSET(TALK_PACKET, length, 6);
OVREL_CHECK_OFFSET(TALK_PACKET, payload, 8);

/* One channel name, configuration command 1 reads 32 of them (132 bytes). */
typedef struct CHANNEL_NAME_INFO
{
    int32_t channel; /* 0 */
    char name[128];  /* 4: UTF-8, NUL-terminated */
} CHANNEL_NAME_INFO;
OVREL_CHECK_SIZE(CHANNEL_NAME_INFO, 132);
OVREL_CHECK_OFFSET(CHANNEL_NAME_INFO, name, 4);

/* One source of a decoder's digital channel tour (212 bytes). */
typedef struct DIGI_CH_TOUR_ITEM
{
    int32_t Enable;          /* 0 */
    char Name[32];           /* 4: UTF-8 */
    char Address[64];        /* 36 */
    int32_t Port;            /* 100 */
    char UserName[32];       /* 104 */
    char PassWord[32];       /* 136 */
    int32_t DevType;         /* 168: protocol or device type code of the source */
    int32_t Channel;         /* 172 */
    int32_t StreamType;      /* 176: 0 main, 1 sub */
    int32_t Preset;          /* 180 */
    int32_t PresetEnable;    /* 184 */
    int32_t Protocol;        /* 188: 0 TCP, 1 UDP */
    int32_t Reserved192;     /* 192 */
    uint8_t reserved196[16]; /* 196 */
} DIGI_CH_TOUR_ITEM;
OVREL_CHECK_SIZE(DIGI_CH_TOUR_ITEM, 212);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, Address, 36);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, Port, 100);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, UserName, 104);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, PassWord, 136);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, DevType, 168);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, Channel, 172);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, StreamType, 176);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, Protocol, 188);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_ITEM, Reserved192, 192);

/* One decoder output channel of the digital channel tour (6872 bytes). */
typedef struct DIGI_CH_TOUR_CHANNEL
{
    int32_t Enable;              /* 0 */
    int32_t Reserved4;           /* 4 */
    int32_t LinkMode;            /* 8: 0 single source, 1 tour */
    int32_t StayTime;            /* 12 */
    int32_t CurIndex;            /* 16 */
    int32_t Reserved20;          /* 20 */
    int32_t DecodePolicy;        /* 24 */
    int32_t AVDecode;            /* 28 */
    uint8_t reserved32[20];      /* 32 */
    int32_t ItemCount;           /* 52 */
    DIGI_CH_TOUR_ITEM Items[32]; /* 56 */
    uint8_t DeviceTime[32];      /* 6840 */
} DIGI_CH_TOUR_CHANNEL;
OVREL_CHECK_SIZE(DIGI_CH_TOUR_CHANNEL, 6872);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CHANNEL, LinkMode, 8);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CHANNEL, CurIndex, 16);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CHANNEL, Reserved20, 20);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CHANNEL, ItemCount, 52);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CHANNEL, Items, 56);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CHANNEL, DeviceTime, 6840);

/* A decoder's digital channel tour, configuration command 49 (219908 bytes). */
typedef struct DIGI_CH_TOUR_CONFIG
{
    int32_t size;                      /* 0: 219908 after a whole-record read */
    DIGI_CH_TOUR_CHANNEL channels[32]; /* 4: entry n at 4 + 6872 n */
} DIGI_CH_TOUR_CONFIG;
OVREL_CHECK_SIZE(DIGI_CH_TOUR_CONFIG, 219908);
OVREL_CHECK_OFFSET(DIGI_CH_TOUR_CONFIG, channels, 4);

/* ------------------------------------------------------------------------------------------ */
/* Configuration records by command (Ovrel_GetDevConfig / Ovrel_SetDevConfig)                 */
/* ------------------------------------------------------------------------------------------ */

/* Further command numbers; the records below name the commands that use them. */
enum {
    DEV_CONFIG_SCREEN_DIVISION = 5, /* a decoder's screen division, 2624 bytes, channel -1 */
    DEV_CONFIG_DEVICE_ACTION = 32,  /* read: CONFIG_QUERY_LIST; write: device action, no record */
    DEV_CONFIG_OVERLAY = 42,        /* CONFIG_OVERLAY */
    DEV_CONFIG_CHANNEL_TEXT = 43,   /* CONFIG_CHANNEL_TEXTS */
    DEV_CONFIG_CHANNEL_TEXT2 = 44,  /* CONFIG_CHANNEL_TEXTS */
    DEV_CONFIG_BLOCK45 = 45,        /* 3204 bytes, read only */
    DEV_CONFIG_BLOCK46 = 46,        /* 3204 bytes, read only */
    DEV_CONFIG_DEVICE_TIME = 47,    /* read: 192 bytes; write: sets the device clock to this PC's */
    DEV_CONFIG_SYSTEM_BLOCK = 48,   /* 128 bytes, read only */
    DEV_CONFIG_CHANNEL50 = 50,      /* 32 entries of 396 bytes */
    DEV_CONFIG_BLOCK52 = 52,        /* 9220 bytes, read only */
    DEV_CONFIG_SCHEDULE = 61,       /* CONFIG_SCHEDULE */
    DEV_CONFIG_SCHEDULE_EX = 62,    /* CONFIG_SCHEDULE_EX, kind chosen by subIndex */
    DEV_CONFIG_CHANNEL101 = 101,    /* 64 entries of 1360 bytes */
    DEV_CONFIG_ABILITY = 110,       /* channel 0: 16 flag bytes; channel 2: 3028 bytes; read only */
    DEV_CONFIG_LISTS = 130,         /* CONFIG_LISTS, read only */
    DEV_CONFIG_LIST2_ADD = 131,     /* CONFIG_LIST2_ENTRY, write */
    DEV_CONFIG_LIST2_SET = 132,     /* 4264 bytes, write */
    DEV_CONFIG_LIST2_MODIFY = 133,  /* CONFIG_LIST2_ENTRY, write */
    DEV_CONFIG_LIST1_ADD = 134,     /* CONFIG_LIST1_ENTRY, write */
    DEV_CONFIG_LIST1_SET = 135,     /* 4196 bytes, write */
    DEV_CONFIG_LIST1_MODIFY = 136,  /* CONFIG_LIST1_ENTRY, write */
    DEV_CONFIG_LIST_SET = 137,      /* 96 bytes, write */
    DEV_CONFIG_CHANNEL138 = 138,    /* 2500 bytes, read only */
    DEV_CONFIG_UPGRADE = 139,       /* 24 bytes, write, channel -1 only */
    DEV_CONFIG_RESTART = 140        /* write: device action, no record */
};

/* Sizes of the records that travel unchanged. */
#define DEV_CONFIG_SCREEN_DIVISION_SIZE 2624
#define DEV_CONFIG_BLOCK45_SIZE 3204
#define DEV_CONFIG_DEVICE_TIME_SIZE 192
#define DEV_CONFIG_SYSTEM_BLOCK_SIZE 128
#define DEV_CONFIG_CHANNEL50_ENTRY 396
#define DEV_CONFIG_CHANNEL50_SIZE (32 * DEV_CONFIG_CHANNEL50_ENTRY)
#define DEV_CONFIG_BLOCK52_SIZE 9220
#define DEV_CONFIG_CHANNEL101_ENTRY 1360
#define DEV_CONFIG_CHANNEL101_COUNT 64
#define DEV_CONFIG_CHANNEL101_SIZE (DEV_CONFIG_CHANNEL101_COUNT * DEV_CONFIG_CHANNEL101_ENTRY)
#define DEV_CONFIG_ABILITY_FLAGS 16
#define DEV_CONFIG_ABILITY_EXT_SIZE 3028
#define DEV_CONFIG_LIST2_SET_SIZE 4264
#define DEV_CONFIG_LIST1_SET_SIZE 4196
#define DEV_CONFIG_LIST_SET_SIZE 96
#define DEV_CONFIG_CHANNEL138_SIZE 2500
#define DEV_CONFIG_UPGRADE_SIZE 24

/* Device attributes, command 31 (576 bytes). */
typedef struct DEVICE_ATTRIBUTE_INFO
{
    char kindText
        [16]; /* 0: "DVR", "NVR", "IPC", "HVR", "IVR" or "MVR"; untouched for another kind */
    char serial[256];        /* 16: UTF-8 */
    char firmware[256];      /* 272: UTF-8 */
    char buildTime[32];      /* 528: "YYYY-MM-DD hh:mm:ss" */
    int32_t alarmInputs;     /* 560 */
    int32_t alarmOutputs;    /* 564 */
    int32_t analogChannels;  /* 568 */
    int32_t digitalChannels; /* 572 */
} DEVICE_ATTRIBUTE_INFO;
OVREL_CHECK_SIZE(DEVICE_ATTRIBUTE_INFO, 576);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, serial, 16);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, firmware, 272);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, buildTime, 528);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, alarmInputs, 560);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, alarmOutputs, 564);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, analogChannels, 568);
OVREL_CHECK_OFFSET(DEVICE_ATTRIBUTE_INFO, digitalChannels, 572);

/* The answer of the device's list query, command 32 (20484 bytes); inParam is a 32-byte request. */
#define CONFIG_QUERY_INPUT_SIZE 32
typedef struct CONFIG_QUERY_ENTRY
{
    char textA[24];   /* 0: UTF-8 */
    char textB[32];   /* 24: UTF-8 */
    char textC[68];   /* 56: UTF-8 */
    uint8_t data[36]; /* 124 */
} CONFIG_QUERY_ENTRY;
typedef struct CONFIG_QUERY_LIST
{
    int32_t count;                   /* 0 */
    CONFIG_QUERY_ENTRY entries[128]; /* 4 */
} CONFIG_QUERY_LIST;
OVREL_CHECK_SIZE(CONFIG_QUERY_ENTRY, 160);
OVREL_CHECK_OFFSET(CONFIG_QUERY_ENTRY, textB, 24);
OVREL_CHECK_OFFSET(CONFIG_QUERY_ENTRY, textC, 56);
OVREL_CHECK_SIZE(CONFIG_QUERY_LIST, 20484);

/* One channel of command 42 (168 bytes). */
typedef struct CONFIG_OVERLAY_ENTRY
{
    int32_t channel;        /* 0: written by a one-channel read only */
    char name[32];          /* 4: UTF-8 */
    uint8_t reserved36[96]; /* 36 */
    int32_t areaA[4];       /* 132 */
    int32_t areaB[4];       /* 148 */
    uint8_t showA;          /* 164 */
    uint8_t showB;          /* 165 */
    uint8_t reserved166[2]; /* 166 */
} CONFIG_OVERLAY_ENTRY;
OVREL_CHECK_SIZE(CONFIG_OVERLAY_ENTRY, 168);
OVREL_CHECK_OFFSET(CONFIG_OVERLAY_ENTRY, areaA, 132);
OVREL_CHECK_OFFSET(CONFIG_OVERLAY_ENTRY, areaB, 148);
OVREL_CHECK_OFFSET(CONFIG_OVERLAY_ENTRY, showA, 164);
OVREL_CHECK_OFFSET(CONFIG_OVERLAY_ENTRY, showB, 165);

/* Command 42 (5384 bytes). */
typedef struct CONFIG_OVERLAY
{
    int32_t reserved;                 /* 0: not written */
    int32_t channel;                  /* 4: written by a one-channel read only */
    CONFIG_OVERLAY_ENTRY entries[32]; /* 8 */
} CONFIG_OVERLAY;
OVREL_CHECK_SIZE(CONFIG_OVERLAY, 5384);
OVREL_CHECK_OFFSET(CONFIG_OVERLAY, entries, 8);

/* One channel of commands 43 and 44 (284 bytes). */
typedef struct CONFIG_CHANNEL_TEXT_ENTRY
{
    int32_t channel;         /* 0 */
    char text[32];           /* 4 */
    uint8_t reserved36[224]; /* 36 */
    int32_t area[4];         /* 260: the device's values; a write keeps them */
    int32_t value32;         /* 276 */
    int32_t value40;         /* 280 */
} CONFIG_CHANNEL_TEXT_ENTRY;
OVREL_CHECK_SIZE(CONFIG_CHANNEL_TEXT_ENTRY, 284);
OVREL_CHECK_OFFSET(CONFIG_CHANNEL_TEXT_ENTRY, area, 260);
OVREL_CHECK_OFFSET(CONFIG_CHANNEL_TEXT_ENTRY, value32, 276);
OVREL_CHECK_OFFSET(CONFIG_CHANNEL_TEXT_ENTRY, value40, 280);

/* Commands 43 and 44 (9096 bytes). */
typedef struct CONFIG_CHANNEL_TEXTS
{
    int32_t channel;                       /* 0: -1 after an all-channel read */
    int32_t count;                         /* 4: 32 */
    CONFIG_CHANNEL_TEXT_ENTRY entries[32]; /* 8 */
} CONFIG_CHANNEL_TEXTS;
OVREL_CHECK_SIZE(CONFIG_CHANNEL_TEXTS, 9096);
OVREL_CHECK_OFFSET(CONFIG_CHANNEL_TEXTS, entries, 8);

/* One time section of a weekly schedule (28 bytes). */
typedef struct CONFIG_TIME_SECTION
{
    uint8_t enabled;    /* 0 */
    uint8_t padding[3]; /* 1 */
    int32_t start[3];   /* 4: hour, minute, second */
    int32_t stop[3];    /* 16 */
} CONFIG_TIME_SECTION;
OVREL_CHECK_SIZE(CONFIG_TIME_SECTION, 28);
OVREL_CHECK_OFFSET(CONFIG_TIME_SECTION, start, 4);
OVREL_CHECK_OFFSET(CONFIG_TIME_SECTION, stop, 16);

/* The schedule and its linked values, shared by commands 61 and 62 (1328 bytes). Each flag array
 * holds 1 at index k when bit k of the device's mask is set. */
typedef struct CONFIG_SCHEDULE_BLOCK
{
    CONFIG_TIME_SECTION sections[7][6]; /* 0: weekday 0 (Sunday) to 6 */
    uint8_t flagE;                      /* 1176 */
    uint8_t flagF;                      /* 1177 */
    uint8_t flagB;                      /* 1178 */
    uint8_t maskB[32];                  /* 1179 */
    uint8_t padding1211;                /* 1211 */
    int32_t valueB;                     /* 1212 */
    uint8_t flagA;                      /* 1216 */
    uint8_t maskA[32];                  /* 1217 */
    uint8_t padding1249[3];             /* 1249 */
    int32_t valueA;                     /* 1252 */
    uint8_t flagC;                      /* 1256 */
    uint8_t maskC[32];                  /* 1257 */
    uint8_t flagD;                      /* 1289 */
    uint8_t maskD[32];                  /* 1290 */
    uint8_t padding1322[2];             /* 1322 */
    int32_t valueD;                     /* 1324 */
} CONFIG_SCHEDULE_BLOCK;
OVREL_CHECK_SIZE(CONFIG_SCHEDULE_BLOCK, 1328);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, flagE, 1176);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, maskB, 1179);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, valueB, 1212);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, flagA, 1216);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, maskA, 1217);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, valueA, 1252);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, flagC, 1256);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, maskC, 1257);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, flagD, 1289);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, maskD, 1290);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_BLOCK, valueD, 1324);

/* One channel of command 61 (1340 bytes). */
typedef struct CONFIG_SCHEDULE_ENTRY
{
    int32_t channel;                /* 0 */
    uint8_t level;                  /* 4 */
    uint8_t enabled;                /* 5 */
    uint8_t padding6[2];            /* 6 */
    CONFIG_SCHEDULE_BLOCK schedule; /* 8 */
    uint8_t padding1336[4];         /* 1336 */
} CONFIG_SCHEDULE_ENTRY;
OVREL_CHECK_SIZE(CONFIG_SCHEDULE_ENTRY, 1340);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_ENTRY, level, 4);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_ENTRY, enabled, 5);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_ENTRY, schedule, 8);

/* Command 61 (42888 bytes). */
typedef struct CONFIG_SCHEDULE
{
    int32_t channel;                   /* 0: -1 after an all-channel read */
    int32_t count;                     /* 4: 32 after an all-channel read */
    CONFIG_SCHEDULE_ENTRY entries[32]; /* 8 */
} CONFIG_SCHEDULE;
OVREL_CHECK_SIZE(CONFIG_SCHEDULE, 42888);

/* One channel of command 62 (2952 bytes). */
typedef struct CONFIG_SCHEDULE_EX_ENTRY
{
    int32_t channel;                /* 0 */
    uint8_t enabled;                /* 4 */
    uint8_t padding5[11];           /* 5 */
    uint8_t grid[32][32];           /* 16: kind 0 only; grid[r][k] is bit k of row r */
    uint8_t reserved1040[576];      /* 1040 */
    CONFIG_SCHEDULE_BLOCK schedule; /* 1616 */
    uint8_t padding2944[8];         /* 2944 */
} CONFIG_SCHEDULE_EX_ENTRY;
OVREL_CHECK_SIZE(CONFIG_SCHEDULE_EX_ENTRY, 2952);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX_ENTRY, enabled, 4);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX_ENTRY, grid, 16);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX_ENTRY, schedule, 1616);

/* Command 62 (283408 bytes): one section of 32 entries per kind; a read or write touches the
 * section of its kind (subIndex 0 gives kind 0, 1 gives kind 2, 2 gives kind 1). */
typedef struct CONFIG_SCHEDULE_EX
{
    int32_t channel;                          /* 0: -1 for all */
    int32_t reserved4;                        /* 4 */
    int32_t kind;                             /* 8 */
    int32_t reserved12;                       /* 12 */
    CONFIG_SCHEDULE_EX_ENTRY sections[3][32]; /* 16: kind 0, 94480: kind 1, 188944: kind 2 */
} CONFIG_SCHEDULE_EX;
OVREL_CHECK_SIZE(CONFIG_SCHEDULE_EX, 283408);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX, kind, 8);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX, sections, 16);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX, sections[1], 94480);
OVREL_CHECK_OFFSET(CONFIG_SCHEDULE_EX, sections[2], 188944);

/* The two lists of command 130 and their entries, written by commands 131 to 136. */
typedef struct CONFIG_LIST1_ENTRY
{
    int32_t id;         /* 0 */
    char textA[32];     /* 4: UTF-8 */
    char textB[32];     /* 36: UTF-8 */
    uint8_t data[4096]; /* 68 */
} CONFIG_LIST1_ENTRY;
OVREL_CHECK_SIZE(CONFIG_LIST1_ENTRY, 4164);
OVREL_CHECK_OFFSET(CONFIG_LIST1_ENTRY, textA, 4);
OVREL_CHECK_OFFSET(CONFIG_LIST1_ENTRY, textB, 36);

typedef struct CONFIG_LIST2_ENTRY
{
    uint8_t data[4100];       /* 0 */
    char textA[32];           /* 4100: UTF-8 */
    uint8_t reserved4132[32]; /* 4132 */
    char textB[32];           /* 4164: UTF-8 */
    uint8_t reserved4196[36]; /* 4196 */
} CONFIG_LIST2_ENTRY;
OVREL_CHECK_SIZE(CONFIG_LIST2_ENTRY, 4232);
OVREL_CHECK_OFFSET(CONFIG_LIST2_ENTRY, textA, 4100);
OVREL_CHECK_OFFSET(CONFIG_LIST2_ENTRY, textB, 4164);

typedef struct CONFIG_LISTS
{
    uint8_t head[4100];           /* 0 */
    int32_t count1;               /* 4100: entries in list1, room for 50 */
    CONFIG_LIST1_ENTRY list1[50]; /* 4104 */
    int32_t count2;               /* 212304: entries in list2, room for 60 */
    CONFIG_LIST2_ENTRY list2[60]; /* 212308 */
} CONFIG_LISTS;
OVREL_CHECK_SIZE(CONFIG_LISTS, 466228);
OVREL_CHECK_OFFSET(CONFIG_LISTS, count1, 4100);
OVREL_CHECK_OFFSET(CONFIG_LISTS, list1, 4104);
OVREL_CHECK_OFFSET(CONFIG_LISTS, count2, 212304);
OVREL_CHECK_OFFSET(CONFIG_LISTS, list2, 212308);

/* ------------------------------------------------------------------------------------------ */
/* Callbacks                                                                                  */
/* ------------------------------------------------------------------------------------------ */

/* Live and playback data. The buffer is valid only during the call. A playback's callback returns
 * 1 for a block it took and 0 for one it cannot take yet, which then comes again shortly: the
 * playback runs at the pace its blocks are taken. */
typedef int (*STREAM_DATA_CALLBACK)(int handle, int dataType, const char *data, int length,
                                    void *user);
/* Playback and download progress. The end comes as current: OVREL_POS_FINISHED when the device
 * said the transfer is complete (a download: with every byte it announced written; a playback
 * sought after its end runs on and says it again); OVREL_POS_BROKEN, once, when the transfer
 * ended before its end (its connection was lost or closed, or the device cut a download short).
 * A download whose file could not be written (a full disk, say) ends there and says so, once, in
 * place of OVREL_POS_BROKEN: OVREL_POS_WRITE_FAILED minus the system's error number of the
 * failed write (errno; OVREL_POS_WRITE_FAILED - ENOSPC for a full disk), or
 * OVREL_POS_WRITE_FAILED itself when the system named none; any current at or below
 * OVREL_POS_WRITE_FAILED is such an end. None of these follows the caller's own stop. */
typedef void (*PLAYBACK_POS_CALLBACK)(int handle, int total, int current, void *user);
enum { OVREL_POS_FINISHED = -1, OVREL_POS_BROKEN = -2, OVREL_POS_WRITE_FAILED = -1000 };
/* Record query result, once per started query; count -1: the search failed, 0: nothing found. */
typedef void (*RECORD_QUERY_CALLBACK)(const RECORD_FILE_INFO *files, int count, void *user);
/* Audio of the device during a talk. */
typedef int (*TALK_DATA_CALLBACK)(int talkHandle, const char *data, int length, unsigned char flag,
                                  void *user);
/* Alarm and channel state: states holds one byte per channel (length 32), valid during the call. */
typedef void (*DEVICE_MESSAGE_CALLBACK)(int loginHandle, int messageType, const char *states,
                                        int length, void *user);
/* A lost device connection; the two ints are the vendor layer's and carry no meaning for callers. */
typedef void (*DEVICE_DISCONNECT_CALLBACK)(int loginHandle, int a, int b, void *user);

/* ------------------------------------------------------------------------------------------ */
/* The export family (ordinals 1 to 29 in this order)                                         */
/* ------------------------------------------------------------------------------------------ */

OVREL_API bool Ovrel_InitSDK(int fac);
OVREL_API void Ovrel_UnInitSDK(void);
OVREL_API int Ovrel_LoginDevice(const char *address, int port, const char *user,
                                const char *password, DEVICE_LOGIN_RESULT *result, int loginType);
OVREL_API bool Ovrel_Logout(int loginHandle);
OVREL_API int Ovrel_StartRealPlay(int loginHandle, int channel, int streamType, int reserved,
                                  STREAM_DATA_CALLBACK cb, void *user, int *error);
OVREL_API int Ovrel_StopRealPlay(int realHandle, int loginHandle, int channel);
OVREL_API int Ovrel_StartTalk(int loginHandle, const TALK_AUDIO_FORMAT *format,
                              TALK_DATA_CALLBACK cb, void *user);
OVREL_API bool Ovrel_StopTalk(int talkHandle, int reserved);
OVREL_API int Ovrel_SendTalkData(int talkHandle, const char *packet, int length);
OVREL_API bool Ovrel_GetDevConfig(int loginHandle, int command, int channel, void *inParam,
                                  void *outBuffer, int waitMs, int subIndex, bool raw);
OVREL_API bool Ovrel_SetDevConfig(int loginHandle, int command, int channel, const void *inBuffer,
                                  int subIndex, bool raw);
OVREL_API bool Ovrel_MakeKeyFrame(int loginHandle, int channel, int streamType);
OVREL_API bool Ovrel_SendPtzCtrl(int loginHandle, int channel, int ptzCommand,
                                 const PTZ_PARAM *param, void *out, int mode, bool flag);
OVREL_API int Ovrel_QueryRecrodFile(const RECORD_QUERY *query, RECORD_QUERY_CALLBACK cb,
                                    void *user);
OVREL_API int Ovrel_PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                                         PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb,
                                         void *user);
OVREL_API int Ovrel_DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO *file,
                                         const char *saveFile, PLAYBACK_POS_CALLBACK posCb,
                                         void *user);
OVREL_API int Ovrel_PlaybackByTime(int loginHandle, int channel, unsigned start, unsigned end,
                                   PLAYBACK_POS_CALLBACK posCb, STREAM_DATA_CALLBACK dataCb,
                                   void *user, int reserved);
OVREL_API bool Ovrel_PlaybackControl(int playHandle, int kind, int value, int reserved1,
                                     int reserved2);
OVREL_API bool Ovrel_PausePlayback(int playHandle, int reserved1, int reserved2, bool pause);
OVREL_API bool Ovrel_StopPlayback(int playHandle, int reserved1, int reserved2);
OVREL_API bool Ovrel_StopDownLoad(int downloadHandle, int reserved1, int reserved2);
OVREL_API bool Ovrel_SeekPlayBack(int playHandle, int offset, int position, int reserved1,
                                  int reserved2);
OVREL_API bool Ovrel_SearchDevice(DEVICE_SEARCH_INFO *out, int *count, int waitMs);
OVREL_API void Ovrel_SetMessageCallback(int kind, void *callback, void *user);
OVREL_API bool Ovrel_SynDeviceTime(int loginHandle);
OVREL_API bool Ovrel_IoControl(int loginHandle, int kind, void *param, int size);
OVREL_API bool OVREL_InitP2PServerAddress(const char *server, int port, const char *user,
                                          const char *second, int kind);
OVREL_API bool OVREL_AudioEnableSend(int realHandle, bool enable);
OVREL_API int OVREL_SetConfigOverNet(int kind, int channel, const void *buffer, int size,
                                     int waitMs);

/* Pointer types for binding the exports by name. */
typedef bool (*PFN_Ovrel_InitSDK)(int);
typedef void (*PFN_Ovrel_UnInitSDK)(void);
typedef int (*PFN_Ovrel_LoginDevice)(const char *, int, const char *, const char *,
                                     DEVICE_LOGIN_RESULT *, int);
typedef bool (*PFN_Ovrel_Logout)(int);
typedef int (*PFN_Ovrel_StartRealPlay)(int, int, int, int, STREAM_DATA_CALLBACK, void *, int *);
typedef int (*PFN_Ovrel_StopRealPlay)(int, int, int);
typedef int (*PFN_Ovrel_StartTalk)(int, const TALK_AUDIO_FORMAT *, TALK_DATA_CALLBACK, void *);
typedef bool (*PFN_Ovrel_StopTalk)(int, int);
typedef int (*PFN_Ovrel_SendTalkData)(int, const char *, int);
typedef bool (*PFN_Ovrel_GetDevConfig)(int, int, int, void *, void *, int, int, bool);
typedef bool (*PFN_Ovrel_SetDevConfig)(int, int, int, const void *, int, bool);
typedef bool (*PFN_Ovrel_MakeKeyFrame)(int, int, int);
typedef bool (*PFN_Ovrel_SendPtzCtrl)(int, int, int, const PTZ_PARAM *, void *, int, bool);
typedef int (*PFN_Ovrel_QueryRecrodFile)(const RECORD_QUERY *, RECORD_QUERY_CALLBACK, void *);
typedef int (*PFN_Ovrel_PlaybackByRecordFile)(int, int, const RECORD_FILE_INFO *,
                                              PLAYBACK_POS_CALLBACK, STREAM_DATA_CALLBACK, void *);
typedef int (*PFN_Ovrel_DownLoadByRecordFile)(int, int, const RECORD_FILE_INFO *, const char *,
                                              PLAYBACK_POS_CALLBACK, void *);
typedef int (*PFN_Ovrel_PlaybackByTime)(int, int, unsigned, unsigned, PLAYBACK_POS_CALLBACK,
                                        STREAM_DATA_CALLBACK, void *, int);
typedef bool (*PFN_Ovrel_PlaybackControl)(int, int, int, int, int);
typedef bool (*PFN_Ovrel_PausePlayback)(int, int, int, bool);
typedef bool (*PFN_Ovrel_StopPlayback)(int, int, int);
typedef bool (*PFN_Ovrel_StopDownLoad)(int, int, int);
typedef bool (*PFN_Ovrel_SeekPlayBack)(int, int, int, int, int);
typedef bool (*PFN_Ovrel_SearchDevice)(DEVICE_SEARCH_INFO *, int *, int);
typedef void (*PFN_Ovrel_SetMessageCallback)(int, void *, void *);
typedef bool (*PFN_Ovrel_SynDeviceTime)(int);
typedef bool (*PFN_Ovrel_IoControl)(int, int, void *, int);
typedef bool (*PFN_OVREL_InitP2PServerAddress)(const char *, int, const char *, const char *, int);
typedef bool (*PFN_OVREL_AudioEnableSend)(int, bool);
typedef int (*PFN_OVREL_SetConfigOverNet)(int, int, const void *, int, int);

#ifdef __cplusplus
}
#endif

#endif /* OVRELSDK_H */
