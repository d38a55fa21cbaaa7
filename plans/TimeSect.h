#pragma once
// The modal editor of one weekday of the storage plan: six time sections (start and stop to the
// minute; a stop of 23:59 stands for the end of the day, kept as 24:00:00) and the weekdays to
// copy them to. The week table hands it a copy of the whole week, which it writes only on a
// successful OK. GUI thread only.
#include "widgets/TitleDialog.h"

class QAbstractButton;
class QButtonGroup;
class QTimeEdit;

namespace Ui {
class CTimeSect;
}

// One time section of a day. In use when its stop is later than its start; all zero is empty.
struct TIME_SECTION
{
    int startHour = 0; // 0..23
    int startMin = 0;
    int startSec = 0;
    int stopHour = 0; // 0..23, or 24 for the end of the day
    int stopMin = 0;
    int stopSec = 0;
};

constexpr int kWeekDays = 7; // 0 Sunday .. 6 Saturday
constexpr int kDaySections = 6;
using TIME_SECTION_DAY = TIME_SECTION[kDaySections];

class CTimeSect : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CTimeSect(QWidget *parent = nullptr);
    ~CTimeSect() override;

    // Takes a copy of the day's six sections as the working day and shows it.
    void SetSections(const TIME_SECTION_DAY &sections);
    // The week (7 days) written on OK, and the day being edited.
    void SetDay(TIME_SECTION_DAY *week, int day);

    Ui::CTimeSect *Form() const { return m_pUi; }
    QButtonGroup *DayGroup() const { return m_pDayGroup; }
    QTimeEdit *StartEdit(int section) const;
    QTimeEdit *StopEdit(int section) const;

public slots:
    void slot_onBtnOk();
    void slot_onBtnCancel();
    void slot_CheckAll();
    void slot_buttonClicked(QAbstractButton *button);

private:
    Ui::CTimeSect *m_pUi;
    QWidget *m_pBody;
    QButtonGroup *m_pDayGroup;
    TIME_SECTION m_day[kDaySections];
    TIME_SECTION_DAY *m_pWeek = nullptr;
    int m_nDay = 0;
    bool m_copy[kWeekDays] = {};
};
