#pragma once
// A button of the item-button column (CItemButtonBox). GUI thread only.
#include <QToolButton>

class CItemButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CItemButton(QWidget *parent = nullptr);
    CItemButton(const QString &text, QWidget *parent = nullptr);

    // Fixed height, then fixed width.
    void SetSize(int width, int height);

signals:
    // The button itself, on a left-button press (before the press reaches the tool button).
    void pressed(QWidget *button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // The box owns the checked state: the press has already made this button current and
    // checked it, so the click that follows must not toggle it off again.
    void nextCheckState() override {}
};
