/*
 * Reads and writes the two XML files of a storage plan: one with the packing settings, disks and
 * channels, one with the time sections of each weekday. LoadFile empties the lists, remembers the
 * path and refills the lists through the same Add methods that callers use. SaveFile builds a new
 * document from memory and writes it to the remembered path, so a LoadFile call has to come first,
 * even one that fails. The walks over channels, disks and periods keep one cursor per list, so two
 * walks over the same list disturb each other.
 */
#include "store/XMLBackupPlan.h"

#include "store/StoreLists.h"
#include "store/StoreXmlIo.h"

#include <tinyxml.h>

#include <cstring>

using namespace storexml;

CXmlBackupChannel::CXmlBackupChannel(int32_t devId, int32_t channelNo, const char *name,
                                     int32_t channelType)
    : channeltype(channelType), DevID(devId), ChannelNo(channelNo)
{
    StoreSetText(Name, name);
}

// ---------------------------------------------------------------------------------------------
// backup.xml

CXmlBackUpManager::CXmlBackUpManager()
    : m_channelCursor(m_channels.end()), m_diskCursor(m_disks.end())
{
    // A load without a Name attribute leaves m_name as it is, and SaveFile reads it as a C string,
    // so it has to be terminated from the start.
    std::memset(m_name, 0, sizeof(m_name));
}

CXmlBackUpManager::~CXmlBackUpManager()
{
    ClearChannels();
    ClearDisks();
}

// Duplicates are not refused here; ask HasChannel first where a channel may be listed only once.
CXmlBackupChannel *CXmlBackUpManager::AddChannel(int32_t devId, int32_t channelNo, const char *name,
                                                 int32_t channelType)
{
    return StoreAppend(m_channels, new CXmlBackupChannel(devId, channelNo, name, channelType));
}

// Device and channel number count together, name and type do not: channel 1 of device 5 and
// channel 1 of device 6 are two channels.
bool CXmlBackUpManager::HasChannel(int32_t devId, int32_t channelNo) const
{
    return StoreFindIf(m_channels, [&](const CXmlBackupChannel &c) {
               return c.DevID == devId && c.ChannelNo == channelNo;
           }) != nullptr;
}

void CXmlBackUpManager::ClearChannels()
{
    StoreDeleteAll(m_channels);
    // The deletion voids the old iterator, so the cursor is set anew. Record pointers handed out
    // earlier are void too.
    m_channelCursor = m_channels.end();
}

CXmlBackupChannel *CXmlBackUpManager::GetFirstChannel()
{
    return StoreListFirst(m_channels, m_channelCursor);
}

CXmlBackupChannel *CXmlBackUpManager::GetNextChannel()
{
    return StoreListNext(m_channels, m_channelCursor);
}

CXmlBackupDisk *CXmlBackUpManager::AddDisk(int32_t diskId)
{
    return StoreAppend(m_disks, new CXmlBackupDisk(diskId));
}

bool CXmlBackUpManager::HasDisk(int32_t diskId) const
{
    return StoreFindIf(m_disks, [&](const CXmlBackupDisk &d) { return d.Diskid == diskId; }) !=
           nullptr;
}

// Removes the first disk with this number and stops; an unknown number changes nothing.
void CXmlBackUpManager::RemoveDisk(int32_t diskId)
{
    for (auto it = m_disks.begin(); it != m_disks.end(); ++it) {
        if ((*it)->Diskid == diskId) {
            // Erasing from a std::list voids only the iterator of the erased element. A cursor on
            // this disk is therefore parked at the end first, while a cursor on another disk stays
            // usable.
            if (it == m_diskCursor)
                m_diskCursor = m_disks.end();
            delete *it;
            m_disks.erase(it);
            return;
        }
    }
}

void CXmlBackUpManager::ClearDisks()
{
    StoreDeleteAll(m_disks);
    m_diskCursor = m_disks.end();
}

CXmlBackupDisk *CXmlBackUpManager::GetFirstDisk()
{
    return StoreListFirst(m_disks, m_diskCursor);
}

CXmlBackupDisk *CXmlBackUpManager::GetNextDisk()
{
    return StoreListNext(m_disks, m_diskCursor);
}

int CXmlBackUpManager::LoadFile(const char *path)
{
    if (!path)
        return kNullPath;
    // The lists are emptied and the path is taken before the file is opened. After a failed load
    // the plan thus has no channels or disks, but SaveFile can still create the file at that path.
    ClearChannels();
    ClearDisks();
    m_path = path;
    TiXmlDocument doc;
    if (!LoadDocument(doc, path))
        return kFileError;

    const TiXmlElement *top = doc.FirstChildElement("BackupManager");
    if (!top)
        return kNoTopElement;

    if (const TiXmlElement *main = top->FirstChildElement("Maininfo")) {
        int32_t cover = 0;
        // Zeroed so that neither an earlier load nor the initial 15, 5 and 1 shows through when an
        // attribute gives no value. Without a Maininfo element all these settings stay as they
        // were.
        m_packetTime = 0;
        m_reserveTime = 0;
        m_linkPacketTime = 0;
        ReadInt(main, "PacketTime", &m_packetTime);
        ReadInt(main, "Cover", &cover);
        ReadInt(main, "Reservetime", &m_reserveTime);
        ReadInt(main, "Linkpackettime", &m_linkPacketTime);
        // Any number but 0 switches it on; SaveFile writes it back as 1.
        m_cover = cover != 0;
        if (const char *name = main->Attribute("Name"))
            StoreSetText(m_name, name);
        for (const TiXmlElement *d = main->FirstChildElement("Disk"); d;
             d = d->NextSiblingElement("Disk")) {
            int32_t id = 0;
            ReadInt(d, "Diskid", &id);
            AddDisk(id);
        }
    }

    if (const TiXmlElement *channels = top->FirstChildElement("ChannelS")) {
        for (const TiXmlElement *c = channels->FirstChildElement("Channel"); c;
             c = c->NextSiblingElement("Channel")) {
            int32_t devId = 0, no = 0, type = 0;
            ReadInt(c, "DevID", &devId);
            ReadInt(c, "ChannelNo", &no);
            ReadInt(c, "channeltype", &type);
            const char *name = c->Attribute("Name");
            // Only Name is required of a channel. The load stops here but keeps what it has read:
            // if the third Channel lacks its Name, the first two stay listed and later ones are
            // not read.
            if (!name)
                return kMissingAttribute;
            AddChannel(devId, no, name, type);
        }
    }
    return kOk;
}

int CXmlBackUpManager::SaveFile()
{
    if (m_path.empty())
        return kNullPath;
    TiXmlDocument doc;
    AddDeclaration(doc);
    TiXmlElement *top = new TiXmlElement("BackupManager");
    TiXmlElement *main = new TiXmlElement("Maininfo");
    main->SetAttribute("Name", m_name);
    WriteInt(main, "PacketTime", m_packetTime);
    WriteInt(main, "Cover", m_cover ? 1 : 0);
    WriteInt(main, "Reservetime", m_reserveTime);
    WriteInt(main, "Linkpackettime", m_linkPacketTime);
    for (const CXmlBackupDisk *d : m_disks) {
        TiXmlElement *e = new TiXmlElement("Disk");
        WriteInt(e, "Diskid", d->Diskid);
        // LinkEndChild hands the element to its parent, which frees it, so nothing built here is
        // deleted by hand.
        main->LinkEndChild(e);
    }
    top->LinkEndChild(main);
    // With no channels the ChannelS element is left out altogether, which LoadFile accepts as an
    // empty list.
    if (!m_channels.empty()) {
        TiXmlElement *channels = new TiXmlElement("ChannelS");
        for (const CXmlBackupChannel *c : m_channels) {
            TiXmlElement *e = new TiXmlElement("Channel");
            WriteInt(e, "DevID", c->DevID);
            WriteInt(e, "ChannelNo", c->ChannelNo);
            e->SetAttribute("Name", c->Name);
            WriteInt(e, "channeltype", c->channeltype);
            channels->LinkEndChild(e);
        }
        top->LinkEndChild(channels);
    }
    doc.LinkEndChild(top);
    return SaveDocument(doc, m_path.c_str(), false) ? kOk : kFileError;
}

// ---------------------------------------------------------------------------------------------
// backupPeriod.xml

CXmlBackupWeek::CXmlBackupWeek(int32_t weekNo) : WeekNo(weekNo), m_cursor(m_periods.end())
{}

CXmlBackupWeek::~CXmlBackupWeek()
{
    ClearPeriods();
}

// Appends without comparing the section with those already there; index, order and overlaps are up
// to the caller.
CXmlBackupPeriod *CXmlBackupWeek::AddPeriod(int32_t index, int32_t status, int32_t start,
                                            int32_t end)
{
    return StoreAppend(m_periods, new CXmlBackupPeriod(index, status, start, end));
}

CXmlBackupPeriod *CXmlBackupWeek::FindPeriod(int32_t index) const
{
    return StoreFindIf(m_periods, [&](const CXmlBackupPeriod &p) { return p.index == index; });
}

void CXmlBackupWeek::ClearPeriods()
{
    StoreDeleteAll(m_periods);
    m_cursor = m_periods.end();
}

CXmlBackupPeriod *CXmlBackupWeek::GetFirstPeriod()
{
    return StoreListFirst(m_periods, m_cursor);
}

CXmlBackupPeriod *CXmlBackupWeek::GetNextPeriod()
{
    return StoreListNext(m_periods, m_cursor);
}

CXmlBackupPeriodTimeManager::~CXmlBackupPeriodTimeManager()
{
    ClearWeeks();
}

CXmlBackupWeek *CXmlBackupPeriodTimeManager::AddWeek(int32_t weekNo)
{
    return StoreAppend(m_weeks, new CXmlBackupWeek(weekNo));
}

CXmlBackupWeek *CXmlBackupPeriodTimeManager::FindWeek(int32_t weekNo) const
{
    return StoreFindIf(m_weeks, [&](const CXmlBackupWeek &w) { return w.WeekNo == weekNo; });
}

// Deleting a week also frees its periods through its destructor, so pointers to weeks and to their
// periods are void after this.
void CXmlBackupPeriodTimeManager::ClearWeeks()
{
    StoreDeleteAll(m_weeks);
}

int CXmlBackupPeriodTimeManager::LoadFile(const char *path)
{
    if (!path)
        return kNullPath;
    ClearWeeks();
    m_path = path;
    TiXmlDocument doc;
    if (!LoadDocument(doc, path))
        return kFileError;

    const TiXmlElement *top = doc.FirstChildElement("BackupManager");
    if (!top)
        return kNoTopElement;
    const TiXmlElement *weeks = top->FirstChildElement("Weeks");
    // A file without Weeks is a valid, empty plan and not an error.
    if (!weeks)
        return kOk;
    for (const TiXmlElement *w = weeks->FirstChildElement("Week"); w;
         w = w->NextSiblingElement("Week")) {
        int32_t weekNo = 0;
        ReadInt(w, "WeekNo", &weekNo);
        CXmlBackupWeek *week = AddWeek(weekNo);
        // The position starts again at 0 for each Week and counts its Period elements in file
        // order, so three of them get 0, 1 and 2. A section with StartTime 28800 and EndTime 64800
        // runs from 08:00 to 18:00.
        int32_t index = 0;
        for (const TiXmlElement *p = w->FirstChildElement("Period"); p;
             p = p->NextSiblingElement("Period")) {
            int32_t status = 0, start = 0, end = 0;
            ReadInt(p, "Status", &status);
            ReadInt(p, "StartTime", &start);
            ReadInt(p, "EndTime", &end);
            week->AddPeriod(index++, status, start, end);
        }
    }
    return kOk;
}

int CXmlBackupPeriodTimeManager::SaveFile()
{
    if (m_path.empty())
        return kNullPath;
    TiXmlDocument doc;
    AddDeclaration(doc);
    TiXmlElement *top = new TiXmlElement("BackupManager");
    if (!m_weeks.empty()) {
        TiXmlElement *weeks = new TiXmlElement("Weeks");
        for (const CXmlBackupWeek *w : m_weeks) {
            TiXmlElement *we = new TiXmlElement("Week");
            WriteInt(we, "WeekNo", w->WeekNo);
            // Periods are written in list order, and that order alone decides the index each one
            // gets at the next load. A week without periods is still written, as an empty Week
            // element.
            for (const CXmlBackupPeriod *p : w->Periods()) {
                TiXmlElement *pe = new TiXmlElement("Period");
                WriteInt(pe, "Status", p->Status);
                WriteInt(pe, "StartTime", p->StartTime);
                WriteInt(pe, "EndTime", p->EndTime);
                we->LinkEndChild(pe);
            }
            weeks->LinkEndChild(we);
        }
        top->LinkEndChild(weeks);
    }
    doc.LinkEndChild(top);
    return SaveDocument(doc, m_path.c_str(), false) ? kOk : kFileError;
}
