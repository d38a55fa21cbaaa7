#pragma once
// The data store of a test: a device file in a temporary folder, the root group, the picture
// and record folders below the temporary folder, and device records. Released (the store's
// singleton too) by Close or the destructor. The test's thread only.
//
//   TestDeviceStore store;
//   QVERIFY(store.Open());
//   const long gate = store.AddOnline("Gate", 3, 7);   // factory 3, login handle 7, online
#include "store/DataCenter.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TestDeviceStore
{
public:
    TestDeviceStore() = default;
    ~TestDeviceStore() { Close(); }
    TestDeviceStore(const TestDeviceStore &) = delete;
    TestDeviceStore &operator=(const TestDeviceStore &) = delete;

    // fullRecords: the device file keeps every field of a record (as the live view needs).
    bool Open(bool fullRecords = false);
    void Close();

    // A device record on 127.0.0.1-style addresses with the default account.
    static DEVICE_INFO Record(int orgId, const char *address, int port, int fac,
                              int loginType = LOGIN_TYPE_IP, const char *mac = "");
    long Add(DEVICE_INFO device);
    // A device named name on 127.0.0.1:port, reached by address; logged out.
    long AddAt(const char *name, int port, int fac);
    // A device that is online already (state 2) with the given login handle and 64 channels.
    long AddOnline(const char *name, int fac, int loginHandle);

    static DEVICE_INFO Copy(long id);
    static int LoginHandle(long id);
    static void SetLoginHandle(long id, int handle);
    static int State(long id);
    // A copy of the store's storage settings, and an edit of them in place.
    static STORAGE_SETTINGS Storage();
    static void EditStorage(const std::function<void(STORAGE_SETTINGS &)> &edit);

    int Root() const { return m_root; }
    CDataCenter *Store() const { return m_store; }
    QString Dir() const { return m_dir ? m_dir->path() : QString(); }
    QString RecordDir() const { return Dir() + QStringLiteral("/records"); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    CDataCenter *m_store = nullptr;
    int m_root = 0;
    int m_nextPort = 0;
};
