// A net library of a second maker (factory code 3) for the end-to-end tests: the same export
// family as the adapter, over the vendor network module, serving only what a device with alarm
// outputs needs (login, logout, output switching). The adapter refuses to switch outputs, and the
// device tree shows outputs only for devices of factory code 3, so the tree's output switch can
// only be tried end to end through a library such as this one. Every other export is missing: the
// client's function table treats a missing export as a call that fails.
#include "OvrelSDK.h"
#include "kestrin.h"
#include "kestrin_config.h"

#include <cstdint>
#include <cstring>

namespace {

// How long a login or a switch waits for the device: only a hang guard, generous for a loaded
// machine under a sanitizer.
constexpr int kWaitMs = 30000;

// The description's device kind as the client's device type: cameras 2, everything else a
// recorder (1).
int32_t DeviceType(int32_t kind)
{
    return kind == KESTRIN_KIND_IPC ? 2 : 1;
}

} // namespace

extern "C" {

// The vendor module keeps one disconnect callback: beside the adapter, this library would take
// the adapter's away, so a test lists it alone in SDKInfo.xml.
OVREL_API bool Ovrel_InitSDK(int)
{
    return Kestrin_Init(nullptr, nullptr) != 0;
}

OVREL_API void Ovrel_UnInitSDK(void)
{
    Kestrin_Cleanup();
}

OVREL_API int Ovrel_LoginDevice(const char *address, int port, const char *user,
                                const char *password, DEVICE_LOGIN_RESULT *result, int)
{
    if (!address || port <= 0 || port > 0xffff)
        return 0;
    NET_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    int error = 0;
    const int handle =
        Kestrin_Login(address, static_cast<uint16_t>(port), user ? user : "",
                      password ? password : "", &info, KESTRIN_LOGIN_TCP, &error, kWaitMs, 0);
    if (handle == 0 || !result)
        return handle;
    result->totalChannel = info.analogChannels + info.digitalChannels;
    result->alarmChannel = info.alarmInputs;
    result->countB = info.alarmOutputs;
    result->countC = info.extChannels;
    result->digitChannel = info.digitalChannels;
    result->countD = info.talkChannels;
    result->devType = DeviceType(info.deviceKind);
    return handle;
}

OVREL_API bool Ovrel_Logout(int loginHandle)
{
    return Kestrin_Logout(loginHandle);
}

// Kind 1: the 4-byte record {int16 output, byte on, byte 0} switches one alarm output.
OVREL_API bool Ovrel_IoControl(int loginHandle, int kind, void *param, int size)
{
    if (kind != 1 || !param || size < 4)
        return false;
    const auto *record = static_cast<const uint8_t *>(param);
    int16_t output = 0;
    std::memcpy(&output, record, sizeof output);
    const int32_t state = record[2] != 0 ? 1 : 0;
    return Kestrin_SetConfig(loginHandle, KESTRIN_CFG_ALARM_OUTPUT, output, &state, sizeof state,
                             kWaitMs) > 0;
}

} // extern "C"
