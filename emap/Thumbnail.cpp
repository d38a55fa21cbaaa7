/*
 * Draws the small map from three values that build on each other: setPixmap fixes the factors from
 * scene to thumbnail, scaled gives the size of the view rectangle, and translate centres it, so
 * they have to be called in this order. A press goes back through the same factors and is only
 * announced with translateto; the rectangle moves when the view answers by calling translate.
 */
#include "emap/Thumbnail.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include <QAbstractScrollArea>
#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

CThumbnail::CThumbnail(QWidget *parent) : QWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    CEMapFile::InitResources();
    reset();
}

void CThumbnail::reset()
{
    setFixedSize(15, 15);
    m_nWidth = 200;
    m_nHeight = 150;
    m_fZoom = m_fX = m_fY = 1;
    m_corners = QPolygon({QPoint(0, 0), QPoint(200, 0), QPoint(200, 150), QPoint(0, 150)});
    m_offset = QPoint(0, 0);
    m_points.clear();
    // reset runs again for each null picture, but the button and its connections are made only
    // once.
    if (!m_button) {
        m_button = new QToolButton(this);
        m_button->setCheckable(true);
        m_button->setFixedSize(15, 15);
        m_button->setChecked(false);
        m_button->setStyleSheet(
            QStringLiteral("QToolButton{border:0px;background-image:url(:/images/topleft.png)}"
                           "QToolButton:checked{background-image:url(:/images/bottomright.png)}"));
        m_button->setWindowOpacity(0.8);
        connect(m_button, &QToolButton::clicked, this, &CThumbnail::showHide);
        // The button says what a click does next.
        const auto name = [this](bool open) {
            m_button->setToolTip(CInitLanguage::GetInstance()->Translate(
                open ? QStringLiteral("Hint.Hide the overview map")
                     : QStringLiteral("Hint.Show the overview map")));
        };
        connect(m_button, &QToolButton::toggled, this, name);
        name(false);
    }
}

void CThumbnail::setPixmap(const QPixmap &picture)
{
    if (picture.isNull()) {
        m_picture = QPixmap();
        reset();
        return;
    }
    m_picture = picture.scaled(m_nWidth, m_nHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A picture of 1600 x 1200 on 200 x 150 gives 0.125 both ways, so a marker at (800, 600) is
    // drawn at (100, 75).
    m_fX = double(m_nWidth) / picture.width();
    m_fY = double(m_nHeight) / picture.height();
}

void CThumbnail::scaled(double factor)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_picture.isNull())
        return;
    m_fZoom = factor;
    // Below 1 the whole picture is narrower than the view, so the rectangle covers all of it.
    // Factor 2 gives 100 x 75 out of 200 x 150.
    if (factor < 1) {
        m_corners = QPolygon(
            {QPoint(0, 0), QPoint(m_nWidth, 0), QPoint(m_nWidth, m_nHeight), QPoint(0, m_nHeight)});
        return;
    }
    const int w = int(m_nWidth / factor);
    const int h = int(m_nHeight / factor);
    m_corners = QPolygon({QPoint(0, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h)});
}

void CThumbnail::translate(int x, int y)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (m_fZoom < 1 || m_picture.isNull()) {
        m_offset = QPoint(0, 0);
        return;
    }
    // Corner 2 is the bottom right one and thus holds the rectangle's size. With the factors at
    // 0.125, centre (800, 600) and size 100 x 75 give the offset (50, 38).
    const QPoint corner = m_corners.size() > 2 ? m_corners.at(2) : QPoint();
    m_offset = QPoint(int(x * m_fX - corner.x() / 2), int(y * m_fY - corner.y() / 2));
}

QPoint CThumbnail::MapFromScene(const QPointF &point) const
{
    return QPoint(int(point.x() * m_fX), int(point.y() * m_fY));
}

void CThumbnail::refreshItems(MapMarkers &items)
{
    m_points.clear();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.value())
            m_points.append(MapFromScene(it.value()->pos().toPoint()));
    }
}

void CThumbnail::updateItems(MapMarkers &items)
{
    CORVANE_ASSERT_GUI_THREAD();
    refreshItems(items);
    update();
}

void CThumbnail::setRatio(double ratio)
{
    m_nHeight = int(m_nWidth * ratio);
}

void CThumbnail::showHide(bool open)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (open) {
        // One pixel more each way, or the rectangle's right and bottom lines would fall outside
        // the widget.
        setFixedSize(m_nWidth + 1, m_nHeight + 1);
    } else {
        setFixedSize(15, 15);
        hide();
        show();
    }
}

void CThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_picture.isNull())
        painter.drawPixmap(QRect(0, 0, m_nWidth, m_nHeight), m_picture);
    painter.translate(m_offset);
    painter.setPen(Qt::green);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(m_corners, Qt::OddEvenFill);
    // Only the rectangle is shifted; the dots are already in thumbnail coordinates.
    painter.translate(-m_offset);
    QPen pen = painter.pen();
    pen.setWidth(3);
    pen.setColor(Qt::red);
    painter.setPen(pen);
    for (const QPoint &point : m_points)
        painter.drawEllipse(point, 3, 3);
}

void CThumbnail::EmitPoint(const QPointF &position)
{
    // The reverse of MapFromScene: at 0.125, a press at (100, 75) asks for (800, 600).
    emit translateto(QPointF(position.x() / m_fX, position.y() / m_fY).toPoint());
}

void CThumbnail::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        EmitPoint(event->position());
}

void CThumbnail::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no single causing button, so the held ones are tested.
    if (event->buttons() & Qt::LeftButton)
        EmitPoint(event->position());
}

// Folding and unfolding change the size but not the top left corner, so the widget is moved back
// into place here.
void CThumbnail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bottom-right corner of the view's map area (which a margin may shift inside the view).
    auto *view = qobject_cast<QAbstractScrollArea *>(parentWidget());
    if (view) {
        const QRect area = view->viewport()->geometry();
        move(area.x() + area.width() - width(), area.y() + area.height() - height());
    } else if (QWidget *area = parentWidget()) {
        move(area->width() - width(), area->height() - height());
    }
}
