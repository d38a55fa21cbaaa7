// Typing into a time edit after a click: the click selects the section under the pointer and a
// digit that fills a section moves on to the next. And the edit's end: its typing filter must
// not look at the edit while the edit is being destroyed (it still receives the text field's
// focus and hide events then; a sanitizer build reports any call into the half-destroyed edit).
#include "widgets/TimeEditTyping.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

QLineEdit *TextOf(QDateTimeEdit *edit)
{
    return edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TestTimeEditTyping : public QObject
{
    Q_OBJECT

private slots:
    void clickThenDigits_data()
    {
        QTest::addColumn<int>("column"); // the character clicked in "08:00:00"
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QTime>("time");
        QTest::newRow("hour, then the minutes") << 0 << "0930" << QTime(9, 30, 0);
        QTest::newRow("minutes, then the seconds") << 4 << "1545" << QTime(8, 15, 45);
    }
    void clickThenDigits()
    {
        QFETCH(int, column);
        QFETCH(QString, keys);
        QFETCH(QTime, time);
        QWidget window;
        auto *edit = new QDateTimeEdit(&window);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit->setTime(QTime(8, 0, 0));
        (new QVBoxLayout(&window))->addWidget(edit);
        SelectSectionOnClick(edit);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *text = TextOf(edit);
        // The last point whose cursor position is still before the character after the column.
        const int y = text->height() / 2;
        int x = 0;
        while (x < text->width() && text->cursorPositionAt(QPoint(x, y)) <= column)
            ++x;
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(x - 1, y));
        QVERIFY(text->hasSelectedText());
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->time(), time);
    }

    // Destroyed while shown, focused and just clicked: the text field's last events pass the
    // filter after the edit's own part is gone.
    void destroyedWithFocus_data()
    {
        QTest::addColumn<bool>("wholeWindow");
        QTest::newRow("the edit alone") << false;
        QTest::newRow("with its window") << true;
    }
    void destroyedWithFocus()
    {
        QFETCH(bool, wholeWindow);
        auto window = std::make_unique<QWidget>();
        auto *edit = new QDateTimeEdit(window.get());
        (new QVBoxLayout(window.get()))->addWidget(edit);
        SelectSectionOnClick(edit);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        edit->setFocus();
        QTest::mouseClick(TextOf(edit), Qt::LeftButton);
        QPointer<QDateTimeEdit> guard(edit);
        if (wholeWindow)
            window.reset();
        else
            delete edit;
        QVERIFY(guard.isNull());
    }
};

QTEST_MAIN(TestTimeEditTyping)
#include "tst_gui_timeedittyping.moc"
