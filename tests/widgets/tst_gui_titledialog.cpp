// The frameless title dialog and the drag strip: dragging by the top 50 pixels with the left
// button only, the close button answering exec() like Cancel, and the skin-less style sheets.
#include "app/GlobalContext.h"
#include "widgets/TitleDialog.h"
#include "widgets/TopMoveWiget.h"

#include "DialogDriver.h"
#include "WidgetTestSupport.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using namespace widgettest;

class TestTitleDialog : public QObject
{
    Q_OBJECT

private slots:
    void dragStartsOnlyInTheTop50Pixels_data()
    {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left in the title bar") << 10 << Qt::LeftButton << true;
        QTest::newRow("left 40 px down, in the body") << 40 << Qt::LeftButton << true;
        QTest::newRow("left 49 px down") << 49 << Qt::LeftButton << true;
        QTest::newRow("left 50 px down") << 50 << Qt::LeftButton << false;
        QTest::newRow("left 80 px down") << 80 << Qt::LeftButton << false;
        QTest::newRow("right in the title bar") << 10 << Qt::RightButton << false;
    }

    void dragStartsOnlyInTheTop50Pixels()
    {
        QFETCH(int, pressY);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moves);
        CTitleDialog dialog;
        dialog.resize(300, 200);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint local(30, pressY);
        const QPoint global = start + local;
        sendMouse(&dialog, QEvent::MouseButtonPress, local, global, button, button);
        sendMouse(&dialog, QEvent::MouseMove, local, global + QPoint(25, 15), Qt::NoButton, button);
        QTRY_COMPARE(dialog.pos(), moves ? start + QPoint(25, 15) : start);
        sendMouse(&dialog, QEvent::MouseButtonRelease, local, global + QPoint(25, 15), button,
                  Qt::NoButton);
    }

    void rightReleaseDoesNotEndADrag()
    {
        CTitleDialog dialog;
        dialog.resize(300, 200);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        const QPoint g = start + QPoint(30, 10);
        sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(30, 10), g, Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(30, 10), g, Qt::RightButton,
                  Qt::LeftButton);
        sendMouse(&dialog, QEvent::MouseMove, QPoint(30, 10), g + QPoint(10, 5), Qt::NoButton,
                  Qt::LeftButton);
        QTRY_COMPARE(dialog.pos(), start + QPoint(10, 5));
        // The left release ends it: later moves change nothing.
        sendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(30, 10), g + QPoint(10, 5),
                  Qt::LeftButton, Qt::NoButton);
        sendMouse(&dialog, QEvent::MouseMove, QPoint(30, 10), g + QPoint(60, 60), Qt::NoButton,
                  Qt::NoButton);
        QTest::qWait(20); // later moves do not move the dialog
        QCOMPARE(dialog.pos(), start + QPoint(10, 5));
    }

    void pressBelow50StillRemembersThePositions()
    {
        // A press low in the body starts no drag but resets the remembered positions, so a later
        // drag from the top measures from its own press.
        CTitleDialog dialog;
        dialog.resize(300, 200);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(30, 120), start + QPoint(30, 120),
                  Qt::LeftButton, Qt::LeftButton);
        sendMouse(&dialog, QEvent::MouseMove, QPoint(30, 120), start + QPoint(90, 150),
                  Qt::NoButton, Qt::LeftButton);
        sendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(30, 120), start + QPoint(90, 150),
                  Qt::LeftButton, Qt::NoButton);
        QTest::qWait(20); // a press low in the body moves nothing
        QCOMPARE(dialog.pos(), start);
    }

    void closeButtonAnswersExecWithZero_data()
    {
        QTest::addColumn<int>("presetResult");
        QTest::newRow("no result set") << 0;
        QTest::newRow("after an earlier accept") << int(QDialog::Accepted);
    }

    void closeButtonAnswersExecWithZero()
    {
        QFETCH(int, presetResult);
        DialogDriver dialogs;
        CTitleDialog dialog;
        dialog.SetTitle(QStringLiteral("Title"));
        dialogs.Interact([](QDialog *d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QTest::mouseClick(static_cast<CTitleDialog *>(d)->CloseButton(), Qt::LeftButton);
        });
        // exec() sets the result to 0 when it starts, so an old result never leaks out.
        dialog.setResult(presetResult);
        QCOMPARE(dialog.exec(), 0);
        QCOMPARE(dialogs.Ran(), QStringList{QStringLiteral("CTitleDialog")});
        QVERIFY(!dialog.isVisible());
    }

    void dialogDriverAnswersWithoutShowing()
    {
        DialogDriver dialogs;
        dialogs.Answer(1);
        dialogs.Act(
            [](QDialog *d) { return d->objectName() == QStringLiteral("CTitleDialog") ? 7 : -7; });
        CTitleDialog first, second, third;
        QCOMPARE(first.exec(), 1);
        QCOMPARE(second.exec(), 7);
        QCOMPARE(third.exec(), 0); // unscripted: the default answer
        QVERIFY(!first.isVisible());
        QCOMPARE(dialogs.Records().size(), 3);
        QCOMPARE(dialogs.Pending(), 0);
    }

    void closeButtonHidesAndTitleShows()
    {
        CTitleDialog dialog;
        dialog.SetTitle(QStringLiteral("Prompt"));
        dialog.SetCloseButtonVisible(false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.TitleLabel()->text(), QStringLiteral("Prompt"));
        QVERIFY(!dialog.CloseButton()->isVisible());
        QCOMPARE(dialog.findChild<QFrame *>(QStringLiteral("titlebar"))->height(), 23);
        QCOMPARE(dialog.CloseButton()->size(), QSize(21, 21));
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void missingSkinValuesKeepOnlyTheFixedStyle()
    {
        // The tests run without skin files beside them: no backgrounds, the default border.
        CTitleDialog dialog;
        const QString border = CGlobalContext::GetInstance()->GetBorderColorText();
        QCOMPARE(dialog.styleSheet(),
                 QStringLiteral("QDialog#CTitleDialog{border: 1px solid %1;border-radius:1px;}")
                     .arg(border));
        QFrame *body = dialog.findChild<QFrame *>(QStringLiteral("background"));
        QVERIFY(body);
        QVERIFY(body->styleSheet().endsWith(QStringLiteral("border-bottom-right-radius:0px;}")));
        QVERIFY(dialog.findChild<QFrame *>(QStringLiteral("titlebar"))
                    ->styleSheet()
                    .startsWith(QStringLiteral(
                        "QFrame#titlebar{border: 0px outset gray;border-bottom: 0px solid #cccccc;"
                        "border-top-left-radius:0px;border-top-right-radius:0px;}")));
    }

    void topMoveStripDragsItsGrandparent()
    {
        QWidget window;
        window.resize(400, 300);
        window.move(50, 50);
        QWidget *middle = new QWidget(&window);
        auto *layout = new QVBoxLayout(middle);
        auto *strip = new CTopMoveWiget(middle);
        strip->setFixedHeight(60);
        layout->addWidget(strip);
        middle->resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        const QPoint g = strip->mapToGlobal(QPoint(5, 20));
        sendMouse(strip, QEvent::MouseButtonPress, QPoint(5, 20), g, Qt::LeftButton,
                  Qt::LeftButton);
        sendMouse(strip, QEvent::MouseMove, QPoint(5, 20), g + QPoint(30, 10), Qt::NoButton,
                  Qt::LeftButton);
        QTRY_COMPARE(window.pos(), start + QPoint(30, 10));

        // Full screen: the drag does not move the window; once back, it follows again. A window
        // manager gives a full-screen window the screen, a bare X server leaves it where it was:
        // the window is put on the screen first (a later setGeometry would end the full-screen
        // state), so both end with the screen's geometry.
        const QRect screen = window.screen()->geometry();
        window.setGeometry(screen);
        window.showFullScreen();
        QTRY_VERIFY(window.isFullScreen());
        QTRY_COMPARE(window.geometry(), screen);
        // The offscreen platform ignores moves of a full-screen window: that no move was even
        // asked for shows there.
        window.setAttribute(Qt::WA_Moved, false);
        sendMouse(strip, QEvent::MouseMove, QPoint(5, 20), g + QPoint(70, 40), Qt::NoButton,
                  Qt::LeftButton);
        QTest::qWait(20); // no move is asked for
        QVERIFY(!window.testAttribute(Qt::WA_Moved));
        QVERIFY(window.isFullScreen());
        QCOMPARE(window.geometry(), screen);
        window.showNormal();
        QTRY_VERIFY(!window.isFullScreen());
        sendMouse(strip, QEvent::MouseMove, QPoint(5, 20), g + QPoint(40, 20), Qt::NoButton,
                  Qt::LeftButton);
        QTRY_COMPARE(window.pos(), start + QPoint(40, 20));
        sendMouse(strip, QEvent::MouseButtonRelease, QPoint(5, 20), g + QPoint(40, 20),
                  Qt::LeftButton, Qt::NoButton);
    }
};

QTEST_MAIN(TestTitleDialog)
#include "tst_gui_titledialog.moc"
