/*
 * durvel.h - the port-mapping module: it asks a mapping server (the directory) where a device
 * with a given ID is and forwards a local TCP port on 127.0.0.1 to it.
 *
 * The server checks the account with a challenge: the password never crosses the wire.
 */
#ifndef DURVEL_H
#define DURVEL_H

#if defined(DURVEL_BUILD)
#define DURVEL_API __attribute__((visibility("default")))
#else
#define DURVEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Checks the account at the mapping server; returns a server handle, null on failure. */
DURVEL_API void *Durvel_CreateDevNetPortServer(const char *server, unsigned short port,
                                               const char *user, const char *password);
/* Maps a local port to the device with that ID; 0 on success with the port in *localPort. */
DURVEL_API int Durvel_AddPortByChNo(void *server, const char *deviceId, int channel,
                                    unsigned short *localPort, int waitMs);
/* Gives a mapped port back: stops listening and closes its connections. 0, or -1 when unknown. */
DURVEL_API int Durvel_DelPort(void *server, unsigned short localPort);

#ifdef __cplusplus
}
#endif

#endif /* DURVEL_H */
