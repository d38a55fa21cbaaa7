#include "widgets/PictureButton.h"

#include "app/ThreadCheck.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>

CPictureButton::CPictureButton(QWidget *parent) : QToolButton(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

void CPictureButton::SetPictures(const QStringList &pictures)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pictures = pictures;
    m_bCheckable = isCheckable();
    // Connected once, however often the pictures are set again.
    if (m_bCheckable && !m_bToggleConnected) {
        connect(this, &QToolButton::toggled, this, &CPictureButton::on_clicked);
        m_bToggleConnected = true;
    }
    SetPictureState(CheckedLook() ? CheckedNormal : Normal);
}

void CPictureButton::SetTextColors(const QStringList &colors)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_textColors = colors;
    m_bColorsSet = true;
}

void CPictureButton::SetPictureState(int state)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_pictures.size() < 4)
        return;
    if (state >= 0 && state <= 7) {
        if (m_bColorsSet) {
            const QString color = m_textColors.value(state <= 3 ? state : 2);
            setStyleSheet(QStringLiteral("QToolButton{ border:0px;}QToolButton{color:") + color +
                          QStringLiteral("}"));
        }
        // Only four pictures: a checked state shows the unchecked picture of the same kind.
        const int index = state < m_pictures.size() ? state : state % 4;
        const QPixmap picture(m_pictures.at(index));
        if (!picture.isNull())
            m_background = picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Set again even when the picture did not load: a new style sheet resets the palette,
        // and the previous background must stay.
        if (!m_background.isNull()) {
            QPalette pal = palette();
            pal.setBrush(backgroundRole(), QBrush(m_background));
            setPalette(pal);
            setAutoFillBackground(true);
        }
        m_nShownState = state;
    }
    update();
}

void CPictureButton::SetButtonEnabled(bool enabled)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (enabled)
        SetPictureState(CheckedLook() ? CheckedNormal : Normal);
    else
        SetPictureState(CheckedLook() ? CheckedDisabled : Disabled);
    setEnabled(enabled);
}

void CPictureButton::on_clicked(bool checked)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (checked)
        SetPictureState(m_bPressed ? CheckedPressed : m_bHover ? CheckedHover : CheckedNormal);
    else
        SetPictureState(m_bPressed ? Pressed : m_bHover ? Hover : Normal);
}

void CPictureButton::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bPressed = true;
    QToolButton::mousePressEvent(event);
}

void CPictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bPressed = false;
    if (isEnabled()) {
        if (CheckedLook())
            SetPictureState(m_bHover ? CheckedHover : CheckedNormal);
        else
            SetPictureState(m_bHover ? Hover : Normal);
    }
    QToolButton::mouseReleaseEvent(event);
}

void CPictureButton::enterEvent(QEnterEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bHover = true;
    if (isEnabled())
        SetPictureState(CheckedLook() ? CheckedHover : Hover);
    QToolButton::enterEvent(event);
}

void CPictureButton::leaveEvent(QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_bHover = false;
    if (isEnabled()) {
        if (CheckedLook())
            SetPictureState(m_bPressed ? CheckedPressed : CheckedNormal);
        else
            SetPictureState(m_bPressed ? Pressed : Normal);
    }
    QToolButton::leaveEvent(event);
}

int CPictureButton::CurrentState() const
{
    if (CheckedLook())
        return !isEnabled() ? CheckedDisabled
               : m_bPressed ? CheckedPressed
               : m_bHover   ? CheckedHover
                            : CheckedNormal;
    return !isEnabled() ? Disabled : m_bPressed ? Pressed : m_bHover ? Hover : Normal;
}

void CPictureButton::resizeEvent(QResizeEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // size() is already the new size: the picture is scaled to it.
    SetPictureState(CurrentState());
    QToolButton::resizeEvent(event);
}

void CPictureButton::changeEvent(QEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // Without this a button laid out inside a disabled form kept its disabled picture once the
    // form was enabled (and the other way round) until the pointer passed over it.
    if (event->type() == QEvent::EnabledChange)
        SetPictureState(CurrentState());
    QToolButton::changeEvent(event);
}
