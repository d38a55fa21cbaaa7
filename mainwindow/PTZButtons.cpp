/*
 * Builds the pad once, in the constructor: it applies the skin's pictures, computes 16 points on
 * an outer and an inner circle, and cuts nine stacked, pad-sized buttons out of them. The wedges
 * lie between the circles and the centre button fills the inner one. The index lists in the Create
 * methods depend on the point numbering of CalcCirclePoints, so the two must change together.
 */
#include "mainwindow/PTZButtons.h"

#include "app/GlobalContext.h"
#include "widgets/PushButton.h"

#include <QPolygon>
#include <QRegion>

#include <cmath>

namespace {

constexpr int kPoints = 8; // half the number of points on each circle
constexpr int kDefaultOuterRadius = 62;
constexpr int kDefaultInnerRadius = 25;

}

int CPTZButtons::OuterRadius()
{
    // A skin without the radius keys reads 0; a pad of radius 0 would have no button the mouse
    // can reach, so the pad keeps its built-in geometry then.
    const int outer = CGlobalContext::GetInstance()->GetPtzOutRadius();
    return outer > 0 ? outer : kDefaultOuterRadius;
}

// An inner radius that is missing or not below the outer one is replaced by one in the default
// proportion. With an outer radius of 100 that is 100 * 25 / 62 = 40; dividing first would give 0
// in integers.
int CPTZButtons::InnerRadius()
{
    const int inner = CGlobalContext::GetInstance()->GetPtzInRadius();
    return inner > 0 && inner < OuterRadius()
               ? inner
               : OuterRadius() * kDefaultInnerRadius / kDefaultOuterRadius;
}

CPTZButtons::CPTZButtons(QWidget *parent) : QWidget(parent)
{
    CGlobalContext *context = CGlobalContext::GetInstance();
    QString normal, hover, checked, disable;
    // In the sheet below the rules weigh the same, so the last match wins: pressed or checked
    // beats hover, and disabled beats them all.
    context->GetButtonStatePictures(QStringLiteral("PTZ_DIRECTION"), normal, hover, checked,
                                    disable);
    // The disabled picture too: without it a pad that sends nothing (no live video in the window)
    // looks like one that does.
    setStyleSheet(
        QStringLiteral(
            "QToolButton{background-image:url(%1);} QToolButton:hover{background-image:url(%2);}"
            "\t\tQToolButton:pressed,QToolButton:checked{background-image:url(%3);}"
            " QToolButton:disabled{background-image:url(%4);}")
            .arg(normal, hover, checked, disable));

    // Needed before the first Create call, because NewButton sizes the buttons by it.
    m_padSize = context->GetPtzPadSize();
    setFixedSize(m_padSize);

    QPoint outer[2 * kPoints];
    QPoint inner[2 * kPoints];
    CalcCirclePoints(OuterRadius(), kPoints, outer);
    CalcCirclePoints(InnerRadius(), kPoints, inner);

    CreateUpButton(outer, inner);
    CreateUpRightButton(outer, inner);
    CreateRightButton(outer, inner);
    CreateDownRightButton(outer, inner);
    CreateDownButton(outer, inner);
    CreateDownLeftButton(outer, inner);
    CreateLeftButton(outer, inner);
    CreateUpLeftButton(outer, inner);
    CreateCentreButton(inner);
}

// n must be even, and points must have room for 2n entries. Both circles are centred on the outer
// radius, which makes them concentric. With n = 8 the top is point 0, right 4, bottom 8 and left
// 12.
void CPTZButtons::CalcCirclePoints(double radius, int n, QPoint *points)
{
    const int q = n / 2;
    const double c = OuterRadius();
    const double step = 3.1415927 / n;
    const double a = radius;
    // One computed offset is mirrored into all four quadrants, which keeps the pad symmetrical
    // after rounding. For radius 62 and j = 2 (45 degrees) the offset is (44, 44), giving points 2
    // (106, 18), 6 (106, 106), 10 (18, 106) and 14 (18, 18). Counting j from the vertical axis
    // puts 5 next to the bottom and 7 next to the right.
    for (int j = 1; j < q; ++j) {
        const QPoint p = QPointF(a * std::sin(j * step), a * std::cos(j * step)).toPoint();
        const double x = p.x();
        const double y = p.y();
        points[j] = QPoint(int(c + x), int(c - y));
        points[q + j] = QPoint(int(c + x), int(c + y));
        points[2 * q + j] = QPoint(int(c - x), int(c + y));
        points[3 * q + j] = QPoint(int(c - x), int(c - y));
    }
    points[0] = QPoint(int(c), int(c - a));
    points[q] = QPoint(int(c + a), int(c));
    points[2 * q] = QPoint(int(c), int(c + a));
    points[3 * q] = QPoint(int(c - a), int(c));
}

// The button sits at the pad's origin, so the mask can use pad coordinates. The mask also limits
// the mouse, which lets clicks outside the shape reach the buttons below.
CPushButton *CPTZButtons::NewButton(const QPolygon &shape)
{
    auto *button = new CPushButton(this);
    button->setFixedSize(m_padSize);
    button->setMask(QRegion(shape));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

CPushButton *CPTZButtons::CreateWedge(const QPoint *outer, const QPoint *inner,
                                      const int (&indices)[3])
{
    // Three outer points and the same three inner points in reverse order.
    QPolygon shape;
    // The inner points run backwards so that the outline does not cross itself: for up, outer 13,
    // 0, 1 and then inner 1, 0, 13.
    shape << outer[indices[0]] << outer[indices[1]] << outer[indices[2]] << inner[indices[2]]
          << inner[indices[1]] << inner[indices[0]];
    CPushButton *button = NewButton(shape);
    button->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
    return button;
}

void CPTZButtons::CreateUpButton(const QPoint *outer, const QPoint *inner)
{
    // Wedges span 45 degrees around their direction and share end points with their neighbours:
    // point 1 ends this one and starts up-right.
    m_pBtnUp = CreateWedge(outer, inner, {13, 0, 1});
}

void CPTZButtons::CreateUpRightButton(const QPoint *outer, const QPoint *inner)
{
    m_pBtnUpRight = CreateWedge(outer, inner, {1, 2, 3});
}

void CPTZButtons::CreateRightButton(const QPoint *outer, const QPoint *inner)
{
    // After 4 (right) the next point clockwise is 7, not 5.
    m_pBtnRight = CreateWedge(outer, inner, {3, 4, 7});
}

void CPTZButtons::CreateDownRightButton(const QPoint *outer, const QPoint *inner)
{
    m_pBtnDownRight = CreateWedge(outer, inner, {7, 6, 5});
}

void CPTZButtons::CreateDownButton(const QPoint *outer, const QPoint *inner)
{
    m_pBtnDown = CreateWedge(outer, inner, {5, 8, 9});
}

void CPTZButtons::CreateDownLeftButton(const QPoint *outer, const QPoint *inner)
{
    m_pBtnDownLeft = CreateWedge(outer, inner, {9, 10, 11});
}

void CPTZButtons::CreateLeftButton(const QPoint *outer, const QPoint *inner)
{
    m_pBtnLeft = CreateWedge(outer, inner, {11, 12, 15});
}

void CPTZButtons::CreateUpLeftButton(const QPoint *outer, const QPoint *inner)
{
    m_pBtnUpLeft = CreateWedge(outer, inner, {13, 14, 15});
}

void CPTZButtons::CreateCentreButton(const QPoint *inner)
{
    // The 16 points in clockwise order, with the second and fourth quadrants turned round. Plain
    // counting would jump from 4 to 5 near the bottom and back, and the outline would cross
    // itself.
    static const int order[2 * kPoints] = {0, 1, 2, 3, 4, 7, 6, 5, 8, 9, 10, 11, 12, 15, 14, 13};
    QPolygon shape;
    for (int index : order)
        shape << inner[index];
    m_pBtnCentre = NewButton(shape);
    // The only button made checkable here, so it can stay down and show the checked picture.
    m_pBtnCentre->setCheckable(true);
    m_pBtnCentre->SetToggleMode(true);
    m_pBtnCentre->setStyleSheet(QStringLiteral("QToolButton{border: 1px outset rgb(19, 19, 19);}"));
}
