/*
 * Shows a title in an inner label and switches between two states on a left click. The press goes
 * through setChecked, which stores the state, emits checked, sets the matching background picture
 * in mode 0 and asks for a repaint; clicked follows after that. In the other modes paintEvent
 * draws a triangle that shows the state.
 */
#include "widgets/EladticTitle.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

CEladticTitle::CEladticTitle(QWidget *parent) : QLabel(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setStyleSheet(QStringLiteral("QLabel#title{font-size:12;color:#FFFFFF;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this widget the label's parent. As a member the label is destroyed before
    // the QWidget base, so the base does not find it among the children it deletes.
    layout->addWidget(&m_textLabel);
}

CEladticTitle::CEladticTitle(const QString &text, int mode) : QLabel(nullptr), m_mode(mode)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_textLabel.setText(text);
    // The #title selectors of the style sheets match this name.
    setObjectName(QStringLiteral("title"));
    if (m_mode == 0) {
        // Loaded for its height alone; the background is set by setChecked.
        const QPixmap picture(CGlobalContext::GetInstance()->GetIconPath(
            QStringLiteral("MainWnd"), QStringLiteral("eladtic")));
        setFixedHeight(picture.height());
    } else {
        setFixedHeight(20);
        setStyleSheet(QStringLiteral("QFrame#title{font-size:12;color:#FFFFFF;}"));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->addWidget(&m_textLabel);
}

void CEladticTitle::SetTitleText(const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_mode = 1;
    QFont f = m_textLabel.font();
    f.setBold(true);
    m_textLabel.setFont(f);
    m_textLabel.setText(text);
    // Measured after the bold font and the text are set. A width of 80 becomes 98 for both the
    // label and the title.
    m_textLabel.adjustSize();
    // The triangle is drawn at the right end: the label keeps room for it beside the text.
    m_textLabel.setFixedWidth(m_textLabel.width() + 18);
    setFixedWidth(m_textLabel.width());
}

void CEladticTitle::setChecked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_checked = checked;
    // Slots connected directly already see the new state, but still the old picture.
    emit this->checked(checked);
    if (m_mode == 0) {
        const QString picture = CGlobalContext::GetInstance()->GetIconPath(
            QStringLiteral("MainWnd"),
            checked ? QStringLiteral("eladticck") : QStringLiteral("eladtic"));
        setStyleSheet(QStringLiteral("QFrame#title{background-image:url(%1);} "
                                     "QLabel{font-size:12;color:#FFFFFF;}")
                          .arg(picture));
    }
    update();
}

void CEladticTitle::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (event->button() == Qt::LeftButton && m_clickable) {
        setChecked(!m_checked);
        emit clicked();
        // Without the base call the event stays accepted, so the press does not go on to the
        // parent.
        return;
    }
    QLabel::mousePressEvent(event);
}

void CEladticTitle::paintEvent(QPaintEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_mode != 0) {
        QPainter painter(this);
        painter.setPen(Qt::NoPen);
        // In the colour of the text, so that it shows on the dark skin as the title does.
        painter.setBrush(m_textLabel.palette().color(QPalette::WindowText));
        const int w = width();
        if (m_checked) {
            // With a width of 100 the corners are (84,8), (91,8) and (87,12), inside the 18 pixels
            // that SetTitleText adds.
            const QPoint down[3] = {QPoint(w - 16, 8), QPoint(w - 9, 8), QPoint(w - 13, 12)};
            painter.drawPolygon(down, 3);
        } else {
            const QPoint right[3] = {QPoint(w - 10, 9), QPoint(w - 14, 5), QPoint(w - 14, 13)};
            painter.drawPolygon(right, 3);
        }
    }
    QLabel::paintEvent(event);
}
