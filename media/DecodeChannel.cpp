/*
 * Hands the decoded pictures of one channel to the windows that show them. AddWnd and RemoveWnd
 * keep a map from window to a reference-counted RenderTarget and tell the window players of each
 * change. DisplayCallback passes a picture to OnFrame, which gives it to the players for every
 * target in the map. The mutex guards the map and stays held during the player calls, so a window
 * cannot be removed while a picture is on its way to it.
 */
#include "media/DecodeChannel.h"

#include <cstdio>
#include <cstring>

namespace {
// Atomic because it is read and replaced without a lock. Null means that the program's own players
// serve.
std::atomic<IWindowPlayers *> g_installedPlayers{nullptr};
} // namespace

// Defined beside the program's window players (DecodeChannelPlayers.cpp).
IWindowPlayers *ProgramWindowPlayers();

IWindowPlayers *CurrentWindowPlayers()
{
    if (IWindowPlayers *players = g_installedPlayers.load())
        return players;
    return ProgramWindowPlayers();
}

void SetWindowPlayers(IWindowPlayers *players)
{
    // Only the pointer changes: the former players are not deleted, and windows already added to
    // them are not moved to the new ones.
    g_installedPlayers.store(players);
}

CDecodeChannel::CDecodeChannel(int port) : m_nPort(port)
{}

CDecodeChannel::~CDecodeChannel()
{
    // The display callback reaches this object through a plain pointer, so no picture may arrive
    // once destruction has begun.
    RemoveAllWnd();
}

void CDecodeChannel::AddWnd(QWidget *window, WId)
{
    QMutexLocker lock(&m_mutex);
    // Adding a window twice keeps its first target, so a single RemoveWnd takes it out however
    // often it was added.
    if (m_mapWnd.count(window))
        return;
    RenderTarget *target = new RenderTarget(window);
    // This is the map's own reference; RemoveWnd or RemoveAllWnd gives it back.
    target->AddRef();
    m_mapWnd[window] = target;
    if (IWindowPlayers *players = CurrentWindowPlayers()) {
        players->AddWindow(target);
        players->PlayWindow(target);
    }
}

int CDecodeChannel::RemoveWnd(QWidget *window, WId)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_mapWnd.find(window);
    if (it != m_mapWnd.end()) {
        RenderTarget *target = it->second;
        m_mapWnd.erase(it);
        if (IWindowPlayers *players = CurrentWindowPlayers()) {
            // A second reference is held over both player calls; the map's reference is given back
            // after them.
            target->AddRef();
            players->StopWindow(target);
            players->RemoveWindow(target);
            target->Release();
        }
        target->Release();
    }
    // Windows still left, also when the given one was not in the map; 0 means that none shows this
    // channel any more.
    return static_cast<int>(m_mapWnd.size());
}

void CDecodeChannel::RemoveAllWnd()
{
    IWindowPlayers *players = CurrentWindowPlayers();
    QMutexLocker lock(&m_mutex);
    for (auto &entry : m_mapWnd) {
        RenderTarget *target = entry.second;
        if (players) {
            players->StopWindow(target);
            players->RemoveWindow(target);
        }
        target->Release();
    }
    // Still under the lock of the loop above, so OnFrame cannot meet a target whose reference is
    // gone.
    m_mapWnd.clear();
}

bool CDecodeChannel::HasWnd(QWidget *window)
{
    QMutexLocker lock(&m_mutex);
    return m_mapWnd.count(window) != 0;
}

int CDecodeChannel::GetWndCount()
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_mapWnd.size());
}

void CDecodeChannel::SetZoomRegion(QWidget *window, QPoint p1, QPoint p2)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_mapWnd.find(window);
    if (it == m_mapWnd.end())
        return;
    if (IWindowPlayers *players = CurrentWindowPlayers())
        players->SetZoomRegion(it->second, p1, p2);
}

void CDecodeChannel::SetDisplayRange(QWidget *window, QPoint p1, QPoint p2, bool enable)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_mapWnd.find(window);
    if (it == m_mapWnd.end())
        return;
    if (IWindowPlayers *players = CurrentWindowPlayers())
        players->SetDisplayRange(it->second, p1, p2, enable);
}

void CDecodeChannel::DisplayCallback(int, const char *data, int size, int width, int height, int,
                                     int, void *user)
{
    if (user)
        static_cast<CDecodeChannel *>(user)->OnFrame(data, size, width, height);
}

void CDecodeChannel::FileStateCallback(int, int)
{}

void CDecodeChannel::OnFrame(const char *data, int size, int width, int height)
{
    // Planar YUV 4:2:0: the size follows from the picture size, whatever the library said.
    if (width <= 0 || height <= 0)
        return;
    // Reckoned in 64 bits, so that the limit below is tested on the true size. 1920 x 1080 gives
    // 3110400 bytes; 40000 x 40000 gives 2400000000, more than an int holds, and the picture is
    // dropped.
    const qint64 computed = qint64(width) * qint64(height) * 3 / 2;
    if (computed > INT32_MAX)
        return;
    size = static_cast<int>(computed);
    // Counts the picture even when no window or no player takes it.
    m_nPictures.fetch_add(1);
    QMutexLocker lock(&m_mutex);
    IWindowPlayers *players = CurrentWindowPlayers();
    if (!players)
        return;
    // Windows keep the picture by reference where the library allows it, not as a copy each.
    const HeldPicture held = m_mapWnd.empty() ? HeldPicture() : HoldPicture(data);
    for (auto &entry : m_mapWnd) {
        RenderTarget *target = entry.second;
        target->AddRef();
        // The size goes first, so that the players know the dimensions of the picture that
        // follows.
        players->SetFrameSize(target, width, height);
        if (held)
            players->InputHeldFrame(target, held, size);
        else
            players->InputFrame(target, data, size);
        target->Release();
    }
}

bool CDecodeChannel::WaitsForDecodePassword()
{
    int32_t locked = 0;
    int length = 0;
    // True only if the query succeeds, fills the whole integer and the value is not 0. A failed
    // query therefore reads as not waiting.
    return QueryInfo(0, PLAYAPI_QUERY_STREAM_LOCKED, reinterpret_cast<char *>(&locked),
                     int(sizeof locked), &length) &&
           length == int(sizeof locked) && locked != 0;
}

bool CDecodeChannel::SetDecodePassword(const char *password)
{
    PLAYAPI_DECODE_PASSWORD_PARAM secret{};
    // The copy stops at the size of the field: a longer password is cut, and one that fills the
    // field has no closing zero byte.
    if (password)
        std::memcpy(secret.password, password, qstrnlen(password, sizeof secret.password));
    const bool set = SetParam(0, PLAYAPI_PARAM_DECODE_PASSWORD, &secret);
    // Through a volatile pointer, so that the wipe of a record about to go is not left out.
    volatile char *wipe = secret.password;
    for (size_t i = 0; i < sizeof secret.password; ++i)
        wipe[i] = 0;
    return set;
}

int CDecodeChannel::AppendToFile(const char *path, const char *data, int size)
{
    if (!path)
        return -1;
    FILE *file = std::fopen(path, "ab");
    if (!file)
        return -1;
    // Without data the file is still created if it was missing, and the result is 0.
    if (data && size > 0)
        std::fwrite(data, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    return 0;
}
