#pragma once
// One user's data.xml: the group tree, the devices and the next free id, kept as an XML
// document in memory. Changes are written back by the instance's own saving thread (run);
// a device update is saved at once on the caller's thread.
//
// Every access to the document, the saving thread's included, holds the instance's mutex, so
// the store's threads and the saver never see a half-changed document. Saves go to a temporary
// file in the same folder that is renamed over data.xml (owner-only, 0600): a failed write
// leaves the previous file as it was.
#include "store/DeviceRecords.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

class XMLDeviceInfo : public QThread
{
public:
    // Results shared by the XML stores.
    enum {
        XML_OK = 0,
        XML_NULL_PATH = -101,
        XML_FILE_ERROR = -102,
        XML_NO_TOP_ELEMENT = -201,
        XML_NO_ATTRIBUTE = -202,
        XML_NO_NUMBER = -401,
        XML_NO_TEXT = -402,
    };

    XMLDeviceInfo();
    ~XMLDeviceInfo() override;

    // Full device records (the administrator's file) or device ids only (other users).
    void SetFullRecords(bool full);
    bool FullRecords() const { return m_bFullRecords; }

    // Loads data.xml (UTF-8 path). 0; -101 for a null path; -102 when the file is missing,
    // empty or not well-formed (the document is then empty and later additions build on it).
    int LoadFile(const char *path);
    // Writes the document to the remembered path. 0; -101 without path or document; -102 when
    // the file cannot be written (the previous file stays).
    int SaveFile();
    // Asks the saving thread to write at its next pass.
    void SaveSoon();
    // Makes a change through `change` and writes the file at once, all under the instance's
    // mutex, so that a change the caller reports as done is on disk. `change` returns false when
    // it changed nothing: then nothing is written and the result is NOT_CHANGED. When the file
    // cannot be written, the document, the next id and the flags go back to what they were
    // before the change and the save's result (-102) is returned; the file keeps its bytes. An
    // instance that was never given a file keeps the change in memory: 0.
    enum { NOT_CHANGED = 1 };
    int ChangeAndSave(const std::function<bool()> &change);
    // One pass of the saving loop: non-zero when the loop should sleep before the next pass.
    int SaveIfChanged();
    // Ends the saving thread and waits for it; 0.
    int Stop();

    // Reads GlobalID's ID into the next id: 0, -1 without GlobalID, -401 without its ID.
    int GetGlobalId(int *nextId);
    int NextId() const;
    // The highest id a group or a device of the document holds (0 when none).
    int HighestId() const;
    // Raises the next id to `floor` when it is lower, so that no id in use is given again.
    void RaiseNextId(int floor);
    bool IsChanged() const { return m_bChanged; }
    bool IsSaveSoon() const { return m_bSaveSoon; }

    // Groups.
    TiXmlElement *AddOrg(ORG_INFO *org);
    // Gives a document without any group the root group of a new installation's file (id 0, its
    // own parent); the new element, or null when the document has a group already.
    TiXmlElement *AddRootOrg(const char *name);
    TiXmlElement *UpdateOrg(const ORG_INFO &org);
    int RemoveOrg(int orgId, bool whole);
    int CollectSubOrgs(int orgId, std::vector<ORG_INFO> *out, bool recursive);
    int GetFirstOrg(ORG_INFO *org);
    int GetNextOrg(ORG_INFO *org);

    // Devices.
    TiXmlElement *AddDevice(DEVICE_INFO *device);
    TiXmlElement *UpdateDevice(long deviceId, const DEVICE_INFO &device);
    int RemoveDevice(long deviceId);
    void RemoveDevicesOfOrg(int orgId);
    int GetFirstDevice(DEVICE_INFO *device);
    int GetNextDevice(DEVICE_INFO *device);
    bool HasDeviceAddress(const char *address, int port);
    bool HasDeviceMac(const char *mac);
    bool HasDeviceName(const char *name);
    TiXmlElement *FindDeviceNode(long deviceId);
    TiXmlElement *FindDeviceNodeByAddress(const char *address);

    // Element helpers. The returned elements belong to the document; they stay valid only
    // until the next change of the document.
    static TiXmlElement *FindOrgNode(TiXmlElement *parent, int orgId);
    TiXmlElement *SetGlobalId(int nextId);
    int ReadDevice(TiXmlElement *element, DEVICE_INFO *device) const;
    int WriteDevice(TiXmlElement *element, const DEVICE_INFO &device) const;
    static int ReadOrg(TiXmlElement *element, ORG_INFO *org);
    static int WriteOrg(TiXmlElement *element, const ORG_INFO &org);

    // Empties the document (declaration included) and the device cursor; nothing is saved.
    void Clear();

    // The remembered path (UTF-8).
    std::string Path() const;

protected:
    void run() override;

private:
    TiXmlDocument *EnsureDocument(bool *created);
    TiXmlElement *TopElement(const char *name) const;
    TiXmlElement *FindDeviceNodeLocked(long deviceId);
    void CollectSubOrgsLocked(TiXmlElement *element, std::vector<ORG_INFO> *out, bool recursive);
    void RemoveDevicesOfOrgLocked(int orgId);
    TiXmlElement *SetGlobalIdLocked(int nextId);
    int SaveFileLocked();
    template <typename Pred> bool AnyDevice(Pred pred);

    std::string m_path;
    int m_nNextId = 1;
    TiXmlDocument *m_pDoc = nullptr;
    TiXmlElement *m_pDeviceCursor = nullptr;
    TiXmlElement *m_pOrgCursor = nullptr;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bChanged{false};
    std::atomic<bool> m_bSaveSoon{false};
    std::atomic<bool> m_bFullRecords{false};
    bool m_bOwnsDoc = false;
    // The saving thread's last result, so that a failing save is logged once, not every pass.
    int m_nLastLoggedSave = XML_OK;
    // Recursive: the public operations call each other while holding it.
    mutable std::recursive_mutex m_mutex;
    // Lets Stop end the saver's one-second sleep at once.
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};
