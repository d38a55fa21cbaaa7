/*
 * Gathers what was drawn per window so that a test can wait for pictures and check them. The
 * installed factory hands out LoggingRender objects: Init notes the window, then DrawFrame passes
 * its pictures to the one shared PictureLog. A mutex guards the entries between drawing and
 * reading.
 */
#include "PictureLog.h"

#include "media/WndInfo.h"

#include <QtTest>

PictureLog &PictureLog::Get()
{
    static PictureLog log;
    return log;
}

void PictureLog::Drawn(QWidget *window, const uchar *y, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &e = m_entries[window];
    ++e.pictures;
    e.size = QSize(width, height);
    // Rows are taken as width bytes apart with no padding: an 8x8 picture is sampled at y[2 * 8 +
    // 2], index 18.
    e.sample = y[size_t(height / 4) * size_t(width) + size_t(width / 4)];
    if (m_keepLuma)
        e.luma.assign(y, y + size_t(width) * size_t(height));
}

int PictureLog::Pictures(QWidget *window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A window not seen yet gets a default entry here, so the count is 0.
    return m_entries[window].pictures;
}

QSize PictureLog::Size(QWidget *window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries[window].size;
}

int PictureLog::SampleLuma(QWidget *window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries[window].sample;
}

std::vector<uint8_t> PictureLog::Luma(QWidget *window, QSize *size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *size = m_entries[window].size;
    return m_entries[window].luma;
}

void PictureLog::Forget(QWidget *window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(window);
}

void PictureLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

bool PictureLog::WaitPictures(QWidget *window, int n, int ms)
{
    // Pictures locks only for each check, so Drawn can get in between; false once ms run out.
    return QTest::qWaitFor([&] { return Pictures(window) >= n; }, ms);
}

int LoggingRender::Init(int, QWidget *target, int width, int height, bool)
{
    m_window = target;
    m_size = QSize(width, height);
    return 0;
}

int LoggingRender::DrawFrame(const uchar *y, const uchar *, const uchar *, int width, int height,
                             const int *)
{
    PictureLog::Get().Drawn(m_window, y, width, height);
    return 0;
}

void LoggingRender::GetWndSize(int *w, int *h)
{
    *w = m_size.width();
    *h = m_size.height();
}

void InstallLoggingRenderer()
{
    CWndInfo::SetHardwareRendererFactory([]() -> VideoRender * { return new LoggingRender; });
}
