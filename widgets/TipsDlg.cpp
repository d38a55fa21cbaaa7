#include "widgets/TipsDlg.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/PromptHook.h"

#include "ui_TipsDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

// The open notices (ShowOpen) and the application-modal dialogs. A modal dialog takes every
// input: an open notice shown beside it (at the same place, over it) would show an OK that does
// nothing, and could hide the dialog that answers. So while such a dialog is up, the open notices
// are off the screen; a notice that comes then waits; both come back once none is left. The gate
// watches the application's windows only while there are open notices. GUI thread only.
class OpenNoticeGate : public QObject
{
public:
    static void Add(TipsDlg *notice)
    {
        OpenNoticeGate *gate = Instance();
        if (!gate) {
            notice->show();
            return;
        }
        if (gate->m_notices.empty())
            qApp->installEventFilter(gate);
        gate->m_notices.push_back({notice, notice});
        connect(notice, &QObject::destroyed, gate, [gate, notice] { gate->Forget(notice); });
        gate->Update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
            const auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && window->windowModality() == Qt::ApplicationModal)
                Update();
        }
        return false;
    }

private:
    explicit OpenNoticeGate(QObject *parent) : QObject(parent) {}

    static OpenNoticeGate *Instance()
    {
        static QPointer<OpenNoticeGate> gate;
        if (!gate && qApp)
            gate = new OpenNoticeGate(qApp);
        return gate;
    }

    static bool ModalDialogUp()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QWidget *window : windows)
            if (window->isVisible() && window->windowModality() == Qt::ApplicationModal)
                return true;
        return false;
    }

    void Update()
    {
        const bool modal = ModalDialogUp();
        // Walked on a copy: a notice deleted meanwhile leaves the list (Forget).
        const std::vector<Entry> entries = m_notices;
        for (const Entry &entry : entries) {
            TipsDlg *notice = entry.dialog.data();
            if (!notice || notice->m_bEnded)
                continue;
            if (modal && notice->isVisible()) {
                notice->m_bHeldBack = true;
                notice->hide();
                notice->m_bHeldBack = false;
            } else if (!modal && !notice->isVisible()) {
                notice->show();
                notice->raise();
            }
        }
    }

    // From the notice's destroyed(): it is no TipsDlg any more, so it is known by its address
    // alone (reading it through its QPointer<TipsDlg> would take it for one).
    void Forget(const QObject *gone)
    {
        m_notices.erase(
            std::remove_if(m_notices.begin(), m_notices.end(),
                           [gone](const Entry &e) { return e.key == gone || e.dialog.isNull(); }),
            m_notices.end());
        if (m_notices.empty())
            qApp->removeEventFilter(this);
    }

    struct Entry
    {
        const QObject *key;
        QPointer<TipsDlg> dialog;
    };
    std::vector<Entry> m_notices;
};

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
    dialog->m_bOpenNotice = true;
    // OK ends it for good.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    OpenNoticeGate::Add(dialog);
    return dialog;
}

void TipsDlg::setVisible(bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The title bar's close and a withdrawal hide the notice: it is done, as after OK.
    if (!visible && m_bOpenNotice && !m_bHeldBack && !m_bEnded) {
        m_bEnded = true;
        deleteLater();
    }
    CTitleDialog::setVisible(visible);
}

void TipsDlg::Fill(const QString &text, const QString &title, bool okOnly, int iconKind)
{
    QString picture;
    if (iconKind >= 0 && iconKind <= 2)
        picture = CGlobalContext::GetInstance()->GetIconPath(QStringLiteral("MainWnd"),
                                                             QStringLiteral("Warning_tip"));
    m_pUi->m_Tips->setText(text);
    m_pUi->m_Tips->setWordWrap(true);
    FitText();
    m_pUi->m_lbPic->setPixmap(picture.isEmpty() ? QPixmap() : QPixmap(picture));
    if (okOnly)
        m_pUi->m_CancelBtn->hide();
    if (!title.isEmpty())
        SetTitle(title);
    m_pUi->m_OKBtn->setFocus();
}

void TipsDlg::FitText()
{
    // A text longer than the box (a damage notice naming its files) makes the box taller
    // rather than being cut off; shorter texts keep the box as it is.
    QLabel *text = m_pUi->m_Tips;
    int extra = text->heightForWidth(text->width()) - text->height();
    if (extra <= 0)
        return;
    // The box grows no taller than its screen's free area: the rest of the text scrolls, so
    // that OK stays on the screen.
    QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    const int room = where ? where->availableGeometry().height() - maximumHeight() : extra;
    if (extra > room) {
        extra = qMax(0, room);
        auto *scroll = new QScrollArea(m_pUi->widget);
        scroll->setObjectName(QStringLiteral("m_TipsScroll"));
        scroll->setGeometry(text->x(), text->y(), text->width(), text->height() + extra);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidgetResizable(true);
        scroll->setWidget(text);
        // The text on the box's own background, as without scrolling.
        scroll->viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->show();
    } else {
        text->resize(text->width(), text->height() + extra);
    }
    m_pUi->layoutWidget->move(m_pUi->layoutWidget->x(), m_pUi->layoutWidget->y() + extra);
    m_pUi->widget->setMinimumHeight(m_pUi->widget->minimumHeight() + extra);
    m_pUi->widget->setMaximumHeight(m_pUi->widget->maximumHeight() + extra);
    setMinimumHeight(minimumHeight() + extra);
    setMaximumHeight(maximumHeight() + extra);
    resize(width(), height() + extra);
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
