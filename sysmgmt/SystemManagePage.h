#pragma once
// The system settings page: every setting of the global and the user's Config.ini in five
// collapsible sections (basic, alarm, time checking, record store, other options) above the
// maintenance bar with OK and Restart. Each show reloads the controls from the data store's
// settings record; OK writes back what the operator changed, saves both files when anything
// did, keeps the autostart entry in step and asks for the restarts that the changes need. The
// settings of the global file, which every user shares, are changed by a system manager only
// (shown read-only to anyone else), and each change of them goes into the operation log. GUI
// thread only.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace Ui {
class CSystemManagePage;
}

class QButtonGroup;
class QLineEdit;
class QScrollArea;
class QToolButton;

class CBackUpControl;
struct SYSTEM_SETTINGS;

class CSystemManagePage : public QWidget
{
    Q_OBJECT
public:
    // The main window's shut-down, on_closeBtn_clicked(restart, ask).
    using ShutdownFunction = std::function<void(bool restart, bool ask)>;

    // With the main window as parent the page reaches its shut-down and its backup link.
    // backUp: the backup program link that hears of changed settings (none: nobody does).
    explicit CSystemManagePage(QWidget *parent = nullptr, CBackUpControl *backUp = nullptr);
    ~CSystemManagePage() override;

    void SetShutdownFunction(ShutdownFunction shutdown) { m_shutdown = std::move(shutdown); }

    void InitPage();
    void TranslateTexts();
    // The settings record into the controls, and the controls back into the record (with the
    // change detection that decides the restart questions and the autostart entry).
    void ShowSettings();
    void CollectSettings();

    // The form's widgets carry the object names of the form (findChild).
    int LanguageIndex() const { return m_nLanguageIndex; }
    bool LanguageChanged() const { return m_bLanguageChanged; }
    bool BackupSettingsChanged() const { return m_bBackupChanged; }

signals:
    void sig_sendBackProgressInfo(int code);

public slots:
    void on_m_btnOK_clicked();
    void on_m_cmblanguage_currentIndexChanged(int index);
    void on_m_btnPicturePreview_clicked();
    void on_m_btnHandlePreview_clicked();
    void on_m_btnRomotePreview_clicked();
    void on_m_btnBackupRd_clicked();
    void on_m_btnRestart_clicked();
    void on_m_leHandleRdPath_textChanged(const QString &text);
    void slot_OnBtnChangeArsp();
    void slot_OnTelveshP2PServerAddrChanged();
    void slot_OnTelveshP2PKeyChanged();
    void slot_OnSetCheckTimeEnable(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<QToolButton *> DayButtons() const;
    // The language combo's item of a language name; one is added for a name no language file
    // has. -1 for an empty name that no item has.
    int LanguageItem(const QString &name);
    // Sets the free-space spin box's maximum and the total label from the volume of path;
    // on failure the maximum becomes failureMaximum unless keepOnFailure.
    void MeasureDisk(const QString &path, int failureMaximum, bool keepOnFailure);
    void BrowseFolder(QLineEdit *edit);
    // The server fields that changed and do not read "address:port"; empty when all parse.
    QString UnparsableServerField() const;
    void ApplySkin();
    // The controls whose values CollectSettings writes into the record (the server fields, which
    // are compared with the record itself, aside).
    QList<QWidget *> SettingControls() const;
    // The controls of the settings kept in the global Config.ini that every user shares: only a
    // system manager may change them; for anyone else they are shown read-only.
    QList<QWidget *> SharedControls() const;
    // One operation-log line per shared setting that differs between the two records.
    void LogSharedChanges(const SYSTEM_SETTINGS &before, const SYSTEM_SETTINGS &after) const;
    QHash<const QWidget *, QVariant> ReadControls() const;
    Ui::CSystemManagePage *m_pUi = nullptr;
    QScrollArea *m_pScrollArea = nullptr;
    int m_nLanguageIndex = 0;
    bool m_bLanguageChanged = false;
    bool m_bBackupChanged = false;
    // The values the controls showed for the stored settings (at the show, or the last saved OK).
    // A control the operator left as it was keeps the stored value: one its range or unit cannot
    // hold is shown as it is (a free-space limit that is no whole number of GiB, a length or a
    // number of days outside the range, a language without a file), or, where the program uses
    // another, as the one it uses (the default length for none, the backup program's own
    // bounds of its files' length).
    QHash<const QWidget *, QVariant> m_shown;
    // The last OK changed the record (a control touched, a server field changed).
    bool m_bRecordChanged = false;
    bool m_bArspChanged = false;
    bool m_bArspEditing = false;
    bool m_bTelveshChanged = false;
    bool m_bTelveshAddrEditing = false;
    bool m_bTelveshKeyEditing = false;
    bool m_bAutoStartFailed = false; // the last OK could not write or remove the entry
    QButtonGroup *m_pPictureGroup = nullptr;
    QButtonGroup *m_pRecordGroup = nullptr;
    ShutdownFunction m_shutdown;
};
