// PTZ state of the simulated devices: what the camera of each channel does after the PTZ commands
// it accepted. The vendor codes mean:
//   0-3 up, down, left, right; 4-7 the diagonals (up-left, down-left, up-right, down-right); 8-13
//       zoom, focus and iris: arg1 is the speed, a command with `stop` set ends the movement; the
//       pan and tilt movements move the camera's view, which its pictures show
//   17 set preset arg1, 18 delete preset arg1, 19 go to preset arg1 (preset numbers 1-255)
//   20-25 the camera's own functions (recorded, nothing kept)
//   26 add preset arg2 to tour arg1, 27 delete every point of preset arg2 from tour arg1,
//   30 clear tour arg1, 28 run tour arg1, 29 stop the tour
// Any other code is not supported.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "devsim.h"

namespace devsim {

class PtzStore
{
public:
    // Applies one command to the channel's state; returns 0 or the KESTRIN_ERR_ code of the
    // device's refusal (the state is then unchanged).
    int Apply(int device, int channel, int code, int arg1, int arg2, int arg3, bool stop);
    Simulator::PtzState Get(int device, int channel) const;

private:
    struct Entry
    {
        Simulator::PtzState state;
        double x = 0, y = 0; // the view when the running movement started
        int64_t since = 0;   // and that start, in microseconds of the steady clock
        std::map<int, std::pair<double, double>> presetViews;
    };
    // The view of a channel now, its running movement included.
    static std::pair<double, double> ViewNow(const Entry &e, int64_t now);
    // Ends the running movement's span now: the view so far becomes its starting point.
    static void Settle(Entry &e);

    mutable std::mutex m_lock;
    std::map<std::pair<int, int>, Entry> m_states;
};

} // namespace devsim
