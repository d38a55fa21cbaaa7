/*
 * Drives a window's chrome from outside, through pointers to the window and its parts and through
 * event filters on them. The maximise button's checked state records whether the window is
 * maximised, and m_normalGeometry holds the rectangle to go back to. m_bFullScreen decides whether
 * eventFilter hides and shows the top bar and the side area. The text, picture and tool tip of the
 * buttons follow these states, so change the states through the methods here.
 */
#include "widgets/PageFrame.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "store/PageRights.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

namespace {

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

} // namespace

// The window, the title strip and the three window buttons are used without a null check. No
// QObject parent is passed on, so whoever creates the frame must also delete it.
CPageFrame::CPageFrame(QWidget *window, const Parts &parts) : m_pWindow(window), m_parts(parts)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pWindow->installEventFilter(this);
    m_parts.titleStrip->installEventFilter(this);
    connect(m_parts.minimise, &QAbstractButton::clicked, m_pWindow, &QWidget::showMinimized);
    // clicked carries the new checked state and comes from clicks, not from setChecked. Code can
    // thus alter the button's look without moving the window, while toggled, used for the tool tip
    // below, covers both ways.
    connect(m_parts.maximise, &QAbstractButton::clicked, this, &CPageFrame::SetMaximised);
    // The window buttons show pictures only: they say on hover what they do.
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_parts.minimise->setToolTip(language->Translate(QStringLiteral("Hint.Minimize")));
    m_parts.close->setToolTip(language->Translate(QStringLiteral("Hint.Close")));
    connect(m_parts.maximise, &QAbstractButton::toggled, this, &CPageFrame::RefreshMaximiseTip);
    // No toggle has happened yet, so the first tip is set by hand.
    RefreshMaximiseTip();
}

void CPageFrame::RefreshMaximiseTip()
{
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_parts.maximise->setToolTip(m_parts.maximise->isChecked()
                                     ? language->Translate(QStringLiteral("Hint.Restore"))
                                     : language->Translate(QStringLiteral("Hint.Maximize")));
}

void CPageFrame::ApplySkin()
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    // The #name selector keeps the background on the strip itself; a plain QWidget rule would also
    // reach the widgets inside it.
    m_parts.titleStrip->setStyleSheet(
        QStringLiteral("QWidget#%1{ background-image:url(%2);}")
            .arg(m_parts.titleStrip->objectName(),
                 context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("titleBack"))));
    m_parts.topBar->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget")));
    if (m_parts.tabRow)
        m_parts.tabRow->setStyleSheet(
            context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_tabWidget")));
    if (m_parts.statusBar)
        m_parts.statusBar->setStyleSheet(
            context->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar")));
    ApplyButtonSkin(m_parts.minimise, QStringLiteral("MainWig_Min_Btn"));
    ApplyButtonSkin(m_parts.close, QStringLiteral("MainWig_Close_Btn"));
    ApplyButtonSkin(m_parts.maximise, QStringLiteral("MainWig_MaxNorm_Chk"));
    context->ApplySysButtonSizes(m_parts.windowButtons,
                                 {m_parts.minimise, m_parts.maximise, m_parts.close},
                                 m_parts.windowButtons->layout());
}

void CPageFrame::ApplyLogo(const QString &picture, MissingLogo missing)
{
    // An unreadable picture gives a null pixmap of size 0 x 0, so Collapse brings both strips down
    // to height 0. A picture of 180 x 60 makes the logo 180 x 60 and the title strip 60 high.
    const QSize size = QPixmap(picture).size();
    if (!size.isEmpty() || missing == MissingLogo::Collapse) {
        m_parts.logo->setFixedSize(size);
        m_parts.titleStrip->setFixedHeight(size.height());
    }
    m_parts.logo->setStyleSheet(QStringLiteral("QWidget{background-image:url(%1);}").arg(picture));
}

void CPageFrame::ShowPageButtonsByRights()
{
    // The index is cast to MainPageButton, so the order of pages must match that enum, and all six
    // entries must be set.
    for (int i = 0; i < kPageButtons; ++i)
        m_parts.pages[i]->setVisible(MayOpenPage(MainPageButton(i)));
}

QToolButton *CPageFrame::PageButton(int page) const
{
    // An index out of range gives null, which SetCurrentPageButton ignores.
    return page >= 0 && page < kPageButtons ? m_parts.pages[page] : nullptr;
}

void CPageFrame::SetCurrentPageButton(QToolButton *button)
{
    if (!button)
        return;
    if (m_pCurrentPageButton && m_pCurrentPageButton != button) {
        QFont normal = m_pCurrentPageButton->font();
        normal.setBold(false);
        m_pCurrentPageButton->setFont(normal);
        m_pCurrentPageButton->setChecked(false);
    }
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    // A click on the button that is already current has just unchecked it; this checks it again.
    if (button->isCheckable())
        button->setChecked(true);
    m_pCurrentPageButton = button;
}

void CPageFrame::RefreshPageButtonFonts()
{
    for (QToolButton *button : m_parts.pages) {
        QFont font = button->font();
        font.setBold(button == m_pCurrentPageButton);
        button->setFont(font);
    }
}

void CPageFrame::SetMaximised(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (on) {
        // Must be read before the window moves, or restoring would lead back to the maximised
        // rectangle. Maximising here is a plain setGeometry, so Qt's own window state does not
        // change.
        m_normalGeometry = m_pWindow->geometry();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_pWindow->setGeometry(screen->availableGeometry());
    } else if (m_normalGeometry.isValid()) {
        m_pWindow->setGeometry(m_normalGeometry);
    }
}

CPageFrame::Place CPageFrame::CurrentPlace() const
{
    Place place;
    place.geometry = m_pWindow->geometry();
    place.maximised = m_parts.maximise->isChecked();
    // The stored rectangle counts only while maximised; otherwise the window already stands at its
    // normal geometry, and an older stored one would be out of date.
    place.normal =
        place.maximised && m_normalGeometry.isValid() ? m_normalGeometry : place.geometry;
    return place;
}

void CPageFrame::TakePlace(const Place &place)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_bFullScreen || !place.geometry.isValid())
        return;
    m_pWindow->setGeometry(place.geometry);
    // The button is set through SetMaximiseChecked because the geometry is already in place;
    // SetMaximised(true) would store the maximised rectangle as the normal one.
    m_normalGeometry = place.normal.isValid() ? place.normal : place.geometry;
    SetMaximiseChecked(place.maximised);
}

void CPageFrame::SetMaximiseChecked(bool checked)
{
    m_parts.maximise->setChecked(checked);
    m_parts.maximise->SetPictureState(checked ? CPictureButton::CheckedNormal
                                              : CPictureButton::Normal);
}

QString CPageFrame::FullScreenText() const
{
    return m_bFullScreen ? Tr("Tab.ExitFullScreen") : Tr("Tab.FullScreen");
}

void CPageFrame::SetFullScreen(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_parts.fullScreen->setChecked(on);
    if (on) {
        m_parts.topBar->installEventFilter(this);
        m_parts.side->installEventFilter(this);
        m_pWindow->showFullScreen();
        m_bFullScreen = true;
        // FullScreenText reads m_bFullScreen, so the flag has to change before the text is set,
        // here and on leaving.
        m_parts.fullScreen->setText(FullScreenText());
        m_parts.side->hide();
    } else {
        m_parts.topBar->removeEventFilter(this);
        m_parts.side->removeEventFilter(this);
        m_pWindow->showNormal();
        m_bFullScreen = false;
        m_parts.fullScreen->setText(FullScreenText());
        if (SideWanted())
            m_parts.side->show();
        // The mouse leaving the bar may have hidden it during full screen, and with the flag now
        // off no mouse move would bring it back.
        m_parts.topBar->show();
    }
}

bool CPageFrame::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Keeps the buttons one pixel off the right edge: a strip 800 wide with buttons 120 wide
        // puts them at x = 679.
        if (watched == m_parts.titleStrip)
            m_parts.windowButtons->move(
                m_parts.titleStrip->width() - m_parts.windowButtons->width() - 1, 0);
        break;
    case QEvent::Leave:
        if (m_bFullScreen && (watched == m_parts.topBar || watched == m_parts.side))
            static_cast<QWidget *>(watched)->hide();
        break;
    case QEvent::MouseMove:
        // Moves with no button held arrive only if the window has mouse tracking on.
        if (m_bFullScreen && watched == m_pWindow) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (at.y() < 3)
                m_parts.topBar->show();
            const bool sideRight = CGlobalContext::GetInstance()->GetLeftRight() != 0;
            // In a window 1920 wide, x from 0 to 2 brings back a left side area, and 1918 or 1919
            // a right one.
            if ((!sideRight && at.x() < 3) || (sideRight && at.x() > m_pWindow->width() - 3)) {
                if (SideWanted())
                    m_parts.side->show();
            }
        }
        break;
    default:
        break;
    }
    // The base returns false, so the watched widgets still get their events; the frame only looks
    // on.
    return QObject::eventFilter(watched, event);
}
