/*
 * Lays out a bar of exclusive tab buttons over one page area and swaps the page when a tab is
 * clicked. The swap happens in slot_tabChange, which the constructor also calls once for the first
 * page. SetActiveWnd reaches only the pages made so far. SetMoreLinks has to be called before the
 * "more" tab is first chosen, because the links are read only while that page is being built.
 * Colour reports enter through HandleVideoColor and reach the colour page by way of sig_setColor.
 */
#include "mainwindow/ToolsWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "app/messages/LiveViewMessages.h"
#include "mainwindow/ChannelContralWidget.h"
#include "mainwindow/ColorControlWidget.h"
#include "mainwindow/PlanTaskContralWidget.h"
#include "mainwindow/ToolsMoreWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

namespace {
// The button is checkable so that the exclusive group can keep the chosen tab down, and its
// expanding width lets the tabs fill the bar.
QToolButton *MakeTab(const QString &text, QWidget *parent)
{
    QToolButton *button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}
} // namespace

CToolsWidget::CToolsWidget(CRealPlayHandle *liveView, QWidget *parent)
    : QFrame(parent), m_liveView(liveView)
{
    CORVANE_ASSERT_GUI_THREAD();
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pLayout = new QGridLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);

    QWidget *bar = new QWidget(this);
    bar->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/RtMonitor_ToolsBtnGroup")));
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pPlanButton = MakeTab(language->Translate(QStringLiteral("Tools.PlanTask")), bar);
    m_pColorButton = MakeTab(language->Translate(QStringLiteral("Tools.ColorContral")), bar);
    m_pMoreButton = MakeTab(language->Translate(QStringLiteral("Tools.More")), bar);
    // The group only tracks which tab is checked; the buttons themselves belong to bar.
    m_pButtonGroup = new QButtonGroup(this);
    m_pButtonGroup->setExclusive(true);
    m_pButtonGroup->addButton(m_pPlanButton);
    m_pButtonGroup->addButton(m_pColorButton);
    m_pButtonGroup->addButton(m_pMoreButton);
    QHBoxLayout *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addWidget(m_pPlanButton);
    barLayout->addWidget(m_pColorButton);
    barLayout->addWidget(m_pMoreButton);
    // The bar takes row 0 across four columns; slot_tabChange puts the page in row 1 with the same
    // span.
    m_pLayout->addWidget(bar, 0, 0, 1, 4, Qt::AlignTop);
    // The page takes all the height under the bar (a page without a layout of its own, like
    // the "more" form, would otherwise get only half of it).
    m_pLayout->setRowStretch(1, 1);

    // The width of 241 lasts only when the side width less its margins, worked out below, is not
    // positive; the height stays 150 either way.
    setFixedSize(241, 150);
    setMaximumHeight(150);
    // The QFrame#ToolsWidget selector below matches this name, which keeps the background off
    // other frames inside the pages.
    setObjectName(QStringLiteral("ToolsWidget"));
    if (context->GetOemType() == CGlobalContext::OEM_VANDEL)
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);"));
    else
        setStyleSheet(QStringLiteral("QFrame#ToolsWidget{%1}")
                          .arg(context->GetStyleValue(QStringLiteral("MultiView/MAIN_BKGround"))));
    const int width = context->GetMainSideWidth() - context->GetMainSideContentMargins().left() -
                      context->GetMainSideContentMargins().right();
    if (width > 0)
        setFixedWidth(width);

    m_pColorButton->setChecked(true);
    // setChecked does not emit buttonClicked, so the slot is called by hand to make and show the
    // first page.
    slot_tabChange(m_pColorButton);
    connect(m_pButtonGroup, &QButtonGroup::buttonClicked, this, &CToolsWidget::slot_tabChange);
}

void CToolsWidget::slot_tabChange(QAbstractButton *button)
{
    CORVANE_ASSERT_GUI_THREAD();
    QWidget *page = nullptr;
    if (button == m_pPlanButton) {
        // Made without a parent; adding it to the layout below makes it a child of this widget.
        if (!m_pPlanPage)
            m_pPlanPage = new CPlanTaskContralWidget;
        page = m_pPlanPage;
    } else if (button == m_pColorButton) {
        if (!m_pColorPage) {
            // The connection is made together with the page, so choosing the tab again does not
            // connect twice and each report moves the sliders once.
            m_pColorPage = new CColorControlWidget(m_liveView, this);
            // The colours the device logic reports for the active window move the sliders.
            connect(this, &CToolsWidget::sig_setColor, m_pColorPage,
                    &CColorControlWidget::slot_SetColorPose);
        }
        page = m_pColorPage;
    } else if (button == m_pMoreButton) {
        if (!m_pMorePage) {
            m_pMorePage = new CToolsMoreWidget(this, m_pBackUp, m_showEmap);
            // Calls of SetActiveWnd from before the page existed did not reach it, so it takes the
            // current active window now.
            m_pMorePage->UpdateForWindow(CGlobalContext::GetInstance()->m_nActiveLiveWnd);
            connect(m_pMorePage, &CToolsMoreWidget::sig_showAlarmLumsel, this,
                    &CToolsWidget::slot_showAlarmLumsel);
        }
        page = m_pMorePage;
    }
    // A button that is none of the three tabs leaves the shown page as it is.
    if (!page)
        return;
    // removeWidget takes the old page out of the layout but does not delete it: it remains a
    // hidden child and keeps its state. Choosing the tab already shown skips this.
    if (m_pCurrentPage && m_pCurrentPage != page) {
        m_pCurrentPage->hide();
        m_pLayout->removeWidget(m_pCurrentPage);
    }
    m_pCurrentPage = page;
    m_pLayout->addWidget(page, 1, 0, 1, 4);
    // A page that was hidden explicitly stays so until it is shown again, even when it is back in
    // the layout.
    page->show();
}

void CToolsWidget::slot_showAlarmLumsel()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_ShowAlarmLumsel();
}

void CToolsWidget::SetActiveWnd(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pChannelPage)
        m_pChannelPage->OnActiveWndChanged(window);
    if (m_pColorPage)
        m_pColorPage->OnActiveWndChanged(window);
    if (m_pMorePage)
        m_pMorePage->UpdateForWindow(window);
}

void CToolsWidget::SetVolumePose(int value)
{
    if (m_pChannelPage)
        m_pChannelPage->slot_SetPose(value);
}

void CToolsWidget::HandleVideoColor(const VideoColorEvent &color)
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    PlayWndState info;
    // Device and channel must both match: with channel 2 of device 5 in the active window, a
    // report for channel 3 of device 5 is dropped. So is a report that comes when Snapshot fails.
    const bool forActive =
        context->PlayWindows()->Snapshot(CPlayWindows::LIVE, context->m_nActiveLiveWnd, &info) &&
        info.m_nDeviceId == color.deviceId && info.m_nChannel == color.channel;
    if (forActive)
        emit sig_setColor(color.brightness, color.contrast, color.saturation, color.hue);
}
