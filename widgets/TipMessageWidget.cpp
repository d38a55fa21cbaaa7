#include "widgets/TipMessageWidget.h"

#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/OpenUrlHook.h"
#include "app/ThreadCheck.h"

#include "ui_TipMessageWidget.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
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
    if (!m_strOpenFolder.isEmpty()) {
        // This notice closes at once; when the desktop cannot open the folder, a notice of its
        // own (beside this one, for as long as this one's parent lives) says so and names it.
        const QString folder = m_strOpenFolder;
        QPointer<QWidget> parent = parentWidget();
        QObject *receiver = parent ? static_cast<QObject *>(parent.data())
                                   : static_cast<QObject *>(QCoreApplication::instance());
        OpenUrl(QUrl::fromLocalFile(folder), receiver, [parent, folder](bool opened) {
            if (opened)
                return;
            qCWarning(lcGui) << "no program opened the folder" << folder;
            auto *failure = new CTipMessageWidget(parent.data());
            failure->SetTipText(CInitLanguage::GetInstance()->Translate(
                                    QStringLiteral("Tip.The folder could not be opened:")) +
                                QLatin1Char('\n') + QDir::toNativeSeparators(folder));
            failure->show();
        });
    }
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
