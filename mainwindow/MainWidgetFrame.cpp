/*
 * Lays out and skins the main window, sets its texts and swaps the page shown in its centre.
 * BuildFrame must run first, because the skin, rights, text, page and full-screen methods use the
 * frame helper it makes without checking it. Pages are made on first use and then kept: a switch
 * takes the current page out of the centre layout and hides it, then adds and shows the next one.
 * The live view has a path of its own, which also fills the side area and connects the live-view
 * handle to the grid. The status bar and the window's position are worked out again as resize and
 * move events arrive.
 */
#include "mainwindow/MainWidget.h"

#include "ui_MainWidget.h"

#include "Lumsel.h"
#include "Tamsin.h"
#include "app/GlobalContext.h"
#include "app/ProgramDir.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "mainwindow/VersionText.h"
#include "store/DataCenter.h"
#include "store/PageRights.h"
#include "widgets/PageFrame.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/VersionDlg.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace {

// The left part of the logo strip, which opens the version box when pressed.
constexpr int kVersionLogoWidth = 200;

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

// ---- skin and rights --------------------------------------------------------------------------

void CMainWidget::BuildFrame()
{
    CPageFrame::Parts chrome = CPageFrame::Parts::FromForm(m_pUi);
    chrome.tabRow = m_pUi->tabWidget;
    chrome.fullScreen = m_pUi->m_btnFullScreen;
    chrome.side = m_pUi->OptionWidget;
    // The frame is stored before the side rule is set, and the rule reads it through the member
    // each time it is asked, so the answer follows the current page button.
    m_pFrame = std::make_unique<CPageFrame>(this, chrome);
    // The side area belongs to the live view only.
    m_pFrame->SetSideWanted(
        [this] { return m_pFrame->CurrentPageButton() == m_pUi->tabpage_Monitor; });
}

bool CMainWidget::IsFullScreen() const
{
    return m_pFrame->IsFullScreen();
}

QToolButton *CMainWidget::CurrentPageButton() const
{
    return m_pFrame->CurrentPageButton();
}

// Needs the frame from BuildFrame. The style sheets name one object by its id, so the colours do
// not spread to child widgets.
void CMainWidget::BuildSkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->CenterWidget->setStyleSheet(
        QStringLiteral("QWidget#CenterWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));
    setStyleSheet(QStringLiteral("QFrame#CMainWidget{border: 1px solid %1}")
                      .arg(context->GetBorderColorText()));
    // A width of zero or less leaves the side area as wide as the form made it.
    if (context->GetMainSideWidth() > 0)
        m_pUi->OptionWidget->setFixedWidth(context->GetMainSideWidth());
    m_pUi->vLayout_option->setContentsMargins(context->GetMainSideContentMargins());
    int left = 0, top = 0, right = 0, bottom = 0, spacing = 1;
    context->GetMainMargins(left, top, right, bottom);
    context->GetMainSpacing(spacing);
    m_pUi->horizontalLayout->setContentsMargins(left, top, right, bottom);
    m_pUi->horizontalLayout->setSpacing(spacing);
    if (context->GetLeftRight() != 0) {
        // removeWidget only takes the side area out of the row and does not delete it; adding it
        // again puts it at the end, behind the centre.
        m_pUi->horizontalLayout->removeWidget(m_pUi->OptionWidget);
        m_pUi->horizontalLayout->addWidget(m_pUi->OptionWidget);
        if (context->GetOemType() == 1) {
            m_pUi->horizontalLayout_3->removeWidget(m_pUi->m_btnFullScreen);
            // Index 6 counts the row without the button, which has just been taken out; inserting
            // before removing would shift the place.
            m_pUi->horizontalLayout_3->insertWidget(6, m_pUi->m_btnFullScreen);
        }
    } else if (context->GetOemType() == 2) {
        m_pUi->TextLogoWidget->setMinimumSize(465, 40);
    }

    m_pFrame->ApplyLogo(ProgramDirectory() + QStringLiteral("/../Resources/NVRLogoText.png"),
                        CPageFrame::MissingLogo::Collapse);

    m_pUi->OptionWidget->setStyleSheet(
        QStringLiteral("QWidget#OptionWidget{%1}")
            .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"))));

    ApplyButtonSkin(m_pUi->m_KeyMenu, QStringLiteral("MainWig_MenuNorm_Chk"));
    m_pFrame->ApplySkin();
}

void CMainWidget::ApplyRights()
{
    m_pFrame->ShowPageButtonsByRights();
}

QToolButton *CMainWidget::PageButton(int page) const
{
    return m_pFrame->PageButton(page);
}

// Gives null for a number out of range, for a page not made yet and for one destroyed since, as
// the QPointer clears itself. The live grid is not kept in this array by the code that makes it;
// DisplayWidget() returns it.
QWidget *CMainWidget::Page(MainPage page) const
{
    return page >= 0 && page < PAGE_KIND_COUNT ? m_pages[page].data() : nullptr;
}

// ---- texts --------------------------------------------------------------------------------------

void CMainWidget::translation(LanguageType)
{
    // The type is not used: the texts are looked up again through CInitLanguage, after the button
    // fonts have been refreshed.
    CORVANE_ASSERT_GUI_THREAD();
    m_pFrame->RefreshPageButtonFonts();
    translation();
}

void CMainWidget::translation()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->tabpage_Monitor->setText(Tr("Tab.Monitor"));
    m_pUi->tabpage_PlayBack->setText(Tr("Tab.Playback"));
    m_pUi->tabpage_PersonnelManage->setText(Tr("Tab.UserManage"));
    m_pUi->tabpage_DevManage->setText(Tr("Tab.DeviceManage"));
    m_pUi->tabpage_BusinessManage->setText(Tr("Tab.Business"));
    m_pUi->tabpage_SystemManage->setText(Tr("Tab.SystemManage"));
    m_pUi->m_btnFullScreen->setText(m_pFrame->FullScreenText());
    m_pUi->m_KeyMenu->setToolTip(
        CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.User menu")));
    m_pUi->TextLogoWidget->setToolTip(Tr("Hint.Version information"));
}

// ---- pages --------------------------------------------------------------------------------------

void CMainWidget::TakeCenterPage()
{
    if (!m_pCurrentCenterPage)
        return;
    // Taking a page out of the layout leaves it a child of its parent widget. Without the hide it
    // would stay painted at its old place under the next page. It is not deleted, so it keeps its
    // state for the next visit.
    m_pUi->CenterLayout->removeWidget(m_pCurrentCenterPage);
    m_pCurrentCenterPage->hide();
    m_pCurrentCenterPage = nullptr;
}

void CMainWidget::ShowCenterPage(MainPage page, QToolButton *button)
{
    m_pUi->OptionWidget->hide();
    TakeCenterPage();
    // The QPointer is null before the first visit and after the page was destroyed, so both cases
    // create it. If CreatePage gives nothing, the empty widget is shown and the next visit tries
    // again.
    if (!m_pages[page])
        m_pages[page] = CreatePage(page, m_pageContext);
    QWidget *widget = m_pages[page] ? m_pages[page].data() : m_pEmptyCenter;
    m_pUi->CenterLayout->addWidget(widget);
    m_pCurrentCenterPage = widget;
    widget->show();
    // The business page opens its first module each time it is chosen.
    if (page == PAGE_BUSINESS && m_pages[page])
        emit m_pageLinks.sig_ShowBusinessPage();
    m_pFrame->SetCurrentPageButton(button);
}

// Shows the live view, building its parts on the first call: side panel, grid with its
// connections, CPU-usage widget. The panel comes before the grid because the grid's connections
// use it as a sender. Later calls only put the existing parts back into their layouts.
void CMainWidget::intPageMonitor(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pCurrentSidePage) {
        m_pUi->vLayout_option->removeWidget(m_pCurrentSidePage);
        m_pCurrentSidePage->hide();
    }
    if (!m_pSidePanel) {
        auto *panel = new CRTMonitorOption(this, m_pageContext);
        connect(panel, &CRTMonitorOption::sig_ShowAlarmLumsel, this,
                &CMainWidget::slot_ShowAlarmLumsel);
        // Stored only when built and connected, so a thread that reads the atomic pointer sees
        // either null or a finished panel.
        m_pSidePanel = panel;
    }
    m_pUi->vLayout_option->addWidget(m_pSidePanel);
    // std::atomic has no arrow operator, so the pointer is loaded explicitly.
    m_pSidePanel.load()->show();
    m_pCurrentSidePage = m_pSidePanel;
    TakeCenterPage();
    // The connections are made together with the grid. Outside this block each visit would add
    // another set, and every signal would then be handled several times.
    if (!m_pDisplayWidget) {
        m_pDisplayWidget = new CDisplayWidget(this, m_pageContext);
        CDisplayWidget *display = m_pDisplayWidget;
        // What the live-view handle tells the live windows, straight to the grid (queued to the
        // GUI thread when told on another thread); kind 0 is a live window.
        CRealPlayHandle *live = m_pageContext.controllers.liveView;
        connect(live, &CRealPlayHandle::sig_resetWnd, display, [display](int window, int kind) {
            if (kind == 0)
                display->slot_resetWnd(window);
        });
        connect(live, &CRealPlayHandle::sig_startReconnectTimer, display,
                &CDisplayWidget::slot_startReconnectTimer);
        // The signal carries the button as a plain int, so the lambda turns it into the enum the
        // grid's slot takes; the value is not range-checked here.
        connect(live, &CRealPlayHandle::sig_setWndBtnState, display,
                [display](int window, int button, int state) {
                    display->slot_SetWndBtnState(window, static_cast<Btn_type_EX>(button), state);
                });
        connect(live, &CRealPlayHandle::sig_setWndMessage, display,
                &CDisplayWidget::slot_SetMessage);
        connect(live, &CRealPlayHandle::sig_setWndTitle, display,
                &CDisplayWidget::slot_SetWindTitle);
        connect(live, &CRealPlayHandle::sig_refreshWndBtnStatus, display,
                &CDisplayWidget::refreshWndStatus);
        // The active window the user or the program chose, and a window's volume.
        connect(display, &CDisplayWidget::sig_activeWnd, this, &CMainWidget::slot_onActiveWnd);
        connect(display->Grid(), &CLumsel::sig_VoiceChanged, this, &CMainWidget::slot_setDecVoice);
        // Every open into a live window begins by closing what the window showed: the window's
        // decode-password prompt is looked at again once the open has filled the record.
        connect(
            live, &CRealPlayHandle::sig_setFunctionParam, display,
            [display](int, int) { display->RefreshPasswordPrompts(); }, Qt::QueuedConnection);
        // The window's own: the streams that wait for their decode password and the clamped
        // active window.
        connect(this, &CMainWidget::sig_DecodePasswordWanted, display,
                &CDisplayWidget::slot_DecodePasswordWanted);
        connect(this, &CMainWidget::sig_setActiceWnd, display, &CDisplayWidget::slot_setActiveWnd);
        // A channel's sound level (from the message thread), the mouse function the live-view
        // handle gives a window, and the number of windows the side panel's tools choose.
        connect(this, &CMainWidget::sig_SetAudioVoice, display, &CDisplayWidget::SetVoiceValue);
        // The same signal as the prompt refresh above, but with the default connection type:
        // emitted on the GUI thread, it reaches the grid at once, ahead of the queued refresh.
        connect(live, &CRealPlayHandle::sig_setFunctionParam, display->Grid(),
                &CLumsel::SetFunctionParam);
        connect(m_pSidePanel.load(), &CRTMonitorOption::sig_ChangeWndNum, display,
                &CDisplayWidget::setPageNum);
    }
    if (!m_pCpuWidget && m_options.cpuWidget) {
        CTamsin::SetTextSource(
            [](const QString &key) { return CInitLanguage::GetInstance()->Translate(key); });
        m_pCpuWidget = new CTamsin(this);
        // Only the size 180 x 25 lasts: PlaceStatusBar moves the widget to the window's corner
        // straight away, and shortens the ticker to make room for it.
        m_pCpuWidget->setGeometry(800, 665, 180, 25);
        m_pCpuWidget->show();
        PlaceStatusBar();
    }
    m_pUi->CenterLayout->addWidget(m_pDisplayWidget);
    m_pCurrentCenterPage = m_pDisplayWidget;
    m_pDisplayWidget->show();
    m_pFrame->SetCurrentPageButton(m_pUi->tabpage_Monitor);
    m_pUi->OptionWidget->show();
}

// Leaves the centre page and the current page button as they are; playback is shown through the
// signal slot_ShowPlaybackDlg sends. The right is checked before the page is made, so a refused
// call creates nothing.
void CMainWidget::intPlayback(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!MayOpenPage(PAGE_BUTTON_PLAYBACK))
        return;
    if (!m_pages[PAGE_PLAYBACK])
        m_pages[PAGE_PLAYBACK] = CreatePage(PAGE_PLAYBACK, m_pageContext);
    slot_ShowPlaybackDlg();
}

void CMainWidget::intPagePersManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Rights are checked here too: hiding a button is not enough when the page is reached by
    // number (slot_ChangePage) or by a stray signal.
    if (!MayOpenPage(PAGE_BUTTON_PERSONNEL))
        return;
    ShowCenterPage(PAGE_PERSONNEL_MANAGE, m_pUi->tabpage_PersonnelManage);
}

void CMainWidget::intPageDevManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!MayOpenPage(PAGE_BUTTON_DEVICES))
        return;
    ShowCenterPage(PAGE_DEVICE_MANAGE, m_pUi->tabpage_DevManage);
}

void CMainWidget::intPageBusManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!MayOpenPage(PAGE_BUTTON_BUSINESS))
        return;
    ShowCenterPage(PAGE_BUSINESS, m_pUi->tabpage_BusinessManage);
}

void CMainWidget::intPageSysManage(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    ShowCenterPage(PAGE_SYSTEM_MANAGE, m_pUi->tabpage_SystemManage);
}

void CMainWidget::intPageRemoteCfg(ulong device)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A device's remote configuration is device management.
    if (!CDataCenter::GetInstance()->HasRight(RightDeviceManage))
        return;
    m_pUi->OptionWidget->hide();
    TakeCenterPage();
    if (!m_pages[PAGE_REMOTE_CONFIG])
        m_pages[PAGE_REMOTE_CONFIG] = CreatePage(PAGE_REMOTE_CONFIG, m_pageContext);
    QWidget *host =
        m_pages[PAGE_REMOTE_CONFIG] ? m_pages[PAGE_REMOTE_CONFIG].data() : m_pEmptyCenter;
    m_pUi->CenterLayout->addWidget(host);
    m_pCurrentCenterPage = host;
    host->show();
    // Sent last, when the page exists and is shown. The empty widget has no use for a device, so
    // nothing is sent for it.
    if (host != m_pEmptyCenter)
        emit m_pageLinks.sig_ShowRemoteConfigure(device);
}

// Takes the number of a page button (PAGE_BUTTON_...), not a MainPage value. An unknown number
// changes no page.
void CMainWidget::slot_ChangePage(int page)
{
    CORVANE_ASSERT_GUI_THREAD();
    switch (page) {
    case PAGE_BUTTON_MONITOR:
        intPageMonitor(true);
        break;
    case PAGE_BUTTON_PLAYBACK:
        intPlayback(true);
        break;
    case PAGE_BUTTON_PERSONNEL:
        intPagePersManage(true);
        break;
    case PAGE_BUTTON_DEVICES:
        intPageDevManage(true);
        break;
    case PAGE_BUTTON_BUSINESS:
        intPageBusManage(true);
        break;
    case PAGE_BUTTON_SYSTEM:
        intPageSysManage(true);
        break;
    default:
        break;
    }
    // Reached for every number, even when the page was refused, so a top bar hidden by
    // SetFullScreen comes back.
    m_pUi->topWiget->show();
}

// Neither creates the page nor checks the right, which intPlayback does; without a page it does
// nothing. The signal hands over the window's place and full-screen state.
void CMainWidget::slot_ShowPlaybackDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pages[PAGE_PLAYBACK])
        emit m_pageLinks.sig_ShowPlayback(m_pFrame->CurrentPlace(), m_pFrame->IsFullScreen());
}

// ---- window buttons and full screen ------------------------------------------------------------

void CMainWidget::SetFullScreen(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Lets the window receive mouse moves with no button pressed. It stays on after full screen
    // ends.
    setMouseTracking(true);
    m_pUi->topWiget->setHidden(on);
    // Full screen has nothing to maximise.
    m_pUi->maxBtn->SetButtonEnabled(!on);
    m_pFrame->SetFullScreen(on);
}

bool CMainWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The position is relative to the logo strip: a press at x 199 opens the box, one at x 200
        // does not. The press is not consumed and still goes to the base class.
        if (watched == m_pUi->TextLogoWidget && CGlobalContext::GetInstance()->GetOemType() == 0 &&
            static_cast<QMouseEvent *>(event)->position().x() < kVersionLogoWidth) {
            VersionDlg dialog(this);
            dialog.ShowVersion(BuildVersionText());
        }
        break;
    case QEvent::ToolTip:
        // Only the part of the logo that opens the version box says so.
        if (watched == m_pUi->TextLogoWidget &&
            (CGlobalContext::GetInstance()->GetOemType() != 0 ||
             static_cast<QHelpEvent *>(event)->pos().x() >= kVersionLogoWidth)) {
            // Returning true consumes the event, so the tooltip set in translation() does not
            // appear here; a tip already showing is hidden as well.
            QToolTip::hideText();
            return true;
        }
        break;
    case QEvent::Resize:
    case QEvent::Move:
        // Qt sends these events once the new geometry is set, so the bar's width is already
        // current. PlaceStatusBar does not move or resize the bar itself, so this does not loop.
        if (watched == m_pUi->statusBar)
            PlaceStatusBar();
        break;
    default:
        break;
    }
    return CTranslationBase::eventFilter(watched, event);
}

// In a window of 1280 x 720 with the 180 x 25 CPU-usage widget, that widget goes to (1100, 695).
// With the bar starting at x 0, right becomes 1100, and a ticker at x 10 gets 1100 - 10 - 10 =
// 1080 pixels. Without the widget, right is the bar's width.
void CMainWidget::PlaceStatusBar()
{
    CORVANE_ASSERT_GUI_THREAD();
    QWidget *bar = m_pUi->statusBar;
    int right = bar->width();
    if (m_pCpuWidget) {
        m_pCpuWidget->move(width() - m_pCpuWidget->width(), height() - m_pCpuWidget->height());
        // The two widgets may have different parents, so both left edges are taken in window
        // coordinates; their difference is the widget's left edge as seen from the bar.
        right = m_pCpuWidget->mapTo(this, QPoint(0, 0)).x() - bar->mapTo(this, QPoint(0, 0)).x();
    }
    // The ticker keeps the form's place at the left (x 10) and scrolls across all the bar
    // leaves, a gap short of the CPU-usage widget (or of the window's edge).
    QWidget *ticker = m_pUi->m_alarmNoticeBar;
    const int left = ticker->x();
    // A very narrow window would give a negative width; it is held at 0.
    ticker->setGeometry(left, ticker->y(), std::max(0, right - left - 10), ticker->height());
}

void CMainWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A page with a wider minimum (the business page's editors) grows the window; keep it on
    // its screen so that nothing of it ends up past the screen's edge.
    if (isMaximized() || isFullScreen() || !isVisible())
        return;
    QScreen *screen = this->screen();
    if (!screen)
        return;
    // The available area leaves out space the desktop reserves, such as a taskbar.
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    if (frame.right() <= area.right() && frame.bottom() <= area.bottom())
        return;
    // Moves the frame back by just the overflow: on an area 0 to 1919, a frame 1400 wide at x 700
    // ends at 2099, so it moves to x 520. An edge that fits stays where it is.
    frame.moveRight(qMin(frame.right(), area.right()));
    frame.moveBottom(qMin(frame.bottom(), area.bottom()));
    // The left and top edges win when the frame is larger than the area: 2000 wide on 1920 would
    // start at x -80 and is put at 0, leaving the overflow on the right. move() takes the frame's
    // corner, which matches frameGeometry().
    move(qMax(area.left(), frame.left()), qMax(area.top(), frame.top()));
}
