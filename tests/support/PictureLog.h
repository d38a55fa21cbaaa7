#pragma once
// What the video windows were given: per window the pictures drawn, the size of the last one, a
// sample of its luma and, when asked for, a copy of its luma plane. LoggingRender stands in for
// the OpenGL renderer where there is no display; the window players, decode channels and play
// library in front of it are the real ones. Drawn runs on the play library's display threads;
// the rest on the test's thread.
#include "media/VideoRender.h"

#include <QSize>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class PictureLog
{
public:
    static PictureLog &Get();

    void Drawn(QWidget *window, const uchar *y, int width, int height);
    // Keep a copy of each window's last luma plane (off by default: it costs a copy a picture).
    void SetKeepLuma(bool keep) { m_keepLuma = keep; }

    int Pictures(QWidget *window);
    QSize Size(QWidget *window);
    // The luma at a quarter of the width and height of the last picture; -1 before any.
    int SampleLuma(QWidget *window);
    std::vector<uint8_t> Luma(QWidget *window, QSize *size);
    void Forget(QWidget *window);
    void Clear();
    // Runs the calling (GUI) thread's events, where the window players are made, until the
    // window drew at least n pictures.
    bool WaitPictures(QWidget *window, int n, int ms = 20000);

private:
    struct Entry
    {
        int pictures = 0;
        QSize size;
        int sample = -1;
        std::vector<uint8_t> luma;
    };
    std::mutex m_mutex;
    std::map<QWidget *, Entry> m_entries;
    std::atomic<bool> m_keepLuma{false};
};

class LoggingRender : public VideoRender
{
public:
    int Init(int, QWidget *target, int width, int height, bool) override;
    int Release() override { return 0; }
    int DrawFrame(const uchar *y, const uchar *, const uchar *, int width, int height,
                  const int *) override;
    int UpdateWndRect() override { return 0; }
    void GetWndSize(int *w, int *h) override;

private:
    QWidget *m_window = nullptr;
    QSize m_size;
};

// Every window player made from now on draws through a LoggingRender.
void InstallLoggingRenderer();
