#pragma once
// One video window registered with a decode channel: the window widget (the key of the
// channel's registry and of the window players' registry) and a reference count.
//
// The channel's registry holds one reference; every signal queued to the window players holds
// another (a RenderTargetRef inside the queued event) until its slot has run, or until the event
// is thrown away undelivered (the player destroyed, the program ending). Counts change on the
// play library's threads and in the GUI thread's slots at the same time, so the count is atomic.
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

// A counted reference to a target, copied with the queued signals of the window players: the
// queued event owns a copy, so a reference is given back even when the event is never delivered.
// The copy is made on the sending thread and read in the slot on the GUI thread; the pointer is
// published with release and read with acquire, so that hand-over is ordered in the program
// itself and not only inside Qt's event queue, which thread checkers cannot see into.
class RenderTargetRef
{
public:
    RenderTargetRef() = default;
    explicit RenderTargetRef(RenderTarget *target)
    {
        if (target)
            target->AddRef();
        m_target.store(target, std::memory_order_release);
    }
    RenderTargetRef(const RenderTargetRef &other) : RenderTargetRef(other.get()) {}
    RenderTargetRef &operator=(const RenderTargetRef &other)
    {
        RenderTargetRef copy(other);
        RenderTarget *mine = get();
        m_target.store(copy.get(), std::memory_order_release);
        copy.m_target.store(mine, std::memory_order_release);
        return *this;
    }
    ~RenderTargetRef()
    {
        if (RenderTarget *target = get())
            target->Release();
    }

    RenderTarget *get() const { return m_target.load(std::memory_order_acquire); }

private:
    std::atomic<RenderTarget *> m_target{nullptr};
};
