#pragma once
// A spin box that shows a stored value its range or its unit cannot hold as the value stands (a
// length below the range, a limit that is no whole number of the box's unit), instead of the
// nearest value it can hold, until the operator steps or types. Meanwhile value() is the stored
// value brought into the range, and ShowsStored() tells the two apart: a page keeps the stored
// value of a box the operator left alone. A step from a stored value goes to the next value of
// the box in that direction (into the range from outside it).
//
// GUI thread only.
#include <QSpinBox>

class CStoredValueSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit CStoredValueSpinBox(QWidget *parent = nullptr);

    // Shows a stored value, in the box's unit (a fraction for one between two whole units). A
    // whole value in the range is shown as the box shows any value; any other is shown as text,
    // or as the value in decimal when text is empty.
    void ShowStored(double stored, const QString &text = QString());
    bool ShowsStored() const { return m_showsStored; }

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    // The operator changed the value: the box shows its own from now on.
    void Forget();

    bool m_showsStored = false;
    double m_stored = 0;
    QString m_text;
};
