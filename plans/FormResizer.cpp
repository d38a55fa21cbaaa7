#include "plans/FormResizer.h"

#include "plans/SizeHandleRect.h"

#include <QFrame>
#include <QVBoxLayout>

FormResizer::FormResizer(QWidget *parent) : QWidget(parent), m_pFrame(new QFrame(this))
{
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setBackgroundRole(QPalette::Base);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_pFrame->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_pFrame);
    auto *inner = new QVBoxLayout(m_pFrame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);

    for (int i = 0; i < 8; ++i) {
        auto *handle = new SizeHandleRect(this, i, this);
        connect(handle, &SizeHandleRect::mouseButtonReleased, this,
                &FormResizer::formWindowSizeChanged);
        m_handles.append(handle);
    }
    setState(2);
    updateGeometry();
}

void FormResizer::setFormWindow(QWidget *widget)
{
    QLayout *layout = m_pFrame->layout();
    if (layout->count() > 0)
        delete layout->takeAt(0);
    m_pFormWindow = widget;
    if (widget)
        layout->addWidget(widget);
}

void FormResizer::setState(int state)
{
    for (SizeHandleRect *handle : std::as_const(m_handles))
        handle->setHandleState(state);
}

void FormResizer::updateGeometry()
{
    const QRect g = m_pFrame->geometry();
    const int half = SizeHandleRect::kHandleSize / 2;
    const int x = g.x(), y = g.y(), w = g.width(), h = g.height();
    const QPoint corners[8] = {{x - half, y - half},         {x + w / 2 - half, y - half},
                               {x + w - half, y - half},     {x + w - half, y + h / 2 - half},
                               {x + w - half, y + h - half}, {x + w / 2 - half, y + h - half},
                               {x - half, y + h - half},     {x - half, y + h / 2 - half}};
    for (int i = 0; i < m_handles.size(); ++i)
        m_handles[i]->move(corners[i]);
}

void FormResizer::resizeEvent(QResizeEvent *event)
{
    // The layout places the inner frame on the resize; do that first so the handles follow
    // the new size.
    if (QLayout *l = layout())
        l->setGeometry(rect());
    updateGeometry();
    QWidget::resizeEvent(event);
}
