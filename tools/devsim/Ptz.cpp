#include "Ptz.h"

#include <algorithm>

namespace devsim {

namespace {

constexpr int kMostPreset = 255;

bool ValidPreset(int n)
{
    return n >= 1 && n <= kMostPreset;
}

} // namespace

int PtzStore::Apply(int device, int channel, int code, int arg1, int arg2, int, bool stop)
{
    std::lock_guard<std::mutex> g(m_lock);
    Simulator::PtzState& s = m_states[{device, channel}];
    if (code >= 0 && code <= 13) {
        if (stop) {
            s.moving = -1;
        } else {
            s.moving = code;
            s.speed = arg1;
        }
        return 0;
    }
    switch (code) {
    case 17:
        if (!ValidPreset(arg1))
            return KESTRIN_ERR_PARAM;
        if (!std::binary_search(s.presets.begin(), s.presets.end(), arg1))
            s.presets.insert(std::upper_bound(s.presets.begin(), s.presets.end(), arg1), arg1);
        return 0;
    case 18:
        if (!ValidPreset(arg1))
            return KESTRIN_ERR_PARAM;
        s.presets.erase(std::remove(s.presets.begin(), s.presets.end(), arg1), s.presets.end());
        return 0;
    case 19:
        if (!ValidPreset(arg1))
            return KESTRIN_ERR_PARAM;
        s.moving = -1;
        s.lastPreset = arg1;
        return 0;
    case 20: case 21: case 22: case 23: case 24: case 25:
        return 0;
    case 26:
        if (!ValidPreset(arg2))
            return KESTRIN_ERR_PARAM;
        s.tourPoints.emplace_back(arg1, arg2);
        return 0;
    case 27:
        s.tourPoints.erase(std::remove(s.tourPoints.begin(), s.tourPoints.end(), std::make_pair(arg1, arg2)),
                           s.tourPoints.end());
        return 0;
    case 30:
        s.tourPoints.erase(std::remove_if(s.tourPoints.begin(), s.tourPoints.end(),
                                          [arg1](const std::pair<int, int>& p) { return p.first == arg1; }),
                           s.tourPoints.end());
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
    return it == m_states.end() ? Simulator::PtzState() : it->second;
}

} // namespace devsim
