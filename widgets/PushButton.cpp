/*
 * Sends sig_btnClick with the stored command from the press and release handlers, each after the
 * base class has handled the event. No sig_btnClick goes out until SetCommand has been called.
 * Checking through EmitBtnChecked runs over sig_btnChecked to setChecked, which also sets the font
 * weight.
 */
#include "widgets/PushButton.h"

#include "app/ThreadCheck.h"

#include <QMouseEvent>

CPushButton::CPushButton(QWidget *parent) : QToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setFocusPolicy(Qt::NoFocus);
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

CPushButton::CPushButton(const QString &text, QWidget *parent) : QToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    Q_UNUSED(text);
    setFocusPolicy(Qt::NoFocus);
    // Like the other constructor: EmitBtnChecked must check the button whichever built it.
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

void CPushButton::SetCommand(int command)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_nCommand = command;
    m_bCommandSet = true;
}

void CPushButton::SetToggleMode(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bToggleMode = on;
}

void CPushButton::EmitBtnChecked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_btnChecked(checked);
}

// The base setChecked is not virtual, so a call through a QAbstractButton pointer changes the
// state without the font.
void CPushButton::setChecked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    SetBold(checked);
    QAbstractButton::setChecked(checked);
}

void CPushButton::SetBold(bool bold)
{
    CORVANE_ASSERT_GUI_THREAD();
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void CPushButton::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QToolButton::mousePressEvent(event);
    SetBold(true);
    // In toggle mode the press sends nothing, since the checked state changes only on release.
    if (m_bCommandSet && !m_bToggleMode)
        emit sig_btnClick(m_nCommand, 0);
}

void CPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QToolButton::mouseReleaseEvent(event);
    SetBold(false);
    if (!m_bCommandSet)
        return;
    // The base handler has already toggled a clicked checkable button, so isChecked() is the new
    // state: going from unchecked to checked sends 0.
    if (m_bToggleMode)
        emit sig_btnClick(m_nCommand, isChecked() ? 0 : 1);
    else
        emit sig_btnClick(m_nCommand, 1);
}

void CPushButton::enterEvent(QEnterEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    event->accept(); // consumed: the tool button's hover look is not used
}

void CPushButton::leaveEvent(QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    event->accept();
}
