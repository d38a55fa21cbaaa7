// The tool box's signal sequence (opening, re-pressing the open header, closing by a negative
// index), the header title's position from the skin, and the item-button column.
#include "app/GlobalContext.h"
#include "widgets/ItemButton.h"
#include "widgets/ItemButtonBox.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include "TempProgramTree.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// Every change signal of a box, in emission order, as "name(argument)".
class SignalLog : public QObject
{
public:
    // Only the signals since the last clear matter to the tests, so they empty this list between
    // steps.
    QStringList events;
    // Hooks up both overloads of both signals, so the log also shows which overload fires first.
    // The page list is copied here, so it must be complete before the call: a widget that is not
    // in it would be logged as "page-1".
    template <typename Box> void watch(Box *box, const QList<QWidget *> &pages)
    {
        auto name = [pages](QWidget *w) {
            return w ? QStringLiteral("page%1").arg(pages.indexOf(w)) : QStringLiteral("null");
        };
        // The signal names are overloaded, so qOverload picks one by its argument type. With this
        // log as the context object, the connection ends when the log is destroyed.
        connect(box, qOverload<QWidget *>(&Box::currentItemChanging), this,
                [this, name](QWidget *w) { events << "changing(" + name(w) + ")"; });
        connect(box, qOverload<int>(&Box::currentItemChanging), this,
                [this](int i) { events << QStringLiteral("changing(%1)").arg(i); });
        connect(box, qOverload<QWidget *>(&Box::currentItemChanged), this,
                [this, name](QWidget *w) { events << "changed(" + name(w) + ")"; });
        connect(box, qOverload<int>(&Box::currentItemChanged), this,
                [this](int i) { events << QStringLiteral("changed(%1)").arg(i); });
    }
};

// The leftmost column of the header holding a pixel of the colour.
int leftmostColumnOf(QWidget *w, const QColor &colour)
{
    // Grabbing paints the widget into a pixmap. The columns count image pixels, which equal widget
    // coordinates at a device pixel ratio of 1.
    const QImage image = w->grab().toImage();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The tolerance lets softened glyph edges count. For pure red on black, a red value of
            // 196 matches (59 off) and 195 does not (60 off).
            if (qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60 &&
                qAbs(c.blue() - colour.blue()) < 60)
                return x;
        }
    }
    // No match gives -1, which fails a caller's lower bound check.
    return -1;
}
} // namespace

class TestToolBox : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

    // A shown window with three items. Members are destroyed in reverse order, so the log goes
    // first and hears nothing from the box while the window deletes it.
    struct Fixture
    {
        QWidget window;
        CMyToolBox *box = nullptr;
        QList<QWidget *> pages;
        SignalLog log;
        Fixture()
        {
            box = new CMyToolBox(&window);
            for (int i = 0; i < 3; ++i) {
                pages << new QLabel(QStringLiteral("page %1").arg(i));
                box->AddItem(QStringLiteral("Item %1").arg(i), pages.last(), 0);
            }
            window.resize(200, 300);
            window.show();
            // Connected last, so signals emitted while the items are added or the window is shown
            // stay out of the log.
            log.watch(box, pages);
        }
        // QWidget::isVisible is true only when the ancestors are shown too, so this depends on the
        // constructor having shown the window.
        QStringList visiblePages() const
        {
            QStringList shown;
            for (int i = 0; i < pages.size(); ++i)
                if (pages.at(i)->isVisible())
                    shown << QString::number(i);
            return shown;
        }
        void pressHeader(int index) { QTest::mouseClick(box->Header(index), Qt::LeftButton); }
    };

private slots:
    void initTestCase()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        // The skin file is written before the context is first requested. Both types use pure red
        // for their text, the colour the pixel search looks for, and type 0 leaves out fontStart
        // so that the fallback offset can be tested.
        QVERIFY(m_tree->writeFile(
            "Resources/buttons/PicSetting.Conf",
            "[ItemTitle_type0]\nfontNormal=255:0:0\nfontChecked=255:0:0\n"
            "[ItemTitle_type1]\nfontStart=30\nfontNormal=255:0:0\nfontChecked=255:0:0\n"));
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        // Teardown runs in the opposite order to the setup: the context goes before the tree whose
        // file it was set up with.
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    // Steps: a number n presses header n with the mouse; "-1" calls setCurrentItem(-1).
    void signalSequence_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("events"); // of the last step
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<int>("current");
        // The "changing" signals carry the old page and the "changed" signals the new one, widget
        // overload first. With nothing open before, the old page is null and its index -1.
        QTest::newRow("open the second of none")
            << QStringList{"1"}
            << QStringList{"changing(null)", "changing(-1)", "changed(page1)", "changed(1)"}
            << QStringList{"1"} << 1;
        QTest::newRow("open another")
            << QStringList{"1", "2"}
            << QStringList{"changing(page1)", "changing(1)", "changed(page2)", "changed(2)"}
            << QStringList{"2"} << 2;
        // Pressing the open header again is reported as a change from page 1 to itself, and the
        // page stays open.
        QTest::newRow("re-press the open header")
            << QStringList{"1", "1"}
            << QStringList{"changing(page1)", "changing(1)", "changed(page1)", "changed(1)"}
            << QStringList{"1"} << 1;
        // Closing hides the page without any signal, yet the current index stays 1. That is why
        // the visible pages and the current index are separate columns.
        QTest::newRow("negative index closes silently")
            << QStringList{"1", "-1"} << QStringList{} << QStringList{} << 1;
    }

    void signalSequence()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, events);
        QFETCH(QStringList, visible);
        QFETCH(int, current);
        Fixture f;
        QCOMPARE(f.box->CurrentIndex(), -1);
        QCOMPARE(f.visiblePages(), QStringList{});
        for (const QString &step : steps) {
            // Clearing before each step leaves only the last step's signals for the comparison.
            f.log.events.clear();
            if (step.toInt() < 0)
                f.box->setCurrentItem(step.toInt());
            else
                f.pressHeader(step.toInt());
        }
        QCOMPARE(f.log.events, events);
        QCOMPARE(f.visiblePages(), visible);
        QCOMPARE(f.box->CurrentIndex(), current);
        // Only the open header is checked and bold.
        for (int i = 0; i < 3; ++i) {
            // Taken from the visible pages and not from the current index: after the -1 step the
            // index is still 1, but no header may be checked.
            const bool open = visible.contains(QString::number(i));
            QCOMPARE(f.box->Header(i)->isChecked(), open);
            QCOMPARE(f.box->Header(i)->font().bold(), open);
        }
    }

    void setCurrentItemByIndexMatchesPress()
    {
        Fixture f;
        f.box->setCurrentItem(1);
        QCOMPARE(f.log.events,
                 (QStringList{"changing(null)", "changing(-1)", "changed(page1)", "changed(1)"}));
        // The current widget is the page that was added, not its header.
        QCOMPARE(f.box->CurrentWidget(), f.pages.at(1));
        f.log.events.clear();
        f.box->setCurrentItem(7);                                     // past the last item: ignored
        f.box->setCurrentItem(static_cast<QWidget *>(f.pages.at(0))); // not a header: ignored
        QCOMPARE(f.log.events, QStringList{});
        QCOMPARE(f.box->CurrentIndex(), 1);
    }

    void titleStartsAtSkinOffset_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("textX");
        QTest::newRow("no fontStart") << 0 << 10;
        QTest::newRow("fontStart 30") << 1 << 30;
    }

    void titleStartsAtSkinOffset()
    {
        QFETCH(int, type);
        QFETCH(int, textX);
        CToolBoxItem header(QStringLiteral("IIII"), nullptr, type);
        // A black background without a border makes the red text the only thing the pixel search
        // can match.
        header.setStyleSheet(QStringLiteral("QToolButton{background:black;border:0px;}"));
        header.resize(150, 30);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QCOMPARE(header.TextX(), textX);
        const int x = leftmostColumnOf(&header, QColor(255, 0, 0));
        // The first glyph may start slightly to the right of the text origin, so three columns of
        // slack are allowed: with an offset of 30, columns 30 to 33 pass.
        QVERIFY2(x >= textX && x <= textX + 3, qPrintable(QString::number(x)));
    }

    void itemButtonBoxKeepsTheCurrentButtonChecked()
    {
        QWidget window;
        auto *box = new CItemButtonBox(&window);
        QList<QWidget *> buttons;
        for (int i = 0; i < 3; ++i) {
            CItemButton *b = box->AddItem(QStringLiteral("Button %1").arg(i));
            b->setCheckable(true);
            buttons << b;
        }
        window.resize(150, 120);
        window.show();
        SignalLog log;
        log.watch(box, buttons);

        QTest::mouseClick(box->Item(1), Qt::LeftButton);
        // The log listens to the widget overloads too, so this also checks that the button column
        // emits only the index ones.
        QCOMPARE(log.events, (QStringList{"changing(-1)", "changed(1)"}));
        QCOMPARE(box->CurrentIndex(), 1);
        QVERIFY(box->Item(1)->isChecked());

        // Clicking the current button again, then another one.
        QTest::mouseClick(box->Item(1), Qt::LeftButton);
        // A checkable button on its own would switch off at the second click; here the current one
        // has to stay checked.
        QVERIFY(box->Item(1)->isChecked());
        log.events.clear();
        QTest::mouseClick(box->Item(2), Qt::LeftButton);
        QCOMPARE(log.events, (QStringList{"changing(1)", "changed(2)"}));
        QVERIFY(!box->Item(1)->isChecked());
        QVERIFY(box->Item(2)->isChecked());
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included below it.
// SignalLog needs no Q_OBJECT because it only connects lambdas.
QTEST_MAIN(TestToolBox)
#include "tst_gui_toolbox.moc"
