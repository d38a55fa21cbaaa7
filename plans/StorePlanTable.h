#pragma once
// The storage plan's week table: one row per weekday (Sunday first) with a bar for each time
// section in use on a 24-hour scale of 539 pixels, and a button per day that opens the
// time-section editor on a copy of the week. The storage plan page fills it and reads it back;
// the table never touches the store. GUI thread only.
#include "plans/TimeSect.h"

#include <QPixmap>
#include <QRect>
#include <QWidget>

class CPictureButton;

class CStorePlanTable : public QWidget
{
    Q_OBJECT

public:
    explicit CStorePlanTable(QWidget *parent = nullptr);

    // The week data in place (7 days of 6 sections), zeroed first when clear is set.
    TIME_SECTION_DAY *GetPlanData(bool clear);
    // Opens the editor for a day (0 Sunday .. 6 Saturday); an accepted edit replaces the week.
    void EditDay(int day);

    QRect BarRect(int day, int section) const { return m_bars[day * kDaySections + section]; }
    CPictureButton *DayButton(int day) const { return m_dayButtons[day]; }
    bool HasBackground() const { return !m_back.isNull(); }

public slots:
    void slot_OnMonClicked();
    void slot_OnTusClicked();
    void slot_OnWedClicked();
    void slot_OnThusClicked();
    void slot_OnFriClicked();
    void slot_OnSatClicked();
    void slot_OnSunClicked();
    // Recomputes the bars from the week data.
    void SetPaintRect();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TIME_SECTION m_week[kWeekDays][kDaySections];
    QRect m_bars[kWeekDays * kDaySections];
    QPixmap m_back;
    QPixmap m_bar;
    CPictureButton *m_dayButtons[kWeekDays] = {};
};
