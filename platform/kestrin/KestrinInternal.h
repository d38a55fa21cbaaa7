// What the media part of the vendor module needs from its login part.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kestrin_wire.h"

namespace kestrin {
namespace internal {

// Where a live login's device is reached and the session token that ties media connections to it.
struct LoginPeer
{
    std::string host;
    uint16_t port = 0;
    std::array<uint8_t, kTokenSize> token{};
};

// False (and the last error set) when the login is unknown, lost, or the module is not initialised.
bool FindLoginPeer(int login, LoginPeer *out);
// A new handle from the module's one handle counter.
int NewHandle();
// The connect time-out and tries set with Kestrin_SetConnectTime.
void ConnectSettings(int *ms, int *tries);
// Sets the calling thread's last error; returns 0.
int SetLastError(int error);
// Ends every media session (module clean-up).
void CloseAllMedia();

} // namespace internal
} // namespace kestrin
