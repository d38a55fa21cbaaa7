#include "mainwindow/DecodePasswordDlg.h"

#include "app/InitLanguage.h"
#include "app/PromptHook.h"
#include "app/ThreadCheck.h"
#include "controllers/RealPlayHandle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a stream's system header can check (the play library's record holds 256 bytes with the
// terminating NUL).
constexpr int kMaxDecodePasswordLength = 255;

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

QToolButton *DialogButton(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setMinimumSize(81, 31);
    button->setStyleSheet(QStringLiteral(
        "QToolButton{border:0px;border-image:url(../Resources/buttons/sys_bdbtn_normal.png);}"
        "QToolButton:hover{border-image:url(../Resources/buttons/sys_bdbtn_hover.png);}"
        "QToolButton:pressed{border-image:url(../Resources/buttons/sys_bdbtn_press.png);}"
        "QToolButton:disabled{color:gray;}"));
    return button;
}

} // namespace

CDecodePasswordDlg::CDecodePasswordDlg(QWidget *parent) : CTitleDialog(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setObjectName(QStringLiteral("CDecodePasswordDlg"));
    SetTitle(Tr("Dis.Decode Password"));

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("DecodePasswordBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->setSpacing(16);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *label = new QLabel(Tr("Dis.Password:"), body);
    label->setObjectName(QStringLiteral("m_lbPassword"));
    m_pEdit = new QLineEdit(body);
    m_pEdit->setObjectName(QStringLiteral("m_editPassword"));
    m_pEdit->setEchoMode(QLineEdit::Password);
    m_pEdit->setMaxLength(kMaxDecodePasswordLength);
    m_pEdit->setMinimumWidth(180);
    // Neither the clipboard nor an input method may keep what is typed here.
    m_pEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_pEdit->setContextMenuPolicy(Qt::NoContextMenu);
    label->setBuddy(m_pEdit);
    row->addWidget(label);
    row->addWidget(m_pEdit, 1);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pOk = DialogButton(Tr("OK"), body);
    m_pOk->setObjectName(QStringLiteral("m_OKBtn"));
    m_pOk->setEnabled(false);
    m_pCancel = DialogButton(Tr("Cancel"), body);
    m_pCancel->setObjectName(QStringLiteral("m_CancelBtn"));
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);
    BodyLayout()->addWidget(body);
    setMinimumWidth(360);

    connect(m_pEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_pOk->setEnabled(!text.isEmpty()); });
    connect(m_pEdit, &QLineEdit::returnPressed, this, [this] {
        if (m_pOk->isEnabled())
            accept();
    });
    connect(m_pOk, &QToolButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QToolButton::clicked, this, &QDialog::reject);
    m_pEdit->setFocus();
}

CDecodePasswordDlg::~CDecodePasswordDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pEdit->clear();
}

QByteArray CDecodePasswordDlg::TakePassword()
{
    CORVANE_ASSERT_GUI_THREAD();
    const QByteArray password = m_pEdit->text().toUtf8().left(kMaxDecodePasswordLength);
    m_pEdit->clear();
    return password;
}

bool CDecodePasswordDlg::AskForStream(QWidget *parent, CRealPlayHandle *liveView,
                                      CPlayWindows::Set set, int window)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QPointer<CRealPlayHandle> handle(liveView);
    // The channel is remembered now: the password typed is for it, whatever the window shows
    // once the box is closed.
    CRealPlayHandle::DecodePasswordAsk ask;
    if (!handle || !handle->AskDecodePassword(set, window, &ask))
        return false;
    CDecodePasswordDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QByteArray password = dialog.TakePassword();
    // While the box was up the window may have closed (an alarm window's stay time ran out) or
    // come to show another channel: the stream takes the password in another window that still
    // waits for it. It may also have been given a password elsewhere, or the device logic may
    // have ended with the handle: nothing is sent then.
    const CRealPlayHandle::DecodePasswordResult result =
        handle ? handle->GiveDecodePassword(ask, password) : CRealPlayHandle::PASSWORD_NOT_WAITING;
    password.fill('\0');
    if (result == CRealPlayHandle::PASSWORD_WINDOW_CLOSED) {
        // Typed for nothing: the operator is told, rather than left to wonder.
        ShowPrompt(PromptInfo, Tr("System.Prompt"),
                   Tr("Tip.The video closed before the decode password was given!"));
    }
    return result == CRealPlayHandle::PASSWORD_GIVEN;
}
