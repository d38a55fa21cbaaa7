#pragma once
// The user's storage plan as the backup program carries it out: the channels and packing
// settings of backup.xml and the weekly time sections of backupPeriod.xml, read through the
// data store's readers of both files, and the file length of timed recordings that the user
// chose on the System page (the user's Config.ini). Answers which section holds a moment of local time and
// words what a section's start and end do. Main thread only.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One camera of the plan: a channel of a device of the user's device list.
struct ORBEK_CAMERA
{
    int devId = 0;
    int channelNo = 0;   // 0-based
    int channelType = 0; // 2 a video channel ("Channel<n>"), 3 a port ("Port<n>")
    QString name;
};

// One time section of a weekday, in seconds after midnight, end not included.
struct ORBEK_SECTION
{
    int weekNo = 0; // 0 Sunday .. 6 Saturday
    int start = 0;
    int end = 0;
    int status = 0;

    bool operator==(const ORBEK_SECTION &o) const
    {
        return weekNo == o.weekNo && start == o.start && end == o.end && status == o.status;
    }
    bool operator!=(const ORBEK_SECTION &o) const { return !(*this == o); }
};

class COrbekSchedule
{
public:
    // Replaces the plan by the two files of the user's folder (a missing or broken file leaves
    // that half empty). Returns the lines that tell what was read.
    QStringList Load(const QString &userFolder);

    // Index into Sections() of the first section holding the moment; -1 when none does.
    int SectionAt(const QDateTime &local) const;
    const QList<ORBEK_SECTION> &Sections() const { return m_sections; }
    int ChannelCount() const { return m_channels.size(); }
    const QList<ORBEK_CAMERA> &Cameras() const { return m_cameras; }
    // The plan's own minutes per file (backup.xml; its editor keeps the box hidden).
    int PacketTime() const { return m_nPacketTime; }
    // Minutes per recorded file: the System page's timed-record file length, as that page
    // shows it (the plan's packet time is not used).
    int FileMinutes() const { return m_nFileMinutes; }
    // The oldest time recordings may be overwritten when the disk is full: the plan's own flag
    // (backup.xml) and the System page's timed-recording flag (the user's Config.ini) are both
    // on.
    bool Cover() const { return m_bPlanCover && m_bTimeCover; }

    // "Monday 08:00:00-17:30:00".
    static QString SectionText(const ORBEK_SECTION &section);
    // What the section's start and end do with the plan's channels and settings.
    QString StartText(const ORBEK_SECTION &section) const;
    QString EndText(const ORBEK_SECTION &section) const;

private:
    QString ChannelList() const;
    // "overwrite on", or "overwrite off" and which flag is off when only one is.
    QString CoverText() const;

    QStringList m_channels; // "device 3 Channel1"
    QList<ORBEK_CAMERA> m_cameras;
    QList<int> m_disks;
    int m_nPacketTime = 0;
    int m_nFileMinutes = 15;
    int m_nLinkPacketTime = 0;
    int m_nReserveTime = 0;
    bool m_bPlanCover = false;
    bool m_bTimeCover = false;
    QList<ORBEK_SECTION> m_sections;
};
