#pragma once
// The round direction pad of the PTZ panel: eight wedges around a round centre button. Every
// button spans the whole pad and is cut to its shape by a mask, so one set of full-disc skin
// pictures draws the pad. The pad gives no commands; the PTZ panel does. GUI thread only.
#include <QSize>
#include <QWidget>

class CPushButton;
class QPoint;

class CPTZButtons : public QWidget
{
    Q_OBJECT

public:
    explicit CPTZButtons(QWidget *parent = nullptr);

    // 2n points on a circle of the given radius around (R, R), R the pad's outer radius; the
    // second and fourth quadrants run against the clock.
    static void CalcCirclePoints(double radius, int n, QPoint *points);
    // The radii the pad was built with: the skin's, or the defaults when the skin gives none.
    static int OuterRadius();
    static int InnerRadius();

    CPushButton *m_pBtnUp = nullptr;
    CPushButton *m_pBtnUpRight = nullptr;
    CPushButton *m_pBtnUpLeft = nullptr;
    CPushButton *m_pBtnRight = nullptr;
    CPushButton *m_pBtnDown = nullptr;
    CPushButton *m_pBtnDownLeft = nullptr;
    CPushButton *m_pBtnDownRight = nullptr;
    CPushButton *m_pBtnLeft = nullptr;
    CPushButton *m_pBtnCentre = nullptr;

private:
    CPushButton *CreateWedge(const QPoint *outer, const QPoint *inner, const int (&indices)[3]);
    void CreateUpButton(const QPoint *outer, const QPoint *inner);
    void CreateUpRightButton(const QPoint *outer, const QPoint *inner);
    void CreateRightButton(const QPoint *outer, const QPoint *inner);
    void CreateDownRightButton(const QPoint *outer, const QPoint *inner);
    void CreateDownButton(const QPoint *outer, const QPoint *inner);
    void CreateDownLeftButton(const QPoint *outer, const QPoint *inner);
    void CreateLeftButton(const QPoint *outer, const QPoint *inner);
    void CreateUpLeftButton(const QPoint *outer, const QPoint *inner);
    void CreateCentreButton(const QPoint *inner);
    CPushButton *NewButton(const QPolygon &shape);

    QSize m_padSize;
};
