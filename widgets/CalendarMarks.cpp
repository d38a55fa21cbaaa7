/*
 * Writes three skin colours, each with a fallback in case the palette gives none, into the
 * calendar's own text formats for one date, the header and the two weekend days.
 */
#include "widgets/CalendarMarks.h"

#include "app/SkinPalette.h"
#include "app/ThreadCheck.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

void ApplyCalendarMarks(QCalendarWidget *calendar)
{
    CORVANE_ASSERT_GUI_THREAD();
    QTextCharFormat marked;
    marked.setBackground(QBrush(SkinPaletteColor("calendarMark", Qt::gray), Qt::SolidPattern));
    marked.setForeground(SkinPaletteColor("calendarMarkText", QColor(30, 34, 40)));
    calendar->setDateTextFormat(QDate::currentDate(), marked);
    calendar->setHeaderTextFormat(marked);
    const QColor weekend = SkinPaletteColor("calendarWeekend", Qt::red);
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        // Starts from the day's present format, so that just its text colour changes.
        QTextCharFormat format = calendar->weekdayTextFormat(day);
        format.setForeground(weekend);
        calendar->setWeekdayTextFormat(day, format);
    }
}
