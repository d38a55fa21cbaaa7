#pragma once
// The marks of the record searches' calendars: today's date and the weekday header on the
// skin's marked face, and the weekend in the skin's weekend colour (Qt writes it pure red, which
// reads neither on the header's face nor on the skin's dark days). GUI thread.
class QCalendarWidget;

void ApplyCalendarMarks(QCalendarWidget *calendar);
