/*
 * Fills the monitor scheme of the process-wide data store. The constructor writes an empty file
 * and loads it, AddTask builds tasks in the loaded scheme, and Save has the scheme write itself
 * out for FileText to read. The object keeps only the path.
 */
#include "MonitorSchemeSeed.h"

#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

#include <QFile>

MonitorSchemeSeed::MonitorSchemeSeed(const QString &folder)
    : m_path(folder + QStringLiteral("/MonitorScheme.xml"))
{
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorScheme><Tasks "
                   "idCreator=\"0\"/></MonitorScheme>\n");
    // Closing flushes the text to disk, so LoadFile reads the complete file.
    file.close();
    CDataCenter::GetInstance()->GetMonitorScheme()->LoadFile(m_path.toUtf8().constData());
}

int MonitorSchemeSeed::AddTask(const char *name, int windowCount,
                               const QList<QList<Channel>> &windows)
{
    XMLTask *task = CDataCenter::GetInstance()->GetMonitorScheme()->CreateTask(name, windowCount);
    if (!task)
        return -1;
    task->SetWindowCount(windowCount);
    for (int i = 0; i < windows.size(); ++i) {
        XMLWindow *window = task->GetWindow(i);
        for (const Channel &c : windows.at(i)) {
            // Stream and stay swap places against the order in Channel: {cam, 1, 20} becomes
            // channel 1, stream 1 (the default), stay 20. Channels of a window the task does not
            // have are skipped.
            if (window)
                window->AddChannel(int32_t(c.device), c.channel, c.stream, c.stay, 0);
        }
    }
    return task->GetID();
}

bool MonitorSchemeSeed::Save()
{
    return CDataCenter::GetInstance()->GetMonitorScheme()->SaveFile() == 0;
}

QByteArray MonitorSchemeSeed::FileText() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList MonitorSchemeSeed::TaskNames()
{
    QStringList names;
    XMLMonitorScheme *scheme = CDataCenter::GetInstance()->GetMonitorScheme();
    for (XMLTask *task = scheme->GetFirstTask(); task; task = scheme->GetNextTask())
        names.append(QString::fromUtf8(task->GetName()));
    return names;
}
