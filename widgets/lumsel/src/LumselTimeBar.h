#pragma once
// The day time bar of the playback grid: one day of colours (one per second) above an hour
// scale, with a slider that follows the playing time and that the user drags or double-clicks
// to choose a time. The day is held by reference (shared ownership): the bar never reads memory
// that someone else may free. GUI thread only.
#include "LumselTypes.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

class CLumselTimeBar : public QWidget
{
    Q_OBJECT
public:
    explicit CLumselTimeBar(QWidget *parent);

    void SetDay(LumselDayBarPtr bar);
    LumselDayBarPtr Day() const { return m_day; }
    // Seconds of the day 0..86399 (ignored while the user drags).
    void SetPosition(int seconds);
    int Position() const { return m_position; }
    bool IsDragging() const { return m_dragging; }
    // The strip of colours, in widget coordinates.
    QRect StripRect() const;
    // The colour one pixel column of a strip of the given width shows: the first second of the
    // column's range that is not grey, else grey. Seconds the day does not hold are grey.
    static QRgb ColumnColour(const LumselDayBar *day, int column, int width);
    QSize sizeHint() const override;

signals:
    void sig_released(int seconds);
    void sig_doubleClicked(int seconds);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int SecondsAt(int x) const;
    void RebuildStrip();

    LumselDayBarPtr m_day;
    QImage m_strip; // the day scaled to the strip's width, rebuilt on change
    // The colours of the day name record types (grey: no record): the strip paints each in the
    // skin's colour for it; a colour the skin does not name is painted as it is.
    QHash<QRgb, QRgb> m_paint;
    QColor m_back;  // behind the strip and the scale
    QColor m_scale; // the hour ticks and labels
    int m_position = 0;
    bool m_dragging = false;
};
