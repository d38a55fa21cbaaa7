#include "widgets/TipMessageWidget.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include "app/OpenUrlHook.h"

#include "ui_TipMessageWidget.h"

#include <QColor>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTextCharFormat>
#include <QUrl>
#include <QVBoxLayout>

CTipMessageWidget::CTipMessageWidget(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CTipMessageWidget), m_pContent(new QWidget(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(m_pContent);
    setWindowTitle(CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Notice")));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    m_pUi->textEdit->setAlignment(Qt::AlignJustify);
    BodyLayout()->addWidget(m_pContent);
    m_nTick = 1;
    m_bMouseInside = false;
    connect(&m_timer, &QTimer::timeout, this, &CTipMessageWidget::slot_TimerOut);
    connect(m_pUi->textEdit, &QTextEdit::selectionChanged, this, &CTipMessageWidget::slot_OpenUrl);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_screenArea = screen->availableGeometry();
    if (!m_timer.isActive())
        m_timer.start(100);
}

CTipMessageWidget::~CTipMessageWidget()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_timer.stop();
    delete m_pUi;
}

QTextEdit *CTipMessageWidget::TextEdit() const
{
    CORVANE_ASSERT_GUI_THREAD();
    return m_pUi->textEdit;
}

void CTipMessageWidget::SetTipText(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->textEdit->setFontUnderline(true);
    // A link blue light enough to read on the dark skin (pure blue is not).
    m_pUi->textEdit->setTextColor(QColor(110, 170, 255));
    m_pUi->textEdit->setText(text);
}

void CTipMessageWidget::SetOpenFolder(const QString &folder)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_strOpenFolder = folder;
}

void CTipMessageWidget::slot_TimerOut()
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_nTick <= 20)
        move(m_screenArea.right() + 1 - m_ownGeometry.width(),
             m_screenArea.bottom() + 1 - (m_ownGeometry.height() / 20) * m_nTick);
    ++m_nTick;
    if (m_nTick > 60 && !m_bMouseInside) {
        setVisible(false);
        m_timer.stop();
        accept();
        emit sig_TipMessageClose();
    }
}

void CTipMessageWidget::slot_OpenUrl()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The displayed text is not trusted as a path: only the folder the client named is opened.
    if (!m_strOpenFolder.isEmpty())
        OpenUrl(QUrl::fromLocalFile(m_strOpenFolder));
    done(0);
}

void CTipMessageWidget::slot_Closewindow()
{
    CORVANE_ASSERT_GUI_THREAD();
    hide();
    done(0);
    emit sig_TipMessageClose();
}

void CTipMessageWidget::enterEvent(QEnterEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bMouseInside = true;
    CTitleDialog::enterEvent(event);
}

void CTipMessageWidget::leaveEvent(QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bMouseInside = false;
    CTitleDialog::leaveEvent(event);
}

void CTipMessageWidget::resizeEvent(QResizeEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_ownGeometry = geometry();
    CTitleDialog::resizeEvent(event);
}
