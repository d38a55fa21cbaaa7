#pragma once
// The GUI controllers the main window makes at the start of its construction, handed down to
// the pages and widgets it makes (through their page context, constructor or setter), so that
// none of them reaches a controller through its global instance. A member may be null for a
// widget made without a main window; its maker then fills in what the widget uses.
//
// The alarm handle is not here: no page calls it, and it is made (with its thread) by the
// client core's wiring.
class CConfigureHandle;
class CPlaybackHandle;
class CRealPlayHandle;

struct Controllers
{
    CRealPlayHandle *liveView = nullptr;
    CPlaybackHandle *playback = nullptr;
    CConfigureHandle *configure = nullptr;
};
