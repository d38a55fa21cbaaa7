#pragma once
// One video window registered with a decode channel: the window widget (the key of the
// channel's registry and of the window players' registry) and a reference count.
//
// The channel's registry holds one reference; every signal queued to the window players holds
// another until its slot has run. Counts change on the play library's threads and in the GUI
// thread's slots at the same time, so the count is atomic.
#include <atomic>

class QWidget;

class RenderTarget
{
public:
    explicit RenderTarget(QWidget *window) : m_pWindow(window) {}
    RenderTarget(const RenderTarget &) = delete;
    RenderTarget &operator=(const RenderTarget &) = delete;

    QWidget *GetWindow() const { return m_pWindow; }
    int GetRefCount() const { return m_nRef.load(); }

    void AddRef() { m_nRef.fetch_add(1); }
    // Drops one reference; the last one deletes the record (do not use it afterwards).
    void Release()
    {
        if (m_nRef.fetch_sub(1) - 1 < 1)
            delete this;
    }

private:
    ~RenderTarget() = default;

    QWidget *m_pWindow;
    std::atomic<int> m_nRef{0};
};
