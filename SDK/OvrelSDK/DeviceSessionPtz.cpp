// PTZ control: the client's PTZ command numbers become vendor codes, and the parameters are
// reordered by the group the vendor code belongs to.
#include "DeviceSession.h"

#include "Conversions.h"
#include "VendorTable.h"

namespace {

struct PtzCode
{
    int command;
    int vendor;
};

// Every command not listed is refused (among them 10 and 36, the preset and cruise reads).
constexpr PtzCode kPtzCodes[] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 9},   {5, 8},   {6, 11},  {7, 10},  {8, 12},
    {9, 13},  {11, 19}, {12, 17}, {13, 18}, {14, 28}, {32, 4},  {33, 6},  {34, 5},  {35, 7},
    {37, 26}, {38, 27}, {39, 30}, {40, 20}, {41, 21}, {42, 22}, {43, 23}, {44, 24}, {45, 25},
};

} // namespace

// -1 for a refused command.
int PtzCommandToVendor(int command)
{
    for (const PtzCode &c : kPtzCodes)
        if (c.command == command)
            return c.vendor;
    return -1;
}

bool CDeviceSession::SendPtzCtrl(int loginHandle, int ptzCommand, int channel,
                                 const PTZ_PARAM *param)
{
    int code = PtzCommandToVendor(ptzCommand);
    if (code < 0)
        return false;
    PTZ_PARAM p{};
    if (param)
        p = *param;
    bool stop = p.stop != 0;
    int a1, a2, a3 = p.param3;
    if (code >= 0 && code <= 3) {
        // Directions: the speed is halved into the vendor's range.
        a1 = p.param2 / 2 + 1;
        a2 = p.param1;
    } else if (code >= 4 && code <= 7) {
        // Diagonals: the same speed on both axes.
        a1 = p.param2 / 2 + 1;
        a2 = p.param2 / 2 + 1;
    } else if (code == 26 || code == 27 || code == 30 || code == 28) {
        a1 = p.param1;
        a2 = p.param2;
        if (code == 28 && stop)
            code = 29;
    } else {
        a1 = p.param2;
        a2 = p.param1;
    }
    return vendor::PtzControl(loginHandle, channel, code, a1, a2, a3, stop);
}
