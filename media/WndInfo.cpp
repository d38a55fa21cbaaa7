/*
 * Feeds one video window: SetFrame checks a picture's size, settles whether the window or the
 * renderer keeps it, and hands it to DrawLocked, which splits it into three planes for the
 * renderer. Play makes that renderer once, and a one-second timer shows the latest picture again.
 * m_mutex guards the size, state, kept picture and renderer; the private methods ending in Locked
 * expect it to be held and must not take it again. Nothing is drawn before Play: a picture given
 * earlier is kept, but SetFrame returns false for it.
 */
#include "media/WndInfo.h"

#include "app/ThreadCheck.h"

#include "media/GLRender.h"
#include "media/QImageRender.h"
#include "media/RenderTarget.h"
#include "media/RendererChoice.h"
#include "media/VideoRender.h"

#include <QTimerEvent>
#include <QWidget>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// Speed steps for Faster and Slower, index 4 being the normal one. The interval is 1000 divided by
// the entry in whole numbers: 25 gives 40, 12 gives 83.
const int kFrameRates[9] = {1, 3, 6, 12, 25, 50, 100, 150, 200};

QMutex g_factoryLock;
std::function<VideoRender *()> g_hardwareFactory;

VideoRender *MakeHardwareRenderer()
{
    {
        QMutexLocker lock(&g_factoryLock);
        // The factory runs with g_factoryLock held, so it must not call
        // SetHardwareRendererFactory: the mutex is not recursive. A null result is returned as it
        // is, and Play then takes the QImage renderer.
        if (g_hardwareFactory)
            return g_hardwareFactory();
    }
    // Without a renderer of its own the window player falls back to the QImage renderer.
    return ChosenRenderer() == RendererKind::OpenGL ? new GLRender : nullptr;
}

} // namespace

void CWndInfo::SetHardwareRendererFactory(std::function<VideoRender *()> factory)
{
    QMutexLocker lock(&g_factoryLock);
    g_hardwareFactory = std::move(factory);
}

CWndInfo::CWndInfo(RenderTarget *target, QObject *parent)
    : QObject(parent), m_target(target), m_widget(target ? target->GetWindow() : nullptr)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Qt timers must be started and killed on their object's own thread. Emitted from another
    // thread, these signals are queued to this object's thread, so the slots run where they may
    // touch the timer.
    connect(this, &CWndInfo::sig_StartTimer, this, &CWndInfo::Slot_StartTimer);
    connect(this, &CWndInfo::sig_StopTimer, this, &CWndInfo::Slot_StopTimer);
    QMutexLocker lock(&m_mutex);
    SetBufferCountLocked(3);
}

CWndInfo::~CWndInfo()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Waits for a draw in progress on another thread before the renderer goes. The mutex itself
    // dies with the object, so frames must have stopped arriving by then.
    QMutexLocker lock(&m_mutex);
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    std::vector<char>().swap(m_lastFrame);
    m_heldFrame.reset();
    delete m_renderer;
    m_renderer = nullptr;
}

void CWndInfo::SetSize(int width, int height)
{
    QMutexLocker lock(&m_mutex);
    SetSizeLocked(width, height);
}

void CWndInfo::ResizeIfPlaying(int width, int height)
{
    QMutexLocker lock(&m_mutex);
    // The comparison matters because SetSizeLocked drops the kept picture even when the size is
    // unchanged.
    if (m_state == StatePlaying && (width != m_width || height != m_height))
        SetSizeLocked(width, height);
}

void CWndInfo::SetSizeLocked(int width, int height)
{
    // Worked out in 64 bits, so a huge size cannot overflow before it is refused. The quarter of
    // INT_MAX leaves room for the three buffers set below, so that call cannot fail.
    if (width <= 0 || height <= 0 || qint64(width) * height * 3 / 2 > INT_MAX / 4)
        return;
    m_width = width;
    m_height = height;
    m_frameSize = width * height * 3 / 2;
    SetBufferCountLocked(3);
}

int CWndInfo::SetBufferCount(int count)
{
    if (count < 0)
        return -1;
    QMutexLocker lock(&m_mutex);
    return SetBufferCountLocked(count);
}

int CWndInfo::SetBufferCountLocked(int count)
{
    if (count < 0)
        return -1;
    const int buffers = count <= 1 ? 2 : count;
    // A refused count changes nothing, while an accepted one drops the kept picture even if the
    // count stays the same. At 352 x 288 a frame is 152064 bytes, so 14122 buffers pass and 14123
    // are refused.
    if (qint64(buffers) * m_frameSize > INT_MAX)
        return -1;
    m_bufferCount = buffers;
    // The last picture is of the old size: gone. A copy's buffer is made by the next copy, so a
    // window that keeps its pictures by reference never holds one.
    std::vector<char>().swap(m_lastFrame);
    m_heldFrame.reset();
    return 0;
}

bool CWndInfo::SetFrame(const char *data, int size)
{
    QMutexLocker lock(&m_mutex);
    if (!data || size != m_frameSize)
        return false;
    if (RendererKeepsPictureLocked()) {
        // The renderer's copy is the one the redraw shows: no second one here.
        std::vector<char>().swap(m_lastFrame);
        m_heldFrame.reset();
        return DrawLocked(data, m_frameSize);
    }
    m_lastFrame.resize(size_t(m_frameSize));
    memcpy(m_lastFrame.data(), data, size_t(size));
    m_heldFrame.reset();
    return DrawLocked(m_lastFrame.data(), m_frameSize);
}

bool CWndInfo::SetFrame(const HeldPicture &picture, int size)
{
    HeldPicture previous; // let go after the window's lock
    QMutexLocker lock(&m_mutex);
    if (!picture || size != m_frameSize)
        return false;
    if (RendererKeepsPictureLocked()) {
        // Let go at once: the play library gets its buffer back for the next picture.
        previous = std::move(m_heldFrame);
        std::vector<char>().swap(m_lastFrame);
        return DrawLocked(picture.get(), m_frameSize);
    }
    // Each SetFrame empties the store it does not use, so at most one of m_heldFrame and
    // m_lastFrame has a picture.
    previous = std::exchange(m_heldFrame, picture);
    std::vector<char>().swap(m_lastFrame);
    return DrawLocked(m_heldFrame.get(), m_frameSize);
}

bool CWndInfo::RendererKeepsPictureLocked() const
{
    // Only a picture that is drawn may be left to the renderer: a stopped window, or one without
    // a renderer yet, keeps what it is given.
    return m_renderer && m_state != StateStopped && m_renderer->KeepsPicture();
}

const char *CWndInfo::LastFrameLocked() const
{
    if (m_heldFrame)
        return m_heldFrame.get();
    return m_lastFrame.empty() ? nullptr : m_lastFrame.data();
}

bool CWndInfo::Draw(const char *data, int size)
{
    QMutexLocker lock(&m_mutex);
    return DrawLocked(data, size);
}

bool CWndInfo::DrawLocked(const char *data, int size)
{
    if (!m_renderer)
        return false;
    bool draw = false;
    if (m_state == StatePlaying)
        draw = data && size >= 1;
    else if (m_state == StatePaused)
        draw = data != nullptr;
    // Never read past what the caller has: a whole frame of the window's size is needed.
    if (draw && size >= m_frameSize) {
        const uchar *y = reinterpret_cast<const uchar *>(data);
        // The planes lie one after another: luma, then two chroma planes of a quarter its size.
        // For 352 x 288, luma is 101376 bytes, the second plane starts there and the third at
        // 126720.
        const int luma = m_width * m_height;
        // A zero right or bottom edge means no range is set, and the renderer gets null instead.
        const int *range = (m_range[2] != 0 && m_range[3] != 0) ? m_range : nullptr;
        m_renderer->DrawFrame(y, y + luma, y + luma * 5 / 4, m_width, m_height, range);
    }
    return true;
}

void CWndInfo::Play()
{
    CORVANE_ASSERT_GUI_THREAD();
    int width, height, mode;
    {
        QMutexLocker lock(&m_mutex);
        // Later calls only return the state to playing; the renderer from the first play stays
        // until the destructor.
        if (m_renderer) {
            m_state = StatePlaying;
            return;
        }
        width = m_width;
        height = m_height;
        mode = m_rendererMode;
    }
    // Renderers are made and deleted on this (the GUI) thread only, so the set-up can run
    // without holding the window's lock.
    QWidget *widget = m_widget.data();
    VideoRender *renderer = nullptr;
    if (mode == RenderQImage) {
        renderer = new QImageRender(this);
        renderer->Init(0, widget, width, height, true);
    } else {
        renderer = MakeHardwareRenderer();
        // Init reports success with 0. The renderer that failed is deleted before another is set
        // up on the same widget.
        if (!renderer || renderer->Init(0, widget, width, height, true) != 0) {
            // No OpenGL drawing for this window (none here, or the QImage renderer was chosen as
            // the cheaper one): the QImage renderer, for good.
            delete renderer;
            renderer = new QImageRender;
            renderer->Init(0, widget, width, height, true);
            mode = RenderQImage;
        }
    }
    QMutexLocker lock(&m_mutex);
    m_renderer = renderer;
    m_rendererMode = mode;
    m_state = StatePlaying;
}

void CWndInfo::SetDisplayRange(int x1, int y1, int x2, int y2)
{
    QMutexLocker lock(&m_mutex);
    if (!m_renderer)
        return;
    int ww = 0, wh = 0;
    m_renderer->GetWndSize(&ww, &wh);
    if (ww == 0 || wh == 0)
        return;
    // Scales by picture size over window size, in 64 bits so the product cannot overflow. With a
    // 352-pixel picture in a 704-pixel window, x = 200 becomes 100.
    m_range[0] = int(qint64(x1) * m_width / ww);
    m_range[1] = int(qint64(y1) * m_height / wh);
    m_range[2] = int(qint64(x2) * m_width / ww);
    m_range[3] = int(qint64(y2) * m_height / wh);
}

void CWndInfo::ClearDisplayRange()
{
    QMutexLocker lock(&m_mutex);
    m_range[0] = m_range[1] = m_range[2] = m_range[3] = 0;
}

void CWndInfo::SetZoomRegion(bool show, int x1, int y1, int x2, int y2)
{
    QMutexLocker lock(&m_mutex);
    if (m_renderer)
        m_renderer->SetZoomRegion(show, x1, y1, x2, y2);
}

void CWndInfo::Slot_StartTimer()
{
    QMutexLocker lock(&m_mutex);
    // Only one timer runs at a time; starting again begins a new full second.
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(1000);
}

void CWndInfo::Slot_StopTimer()
{
    QMutexLocker lock(&m_mutex);
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

void CWndInfo::timerEvent(QTimerEvent *event)
{
    QMutexLocker lock(&m_mutex);
    if (event->timerId() != m_timerId)
        return;
    // A picture the window holds comes first, since it may have arrived while stopped and never
    // reached the renderer. DrawLocked still checks the state, so a stopped window draws nothing
    // here.
    if (const char *last = LastFrameLocked())
        DrawLocked(last, m_frameSize);
    else if (RendererKeepsPictureLocked())
        m_renderer->Redraw();
}

void CWndInfo::NormalSpeed()
{
    QMutexLocker lock(&m_mutex);
    m_speedIndex = 4;
    m_frameInterval = 1000 / kFrameRates[4];
}

bool CWndInfo::Faster()
{
    QMutexLocker lock(&m_mutex);
    if (m_speedIndex >= 8)
        return false;
    ++m_speedIndex;
    m_frameInterval = 1000 / kFrameRates[m_speedIndex];
    return true;
}

bool CWndInfo::Slower()
{
    QMutexLocker lock(&m_mutex);
    if (m_speedIndex <= 0)
        return false;
    --m_speedIndex;
    m_frameInterval = 1000 / kFrameRates[m_speedIndex];
    return true;
}

void CWndInfo::SetFrameInterval(int interval)
{
    QMutexLocker lock(&m_mutex);
    // The speed index stays as it was, so the next Faster or Slower replaces this value: from
    // index 4, Faster sets 1000 / 50 = 20 whatever was set here.
    m_frameInterval = interval;
}

int CWndInfo::State() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

void CWndInfo::SetState(int state)
{
    QMutexLocker lock(&m_mutex);
    // Changes the state alone: it makes no renderer and neither starts nor stops the redraw timer.
    m_state = state;
}

int CWndInfo::RendererMode() const
{
    QMutexLocker lock(&m_mutex);
    return m_rendererMode;
}

void CWndInfo::SetRendererMode(int mode)
{
    QMutexLocker lock(&m_mutex);
    // Any value other than RenderQImage counts as RenderHardware.
    m_rendererMode = mode == RenderQImage ? RenderQImage : RenderHardware;
}

bool CWndInfo::HasRenderer() const
{
    QMutexLocker lock(&m_mutex);
    return m_renderer != nullptr;
}

VideoRender *CWndInfo::Renderer() const
{
    QMutexLocker lock(&m_mutex);
    return m_renderer;
}

// Each getter locks for itself, so a resize can fall between a call to Width and one to Height.
int CWndInfo::Width() const
{
    QMutexLocker lock(&m_mutex);
    return m_width;
}

int CWndInfo::Height() const
{
    QMutexLocker lock(&m_mutex);
    return m_height;
}

int CWndInfo::FrameSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_frameSize;
}

int CWndInfo::BufferCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_bufferCount;
}

int CWndInfo::SpeedIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_speedIndex;
}

int CWndInfo::FrameInterval() const
{
    QMutexLocker lock(&m_mutex);
    return m_frameInterval;
}

void CWndInfo::DisplayRange(int range[4]) const
{
    QMutexLocker lock(&m_mutex);
    std::copy(m_range, m_range + 4, range);
}

bool CWndInfo::TimerRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_timerId != 0;
}
