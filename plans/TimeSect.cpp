/*
 * Edits the six time sections of one weekday and copies the result to the other weekdays that are
 * ticked. The caller gives the values with SetSections and the target week with SetDay, which fill
 * the form and the working members. The tick slots keep m_copy in step with the check boxes. OK
 * checks the times, gathers them in m_day and writes m_day to the marked days of m_pWeek. Cancel,
 * or a section that starts after it stops, leaves the week as it was.
 */
#include "plans/TimeSect.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TimeEditTyping.h"
#include "widgets/TipsDlg.h"

#include "ui_TimeSect.h"

#include <QButtonGroup>
#include <QTime>
#include <QVBoxLayout>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// Second of the day, so that two times compare as plain numbers: 01:30:00 gives 3600 + 1800 =
// 5400.
int Seconds(int hour, int minute, int second)
{
    return hour * 3600 + minute * 60 + second;
}
} // namespace

CTimeSect::CTimeSect(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CTimeSect), m_pBody(new QWidget(this)),
      m_pDayGroup(new QButtonGroup(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    // Creates the form's widgets. StartEdit, StopEdit and the code below read their pointers from
    // m_pUi, so nothing that uses them may come earlier.
    m_pUi->setupUi(m_pBody);
    BodyLayout()->addWidget(m_pBody);

    // A button group is exclusive by default, which would let only one day stay ticked.
    m_pDayGroup->setExclusive(false);
    // Sunday first: the index becomes the button id, which also indexes m_copy and the days of the
    // week array.
    QCheckBox *days[kWeekDays] = {m_pUi->m_ckSun,  m_pUi->m_skMon, m_pUi->m_cktue, m_pUi->m_ckwed,
                                  m_pUi->m_cksurs, m_pUi->m_ckfr,  m_pUi->m_cksat};
    for (int d = 0; d < kWeekDays; ++d)
        m_pDayGroup->addButton(days[d], d);

    for (int s = 0; s < kDaySections; ++s) {
        SelectSectionOnClick(StartEdit(s));
        SelectSectionOnClick(StopEdit(s));
    }

    ApplyButtonSkin(m_pUi->m_btnOK, QStringLiteral("Login_Operate_Btn"));
    ApplyButtonSkin(m_pUi->m_btnCancel, QStringLiteral("Login_Operate_Btn"));

    connect(m_pUi->m_btnOK, &QToolButton::clicked, this, &CTimeSect::slot_onBtnOk);
    connect(m_pUi->m_btnCancel, &QToolButton::clicked, this, &CTimeSect::slot_onBtnCancel);
    connect(m_pUi->m_copyall_checkbox, &QCheckBox::clicked, this, &CTimeSect::slot_CheckAll);
    connect(m_pDayGroup, &QButtonGroup::buttonClicked, this, &CTimeSect::slot_buttonClicked);

    QLabel *sections[kDaySections] = {m_pUi->m_lbSect_1, m_pUi->m_lbSect_2, m_pUi->m_lbSect_3,
                                      m_pUi->m_lbSect_4, m_pUi->m_lbSect_5, m_pUi->m_lbSect_6};
    for (int s = 0; s < kDaySections; ++s)
        sections[s]->setText(
            CInitLanguage::GetInstance()->Translate(QStringLiteral("Config.Sect_%1").arg(s + 1)));
    setWindowTitle(Tr("Storage.TimeApplied"));
    m_pUi->m_lbStart->setText(Tr("Config.StartTime"));
    m_pUi->m_lbStop->setText(Tr("Config.StopTime"));
    m_pUi->m_copyall_checkbox->setText(Tr("Config.CopyAll"));
    m_pUi->m_ckSun->setText(Tr("Config.Sunday"));
    m_pUi->m_skMon->setText(Tr("Config.Monday"));
    m_pUi->m_cktue->setText(Tr("Config.Tuesday"));
    m_pUi->m_ckwed->setText(Tr("Config.Wednessday"));
    m_pUi->m_cksurs->setText(Tr("Config.Thursday"));
    m_pUi->m_ckfr->setText(Tr("Config.Friday"));
    m_pUi->m_cksat->setText(Tr("Config.Satday"));
    m_pUi->m_btnOK->setText(Tr("OK"));
    m_pUi->m_btnCancel->setText(Tr("Cancel"));
}

CTimeSect::~CTimeSect()
{
    // Frees only the struct of pointers; the widgets belong to the dialog's object tree and go
    // with it.
    delete m_pUi;
}

// An index outside 0..5 gives null. The loops in this class stay within kDaySections and use the
// result unchecked.
QTimeEdit *CTimeSect::StartEdit(int section) const
{
    QTimeEdit *edits[kDaySections] = {m_pUi->m_edbeg1, m_pUi->m_edbeg2, m_pUi->m_edbeg3,
                                      m_pUi->m_edbeg4, m_pUi->m_edbeg5, m_pUi->m_edbeg6};
    return section >= 0 && section < kDaySections ? edits[section] : nullptr;
}

QTimeEdit *CTimeSect::StopEdit(int section) const
{
    QTimeEdit *edits[kDaySections] = {m_pUi->m_edend1, m_pUi->m_edend2, m_pUi->m_edend3,
                                      m_pUi->m_edend4, m_pUi->m_edend5, m_pUi->m_edend6};
    return section >= 0 && section < kDaySections ? edits[section] : nullptr;
}

void CTimeSect::SetSections(const TIME_SECTION_DAY &sections)
{
    CORVANE_ASSERT_GUI_THREAD();
    for (int s = 0; s < kDaySections; ++s) {
        TIME_SECTION &t = m_day[s];
        // QTime takes hours 0 to 23 only, so hour 24 has to be rewritten before the setTime calls.
        // A stop of 24:00:00 becomes 23:59:59 here, and OK turns it back into 24:00:00.
        t = sections[s];
        // The end of the day has no time of its own: it shows as the day's last minute.
        if (t.startHour == 24) {
            t.startHour = 23;
            t.startMin = 59;
            t.startSec = 59;
        }
        if (t.stopHour == 24) {
            t.stopHour = 23;
            t.stopMin = 59;
            t.stopSec = 59;
        }
        StartEdit(s)->setTime(QTime(t.startHour, t.startMin, t.startSec));
        StopEdit(s)->setTime(QTime(t.stopHour, t.stopMin, t.stopSec));
    }
}

void CTimeSect::SetDay(TIME_SECTION_DAY *week, int day)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only the pointer is kept, so the week must stay alive until OK has run. With null, OK closes
    // the dialog and writes nothing.
    m_pWeek = week;
    // A day outside the week moves to the nearest end: 9 becomes 6, -1 becomes 0.
    m_nDay = qBound(0, day, kWeekDays - 1);
    for (int d = 0; d < kWeekDays; ++d) {
        QAbstractButton *box = m_pDayGroup->button(d);
        if (d == m_nDay) {
            box->setChecked(true);
            // Locked while ticked: the edited day is written on OK in any case.
            box->setEnabled(false);
            m_copy[d] = true;
        } else {
            box->setEnabled(true);
        }
    }
    m_pUi->m_copyall_checkbox->setChecked(false);
}

void CTimeSect::slot_onBtnOk()
{
    CORVANE_ASSERT_GUI_THREAD();
    for (int s = 0; s < kDaySections; ++s) {
        const QTime start = StartEdit(s)->time();
        const QTime stop = StopEdit(s)->time();
        // Equal times pass, because a section from 00:00 to 00:00 is simply an empty one.
        if (Seconds(start.hour(), start.minute(), start.second()) >
            Seconds(stop.hour(), stop.minute(), stop.second())) {
            TipsDlg(this).ShowMessage(
                Tr("Config.tip.The begin time should smaller than the end time"), Tr("Prompt"),
                true, 0);
            // The dialog stays open for a correction. Earlier sections may already be in m_day,
            // but the week is written only after the whole loop has passed.
            return;
        }
        TIME_SECTION &t = m_day[s];
        t.startHour = start.hour();
        t.startMin = start.minute();
        t.startSec = start.second();
        // 23:59 is the end of the day.
        if (stop.hour() == 23 && stop.minute() == 59) {
            // The seconds do not count here: 23:59:00 and 23:59:59 both become 24:00:00.
            t.stopHour = 24;
            t.stopMin = 0;
            t.stopSec = 0;
        } else {
            t.stopHour = stop.hour();
            t.stopMin = stop.minute();
            t.stopSec = stop.second();
        }
    }
    if (m_pWeek) {
        m_copy[m_nDay] = true;
        for (int d = 0; d < kWeekDays; ++d) {
            if (!m_copy[d])
                continue;
            for (int s = 0; s < kDaySections; ++s)
                m_pWeek[d][s] = m_day[s];
        }
    }
    accept();
}

void CTimeSect::slot_onBtnCancel()
{
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}

void CTimeSect::slot_CheckAll()
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool all = m_pUi->m_copyall_checkbox->isChecked();
    for (int d = 0; d < kWeekDays; ++d) {
        if (d == m_nDay)
            continue;
        // setChecked does not emit the group's buttonClicked, so slot_buttonClicked does not run
        // and m_copy has to be set here as well.
        m_pDayGroup->button(d)->setChecked(all);
        m_copy[d] = all;
        m_pDayGroup->button(d)->setEnabled(true);
    }
}

void CTimeSect::slot_buttonClicked(QAbstractButton *button)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The id is the weekday given in the constructor, or -1 for a button outside the group.
    const int id = m_pDayGroup->id(button);
    if (id < 0 || id >= kWeekDays)
        return;
    const bool checked = button->isChecked();
    m_copy[id] = checked;
    if (!checked) {
        m_pUi->m_copyall_checkbox->setChecked(false);
        return;
    }
    // The edited day counts too, and SetDay has marked it, so the box turns on once the other six
    // are ticked.
    bool all = true;
    for (bool flag : m_copy)
        all = all && flag;
    m_pUi->m_copyall_checkbox->setChecked(all);
}
