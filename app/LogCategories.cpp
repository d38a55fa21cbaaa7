#include "app/LogCategories.h"

#include "app/FileLogger.h"

Q_LOGGING_CATEGORY(lcApp, "corvane.app")
Q_LOGGING_CATEGORY(lcStore, "corvane.store")
Q_LOGGING_CATEGORY(lcDevice, "corvane.device")
Q_LOGGING_CATEGORY(lcLogin, "corvane.device.login")
Q_LOGGING_CATEGORY(lcLive, "corvane.device.live")
Q_LOGGING_CATEGORY(lcMedia, "corvane.media")
Q_LOGGING_CATEGORY(lcGui, "corvane.gui")
Q_LOGGING_CATEGORY(lcTrace, "corvane.trace")
Q_LOGGING_CATEGORY(lcAdapter, "corvane.device.adapter")
Q_LOGGING_CATEGORY(lcPlayLib, "corvane.media.playlib")

namespace {

QtMessageHandler g_previous = nullptr;
bool g_echo = true;
// A record written while the file logger itself logs would take its lock twice. Aligned as a
// pointer: one linker of ours placed a lone one-byte thread-local block outside every mapped
// segment, and the program then failed to load.
alignas(8) thread_local bool t_forwarding = false;

int LevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_FINE;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LOG_SEVERE;
    }
    return LOG_INFO;
}

void Forward(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!t_forwarding) {
        t_forwarding = true;
        const QByteArray text = (context.category && qstrcmp(context.category, "default") != 0)
                                    ? QByteArray(context.category) + ": " + message.toUtf8()
                                    : message.toUtf8();
        CLogRegistry::GetInstance()->Log(LevelOf(type), context.file ? context.file : "",
                                         context.line, text.constData());
        t_forwarding = false;
    }
    if (g_echo && g_previous)
        g_previous(type, context, message);
}

} // namespace

void InstallLogForwarding(LogEcho echo)
{
    g_echo = echo == LogEcho::Terminal;
    // A second call keeps the handler found by the first.
    const QtMessageHandler current = qInstallMessageHandler(&Forward);
    if (current != &Forward)
        g_previous = current;
}

LogEcho LogEchoFromEnvironment()
{
    const QByteArray value = qgetenv("CORVANE_LOG_CONSOLE");
    return (value.isEmpty() || value == "0") ? LogEcho::FileOnly : LogEcho::Terminal;
}
