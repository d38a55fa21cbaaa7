#include "widgets/TipsDlg.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PromptHook.h"

#include "ui_TipsDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QThread>
#include <QVBoxLayout>

TipsDlg::TipsDlg(QWidget *parent) : CTitleDialog(parent), m_pUi(new Ui::TipsDlg)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pUi->m_OKBtn->setText(language->Translate(QStringLiteral("OK")));
    m_pUi->m_CancelBtn->setText(language->Translate(QStringLiteral("Cancel")));
    // A prompt shown with an empty title strip still names itself as one.
    setWindowTitle(language->Translate(QStringLiteral("System.Prompt")));
    BodyLayout()->addWidget(m_pUi->widget);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    connect(m_pUi->m_OKBtn, &QToolButton::clicked, this, &TipsDlg::onOkClicked);
    connect(m_pUi->m_CancelBtn, &QToolButton::clicked, this, &TipsDlg::onCancelClicked);
}

TipsDlg::~TipsDlg()
{
    CORVANE_ASSERT_GUI_THREAD();
    delete m_pUi;
}

int TipsDlg::ShowMessage(const QString &text, const QString &title, bool okOnly, int iconKind)
{
    int answer = 0;
    if (AnswerPrompt(okOnly ? PromptInfo : PromptQuestion, title, text, iconKind, &answer))
        return answer;
    Fill(text, title, okOnly, iconKind);
    return exec();
}

TipsDlg *TipsDlg::ShowOpen(const QString &text, const QString &title, int iconKind)
{
    CORVANE_ASSERT_GUI_THREAD();
    auto *dialog = new TipsDlg;
    dialog->Fill(text, title, true, iconKind);
    dialog->setModal(false);
    // OK (or the title bar's close) ends it for good.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
    return dialog;
}

void TipsDlg::Fill(const QString &text, const QString &title, bool okOnly, int iconKind)
{
    QString picture;
    if (iconKind >= 0 && iconKind <= 2)
        picture = CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"),
                                                             QStringLiteral("Warning_tip"));
    m_pUi->m_Tips->setText(text);
    m_pUi->m_Tips->setWordWrap(true);
    // A text longer than the box (a damage notice naming its files) makes the box taller
    // rather than being cut off; shorter texts keep the box as it is.
    const int extra =
        m_pUi->m_Tips->heightForWidth(m_pUi->m_Tips->width()) - m_pUi->m_Tips->height();
    if (extra > 0) {
        m_pUi->m_Tips->resize(m_pUi->m_Tips->width(), m_pUi->m_Tips->height() + extra);
        m_pUi->layoutWidget->move(m_pUi->layoutWidget->x(), m_pUi->layoutWidget->y() + extra);
        m_pUi->widget->setMinimumHeight(m_pUi->widget->minimumHeight() + extra);
        m_pUi->widget->setMaximumHeight(m_pUi->widget->maximumHeight() + extra);
        setMinimumHeight(minimumHeight() + extra);
        setMaximumHeight(maximumHeight() + extra);
        resize(width(), height() + extra);
    }
    m_pUi->m_lbPic->setPixmap(picture.isEmpty() ? QPixmap() : QPixmap(picture));
    if (okOnly)
        m_pUi->m_CancelBtn->hide();
    if (!title.isEmpty())
        SetTitle(title);
    m_pUi->m_OKBtn->setFocus();
}

void TipsDlg::InstallPromptPresenter()
{
    CORVANE_ASSERT_GUI_THREAD();
    SetPromptPresenter(
        [](PromptKind kind, const QString &title, const QString &text, int iconKind) {
            auto show = [&] {
                TipsDlg dialog;
                return dialog.ShowMessage(text, title, kind == PromptInfo, iconKind);
            };
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return 0;
            if (QThread::currentThread() == app->thread())
                return show();
            int answer = 0;
            QMetaObject::invokeMethod(
                app, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
            return answer;
        });
    SetOpenPromptPresenter([](const QString &title, const QString &text, int iconKind) {
        return static_cast<QObject *>(ShowOpen(text, title, iconKind));
    });
}

void TipsDlg::onOkClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    accept();
}

void TipsDlg::onCancelClicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    reject();
}

void TipsDlg::keyPressEvent(QKeyEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Only Return/Enter on a focused button answers; Escape and every other key are swallowed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_pUi->m_OKBtn->hasFocus())
            accept();
        else if (m_pUi->m_CancelBtn->hasFocus())
            reject();
    }
}
