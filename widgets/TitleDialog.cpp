/*
 * Builds a frameless dialog with its own title strip on top and a framed body below, whose layout
 * derived dialogs fill with their content. Having no system frame, it moves itself: a left press
 * records where the window and the mouse were, moves shift the window by the mouse's travel, and
 * the release ends the drag. The close button hides the dialog, and a modal run first asks the
 * dialog hook for an answer.
 */
#include "widgets/TitleDialog.h"

#include "app/ThreadCheck.h"

#include "app/DialogHook.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QVBoxLayout>

CTitleDialog::CTitleDialog(QWidget *parent) : QDialog(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The style rule below selects by this object name, so that the border stays off child
    // widgets; a dialog renamed later loses the rule.
    setObjectName(QStringLiteral("CTitleDialog"));
    CGlobalContext *ctx = CGlobalContext::GetInstance();
    const QString border = ctx->GetBorderColorText();
    const QString popBackground = ctx->GetStyleValue(QStringLiteral("/MultiView/POP_BKGround"));
    setStyleSheet(QStringLiteral("QDialog#CTitleDialog{border: 1px solid %1;border-radius:1px;%2}")
                      .arg(border, popBackground));
    // Replaces the whole set of flags, so a derived constructor adds its own afterwards, on top of
    // windowFlags().
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_pMainLayout = new QVBoxLayout(this);
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
    m_pMainLayout->setSpacing(0);
    m_pMainLayout->setAlignment(Qt::AlignTop);
    m_pMainLayout->addWidget(&m_titleBar);

    QFrame *body = new QFrame(this);
    body->setObjectName(QStringLiteral("background"));
    body->setStyleSheet(
        QStringLiteral("QFrame#background{border: 1px solid %1;border-top:0px;"
                       "border-bottom-left-radius:0px;border-bottom-right-radius:0px;%2}")
            .arg(border, popBackground));
    m_pMainLayout->addWidget(body);
    m_pBodyLayout = new QVBoxLayout(body);
    m_pBodyLayout->setContentsMargins(0, 0, 0, 0);
    m_pBodyLayout->setSpacing(0);

    QHBoxLayout *titleLayout = new QHBoxLayout(&m_titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(6, 1, 1, 2);
    m_titleBar.setFixedHeight(23);
    m_titleBar.setObjectName(QStringLiteral("titlebar"));
    m_titleBar.setStyleSheet(
        QStringLiteral("QFrame#titlebar{border: 0px outset gray;border-bottom: 0px solid #cccccc;"
                       "border-top-left-radius:0px;border-top-right-radius:0px;%1}"
                       "QToolButton{border:0px;border-radius:3px;}QToolButton:hover{border:1px "
                       "solid #cccccc;}")
            .arg(ctx->GetStyleValue(QStringLiteral("/MultiView/TITLE_POPBKGround"))));

    m_closeBtn.setFixedSize(21, 21);
    m_closeBtn.setToolTip(CInitLanguage::GetInstance()->Translate(QStringLiteral("Hint.Close")));
    m_closeBtn.setIcon(
        QIcon(ctx->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("close_gray"))));
    titleLayout->addWidget(&m_title);
    titleLayout->addWidget(&m_closeBtn);

    // The slot is virtual: a derived override, such as the corner notice's, runs on this click.
    connect(&m_closeBtn, &QToolButton::clicked, this, &CTitleDialog::slot_Closewindow);
}

// The members go in reverse order: close button, title label, title bar; then the QDialog part.
CTitleDialog::~CTitleDialog() = default;

void CTitleDialog::SetTitle(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_title.setText(text);
    // The desktop (a task bar) names the window as its title strip does; an empty strip keeps
    // the name the dialog has.
    if (!text.isEmpty())
        setWindowTitle(text);
}

void CTitleDialog::SetCloseButtonVisible(bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_closeBtn.setVisible(visible);
}

int CTitleDialog::exec()
{
    CORVANE_ASSERT_GUI_THREAD();
    int answer = 0;
    // When the hook answers, its value is returned and the dialog never enters its modal loop.
    if (AnswerDialog(this, &answer))
        return answer;
    return QDialog::exec();
}

void CTitleDialog::slot_Closewindow()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Hiding also ends a running exec(), with the result still 0 (Rejected), but emits no
    // finished(); cleanup tied to that signal needs another trigger.
    hide();
}

void CTitleDialog::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (event->button() != Qt::LeftButton)
        return;
    // The drag zone is the top 50 pixels: the 23 of the strip and 27 below it, where the child
    // under the mouse lets the press through.
    if (event->position().toPoint().y() < 50)
        m_bDragging = true;
    m_pressWindowPos = pos();
    m_pressMousePos = event->globalPosition().toPoint();
}

void CTitleDialog::mouseReleaseEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CTitleDialog::mouseMoveEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Counted from the press, not from the last move, so no error adds up: window at (200,100),
    // press at (250,110), mouse now at (270,115) gives (220,105).
    if (m_bDragging)
        move(m_pressWindowPos + event->globalPosition().toPoint() - m_pressMousePos);
}
