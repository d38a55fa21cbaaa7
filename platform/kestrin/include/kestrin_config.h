/*
 * kestrin_config.h - the configuration records of the vendor network module.
 *
 * Configuration records travel as opaque blobs (Kestrin_GetConfig / Kestrin_SetConfig by command
 * and channel). This header gives the command numbers, the size of each record and the layout of
 * the records whose fields the adapter reads or writes; the bytes not named here belong to the
 * device and are carried unchanged. A per-channel record is read or written whole (channel -1,
 * all entries one after the other) or one entry at a time (channel 0 to count - 1).
 */
#ifndef KESTRIN_CONFIG_H
#define KESTRIN_CONFIG_H

#include "kestrin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KESTRIN_CHECK_SIZE(type, size) KESTRIN_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define KESTRIN_CHECK_OFFSET(type, field, off)                                                     \
    KESTRIN_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

/* Configuration command numbers. */
enum {
    KESTRIN_CFG_LISTS = 1,            /* the two lists (KESTRIN_CFG_LISTS_SIZE), read */
    KESTRIN_CFG_LIST2_ADD = 2,        /* a second-list entry, write */
    KESTRIN_CFG_LIST2_SET3 = 3,       /* 4264 bytes, write */
    KESTRIN_CFG_LIST2_MODIFY = 4,     /* a second-list entry, write */
    KESTRIN_CFG_LIST1_ADD = 5,        /* a first-list entry, write */
    KESTRIN_CFG_LIST1_SET6 = 6,       /* 4196 bytes, write */
    KESTRIN_CFG_LIST1_MODIFY = 7,     /* a first-list entry, write */
    KESTRIN_CFG_LIST_SET8 = 8,        /* 96 bytes, write */
    KESTRIN_CFG_SYSTEM = 9,           /* NET_CFG_SYSTEM */
    KESTRIN_CFG_SYSTEM_EXT = 10,      /* 3028 bytes */
    KESTRIN_CFG_BLOCK11 = 11,         /* 3204 bytes */
    KESTRIN_CFG_DESCRIPTION = 17,     /* NET_DEVICE_INFO */
    KESTRIN_CFG_TIME = 18,            /* NET_CFG_TIME */
    KESTRIN_CFG_CHANNEL19 = 19,       /* 396 bytes per channel */
    KESTRIN_CFG_NET = 20,             /* NET_DEV_NETCFG */
    KESTRIN_CFG_CHANNEL_TEXT = 21,    /* NET_CFG_CHANNEL_TEXT per channel */
    KESTRIN_CFG_CHANNEL23 = 23,       /* 1360 bytes per channel, 64 channels */
    KESTRIN_CFG_SCHEDULE_GRID = 24,   /* schedule entry with a 32 x 32 grid, per channel */
    KESTRIN_CFG_SCHEDULE_B = 25,      /* NET_CFG_SCHEDULE per channel */
    KESTRIN_CFG_SCHEDULE_C = 26,      /* schedule entry without the int at 4, per channel */
    KESTRIN_CFG_SCHEDULE_A = 27,      /* NET_CFG_SCHEDULE per channel */
    KESTRIN_CFG_UPGRADE = 29,         /* 24 bytes, write; a long-running device action */
    KESTRIN_CFG_OVERLAY = 30,         /* 32 NET_CFG_OVERLAY */
    KESTRIN_CFG_CHANNEL_NAMES = 31,   /* 32 names of 64 bytes */
    KESTRIN_CFG_CHANNEL34 = 34,       /* 2500 bytes */
    KESTRIN_CFG_INTERFACES = 37,      /* NET_CFG_INTERFACES */
    KESTRIN_CFG_TOUR = 79,            /* NET_CFG_TOUR per decoder channel */
    KESTRIN_CFG_CHANNEL_TEXT2 = 83,   /* NET_CFG_CHANNEL_TEXT per channel */
    KESTRIN_CFG_BLOCK84 = 84,         /* 3204 bytes */
    KESTRIN_CFG_SCREEN_DIVISION = 86, /* 2624 bytes: a decoder's screen division */
    KESTRIN_CFG_ALARM_OUTPUT =
        88 /* int32 state of one alarm output (channel = output): 1 on, 0 off */
};

/* A device that must finish an update with a restart answers an update write with this. */
#define KESTRIN_CFG_RESULT_RESTART (-11401)

#define KESTRIN_CFG_CHANNELS 32

/* General settings (252 bytes). Bytes 60 to 187 are a block of their own. */
typedef struct NET_CFG_SYSTEM
{
    int32_t reserved0[2];    /* 0 */
    int32_t feature8;        /* 8: non-zero when the device offers the feature of flag byte 6 */
    uint8_t reserved12[48];  /* 12 */
    int32_t block60;         /* 60: first int of the 128-byte block */
    int32_t hasInterfaces;   /* 64: non-zero when the device keeps an interface table (37) */
    uint8_t block68[120];    /* 68: rest of the block */
    uint8_t reserved188[64]; /* 188 */
} NET_CFG_SYSTEM;
KESTRIN_CHECK_SIZE(NET_CFG_SYSTEM, 252);
KESTRIN_CHECK_OFFSET(NET_CFG_SYSTEM, feature8, 8);
KESTRIN_CHECK_OFFSET(NET_CFG_SYSTEM, block60, 60);
KESTRIN_CHECK_OFFSET(NET_CFG_SYSTEM, hasInterfaces, 64);
KESTRIN_CHECK_OFFSET(NET_CFG_SYSTEM, reserved188, 188);
#define KESTRIN_CFG_SYSTEM_BLOCK_OFFSET 60
#define KESTRIN_CFG_SYSTEM_BLOCK_SIZE 128

/* The device clock (192 bytes). */
typedef struct NET_CFG_TIME
{
    int32_t year;            /* 0 */
    int32_t month;           /* 4: 1-12 */
    int32_t day;             /* 8 */
    int32_t weekday;         /* 12: 0 Sunday */
    int32_t hour;            /* 16 */
    int32_t minute;          /* 20 */
    int32_t second;          /* 24 */
    int32_t daylightSaving;  /* 28 */
    uint8_t reserved32[160]; /* 32 */
} NET_CFG_TIME;
KESTRIN_CHECK_SIZE(NET_CFG_TIME, 192);
KESTRIN_CHECK_OFFSET(NET_CFG_TIME, daylightSaving, 28);

/* One text overlay entry of a channel (60 bytes). */
typedef struct NET_CFG_CHANNEL_TEXT
{
    char text[32];      /* 0 */
    int32_t value32;    /* 32 */
    int32_t reserved36; /* 36 */
    int32_t value40;    /* 40 */
    int32_t area[4];    /* 44: kept by the device */
} NET_CFG_CHANNEL_TEXT;
KESTRIN_CHECK_SIZE(NET_CFG_CHANNEL_TEXT, 60);
KESTRIN_CHECK_OFFSET(NET_CFG_CHANNEL_TEXT, value32, 32);
KESTRIN_CHECK_OFFSET(NET_CFG_CHANNEL_TEXT, value40, 40);
KESTRIN_CHECK_OFFSET(NET_CFG_CHANNEL_TEXT, area, 44);

/* One channel's overlay settings (348 bytes; 32 of them in one record). */
typedef struct NET_CFG_OVERLAY
{
    uint8_t reserved0[232];  /* 0 */
    int32_t areaA[4];        /* 232 */
    uint8_t reserved248;     /* 248 */
    uint8_t showA;           /* 249 */
    uint8_t reserved250[10]; /* 250 */
    int32_t areaB[4];        /* 260 */
    uint8_t reserved276;     /* 276 */
    uint8_t showB;           /* 277 */
    uint8_t reserved278[2];  /* 278 */
    char name[64];           /* 280 */
    uint8_t reserved344[4];  /* 344 */
} NET_CFG_OVERLAY;
KESTRIN_CHECK_SIZE(NET_CFG_OVERLAY, 348);
KESTRIN_CHECK_OFFSET(NET_CFG_OVERLAY, areaA, 232);
KESTRIN_CHECK_OFFSET(NET_CFG_OVERLAY, showA, 249);
KESTRIN_CHECK_OFFSET(NET_CFG_OVERLAY, areaB, 260);
KESTRIN_CHECK_OFFSET(NET_CFG_OVERLAY, showB, 277);
KESTRIN_CHECK_OFFSET(NET_CFG_OVERLAY, name, 280);

/* The network interface table (144 bytes): four entries, the first int of each says "in use". */
typedef struct NET_CFG_INTERFACE
{
    int32_t enabled;  /* 0 */
    uint8_t data[32]; /* 4 */
} NET_CFG_INTERFACE;
typedef struct NET_CFG_INTERFACES
{
    NET_CFG_INTERFACE entries[4];
} NET_CFG_INTERFACES;
KESTRIN_CHECK_SIZE(NET_CFG_INTERFACES, 144);

/* One source of a decoder channel's tour (284 bytes). */
typedef struct NET_CFG_TOUR_SOURCE
{
    uint8_t enabled;       /* 0 */
    char user[64];         /* 1 */
    char password[64];     /* 65 */
    char address[64];      /* 129 */
    uint8_t presetEnabled; /* 193: 1 when the decoder calls `preset` on the source */
    uint8_t transport;     /* 194: how the decoder fetches the stream: 0 TCP, 1 UDP */
    uint8_t reserved195;   /* 195 */
    int32_t valid;         /* 196: 1 for an entry written by a client */
    int32_t port;          /* 200 */
    int32_t channel;       /* 204 */
    int32_t preset;        /* 208: the source's PTZ preset */
    char name[64];         /* 212 */
    int32_t protocol;      /* 276: KESTRIN_TOUR_PROTOCOL_ */
    int32_t stream;        /* 280 */
} NET_CFG_TOUR_SOURCE;
KESTRIN_CHECK_SIZE(NET_CFG_TOUR_SOURCE, 284);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, password, 65);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, address, 129);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, presetEnabled, 193);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, transport, 194);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, valid, 196);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, port, 200);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, channel, 204);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, preset, 208);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, name, 212);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, protocol, 276);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR_SOURCE, stream, 280);

/* The protocol a decoder speaks to a source: three kinds of other makers' sources, and the
   module's own device protocol (a source that is a device this module logs into itself). */
enum {
    KESTRIN_TOUR_PROTOCOL_A = 0,
    KESTRIN_TOUR_PROTOCOL_B = 1,
    KESTRIN_TOUR_PROTOCOL_C = 2,
    KESTRIN_TOUR_PROTOCOL_NATIVE = 3
};
#define KESTRIN_TOUR_SOURCES 8

/* One decoder channel's tour (2296 bytes). */
typedef struct NET_CFG_TOUR
{
    int32_t enabled;     /* 0 */
    int32_t mode;        /* 4 */
    uint16_t stayTime;   /* 8: seconds each source is shown in a tour */
    int8_t decodePolicy; /* 10: -2 real-time first .. 0 default .. 2 most fluent */
    uint8_t avDecode;    /* 11: 0 video only, 1 audio only, 2 video and audio */
    int32_t value12;     /* 12 */
    int32_t value16;     /* 16 */
    int32_t count;       /* 20: sources in use, at most KESTRIN_TOUR_SOURCES */
    NET_CFG_TOUR_SOURCE sources[KESTRIN_TOUR_SOURCES]; /* 24 */
} NET_CFG_TOUR;
KESTRIN_CHECK_SIZE(NET_CFG_TOUR, 2296);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR, stayTime, 8);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR, decodePolicy, 10);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR, avDecode, 11);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR, count, 20);
KESTRIN_CHECK_OFFSET(NET_CFG_TOUR, sources, 24);

/* One time section of a weekly schedule (28 bytes). */
typedef struct NET_CFG_TIME_SECTION
{
    int32_t enabled;  /* 0 */
    int32_t start[3]; /* 4: hour, minute, second */
    int32_t stop[3];  /* 16 */
} NET_CFG_TIME_SECTION;
KESTRIN_CHECK_SIZE(NET_CFG_TIME_SECTION, 28);

/* A channel's scheduled event settings (1560 bytes): commands 25 and 27. Command 26 has the same
 * fields with everything from byte 8 on 4 bytes lower (1556 bytes); command 24 has 32 row masks of
 * a 32 x 32 grid at bytes 8 to 135 and everything from byte 8 on 128 bytes higher (1688 bytes). */
typedef struct NET_CFG_SCHEDULE
{
    uint8_t enabled;                     /* 0 */
    uint8_t reserved1[3];                /* 1 */
    int32_t level;                       /* 4 */
    uint32_t maskA;                      /* 8 */
    int32_t valueA;                      /* 12 */
    uint32_t maskD;                      /* 16 */
    uint32_t maskC;                      /* 20 */
    uint32_t maskB;                      /* 24 */
    int32_t reserved28;                  /* 28 */
    int32_t valueD;                      /* 32 */
    int32_t valueB;                      /* 36 */
    uint8_t reserved40[256];             /* 40 */
    NET_CFG_TIME_SECTION sections[7][6]; /* 296: weekday 0 (Sunday) to 6, six sections each */
    uint8_t flagA;                       /* 1472 */
    uint8_t flagD;                       /* 1473 */
    uint8_t flagC;                       /* 1474 */
    uint8_t flagB;                       /* 1475 */
    uint8_t reserved1476;                /* 1476 */
    uint8_t flagE;                       /* 1477 */
    uint8_t flagF;                       /* 1478 */
    uint8_t reserved1479[81];            /* 1479 */
} NET_CFG_SCHEDULE;
KESTRIN_CHECK_SIZE(NET_CFG_SCHEDULE, 1560);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, level, 4);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, maskA, 8);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, valueA, 12);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, maskD, 16);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, maskC, 20);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, maskB, 24);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, valueD, 32);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, valueB, 36);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, sections, 296);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, flagA, 1472);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, flagB, 1475);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, flagE, 1477);
KESTRIN_CHECK_OFFSET(NET_CFG_SCHEDULE, flagF, 1478);
#define KESTRIN_CFG_SCHEDULE_C_SIZE 1556
#define KESTRIN_CFG_SCHEDULE_GRID_SIZE 1688
#define KESTRIN_CFG_SCHEDULE_GRID_ROWS 32

/* The two lists of command 1 (466228 bytes): a first list of up to 50 entries of 4164 bytes and
 * a second list of up to 60 entries of 4232 bytes, each after its count. */
typedef struct NET_CFG_LIST1_ENTRY
{
    int32_t id;         /* 0 */
    char textA[32];     /* 4 */
    char textB[32];     /* 36 */
    uint8_t data[4096]; /* 68 */
} NET_CFG_LIST1_ENTRY;
KESTRIN_CHECK_SIZE(NET_CFG_LIST1_ENTRY, 4164);

typedef struct NET_CFG_LIST2_ENTRY
{
    uint8_t data[4100];       /* 0 */
    char textA[32];           /* 4100 */
    uint8_t reserved4132[32]; /* 4132 */
    char textB[32];           /* 4164 */
    uint8_t reserved4196[36]; /* 4196 */
} NET_CFG_LIST2_ENTRY;
KESTRIN_CHECK_SIZE(NET_CFG_LIST2_ENTRY, 4232);
KESTRIN_CHECK_OFFSET(NET_CFG_LIST2_ENTRY, textA, 4100);
KESTRIN_CHECK_OFFSET(NET_CFG_LIST2_ENTRY, textB, 4164);

#define KESTRIN_LIST1_ROOM 50
#define KESTRIN_LIST2_ROOM 60
typedef struct NET_CFG_LISTS
{
    uint8_t head[4100];                            /* 0 */
    int32_t count1;                                /* 4100 */
    NET_CFG_LIST1_ENTRY list1[KESTRIN_LIST1_ROOM]; /* 4104 */
    int32_t count2;                                /* 212304 */
    NET_CFG_LIST2_ENTRY list2[KESTRIN_LIST2_ROOM]; /* 212308 */
} NET_CFG_LISTS;
KESTRIN_CHECK_SIZE(NET_CFG_LISTS, 466228);
KESTRIN_CHECK_OFFSET(NET_CFG_LISTS, count1, 4100);
KESTRIN_CHECK_OFFSET(NET_CFG_LISTS, list1, 4104);
KESTRIN_CHECK_OFFSET(NET_CFG_LISTS, count2, 212304);
KESTRIN_CHECK_OFFSET(NET_CFG_LISTS, list2, 212308);

/* The answer of a list query (ordinal 13): a count and 128 entries of 160 bytes. */
typedef struct NET_CFG_QUERY_ENTRY
{
    char textA[24];   /* 0 */
    char textB[32];   /* 24 */
    char textC[68];   /* 56 */
    uint8_t data[36]; /* 124 */
} NET_CFG_QUERY_ENTRY;
typedef struct NET_CFG_QUERY_LIST
{
    int32_t count;
    NET_CFG_QUERY_ENTRY entries[128];
} NET_CFG_QUERY_LIST;
KESTRIN_CHECK_SIZE(NET_CFG_QUERY_ENTRY, 160);
KESTRIN_CHECK_SIZE(NET_CFG_QUERY_LIST, 20484);

#ifdef __cplusplus
}
#endif

#endif /* KESTRIN_CONFIG_H */
