/*
 * Shows a stored number as text while the spin box underneath holds an int inside its range.
 * ShowStored sets the flag, number and text; the overrides answer from them while the flag is set
 * and otherwise leave the work to QSpinBox. Typing a different text or stepping calls Forget,
 * which ends this state.
 */
#include "widgets/StoredValueSpinBox.h"

#include "app/ThreadCheck.h"

#include <QLineEdit>

#include <cmath>

CStoredValueSpinBox::CStoredValueSpinBox(QWidget *parent) : QSpinBox(parent)
{
    // Typing over the stored text is a change of the value.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        CORVANE_ASSERT_GUI_THREAD();
        if (m_showsStored && text != m_text)
            Forget();
    });
}

void CStoredValueSpinBox::ShowStored(double stored, const QString &text)
{
    CORVANE_ASSERT_GUI_THREAD();
    const bool whole = std::floor(stored) == stored;
    if (text.isEmpty() && whole && stored >= minimum() && stored <= maximum()) {
        Forget();
        setValue(int(stored));
        lineEdit()->setText(textFromValue(value()));
        return;
    }
    m_showsStored = true;
    m_stored = stored;
    m_text = text.isEmpty() ? QString::number(stored) : text;
    // With a range of 0 to 10, a stored 2.5 is held as 2 and a stored 12 as 10.
    setValue(int(qBound(double(minimum()), std::floor(stored), double(maximum()))));
    // The value may not have changed, so the box would not write its text anew by itself.
    lineEdit()->setText(m_text);
}

void CStoredValueSpinBox::Forget()
{
    m_showsStored = false;
    m_text.clear();
}

QString CStoredValueSpinBox::textFromValue(int value) const
{
    if (m_showsStored && value == this->value())
        return m_text;
    return QSpinBox::textFromValue(value);
}

int CStoredValueSpinBox::valueFromText(const QString &text) const
{
    // Reading the stored text back must not change the held value, even where the text is no whole
    // number.
    if (m_showsStored && text == m_text)
        return value();
    return QSpinBox::valueFromText(text);
}

QValidator::State CStoredValueSpinBox::validate(QString &input, int &pos) const
{
    if (m_showsStored && input == m_text)
        return QValidator::Acceptable;
    return QSpinBox::validate(input, pos);
}

QAbstractSpinBox::StepEnabled CStoredValueSpinBox::stepEnabled() const
{
    if (!m_showsStored || isReadOnly())
        return QSpinBox::stepEnabled();
    StepEnabled enabled = StepNone;
    if (m_stored < maximum())
        enabled |= StepUpEnabled;
    // Compared with the stored number, not value(): 0.5 over a minimum of 0 is held as 0 but can
    // still step down to it.
    if (m_stored > minimum())
        enabled |= StepDownEnabled;
    return enabled;
}

void CStoredValueSpinBox::stepBy(int steps)
{
    if (!m_showsStored) {
        QSpinBox::stepBy(steps);
        return;
    }
    // From the stored value, not from the value the box holds in its place.
    const double from = steps > 0 ? std::floor(m_stored) : std::ceil(m_stored);
    // With a single step of 1, 2.5 goes up from 2 to 3 and down from 3 to 2.
    const double target = from + double(steps) * singleStep();
    Forget();
    setValue(int(qBound(double(minimum()), target, double(maximum()))));
    // Stepping 2.5 down leaves value() at 2, so the stored text has to be replaced here.
    lineEdit()->setText(textFromValue(value()));
    selectAll();
}
