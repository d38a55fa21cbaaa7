#pragma once
// The command button of the PTZ pad and panel and of the managed list's add button: carries an
// integer command and reports sig_btnClick(command, 0) on press and (command, 1) on release,
// or in toggle mode once per click, on release: 0 when it became checked, 1 when unchecked.
// GUI thread only.
#include <QToolButton>

class CPushButton : public QToolButton
{
    Q_OBJECT

public:
    explicit CPushButton(QWidget *parent = nullptr);
    // The text is not shown.
    CPushButton(const QString &text, QWidget *parent);

    void SetCommand(int command);
    // Stores the flag only; the caller makes the button checkable itself.
    void SetToggleMode(bool on);
    // Checks or unchecks the button (bold when checked) without any sig_btnClick.
    void EmitBtnChecked(bool checked);

    int Command() const { return m_nCommand; }
    bool HasCommand() const { return m_bCommandSet; }

signals:
    void sig_btnClick(int command, int phase);
    void sig_btnChecked(bool checked);

public slots:
    // Bold font when checked, normal weight otherwise, then QAbstractButton::setChecked.
    void setChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void SetBold(bool bold);

    bool m_bCommandSet = false;
    int m_nCommand = 0;
    bool m_bToggleMode = false;
};
