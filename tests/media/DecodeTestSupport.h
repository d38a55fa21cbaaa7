// Shared pieces of the decode channel tests: window players that record what the channels
// ask of them, and an SDK folder with fake and real play libraries.
#pragma once

#include "media/DecodeChannel.h"
#include "FakePlayApi.h"
#include "FakeSdkTree.h"
#include "media/PlaySdk.h"
#include "device/SdkManager.h"
#include "TestStream.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

// Records every call by window (never keeps a RenderTarget pointer: the channel may free it).
class RecordingPlayers : public IWindowPlayers
{
public:
    struct Window
    {
        int frames = 0;
        int badFrames = 0; // frames whose size or content was wrong
        int width = 0, height = 0;
        int lastSize = 0;
        int heldFrames = 0; // of frames, those kept by reference
        HeldPicture lastHeld;
    };

    int AddWindow(RenderTarget *t) override { return Log("add", t); }
    int PlayWindow(RenderTarget *t) override { return Log("play", t); }
    int RemoveWindow(RenderTarget *t) override { return Log("remove", t); }
    int PauseWindow(RenderTarget *t, bool enabled) override
    {
        return Log(enabled ? "pause" : "pause-off", t);
    }
    int StopWindow(RenderTarget *t) override { return Log("stop", t); }
    int SetFrameSize(RenderTarget *t, int width, int height) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Window &w = m_windows[t->GetWindow()];
        w.width = width;
        w.height = height;
        return 0;
    }
    int InputFrame(RenderTarget *t, const char *data, int size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Window &w = m_windows[t->GetWindow()];
        ++w.frames;
        w.lastSize = size;
        if (probePictures && (size != w.width * w.height * 3 / 2 ||
                              teststream::ProbeDeviation(reinterpret_cast<const uint8_t *>(data),
                                                         w.width, w.height) > 6))
            ++w.badFrames;
        m_cond.notify_all();
        return 0;
    }
    int InputHeldFrame(RenderTarget *t, const HeldPicture &picture, int size) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Window &w = m_windows[t->GetWindow()];
            ++w.heldFrames;
            w.lastHeld = picture;
        }
        return InputFrame(t, picture.get(), size);
    }
    void SetZoomRegion(RenderTarget *t, QPoint, QPoint) override { Log("zoom", t); }
    void SetDisplayRange(RenderTarget *t, QPoint, QPoint, bool) override { Log("range", t); }

    Window window(QWidget *w)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_windows[w];
    }
    // Calls in order as "op:<window index>" with windows numbered by first appearance.
    QStringList calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
        m_windows.clear();
    }
    bool waitFrames(QWidget *w, int n, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms),
                               [&] { return m_windows[w].frames >= n; });
    }
    // Names windows for the call log.
    void name(QWidget *w, const QString &name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names[w] = name;
    }

    bool probePictures = false;

private:
    int Log(const char *op, RenderTarget *t)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls << QStringLiteral("%1:%2").arg(QLatin1String(op),
                                               m_names.value(t->GetWindow(), QStringLiteral("?")));
        return 0;
    }

    // Standard locks: the thread checker sees them (Qt's own are not instrumented here).
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<QWidget *, Window> m_windows;
    QStringList m_calls;
    QMap<QWidget *, QString> m_names;
};

// Lays out an SDK folder, points the program directory at it and loads the libraries through
// the process-wide CSdkManager (one layout per test program).
inline bool LoadSdkTree(FakeSdkTree &tree, const QByteArray &sdkInfo,
                        const QMap<QString, QString> &libraries)
{
    for (auto it = libraries.begin(); it != libraries.end(); ++it)
        if (!tree.addLibrary(it.key(), it.value()))
            return false;
    if (!tree.writeSdkInfo(sdkInfo))
        return false;
    qputenv("CORVANE_PROGRAM_DIR", tree.programDir().toLocal8Bit());
    CSdkManager::GetInstance()->LoadLibraries();
    return true;
}

inline QString RealPlayLibrary()
{
    return QString::fromLocal8Bit(qgetenv("CORVANE_DIST_DIR")) +
           QStringLiteral("/bin/SDK/libPlayApi.so");
}

inline FakePlayApiControl FakeOf(int playFac)
{
    CPlaySdk *sdk = CSdkManager::GetInstance()->GetPlaySdk(playFac);
    return FakePlayApiControl(sdk ? sdk->GetModule() : nullptr);
}
