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
    // Each handle lies whole inside the frame, against its corner or at the middle of its
    // edge: a handle centred on the edge would show only in part (the frame clips its children).
    const QRect g = m_pFrame->geometry();
    const int size = SizeHandleRect::kHandleSize;
    const int half = size / 2;
    const int left = g.x(), top = g.y();
    const int right = g.x() + g.width() - size, bottom = g.y() + g.height() - size;
    const int middleX = g.x() + g.width() / 2 - half, middleY = g.y() + g.height() / 2 - half;
    const QPoint corners[8] = {{left, top},     {middleX, top},    {right, top},   {right, middleY},
                               {right, bottom}, {middleX, bottom}, {left, bottom}, {left, middleY}};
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
