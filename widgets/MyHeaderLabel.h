#pragma once
// One cell of a control-table row: a frame that paints its text 3 pixels in from the left.
// GUI thread only.
#include <QFrame>
#include <QString>

class CMyHeaderLabel : public QFrame
{
    Q_OBJECT
public:
    explicit CMyHeaderLabel(const QString &text, QWidget *parent = nullptr);

    void SetText(const QString &text);
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
