/*
 * OvrelSDKRecord.h - the record-query records of the Ovrel_ family (RECORD_QUERY, RECORD_FILE_INFO,
 * Zelm_Record_Result_Info). Included by OvrelSDK.h, which only passes pointers to the first two,
 * so they must stay tagged structs: typedef struct RECORD_QUERY { ... } RECORD_QUERY;
 */
#ifndef OVRELSDKRECORD_H
#define OVRELSDKRECORD_H

typedef struct RECORD_QUERY RECORD_QUERY;
typedef struct RECORD_FILE_INFO RECORD_FILE_INFO;

#endif /* OVRELSDKRECORD_H */
