/*
 * Hands each hooked dialog to Handle, which uses the oldest scripted step, or the default answer
 * once none is left. Handle returns true when *answer already holds the result, and false when the
 * dialog has to run its own exec().
 */
#include "DialogDriver.h"

#include "app/DialogHook.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

DialogDriver::DialogDriver(int defaultAnswer) : m_defaultAnswer(defaultAnswer)
{
    SetDialogHook([this](QDialog *dialog, int *answer) { return Handle(dialog, answer); });
}

DialogDriver::~DialogDriver()
{
    SetDialogHook(DialogHookFn());
}

void DialogDriver::Answer(int result)
{
    m_steps.append(Step{[result](QDialog *) { return result; }, {}});
}

void DialogDriver::Act(std::function<int(QDialog *)> action)
{
    m_steps.append(Step{std::move(action), {}});
}

void DialogDriver::Interact(std::function<void(QDialog *)> action)
{
    m_steps.append(Step{{}, std::move(action)});
}

QStringList DialogDriver::Ran() const
{
    QStringList names;
    for (const Record &r : m_records)
        names.append(r.className);
    return names;
}

bool DialogDriver::Handle(QDialog *dialog, int *answer)
{
    Record record{QString::fromLatin1(dialog->metaObject()->className()), dialog->objectName(), -1};
    // The step leaves the list before it runs, so a dialog opened from inside it gets the next
    // step.
    const Step step = m_steps.isEmpty() ? Step{} : m_steps.takeFirst();
    if (step.interact) {
        m_records.append(record);
        // An index, not a reference: dialogs opened during this run append to m_records and may
        // move its storage.
        const int index = int(m_records.size()) - 1;
        QPointer<QDialog> guard(dialog);
        // Runs inside exec()'s loop, once the dialog is shown.
        QTimer::singleShot(0, dialog, [guard, action = step.interact] {
            if (guard)
                action(guard);
        });
        // The result is known once exec() returns: read it from the dialog when it finishes.
        QObject::connect(
            dialog, &QDialog::finished, dialog,
            [this, index](int result) {
                if (index < m_records.size())
                    m_records[index].answer = result;
            },
            Qt::SingleShotConnection);
        return false;
    }
    // The record is added only after act returns, so a dialog opened by act is listed ahead of
    // this one.
    record.answer = step.act ? step.act(dialog) : m_defaultAnswer;
    m_records.append(record);
    *answer = record.answer;
    return true;
}
