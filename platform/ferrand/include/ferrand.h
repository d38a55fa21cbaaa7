/*
 * ferrand.h - the dynamic-DNS client: asks a DDNS service where a device with a given serial
 * number currently is.
 *
 * The service speaks a line protocol over TCP (see ferrand_protocol.h). A session is one TCP
 * connection; a query sends the serial number and waits for the answer. The library keeps no
 * state besides its open sessions, and every call is thread-safe.
 */
#ifndef FERRAND_H
#define FERRAND_H

#include <stdint.h>

#if defined(FERRAND_BUILD)
#define FERRAND_API __attribute__((visibility("default")))
#else
#define FERRAND_API
#endif

#ifdef __cplusplus
#include <cstddef>
#define FERRAND_CHECK_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")
#define FERRAND_CHECK_OFFSET(type, field, off)                                                     \
    static_assert(offsetof(type, field) == (off), #type "." #field)
#else
#include <stddef.h>
#define FERRAND_CHECK_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " size")
#define FERRAND_CHECK_OFFSET(type, field, off)                                                     \
    _Static_assert(offsetof(type, field) == (off), #type "." #field)
#endif

/* The answer to a query (284 bytes). Texts are NUL-terminated; ports are 0 when the service
 * has none of that kind. A caller that needs one port takes devicePort, or defaultPort when
 * webPort, devicePort and mediaPort are all 0. */
typedef struct DDNS_QUERY_RESULT
{
    char deviceId[64];   /* 0: the serial number that was asked for */
    char address[68];    /* 64: the device's current address (IP address text) */
    int32_t defaultPort; /* 132 */
    int32_t reserved136; /* 136: 0 */
    int32_t webPort;     /* 140 */
    int32_t devicePort;  /* 144: the device's service port */
    int32_t mediaPort;   /* 148 */
    char reserved[132];  /* 152: 0 */
} DDNS_QUERY_RESULT;
FERRAND_CHECK_SIZE(DDNS_QUERY_RESULT, 284);
FERRAND_CHECK_OFFSET(DDNS_QUERY_RESULT, address, 64);
FERRAND_CHECK_OFFSET(DDNS_QUERY_RESULT, defaultPort, 132);
FERRAND_CHECK_OFFSET(DDNS_QUERY_RESULT, webPort, 140);
FERRAND_CHECK_OFFSET(DDNS_QUERY_RESULT, devicePort, 144);
FERRAND_CHECK_OFFSET(DDNS_QUERY_RESULT, mediaPort, 148);

/* Results of Ferrand_QueryDevByID (the numbering of the client's DDNS error texts). */
enum {
    FERRAND_OK = 0,
    FERRAND_ERR_INVALID = 2,   /* bad session, serial number or answer pointer */
    FERRAND_ERR_SEND = 7,      /* the request could not be sent (session lost) */
    FERRAND_ERR_NOT_FOUND = 8, /* the service does not know the device */
    FERRAND_ERR_TIMEOUT = 9,   /* no answer within the time-out */
    FERRAND_ERR_PROTOCOL = 10  /* the answer could not be understood */
};

/* Results below 0 of Ferrand_ConnectDDNSServer. */
enum {
    FERRAND_CONNECT_INVALID = -1, /* the server is not an IP address text, or a bad port */
    FERRAND_CONNECT_FAILED = -2,  /* refused, unreachable or timed out */
    FERRAND_CONNECT_NOT_DDNS = -3 /* the peer does not speak the DDNS protocol */
};

/* How long a connection (and the service's greeting) may take. */
#define FERRAND_CONNECT_TIMEOUT_MS 3000

#ifdef __cplusplus
extern "C" {
#endif

/* Connects to the service at an IPv4 or IPv6 address text and port. Returns a session handle
 * (0 or above), or a negative FERRAND_CONNECT_ value. */
FERRAND_API int Ferrand_ConnectDDNSServer(const char *server, int port);
/* Asks for the device with this serial number and fills the answer (zero-filled first).
 * timeoutMs <= 0 means 6000. FERRAND_OK when the device was found, else a FERRAND_ERR_ value.
 * A session whose query failed for a time-out or a protocol error is not used again. */
FERRAND_API int Ferrand_QueryDevByID(int session, const char *deviceId, DDNS_QUERY_RESULT *answer,
                                     int timeoutMs);
/* Ends a session; unknown handles are ignored. */
FERRAND_API void Ferrand_Close(int session);

#ifdef __cplusplus
}
#endif

#endif /* FERRAND_H */
