#pragma once
// Typing into a time edit after a click. A QDateTimeEdit takes typed digits only into a selected
// section: a click leaves the cursor inside a section that is already full ("08|:00"), where one
// more digit would make the text invalid and is dropped, so typing did nothing until an arrow key
// selected a section. With this installed, a click selects the section under the pointer, so
// digits typed next replace it, and a digit that fills a section moves on to the next one.
class QDateTimeEdit;

// GUI thread only. The filter lives as a child of the edit.
void SelectSectionOnClick(QDateTimeEdit *edit);
