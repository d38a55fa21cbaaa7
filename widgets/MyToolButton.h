#pragma once
// A checkable tool button that paints its own label and shows an attached widget while it is
// checked. A left press emits pressed(this) and does not toggle it; its owner checks it.
// GUI thread only.
#include <QRgb>
#include <QToolButton>

class CMyToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit CMyToolButton(QWidget *parent = nullptr);
    // The attached widget is not owned.
    CMyToolButton(const QString &label, QWidget *attached);

    void SetText(const QString &label);
    QString Label() const { return m_strLabel; }
    QWidget *AttachedWidget() const { return m_pWidget; }
    // Whether the label, drawn in its place, ends in "..." (its whole text then shows on hover).
    bool IsLabelElided() const;

signals:
    void pressed(QWidget *button);

public slots:
    void setChecked(bool checked);
    void setWidget(QWidget *widget);
    void setStyleSheetParam(int width, QRgb border, QRgb text);

protected:
    // The label's colour while checked or hovered (the skin's selected sub-side item colour by
    // default), for rows whose hover look is not the skin's.
    void SetHighlightColor(QRgb color) { m_highlightColor = color; }
    // Where the label is drawn; a label longer than that ends in "...". Rows that put a control
    // at their right end keep the label clear of it.
    virtual QRect LabelRect() const;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Init();

    QString m_strLabel;
    QWidget *m_pWidget = nullptr;
    QRgb m_textColor = 0;
    QRgb m_highlightColor = 0;
    bool m_bHover = false;
};
