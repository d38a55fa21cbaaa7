/*
 * Keeps a list of port and serial pairs for streams that lack a password and works out from it
 * which windows wait. Asked and Given change the list and emit changed(); Refresh then compares
 * Waits for each window with the prompts already shown. Ended streams may linger in the list, so
 * Waits checks with the port manager.
 */
#include "controllers/DecodePasswordWaits.h"

#include "app/GlobalContext.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "media/DecodeChannelMgr.h"

#include <algorithm>

void CDecodePasswordWaits::Asked(int port, int serial)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The port's earlier stream has ended by now, and so has its wait.
    m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                   [port](const Stream &stream) { return stream.port == port; }),
                    m_streams.end());
    // A repeated request leaves one entry: with {3, 41} listed, Asked(3, 42) leaves only {3, 42}.
    m_streams.push_back(Stream{port, serial});
    emit changed();
}

void CDecodePasswordWaits::Given(int serial)
{
    CORVANE_ASSERT_GUI_THREAD();
    const auto given =
        std::remove_if(m_streams.begin(), m_streams.end(),
                       [serial](const Stream &stream) { return stream.serial == serial; });
    // No stream of this serial was waiting, so the prompts need no second look.
    if (given == m_streams.end())
        return;
    m_streams.erase(given, m_streams.end());
    emit changed();
}

bool CDecodePasswordWaits::Waits(const PlayWndState &window) const
{
    CORVANE_ASSERT_GUI_THREAD();
    // Serial 0 means the window has no stream to match, so it never waits.
    if (window.m_nPlayMode != PlayWndState::PLAY_LIVE || window.m_byLost ||
        window.m_nStreamSerial == 0)
        return false;
    CDecodeChannelMgr *ports = CDecodeChannelMgr::GetInstance();
    return std::any_of(m_streams.begin(), m_streams.end(), [&](const Stream &stream) {
        int device = 0;
        int channel = 0;
        // A stream that has ended waits for nothing: its port may serve another channel by now.
        return stream.serial == window.m_nStreamSerial &&
               ports->LiveStreamOf(stream.port, stream.serial, &device, &channel) &&
               window.IsChannel(device, channel);
    });
}

void CDecodePasswordWaits::Refresh(CPlayWindows::Set set, QSet<int> *prompted,
                                   const std::function<void(int window, bool waits)> &show) const
{
    CORVANE_ASSERT_GUI_THREAD();
    const std::vector<PlayWndState> windows =
        CGlobalContext::GetInstance()->PlayWindows()->SnapshotAll(set);
    for (int i = 0; i < int(windows.size()); ++i) {
        const bool waits = Waits(windows[size_t(i)]);
        if (waits == prompted->contains(i))
            continue;
        // The set is updated before show runs, so a show that leads back into Refresh does not
        // report this window again.
        if (waits)
            prompted->insert(i);
        else
            prompted->remove(i);
        show(i, waits);
    }
}
