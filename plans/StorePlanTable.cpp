/*
 * Draws a week of recording sections as bars and lets the operator edit a day in a dialog. The
 * bars come from the week array in two steps: SetPaintRect turns its times into rectangles, and
 * paintEvent draws those rectangles without looking at the times again. Whoever writes through the
 * pointer from GetPlanData therefore has to call SetPaintRect afterwards, or the old bars stay. A
 * day button leads through its slot to EditDay, which replaces the week and recomputes the bars
 * once the dialog is accepted.
 */
#include "plans/StorePlanTable.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"
#include "widgets/PictureButton.h"

#include <QDebug>
#include <QPainter>

#include <cstring>

namespace {
QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// The 24 hours span this many pixels from x 36.
constexpr int kDayWidth = 539;
constexpr int kDaySeconds = 86400;
} // namespace

CStorePlanTable::CStorePlanTable(QWidget *parent) : QWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    if (!m_back.load(
            context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("storeplanback"))))
        qCDebug(lcGui) << "back picture error!";
    m_bar.load(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("color_Line")));

    int width = 0;
    int height = 0;
    const QString style = context->GetToolButtonStyle(QStringLiteral("UIInside_Operate_MiniChk"),
                                                      width, height, false, false);
    for (int d = 0; d < kWeekDays; ++d) {
        m_dayButtons[d] = new CPictureButton(this);
        m_dayButtons[d]->setStyleSheet(style);
        m_dayButtons[d]->move(582, 35 + 30 * d);
        m_dayButtons[d]->setText(Tr("Config.Set"));
    }

    GetPlanData(true);
    // The order here is the day index, Sunday 0 to Saturday 6; it has to match m_dayButtons and
    // the number that each slot passes to EditDay.
    void (CStorePlanTable::*daySlots[kWeekDays])() = {
        &CStorePlanTable::slot_OnSunClicked,  &CStorePlanTable::slot_OnMonClicked,
        &CStorePlanTable::slot_OnTusClicked,  &CStorePlanTable::slot_OnWedClicked,
        &CStorePlanTable::slot_OnThusClicked, &CStorePlanTable::slot_OnFriClicked,
        &CStorePlanTable::slot_OnSatClicked};
    for (int d = 0; d < kWeekDays; ++d)
        connect(m_dayButtons[d], &QToolButton::clicked, this, daySlots[d]);
    for (QRect &bar : m_bars)
        bar = QRect();
    // The day scale ends at x 36 + 539 = 575, just left of the buttons at 582, and seven rows of
    // 30 pixels from y 27 end at 237.
    setFixedSize(650, 265);
}

TIME_SECTION_DAY *CStorePlanTable::GetPlanData(bool clear)
{
    if (clear) {
        for (auto &day : m_week)
            for (TIME_SECTION &section : day)
                section = TIME_SECTION();
    }
    return m_week;
}

void CStorePlanTable::slot_OnMonClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(1);
}
void CStorePlanTable::slot_OnTusClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(2);
}
void CStorePlanTable::slot_OnWedClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(3);
}
void CStorePlanTable::slot_OnThusClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(4);
}
void CStorePlanTable::slot_OnFriClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(5);
}
void CStorePlanTable::slot_OnSatClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(6);
}
void CStorePlanTable::slot_OnSunClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    EditDay(0);
}

void CStorePlanTable::SetPaintRect()
{
    CORVANE_ASSERT_GUI_THREAD();
    for (QRect &bar : m_bars)
        bar = QRect();
    for (int d = 0; d < kWeekDays; ++d) {
        for (int s = 0; s < kDaySections; ++s) {
            TIME_SECTION &t = m_week[d][s];
            const int start = t.startHour * 3600 + t.startMin * 60 + t.startSec;
            const int stop = t.stopHour * 3600 + t.stopMin * 60 + t.stopSec;
            // An unused section is all zeros and drops out here, as does one whose stop is not
            // later than its start, such as 22:00 to 06:00.
            if (start >= stop)
                continue;
            // Multiplied before it is divided, since 539 / 86400 is 0 in integers; a whole day
            // gives 46,569,600, well inside an int. For 08:00 to 18:00 the width is 36000 * 539 /
            // 86400 = 224 and the bar starts at x 36 + 179 = 215. A section of up to 160 seconds
            // comes out as 0.
            int width = (stop - start) * kDayWidth / kDaySeconds;
            if (width == 0) {
                // Under a pixel: a section of more than 59 seconds still shows; a shorter one
                // ends where it starts, so it is neither drawn nor saved.
                if (stop - start > 59)
                    width = 1;
                else
                    t.stopSec = t.startSec;
            }
            m_bars[d * kDaySections + s] =
                QRect(36 + start * kDayWidth / kDaySeconds, 27 + 30 * d, width, 30);
        }
    }
    update();
}

void CStorePlanTable::EditDay(int day)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (day < 0 || day >= kWeekDays)
        return;
    CTimeSect editor(this);
    editor.SetSections(m_week[day]);
    TIME_SECTION week[kWeekDays][kDaySections];
    // The dialog works on this copy, so a cancelled edit leaves m_week as it was. sizeof covers
    // all seven days because week is an array here, not a pointer.
    std::memcpy(week, m_week, sizeof week);
    editor.SetDay(week, day);
    if (editor.exec() == QDialog::Accepted) {
        std::memcpy(m_week, week, sizeof week);
        SetPaintRect();
    }
    update();
}

void CStorePlanTable::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_back.isNull())
        painter.drawPixmap(0, 0, m_back);
    painter.setPen(QColor(Qt::gray));
    static const char *const labels[kWeekDays] = {"Sys.Sun.",  "Sys.Mon.", "Sys.Tue.", "Sys.Wed.",
                                                  "Sys.Thur.", "Sys.Fri.", "Sys.Sat."};
    for (int d = 0; d < kWeekDays; ++d)
        painter.drawText(QRect(1, 28 + 30 * d, 35, 30), Qt::AlignCenter, Tr(labels[d]));
    // The picture is stretched to the bar's rectangle; unused sections have width 0 and are
    // skipped.
    for (const QRect &bar : m_bars) {
        if (bar.width() > 0)
            painter.drawPixmap(bar, m_bar);
    }
}
