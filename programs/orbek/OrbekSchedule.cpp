/*
 * Turns the stored backup plan into lists that can be asked for the section of a given moment, and
 * words that plan for the log. Load refills the lists and settings from the two plan files and the
 * system settings; SectionAt and the text methods only read what it left, so their answers are
 * those of the last Load. Load sets the cover flags before it words its summary, because that line
 * goes through CoverText, as StartText does.
 */
#include "OrbekSchedule.h"

#include "store/SystemSettings.h"
#include "store/UserNames.h"
#include "store/XMLBackupPlan.h"

#include <QTime>

namespace {

const int kSecondsPerDay = 24 * 3600;
// The range of the System page's timed-record file length.
const int kMinFileMinutes = 5;
const int kMaxFileMinutes = 60;

QString DayName(int weekNo)
{
    static const char *const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    return weekNo >= 0 && weekNo < 7 ? QString::fromLatin1(names[weekNo])
                                     : QStringLiteral("day %1").arg(weekNo);
}

QString ClockText(int seconds)
{
    // A section may end at midnight, the end of its day.
    if (seconds >= kSecondsPerDay)
        return QStringLiteral("24:00:00");
    // addSecs wraps at midnight, so 86400 would come out here as 00:00:00 and an end would read
    // like a start. 63000 gives 17:30:00.
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

QStringList COrbekSchedule::Load(const QString &userFolder)
{
    // Load runs again when the plan is reread. Without clearing, the new channels and sections
    // would be added to the old ones; the plain numbers further down are simply overwritten.
    m_channels.clear();
    m_cameras.clear();
    m_disks.clear();
    m_sections.clear();
    QStringList lines;

    CXmlBackUpManager plan;
    const QByteArray planPath = (userFolder + QStringLiteral("/backup.xml")).toUtf8();
    const int planResult = plan.LoadFile(planPath.constData());
    if (planResult != 0)
        lines << QStringLiteral("backup.xml: not read in full (%1)").arg(planResult);
    for (CXmlBackupChannel *c = plan.GetFirstChannel(); c; c = plan.GetNextChannel()) {
        ORBEK_CAMERA camera;
        camera.devId = c->DevID;
        camera.channelNo = c->ChannelNo;
        camera.channelType = c->channeltype;
        camera.name = QString::fromUtf8(c->Name);
        m_cameras << camera;
        m_channels << QStringLiteral("device %1 %2").arg(c->DevID).arg(camera.name);
    }
    for (CXmlBackupDisk *d = plan.GetFirstDisk(); d; d = plan.GetNextDisk())
        m_disks << d->Diskid;
    m_nPacketTime = plan.GetPacketTime();
    m_nLinkPacketTime = plan.GetLinkpackettime();
    m_nReserveTime = plan.GetReservetime();
    m_bPlanCover = plan.GetCover();

    // The user sets the file length on the System page (the plan editor never shows its own
    // box), and saving it there restarts this program. The page shows a stored value within its
    // 5 to 60 minutes, a missing one as 5: the files are cut at exactly what it shows.
    SYSTEM_SETTINGS settings;
    LoadSystemSettings(settings, userFolder, GlobalUserDirectory());
    // A stored 0 becomes 5, 15 stays and 90 becomes 60.
    m_nFileMinutes = qBound(kMinFileMinutes, settings.storage.timedPackInterval, kMaxFileMinutes);
    // Saving a change of this flag on the System page restarts this program too.
    m_bTimeCover = settings.storage.overwriteTimed;

    QStringList disks;
    for (int id : m_disks)
        disks << QString::number(id);
    lines << QStringLiteral("plan: %1; packing every %2, %3, alarm recording %4, reserve "
                            "%5, disks: %6")
                 .arg(ChannelList())
                 .arg(m_nFileMinutes)
                 .arg(CoverText())
                 .arg(m_nLinkPacketTime)
                 .arg(m_nReserveTime)
                 .arg(disks.isEmpty() ? QStringLiteral("none") : disks.join(QStringLiteral(", ")));

    CXmlBackupPeriodTimeManager periods;
    const QByteArray periodPath = (userFolder + QStringLiteral("/backupPeriod.xml")).toUtf8();
    const int periodResult = periods.LoadFile(periodPath.constData());
    if (periodResult != 0)
        lines << QStringLiteral("backupPeriod.xml: not read in full (%1)").arg(periodResult);
    QStringList sectionTexts;
    // The weeks are flattened into one list, so every section carries its own weekday. The list
    // keeps the reader's order, which decides in SectionAt when sections overlap.
    for (const CXmlBackupWeek *week : periods.Weeks()) {
        for (const CXmlBackupPeriod *p : week->Periods()) {
            ORBEK_SECTION s;
            s.weekNo = week->WeekNo;
            s.start = p->StartTime;
            s.end = p->EndTime;
            s.status = p->Status;
            // A section outside the week or the day, or one that ends before it starts, can
            // never come.
            if (s.weekNo < 0 || s.weekNo > 6 || s.start < 0 || s.end > kSecondsPerDay ||
                s.end <= s.start) {
                // 28800 to 86400 passes, 28800 to 28800 is refused as empty, and a night section
                // of 79200 to 21600 is refused because its end is the smaller number. The other
                // sections are still loaded.
                lines << QStringLiteral("schedule: ignored the section %1 %2-%3 of day %4")
                             .arg(p->index)
                             .arg(s.start)
                             .arg(s.end)
                             .arg(s.weekNo);
                continue;
            }
            m_sections << s;
            sectionTexts << QStringLiteral("%1 (status %2)").arg(SectionText(s)).arg(s.status);
        }
    }
    lines << QStringLiteral("schedule: %1")
                 .arg(sectionTexts.isEmpty() ? QStringLiteral("no time sections")
                                             : sectionTexts.join(QStringLiteral("; ")));
    return lines;
}

int COrbekSchedule::SectionAt(const QDateTime &local) const
{
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and leaves the other
    // days, which matches weekNo.
    const int weekNo = local.date().dayOfWeek() % 7;
    // Fractions are dropped, so 08:00:00.900 counts as 28800 and already lies in a section that
    // starts there.
    const int second = local.time().msecsSinceStartOfDay() / 1000;
    for (int i = 0; i < m_sections.size(); ++i) {
        const ORBEK_SECTION &s = m_sections.at(i);
        // With sections 28800-43200 and 43200-61200 of one day, second 43200 belongs to the later
        // one alone. An end of 86400 holds up to 86399, the day's last second.
        if (s.weekNo == weekNo && s.start <= second && second < s.end)
            return i;
    }
    return -1;
}

QString COrbekSchedule::SectionText(const ORBEK_SECTION &section)
{
    return QStringLiteral("%1 %2-%3")
        .arg(DayName(section.weekNo), ClockText(section.start), ClockText(section.end));
}

QString COrbekSchedule::StartText(const ORBEK_SECTION &section) const
{
    if (m_channels.isEmpty())
        return QStringLiteral("section %1 begins: no channels to record").arg(SectionText(section));
    return QStringLiteral("section %1 begins: recording %2, a file every %3 minutes, %4")
        .arg(SectionText(section), ChannelList())
        .arg(m_nFileMinutes)
        .arg(CoverText());
}

// Names the channels loaded at the time of the call, so it has to be called before Load replaces
// the plan the section belongs to.
QString COrbekSchedule::EndText(const ORBEK_SECTION &section) const
{
    if (m_channels.isEmpty())
        return QStringLiteral("section %1 ends: nothing was recorded").arg(SectionText(section));
    return QStringLiteral("section %1 ends: recording of %2 stops")
        .arg(SectionText(section), ChannelList());
}

QString COrbekSchedule::CoverText() const
{
    if (m_bPlanCover == m_bTimeCover)
        return m_bPlanCover ? QStringLiteral("overwrite on") : QStringLiteral("overwrite off");
    // The flags differ here, so a plan flag that is on means the System page's flag is the one
    // that is off, and the other way round.
    return m_bPlanCover ? QStringLiteral("overwrite off (off on the System page)")
                        : QStringLiteral("overwrite off (off in the plan)");
}

QString COrbekSchedule::ChannelList() const
{
    if (m_channels.isEmpty())
        return QStringLiteral("no channels");
    return QStringLiteral("%1 channel(s) (%2)")
        .arg(m_channels.size())
        .arg(m_channels.join(QStringLiteral(", ")));
}
