#pragma once
// A header button of the tool box (CMyToolBox): paints its own title over the skin's
// background pictures and opens or closes the page it heads. GUI thread only.
#include <QRgb>
#include <QString>
#include <QToolButton>

class CToolBoxItem : public QToolButton
{
    Q_OBJECT
public:
    // The look comes from the skin group "ItemTitle_type<type>" of PicSetting.Conf.
    CToolBoxItem(const QString &title, QWidget *page, int type);

    // Makes the widget the header's page and hides it.
    void setWidget(QWidget *page);
    // Shows the page when open and hides it otherwise, bold title when open.
    void setChecked(bool open);

    QWidget *Page() const { return m_page; }
    QString Title() const { return m_title; }
    int TextX() const { return m_textX; }
    QRgb Colour() const { return m_colour; }
    QRgb CheckedColour() const { return m_checkedColour; }

signals:
    // The header itself, on a left-button press.
    void pressed(QWidget *header);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_page = nullptr;
    int m_type = 0;
    int m_textX = 10;
    QString m_title;
    bool m_hover = false;
    QRgb m_colour = 0;
    QRgb m_checkedColour = 0;
};
