#pragma once
// A thread that runs one plain function once with a user pointer. Background loops live inside
// the function: they test an owner flag, work, and call CMyThread::Sleep between rounds.
//
// Lifecycle: construct, SetThreadFunction, start(). The thread finishes when the function
// returns and may be started again (it runs the same function again). The owner stops its loop
// through its own flag; the destructor asks the thread to leave and waits for it to finish, so
// a thread must not be destroyed while its function still loops.
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

class CMyThread : public QThread
{
    Q_OBJECT
public:
    typedef int (*ThreadFunction)(void *user);

    explicit CMyThread(QObject *parent = nullptr);
    ~CMyThread() override;

    // Stores the function and its user pointer; call before start().
    void SetThreadFunction(ThreadFunction function, void *user);

    // QThread::wait, after which the thread's last steps are also seen as done by the thread
    // sanitizer (Qt's own wait orders them through a lock the checker cannot see).
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long time) { return wait(QDeadlineTimer(time)); }

    // Sleeps the calling thread.
    static void Sleep(int milliseconds);

protected:
    void run() override;

private:
    QMutex m_lock;
    ThreadFunction m_function = nullptr;
    void *m_user = nullptr;
};
