#pragma once
// Monitor tasks for page tests: makes the data store's monitor scheme a file of the test's
// folder holding the given tasks, so that pages read them and their saves land in that file.
//
//   TestDeviceStore store; store.Open();
//   const long cam = store.AddOnline("Cam", 3, 7);
//   MonitorSchemeSeed seed(store.Dir());
//   seed.AddTask("Hall", 1, {{{cam, 0, 5}, {cam, 1, 20}}});   // window 1: two channels
//   QVERIFY(seed.Save());
//   seed.FileText();                                           // what is on disk now
//
// The test's thread only; the data store must exist (TestDeviceStore).
#include <QList>
#include <QString>

class MonitorSchemeSeed
{
public:
    struct Channel
    {
        long device;
        int channel;    // from 0
        int stay;       // seconds
        int stream = 1; // 1 main, 2 sub
    };

    // Loads an empty scheme from <folder>/MonitorScheme.xml into the data store.
    explicit MonitorSchemeSeed(const QString &folder);

    // Appends a stored task; windows[i] are the channels of window i (missing ones empty).
    // Returns the task's id.
    int AddTask(const char *name, int windowCount, const QList<QList<Channel>> &windows = {});
    // Writes the scheme to its file; false when that fails.
    bool Save();

    QString Path() const { return m_path; }
    QByteArray FileText() const;
    // Names of the stored tasks in the data store's scheme, in order.
    static QStringList TaskNames();

private:
    QString m_path;
};
