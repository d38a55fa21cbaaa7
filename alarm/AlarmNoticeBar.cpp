#include "alarm/AlarmNoticeBar.h"

#include "alarm/RollingSubtitles.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

CAlarmNoticeBar::CAlarmNoticeBar(QWidget *parent) : QWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("m_alarmNoticeIcon"));
    m_pIcon->setPixmap(QPixmap(CGlobalContext::GetInstance()->GetIconPath(
        QStringLiteral("MainWnd"), QStringLiteral("alarmNotify"))));
    m_pCaption = new QLabel(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Sys.NoticeInfo:")), this);
    m_pCaption->setObjectName(QStringLiteral("m_alarmNoticeCaption"));
    m_pTicker = new CRollingSubtitles(this);
    m_pTicker->setObjectName(QStringLiteral("m_alarmNoticeTicker"));
    m_pTicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_pIcon);
    layout->addWidget(m_pCaption);
    // The ticker's text enters and leaves at its left edge: a gap keeps it from reading as part
    // of the caption.
    layout->addSpacing(8);
    layout->addWidget(m_pTicker);

    m_pCaption->installEventFilter(this);
    m_pTicker->installEventFilter(this);
    connect(m_pTicker, &CRollingSubtitles::sig_nextItem, this, &CAlarmNoticeBar::slot_nextItem);
}

CAlarmNoticeBar::~CAlarmNoticeBar() = default;

void CAlarmNoticeBar::StartRolling()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_started = true;
    if (m_ring.HasLive())
        m_pTicker->StartRolling();
    else
        m_pTicker->Rest();
}

void CAlarmNoticeBar::AddNotice(NOTICE_INFO *notice, const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_ring.Insert(notice, text);
    // A resting ticker wakes with the new notice and shows it in the pass it starts now.
    if (m_started && !m_pTicker->IsRolling()) {
        slot_nextItem();
        if (!m_pTicker->IsRolling())
            m_pTicker->StartRolling();
    }
}

void CAlarmNoticeBar::slot_InsertOneAlarmToTalbe(long notice)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (NOTICE_INFO *record = CGlobalContext::GetInstance()->FindNotice(int(notice)))
        AddNotice(record, QString());
}

void CAlarmNoticeBar::slot_InsertOneOperatetoTalbe(long notice, QString text)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (NOTICE_INFO *record = CGlobalContext::GetInstance()->FindNotice(int(notice)))
        AddNotice(record, text);
}

void CAlarmNoticeBar::slot_nextItem()
{
    CORVANE_ASSERT_GUI_THREAD();
    QLabel *label = m_pTicker->Label();
    const NOTICE_RING_ITEM *item = m_ring.Next();
    label->setText(item ? QString::fromUtf8(item->text) : QString());
    label->adjustSize();
    // A longer text than the last one must not be cut by the size frozen into the pass.
    m_pTicker->UpdateAnimation();
    // Nothing left to show: no empty passes (each would wake the program 60 times a second
    // for nothing to see).
    if (!item)
        m_pTicker->Rest();
}

bool CAlarmNoticeBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit sig_mousePress();
    return QWidget::eventFilter(watched, event);
}
