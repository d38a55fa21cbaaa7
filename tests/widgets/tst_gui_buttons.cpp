// The picture button's state table (shown picture and text colour), its skin from a button
// file, the command button's emissions and toggle mode, and the labelled tool button.
#include "app/GlobalContext.h"
#include "widgets/MyToolButton.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureButtonSkin.h"
#include "widgets/PushButton.h"

#include "TempProgramTree.h"
#include "WidgetTestSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace widgettest;

namespace {
// One colour per state, easy to tell apart in a grabbed picture.
const QColor kStateColors[8] = {QColor(10, 10, 10),   QColor(40, 40, 200), QColor(200, 40, 40),
                                QColor(90, 90, 90),   QColor(20, 160, 20), QColor(20, 200, 200),
                                QColor(200, 200, 20), QColor(120, 60, 120)};
// Both arrays are indexed by the state number: 0 to 3 are normal, hover, click and disabled while
// unchecked, and 4 to 7 are the same four while checked. A checked state is thus its unchecked one
// plus 4, so hover 1 becomes 5, "ch.png". The order of the two arrays must stay the same, since
// the tests look up the colour of file i as colour i.
const char *const kStateFiles[8] = {"n.png",  "h.png",  "c.png",  "d.png",
                                    "cn.png", "ch.png", "cc.png", "cd.png"};
} // namespace

// The slots share one temporary program tree, filled once before the first test, and find their
// skins in it by section name. Each test builds its own widgets, so no button state passes from
// one to the next.
class TestButtons : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

    // A shown picture button with the test pictures, 8 when checkable.
    CPictureButton *makeButton(QWidget *parent, bool checkable, bool checked = false)
    {
        auto *b = new CPictureButton(parent);
        // Checkable has to be set before checked, because Qt ignores setChecked on a button that
        // is not checkable. The skin comes last, so a button made checked must show state 4 with
        // no toggle after the skinning. The parent owns the button.
        b->setCheckable(checkable);
        b->setChecked(checked);
        b->resize(60, 24);
        ApplyButtonSkin(b, checkable ? "Test_Chk" : "Test_Btn", "Test.Conf");
        return b;
    }

private slots:
    void initTestCase()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        const QString buttons = m_tree->path("Resources/buttons");
        // File i is filled with colour i, so a grabbed pixel tells which state's picture was
        // drawn.
        for (int i = 0; i < 8; ++i)
            solidPicture(buttons, kStateFiles[i], kStateColors[i]);
        // Every font number differs, so a colour taken from the wrong key shows up in the style
        // sheet. NoFont lacks FontNormal and has a zero width on purpose: it is the section for
        // skins whose colours and size must be left out.
        QVERIFY(m_tree->writeFile(
            "Resources/buttons/Test.Conf",
            "[Test_Btn]\nNormal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\n"
            "FontNormal=1:2:3\nFontHover=4:5:6\nFontPress=7:8:9\nFontDisable=10:11:12\n"
            "size=70:26\n"
            "[Test_Chk]\nNormal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\n"
            "CheckNormal=cn.png\nCheckHover=ch.png\nCheckClick=cc.png\nCheckDisable=cd.png\n"
            "FontNormal=1:2:3\nFontHover=4:5:6\nFontPress=7:8:9\nFontDisable=10:11:12\n"
            "[NoFont]\nNormal=n.png\nHover=h.png\nClick=c.png\nDisable=d.png\nFontHover=4:5:6\n"
            "size=0:26\n"));
        // These are the numbers systemButtonsTakeTheSkinSizes expects back: the holder's size, the
        // size of one button and the gap between buttons.
        QVERIFY(m_tree->writeFile("Resources/OEMStyle.conf",
                                  "[SYS_BUTTON]\nsize=96:24\nsinglesize=30:22\nspace=3\n"));
        // The context is first asked for here, once all the files are on disk, so it cannot read a
        // tree that is still half written.
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        // Taken down in the reverse order of the setup: the context goes while the tree it was
        // made over still exists.
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    // Steps: E enter, L leave, C click (press + release), P press only, R release only,
    // D SetButtonEnabled(false), N SetButtonEnabled(true), W and V the window around the button
    // disabled and enabled again (as a page disables its whole form).
    void pictureButtonStates_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("steps");
        // One entry is needed for each letter of the steps, as the test reads states[i] for step i
        // without checking the length.
        QTest::addColumn<QList<int>>("states"); // the state shown after each step
        QTest::newRow("plain hover and leave") << false << false << "EL" << QList<int>{1, 0};
        // Pressing a plain button does not change the picture while the pointer is on it: hover
        // stays through press and release. The click picture appears only when the pointer leaves
        // with the button still down, as the next row shows.
        QTest::newRow("plain press then release") << false << false << "EPR" << QList<int>{1, 1, 1};
        QTest::newRow("plain pressed, leaving") << false << false << "EPL" << QList<int>{1, 1, 2};
        // Traced: enter gives 1, the click checks it and gives 5, leaving gives 4, entering again
        // gives 5, the second click unchecks it and gives 1, and leaving gives 0.
        QTest::newRow("checkable: click hovered, leave, click, leave")
            << true << false << "ECLECL" << QList<int>{1, 5, 4, 5, 1, 0};
        QTest::newRow("disabled ignores enter, leave, release")
            << false << false << "DELR" << QList<int>{3, 3, 3, 3};
        QTest::newRow("disabling a checked button shows 7")
            << true << true << "DN" << QList<int>{7, 4};
        QTest::newRow("plain disabled and back") << false << false << "DN" << QList<int>{3, 0};
        // Here SetButtonEnabled is not called. The button is disabled only through its parent, so
        // it has to follow the enabled state it inherits.
        QTest::newRow("its window disabled and enabled")
            << false << false << "WV" << QList<int>{3, 0};
        QTest::newRow("checked, its window disabled and enabled")
            << true << true << "WV" << QList<int>{7, 4};
    }

    void pictureButtonStates()
    {
        QFETCH(bool, checkable);
        QFETCH(bool, checked);
        QFETCH(QString, steps);
        QFETCH(QList<int>, states);
        // Away from the pointer (which offscreen rests at 0, 0), so only the test's events hover.
        QWidget window;
        window.resize(120, 60);
        window.move(300, 300);
        CPictureButton *b = makeButton(&window, checkable, checked);
        b->move(30, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The state before the first step, which the rows leave out: 4 when made checked,
        // otherwise 0.
        QCOMPARE(b->ShownState(), checked ? 4 : 0);
        for (int i = 0; i < steps.size(); ++i) {
            switch (steps[i].toLatin1()) {
            case 'E':
                enter(b);
                break;
            case 'L':
                leave(b);
                break;
            case 'C':
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            case 'P':
                QTest::mousePress(b, Qt::LeftButton);
                break;
            case 'R': {
                // A release reaches a disabled button only when sent to it directly.
                QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5),
                              QPointF(b->mapToGlobal(QPoint(5, 5))), Qt::LeftButton, Qt::NoButton,
                              Qt::NoModifier);
                // sendEvent delivers before it returns, so the event can live on the stack and the
                // state can be read straight after.
                QApplication::sendEvent(b, &e);
                break;
            }
            case 'D':
                b->SetButtonEnabled(false);
                break;
            case 'N':
                b->SetButtonEnabled(true);
                break;
            case 'W':
                window.setEnabled(false);
                break;
            case 'V':
                window.setEnabled(true);
                break;
            }
            const QByteArray where =
                QStringLiteral("after step %1 (%2)").arg(i).arg(steps[i]).toLatin1();
            // Checked after each step and not just at the end, so a wrong state in the middle that
            // a later step would repair still fails, with the step named in the message.
            QVERIFY2(b->ShownState() == states[i],
                     (where + " shown " + QByteArray::number(b->ShownState())).constData());
            // What the user sees: the picture of that state fills the button.
            QVERIFY2(centreColor(b) == kStateColors[states[i]], where.constData());
        }
    }

    void textColourFollowsTheState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("color");
        // The colours carry their semicolon because the expected style sheet is built by putting
        // "color:" before the text and "}" after it.
        QTest::newRow("normal") << 0 << "rgb(1,2,3);";
        QTest::newRow("hover") << 1 << "rgb(4,5,6);";
        QTest::newRow("pressed") << 2 << "rgb(7,8,9);";
        QTest::newRow("disabled") << 3 << "rgb(10,11,12);";
        QTest::newRow("checked uses FontPress") << 4 << "rgb(7,8,9);";
        // State 7 is a disabled state but takes the pressed colour, 7,8,9, not the 10,11,12 of
        // FontDisable.
        QTest::newRow("checked disabled uses FontPress") << 7 << "rgb(7,8,9);";
    }

    void textColourFollowsTheState()
    {
        QFETCH(int, state);
        QFETCH(QString, color);
        CPictureButton b;
        b.setCheckable(true);
        ApplyButtonSkin(&b, "Test_Chk", "Test.Conf");
        // The state is set directly on a button that is neither shown nor checked, so the colour
        // has to follow from the state number alone.
        b.SetPictureState(state);
        QCOMPARE(b.styleSheet(),
                 QStringLiteral("QToolButton{ border:0px;}QToolButton{color:") + color + "}");
    }

    void skinGivesSizeAndColoursOnlyWithFontNormal()
    {
        CPictureButton sized;
        ApplyButtonSkin(&sized, "Test_Btn", "Test.Conf");
        // A size in the skin fixes the button: minimum and maximum are both 70 by 26, so a layout
        // cannot stretch it.
        QCOMPARE(sized.minimumSize(), QSize(70, 26));
        QCOMPARE(sized.maximumSize(), QSize(70, 26));
        // The colours come after the pictures: the first state change shows them.
        QCOMPARE(sized.styleSheet(), QString());
        sized.SetPictureState(0);
        QCOMPARE(sized.styleSheet(),
                 QStringLiteral("QToolButton{ border:0px;}QToolButton{color:rgb(1,2,3);}"));

        CPictureButton plain;
        ApplyButtonSkin(&plain, "NoFont", "Test.Conf");
        plain.SetPictureState(1);
        QCOMPARE(plain.styleSheet(), QString()); // FontHover alone sets no colours
        QCOMPARE(plain.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)); // 0 width: no size
        // The missing colours and size do not stop the pictures: the four of NoFont were taken, so
        // state 1 is shown.
        QCOMPARE(plain.ShownState(), 1);
    }

    // A window's minimise, maximise and close buttons and the widget that holds them.
    void systemButtonsTakeTheSkinSizes()
    {
        QWidget holder;
        auto *layout = new QHBoxLayout(&holder);
        QToolButton minimise, maximise, close;
        // The three buttons are not in the layout. The sizes are set on the list passed in, and
        // the layout is only given its spacing.
        CGlobalContext::GetInstance()->ApplySysButtonSizes(&holder, {&minimise, &maximise, &close},
                                                           layout);
        QCOMPARE(holder.minimumSize(), QSize(96, 24));
        QCOMPARE(holder.maximumSize(), QSize(96, 24));
        for (QToolButton *b : {&minimise, &maximise, &close}) {
            QCOMPARE(b->minimumSize(), QSize(30, 22));
            QCOMPARE(b->maximumSize(), QSize(30, 22));
        }
        QCOMPARE(layout->spacing(), 3);
    }

    void fewerThanFourPicturesChangeNothing()
    {
        CPictureButton b;
        b.SetPictures({QStringLiteral("a.png"), QStringLiteral("b.png")});
        b.SetPictureState(1);
        // State 1 would be a valid index into the two names, yet the short list is refused as a
        // whole, and the shown state stays at -1, meaning no picture yet.
        QCOMPARE(b.ShownState(), -1);
        QVERIFY(!b.autoFillBackground());
    }

    void missingPictureKeepsTheBackgroundButSetsTheColour()
    {
        QWidget window;
        window.move(300, 300);
        CPictureButton *b = makeButton(&window, false);
        b->move(30, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // These replace the colours from the skin. Each entry ends in its own semicolon, as the
        // style sheet text is joined from them unchanged.
        b->SetTextColors({"color1;", "color2;", "color3;", "color4;"});
        QStringList pictures{
            m_tree->path("Resources/buttons/n.png"), QStringLiteral("/nonexistent/h.png"),
            m_tree->path("Resources/buttons/c.png"), m_tree->path("Resources/buttons/d.png")};
        b->SetPictures(pictures);
        b->SetPictureState(1);
        // The button goes from state 0 to state 1, whose picture cannot be loaded. The centre
        // keeps the colour of n.png while the text already takes the second colour.
        QCOMPARE(centreColor(b), kStateColors[0]);
        QCOMPARE(b->styleSheet(),
                 QStringLiteral("QToolButton{ border:0px;}QToolButton{color:color2;}"));
    }

    void pictureButtonSkinnedTwiceTogglesOnce()
    {
        // QObject::receivers is protected, so a local subclass makes it public to count the
        // connections to toggled.
        struct Probe : CPictureButton
        {
            using QObject::receivers;
        } b;
        b.setCheckable(true);
        ApplyButtonSkin(&b, "Test_Chk", "Test.Conf");
        ApplyButtonSkin(&b, "Test_Chk", "Test.Conf");
        // Skinning again (a page re-skins on a style change) must not add a second handler.
        QCOMPARE(b.receivers(SIGNAL(toggled(bool))), 1);
        // No mouse event is involved: the toggled signal alone has to bring the button to the
        // checked picture, 4.
        b.toggle();
        QCOMPARE(b.ShownState(), 4);
    }

    // Command button: p press, r release (a click is p then r).
    void commandButtonEmissions_data()
    {
        QTest::addColumn<bool>("withCommand");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<QString>("steps");
        // The phase is the second argument of the signal. A plain button sends 0 on press and 1 on
        // release. In toggle mode a whole click sends one value, 0 when it checks the button and 1
        // when it unchecks it, so "prpr" gives two signals and not four.
        QTest::addColumn<QList<int>>("phases");
        QTest::newRow("plain press and release") << true << false << "pr" << QList<int>{0, 1};
        QTest::newRow("plain two clicks") << true << false << "prpr" << QList<int>{0, 1, 0, 1};
        QTest::newRow("toggle: check, then uncheck") << true << true << "prpr" << QList<int>{0, 1};
        QTest::newRow("toggle: press alone says nothing") << true << true << "p" << QList<int>{};
        QTest::newRow("no command: never") << false << false << "prpr" << QList<int>{};
    }

    void commandButtonEmissions()
    {
        QFETCH(bool, withCommand);
        QFETCH(bool, toggle);
        QFETCH(QString, steps);
        QFETCH(QList<int>, phases);
        QWidget window;
        auto *b = new CPushButton(&window);
        b->resize(40, 30);
        // Without this call the button has no command and must stay silent in the row that never
        // emits.
        if (withCommand)
            b->SetCommand(5);
        b->SetToggleMode(toggle);
        b->setCheckable(toggle);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicks(b, &CPushButton::sig_btnClick);
        for (QChar step : steps) {
            if (step == QLatin1Char('p')) {
                QTest::mousePress(b, Qt::LeftButton);
                // Bold marks the time the mouse button is down, in both modes. After the first
                // click in toggle mode the button is checked, yet the font is already back to
                // normal.
                QVERIFY(b->font().bold());
            } else {
                QTest::mouseRelease(b, Qt::LeftButton);
                QVERIFY(!b->font().bold());
            }
        }
        QList<int> got;
        for (const QList<QVariant> &args : clicks) {
            // The first argument is the command that was set, the same for press and release. With
            // no signals the loop does not run and the empty list is compared.
            QCOMPARE(args.at(0).toInt(), 5);
            got << args.at(1).toInt();
        }
        QCOMPARE(got, phases);
    }

    void emitBtnCheckedChecksWithoutClick_data()
    {
        QTest::addColumn<bool>("textConstructor");
        QTest::newRow("parent constructor") << false;
        QTest::newRow("text constructor") << true;
    }

    void emitBtnCheckedChecksWithoutClick()
    {
        QFETCH(bool, textConstructor);
        // Both constructors must give the same focus policy and behaviour. Neither button has a
        // parent, so the pointer owns it.
        std::unique_ptr<CPushButton> b(textConstructor
                                           ? new CPushButton(QStringLiteral("x"), nullptr)
                                           : new CPushButton(nullptr));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        b->setCheckable(true);
        b->SetCommand(5);
        QSignalSpy clicks(b.get(), &CPushButton::sig_btnClick);
        // Sets the check mark and the bold font together from code, without sending the command.
        // Unlike a mouse click, this leaves the font bold for as long as the button is checked.
        b->EmitBtnChecked(true);
        QVERIFY(b->isChecked());
        QVERIFY(b->font().bold());
        b->EmitBtnChecked(false);
        QVERIFY(!b->isChecked());
        QVERIFY(!b->font().bold());
        QCOMPARE(clicks.count(), 0);
    }

    void toolButtonShowsItsWidgetWhileChecked()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *panel = new QLabel(QStringLiteral("panel"));
        auto *button = new CMyToolButton(QStringLiteral("Tour plans"), panel);
        layout->addWidget(button);
        layout->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(button->isCheckable());
        QCOMPARE(button->height(), 30);
        QCOMPARE(button->text(), QString()); // the label is painted, not the button's text
        QSignalSpy pressed(button, &CMyToolButton::pressed);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        // The signal carries the button itself, so one receiver can serve several buttons and tell
        // which was pressed.
        QCOMPARE(pressed.at(0).at(0).value<QWidget *>(), static_cast<QWidget *>(button));
        QVERIFY(!button->isChecked()); // a click alone does not toggle it
        // The check state drives the panel: checking shows it and makes the label bold, unchecking
        // hides it again.
        button->setChecked(true);
        QVERIFY(panel->isVisible());
        QVERIFY(button->font().bold());
        button->setChecked(false);
        QVERIFY(!panel->isVisible());
        button->setWidget(panel);
        // isHidden is true only for a widget that is itself hidden, while isVisible would also be
        // false because of a hidden parent. Handing a panel to an unchecked button must leave it
        // hidden.
        QVERIFY(panel->isHidden());
    }

    void toolButtonPaintsItsLabel()
    {
        CMyToolButton button;
        button.setStyleSheetParam(1, qRgb(1, 2, 3), qRgb(255, 255, 255));
        QCOMPARE(
            button.styleSheet(),
            QStringLiteral("QToolButton{border:1px solid rgb(1,2,3);color:rgb(255,255,255);}"));
        // Both grabs are taken at this one size, so the images can differ only by the painted
        // label. Images of different sizes would compare unequal whatever was drawn.
        button.resize(200, 30);
        const QImage empty = button.grab().toImage();
        button.SetText(QStringLiteral("Monitor tasks"));
        QVERIFY(button.grab().toImage() != empty);
        QCOMPARE(button.Label(), QStringLiteral("Monitor tasks"));
    }
};

// Creates the QApplication the widgets need, then runs the slots: initTestCase first, the tests in
// the order they are declared, each with the rows of its _data slot, and cleanupTestCase last.
QTEST_MAIN(TestButtons)
#include "tst_gui_buttons.moc"
