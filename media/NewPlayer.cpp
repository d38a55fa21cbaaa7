/*
 * Routes calls about a video window, named by its decode channel's target record, to the CWndInfo
 * kept for it in a map. Adding, removing, playing and pausing emit a signal whose slot does the
 * work on the GUI thread; the stop, zoom, range, speed and buffer calls look the window up under
 * m_mutex and act at once on the calling thread. Pictures and frame sizes take a shared hold on
 * the window and drop the mutex before working on it. A window has to be added before the other
 * calls can find it.
 */
#include "media/NewPlayer.h"

#include "app/ThreadCheck.h"

#include "app/FileLogger.h"
#include "media/RenderTarget.h"
#include "media/VideoRender.h"
#include "media/WndInfo.h"

#include <QAtomicPointer>
#include <QThread>
#include <algorithm>

namespace {

// Atomic so that Instance() can read it without g_playerLock; the lock serialises creation and
// deletion.
QAtomicPointer<NewPlayer> g_player;
QMutex g_playerLock;

// A window is a GUI-thread object: when the last holder is a decode thread that has just handed
// it a picture, the GUI thread deletes it.
void DeleteWindow(CWndInfo *wnd)
{
    if (QThread::currentThread() == wnd->thread())
        delete wnd;
    else
        wnd->deleteLater();
}

} // namespace

NewPlayer *NewPlayer::GetInstance()
{
    QMutexLocker lock(&g_playerLock);
    // Tested under the lock, so two first calls cannot both build a player. The release store
    // pairs with the acquire load in Instance(), which sees either null or a fully built object.
    if (!g_player.loadAcquire()) {
        // Its queued slots make and delete windows, so it must live on the GUI thread.
        CORVANE_ASSERT_GUI_THREAD();
        g_player.storeRelease(new NewPlayer);
    }
    return g_player.loadAcquire();
}

NewPlayer *NewPlayer::Instance()
{
    return g_player.loadAcquire();
}

void NewPlayer::ReleaseInstance()
{
    QMutexLocker lock(&g_playerLock);
    // The pointer is cleared before the delete, so Instance() gives null while the windows go
    // down. g_playerLock stays held meanwhile, so nothing the destructor runs may call
    // GetInstance(): the mutex is not recursive.
    NewPlayer *player = g_player.fetchAndStoreOrdered(nullptr);
    delete player;
}

NewPlayer::NewPlayer()
{
    // Default connections: an emit on the player's own thread runs the slot inside the emit, one
    // from another thread is queued. The emitters must therefore not hold m_mutex, which the slots
    // lock themselves.
    connect(this, &NewPlayer::sig_addWindow, this, &NewPlayer::slot_AddWindow);
    connect(this, &NewPlayer::sig_RemovWindow, this, &NewPlayer::slot_RemWindow);
    connect(this, &NewPlayer::sig_PlayWnd, this, &NewPlayer::slot_PlayWnd);
    connect(this, &NewPlayer::sig_PauseWnd, this, &NewPlayer::slot_PauseWnd);
}

NewPlayer::~NewPlayer()
{
    // Drops the registry's share of each window; one that a decode thread still holds lives on
    // until that hold ends.
    QMutexLocker lock(&m_mutex);
    m_windows.clear();
}

CWndInfo *NewPlayer::FindLocked(RenderTarget *target)
{
    auto it = m_windows.find(target);
    return it == m_windows.end() ? nullptr : it->second.get();
}

std::shared_ptr<CWndInfo> NewPlayer::Hold(RenderTarget *target)
{
    // Copying the shared_ptr under the lock raises its count before slot_RemWindow can erase the
    // entry, so the window outlives its removal for as long as the copy exists.
    QMutexLocker lock(&m_mutex);
    auto it = m_windows.find(target);
    return it == m_windows.end() ? nullptr : it->second;
}

CWndInfo *NewPlayer::FindWindow(RenderTarget *target)
{
    QMutexLocker lock(&m_mutex);
    return FindLocked(target);
}

int NewPlayer::WindowCount()
{
    QMutexLocker lock(&m_mutex);
    return int(m_windows.size());
}

int NewPlayer::AddWindow(RenderTarget *target)
{
    if (!target)
        return 0;
    // The 0 returned below means the request was sent, not that the window exists: from a decode
    // thread the slot runs later.
    emit sig_addWindow(RenderTargetRef(target));
    return 0;
}

int NewPlayer::RemoveWindow(RenderTarget *target)
{
    if (!target)
        return 0;
    emit sig_RemovWindow(RenderTargetRef(target));
    return 0;
}

int NewPlayer::PlayWindow(RenderTarget *target)
{
    if (!target)
        return 0;
    emit sig_PlayWnd(RenderTargetRef(target));
    return 0;
}

int NewPlayer::PauseWindow(RenderTarget *target, bool enabled)
{
    if (enabled)
        emit sig_PauseWnd(RenderTargetRef(target));
    return 0;
}

int NewPlayer::StopWindow(RenderTarget *target)
{
    // Declared before the locker and so destroyed after it: the reference on the target is given
    // up once m_mutex is free again.
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(target);
    if (!wnd)
        return -1;
    // Emitted with m_mutex held, so a slot connected directly to it must not call back into the
    // registry.
    emit wnd->sig_StopTimer();
    wnd->SetState(CWndInfo::StateStopped);
    return 0;
}

int NewPlayer::SetFrameSize(RenderTarget *target, int width, int height)
{
    RenderTargetRef ref(target);
    if (const std::shared_ptr<CWndInfo> wnd = Hold(target))
        wnd->ResizeIfPlaying(width, height);
    return 0;
}

// A picture, copied or held, for the target's window: 0 when the window had a renderer.
template <typename Picture>
int NewPlayer::HandPicture(RenderTarget *target, const Picture &picture, int size)
{
    RenderTargetRef ref(target);
    const std::shared_ptr<CWndInfo> wnd = Hold(target);
    if (!wnd || !picture)
        return 1;
    // Read before SetFrame, so the result tells whether a renderer was there when the picture
    // arrived, whatever SetFrame changes. The picture is handed over in both cases.
    const bool hadRenderer = wnd->HasRenderer();
    wnd->SetFrame(picture, size);
    return hadRenderer ? 0 : 1;
}

int NewPlayer::InputFrame(RenderTarget *target, const char *data, int size)
{
    return HandPicture(target, data, size);
}

int NewPlayer::InputHeldFrame(RenderTarget *target, const HeldPicture &picture, int size)
{
    return HandPicture(target, picture, size);
}

void NewPlayer::SetZoomRegion(RenderTarget *target, QPoint p1, QPoint p2)
{
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(target);
    if (!wnd || wnd->State() == CWndInfo::StateStopped)
        return;
    // Two equal points hide the rectangle: (10,10) and (10,10) pass show = false, while (10,10)
    // and (60,40) pass true.
    wnd->SetZoomRegion(p1 != p2, p1.x(), p1.y(), p2.x(), p2.y());
}

void NewPlayer::SetDisplayRange(RenderTarget *target, QPoint p1, QPoint p2, bool enable)
{
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(target);
    if (!wnd || wnd->State() == CWndInfo::StateStopped)
        return;
    // Negative coordinates of the second point become 0: p2 = (-5, 120) is passed on as 0, 120.
    if (enable)
        wnd->SetDisplayRange(p1.x(), p1.y(), std::max(p2.x(), 0), std::max(p2.y(), 0));
    else
        wnd->ClearDisplayRange();
}

bool NewPlayer::PlayFaster(RenderTarget *target)
{
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(target);
    // False means either that the target has no window or that the window's own Faster() gave
    // false.
    return wnd && wnd->Faster();
}

bool NewPlayer::PlaySlower(RenderTarget *target)
{
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(target);
    return wnd && wnd->Slower();
}

int NewPlayer::SetFrameInterval(RenderTarget *target, int interval)
{
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    if (CWndInfo *wnd = FindLocked(target))
        wnd->SetFrameInterval(interval);
    return 0;
}

int NewPlayer::SetBufferCount(RenderTarget *target, int count)
{
    RenderTargetRef ref(target);
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(target);
    return wnd ? wnd->SetBufferCount(count) : 0;
}

void NewPlayer::slot_AddWindow(const RenderTargetRef &ref)
{
    CORVANE_ASSERT_GUI_THREAD();
    RenderTarget *target = ref.get();
    QMutexLocker lock(&m_mutex);
    // A second add for the same target keeps the window it already has.
    if (!FindLocked(target))
        m_windows[target] = std::shared_ptr<CWndInfo>(new CWndInfo(target, nullptr), DeleteWindow);
}

void NewPlayer::slot_RemWindow(const RenderTargetRef &ref)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Declared outside the block so that the window is destroyed after m_mutex is unlocked. Once
    // the entry is erased, Hold can no longer find the window, so its count cannot grow through
    // the registry.
    std::shared_ptr<CWndInfo> removed;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_windows.find(ref.get());
        if (it == m_windows.end())
            return;
        removed = std::move(it->second);
        m_windows.erase(it);
    }
    // Deleted here unless a decode thread is handing it a picture right now.
    removed.reset();
}

void NewPlayer::slot_PlayWnd(const RenderTargetRef &ref)
{
    CORVANE_ASSERT_GUI_THREAD();
    CWndInfo *wnd = FindWindow(ref.get());
    // Windows are deleted on this thread only, so wnd stays valid without the registry lock
    // while its renderer is set up (which may take a while on the first play).
    if (wnd) {
        // Play on a window that is already playing only brings its speed back to normal; from any
        // other state it starts playing.
        if (wnd->State() == CWndInfo::StatePlaying)
            wnd->NormalSpeed();
        else
            wnd->Play();
    }
}

void NewPlayer::slot_PauseWnd(const RenderTargetRef &ref)
{
    CORVANE_ASSERT_GUI_THREAD();
    QMutexLocker lock(&m_mutex);
    CWndInfo *wnd = FindLocked(ref.get());
    if (!wnd)
        return;
    const int state = wnd->State();
    CLogRegistry::GetInstance()->LogFormat(LOG_INFO, __FILE__, __LINE__,
                                           "slot_PauseWnd last state %d", state);
    // One request toggles: playing becomes paused and the timer starts, paused becomes playing and
    // the timer stops. Any other state, such as stopped, is left alone.
    if (state == CWndInfo::StatePlaying) {
        wnd->SetState(CWndInfo::StatePaused);
        emit wnd->sig_StartTimer();
    } else if (state == CWndInfo::StatePaused) {
        emit wnd->sig_StopTimer();
        wnd->SetState(CWndInfo::StatePlaying);
    }
}
