/*
 * Passes a URL either to the installed hook or to a child process, and reports the outcome through
 * the receiver's event loop. Both routes end in one shared OpenResult, which the process's signal
 * handlers keep alive between them. The hook is a global without a lock, so it relies on the
 * GUI-thread rule.
 */
#include "app/OpenUrlHook.h"

#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <memory>

namespace {

OpenUrlHookFn g_openUrlHook;

// The desktop's opener, found on the program search path.
const char kOpener[] = "xdg-open";

// Says once how the open went.
class OpenResult
{
public:
    OpenResult(QObject *receiver, std::function<void(bool)> done)
        : m_receiver(receiver), m_done(std::move(done))
    {}
    void Say(bool opened)
    {
        if (m_said)
            return;
        m_said = true;
        // The guarded pointer turns null when the receiver is destroyed, so a late result is
        // dropped; a null receiver means no report at all.
        if (!m_done || !m_receiver)
            return;
        // The queued call carries its own copy of the callback, because this object may be gone
        // before the event loop gets to it.
        auto done = m_done;
        QMetaObject::invokeMethod(
            m_receiver.data(), [done, opened] { done(opened); }, Qt::QueuedConnection);
    }

private:
    QPointer<QObject> m_receiver;
    std::function<void(bool)> m_done;
    bool m_said = false;
};

} // namespace

void SetOpenUrlHook(OpenUrlHookFn hook)
{
    g_openUrlHook = std::move(hook);
}

void OpenUrl(const QUrl &url, QObject *receiver, std::function<void(bool opened)> done)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto result = std::make_shared<OpenResult>(receiver, std::move(done));
    if (g_openUrlHook) {
        // The hook answers at once, yet Say queues the report, so done does not run inside OpenUrl
        // on this route either.
        result->Say(g_openUrlHook(url));
        return;
    }
    // The process lives with the application: a viewer the opener started outlives it anyway.
    auto *opener = new QProcess(QCoreApplication::instance());
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // Both handlers are connected before start, so an early failure is not missed.
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, result, target](QProcess::ProcessError error) {
                         // A process that never started does not emit finished, so this handler
                         // must report and free the object itself.
                         if (error != QProcess::FailedToStart)
                             return; // a crash ends in finished as well
                         qCWarning(lcGui) << "the desktop's opener could not be started for"
                                          << target << ":" << opener->errorString();
                         result->Say(false);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, result, target](int code, QProcess::ExitStatus status) {
                         // The exit code means something only after a normal exit, hence the test
                         // of both.
                         const bool opened = status == QProcess::NormalExit && code == 0;
                         if (!opened)
                             qCWarning(lcGui) << "the desktop's opener failed for" << target
                                              << "exit code" << code << "status" << status;
                         result->Say(opened);
                         opener->deleteLater();
                     });
    // What the opener says goes where the client's own output goes; it reads nothing.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    // The target is one list element and no shell is involved, so spaces in it need no quoting.
    opener->start(QString::fromLatin1(kOpener), QStringList{target});
    opener->closeWriteChannel();
}
