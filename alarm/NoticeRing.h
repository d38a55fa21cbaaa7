#pragma once
// The ticker's few newest notices: a ring of at most five entries that the ticker walks one
// entry per pass. An entry stays live until its notice is gone from the context's pool, has
// been handled, or is more than two minutes old (by Clock(), so tests move time by hand); a
// later notice may overwrite it. The ring formats alarm notices itself.
//
// Threads: GUI thread only (the notices are read through the application context).
#include <QString>
#include <QVector>

struct NOTICE_INFO;

// One ticker entry, owned by the ring.
struct NOTICE_RING_ITEM
{
    char text[256] = {}; // UTF-8, NUL-terminated, cut at a character boundary
    int noticeId = 0;
    bool live = false;
};

class CNoticeRing
{
public:
    static constexpr int kDefaultCapacity = 5;
    // A notice is shown while it is at most this many seconds old.
    static constexpr qint64 kFreshSeconds = 120;

    // capacity 0 means the default.
    explicit CNoticeRing(int capacity = 0);
    ~CNoticeRing();
    CNoticeRing(const CNoticeRing &) = delete;
    CNoticeRing &operator=(const CNoticeRing &) = delete;

    // Alarm notices (type other than 10) get their text from FormatNoticeText; system
    // information keeps the given text. The new entry is the next one Next() gives.
    void Insert(const NOTICE_INFO *notice, const QString &text);
    // The next entry to show, or null when none is live. An entry found expired is cleared
    // but still returned this once.
    NOTICE_RING_ITEM *Next();

    static QString FormatNoticeText(const NOTICE_INFO *notice);
    static QString AlarmTypeText(int alarmType);

    // Whether an entry is still to be shown (its notice may have expired meanwhile: Next()
    // finds that out).
    bool HasLive() const;

    int Count() const { return m_items.size(); }
    int Capacity() const { return m_capacity; }
    int Cursor() const { return m_cursor; }
    const NOTICE_RING_ITEM *At(int index) const { return m_items.value(index); }

private:
    static void Fill(NOTICE_RING_ITEM *item, const NOTICE_INFO *notice, const QString &text);

    QVector<NOTICE_RING_ITEM *> m_items;
    int m_cursor = 0;
    int m_capacity = kDefaultCapacity;
};
