#pragma once
// The video widget of one grid window: the drawing target of the window's player. It paints the
// QImage renderer's buffer scaled to itself (the OpenGL renderer covers it with its own view),
// shows the window's message line on top of the picture and the rectangle being drawn in region
// mode, and hands the mouse to the grid. GUI thread only.
#include "media/VideoBufferTarget.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class CLumsel;
class QLabel;
class QRubberBand;

class CLumselWnd : public QWidget, public CVideoBufferTarget
{
    Q_OBJECT
public:
    CLumselWnd(CLumsel *grid, int index, QWidget *parent);

    int Index() const { return m_index; }
    void SetMessage(const QString &text);
    QString Message() const { return m_message; }
    // The rectangle being selected (an empty one hides it).
    void ShowSelection(const QRect &rect);
    // Forgets the picture (the buffer belongs to the renderer).
    void ClearPicture();
    bool HasPicture() const { return m_buffer && m_width > 0 && m_height > 0; }

    // The QImage renderer's buffer (see CVideoBufferTarget).
    void SetVideoBuffer(unsigned long address, int width, int height) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void PlaceOverlays();
    void RaiseOverlays();
    // The picture scaled to `size`, in the widget's own pixel format, in the top-left corner of
    // an image shared by every window (GUI thread only; valid until the next window paints).
    QImage &ScaledPicture(QSize size) const;

    CLumsel *m_grid;
    int m_index;
    const uchar *m_buffer = nullptr;
    int m_width = 0;
    int m_height = 0;
    QString m_message;
    QLabel *m_messageLabel;
    QRubberBand *m_band;
};
