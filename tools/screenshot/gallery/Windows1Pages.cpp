// Gallery pages of the frameless dialogs, the prompt, message and version boxes, the corner
// tip and the skinned buttons in every state.
#include "GalleryRegistry.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "widgets/FieldName.h"
#include "widgets/MessageDialog.h"
#include "widgets/MyToolButton.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/PushButton.h"
#include "widgets/TipMessageWidget.h"
#include "widgets/TipsDlg.h"
#include "widgets/TitleDialog.h"
#include "widgets/VersionDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// A picture button of a skin group forced into one state, as the user would see it.
CPictureButton *StateButton(const QString &group, bool checkable, int state, const QString &text)
{
    auto *b = new CPictureButton;
    b->setCheckable(checkable);
    b->setText(text);
    b->setMinimumSize(76, 24);
    ApplyButtonSkin(b, group);
    if (state >= 4)
        b->setChecked(true);
    if (state == 3 || state == 7)
        b->setEnabled(false);
    return b;
}

void ButtonsPage(GalleryCamera &camera)
{
    struct Group
    {
        const char *name;
        bool checkable;
        const char *textKey; // nullptr: a picture-only button
    };
    static const Group groups[] = {
        {"UIInside_Operate_Chk", true, "OK"},  {"Login_Operate_Chk", true, "Cancel"},
        {"MainWig_Operate_Btn", false, "OK"},  {"MainWig_onOFF_Chk", true, nullptr},
        {"MainWig_Min_Btn", false, nullptr},   {"MainWig_MaxNorm_Chk", true, nullptr},
        {"MainWig_Close_Btn", false, nullptr},
    };
    static const char *const columns[] = {"normal",          "hover",           "pressed",
                                          "disabled",        "checked",         "checked hover",
                                          "checked pressed", "checked disabled"};
    QWidget page;
    page.setObjectName(QStringLiteral("galleryButtons"));
    auto *grid = new QGridLayout(&page);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < 8; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c])), 0, c + 1, Qt::AlignCenter);
    QList<QPair<CPictureButton *, int>> forced;
    int row = 1;
    for (const Group &g : groups) {
        grid->addWidget(new QLabel(QString::fromLatin1(g.name)), row, 0);
        for (int state = 0; state < (g.checkable ? 8 : 4); ++state) {
            CPictureButton *b = StateButton(QString::fromLatin1(g.name), g.checkable, state,
                                            g.textKey ? Tr(g.textKey) : QString());
            grid->addWidget(b, row, state + 1, Qt::AlignCenter);
            forced.append({b, state});
        }
        ++row;
    }
    // The command button (bold while checked) and the labelled tool button.
    grid->addWidget(new QLabel(QStringLiteral("CPushButton")), row, 0);
    for (int checked = 0; checked < 2; ++checked) {
        auto *b = new CPushButton;
        b->setText(Tr("OK"));
        b->setCheckable(true);
        b->EmitBtnChecked(checked == 1);
        grid->addWidget(b, row, checked ? 5 : 1, Qt::AlignCenter);
    }
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("CMyToolButton")), row, 0);
    for (int checked = 0; checked < 2; ++checked) {
        auto *b = new CMyToolButton;
        b->SetText(Tr("System.Prompt"));
        b->setChecked(checked == 1);
        grid->addWidget(b, row, checked ? 5 : 1, 1, 3);
    }
    page.show();
    QApplication::processEvents();
    // Forced after the first layout: a resize recomputes the state from hover and press.
    for (const auto &f : forced)
        f.first->SetPictureState(f.second);
    camera.Shoot(&page);
}

void TitleDialogPage(GalleryCamera &camera)
{
    CTitleDialog dialog;
    dialog.SetTitle(Tr("System.Prompt"));
    auto *body = new QLabel(Tr("Tip.The device is not online!"));
    body->setAlignment(Qt::AlignCenter);
    body->setMinimumSize(300, 100);
    dialog.BodyLayout()->addWidget(body);
    camera.Shoot(&dialog);
}

void TipsWarningPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The device is not online!"), Tr("System.Prompt"), true, 0);
}

// The camera button of a window whose picture folder was set too long by hand.
void PicturePathTooLongPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The picture was not taken: the path of its file would be too long. "
                          "Please choose a shorter folder on the System page for:") +
                           QLatin1Char('\n') + FieldNameFromLabel(Tr("Sys.PicturePath:")),
                       Tr("System.Prompt"), true, 0);
}

// The record button of a window when the record folder is too long for two channels' file names
// (their devices' names are longer) while the others record.
void RecordPathTooLongPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The path of the record file would be too long. Please choose a "
                          "shorter folder on the System page for:") +
                           QLatin1Char('\n') + FieldNameFromLabel(Tr("Sys.HandleRecordingPath:")) +
                           QStringLiteral("\n\n") + Tr("Tip.Not recording:") +
                           QStringLiteral("\nLoading Bay Entrance Camera:Channel1"
                                          "\nWarehouse North Camera:Channel1"),
                       Tr("System.Prompt"), true, 0);
}

void TipsQuestionPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.Waite for backup process to quit!"), Tr("System.Prompt"), false, -1);
}

void MessageDialogPage(GalleryCamera &camera)
{
    CMessageDialog dialog;
    dialog.SetCloseButtonVisible(false);
    dialog.SetText(Tr("Tip.Waite for backup process to quit!"));
    camera.Shoot(&dialog);
}

void VersionPage(GalleryCamera &)
{
    VersionDlg dialog;
    dialog.ShowVersion(
        QStringLiteral("Corvane3 V3.0.0\nQt %1").arg(QString::fromLatin1(qVersion())));
}

// The corner notice, still (its slide-in stopped), showing the text.
void ShootCornerTip(GalleryCamera &camera, const QString &text)
{
    auto *tip = new CTipMessageWidget;
    tip->AnimationTimer()->stop();
    tip->SetTipText(text);
    camera.Shoot(tip);
    delete tip;
}

void CornerTipPage(GalleryCamera &camera)
{
    ShootCornerTip(
        camera,
        QStringLiteral("/home/operator/Corvane3/Snapshot/Front door_01_20261212223015.jpg"));
}

// What the operator sees when a talk's microphone goes away (the sound server stopped).
void TalkEndedTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera, Tr("Tip.Talk ended: the microphone is no longer available!"));
}

// An AVI recording refused for a camera whose stream waits for its decode password.
void RecordingRefusedTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera,
                   Tr("Tip.Recording was not started: the stream waits for its decode password. "
                      "Enter it (right-click the window) or record h264 files.") +
                       QStringLiteral("\nYard Camera:Channel1"));
}

// An AVI recording that began before the stream's header told that it waits for its password.
void RecordingStoppedTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera, Tr("Tip.The AVI recording was stopped: the stream waits for its decode "
                              "password. Enter it (right-click the window) or record h264 files.") +
                               QStringLiteral("\nYard Camera:Channel1"));
}

// A recording that ended before anything was written (stopped before the first key picture).
void NothingRecordedTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera,
                   Tr("Tip.Nothing was recorded:") + QStringLiteral("\nYard Camera:Channel1"));
}

// Three notices that came together (three recordings stopped at once), risen and stacked, as
// the bottom-right corner of the screen shows them.
void StackedTipsPage(GalleryCamera &camera)
{
    QList<CTipMessageWidget *> tips;
    for (const char *channel :
         {"Front Door:Channel1", "Gate Camera:Channel1", "Yard Camera:Channel1"}) {
        auto *tip = new CTipMessageWidget;
        tip->AnimationTimer()->stop();
        tip->SetTipText(Tr("Tip.Nothing was recorded:") + QLatin1Char('\n') +
                        QString::fromLatin1(channel));
        tip->show();
        tips << tip;
    }
    for (int i = 0; i < 25; ++i)
        for (CTipMessageWidget *tip : std::as_const(tips))
            tip->slot_TimerOut();
    QTest::qWait(300);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const int height = qMin(area.height(), 3 * tips.first()->height() + 60);
    QLabel shot;
    shot.setPixmap(
        screen->grabWindow(0, area.right() + 1 - 360, area.bottom() + 1 - height, 360, height));
    shot.move(area.topLeft());
    qDeleteAll(tips);
    camera.Shoot(&shot);
}

// The backup program left out a camera whose stream waits for its decode password (AVI files).
void BackupLockedPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The backup program did not record: AVI files cannot keep the decode "
                          "password this stream waits for. Record h264 files (System page).") +
                           QStringLiteral("\nYard Camera:Channel1"),
                       Tr("System.Prompt"), true, 0);
}

// The backup program records again after it told that it stopped for want of room.
void BackupRoomAgainTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera, Tr("Tip.Backup recording goes on: there is room on the disk again."));
}

// The backup program could not write two cameras' files into its folder.
void BackupWriteFailedPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The backup program could not write into this folder (a disk error, "
                          "a disk gone or a file size limit):") +
                           QStringLiteral("\n/media/backup-disk/BackRecord\n\n") +
                           Tr("Tip.These recordings ended. Each is tried again at its next alarm, "
                              "and within a minute while it is to record:") +
                           QStringLiteral("\nFront Door:Channel 01\nLoading Bay Entrance "
                                          "Camera:Channel1"),
                       Tr("System.Prompt"), true, 0);
}

// Alarm recordings cut short by a stop for room, after recording went on again.
void BackupCutShortPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.Backup recording stopped for want of disk space, so these "
                          "recordings were cut short:") +
                           QStringLiteral("\nFront Door:Channel 01\nYard Camera:Channel1\n\n") +
                           Tr("Tip.Backup recording goes on: there is room on the disk again."),
                       Tr("System.Prompt"), true, 0);
}

// The backup folder's disk went (unplugged) while two cameras recorded into it.
void BackupDiskGonePage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The disk of the backup folder is gone, so backup recording into it "
                          "stopped:") +
                           QStringLiteral("\n/media/operator/backup-disk\n\n") +
                           Tr("Tip.These recordings are held off. Recording goes on by itself "
                              "once the disk is back:") +
                           QStringLiteral("\nDemo Recorder:Front Door\nDemo Recorder:Lobby"),
                       Tr("System.Prompt"), true, 0);
}

// The backup folder's disk is back, and so is recording into it.
void BackupDiskBackTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera,
                   Tr("Tip.Backup recording goes on: the disk of the backup folder is back."));
}

// Every camera whose write had failed writes into the folder again.
void BackupWritesAgainTipPage(GalleryCamera &camera)
{
    ShootCornerTip(camera,
                   Tr("Tip.Backup recording goes on: writing into the backup folder works again."));
}

// The backup program ended unasked: what that means and how recording comes back.
void BackupStoppedPage(GalleryCamera &)
{
    TipsDlg dialog;
    dialog.ShowMessage(Tr("Tip.The backup progress brake down!") + QLatin1Char('\n') +
                           Tr("Tip.Timed and alarm recording of the backup program are off until "
                              "it runs again: it starts again when you switch Timed recording on "
                              "(Live View, Tools, More) or log in again. What it recorded is "
                              "kept."),
                       Tr("System.Prompt"), true, 0);
}

// The write-failed box at its longest: a deep folder, eight channels with long names (two of
// them holding a direction override, a line separator and an escape, as a device may name
// them) and more not named. On a small screen (800 x 600) the text scrolls and OK stays on it.
void BackupWriteFailedLongPage(GalleryCamera &)
{
    const auto title = [](const QString &device, const QString &channel) {
        return IsolatedName(IsolatedName(device) + QLatin1Char(':') + IsolatedName(channel));
    };
    QString text = Tr("Tip.The backup program could not write into this folder (a disk error, a "
                      "disk gone or a file size limit):") +
                   QStringLiteral("\n/media/operator/backup-disk-of-the-north-building/"
                                  "recordings-kept-for-the-insurance-of-the-loading-bays/"
                                  "Corvane3/BackRecord/cameras-of-the-north-building-and-the-"
                                  "yard/2024/\n\n") +
                   Tr("Tip.These recordings ended. Each is tried again at its next alarm, and "
                      "within a minute while it is to record:");
    text += QLatin1Char('\n') + title(QStringLiteral("Gate\u202Eetag"),
                                      QStringLiteral("Channel 01\u2028Backup recording goes on"));
    text += QLatin1Char('\n') + title(QStringLiteral("Shed\x1b[2J"), QStringLiteral("Channel 02"));
    for (int i = 3; i <= 8; ++i)
        text += QLatin1Char('\n') +
                title(QStringLiteral("Loading Bay Entrance Camera of the North Building"),
                      QStringLiteral("Channel %1").arg(i, 2, 10, QLatin1Char('0')));
    text += QLatin1Char('\n') + Tr("Tip.and %1 more").arg(5);
    TipsDlg dialog;
    dialog.ShowMessage(text, Tr("System.Prompt"), true, 0);
}

GalleryRegistration g_buttons("buttons", ButtonsPage);
GalleryRegistration g_titleDialog("title-dialog", TitleDialogPage);
GalleryRegistration g_tipsWarning("tips-warning", TipsWarningPage);
GalleryRegistration g_picturePathTooLong("tips-picture-path-too-long", PicturePathTooLongPage);
GalleryRegistration g_recordPathTooLong("tips-record-path-too-long", RecordPathTooLongPage);
GalleryRegistration g_tipsQuestion("tips-question", TipsQuestionPage);
GalleryRegistration g_messageDialog("message-dialog", MessageDialogPage);
GalleryRegistration g_version("version-dialog", VersionPage);
GalleryRegistration g_cornerTip("corner-tip", CornerTipPage);
GalleryRegistration g_talkEndedTip("corner-tip-talk-ended", TalkEndedTipPage);
GalleryRegistration g_recordingRefusedTip("corner-tip-recording-refused", RecordingRefusedTipPage);
GalleryRegistration g_recordingStoppedTip("corner-tip-recording-stopped", RecordingStoppedTipPage);
GalleryRegistration g_nothingRecordedTip("corner-tip-nothing-recorded", NothingRecordedTipPage);
GalleryRegistration g_stackedTips("corner-tips-stacked", StackedTipsPage);
GalleryRegistration g_backupLocked("tips-backup-locked", BackupLockedPage);
GalleryRegistration g_backupRoomAgainTip("corner-tip-backup-room-again", BackupRoomAgainTipPage);
GalleryRegistration g_backupWriteFailed("tips-backup-write-failed", BackupWriteFailedPage);
GalleryRegistration g_backupWriteFailedLong("tips-backup-write-failed-long",
                                            BackupWriteFailedLongPage);
GalleryRegistration g_backupCutShort("tips-backup-cut-short", BackupCutShortPage);
GalleryRegistration g_backupDiskGone("tips-backup-disk-gone", BackupDiskGonePage);
GalleryRegistration g_backupDiskBackTip("corner-tip-backup-disk-back", BackupDiskBackTipPage);
GalleryRegistration g_backupWritesAgainTip("corner-tip-backup-writes-again",
                                           BackupWritesAgainTipPage);
GalleryRegistration g_backupStopped("tips-backup-stopped", BackupStoppedPage);

} // namespace
