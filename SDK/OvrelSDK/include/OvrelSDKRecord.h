/*
 * Records of a record search: the query, one found recording or picture, and the result batch
 * the client keeps. The query and the entry cross the adapter's export boundary and are copied
 * byte for byte (the client's local record index stores the same entry), so their layout is
 * fixed and checked below. Plain C, usable from both sides.
 */
#ifndef OVRELSDK_RECORD_H
#define OVRELSDK_RECORD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define OVREL_RECORD_ASSERT(cond, text) static_assert(cond, text)
#else
#define OVREL_RECORD_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/*
 * Record types of a search (recordType): 0 all, 1 alarm, 2 motion, 3 normal, 4 manual;
 * picture searches add 10 (11, 12, 14); 9 is any picture on a device.
 */

/* One record search (296 bytes). */
typedef struct RECORD_QUERY
{
    uint8_t pictureFlag; /* 1: search pictures; 0: video recordings */
    uint8_t deviceFlag;  /* a flag byte of the client's device record */
    uint8_t reserved[2]; /* 0 */
    int32_t searchId;    /* id of a search of the local index; 0 for device searches */
    int32_t loginHandle; /* the device's login handle */
    int32_t deviceId;    /* the client's device id, copied into every result */
    int32_t channel;     /* channel to search */
    uint32_t startTime;  /* time_t */
    uint32_t endTime;    /* time_t */
    int32_t recordType;  /* see above */
    int32_t maxResults;  /* the most entries one query returns */
    int32_t localFlag;   /* 1: search the local record index; 0: a device */
    char address[256];   /* device address, NUL-terminated (local searches) */
} RECORD_QUERY;

/* One found recording or picture (552 bytes). */
typedef struct RECORD_FILE_INFO
{
    int32_t deviceId;      /* the query's device id */
    uint8_t localFlag;     /* 1: from the local record index; 0: found on a device */
    uint8_t pictureFlag;   /* 1: a picture (type above 10, or a picture search) */
    uint8_t recordType;    /* low byte of the record type */
    uint8_t channel;       /* channel of the recording */
    uint8_t reserved[4];   /* 0 */
    uint32_t startTime;    /* time_t */
    uint32_t endTime;      /* time_t */
    char fileName[256];    /* device entries: the device's file name (108 bytes used);
                              local entries: the full path of the local file (UTF-8) */
    int32_t fileSize;      /* device entries: as the device reports it; local entries: KiB */
    char address[256];     /* local entries: the device's address; device entries: 0 */
    uint8_t reserved2[16]; /* 0 */
} RECORD_FILE_INFO;

/*
 * The result of a query as the client keeps it and passes it between threads by value. Not
 * part of the export boundary: the entries pointer is pointer-sized.
 */
typedef struct Zelm_Record_Result_Info
{
    int32_t total;             /* number of entries accumulated for the query */
    int32_t lastBatch;         /* number of entries added by the latest part */
    RECORD_FILE_INFO *entries; /* array of total entries, owned by whoever keeps the result */
    int32_t reserved1;         /* 0 */
    int32_t reserved2;         /* 0 */
} Zelm_Record_Result_Info;

OVREL_RECORD_ASSERT(sizeof(RECORD_QUERY) == 296, "RECORD_QUERY is 296 bytes");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, searchId) == 4, "RECORD_QUERY.searchId at 4");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, loginHandle) == 8, "RECORD_QUERY.loginHandle at 8");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, deviceId) == 12, "RECORD_QUERY.deviceId at 12");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, channel) == 16, "RECORD_QUERY.channel at 16");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, startTime) == 20, "RECORD_QUERY.startTime at 20");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, endTime) == 24, "RECORD_QUERY.endTime at 24");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, recordType) == 28, "RECORD_QUERY.recordType at 28");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, maxResults) == 32, "RECORD_QUERY.maxResults at 32");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, localFlag) == 36, "RECORD_QUERY.localFlag at 36");
OVREL_RECORD_ASSERT(offsetof(RECORD_QUERY, address) == 40, "RECORD_QUERY.address at 40");

OVREL_RECORD_ASSERT(sizeof(RECORD_FILE_INFO) == 552, "RECORD_FILE_INFO is 552 bytes");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, localFlag) == 4, "RECORD_FILE_INFO.localFlag at 4");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, pictureFlag) == 5,
                    "RECORD_FILE_INFO.pictureFlag at 5");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, recordType) == 6,
                    "RECORD_FILE_INFO.recordType at 6");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, channel) == 7, "RECORD_FILE_INFO.channel at 7");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, startTime) == 12,
                    "RECORD_FILE_INFO.startTime at 12");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, endTime) == 16, "RECORD_FILE_INFO.endTime at 16");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, fileName) == 20, "RECORD_FILE_INFO.fileName at 20");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, fileSize) == 276,
                    "RECORD_FILE_INFO.fileSize at 276");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, address) == 280, "RECORD_FILE_INFO.address at 280");
OVREL_RECORD_ASSERT(offsetof(RECORD_FILE_INFO, reserved2) == 536,
                    "RECORD_FILE_INFO.reserved2 at 536");

OVREL_RECORD_ASSERT(offsetof(Zelm_Record_Result_Info, lastBatch) == 4,
                    "Zelm_Record_Result_Info.lastBatch at 4");
OVREL_RECORD_ASSERT(offsetof(Zelm_Record_Result_Info, entries) == 8,
                    "Zelm_Record_Result_Info.entries at 8");
OVREL_RECORD_ASSERT(sizeof(Zelm_Record_Result_Info) == (sizeof(void *) == 4 ? 20 : 24),
                    "Zelm_Record_Result_Info is 20 bytes on 32 bits, 24 with 8-byte pointers");

#undef OVREL_RECORD_ASSERT

#endif /* OVRELSDK_RECORD_H */
