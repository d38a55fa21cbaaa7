#pragma once
// The modal wait notices of the main window (the wait for the backup program to quit): a plain
// dialog with one line of text and no buttons, which only its owner closes (Escape and the
// window's close button do nothing). Running one goes through a driver that tests replace to
// watch the notice while it is up. GUI thread only.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// A new notice, modal to its parent, not yet shown.
QDialog *CreateWaitNotice(QWidget *parent, const QString &text);
// Closes the notice and ends its modal run.
void CloseWaitNotice(QDialog *notice);

// Runs the notice modally and returns its result. The default driver is QDialog::exec().
using ModalNoticeDriver = std::function<int(QDialog *notice)>;
// Installs a driver; an empty function restores the default.
void SetModalNoticeDriver(ModalNoticeDriver driver);
int ExecModalNotice(QDialog *notice);
