// ddnsd.h - a DDNS service for tests and demos: answers the client library's queries
// (ferrand_protocol.h) from a table of devices, on 127.0.0.1.
//
// Tests start a Server in-process on a free port; the ddnsd program serves a table read from a
// file. Every public call is thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ddnsd {

struct Entry
{
    std::string address; // IP address text
    int devicePort = 0;
    int defaultPort = 0;
    int webPort = 0;
    int mediaPort = 0;
};

class Server
{
public:
    Server();
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Listens on 127.0.0.1 (port 0: a free port); false when the port cannot be bound.
    bool Start(uint16_t port = 0);
    // Closes the listener and every session (also done by the destructor).
    void Stop();
    uint16_t Port() const;

    void SetEntry(const std::string &id, const Entry &entry);
    void RemoveEntry(const std::string &id);

    // Every answer waits this long first (0: none).
    void SetAnswerDelay(int ms);
    // Sends this line instead of the greeting (for clients that must refuse a wrong peer).
    void SetGreeting(const std::string &line);
    // Answers every query with this raw line instead of the table's answer (empty: the table).
    void SetRawAnswer(const std::string &line);

    int Connections() const;                  // sessions accepted so far
    std::vector<std::string> Queries() const; // every QUERY line's id, in order
    void ClearQueries();

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// Reads a table: one device per line, "<id> <address> <devicePort> [<defaultPort> <webPort>
// <mediaPort>]"; blank lines and lines starting with '#' are skipped. False with the line's
// number and a reason in *error.
bool LoadTable(const std::string &path, std::map<std::string, Entry> *table, std::string *error);

} // namespace ddnsd
