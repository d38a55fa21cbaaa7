#include "app/GlobalContext.h"
#include "app/InboxWake.h"

#include "app/ProgramDir.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

namespace {
std::atomic<CGlobalContext *> g_instance{nullptr};
QMutex g_instanceMutex;

QString ExistingDir(const QString &programDir, const QString &relative)
{
    const QFileInfo info(QDir(programDir).filePath(relative));
    return info.isDir() ? QDir(info.absoluteFilePath()).absolutePath() : QString();
}
} // namespace

CGlobalContext *CGlobalContext::GetInstance()
{
    CGlobalContext *ctx = g_instance.load();
    if (ctx)
        return ctx;
    QMutexLocker lock(&g_instanceMutex);
    ctx = g_instance.load();
    if (!ctx) {
        ctx = new CGlobalContext;
        g_instance.store(ctx);
    }
    return ctx;
}

void CGlobalContext::ReleaseInstance()
{
    CGlobalContext *ctx = nullptr;
    {
        QMutexLocker lock(&g_instanceMutex);
        ctx = g_instance.exchange(nullptr);
    }
    delete ctx;
}

CGlobalContext::CGlobalContext()
{
    LoadResourcePaths();
    LoadOemType();
    LoadIcons();
    LoadFontColors();
    LoadBorderStyles();
    LoadLayoutMargins();
    LoadPtzDiscGeometry();
    LoadSysButtonGeometry();
}

CGlobalContext::~CGlobalContext()
{
    for (auto &entry : m_notices)
        delete entry.second;
    for (NOTICE_INFO *notice : m_freeNotices)
        delete notice;
    ReleaseIcons();
}

void CGlobalContext::LoadResourcePaths()
{
    const QString programDir = ProgramDirectory();
    m_strButtonsDir = ExistingDir(programDir, QStringLiteral("../Resources/buttons/"));
    m_strIconsDir = ExistingDir(programDir, QStringLiteral("../Resources/icons/"));
    m_strResourcesDir = ExistingDir(programDir, QStringLiteral("../Resources/"));
}

void CGlobalContext::LoadOemType()
{
    m_nOemType = OEM_STANDARD;
    const QString userDir = ExistingDir(ProgramDirectory(), QStringLiteral("../User"));
    if (userDir.isEmpty())
        return;
    QSettings config(QDir(userDir).filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
    const QString type = config.value(QStringLiteral("UIStyle/OEMType")).toString();
    if (type == QLatin1String("OEM_Pomrel"))
        m_nOemType = OEM_POMREL;
    else if (type == QLatin1String("OEM_Vandel"))
        m_nOemType = OEM_VANDEL;
}

// --- GUI inbox and pending requests ------------------------------------------------------

int CGlobalContext::PostMessage(const MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return -1;
    // The id is drawn under the lock, so ids follow the order in which messages are stored
    // and the reader always sees them first in, first out.
    int id = 0;
    {
        QMutexLocker lock(&m_inboxMutex);
        id = ++m_nInboxId;
        m_inbox.emplace(id, *message);
    }
    InboxWakeReader();
    return id;
}

int CGlobalContext::TakeFirstMessage(MODEL_MESSAGE_HEAD *out)
{
    QMutexLocker lock(&m_inboxMutex);
    if (m_inbox.empty())
        return -1;
    auto it = m_inbox.begin();
    *out = it->second;
    m_inbox.erase(it);
    return 0;
}

int CGlobalContext::TakeMessage(int id, MODEL_MESSAGE_HEAD *out)
{
    QMutexLocker lock(&m_inboxMutex);
    auto it = m_inbox.find(id);
    if (it == m_inbox.end())
        return -1;
    *out = it->second;
    m_inbox.erase(it);
    return 0;
}

void CGlobalContext::AddPendingRequest(MODEL_MESSAGE_HEAD *message)
{
    if (!message)
        return;
    QMutexLocker lock(&m_pendingMutex);
    message->seq = NextSequenceNumber();
    m_pendingRequests[message->seq] = *message;
    // A request whose reply never comes (a model that ended, a device that never answers)
    // must not keep its copy for the rest of the run: beyond the bound the oldest goes.
    while (m_pendingRequests.size() > static_cast<size_t>(kMaxPendingRequests))
        m_pendingRequests.erase(m_pendingRequests.begin());
}

int CGlobalContext::TakePendingRequest(int seq, MODEL_MESSAGE_HEAD *out)
{
    QMutexLocker lock(&m_pendingMutex);
    auto it = m_pendingRequests.find(seq);
    if (it == m_pendingRequests.end())
        return -1;
    *out = it->second;
    m_pendingRequests.erase(it);
    return 0;
}

int CGlobalContext::NextSequenceNumber()
{
    return m_nSequence.fetch_add(1) + 1;
}

int CGlobalContext::PendingRequestCount() const
{
    QMutexLocker lock(&m_pendingMutex);
    return static_cast<int>(m_pendingRequests.size());
}

int CGlobalContext::InboxCount() const
{
    QMutexLocker lock(&m_inboxMutex);
    return static_cast<int>(m_inbox.size());
}

// --- window slots ------------------------------------------------------------------------

void CGlobalContext::BindLiveWnd(QWidget *widget, WId handle, int index)
{
    m_playWindows.Bind(CPlayWindows::LIVE, index, widget, handle);
}

void CGlobalContext::BindAlarmWnd(QWidget *widget, WId handle, int index)
{
    m_playWindows.Bind(CPlayWindows::ALARM, index, widget, handle);
}

void CGlobalContext::BindPlaybackWnd(QWidget *widget, WId handle, int index)
{
    m_playWindows.Bind(CPlayWindows::PLAYBACK, index, widget, handle);
}

// --- notices -----------------------------------------------------------------------------

NOTICE_INFO *CGlobalContext::AllocNotice()
{
    QMutexLocker lock(&m_noticeMutex);
    NOTICE_INFO *notice = nullptr;
    if (m_freeNotices.empty()) {
        notice = new NOTICE_INFO{};
    } else {
        // The record released longest ago, with its old values; the caller overwrites them.
        notice = m_freeNotices.front();
        m_freeNotices.pop_front();
    }
    // Every notice handed out gets an id of its own, so that an id a list still holds for a
    // released notice never finds the notice that reuses its record.
    notice->id = m_nNoticeId.fetch_add(1) + 1;
    m_notices[notice->id] = notice;
    return notice;
}

NOTICE_INFO *CGlobalContext::FindNotice(int id)
{
    QMutexLocker lock(&m_noticeMutex);
    auto it = m_notices.find(id);
    return it == m_notices.end() ? nullptr : it->second;
}

void CGlobalContext::ReleaseNotice(int id)
{
    QMutexLocker lock(&m_noticeMutex);
    auto it = m_notices.find(id);
    if (it == m_notices.end())
        return;
    NOTICE_INFO *notice = it->second;
    notice->handled = 1;
    m_freeNotices.push_back(notice);
    m_notices.erase(it);
}
