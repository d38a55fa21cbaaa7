/*
 * Keeps a small ring of notice texts for the ticker to show in turn. Insert() builds or takes the
 * text and puts it at the cursor; Next() hands out the entry there and moves on, so a new notice
 * comes before those already waiting. An entry holds its own text and just the notice's id, which
 * Next() looks up again to decide whether the entry may come round once more.
 */
#include "alarm/NoticeRing.h"

#include "app/Clock.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "store/DataCenter.h"
#include "store/StoreText.h"

#include <QDateTime>

namespace {

QString Translate(const QString &key)
{
    return CInitLanguage::GetInstance()->Translate(key);
}

} // namespace

// Zero or a negative capacity gives the default. The blank first entry counts towards the
// capacity: with 5, four inserts grow the ring and the fifth already reuses an entry.
CNoticeRing::CNoticeRing(int capacity) : m_capacity(capacity > 0 ? capacity : kDefaultCapacity)
{
    // Never empty: insertions go in front of the entry at the cursor.
    m_items.append(new NOTICE_RING_ITEM);
}

CNoticeRing::~CNoticeRing()
{
    qDeleteAll(m_items);
}

void CNoticeRing::Fill(NOTICE_RING_ITEM *item, const NOTICE_INFO *notice, const QString &text)
{
    StoreSetText(item->text, text.toUtf8().constData());
    item->noticeId = notice->id;
    item->live = true;
}

void CNoticeRing::Insert(const NOTICE_INFO *notice, const QString &text)
{
    if (!notice)
        return;
    const QString shown = notice->alarmType != 10 ? FormatNoticeText(notice) : text;
    if (m_items.size() < m_capacity) {
        auto *item = new NOTICE_RING_ITEM;
        Fill(item, notice, shown);
        // The cursor stays put and so points at the new entry: A then B inserted at cursor 0 gives
        // B, A, blank, and B is shown first.
        m_items.insert(m_cursor, item);
        return;
    }
    // Full: a live entry at the cursor is about to be shown, so the new notice takes the place
    // before it (the entry shown longest ago) and becomes the next one.
    if (m_items[m_cursor]->live)
        m_cursor = (m_cursor + m_items.size() - 1) % m_items.size();
    // With five entries and a live one at cursor 0, the cursor has gone to (0 + 5 - 1) % 5 = 4; an
    // entry no longer live is overwritten where it stands.
    Fill(m_items[m_cursor], notice, shown);
}

NOTICE_RING_ITEM *CNoticeRing::Next()
{
    int n = m_items.size();
    NOTICE_RING_ITEM *item = m_items[m_cursor];
    // At most one full round: n reaches 0 only when no entry is live, and the cursor is then back
    // where it began.
    while (n > 0 && !item->live) {
        m_cursor = (m_cursor + 1) % m_items.size();
        item = m_items[m_cursor];
        --n;
    }
    if (n == 0)
        return nullptr;
    const NOTICE_INFO *notice = CGlobalContext::GetInstance()->FindNotice(item->noticeId);
    // An age of 120 seconds still keeps the entry live, 121 ends it. The text stays in place, so
    // this last showing is complete.
    if (!notice || notice->handled ||
        Clock().NowSecsSinceEpoch() - qint64(notice->time) > kFreshSeconds)
        item->live = false;
    m_cursor = (m_cursor + 1) % m_items.size();
    return item;
}

QString CNoticeRing::FormatNoticeText(const NOTICE_INFO *notice)
{
    const QString time =
        QDateTime::fromSecsSinceEpoch(notice->time).toString(QStringLiteral("hh:mm:ss"));
    QString name, alarm, channel;
    CDataCenter *store = CDataCenter::GetInstance();
    if (const CDeviceRef device = store->GetDevice(notice->device)) {
        name = QString::fromUtf8(StoreFieldText(device->DevName).c_str());
        if (name.isEmpty())
            name = QString::fromUtf8(StoreFieldText(device->Adress).c_str());
        // Channels are stored from 0 and shown from 1.
        const QString number = QString::number(notice->channel + 1);
        const QString bracket = QStringLiteral("[%1]");
        const QString numbered = QStringLiteral("_%1%2");
        switch (notice->alarmType) {
        case 0:
            alarm = bracket.arg(Translate(QStringLiteral("Alarm.AlarmSensor")));
            // Both markers are replaced in one pass, so a %2 inside the translated word would stay
            // as it is.
            channel = numbered.arg(Translate(QStringLiteral("Alarm.Alarm Channel")), number);
            break;
        case 1:
            alarm = bracket.arg(Translate(QStringLiteral("Alarm.Motion")));
            channel = numbered.arg(Translate(QStringLiteral("Alarm.ChannelNo")), number);
            break;
        case 2:
            alarm = bracket.arg(Translate(QStringLiteral("Alarm.Shelter")));
            channel = numbered.arg(Translate(QStringLiteral("Alarm.ChannelNo")), number);
            break;
        case 3:
            alarm = bracket.arg(Translate(QStringLiteral("Alarm.Lost")));
            channel = numbered.arg(Translate(QStringLiteral("Alarm.ChannelNo")), number);
            break;
        case 7:
            alarm = bracket.arg(Translate(QStringLiteral("Alarm.Disconnect")));
            break;
        default:
            // Covers types 4 to 6, which show no channel; an unknown type leaves the alarm part
            // empty.
            alarm = AlarmTypeText(notice->alarmType);
            break;
        }
    }
    // The device's name cannot turn or break the ticker's line around it.
    return alarm + QLatin1Char(' ') + time + QLatin1Char(' ') +
           (name.isEmpty() ? name : IsolatedName(name)) + channel;
}

QString CNoticeRing::AlarmTypeText(int alarmType)
{
    // The position in this table is the alarm type, so the order must not change.
    static const char *const keys[] = {"Alarm.AlarmSensor", "Alarm.Motion",  "Alarm.Shelter",
                                       "Alarm.Lost",        "Alarm.DiskFul", "Alarm.DiskError",
                                       "Alarm.SoundDetect"};
    if (alarmType < 0 || alarmType >= int(sizeof keys / sizeof keys[0]))
        return QString();
    return QStringLiteral("[%1]").arg(
        CInitLanguage::GetInstance()->Translate(QString::fromLatin1(keys[alarmType])));
}

bool CNoticeRing::HasLive() const
{
    for (const NOTICE_RING_ITEM *item : m_items) {
        if (item->live)
            return true;
    }
    return false;
}
