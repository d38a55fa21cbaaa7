#pragma once
// The user's storage plan, read by the outside backup program: backup.xml (the channels to
// record and the packing settings) and backupPeriod.xml (the time sections of each weekday).
// The layout of both files is an interface to that program and is kept exactly. Lists own
// their records.
//
// Threads: GUI thread (the storage plan page and the backup link); not locked.
#include <cstdint>
#include <list>
#include <string>

class CXmlBackupChannel
{
public:
    CXmlBackupChannel(int32_t devId, int32_t channelNo, const char *name, int32_t channelType);
    virtual ~CXmlBackupChannel() = default;

    int32_t channeltype = 0; // 2 "Channel" entries, 3 "Port" entries
    int32_t DevID = 0;
    int32_t ChannelNo = 0;
    char Name[36];
};

class CXmlBackupDisk
{
public:
    explicit CXmlBackupDisk(int32_t id) : Diskid(id) {}
    virtual ~CXmlBackupDisk() = default;

    int32_t Diskid = 0;
};

class CXmlBackUpManager
{
public:
    CXmlBackUpManager();
    virtual ~CXmlBackUpManager();
    CXmlBackUpManager(const CXmlBackUpManager &) = delete;
    CXmlBackUpManager &operator=(const CXmlBackUpManager &) = delete;

    // 0; -101 null path; -102 cannot be loaded; -201 no BackupManager; -202 a Channel without Name.
    int LoadFile(const char *path);
    // Writes to the path of the last load: 0; -101 none; -102 cannot be written.
    int SaveFile();

    CXmlBackupChannel *AddChannel(int32_t devId, int32_t channelNo, const char *name,
                                  int32_t channelType);
    bool HasChannel(int32_t devId, int32_t channelNo) const;
    void ClearChannels();
    CXmlBackupChannel *GetFirstChannel();
    CXmlBackupChannel *GetNextChannel();
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }

    CXmlBackupDisk *AddDisk(int32_t diskId);
    bool HasDisk(int32_t diskId) const;
    void RemoveDisk(int32_t diskId);
    void ClearDisks();
    CXmlBackupDisk *GetFirstDisk();
    CXmlBackupDisk *GetNextDisk();
    int DiskCount() const { return static_cast<int>(m_disks.size()); }

    int32_t GetPacketTime() const { return m_packetTime; }
    void SetPacketTime(int32_t value) { m_packetTime = value; }
    bool GetCover() const { return m_cover; }
    void SetCover(bool value) { m_cover = value; }
    int32_t GetLinkpackettime() const { return m_linkPacketTime; }
    void SetLinkpackettime(int32_t value) { m_linkPacketTime = value; }
    int32_t GetReservetime() const { return m_reserveTime; }
    const char *GetName() const { return m_name; }
    const std::string &GetPath() const { return m_path; }

private:
    std::list<CXmlBackupChannel *> m_channels;
    std::list<CXmlBackupChannel *>::iterator m_channelCursor;
    std::string m_path; // kept whole: a cut path would name another file
    int32_t m_packetTime = 15;
    bool m_cover = false;
    int32_t m_linkPacketTime = 1;
    int32_t m_reserveTime = 5;
    char m_name[256];
    std::list<CXmlBackupDisk *> m_disks;
    std::list<CXmlBackupDisk *>::iterator m_diskCursor;
};

class CXmlBackupPeriod
{
public:
    CXmlBackupPeriod(int32_t index, int32_t status, int32_t start, int32_t end)
        : index(index), Status(status), StartTime(start), EndTime(end)
    {}
    virtual ~CXmlBackupPeriod() = default;

    int32_t index = 0;     // position within its day; not stored in the file
    int32_t Status = 0;    // the storage-plan page writes 2
    int32_t StartTime = 0; // seconds after midnight
    int32_t EndTime = 0;
};

class CXmlBackupWeek
{
public:
    explicit CXmlBackupWeek(int32_t weekNo);
    virtual ~CXmlBackupWeek();
    CXmlBackupWeek(const CXmlBackupWeek &) = delete;
    CXmlBackupWeek &operator=(const CXmlBackupWeek &) = delete;

    CXmlBackupPeriod *AddPeriod(int32_t index, int32_t status, int32_t start, int32_t end);
    CXmlBackupPeriod *FindPeriod(int32_t index) const;
    void ClearPeriods();
    CXmlBackupPeriod *GetFirstPeriod();
    CXmlBackupPeriod *GetNextPeriod();
    int PeriodCount() const { return static_cast<int>(m_periods.size()); }
    const std::list<CXmlBackupPeriod *> &Periods() const { return m_periods; }

    int32_t WeekNo = 0; // 0 Sunday .. 6 Saturday

private:
    std::list<CXmlBackupPeriod *> m_periods;
    std::list<CXmlBackupPeriod *>::iterator m_cursor;
};

class CXmlBackupPeriodTimeManager
{
public:
    CXmlBackupPeriodTimeManager() = default;
    virtual ~CXmlBackupPeriodTimeManager();
    CXmlBackupPeriodTimeManager(const CXmlBackupPeriodTimeManager &) = delete;
    CXmlBackupPeriodTimeManager &operator=(const CXmlBackupPeriodTimeManager &) = delete;

    // 0; -101 null path; -102 cannot be loaded; -201 no BackupManager.
    int LoadFile(const char *path);
    int SaveFile();

    CXmlBackupWeek *AddWeek(int32_t weekNo);
    CXmlBackupWeek *FindWeek(int32_t weekNo) const;
    void ClearWeeks();
    int WeekCount() const { return static_cast<int>(m_weeks.size()); }
    const std::list<CXmlBackupWeek *> &Weeks() const { return m_weeks; }
    const std::string &GetPath() const { return m_path; }

private:
    std::string m_path;
    std::list<CXmlBackupWeek *> m_weeks;
};
