#pragma once
// A row of the control list (CMyCtrlList): a checkable button with a close cross at its right
// end; a press and release both on the cross emit close(this). The label ends before the cross
// (in "..." when it is longer), and the cross says on hover that it removes the row.
// GUI thread only.
#include "widgets/MyToolButton.h"

#include <QMap>
#include <QRect>
#include <QVariant>

class CMyListItem : public CMyToolButton
{
    Q_OBJECT
public:
    explicit CMyListItem(QWidget *parent = nullptr);
    // With the label and the skin's row look ("subItem" of group "bus_subitem").
    CMyListItem(const QString &text, QWidget *parent);

    // Stores the value under the role, replacing an earlier one.
    virtual void SetData(int role, const QVariant &value);
    // The stored value, invalid when none.
    QVariant Data(int role) const { return m_data.value(role); }
    QRect CrossRect() const { return m_crossRect; }

signals:
    void close(CMyListItem *item);

protected:
    QRect LabelRect() const override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect m_crossRect;
    bool m_crossHovered = false;
    bool m_crossPressed = false;
    QMap<int, QVariant> m_data;
};
