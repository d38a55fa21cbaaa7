#pragma once
// The live streams that asked for their decode password and have been given none since, and
// which windows wait for one. A window waits while it plays such a stream that still runs: the
// stream its open's answer named (PlayWndState::m_nStreamSerial), whether the window's open
// started it or joined it when another window had opened the channel already, and whatever grid
// the window is in. So every window of a stream waits together, and a password given in any of
// them ends the wait of all; a window that shows a later stream of the same channel waits for
// that stream's own report. The live grid and the alarm video pop-up show their prompts by it and
// look again whenever changed() is emitted.
//
// The live-view handle keeps the one instance (CRealPlayHandle::PasswordWaits). GUI thread only.
#include "app/PlayWindows.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <vector>

class CDecodePasswordWaits : public QObject
{
    Q_OBJECT

public:
    // The stream the live port runs under the serial asked for its password (again, after a
    // wrong one).
    void Asked(int port, int serial);
    // A password went to the stream of the serial: it no longer waits (it asks again when the
    // password is wrong).
    void Given(int serial);
    // Whether the window waits for the decode password of its stream. A window whose device
    // went away waits for the device instead.
    bool Waits(const PlayWndState &window) const;
    // Brings a grid's prompts in line with the windows of the set: show(window, waits) for each
    // window whose wait began or ended since *prompted (the windows that show the prompt) said,
    // which follows.
    void Refresh(CPlayWindows::Set set, QSet<int> *prompted,
                 const std::function<void(int window, bool waits)> &show) const;

signals:
    // A stream began or ended its wait: the windows' prompts are to be looked at again.
    void changed();

private:
    struct Stream
    {
        int port = 0;
        int serial = 0;
    };
    // One a port at most: a port runs one stream at a time.
    std::vector<Stream> m_streams;
};
