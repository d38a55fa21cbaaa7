/*
 * Builds a page of translated buttons and keeps its time-record switch in step with the backup
 * state held in the global context. A click on the switch reads that state, calls the matching
 * function in m_backUp and then sets the switch from the state again; the link's
 * sig_BackStatusChange leads to the same refresh when the state changes later. The e-map and alarm
 * buttons only pass their click on, one to a callback and one as a signal. UpdateForWindow
 * refreshes the switch as well and decides whether the show-type button is enabled.
 */
#include "mainwindow/ToolsMoreWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWndInfo.h"
#include "app/ThreadCheck.h"
#include "mainwindow/BackUpControl.h"
#include "store/DataCenter.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"

#include "ui_ToolsMoreWidget.h"

#include <QIcon>

namespace {
// Backup program states of the application context.
constexpr int kBackupNotRunning = 0;
// The one state in which the switch shows as on; a click then asks for a pause.
constexpr int kBackupTimeRecording = 2;

QString Tabs(int count)
{
    return QString(count, QLatin1Char('\t'));
}
} // namespace

// Without backUp the functions in m_backUp stay empty until SetBackUpActions fills them, and a
// click on the switch then only refreshes it.
CToolsMoreWidget::CToolsMoreWidget(QWidget *parent, CBackUpControl *backUp,
                                   std::function<void()> showEmap)
    : QWidget(parent), m_pUi(new Ui::CToolsMoreWidget), m_showEmap(std::move(showEmap))
{
    CORVANE_ASSERT_GUI_THREAD();
    // Creates the child widgets that the m_pUi pointers refer to, so it has to come before their
    // first use below.
    m_pUi->setupUi(this);
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pUi->m_lbEMap->setText(language->Translate(QStringLiteral("Tools.E-Map")));
    m_pUi->m_lbAlarmLink->setText(language->Translate(QStringLiteral("Tools.AlarmLink:")));
    m_pUi->m_lbRdPlan->setText(language->Translate(QStringLiteral("Tools.TimeRecord")));
    m_pUi->m_lbSVAC->setText(language->Translate(QStringLiteral("Tools.ShowType")));

    CDataCenter *store = CDataCenter::GetInstance();
    m_pUi->m_btnEmap->setEnabled(store->HasRight(RightEmap));
    m_pUi->m_btnAlarm->setEnabled(store->HasRight(RightAlarmLink));

    CGlobalContext *context = CGlobalContext::GetInstance();
    if (context->GetOemType() == CGlobalContext::OEM_VANDEL) {
        setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
        m_pUi->m_btnStoragePlan->setStyleSheet(
            QStringLiteral(
                "CPictureButton{ border:0px;border-radius:5px;width:97px; height:27px;") +
            Tabs(11) + QStringLiteral("background-image:url(../Resources/buttons/off.png);}") +
            Tabs(11) +
            QStringLiteral(
                "CPictureButton:checked {background-image:url(../resources/buttons/on.png);}"));
    } else {
        ApplyButtonSkin(m_pUi->m_btnStoragePlan, QStringLiteral("MainWig_onOFF_Chk"));
    }
    // The first position comes from the saved setting; the first call of slot_ChangeBackUpBtn
    // replaces it with the backup state.
    m_pUi->m_btnStoragePlan->setChecked(store->GetSystemSettings().basic.startRecordPlan);
    m_pUi->m_btnStoragePlan->SetButtonEnabled(store->HasRight(RightBackup));

    // For example, a side width of 260 with margins of 10 on both sides fixes the page at 240; a
    // result of zero or less sets no width.
    const int width = context->GetMainSideWidth() - context->GetMainSideContentMargins().left() -
                      context->GetMainSideContentMargins().right();
    if (width > 0)
        setFixedWidth(width);
    m_pUi->m_btnEmap->setIcon(
        QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("map"))));
    m_pUi->m_btnAlarm->setIcon(
        QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("alarm"))));

    connect(m_pUi->m_btnEmap, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowEmap);
    connect(m_pUi->m_btnAlarm, &QToolButton::clicked, this,
            &CToolsMoreWidget::slot_ShowAlarmLumsel);
    // setChecked does not emit clicked, so the refresh in slot_ChangeBackUpBtn cannot itself ask
    // for a start or a pause.
    connect(m_pUi->m_btnStoragePlan, &QToolButton::clicked, this,
            &CToolsMoreWidget::slot_ChangeStoragePlan);
    if (backUp) {
        connect(backUp, &CBackUpControl::sig_BackStatusChange, this,
                &CToolsMoreWidget::slot_ChangeBackUpBtn);
        // These functions hold the bare backUp pointer. Qt ends the connection above when the link
        // is destroyed, but not these, so the link must outlive the last click on the switch.
        m_backUp.start = [backUp](bool timeRecord) { backUp->StartBackUp(timeRecord); };
        m_backUp.pause = [backUp] { backUp->PauseBackUp(); };
        m_backUp.resume = [backUp] { backUp->ResumeBackUp(); };
    }

    m_pUi->m_lbSVAC->hide();
    m_pUi->m_btnShowType->hide();
}

CToolsMoreWidget::~CToolsMoreWidget()
{
    // Frees only the structure of pointers; the widgets are children of this one and go with it.
    delete m_pUi;
}

QToolButton *CToolsMoreWidget::EmapButton() const
{
    return m_pUi->m_btnEmap;
}

QToolButton *CToolsMoreWidget::AlarmButton() const
{
    return m_pUi->m_btnAlarm;
}

CPictureButton *CToolsMoreWidget::StoragePlanButton() const
{
    return m_pUi->m_btnStoragePlan;
}

QToolButton *CToolsMoreWidget::ShowTypeButton() const
{
    return m_pUi->m_btnShowType;
}

void CToolsMoreWidget::slot_ShowEmap()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The main window keeps the one e-map window.
    if (m_showEmap)
        m_showEmap();
}

void CToolsMoreWidget::slot_ShowAlarmLumsel()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_showAlarmLumsel();
}

void CToolsMoreWidget::slot_ChangeStoragePlan(bool)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The state picks the request, not the button's position: 0 starts a time recording, 1 and 3
    // resume, 2 pauses, and other values ask for nothing.
    switch (CGlobalContext::GetInstance()->m_nBackupState.load()) {
    case kBackupNotRunning:
        if (m_backUp.start)
            m_backUp.start(true);
        break;
    case 1:
    case 3:
        if (m_backUp.resume)
            m_backUp.resume();
        break;
    case kBackupTimeRecording:
        if (m_backUp.pause)
            m_backUp.pause();
        break;
    default:
        break;
    }
    // The switch shows the program's state, not the click: an ask that changed nothing (or
    // a state with no ask) must not leave it looking switched.
    slot_ChangeBackUpBtn();
}

void CToolsMoreWidget::slot_ChangeBackUpBtn()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only state 2 checks the switch; with 0, 1 or 3 it shows as off.
    m_pUi->m_btnStoragePlan->setChecked(CGlobalContext::GetInstance()->m_nBackupState.load() ==
                                        kBackupTimeRecording);
}

void CToolsMoreWidget::UpdateForWindow(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    slot_ChangeBackUpBtn();
    bool svac = false;
    PlayWndState info;
    // The order of the conditions matters: info is looked at only after Snapshot has succeeded. A
    // failed snapshot or a window in another play mode leaves the button disabled.
    if (CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &info) &&
        info.m_nPlayMode == PlayWndState::PLAY_LIVE) {
        CHANNEL_DECODE_INFO decode;
        // A result of 0 means decode was filled; it is not initialised here, so SupportSvac may be
        // read only after that test.
        svac = CDataCenter::GetInstance()->GetChannelDecodeInfo(info.m_nDeviceId, info.m_nChannel,
                                                                &decode) == 0 &&
               decode.SupportSvac != 0;
    }
    m_pUi->m_btnShowType->setEnabled(svac);
}
