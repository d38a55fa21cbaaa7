/*
 * Turns the main window's backup requests into calls on the program link, m_client, and signals
 * the status change. Start, pause and resume first test the shared m_nBackupState, which the link
 * sets to 2 or 3 as the program starts or answers and to 0 when it ends. The link calls back into
 * this object, so it is given the pointer in the constructor and loses it in the destructor.
 */
#include "mainwindow/BackUpControl.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"

CBackUpControl::CBackUpControl(QWidget *mainWindow) : m_pMainWindow(mainWindow)
{
    m_client.SetMainWindow(this);
}

CBackUpControl::~CBackUpControl()
{
    // Members are destroyed after this body, so m_client's own clean-up is still to come and must
    // find no half-destroyed owner to call.
    m_client.SetMainWindow(nullptr);
}

void CBackUpControl::StartBackUp(bool timeRecord)
{
    if (CGlobalContext::GetInstance()->m_nBackupState.load() == 0)
        m_client.StartBackupProcess(timeRecord);
    emit sig_BackStatusChange();
}

void CBackUpControl::PauseBackUp()
{
    if (CGlobalContext::GetInstance()->m_nBackupState.load() == 2)
        m_client.SendPause();
    emit sig_BackStatusChange();
}

void CBackUpControl::ResumeBackUp()
{
    const int state = CGlobalContext::GetInstance()->m_nBackupState.load();
    if (state != 0 && state != 2)
        m_client.SendStart();
    // Goes out without waiting for the program's answer: from state 3 listeners may still read 3
    // here, and a second signal follows once the answer sets 2.
    emit sig_BackStatusChange();
}

void CBackUpControl::NotifyBackUpStatus()
{
    emit sig_BackStatusChange();
}

void CBackUpControl::QuitBackUp()
{
    m_client.QuitBackupProcess();
    CGlobalContext::GetInstance()->m_nBackupState = 0;
}

void CBackUpControl::ContinueShutdown(bool restart)
{
    if (m_shutdown)
        m_shutdown(restart, false);
}

void CBackUpControl::ShowTip(const QString &text)
{
    emit sig_showTipMessage(text);
}

void CBackUpControl::slot_SendBackUpProgress(int code)
{
    CORVANE_ASSERT_GUI_THREAD();
    switch (code) {
    case 0:
    case 2:
        m_client.StartBackupProcess(true);
        break;
    case 1:
        m_client.SendPause();
        break;
    case 3:
        m_client.QuitBackupProcess();
        break;
    case 4:
        m_client.SendRestart();
        break;
    default:
        break;
    }
}

void CBackUpControl::slot_BackUpFinished(int, QProcess::ExitStatus)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext::GetInstance()->m_nBackupState = 0;
    emit sig_BackStatusChange();
}
