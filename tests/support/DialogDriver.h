#pragma once
// Answers the client's modal dialogs (app/DialogHook.h) in tests and records which ran.
//
//   DialogDriver dialogs;                       // unscripted dialogs are answered 0 (Cancel)
//   dialogs.Answer(1);                          // the next dialog returns 1 without showing
//   dialogs.Act([](QDialog *d) { ...; return 1; });     // inspect/fill it, then answer
//   dialogs.Interact([](QDialog *d) {           // run the real exec(); this runs once the
//       QTest::keyClick(d, Qt::Key_Tab);        // dialog is shown, inside its modal loop,
//       QTest::keyClick(d, Qt::Key_Return);     // and must end it
//   });
//   page.clickSomething();
//   QCOMPARE(dialogs.Ran(), QStringList{"TipsDlg"});
//
// Scripted steps are used in order, one per dialog. Installs its hook on construction and
// removes it on destruction. GUI thread only.
#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class DialogDriver
{
public:
    struct Record
    {
        QString className; // the dialog's most derived meta-object class
        QString objectName;
        int answer; // what exec() returned to the caller (-1 while a real run is open)
    };

    explicit DialogDriver(int defaultAnswer = 0);
    ~DialogDriver();
    DialogDriver(const DialogDriver &) = delete;
    DialogDriver &operator=(const DialogDriver &) = delete;

    void Answer(int result);
    void Act(std::function<int(QDialog *)> action);
    void Interact(std::function<void(QDialog *)> action);
    void SetDefaultAnswer(int answer) { m_defaultAnswer = answer; }

    QStringList Ran() const; // class names, in order
    QList<Record> Records() const { return m_records; }
    int Pending() const { return int(m_steps.size()); } // scripted steps not used yet

private:
    struct Step
    {
        std::function<int(QDialog *)> act;       // answers without running
        std::function<void(QDialog *)> interact; // runs for real
    };
    bool Handle(QDialog *dialog, int *answer);

    QList<Step> m_steps;
    QList<Record> m_records;
    int m_defaultAnswer;
};
