#pragma once
// The skinned button of the forms: one of up to eight state pictures as its stretched
// background (0 normal, 1 hover, 2 pressed, 3 disabled, 4-7 the same while checked) and one of
// four text colours, chosen from hover, press, enabled and checked. Skinned through
// ApplyButtonSkin (widgets/PictureButtonSkin.h). GUI thread only.
#include <QPixmap>
#include <QStringList>
#include <QToolButton>

class CPictureButton : public QToolButton
{
    Q_OBJECT

public:
    enum State {
        Normal = 0,
        Hover = 1,
        Pressed = 2,
        Disabled = 3,
        CheckedNormal = 4,
        CheckedHover = 5,
        CheckedPressed = 6,
        CheckedDisabled = 7
    };

    explicit CPictureButton(QWidget *parent = nullptr);

    // 4 pictures (normal, hover, pressed, disabled) or 8 (then the four checked ones). The
    // checkable look is taken from isCheckable() now.
    void SetPictures(const QStringList &pictures);
    // Style-sheet colour texts: normal, hover, pressed, disabled.
    void SetTextColors(const QStringList &colors);
    void SetPictureState(int state);
    void SetButtonEnabled(bool enabled);

    // The state last shown (-1 before any); read by tests and the gallery.
    int ShownState() const { return m_nShownState; }

public slots:
    void on_clicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // A form that enables or disables the button with itself changes its look too.
    void changeEvent(QEvent *event) override;

private:
    bool CheckedLook() const { return m_bCheckable && isChecked(); }
    // The state the button is in now: disabled, pressed, hovered or normal, checked or not.
    int CurrentState() const;

    QStringList m_pictures;
    QStringList m_textColors;
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bCheckable = false;
    bool m_bColorsSet = false;
    int m_nShownState = -1;
    bool m_bToggleConnected = false;
    QPixmap m_background; // the last picture that loaded, at the size it was shown
};
