/*
 * Builds the playback window's frame, dresses it in skin and texts, and moves the window between
 * pages, full screen and hidden. BuildFrame creates m_pFrame, which the look, full-screen and
 * leaving code uses without a check, so it has to run first. The page buttons and the close button
 * both report the window's place through LeavePlace and then hide it. Full screen, whether asked
 * for by the main window or by the button, ends in SetFullScreenMode. The display area holds
 * either the grid or the download list, and m_pShownWidget remembers which.
 */
#include "playback/PlayBackDlg.h"

#include "Lumsel.h"
#include "app/ThreadCheck.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/DownloadList.h"
#include "playback/LocalRecordSearchWidget.h"
#include "playback/PlayBackDlgDetail.h"
#include "playback/SearchResultFrame.h"
#include "store/PageRights.h"
#include "widgets/PageFrame.h"
#include "widgets/PictureButton.h"
#include "widgets/TipsDlg.h"

#include "ui_PlayBackDlg.h"

using namespace PlayBackDlgDetail;

void CPlayBackDlg::BuildFrame()
{
    // The tab row, full-screen button and side panel are added to what FromForm supplies, and only
    // the finished set goes to the frame.
    CPageFrame::Parts chrome = CPageFrame::Parts::FromForm(m_pUi);
    chrome.tabRow = m_pUi->tabWidget_3;
    chrome.fullScreen = m_pUi->tabpage_fullScreen;
    chrome.side = m_pUi->left;
    m_pFrame = std::make_unique<CPageFrame>(this, chrome);
    // Restored before it was ever maximised here, the window takes the main window's place.
    if (m_pMainWnd)
        m_pFrame->SetNormalGeometry(m_pMainWnd->geometry());
}

bool CPlayBackDlg::IsFullScreenMode() const
{
    return m_pFrame->IsFullScreen();
}

void CPlayBackDlg::ApplyLook()
{
    CGlobalContext *context = Context();
    m_pFrame->ApplySkin();

    // A configured width of zero or less leaves the form's own width in place.
    if (context->GetPlaybackSideWidth() > 0)
        m_pUi->left->setFixedWidth(context->GetPlaybackSideWidth());
    m_pUi->leftLayout->setContentsMargins(context->GetPlaybackSideContentMargins());
    int l = 0, t = 0, r = 0, b = 0, spacing = 0;
    context->GetMainMargins(l, t, r, b);
    context->GetMainSpacing(spacing);
    m_pUi->m_gridLayout->setContentsMargins(l, t, r, b);
    // Row 1 gets the display area in column 0 and the side panel in column 1, the panel thus on
    // the right in a left-to-right layout. Both leave the grid before they are added again, so
    // neither is listed in two cells.
    if (context->GetLeftRight() != 0) {
        m_pUi->m_gridLayout->removeWidget(m_pUi->left);
        m_pUi->m_gridLayout->removeWidget(m_pUi->m_disPlayWidget);
        m_pUi->m_gridLayout->addWidget(m_pUi->left, 1, 1);
        m_pUi->m_gridLayout->addWidget(m_pUi->m_disPlayWidget, 1, 0);
        m_pUi->m_gridLayout->setHorizontalSpacing(spacing);
        m_pUi->m_gridLayout->setVerticalSpacing(0);
        if (context->GetOemType() == 1) {
            // Taken out before it is inserted, so index 6 counts the row without this button.
            m_pUi->horizontalLayout_3->removeWidget(m_pUi->tabpage_fullScreen);
            m_pUi->horizontalLayout_3->insertWidget(6, m_pUi->tabpage_fullScreen);
        }
    } else {
        m_pUi->m_gridLayout->setSpacing(spacing);
        if (context->GetOemType() == 2)
            m_pUi->TextLogoWidget->setMinimumSize(465, 40);
    }

    m_pFrame->ApplyLogo(context->ResourcesDirectory() + QStringLiteral("/NVRLogoText.png"),
                        CPageFrame::MissingLogo::KeepSize);
    // The object name in the selector keeps the background on the panel itself; without it the
    // widgets inside would take the style too.
    m_pUi->left->setStyleSheet(
        QStringLiteral("QWidget#left{%1}")
            .arg(context->GetStyleValue(QStringLiteral("MultiView/MAIN_BKGround"))));
    m_pUi->m_disPlayWidget->setStyleSheet(
        QStringLiteral("QWidget#m_disPlayWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    TranslateTexts();
}

void CPlayBackDlg::TranslateTexts()
{
    setWindowTitle(Tr("Playback.Playback"));
    m_pUi->tabpage_Monitor->setText(Tr("Playback.Monitor"));
    m_pUi->tabpage_PlayBack->setText(Tr("Playback.Playback"));
    m_pUi->tabpage_PersonnelManage->setText(Tr("Playback.UserManage"));
    m_pUi->tabpage_DevManage->setText(Tr("Playback.DeviceManage"));
    m_pUi->tabpage_BusinessManage->setText(Tr("Playback.Business"));
    m_pUi->tabpage_SystemManage->setText(Tr("Playback.SystemManage"));
    // This text comes from the frame, so m_pFrame must exist before the texts are set.
    m_pUi->tabpage_fullScreen->setText(m_pFrame->FullScreenText());
}

void CPlayBackDlg::ShowPrompt(const char *key)
{
    TipsDlg().ShowMessage(Tr(key), Tr("System.Prompt"), true, 0);
}

// ---- main window -------------------------------------------------------------------------

void CPlayBackDlg::ShowInMainWindow(QRect rect, bool fullScreen)
{
    CORVANE_ASSERT_GUI_THREAD();
    setGeometry(rect);
    show();
    // Without full screen this puts the main window's geometry, when there is a main window, in
    // place of rect.
    SetFullScreenMode(fullScreen);
    m_pUi->topWiget->show();
}

void CPlayBackDlg::SetMaxButtonChecked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pFrame->SetMaximiseChecked(checked);
}

void CPlayBackDlg::SetNormalGeometry(const QRect &geometry)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A rectangle without width or height is passed over, and the frame keeps the geometry it has.
    if (geometry.isValid())
        m_pFrame->SetNormalGeometry(geometry);
}

void CPlayBackDlg::LeavePlace()
{
    // In full screen the main window went along already (sig_mainFullScreen).
    if (!IsFullScreenMode())
        emit sig_leavePlace(m_pFrame->CurrentPlace());
}

void CPlayBackDlg::slot_btnClicked(int id)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (id == PAGE_BUTTON_PLAYBACK)
        return;
    // The place is read and sent while the window is still visible, ahead of hide() and the page
    // change.
    LeavePlace();
    hide();
    if (m_pResultFrame)
        m_pResultFrame->hide();
    emit sig_changeMainPage(id);
    // The click moved the check to another page's button; this window must show its own page as
    // checked when it comes back.
    m_pUi->tabpage_PlayBack->setChecked(true);
}

void CPlayBackDlg::slot_switPage(QWidget *page)
{
    CORVANE_ASSERT_GUI_THREAD();
    // removeWidget only ends the layout's hold on the widget and leaves it visible, hence the
    // hide().
    if (m_pShownWidget) {
        m_pShownWidget->hide();
        m_pUi->verticalLayout->removeWidget(m_pShownWidget);
    }
    if (page == m_pDevSearch || page == m_pLocalSearch) {
        m_pUi->verticalLayout->addWidget(m_pLumsel);
        m_pLumsel->show();
        m_pShownWidget = m_pLumsel;
        RefreshViewType();
    } else {
        m_pUi->verticalLayout->addWidget(m_pDownloadList);
        m_pDownloadList->show();
        m_pShownWidget = m_pDownloadList;
    }
}

void CPlayBackDlg::slot_fullScreen(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Sent first because leaving full screen copies the main window's geometry below; a directly
    // connected main window has changed back by then.
    emit sig_mainFullScreen(on);
    SetFullScreenMode(on);
}

void CPlayBackDlg::SetFullScreenMode(bool on)
{
    // Mouse tracking is set widget by widget in Qt, so the widgets that cover the window need it
    // too, or moves without a pressed button would not be reported over them.
    for (QWidget *w : {static_cast<QWidget *>(this), m_pUi->m_disPlayWidget,
                       static_cast<QWidget *>(m_pLumsel), static_cast<QWidget *>(m_pDownloadList)})
        w->setMouseTracking(on);
    m_pFrame->SetFullScreen(on);
    if (!on && m_pMainWnd)
        setGeometry(m_pMainWnd->geometry());
}

void CPlayBackDlg::on_closeBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Closing only hands over the place and hides; no playback is stopped here.
    LeavePlace();
    hide();
}
