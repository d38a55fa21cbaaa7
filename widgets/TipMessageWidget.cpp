#include "widgets/TipMessageWidget.h"

#include <QApplication>

#include "app/InitLanguage.h"
#include "app/LogCategories.h"
#include "app/OpenUrlHook.h"
#include "app/ThreadCheck.h"

#include "ui_TipMessageWidget.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTextCharFormat>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kRiseSteps = 20;
// The notices on the screen, lowest (oldest) first, and those waiting for room, oldest first.
// Only the GUI thread touches them.
QList<CTipMessageWidget *> g_shown;
QList<CTipMessageWidget *> g_waiting;
} // namespace

CTipMessageWidget::CTipMessageWidget(QWidget *parent)
    : CTitleDialog(parent), m_pUi(new Ui::CTipMessageWidget), m_pContent(new QWidget(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(m_pContent);
    setWindowTitle(CInitLanguage::GetInstance()->Translate(QStringLiteral("System.Notice")));
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice comes up while the operator works elsewhere and must take nothing from them:
    // shown without being activated, and as a tool window, because showing a plain window
    // closes any open menu or pop-up.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool |
                   Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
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
    LeaveStack();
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
    PlaceWaiting();
    // A notice waiting for room has not been seen yet: its time starts once it has a place.
    if (m_eStack == StackWaiting)
        return;
    if (m_nTick <= kRiseSteps)
        m_nRiseSteps = m_nTick;
    if (m_eStack == StackShown) {
        // Settling: a notice whose place below was freed moves down a quarter of its height
        // per tick; the stack's layout keeps it on the notice below. One under the pointer
        // stays where the operator is reading it, and so do those resting on it.
        if (!m_bMouseInside)
            m_nBase += qMax(1, m_ownGeometry.height() / 4);
        LayOutStack();
    }
    ++m_nTick;
    if (m_nTick > 60 && !m_bMouseInside) {
        setVisible(false);
        m_timer.stop();
        accept();
        emit sig_TipMessageClose();
    }
}

int CTipMessageWidget::Risen(bool bottom) const
{
    const int height = m_ownGeometry.height();
    // Above another notice the last step completes the rise, so that it rests on the notice
    // below and not a few pixels into it; the lowest rests as a lone notice always has, its
    // last pixels (the remainder of the twentieths) under the bottom edge.
    if (!bottom && m_nRiseSteps >= kRiseSteps)
        return height;
    return (height / kRiseSteps) * m_nRiseSteps;
}

void CTipMessageWidget::LayOutStack()
{
    CORVANE_ASSERT_GUI_THREAD();
    int line = 0; // the top of the notice below
    for (int i = 0; i < g_shown.size(); ++i) {
        CTipMessageWidget *tip = g_shown.at(i);
        const QRect &area = tip->m_screenArea;
        const bool bottom = i == 0;
        const int floor = bottom ? area.bottom() + 1 : line;
        // A new notice starts on the top of the stack; one that would reach into the notice
        // below (which rose, or took the place of a closed one) is lifted at once. One with
        // room below moves down in its own ticks.
        if (!tip->m_bBaseSet || tip->m_nBase > floor) {
            tip->m_nBase = floor;
            tip->m_bBaseSet = true;
        }
        const int width = tip->m_ownGeometry.width();
        const int risen = tip->Risen(bottom);
        // One under the pointer keeps its place also when it becomes the lowest (which rests
        // a few pixels lower), unless the notice below lifts it.
        if (tip->m_bMouseInside && tip->m_nRiseSteps >= kRiseSteps && tip->isVisible())
            tip->m_nBase = qMin(tip->y() + risen, floor);
        const int top = tip->m_nBase - risen;
        if (tip->m_nRiseSteps == 0) {
            // Not risen yet: its top-left corner on the area's bottom-right one, out of sight.
            tip->clearMask();
            tip->move(area.right() + 1, area.bottom() + 1);
        } else {
            tip->move(area.right() + 1 - width, top);
            // While it rises, only what is above its base line shows: it comes out from
            // behind the notice below as the lowest comes out of the bottom edge.
            if (tip->m_nRiseSteps < kRiseSteps)
                tip->setMask(QRegion(0, 0, width, risen));
            else if (!tip->mask().isEmpty())
                tip->clearMask();
        }
        line = top;
    }
}

void CTipMessageWidget::PlaceWaiting()
{
    CORVANE_ASSERT_GUI_THREAD();
    while (!g_waiting.isEmpty()) {
        CTipMessageWidget *next = g_waiting.first();
        // Its size as show() would make it.
        next->ensurePolished();
        if (!next->testAttribute(Qt::WA_Resized))
            next->adjustSize();
        if (!g_shown.isEmpty()) {
            // Where the top of the stack will be once every notice shown has risen.
            int line = 0;
            for (int i = 0; i < g_shown.size(); ++i) {
                const CTipMessageWidget *tip = g_shown.at(i);
                const bool bottom = i == 0;
                const int floor = bottom ? tip->m_screenArea.bottom() + 1 : line;
                const int base = tip->m_bBaseSet ? qMin(tip->m_nBase, floor) : floor;
                const int height = tip->m_ownGeometry.height();
                line = base - (bottom ? (height / kRiseSteps) * kRiseSteps : height);
            }
            if (line - next->height() < next->m_screenArea.top())
                return;
        }
        g_waiting.removeFirst();
        next->m_eStack = StackShown;
        next->m_ownGeometry = next->geometry();
        g_shown.append(next);
        // Placed before it is shown: a notice not moved yet would first come up where a
        // dialog is put by default, in the middle of its parent.
        LayOutStack();
        next->CTitleDialog::setVisible(true);
        // A window shown comes on top of the others: the menu or pop-up the operator has open
        // stays above it, so that the next click meant for it reaches it.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->raise();
    }
}

void CTipMessageWidget::LeaveStack()
{
    CORVANE_ASSERT_GUI_THREAD();
    g_waiting.removeOne(this);
    const bool wasShown = g_shown.removeOne(this);
    m_eStack = StackNone;
    m_bBaseSet = false;
    if (wasShown)
        LayOutStack();
}

void CTipMessageWidget::setVisible(bool visible)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!visible) {
        LeaveStack();
        CTitleDialog::setVisible(false);
        return;
    }
    if (m_eStack == StackShown || m_eStack == StackDragged)
        CTitleDialog::setVisible(true);
    if (m_eStack != StackNone)
        return;
    m_eStack = StackWaiting;
    g_waiting.append(this);
    PlaceWaiting();
}

void CTipMessageWidget::mouseMoveEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    const QPoint before = pos();
    CTitleDialog::mouseMoveEvent(event);
    if (m_eStack != StackShown || pos() == before)
        return;
    // Dragged by its title: the operator put it somewhere else. It shows whole there, and the
    // notices above close up as if it had closed.
    g_shown.removeOne(this);
    m_eStack = StackDragged;
    clearMask();
    LayOutStack();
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
