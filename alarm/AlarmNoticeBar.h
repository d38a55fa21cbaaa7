#pragma once
// The alarm ticker of the main window's status bar: an icon, the caption and the scrolling
// text, which rolls the newest alarm and system-information notices one per pass (CNoticeRing
// keeps them and drops them once handled or two minutes old). A left-button press on the
// caption or on the scrolling text emits sig_mousePress, which opens the alarm list.
// The text rolls only while the ring holds a notice to show: once none is left the ticker rests
// (no timer, no animation) until the next notice arrives, which then rolls at once.
//
// Threads: GUI thread only; the main window's notice signals reach the slots queued.
#include "alarm/NoticeRing.h"

#include <QWidget>

class CRollingSubtitles;
class QLabel;
struct NOTICE_INFO;

class CAlarmNoticeBar : public QWidget
{
    Q_OBJECT

public:
    explicit CAlarmNoticeBar(QWidget *parent = nullptr);
    ~CAlarmNoticeBar() override;

    void StartRolling();
    void AddNotice(NOTICE_INFO *notice, const QString &text);

    CNoticeRing &Ring() { return m_ring; }
    CRollingSubtitles *Ticker() const { return m_pTicker; }
    QLabel *IconLabel() const { return m_pIcon; }
    QLabel *CaptionLabel() const { return m_pCaption; }

signals:
    void sig_mousePress();

public slots:
    void slot_InsertOneAlarmToTalbe(long notice);
    void slot_InsertOneOperatetoTalbe(long notice, QString text);
    void slot_nextItem();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CNoticeRing m_ring;
    QLabel *m_pIcon = nullptr;
    QLabel *m_pCaption = nullptr;
    CRollingSubtitles *m_pTicker = nullptr;
    bool m_started = false; // StartRolling was called: notices roll when there are any
};
