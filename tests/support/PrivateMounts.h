#pragma once
// Tests that need a file system of their own (a tmpfs with little room, none for one more file,
// or mounted read-only) run again in a copy of the test program inside a user and mount
// namespace of its own (`unshare -rm`), where the copy may mount what nobody else sees. Where
// the system offers no such namespace (or no tmpfs in it), the test is skipped.
//
//   void TestX::readOnlyFolder()
//   {
//       RERUN_IN_PRIVATE_MOUNTS();        // returns here, unless this is the copy
//       PrivateTmpfs disk(folder, "size=64k", MS_RDONLY);
//       QVERIFY2(disk.isValid(), qPrintable(disk.Error()));
//       ...
//   }
//
// A data-driven test runs each of its rows in a copy of its own. The test's thread only.
#include <QByteArray>
#include <QString>
#include <QTest>

// Whether this process is the copy that runs in a namespace of its own.
bool InPrivateMounts();

enum class PrivateMountsRun { Passed, Failed, Unavailable };
// Runs the test ("function", or "function:row") of this program again in a namespace of its
// own, its output going to ours.
PrivateMountsRun RunInPrivateMounts(const QString &test);
// The test function now running, with its data row when it has one ("function:row").
QString CurrentTestName();

// A tmpfs mounted at folder (made when missing) with the mount options and flags (MS_RDONLY,
// ...), in the copy's namespace; taken away when this goes, whatever the end of the test.
class PrivateTmpfs
{
public:
    PrivateTmpfs(const QString &folder, const QByteArray &options, unsigned long flags = 0);
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs &) = delete;
    PrivateTmpfs &operator=(const PrivateTmpfs &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }

private:
    QByteArray m_path;
    QString m_error;
};

// In a test function: unless this is the copy in a namespace of its own, runs the test (its
// row) there and returns; skips where no such namespace can be made.
#define RERUN_IN_PRIVATE_MOUNTS()                                                                  \
    do {                                                                                           \
        if (!InPrivateMounts()) {                                                                  \
            switch (RunInPrivateMounts(CurrentTestName())) {                                       \
            case PrivateMountsRun::Unavailable:                                                    \
                QSKIP("no mount namespace with a tmpfs of its own can be made here");              \
            case PrivateMountsRun::Failed:                                                         \
                QFAIL("the test failed in its mount namespace (its output above)");                \
            case PrivateMountsRun::Passed:                                                         \
                return;                                                                            \
            }                                                                                      \
        }                                                                                          \
    } while (false)
