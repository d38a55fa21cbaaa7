/*
 * Keeps, for a device and channel, what the camera does after the commands it accepted: the
 * running movement, presets, tours and the view in picture pixels. No timer moves the view. Apply
 * stores a starting point and a start time, and ViewNow works out the position from them when
 * asked, so Get can report a moving camera without changing anything. A command that starts, stops
 * or replaces a movement settles the view first. Apply and Get hold m_lock; the helpers that take
 * an Entry count on that.
 */
#include "Ptz.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

namespace devsim {

namespace {

constexpr int kMostPreset = 255;
// Pixels a second the view moves per step of speed.
constexpr double kPixelsPerSpeed = 24;

bool ValidPreset(int n)
{
    return n >= 1 && n <= kMostPreset;
}

int64_t SteadyMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The direction of a pan or tilt movement (right and down positive); none for other codes.
bool Direction(int code, int *dx, int *dy)
{
    // Indexed by the movement code, as {dx, dy}. A diagonal takes the full step on both axes, so
    // it covers more ground than a straight movement at the same speed.
    static const int kDirections[8][2] = {{0, -1},  {0, 1},  {-1, 0}, {1, 0},
                                          {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    if (code < 0 || code > 7)
        return false;
    *dx = kDirections[code][0];
    *dy = kDirections[code][1];
    return true;
}

} // namespace

std::pair<double, double> PtzStore::ViewNow(const Entry &e, int64_t now)
{
    int dx = 0, dy = 0;
    if (!Direction(e.state.moving, &dx, &dy))
        return {e.x, e.y};
    // At speed 4, half a second adds 24 * 4 * 0.5 = 48 pixels. A speed below 1 counts as 1, so a
    // started movement does move.
    const double step = kPixelsPerSpeed * std::max(1, e.state.speed) * double(now - e.since) / 1e6;
    return {e.x + dx * step, e.y + dy * step};
}

void PtzStore::Settle(Entry &e)
{
    const int64_t now = SteadyMicros();
    std::tie(e.x, e.y) = ViewNow(e, now);
    // Position and start time change together; with the old start time the span already added
    // would count again.
    e.since = now;
}

int PtzStore::Apply(int device, int channel, int code, int arg1, int arg2, int, bool stop)
{
    std::lock_guard<std::mutex> g(m_lock);
    Entry &e = m_states[{device, channel}];
    Simulator::PtzState &s = e.state;
    if (code >= 0 && code <= 13) {
        // The view stays where the movement so far took it.
        Settle(e);
        // A stop ends whatever movement runs, whichever of the codes 0 to 13 it names.
        if (stop) {
            s.moving = -1;
        } else {
            s.moving = code;
            s.speed = arg1;
        }
        return 0;
    }
    switch (code) {
    case 17: {
        if (!ValidPreset(arg1))
            return KESTRIN_ERR_PARAM;
        if (!std::binary_search(s.presets.begin(), s.presets.end(), arg1))
            s.presets.insert(std::upper_bound(s.presets.begin(), s.presets.end(), arg1), arg1);
        const int64_t now = SteadyMicros();
        // Setting a preset leaves a running movement alone. A start time of 0 means never steered,
        // which Get reports, so the first preset has to fill it in.
        if (e.since == 0)
            e.since = now;
        e.presetViews[arg1] = ViewNow(e, now);
        return 0;
    }
    case 18:
        if (!ValidPreset(arg1))
            return KESTRIN_ERR_PARAM;
        s.presets.erase(std::remove(s.presets.begin(), s.presets.end(), arg1), s.presets.end());
        e.presetViews.erase(arg1);
        return 0;
    case 19: {
        if (!ValidPreset(arg1))
            return KESTRIN_ERR_PARAM;
        Settle(e);
        s.moving = -1;
        s.lastPreset = arg1;
        // A preset that was set brings the view back to where it was set.
        if (auto it = e.presetViews.find(arg1); it != e.presetViews.end())
            std::tie(e.x, e.y) = it->second;
        return 0;
    }
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        return 0;
    case 26:
        if (!ValidPreset(arg2))
            return KESTRIN_ERR_PARAM;
        s.tourPoints.emplace_back(arg1, arg2);
        return 0;
    case 27:
        s.tourPoints.erase(
            std::remove(s.tourPoints.begin(), s.tourPoints.end(), std::make_pair(arg1, arg2)),
            s.tourPoints.end());
        return 0;
    case 30:
        s.tourPoints.erase(
            std::remove_if(s.tourPoints.begin(), s.tourPoints.end(),
                           [arg1](const std::pair<int, int> &p) { return p.first == arg1; }),
            s.tourPoints.end());
        // Clearing the tour that runs also stops it.
        if (s.runningTour == arg1)
            s.runningTour = -1;
        return 0;
    case 28:
        s.runningTour = arg1;
        return 0;
    case 29:
        s.runningTour = -1;
        return 0;
    default:
        return KESTRIN_ERR_UNSUPPORTED;
    }
}

Simulator::PtzState PtzStore::Get(int device, int channel) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_states.find({device, channel});
    if (it == m_states.end())
        return Simulator::PtzState();
    Simulator::PtzState s = it->second.state;
    const std::pair<double, double> view = ViewNow(it->second, SteadyMicros());
    s.viewX = int(std::lround(view.first));
    s.viewY = int(std::lround(view.second));
    s.steered = it->second.since != 0;
    return s;
}

} // namespace devsim
