#pragma once
// The clickable title of a collapsible panel (CElasticWnd): either the skin's pictures
// "eladtic" / "eladticck" that change with the expanded state (picture mode 0) or a small
// triangle at the right edge (any other mode). GUI thread only.
#include <QLabel>

class CEladticTitle : public QLabel
{
    Q_OBJECT
public:
    explicit CEladticTitle(QWidget *parent = nullptr);
    CEladticTitle(const QString &text, int mode);

    // Switches to triangle mode and shows the text in bold; the title takes the text's width.
    void SetTitleText(const QString &text);
    void SetClickable(bool clickable) { m_clickable = clickable; }
    bool IsChecked() const { return m_checked; }
    int Mode() const { return m_mode; }
    QString TitleText() const { return m_textLabel.text(); }

signals:
    void clicked();
    void checked(bool checked);

public slots:
    // Stores the state and emits checked() even when it does not change; in picture mode the
    // background picture follows the state.
    void setChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
    int m_mode = 1;
    bool m_clickable = true;
    QLabel m_textLabel;
};
