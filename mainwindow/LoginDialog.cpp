#include "mainwindow/LoginDialog.h"

#include "app/DialogHook.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/ProgramDir.h"
#include "app/PromptHook.h"
#include "app/SafeFile.h"
#include "app/ThreadCheck.h"
#include "app/UserPassword.h"
#include "mainwindow/RememberedPassword.h"
#include "store/DataCenter.h"
#include "store/SettingsFile.h"
#include "store/UserNames.h"
#include "store/XMLUserInfo.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/TipsDlg.h"

#include "ui_LoginDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSettings>

namespace {
const char kNamePattern[] = "[a-zA-Z0-9]*";

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromUtf8(key));
}

// What the user name box lets a user type; a name from Config.ini must pass the same test.
bool IsTypedUserName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[a-zA-Z0-9]+\\z"));
    return pattern.match(name).hasMatch() && IsSafeUserName(name);
}
// The users that have a folder below ../User, the administrator first, then by name.
QStringList UserFolderNames(const QDir &userDir)
{
    QStringList names;
    const QStringList folders =
        userDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &folder : folders) {
        if (!IsTypedUserName(folder))
            continue;
        if (SameUserName(folder, AdminUserName()))
            names.prepend(folder);
        else
            names.append(folder);
    }
    return names;
}

// The administrator's record as the program ships it: every right, the initial (empty) password.
void ShippedAdministrator(XMLUserInfo *user)
{
    user->SetUserName(AdminUserName().toUtf8().constData());
    user->SetUserPassword(HashUserPassword(QString()).constData());
    user->SetPicturePath("");
    user->SetUserPhone("");
    user->UserID = 1;
    user->UserType = 1;
    user->UserPower = 255;
}

} // namespace

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent), m_pUi(new Ui::LoginDialog)
{
    CORVANE_ASSERT_GUI_THREAD();
    setWindowFlags(Qt::FramelessWindowHint);
    m_pUi->setupUi(this);
    setStyleSheet(
        QStringLiteral(
            "QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}")
            .arg(ProgramDirectory()));
    m_pUi->m_PswEdit->setMaxLength(kMaxUserPasswordLength);

    QDir dir(ProgramDirectory());
    if (!dir.cd(QStringLiteral("../User"))) {
        // Nobody can log in without users: OK stays off for this run.
        m_pUi->m_OKBtn->SetButtonEnabled(false);
        const QString userDir = QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("../User")));
        EnsureOwnerOnlyFolder(userDir);
        dir.cd(QStringLiteral("../User"));
    }

    CGlobalContext *context = CGlobalContext::GetInstance();
    const bool vandel = context->GetOemType() == CGlobalContext::OEM_VANDEL;
    if (vandel) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_pUi->widget->setGeometry(110, 50, 321, 231);
        m_pUi->widget->setStyleSheet(QStringLiteral("QLabel{color:#FFFFFF;}"));
        m_pUi->m_CancelBtn->setGeometry(220, 190, 81, 31);
        m_pUi->layoutWidget->setGeometry(100, 20, 211, 141);
        m_pUi->layoutWidget_1->setGeometry(100, 160, 211, 21);
        m_pUi->m_OKBtn->setGeometry(110, 190, 81, 31);
        m_pUi->m_CancelBtn->setStyleSheet(
            QStringLiteral("CPictureButton{border: "
                           "0px;background-image:url(../Resources/buttons/Vandel_login.png);}"));
        m_pUi->m_OKBtn->setStyleSheet(
            QStringLiteral("CPictureButton{border: 0px; "
                           "background-image:url(../Resources/buttons/Vandel_login.png);}"));
    }

    QSettings ini(dir.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
    setWindowTitle(ini.value(QStringLiteral("Basic/Title")).toString());
    setWindowIcon(QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("IPC"))));

    const QString lastUser = ini.value(QStringLiteral("Login/User")).toString();
    if (lastUser.isEmpty() && safefile::WasNoted(dir.filePath(QStringLiteral("Config.ini")))) {
        // The settings were damaged and no good copy was left: the users are still there as
        // their folders, the administrator first.
        m_pUi->m_usrCombo->addItems(UserFolderNames(dir));
    } else {
        m_pUi->m_usrCombo->addItem(lastUser);
    }
    m_pUi->m_SaveBtn->setChecked(ini.value(QStringLiteral("Login/RemeberPW"), false).toBool());
    m_pUi->m_Autobtn->setChecked(ini.value(QStringLiteral("Login/AutoLogin"), false).toBool());
    CRememberedPassword rememberedStore(dir.absolutePath());
    if (m_pUi->m_SaveBtn->isChecked()) {
        // Kept by the dialog, never shown: a value made on another machine, damaged or too
        // long is simply not there.
        QString remembered;
        if (rememberedStore.Read(&remembered)) {
            m_strRemembered = remembered;
            m_bHasRemembered = true;
            m_pUi->m_PswEdit->setPlaceholderText(Tr("Login.Password saved"));
        }
        remembered.fill(QChar(0));
    } else {
        // Not in use, but a copy on disk is still readable: it goes into the keyring, where one runs.
        rememberedStore.MoveFileCopyToKeyring();
    }

    ApplyButtonSkin(m_pUi->m_Autobtn, QStringLiteral("Login_Operate_Chk"));
    ApplyButtonSkin(m_pUi->m_SaveBtn, QStringLiteral("Login_Operate_Chk"));

    connect(m_pUi->m_OKBtn, &QToolButton::clicked, this, &LoginDialog::onOkClicked);
    connect(m_pUi->m_CancelBtn, &QToolButton::clicked, this, &LoginDialog::onCancelClicked);
    connect(m_pUi->m_SaveBtn, &QToolButton::clicked, this, &LoginDialog::onSaveClicked);
    connect(m_pUi->m_Autobtn, &QToolButton::clicked, this, &LoginDialog::onAutologinClicked);
    // Typing a password or another name drops the remembered password.
    connect(m_pUi->m_PswEdit, &QLineEdit::textEdited, this, [this] { ForgetRememberedPassword(); });
    if (QLineEdit *nameEdit = m_pUi->m_usrCombo->lineEdit())
        connect(nameEdit, &QLineEdit::textEdited, this, [this] { ForgetRememberedPassword(); });

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(qMax(0, (available.width() - width()) / 2),
             qMax(0, (available.height() - height()) / 2));
    }

    m_pUi->m_lbTitle->setText(vandel ? QString() : Tr("Login.Video Surveillance System"));
    m_pUi->m_lbUserName->setText(Tr("Login.Username:"));
    m_pUi->m_lbPassword->setText(Tr("Login.Password:"));
    m_pUi->m_lbPort->setText(Tr("Port:"));
    m_pUi->m_lbSavePW->setText(Tr("Login.Save"));
    m_pUi->m_lbAuto->setText(Tr("Login.Auto"));
    m_pUi->m_CancelBtn->setText(Tr("Login.Cancel"));
    m_pUi->m_OKBtn->setText(Tr("Login.OK"));

    m_bDragging = false;
    m_pUi->m_lbPort->hide();
    m_pUi->m_portEdit->hide();
    m_pUi->m_usrCombo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString::fromLatin1(kNamePattern)), this));
    m_pUi->m_OKBtn->setFocus();
}

LoginDialog::~LoginDialog()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_strRemembered.fill(QChar(0));
    delete m_pUi;
}

int LoginDialog::ExecOrAutoLogin()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pUi->m_Autobtn->isChecked() && m_bHasRemembered) {
        onOkClicked();
        if (result() == QDialog::Accepted)
            return 1;
        // The attempt has said why; the remembered password proved useless.
        ForgetRememberedPassword();
    }
    return ExecDialog(this) == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::ShowWarning(const char *key)
{
    TipsDlg tips;
    tips.ShowMessage(Tr(key), Tr("System.Prompt"), true, 0);
}

void LoginDialog::ForgetRememberedPassword()
{
    if (!m_bHasRemembered)
        return;
    m_strRemembered.fill(QChar(0));
    m_strRemembered.clear();
    m_bHasRemembered = false;
    m_pUi->m_PswEdit->setPlaceholderText(QString());
}

void LoginDialog::onOkClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    QDir dir(ProgramDirectory());
    if (!dir.cd(QStringLiteral("../User"))) {
        ShowWarning("Tip.Can't find the user!");
        return;
    }
    const QString name = m_pUi->m_usrCombo->currentText();
    const QString password = m_bHasRemembered ? m_strRemembered : m_pUi->m_PswEdit->text();

    // The user's folder below ../User, spelled as the user list has the name.
    const QString stored = IsTypedUserName(name) ? StoredUserName(name) : QString();
    const QString folder = UserFolderOf(stored);
    const QString userFile = folder + QStringLiteral("/userinfo.xml");
    const bool administrator = !stored.isEmpty() && SameUserName(stored, AdminUserName());
    const bool fileThere = !folder.isEmpty() && QFileInfo::exists(userFile);
    if (folder.isEmpty() || (!fileThere && !administrator)) {
        ShowWarning("Tip.Can't find the user!");
        return;
    }

    // The password is checked against the user's own file before anything of the user is
    // loaded into the store.
    XMLUserInfo candidate;
    const bool haveRecord = fileThere && candidate.LoadFile(userFile.toUtf8().constData()) == 0;
    // Nothing good is left of the administrator's record: the administrator is not locked out,
    // the record as the program ships it stands in, with the initial password. The user hears
    // that once, with the damaged file when there was one, before any word about the password.
    QString initialPassword;
    if (!haveRecord && administrator && !m_bToldAdminFileMissing) {
        m_bToldAdminFileMissing = true;
        initialPassword = QStringLiteral("%1: %2").arg(
            QDir::toNativeSeparators(userFile),
            Tr(fileThere ? "Login.Administrator password initial" : "Login.User file missing"));
    }
    // A damaged user file was kept aside (and its last good copy put back, when there was one).
    if (initialPassword.isEmpty()) {
        CDataCenter::ShowDamageNotices();
    } else {
        const std::vector<safefile::DamageNotice> damaged = safefile::TakeDamageNotices();
        const QString text = damaged.empty() ? initialPassword
                                             : safefile::DescribeDamageNotices(damaged) +
                                                   QLatin1Char('\n') + initialPassword;
        ShowPrompt(PromptInfo, Tr("System.Prompt"), text);
    }
    bool shippedRecord = false;
    UserPasswordCheck check = UserPasswordWrong;
    if (haveRecord) {
        check = CheckUserPassword(candidate.UserPassword, password);
    } else if (!administrator) {
        ShowWarning("Tip.Can't find the user!");
        return;
    } else {
        ShippedAdministrator(&candidate);
        check = CheckUserPassword(candidate.UserPassword, password);
        shippedRecord = true;
    }
    if (check == UserPasswordWrong) {
        ShowWarning("Tip.The password error!");
        return;
    }
    if (shippedRecord) {
        EnsureOwnerOnlyFolder(folder);
        if (candidate.SaveFile(userFile.toUtf8().constData()) != 0)
            qCWarning(lcGui, "the administrator's record could not be written again");
    }

    CDataCenter *store = CDataCenter::GetInstance();
    if (!store->SetCurrentUser(name)) {
        ShowWarning("Tip.Can't find the user!");
        return;
    }
    store->LoadAll();

    XMLUserInfo *user = store->GetUserInfo();
    if (shippedRecord && user->UserName[0] == '\0')
        user->CopyFrom(&candidate); // the record could not be written: it is used as it stands
    if (check == UserPasswordRightOld &&
        CheckUserPassword(user->UserPassword, password) == UserPasswordRightOld) {
        // A file from before hashing: its reversible value is replaced by a hash now.
        const QByteArray hash = HashUserPassword(password);
        if (!hash.isEmpty()) {
            const QByteArray old(user->UserPassword);
            user->SetUserPassword(hash.constData());
            if (user->SaveFile((store->GetUserFolder() + QStringLiteral("/userinfo.xml"))
                                   .toUtf8()
                                   .constData()) != 0) {
                qCWarning(lcGui, "the user file could not be rewritten with a password hash");
                user->SetUserPassword(old.constData());
            }
        }
    }

    WriteLoginKeys(dir.absolutePath(), name, password);
    accept();
}

void LoginDialog::WriteLoginKeys(const QString &userDir, const QString &name,
                                 const QString &password)
{
    const bool remember = m_pUi->m_SaveBtn->isChecked();
    const bool autoLogin = m_pUi->m_Autobtn->isChecked();
    UpdateSettingsFile(userDir + QStringLiteral("/Config.ini"), [&](QSettings &ini) {
        ini.setValue(QStringLiteral("Login/User"), name);
        ini.setValue(QStringLiteral("Login/RemeberPW"), remember);
        ini.setValue(QStringLiteral("Login/AutoLogin"), autoLogin);
    });
    // The settings were read before this choice: the record takes it too, so that the System
    // page shows it and a later save of the settings does not put the old value back.
    CDataCenter::GetInstance()->EditSystemSettings(
        [autoLogin](SYSTEM_SETTINGS &settings) { settings.basic.autoLogin = autoLogin; });
    // Unchecked, the remembered password stays where it is (the next login does not use it).
    if (remember && !CRememberedPassword(userDir).Keep(password))
        qCWarning(lcGui, "the login password could not be remembered");
}

void LoginDialog::onCancelClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    QDialog::reject();
}

void LoginDialog::onSaveClicked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!checked)
        m_pUi->m_Autobtn->setChecked(false);
}

void LoginDialog::onAutologinClicked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (checked)
        m_pUi->m_SaveBtn->setChecked(true);
}

void LoginDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (event->position().y() < 30)
            m_bDragging = true;
        m_pressWindowPos = pos();
        m_pressMousePos = event->globalPosition().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging)
        move(m_pressWindowPos + (event->globalPosition().toPoint() - m_pressMousePos));
    QWidget::mouseMoveEvent(event);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_pUi->m_OKBtn->hasFocus())
            onOkClicked();
        else if (m_pUi->m_CancelBtn->hasFocus())
            onCancelClicked();
    }
    // Not QDialog's handling: Escape does not close the login, Return does not press OK.
    QWidget::keyPressEvent(event);
}

void LoginDialog::paintEvent(QPaintEvent *event)
{
    if (CGlobalContext::GetInstance()->GetOemType() == CGlobalContext::OEM_VANDEL) {
        QPainter painter(this);
        painter.drawPixmap(0, 0, QPixmap(QStringLiteral("../Resources/loginDlg_back.png")));
    }
    QWidget::paintEvent(event);
}
