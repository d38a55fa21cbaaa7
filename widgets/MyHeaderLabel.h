#pragma once
// One cell of a control-table row: a frame that paints its text 3 pixels in from the left; a
// text too long for the cell ends in "..." and shows whole on hover. GUI thread only.
#include <QFrame>
#include <QString>

class CMyHeaderLabel : public QFrame
{
    Q_OBJECT
public:
    explicit CMyHeaderLabel(const QString &text, QWidget *parent = nullptr);

    void SetText(const QString &text);
    QString Text() const { return m_text; }
    bool IsTextElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRect TextRect() const;

    QString m_text;
};
