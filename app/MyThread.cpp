#include "app/MyThread.h"

#include <QMutexLocker>

CMyThread::CMyThread(QObject *parent) : QThread(parent)
{}

CMyThread::~CMyThread()
{
    {
        QMutexLocker lock(&m_lock);
        m_function = nullptr;
        m_user = nullptr;
    }
    exit(0);
    // Destroying a QThread that has not finished aborts the process; a function that has just
    // returned may still be on its way out, so wait for that (the owner has stopped the loop).
    if (QThread::currentThread() != this)
        wait();
}

void CMyThread::SetThreadFunction(ThreadFunction function, void *user)
{
    QMutexLocker lock(&m_lock);
    m_function = function;
    m_user = user;
}

void CMyThread::Sleep(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void CMyThread::run()
{
    ThreadFunction function;
    void *user;
    {
        QMutexLocker lock(&m_lock);
        function = m_function;
        user = m_user;
    }
    if (function)
        function(user);
    // The function's last writes are published through our lock; wait() takes it once Qt's
    // wait has returned.
    QMutexLocker lock(&m_lock);
}

bool CMyThread::wait(QDeadlineTimer deadline)
{
    if (!QThread::wait(deadline))
        return false;
    QMutexLocker lock(&m_lock);
    return true;
}
