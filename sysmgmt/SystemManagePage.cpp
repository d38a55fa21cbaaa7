/*
 * Shows the system settings as a page of controls and, on OK, writes back those the operator
 * changed. Each show copies the settings from CDataCenter into the controls and ends with a
 * snapshot of the controls, m_shown. OK first checks the server texts, then compares the controls
 * with the snapshot, puts the changed fields into the store and has them saved; a failed save
 * brings back the old settings and the old page state. The shared settings are guarded twice
 * against users who are no system managers: their controls are disabled, and collecting ignores
 * them. Slots whose names begin with on_m_ are connected by name in setupUi, so they must keep
 * following the widget names of the form.
 */
#include "sysmgmt/SystemManagePage.h"

#include "app/FileDialogHook.h"
#include "app/GlobalContext.h"
#include "app/GlobalFunc.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "controllers/IndexedFolders.h"
#include "app/OperationLog.h"
#include "mainwindow/BackUpControl.h"
#include "store/DataCenter.h"
#include "sysmgmt/AutoStartEntry.h"
#include "widgets/EladticTitle.h"
#include "widgets/FieldName.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/StoredValueSpinBox.h"
#include "widgets/TipsDlg.h"
#include "widgets/TimeEditTyping.h"

#include "ui_SystemManagePage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QSignalBlocker>

#include <climits>

namespace {

QString Translate(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// The one form in which a server stands in its field. A field counts as changed when its text
// differs from this text made from the stored values, so showing, checking and collecting must all
// use it. An empty host with port 0 reads ":0", which SplitServerText refuses; callers therefore
// compare first and split only what differs.
QString ServerText(const QString &host, int port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// "address:port" with a port of 1 to 65535; false (outputs untouched) for anything else.
bool SplitServerText(const QString &text, QString &host, int &port)
{
    // The parts go into local strings, so host and port are written only after the whole text has
    // passed. "server:7000" gives "server" and 7000; "server:0", "server:65536" and "server:80a"
    // are refused.
    QString first, second;
    if (SplitColonPair(text, first, second) != 0)
        return false;
    bool ok = false;
    const int number = second.toInt(&ok, 10);
    if (!ok || number < 1 || number > 65535)
        return false;
    host = first;
    port = number;
    return true;
}

// A width or height of zero or less leaves the widget's size alone, so a style without a size does
// not shrink a button to nothing.
void FixSize(QWidget *widget, int width, int height)
{
    if (width > 0 && height > 0)
        widget->setFixedSize(width, height);
}

} // namespace

// The order matters here: setupUi creates the widgets, InitPage fills and rearranges them, and
// only then are the change flags cleared. The stored settings, apart from the language, are not
// loaded here but in showEvent.
CSystemManagePage::CSystemManagePage(QWidget *parent, CBackUpControl *backUp)
    : QWidget(parent), m_pUi(new Ui::CSystemManagePage)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Also connects the on_m_ slots, so from here on filling the language list or setting the
    // recording path already runs page code.
    m_pUi->setupUi(this);
    SelectSectionOnClick(m_pUi->m_teTime);
    m_bArspEditing = m_bTelveshAddrEditing = m_bTelveshKeyEditing = false;
    m_bArspChanged = m_bTelveshChanged = false;

    // Each group makes its two radio buttons exclude each other independently of the other pair.
    // ReadControls relies on it: it reads one button of each pair and takes the other as its
    // opposite.
    m_pPictureGroup = new QButtonGroup(this);
    m_pPictureGroup->addButton(m_pUi->m_radioJPEG);
    m_pPictureGroup->addButton(m_pUi->m_radioBMP);
    m_pRecordGroup = new QButtonGroup(this);
    m_pRecordGroup->addButton(m_pUi->m_radioavi);
    m_pRecordGroup->addButton(m_pUi->m_radioh264);

    InitPage();

    // Hidden controls still take part in loading and collecting. ShowSettings fills those that
    // carry a setting, and as nobody can change them they match the snapshot at OK, so their
    // stored values survive.
    for (QWidget *hidden :
         {static_cast<QWidget *>(m_pUi->m_lbTotalSpace),
          static_cast<QWidget *>(m_pUi->m_ckbAlarmSound),
          static_cast<QWidget *>(m_pUi->m_lbSoundPath),
          static_cast<QWidget *>(m_pUi->m_leAlarmSoundPath),
          static_cast<QWidget *>(m_pUi->m_lbDlgWndCount),
          static_cast<QWidget *>(m_pUi->m_spbDlgWndCount),
          static_cast<QWidget *>(m_pUi->m_sound_preview),
          static_cast<QWidget *>(m_pUi->m_lbPicName), static_cast<QWidget *>(m_pUi->m_edPicName),
          static_cast<QWidget *>(m_pUi->m_grbUserConf)})
        hidden->hide();
    // The sound row and the window count start disabled; loading enables them by their flags.
    m_pUi->m_lbSoundPath->setEnabled(false);
    m_pUi->m_leAlarmSoundPath->setEnabled(false);
    m_pUi->m_sound_preview->setEnabled(false);
    m_pUi->m_edPicName->setEnabled(false);
    // The paths are set by their browse buttons only.
    for (QLineEdit *path : {m_pUi->m_lePicturePath, m_pUi->m_leHandleRdPath,
                            m_pUi->m_leRemoteRdPath, m_pUi->m_leBackupRdPath})
        path->setEnabled(false);

    ApplySkin();

    // Filling the language list went through the language slot.
    m_bLanguageChanged = false;
    m_bBackupChanged = false;

    m_pUi->m_ckbCover->hide();
    // The server fields open for typing only through their Change buttons, which keeps a stray key
    // press from altering a server. The editing flags start false above and must agree with this
    // read-only state, since the buttons toggle both.
    m_pUi->m_leARSPAddr->setReadOnly(true);
    m_pUi->m_leTelveshP2PServerAddr->setReadOnly(true);
    m_pUi->m_leTelveshP2Pkey->setReadOnly(true);
    for (QWidget *telvesh : {static_cast<QWidget *>(m_pUi->m_lbTelveshP2PServerAddr),
                             static_cast<QWidget *>(m_pUi->m_leTelveshP2PServerAddr),
                             static_cast<QWidget *>(m_pUi->m_btnTelveshAddrChange),
                             static_cast<QWidget *>(m_pUi->m_lbTelveshP2PServerKey),
                             static_cast<QWidget *>(m_pUi->m_leTelveshP2Pkey),
                             static_cast<QWidget *>(m_pUi->m_btnTelveshKey)})
        telvesh->hide();

    // Without a backup control the page works as usual; the signal sent after a backup change then
    // has no receiver from here.
    if (backUp)
        connect(this, &CSystemManagePage::sig_sendBackProgressInfo, backUp,
                &CBackUpControl::slot_SendBackUpProgress);
    connect(m_pUi->m_btnChange, &QToolButton::clicked, this,
            &CSystemManagePage::slot_OnBtnChangeArsp);
    connect(m_pUi->m_btnTelveshAddrChange, &QToolButton::clicked, this,
            &CSystemManagePage::slot_OnTelveshP2PServerAddrChanged);
    connect(m_pUi->m_btnTelveshKey, &QToolButton::clicked, this,
            &CSystemManagePage::slot_OnTelveshP2PKeyChanged);
    // Connected to clicked, which only the operator's action emits. The setChecked call in
    // ShowSettings does not run the slot, so ShowSettings enables the time controls itself.
    connect(m_pUi->m_ckbCheckTime, &QCheckBox::clicked, this,
            &CSystemManagePage::slot_OnSetCheckTimeEnable);
}

CSystemManagePage::~CSystemManagePage()
{
    // Frees only the structure of widget pointers. The widgets themselves are children of the page
    // and are deleted by QWidget's destructor afterwards.
    delete m_pUi;
}

// Runs once, from the constructor. It does the work the form does not: alignment, the language
// list, the scroll area around the settings panel, and the titles that fold their sections.
void CSystemManagePage::InitPage()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_languageRow->setAlignment(Qt::AlignLeft);
    m_pUi->m_timeRow->setAlignment(Qt::AlignLeft);
    m_pUi->m_dlgWndCountRow->setAlignment(Qt::AlignLeft);
    m_pUi->m_logGrid->setAlignment(Qt::AlignLeft);
    m_pUi->m_recordGrid->setAlignment(Qt::AlignTop);
    m_pUi->m_panelLayout->setAlignment(Qt::AlignTop);

    // Each item shows the translated name and carries the untranslated one as its data. The stored
    // setting is the untranslated name, so items are looked up and read back by data, never by
    // their text.
    for (const LANGUAGE_INFO *language : CInitLanguage::GetInstance()->GetLanguageList())
        m_pUi->m_cmblanguage->addItem(CInitLanguage::GetInstance()->Translate(language->name),
                                      language->name);

    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setObjectName(QStringLiteral("m_scrollArea"));
    m_pScrollArea->installEventFilter(this);
    m_pScrollArea->setWidgetResizable(true);
    m_pScrollArea->setStyleSheet(
        QStringLiteral("QScrollArea{border-style:none;background:transparent;}"));
    // The scroll area becomes the owner of the panel, which thereby leaves its old place in the
    // form. The area is then put at the top of the page's layout, above what the form keeps there.
    m_pScrollArea->setWidget(m_pUi->m_widgetPanel);
    m_pUi->m_sysLayout->insertWidget(0, m_pScrollArea);

    // Titles and panels belong together by position: the title at index i folds the panel at index
    // i. A new section needs an entry at the same place in both lists.
    const QList<CEladticTitle *> titles{m_pUi->m_lbBaseConf, m_pUi->m_lbAlarmConf,
                                        m_pUi->m_lbTimeCheckConf, m_pUi->m_lbRecordConf,
                                        m_pUi->m_lbOtherConf};
    const QList<QWidget *> panels{m_pUi->m_basicConfPanel, m_pUi->m_alarmConfPanel,
                                  m_pUi->m_timeCheckConfPanel, m_pUi->m_recordConfPanel,
                                  m_pUi->m_otherConfPanel};
    // The titles are checked before their signal is connected further down, so this starting state
    // does not call setVisible on the panels.
    for (CEladticTitle *title : titles)
        title->setChecked(true);
    for (QWidget *panel : panels)
        panel->installEventFilter(this);

    TranslateTexts();

    const int match = LanguageItem(CDataCenter::GetInstance()->GetSystemSettings().basic.language);
    if (match >= 0) {
        m_nLanguageIndex = match;
        m_pUi->m_cmblanguage->setCurrentIndex(match);
    }

    for (int i = 0; i < titles.size(); ++i)
        connect(titles[i], &CEladticTitle::checked, panels[i], &QWidget::setVisible);
}

// Sets the texts of labels, buttons and titles. The entries of the language list are not touched
// here; they got their text when they were added.
void CSystemManagePage::TranslateTexts()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_lbBaseConf->SetTitleText(Translate("Sys.Basic Setting"));
    m_pUi->m_lbAlarmConf->SetTitleText(Translate("Sys.Alarm Setting"));
    m_pUi->m_lbTimeCheckConf->SetTitleText(Translate("Sys.Time Checking"));
    m_pUi->m_lbRecordConf->SetTitleText(Translate("Sys.Record Store"));
    m_pUi->m_lbOtherConf->SetTitleText(Translate("Sys.Other Options"));

    m_pUi->m_lbLanguage->setText(Translate("Sys.Language:"));
    m_pUi->m_ckbAutoStart->setText(Translate("Sys.Start with the OS"));
    m_pUi->m_ckAutoLogin->setText(Translate("Sys.AutoLogin"));
    m_pUi->m_ckbRecordePlan->setText(Translate("Sys.Start the time record"));
    m_pUi->m_ckbRecoveryPreview->setText(Translate("Sys.Restore the preview"));
    m_pUi->m_lbARSPAddr->setText(Translate("Sys.ARSP Server address"));
    m_pUi->m_lbTelveshP2PServerAddr->setText(Translate("Sys.Telvesh Server address"));
    m_pUi->m_lbTelveshP2PServerKey->setText(Translate("Sys.Telvesh Server key"));
    for (QToolButton *change :
         {m_pUi->m_btnChange, m_pUi->m_btnTelveshAddrChange, m_pUi->m_btnTelveshKey})
        change->setText(Translate("Sys.Change"));

    m_pUi->m_ckbAlarmSound->setText(Translate("Sys.AlarmSoundEnable"));
    m_pUi->m_lbSoundPath->setText(Translate("Sys.SoundPath:"));
    m_pUi->m_ckbAlarmDialog->setText(Translate("Sys.Pop the alarm dialog"));
    m_pUi->m_lbDlgWndCount->setText(Translate("Sys.Split-screen:"));
    m_pUi->m_ckEmap->setText(Translate("Sys.Pop EmapDialog"));
    m_pUi->m_ckbAcceptAll->setText(Translate("Sys.Accept undeployed alarm"));

    m_pUi->m_ckbCheckTime->setText(Translate("Sys.CheckTimeEnable"));
    m_pUi->m_lbTime->setText(Translate("Sys.TimeToCheck:"));
    m_pUi->m_btnMonday->setText(Translate("Sys.Mon."));
    m_pUi->m_btnTuesday->setText(Translate("Sys.Tue."));
    m_pUi->m_btnWednesday->setText(Translate("Sys.Wed."));
    m_pUi->m_btnThursday->setText(Translate("Sys.Thur."));
    m_pUi->m_btnFriday->setText(Translate("Sys.Fri."));
    m_pUi->m_btnSaturday->setText(Translate("Sys.Sat."));
    m_pUi->m_btnSunday->setText(Translate("Sys.Sun."));

    m_pUi->m_lbPicturePath->setText(Translate("Sys.PicturePath:"));
    m_pUi->m_lbPicName->setText(Translate("Sys.PictureName rule"));
    m_pUi->m_lbHandleRdPath->setText(Translate("Sys.HandleRecordingPath:"));
    m_pUi->m_lbRemoteRdPath->setText(Translate("Sys.RemoteRecordingPath:"));
    m_pUi->m_lbBackupRdPath->setText(Translate("Sys.BackupRecordingPath:"));
    // The "..." buttons say what they choose.
    for (QToolButton *browse : {static_cast<QToolButton *>(m_pUi->m_btnPicturePreview),
                                static_cast<QToolButton *>(m_pUi->m_btnHandlePreview),
                                static_cast<QToolButton *>(m_pUi->m_btnRomotePreview),
                                static_cast<QToolButton *>(m_pUi->m_btnBackupRd)})
        browse->setToolTip(Translate("Hint.Choose a folder"));
    m_pUi->m_lbPicType->setText(Translate("Sys.Snap Pic Type:"));
    m_pUi->m_lbRecordType->setText(Translate("Sys.Save Record Type:"));
    m_pUi->m_lbMinLimitSpace->setText(Translate("Sys.HandlePathMinLimitSpace:"));
    m_pUi->m_lbHandlePackInterval->setText(Translate("Sys.HandlePackInterval:"));
    m_pUi->m_ckbCover->setText(Translate("Sys.OverwritedEnable"));
    m_pUi->m_lbTimePackInterval->setText(Translate("Sys.TimePackInterval:"));
    m_pUi->m_ckTimeCover->setText(Translate("Sys.OverwritedEnable"));

    m_pUi->m_grbLogConf->setTitle(Translate("Sys.LogsConfigs"));
    m_pUi->m_lbAlarmLogSV->setText(Translate("Sys.Alarm Logs Storage time:"));
    m_pUi->m_lbSysLogSV->setText(Translate("Sys.System Logs Storage time:"));
    m_pUi->m_grbUserConf->setTitle(Translate("Sys.UserInfoConfigs"));
    m_pUi->m_lbExport->setText(Translate("Sys.User infomation exporting:"));
    m_pUi->m_lbImport->setText(Translate("Sys.User infomation importing:"));

    m_pUi->m_lbSysMaintenance->setText(Translate("Sys.System maintenance"));
    m_pUi->m_btnOK->setText(Translate("Sys.OK"));
    m_pUi->m_btnRestart->setText(Translate("Sys.Restart"));
}

void CSystemManagePage::ApplySkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    // The selector names the panel by its object name, so border and background apply to the panel
    // alone and are not inherited by the widgets inside it. The page's own style below does the
    // same for the maintenance strip.
    m_pUi->m_widgetPanel->setStyleSheet(
        QStringLiteral("QWidget#m_widgetPanel{border:1px solid %1; %2}")
            .arg(context->GetBorderColorText(),
                 context->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"))));
    setStyleSheet(QStringLiteral("QWidget#maintenance{%1}")
                      .arg(context->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"))));

    // The small buttons of the basic and record panels (Change, the browse buttons).
    const QString buttons = context->ButtonsDirectory();
    // QString::arg replaces every occurrence of the lowest-numbered marker, so the one directory
    // fills all three image paths.
    const QString panelButtons =
        QStringLiteral("QToolButton{border:1px solid "
                       "#cccccc;border-radius:3px;background-image:url(%1/sys_minibtn_norm.png);}"
                       "QToolButton:hover{background-image:url(%1/sys_minibtn_press.png);}"
                       "QToolButton:disabled{background-image:url(%1/sys_minibtn_disable.png);}")
            .arg(buttons);
    m_pUi->m_basicConfPanel->setStyleSheet(panelButtons);
    m_pUi->m_recordConfPanel->setStyleSheet(panelButtons);

    int width = 0, height = 0;
    const QString operate = context->GetToolButtonStyle(QStringLiteral("MainWig_Operate_Btn"),
                                                        width, height, false, false);
    for (QToolButton *button : {m_pUi->m_btnOK, m_pUi->m_btnRestart}) {
        button->setStyleSheet(operate);
        FixSize(button, width, height);
    }
    // Cleared so that the size that came with the first style cannot end up on the day buttons
    // when the second style brings none.
    width = height = 0;
    const QString days =
        context->GetToolButtonStyle(QStringLiteral("Weeday_chk"), width, height, true, false);
    for (QToolButton *day : DayButtons()) {
        day->setStyleSheet(days);
        FixSize(day, width, height);
    }
    for (CPictureButton *button :
         {m_pUi->m_sound_preview, m_pUi->toolButton_18, m_pUi->toolButton_20})
        ApplyButtonSkin(button, QStringLiteral("UIInside_Operate_MiniChk"));
}

// The order is part of the stored format: the button at index i stands for bit i + 1 of the day
// mask, Monday for bit 1 up to Sunday for bit 7. ShowSettings and CollectSettings both count on
// it, so reordering the list would shift the stored days.
QList<QToolButton *> CSystemManagePage::DayButtons() const
{
    return {m_pUi->m_btnMonday, m_pUi->m_btnTuesday,  m_pUi->m_btnWednesday, m_pUi->m_btnThursday,
            m_pUi->m_btnFriday, m_pUi->m_btnSaturday, m_pUi->m_btnSunday};
}

// InitPage installs the page as event filter on the scroll area and the five panels. The base
// class filters nothing, so their events arrive unchanged.
bool CSystemManagePage::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

// Loads the controls anew at each show. Edits that were not confirmed with OK are thereby replaced
// by what the store holds.
void CSystemManagePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ShowSettings();
}

// Limits the free-space box to the size of the volume that holds the path, in GiB: on a volume of
// 500 GiB the box goes up to 500. When the size cannot be read, keepOnFailure leaves the maximum
// as it was; otherwise failureMaximum takes its place, but never less than the box's minimum. The
// unsigned size is cut to INT_MAX before the conversion, as a larger one would not fit an int.
void CSystemManagePage::MeasureDisk(const QString &path, int failureMaximum, bool keepOnFailure)
{
    QSpinBox *spin = m_pUi->m_spbMiniLimitSpace;
    unsigned totalGiB = 0;
    if (GetDiskSpace(totalGiB, path, 0)) {
        // A volume under 1 GiB still leaves the spin box its minimum of 1.
        spin->setMaximum(qMax(spin->minimum(), int(qMin<unsigned>(totalGiB, INT_MAX))));
        m_pUi->m_lbTotalSpace->setText(
            QStringLiteral("(%1%2GB)").arg(Translate("Sys.Total:")).arg(totalGiB));
        return;
    }
    // QSpinBox lowers its value when the maximum drops below it, so a maximum set carelessly here
    // could alter the limit the operator sees. While a path is merely changing, the caller
    // therefore asks to keep the old range.
    if (!keepOnFailure)
        spin->setMaximum(qMax(spin->minimum(), failureMaximum));
    m_pUi->m_lbTotalSpace->setText(Translate("Sys.No such disk or Directory"));
}

// Copies the stored settings into the controls, applies the user's rights and ends with the
// snapshot that CollectSettings compares against. It works on a copy of the settings and changes
// nothing in the store.
void CSystemManagePage::ShowSettings()
{
    CORVANE_ASSERT_GUI_THREAD();
    const SYSTEM_SETTINGS s = CDataCenter::GetInstance()->GetSystemSettings();

    // The index first, so that the selection slot sees no change.
    const int match = LanguageItem(s.basic.language);
    if (match >= 0) {
        m_nLanguageIndex = match;
        m_pUi->m_cmblanguage->setCurrentIndex(match);
    }

    // These texts come from ServerText, so a field nobody touched compares equal at OK even when
    // the stored server would not pass as "address:port".
    m_pUi->m_leARSPAddr->setText(ServerText(s.ddns.serverHost, s.ddns.serverPort));
    m_pUi->m_leTelveshP2PServerAddr->setText(ServerText(s.p2p.serverHost, s.p2p.serverPort));
    // A stored key is never shown: the field stays empty, and an empty field keeps it.
    m_pUi->m_leTelveshP2Pkey->clear();

    m_pUi->m_ckbAutoStart->setChecked(s.basic.autoStart);
    m_pUi->m_ckAutoLogin->setChecked(s.basic.autoLogin);
    m_pUi->m_ckbRecordePlan->setChecked(s.basic.startRecordPlan);
    m_pUi->m_ckbRecoveryPreview->setChecked(s.basic.recoverPreview);

    m_pUi->m_ckbAlarmSound->setChecked(s.alarm.sound);
    m_pUi->m_leAlarmSoundPath->setEnabled(s.alarm.sound);
    m_pUi->m_leAlarmSoundPath->setText(s.alarm.soundFile);
    m_pUi->m_ckbAlarmDialog->setChecked(s.alarm.popDialog);
    m_pUi->m_spbDlgWndCount->ShowStored(s.alarm.windowsCount);
    m_pUi->m_spbDlgWndCount->setEnabled(s.alarm.popDialog);
    m_pUi->m_ckbAcceptAll->setChecked(s.alarm.acceptAll);
    m_pUi->m_ckEmap->setChecked(s.alarm.popEmap);

    // Bit 0 of the mask is the main switch, bits 1 to 7 are the days. A mask of 11 (bits 0, 1 and
    // 3) switches the check on and ticks Monday and Wednesday.
    const int mask = s.timeCheck.dayMask;
    const bool checkOn = (mask & 1) != 0;
    m_pUi->m_ckbCheckTime->setChecked(checkOn);
    m_pUi->m_teTime->setTime(s.timeCheck.checkTime);
    m_pUi->m_lbTime->setEnabled(checkOn);
    m_pUi->m_teTime->setEnabled(checkOn);
    const QList<QToolButton *> days = DayButtons();
    // The days keep showing their ticks while the check is off; they are only disabled. Switching
    // the check off and on again therefore loses no day.
    for (int day = 1; day <= days.size(); ++day) {
        days[day - 1]->setChecked((mask >> day) & 1);
        days[day - 1]->setEnabled(checkOn);
    }

    // Every stored value other than 0 shows as BMP. As long as the operator leaves the choice
    // alone, such a value stays stored as it is.
    if (s.storage.captureFormat == 0)
        m_pUi->m_radioJPEG->setChecked(true);
    else
        m_pUi->m_radioBMP->setChecked(true);
    m_pUi->m_lePicturePath->setText(s.storage.picturePath);
    // When this changes the text, on_m_leHandleRdPath_textChanged measures the disk at once. The
    // explicit MeasureDisk call further down is still needed: setting an equal text emits no
    // signal, and only that call sets a maximum when measuring fails.
    m_pUi->m_leHandleRdPath->setText(s.storage.manualRecordPath);
    m_pUi->m_leRemoteRdPath->setText(s.storage.deviceRecordPath);
    m_pUi->m_leBackupRdPath->setText(s.storage.backupRecordPath);
    // Here 1 means AVI and every other value shows as H.264; CollectSettings writes 1 or 0
    // accordingly.
    if (s.storage.recordFormat == 1)
        m_pUi->m_radioavi->setChecked(true);
    else
        m_pUi->m_radioh264->setChecked(true);

    // A value the boxes cannot hold as it is (outside their range, or no whole number of GiB)
    // is shown as it is, since it is what the program uses and what an untouched box keeps.
    MeasureDisk(s.storage.manualRecordPath, s.storage.minFreeSpaceMB, false);
    // The setting is kept in MiB, the box counts whole GiB. A stored 2048 shows as 2; a stored
    // 1500 is no whole number of GiB, so the box gets 1500 / 1024, about 1.46, together with a
    // text that gives the 1500 in its own unit. The disk has been measured before this, so the box
    // already has its range.
    const int freeMiB = s.storage.minFreeSpaceMB;
    if (freeMiB % 1024 == 0)
        m_pUi->m_spbMiniLimitSpace->ShowStored(freeMiB / 1024);
    else
        m_pUi->m_spbMiniLimitSpace->ShowStored(
            freeMiB / 1024.0, QStringLiteral("%1 %2").arg(freeMiB).arg(Translate("Sys.MB")));

    // The length the recorder uses (a stored 0 stands for the default).
    m_pUi->m_spbHandPackInterval->ShowStored(ManualPackMinutes(s.storage));
    m_pUi->m_ckbCover->setChecked(s.storage.overwriteManual);
    m_pUi->m_spbAlarmLogSV->ShowStored(s.logKeep.alarmLogDays);
    m_pUi->m_spbSysLogSV->ShowStored(s.logKeep.operationLogDays);
    // The backup program keeps its files' length within this box's range: the box shows the
    // length it uses.
    m_pUi->m_spTimePackInterval->setValue(s.storage.timedPackInterval);
    m_pUi->m_ckTimeCover->setChecked(s.storage.overwriteTimed);

    // The shared settings: shown to everyone, changeable by a system manager only.
    const bool manager = CDataCenter::GetInstance()->IsSystemManager();
    const QString onlyManager =
        manager ? QString() : Translate("Sys.Only a system manager can change this setting.");
    // Both states are set at each show, so controls locked for one user open again when a system
    // manager sees the page. The empty text for a manager removes the hint.
    for (QWidget *control : SharedControls()) {
        control->setEnabled(manager);
        control->setToolTip(onlyManager);
    }
    // The three slots toggle, so each flag is tested first: calling one for a field that is not
    // being edited would open it instead of closing it.
    if (!manager) {
        // A field left editable by its Change button goes back to read-only.
        if (m_bArspEditing)
            slot_OnBtnChangeArsp();
        if (m_bTelveshAddrEditing)
            slot_OnTelveshP2PServerAddrChanged();
        if (m_bTelveshKeyEditing)
            slot_OnTelveshP2PKeyChanged();
    }
    // Must stay the last step. The snapshot has to hold what the controls really show, including
    // values a box has fitted to its range; a control set after it would look like an edit by the
    // operator.
    m_shown = ReadControls();
}

// Returns the list position of a language by its untranslated name, adding an entry when there is
// none. The result is -1 only when the name is empty and no entry carries it; callers then leave
// the selection alone.
int CSystemManagePage::LanguageItem(const QString &name)
{
    QComboBox *combo = m_pUi->m_cmblanguage;
    int index = combo->findData(name);
    // A stored language without a language file is shown by its name, as it is stored (and
    // kept while the operator chooses no other).
    if (index < 0 && !name.isEmpty()) {
        // Adding the first entry to an empty combo box selects it and would run the language slot,
        // so signals are blocked during the insertion. The entry stays in the list, and a later
        // call finds it with findData instead of adding a second one.
        const QSignalBlocker quiet(combo);
        combo->addItem(CInitLanguage::GetInstance()->Translate(name), name);
        index = combo->count() - 1;
    }
    return index;
}

// The controls that ShowSettings locks for users who are no system managers. Both record format
// buttons are needed here, because each is disabled on its own. A new shared setting also needs
// takeShared or a manager test in CollectSettings, and an entry in LogSharedChanges.
QList<QWidget *> CSystemManagePage::SharedControls() const
{
    return {m_pUi->m_cmblanguage,
            m_pUi->m_ckbAutoStart,
            m_pUi->m_ckAutoLogin,
            m_pUi->m_leARSPAddr,
            m_pUi->m_btnChange,
            m_pUi->m_leTelveshP2PServerAddr,
            m_pUi->m_btnTelveshAddrChange,
            m_pUi->m_leTelveshP2Pkey,
            m_pUi->m_btnTelveshKey,
            m_pUi->m_radioavi,
            m_pUi->m_radioh264};
}

// Every control handed to take in CollectSettings must be in this list. One that is missing has no
// value in either snapshot; the two empty values compare equal, and its edits would be dropped
// without a sign. Of each radio pair one button is enough, because choosing the other one changes
// it too. The server fields are absent since they are compared with the stored texts instead.
QList<QWidget *> CSystemManagePage::SettingControls() const
{
    QList<QWidget *> controls{m_pUi->m_cmblanguage,
                              m_pUi->m_ckbAutoStart,
                              m_pUi->m_ckAutoLogin,
                              m_pUi->m_ckbRecordePlan,
                              m_pUi->m_ckbRecoveryPreview,
                              m_pUi->m_ckbAlarmSound,
                              m_pUi->m_leAlarmSoundPath,
                              m_pUi->m_ckbAlarmDialog,
                              m_pUi->m_spbDlgWndCount,
                              m_pUi->m_ckbAcceptAll,
                              m_pUi->m_ckEmap,
                              m_pUi->m_ckbCheckTime,
                              m_pUi->m_teTime,
                              m_pUi->m_radioBMP,
                              m_pUi->m_radioavi,
                              m_pUi->m_lePicturePath,
                              m_pUi->m_leHandleRdPath,
                              m_pUi->m_leRemoteRdPath,
                              m_pUi->m_leBackupRdPath,
                              m_pUi->m_spbMiniLimitSpace,
                              m_pUi->m_spbHandPackInterval,
                              m_pUi->m_ckbCover,
                              m_pUi->m_spTimePackInterval,
                              m_pUi->m_ckTimeCover,
                              m_pUi->m_spbAlarmLogSV,
                              m_pUi->m_spbSysLogSV};
    for (QToolButton *day : DayButtons())
        controls << day;
    return controls;
}

// Reads each control into a value that can be compared, chosen by the widget's class. It is used
// for the snapshot and again at OK, so both sides are made the same way and only real differences
// show.
QHash<const QWidget *, QVariant> CSystemManagePage::ReadControls() const
{
    QHash<const QWidget *, QVariant> values;
    for (const QWidget *control : SettingControls()) {
        QVariant value;
        // The stored-value state must be asked before the plain spin box case, which would deliver
        // a number the operator never chose. The marker text equals no number, so as soon as the
        // box holds a number of its own it counts as changed.
        auto *stored = qobject_cast<const CStoredValueSpinBox *>(control);
        if (auto *button = qobject_cast<const QAbstractButton *>(control))
            value = button->isChecked();
        else if (stored && stored->ShowsStored())
            value = QStringLiteral("<stored>"); // no number of the box: it keeps the stored one
        else if (auto *spin = qobject_cast<const QSpinBox *>(control))
            value = spin->value();
        else if (auto *time = qobject_cast<const QTimeEdit *>(control))
            value = time->time();
        else if (auto *edit = qobject_cast<const QLineEdit *>(control))
            value = edit->text();
        else if (auto *combo = qobject_cast<const QComboBox *>(control))
            value = combo->currentIndex();
        values.insert(control, value);
    }
    return values;
}

// Moves the operator's changes from the controls into the store's settings in memory, sets the
// flags that on_m_btnOK_clicked acts on, and brings the start-up entry into line. The files are
// not written here. The server fields must have passed UnparsableServerField before the call.
void CSystemManagePage::CollectSettings()
{
    CORVANE_ASSERT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    const SYSTEM_SETTINGS before = store->GetSystemSettings();
    SYSTEM_SETTINGS s = before;
    // Starts false at each OK and turns true with the first field that is taken. It decides
    // whether the store is updated at all and, in the caller, whether files are written.
    m_bRecordChanged = false;

    // A control the operator left as it showed the stored setting keeps the stored value: a
    // value the control cannot show as it is (a free-space limit that is no whole number of
    // GiB, a number outside the control's range, an unknown language) is not rewritten.
    const QHash<const QWidget *, QVariant> now = ReadControls();
    // Takes the value only if the control differs from the snapshot; the stored field itself is
    // not looked at. That lets a control show something other than the stored value without
    // overwriting it.
    const auto take = [this, &now](const QWidget *control, auto &field, auto value) {
        if (now.value(control) == m_shown.value(control))
            return;
        field = value;
        m_bRecordChanged = true;
    };

    // The shared settings of a user who is no system manager stay as stored, whatever their
    // controls say.
    const bool manager = store->IsSystemManager();
    // Does nothing for other users even if a control should differ, so the rule does not hang on
    // the controls being disabled.
    const auto takeShared = [&take, manager](const QWidget *control, auto &field, auto value) {
        if (manager)
            take(control, field, value);
    };

    // The server fields are stored only when they changed; OK has refused texts that do not
    // read "address:port" before this point.
    const QString arsp =
        manager ? m_pUi->m_leARSPAddr->text() : ServerText(s.ddns.serverHost, s.ddns.serverPort);
    // For a user who is no system manager the text above is made from the stored server itself, so
    // this comparison cannot find a difference.
    if (arsp != ServerText(s.ddns.serverHost, s.ddns.serverPort)) {
        m_bArspChanged = true;
        m_bRecordChanged = true;
        SplitServerText(arsp, s.ddns.serverHost, s.ddns.serverPort);
    }
    const QString telvesh = manager ? m_pUi->m_leTelveshP2PServerAddr->text()
                                    : ServerText(s.p2p.serverHost, s.p2p.serverPort);
    if (telvesh != ServerText(s.p2p.serverHost, s.p2p.serverPort)) {
        m_bTelveshChanged = true;
        m_bRecordChanged = true;
        SplitServerText(telvesh, s.p2p.serverHost, s.p2p.serverPort);
    }
    const QString key = manager ? m_pUi->m_leTelveshP2Pkey->text() : QString();
    // An empty field means no new key, and typing the stored key again is no change, so neither
    // leads to a write or a restart question.
    if (!key.isEmpty() && key != s.p2p.password) {
        m_bTelveshChanged = true;
        m_bRecordChanged = true;
        s.p2p.password = key;
    }

    Ui::CSystemManagePage *ui = m_pUi;
    // Stores the entry's data, the untranslated language name, so the setting does not depend on
    // the language the page is shown in.
    takeShared(ui->m_cmblanguage, s.basic.language, ui->m_cmblanguage->currentData().toString());
    takeShared(ui->m_ckbAutoStart, s.basic.autoStart, ui->m_ckbAutoStart->isChecked());
    takeShared(ui->m_ckAutoLogin, s.basic.autoLogin, ui->m_ckAutoLogin->isChecked());
    take(ui->m_ckbRecordePlan, s.basic.startRecordPlan, ui->m_ckbRecordePlan->isChecked());
    take(ui->m_ckbRecoveryPreview, s.basic.recoverPreview, ui->m_ckbRecoveryPreview->isChecked());
    take(ui->m_ckbAlarmSound, s.alarm.sound, ui->m_ckbAlarmSound->isChecked());
    take(ui->m_leAlarmSoundPath, s.alarm.soundFile, ui->m_leAlarmSoundPath->text());
    take(ui->m_ckbAlarmDialog, s.alarm.popDialog, ui->m_ckbAlarmDialog->isChecked());
    take(ui->m_spbDlgWndCount, s.alarm.windowsCount, ui->m_spbDlgWndCount->value());
    take(ui->m_ckbAcceptAll, s.alarm.acceptAll, ui->m_ckbAcceptAll->isChecked());
    take(ui->m_ckEmap, s.alarm.popEmap, ui->m_ckEmap->isChecked());

    // The check box in bit 0, the days in bits 1 (Monday) to 7 (Sunday); other bits stay.
    const auto bit = [](int mask, int n, bool on) { return on ? mask | 1 << n : mask & ~(1 << n); };
    // The switch and the seven days share one field. Each call works out its value from the mask
    // as the calls before it left it, so several changes add up rather than replace one another.
    take(ui->m_ckbCheckTime, s.timeCheck.dayMask,
         bit(s.timeCheck.dayMask, 0, ui->m_ckbCheckTime->isChecked()));
    // Starting from mask 11 (switch, Monday, Wednesday), clearing Wednesday gives 11 without 8,
    // which is 3; ticking Friday then adds 32 and gives 35. Days left alone are skipped by take
    // and keep their bits.
    const QList<QToolButton *> days = DayButtons();
    for (int day = 1; day <= days.size(); ++day)
        take(days[day - 1], s.timeCheck.dayMask,
             bit(s.timeCheck.dayMask, day, days[day - 1]->isChecked()));
    take(ui->m_teTime, s.timeCheck.checkTime, ui->m_teTime->time());

    // The comparison uses the BMP button, the one of the pair that the snapshot holds, while the
    // value is read from the JPEG button; the two are opposites.
    take(ui->m_radioBMP, s.storage.captureFormat, ui->m_radioJPEG->isChecked() ? 0 : 1);
    takeShared(ui->m_radioavi, s.storage.recordFormat, ui->m_radioavi->isChecked() ? 1 : 0);
    take(ui->m_lePicturePath, s.storage.picturePath, ui->m_lePicturePath->text());
    take(ui->m_leHandleRdPath, s.storage.manualRecordPath, ui->m_leHandleRdPath->text());
    take(ui->m_leRemoteRdPath, s.storage.deviceRecordPath, ui->m_leRemoteRdPath->text());
    take(ui->m_leBackupRdPath, s.storage.backupRecordPath, ui->m_leBackupRdPath->text());
    // Back from GiB to MiB: 5 becomes 5120. An untouched box that showed 1500 MiB never gets this
    // far, so that limit is not rounded.
    take(ui->m_spbMiniLimitSpace, s.storage.minFreeSpaceMB,
         ui->m_spbMiniLimitSpace->value() * 1024);
    take(ui->m_spbHandPackInterval, s.storage.manualPackInterval,
         ui->m_spbHandPackInterval->value());
    take(ui->m_ckbCover, s.storage.overwriteManual, ui->m_ckbCover->isChecked());
    take(ui->m_spTimePackInterval, s.storage.timedPackInterval, ui->m_spTimePackInterval->value());
    take(ui->m_ckTimeCover, s.storage.overwriteTimed, ui->m_ckTimeCover->isChecked());
    take(ui->m_spbAlarmLogSV, s.logKeep.alarmLogDays, ui->m_spbAlarmLogSV->value());
    take(ui->m_spbSysLogSV, s.logKeep.operationLogDays, ui->m_spbSysLogSV->value());

    // What the backup program reads: it must be restarted to take these on when the operator
    // changed one.
    m_bBackupChanged = s.storage.backupRecordPath != before.storage.backupRecordPath ||
                       s.storage.minFreeSpaceMB != before.storage.minFreeSpaceMB ||
                       s.storage.timedPackInterval != before.storage.timedPackInterval ||
                       s.storage.overwriteTimed != before.storage.overwriteTimed ||
                       s.storage.captureFormat != before.storage.captureFormat ||
                       s.storage.recordFormat != before.storage.recordFormat;

    // Recorders and timers read copies: the new values count from their next read.
    if (m_bRecordChanged)
        store->SetSystemSettings(s);

    // The language is now in the settings, so the current entry becomes the new point of
    // comparison for the language slot. The OK handler has to read the flag before this call and
    // keeps copies of both members for a failed save.
    m_bLanguageChanged = false;
    m_nLanguageIndex = m_pUi->m_cmblanguage->currentIndex();

    // Written or removed at every OK, so the entry follows the setting even when someone
    // changed it behind the page's back.
    m_bAutoStartFailed = s.basic.autoStart
                             ? !CAutoStartEntry::Write(QCoreApplication::applicationFilePath())
                             : !CAutoStartEntry::Remove();
}

// Posts one log entry for each shared setting that differs between the two states; the user's own
// settings are not logged. The caller uses it only after a successful save, so the log does not
// name changes that were taken back.
void CSystemManagePage::LogSharedChanges(const SYSTEM_SETTINGS &before,
                                         const SYSTEM_SETTINGS &after) const
{
    // "<prefix> <setting>: <new value>", the setting named as the page labels it; the server
    // key is named without its value.
    const QString prefix = Translate("Sys.Shared setting changed:");
    // The test is for a null text, not for an empty one. The server key passes a null QString and
    // gets no colon, while a setting whose new value is an empty but non-null text is still logged
    // with the colon.
    const auto post = [&prefix](const char *labelKey, const QString &value) {
        PostOperationLog(prefix + QLatin1Char(' ') + FieldNameFromLabel(Translate(labelKey)) +
                         (value.isNull() ? QString() : QStringLiteral(": ") + value));
    };
    const auto onOff = [](bool on) { return Translate(on ? "Sys.on" : "Sys.off"); };
    if (after.basic.language != before.basic.language)
        post("Sys.Language:", CInitLanguage::GetInstance()->Translate(after.basic.language));
    if (after.basic.autoStart != before.basic.autoStart)
        post("Sys.Start with the OS", onOff(after.basic.autoStart));
    if (after.basic.autoLogin != before.basic.autoLogin)
        post("Sys.AutoLogin", onOff(after.basic.autoLogin));
    if (after.storage.recordFormat != before.storage.recordFormat)
        post("Sys.Save Record Type:", after.storage.recordFormat == 1 ? m_pUi->m_radioavi->text()
                                                                      : m_pUi->m_radioh264->text());
    // Host and port are compared separately but logged as one address, so changing both gives a
    // single entry.
    if (after.ddns.serverHost != before.ddns.serverHost ||
        after.ddns.serverPort != before.ddns.serverPort)
        post("Sys.ARSP Server address", ServerText(after.ddns.serverHost, after.ddns.serverPort));
    if (after.p2p.serverHost != before.p2p.serverHost ||
        after.p2p.serverPort != before.p2p.serverPort)
        post("Sys.Telvesh Server address", ServerText(after.p2p.serverHost, after.p2p.serverPort));
    if (after.p2p.password != before.p2p.password)
        post("Sys.Telvesh Server key", QString());
}

// Returns the label of the first server field whose text cannot be stored, or an empty string when
// OK may go on.
QString CSystemManagePage::UnparsableServerField() const
{
    // The server fields of a user who may not change them are not read at all.
    if (!CDataCenter::GetInstance()->IsSystemManager())
        return QString();
    const SYSTEM_SETTINGS s = CDataCenter::GetInstance()->GetSystemSettings();
    // These two only receive the trial split and are then dropped; CollectSettings splits the text
    // again for storing. A field still equal to its stored text is accepted without a split, so a
    // stored ":0" does not block saving the other settings.
    QString host;
    int port = 0;
    const QString arsp = m_pUi->m_leARSPAddr->text();
    if (arsp != ServerText(s.ddns.serverHost, s.ddns.serverPort) &&
        !SplitServerText(arsp, host, port))
        return Translate("Sys.ARSP Server address");
    const QString telvesh = m_pUi->m_leTelveshP2PServerAddr->text();
    if (telvesh != ServerText(s.p2p.serverHost, s.p2p.serverPort) &&
        !SplitServerText(telvesh, host, port))
        return Translate("Sys.Telvesh Server address");
    return QString();
}

// Runs in a fixed order: check, remember, collect, save, log, and only then ask about restarts.
// Both early returns leave the settings as they were and the operator's edits in the controls.
void CSystemManagePage::on_m_btnOK_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // A server text that does not read "address:port" would be stored as no server at all:
    // nothing is saved until it is corrected.
    const QString badField = UnparsableServerField();
    if (!badField.isEmpty()) {
        TipsDlg tips(this);
        tips.ShowMessage(Translate("Tip.The server address must be written as address:port!") +
                             QStringLiteral("\n") + badField,
                         Translate("System.Prompt"), true, 0);
        return;
    }

    CDataCenter *store = CDataCenter::GetInstance();
    // Read once and used for both save calls, so that undoing a failed save covers the same files
    // as the save itself.
    const bool manager = store->IsSystemManager();
    QString restartList;
    int counter = 1;
    // This must come before CollectSettings, which clears the language flag. The two server flags
    // are set by that call and are therefore looked at only after it. The counter numbers whatever
    // applies: a changed language and ARSP server become 1 and 2, an ARSP server alone becomes 1.
    if (m_bLanguageChanged && manager)
        restartList +=
            QStringLiteral("\n  %1.%2").arg(counter++).arg(Translate("Tip.Change language."));

    // What OK changes in memory, to put back when the files cannot be written: the program
    // then keeps running with what is on disk, and the page keeps the edits for another try.
    const SYSTEM_SETTINGS before = store->GetSystemSettings();
    const bool languageChanged = m_bLanguageChanged, arspChanged = m_bArspChanged,
               telveshChanged = m_bTelveshChanged, backupChanged = m_bBackupChanged;
    const int languageIndex = m_nLanguageIndex;
    const QHash<const QWidget *, QVariant> shown = m_shown;

    // Afterwards the store, the flags, the language index and the start-up entry are already in
    // the new state, which is why the copies above have to be taken first.
    CollectSettings();
    // The controls now stand for what is stored: the next OK asks only for a change after this.
    m_shown = ReadControls();
    // Nothing changed, nothing written: the files stay as they are, byte for byte.
    // A user who may not change the shared settings writes the own file alone.
    if (m_bRecordChanged && !store->SaveSettings(manager)) {
        // SaveSettings is given no settings, it writes those of the store. The old ones must be
        // back in memory before the second call.
        store->SetSystemSettings(before);
        // The file that could be written goes back too.
        store->SaveSettings(manager);
        // With the old snapshot back in place the controls differ from it again, so the next OK
        // finds the same edits and tries them once more. The flags and the index go back with it,
        // so the same restart questions come up then.
        m_bLanguageChanged = languageChanged;
        m_bArspChanged = arspChanged;
        m_bTelveshChanged = telveshChanged;
        m_bBackupChanged = backupChanged;
        m_nLanguageIndex = languageIndex;
        m_shown = shown;
        // The start-up entry follows the setting that stays.
        if (before.basic.autoStart)
            CAutoStartEntry::Write(QCoreApplication::applicationFilePath());
        else
            CAutoStartEntry::Remove();
        TipsDlg tips(this);
        tips.ShowMessage(Translate("Tip.Save system settings failed!"), Translate("System.Prompt"),
                         true, 0);
        return;
    }

    if (m_bRecordChanged)
        LogSharedChanges(before, store->GetSystemSettings());

    // A start-up entry that could not be written or removed is only reported. The settings are
    // saved by now and stay saved; the next OK tries the entry again.
    if (m_bAutoStartFailed) {
        TipsDlg tips(this);
        tips.ShowMessage(Translate("Tip.Start with the OS could not be set!") +
                             QStringLiteral("\n") +
                             QDir::toNativeSeparators(CAutoStartEntry::EntryPath()),
                         Translate("System.Prompt"), true, 0);
    }

    if (m_bArspChanged)
        restartList += QStringLiteral("\n %1.%2")
                           .arg(counter++)
                           .arg(Translate("Tip.Change ARSP server address."));
    if (m_bTelveshChanged)
        restartList += QStringLiteral("\n %1.%2")
                           .arg(counter++)
                           .arg(Translate("Tip.Change Telveshp2p server info."));

    // One question covers all collected changes. The program is shut down only if the answer is 1
    // and a shutdown callback has been set; with any other answer the saved changes wait for the
    // next start.
    if (!restartList.isEmpty()) {
        const QString text =
            Translate("Tip.The following change will be in effect after restart application:") +
            restartList + QStringLiteral("\n") +
            Translate("Tip.Do you want to restart the application?");
        TipsDlg tips(this);
        if (tips.ShowMessage(text, Translate("System.Prompt"), false, 0) == 1 && m_shutdown)
            m_shutdown(true, false);
    }

    // Asked separately from the question above, since it concerns the backup program. The flag is
    // worked out anew by each CollectSettings call, so a later OK without backup changes does not
    // ask again.
    if (m_bBackupChanged) {
        TipsDlg tips(this);
        if (tips.ShowMessage(Translate("Tip.If you change the time backup configure,you need to "
                                       "restart the backup progress?"),
                             Translate("System.Prompt"), false, 0) == 1)
            emit sig_sendBackProgressInfo(4);
    }
}

void CSystemManagePage::on_m_cmblanguage_currentIndexChanged(int index)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Compared with the entry that stands for the stored language, so going back to that entry
    // clears the flag and no restart is asked for.
    m_bLanguageChanged = index != m_nLanguageIndex;
}

// Lets the operator choose a folder and puts it into the given field. Nothing is stored until OK;
// a cancelled dialog or a refused folder leaves the field as it was.
void CSystemManagePage::BrowseFolder(QLineEdit *edit)
{
    CORVANE_ASSERT_GUI_THREAD();
    QString folder =
        AskExistingDirectory(this, Translate("Preview Directory"), QDir::currentPath());
    if (folder.isEmpty())
        return;
    // Brought to forward slashes before it is checked and shown, so the length test sees the same
    // text that is later stored.
    folder = QDir::fromNativeSeparators(folder);
    // The record index keeps each file's whole path in a field of its own size: a folder whose
    // files would not fit there is not taken (the field keeps what it held).
    const char *label = nullptr;
    // The field decides which test applies, because pictures and recordings have their own length
    // checks. A label that is set means the folder was refused, and it names the field in the
    // message.
    if (edit == m_pUi->m_lePicturePath && !PictureFolderFitsItsFiles(folder))
        label = "Sys.PicturePath:";
    else if (edit == m_pUi->m_leHandleRdPath && !RecordFolderFitsItsFiles(folder))
        label = "Sys.HandleRecordingPath:";
    else if (edit == m_pUi->m_leBackupRdPath && !RecordFolderFitsItsFiles(folder))
        label = "Sys.BackupRecordingPath:";
    if (label) {
        TipsDlg tips(this);
        tips.ShowMessage(Translate("Tip.The path of this folder is too long for the files made in "
                                   "it. Please choose a shorter folder for:") +
                             QStringLiteral("\n") + FieldNameFromLabel(Translate(label)),
                         Translate("System.Prompt"), true, 0);
        return;
    }
    // For the manual recording path this also triggers on_m_leHandleRdPath_textChanged, so the
    // free-space box takes on the limits of the new volume before OK.
    edit->setText(folder);
}

void CSystemManagePage::on_m_btnPicturePreview_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    BrowseFolder(m_pUi->m_lePicturePath);
}

void CSystemManagePage::on_m_btnHandlePreview_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    BrowseFolder(m_pUi->m_leHandleRdPath);
}

void CSystemManagePage::on_m_btnRomotePreview_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    BrowseFolder(m_pUi->m_leRemoteRdPath);
}

void CSystemManagePage::on_m_btnBackupRd_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    BrowseFolder(m_pUi->m_leBackupRdPath);
}

// Acts without a question and without collecting the controls, so edits not confirmed with OK are
// not saved. It does nothing while no shutdown callback is set.
void CSystemManagePage::on_m_btnRestart_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_shutdown)
        m_shutdown(true, true);
}

void CSystemManagePage::on_m_leHandleRdPath_textChanged(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The 0 has no effect here: with keepOnFailure set, a path whose disk cannot be measured
    // leaves the box's maximum alone, and only the label reports it.
    MeasureDisk(text, 0, true);
}

namespace {
// Switches a server field between read-only and editable; the button shows what it does next.
void ToggleEditing(QLineEdit *edit, QToolButton *button, bool &editing)
{
    // Changes only the field and the button. The OK that the button shows meanwhile just ends the
    // typing; the text is checked and stored by the page's own OK, whether or not the field was
    // closed before. The flag belongs to the caller and must always match the read-only state.
    if (!editing) {
        edit->setReadOnly(false);
        edit->selectAll();
        edit->setFocus();
        editing = true;
        button->setText(Translate("Sys.OK"));
    } else {
        edit->setReadOnly(true);
        editing = false;
        button->setText(Translate("Sys.Change"));
    }
}
} // namespace

// Also called by ShowSettings, to close a field left open when the user may not change it.
void CSystemManagePage::slot_OnBtnChangeArsp()
{
    CORVANE_ASSERT_GUI_THREAD();
    ToggleEditing(m_pUi->m_leARSPAddr, m_pUi->m_btnChange, m_bArspEditing);
}

void CSystemManagePage::slot_OnTelveshP2PServerAddrChanged()
{
    CORVANE_ASSERT_GUI_THREAD();
    ToggleEditing(m_pUi->m_leTelveshP2PServerAddr, m_pUi->m_btnTelveshAddrChange,
                  m_bTelveshAddrEditing);
}

void CSystemManagePage::slot_OnTelveshP2PKeyChanged()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Opening the field does not reveal the stored key. It holds only what has been typed since
    // the page was last shown.
    ToggleEditing(m_pUi->m_leTelveshP2Pkey, m_pUi->m_btnTelveshKey, m_bTelveshKeyEditing);
}

// Follows the operator's click on the check box. Only the controls are enabled or disabled; time
// and ticks stay, and the mask changes in the settings only at OK.
void CSystemManagePage::slot_OnSetCheckTimeEnable(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_teTime->setEnabled(on);
    for (QToolButton *day : DayButtons())
        day->setEnabled(on);
}
