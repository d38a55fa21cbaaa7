/*
 * Shows the recording and sound state of the active live window and turns clicks and slider moves
 * into signals carrying that window's number. It carries out nothing itself: the receivers of
 * sig_lumselmessage and sig_setVoice do the work, and OnActiveWndChanged reads the result back
 * from the play window state. m_nWindow links the two directions, since it is set there and sent
 * with every signal. Updates from the program must not look like user input, or they would go back
 * out as commands.
 */
#include "mainwindow/ChannelContralWidget.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PlayWindows.h"
#include "app/ThreadCheck.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace {
CPictureButton *MakeToggle(QWidget *parent)
{
    CPictureButton *button = new CPictureButton(parent);
    // Checkable, so Qt flips the button on a click before clicked is emitted: it shows the
    // requested state at once, and the next OnActiveWndChanged for a live window sets it to the
    // real one.
    button->setCheckable(true);
    ApplyButtonSkin(button, QStringLiteral("MainWig_onOFF_Chk"));
    return button;
}

QToolButton *MakeIconButton(const QString &icon, QWidget *parent)
{
    QToolButton *button = new QToolButton(parent);
    button->setIcon(
        QIcon(CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"), icon)));
    button->setAutoRaise(true);
    return button;
}
} // namespace

CChannelContralWidget::CChannelContralWidget(QWidget *parent) : QWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pRecord = MakeToggle(this);
    m_pListen = MakeToggle(this);
    m_pStop = MakeIconButton(QStringLiteral("stop"), this);
    m_pSnapshot = MakeIconButton(QStringLiteral("snapshot"), this);
    m_pVolume = new QSlider(Qt::Horizontal, this);
    m_pVolume->setStyleSheet(
        QStringLiteral(
            "QSlider::groove{border: 1px solid #999999;border-radius:3px;height: 5px;\t\t\t"
            "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(175, 175, 175), "
            "stop:1 rgb(255, 255, 255));margin: 2px 0;}\tQSlider::handle{border-image: url(%1);"
            "width: 23px;margin: -3px -1;}")
            .arg(CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"),
                                                            QStringLiteral("slideBlock"))));
    m_pRecordLabel = new QLabel(this);
    m_pStopLabel = new QLabel(this);
    m_pSnapshotLabel = new QLabel(this);
    m_pListenLabel = new QLabel(this);
    m_pVolumeLabel = new QLabel(this);

    QGridLayout *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_pRecordLabel, 0, 0);
    grid->addWidget(m_pRecord, 0, 1);
    grid->addWidget(m_pStopLabel, 0, 2);
    grid->addWidget(m_pStop, 0, 3);
    grid->addWidget(m_pSnapshotLabel, 1, 0);
    grid->addWidget(m_pSnapshot, 1, 1);
    grid->addWidget(m_pListenLabel, 1, 2);
    grid->addWidget(m_pListen, 1, 3);
    grid->addWidget(m_pVolumeLabel, 2, 0);
    // Spans columns 1 to 3, so the slider is as wide as the label and control pairs of the rows
    // above.
    grid->addWidget(m_pVolume, 2, 1, 1, 3);
    Retranslate();

    // clicked comes from the user, not from setChecked, so OnActiveWndChanged can set the toggles
    // without sending a record or sound command. With toggled instead, merely selecting a
    // recording window would send one.
    connect(m_pRecord, &QToolButton::clicked, this, &CChannelContralWidget::slot_onRecordClick);
    connect(m_pSnapshot, &QToolButton::clicked, this, &CChannelContralWidget::slot_onCaptureClick);
    connect(m_pListen, &QToolButton::clicked, this, &CChannelContralWidget::slot_onAudioClick);
    connect(m_pStop, &QToolButton::clicked, this, &CChannelContralWidget::slot_onStopClick);
    // Unlike clicked, valueChanged also fires when code moves the slider, which is why
    // slot_SetPose has to block it. During a drag it fires for each new value, not just at
    // release.
    connect(m_pVolume, &QSlider::valueChanged, this, &CChannelContralWidget::slot_OnSliderMove);
    // Comes last because it sets the buttons and the slider, which must all exist by now. If the
    // active window is not live, m_nWindow stays at its initial 0 and the controls start disabled.
    OnActiveWndChanged(CGlobalContext::GetInstance()->m_nActiveLiveWnd);
}

void CChannelContralWidget::OnActiveWndChanged(int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    PlayWndState info;
    // Without a state for this window everything stays as it was, including m_nWindow and the
    // enabled controls.
    if (!CGlobalContext::GetInstance()->PlayWindows()->Snapshot(CPlayWindows::LIVE, window, &info))
        return;
    if (info.m_nPlayMode == CPlayWndInfo::PLAY_LIVE) {
        m_nWindow = window;
        EnableControls(true);
        m_pRecord->setChecked(info.m_byRecording != 0);
        m_pListen->setChecked(info.m_bySound != 0);
        // Must follow EnableControls(true), which enables the slider too: volume is only for a
        // window with sound on. For window 3 with recording 1 and sound 0, Record is checked,
        // Listen is not, and the slider is disabled while the other controls work.
        m_pVolume->setEnabled(info.m_bySound != 0);
        return;
    }
    // m_nWindow is left alone here: after live window 2, choosing a window that is not live
    // disables the controls while Window() still returns 2.
    m_pRecord->setChecked(false);
    m_pListen->setChecked(false);
    EnableControls(false);
}

void CChannelContralWidget::EnableControls(bool enable)
{
    m_pRecord->SetButtonEnabled(enable);
    m_pListen->SetButtonEnabled(enable);
    m_pSnapshot->setEnabled(enable);
    m_pStop->setEnabled(enable);
    m_pVolume->setEnabled(enable);
}

void CChannelContralWidget::Retranslate()
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pRecordLabel->setText(language->Translate(QStringLiteral("Tools.Record")));
    m_pStopLabel->setText(language->Translate(QStringLiteral("Tools.Stop")));
    m_pSnapshotLabel->setText(language->Translate(QStringLiteral("Tools.Screenshot")));
    m_pListenLabel->setText(language->Translate(QStringLiteral("Tools.Listenning")));
    m_pVolumeLabel->setText(language->Translate(QStringLiteral("Tools.Volume:")));
}

void CChannelContralWidget::slot_onRecordClick()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_lumselmessage(m_nWindow, BTN_RECORD);
}

void CChannelContralWidget::slot_onCaptureClick()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_lumselmessage(m_nWindow, BTN_SNAPSHOT);
}

void CChannelContralWidget::slot_onAudioClick()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_lumselmessage(m_nWindow, BTN_SOUND);
}

void CChannelContralWidget::slot_onStopClick()
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_lumselmessage(m_nWindow, BTN_CLOSE);
}

void CChannelContralWidget::slot_OnSliderMove(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_setVoice(m_nWindow, value);
}

void CChannelContralWidget::slot_SetPose(int value)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A volume the device reported is shown, not sent back to it.
    const QSignalBlocker quiet(m_pVolume);
    // setValue keeps the value within the slider's range. The blocker restores the signals on
    // return, so the user's next drag is reported again.
    m_pVolume->setValue(value);
}
