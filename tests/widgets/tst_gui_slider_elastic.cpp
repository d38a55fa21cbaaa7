// The slider's emissions (buttons at its limits, groove clicks, drags; none from setValue or
// the wheel), the splitter's size reports, and the elastic panel and its title.
#include "app/GlobalContext.h"
#include "widgets/EladticTitle.h"
#include "widgets/ElasticWnd.h"
#include "widgets/MySlider.h"
#include "widgets/Splitter.h"

#include "TempProgramTree.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

namespace {
// Takes the first argument of each recorded emission in order, so comparing the result with a list
// checks number, order and values of the signals in one step. A spy that caught nothing gives an
// empty list.
QList<int> emitted(const QSignalSpy &spy)
{
    QList<int> values;
    for (const auto &args : spy)
        values << args.at(0).toInt();
    return values;
}

// Asks the slider's style where the handle is, in the slider's own coordinates. The option is
// filled by hand because QSlider's initStyleOption is protected. The answer follows the current
// range and position, so it has to be fetched again once the value has moved.
QRect handleRect(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.pageStep = slider->pageStep();
    option.singleStep = slider->singleStep();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                           slider);
}
} // namespace

// Each test builds its widgets on its own stack; the tests share only the temporary program tree
// and the global context. The tree is created before the context and removed after it, and that
// order must stay.
class TestSliderElastic : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramTree> m_tree;

    // Shows a CMySlider and finds its inner parts by object name. The three pointers belong to the
    // widget's children and end with it; renaming a child would leave its pointer null, and the
    // tests use them unchecked.
    struct Slider
    {
        CMySlider widget;
        QSlider *slider;
        QToolButton *plus;
        QToolButton *minus;
        Slider(int min, int max, int value)
        {
            // The range comes first, so that the start value is set against the limits the test
            // asks for.
            widget.SetRange(min, max);
            widget.setValue(value);
            widget.resize(300, 21);
            widget.show();
            slider = widget.findChild<QSlider *>(QStringLiteral("m_hSlider"));
            plus = widget.findChild<QToolButton *>(QStringLiteral("m_btnPlus"));
            minus = widget.findChild<QToolButton *>(QStringLiteral("m_btnSub"));
        }
    };

    struct Panel
    {
        CElasticWnd panel;
        QLabel *content = new QLabel(QStringLiteral("content"));
        Panel(QWidget *title, bool elastic)
        {
            panel.SetTitleWidget(title, elastic);
            panel.SetContentWidget(content);
            // The content starts hidden, so the first press on the title has to show it. That is
            // why the collapsible rows of panelToggling_data begin with true.
            content->hide();
            panel.resize(200, 120);
            panel.show();
        }
    };

private slots:
    void initTestCase()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        CGlobalContext::GetInstance();
    }

    void cleanupTestCase()
    {
        CGlobalContext::ReleaseInstance();
        m_tree.reset();
    }

    void buttons_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("value");
        // At a limit the value cannot move, yet the click must still emit it once: plus at 128
        // reports 128, while plus at 64 reports 65.
        QTest::newRow("plus at the top") << 128 << "plus" << 128;
        QTest::newRow("minus at the bottom") << 1 << "minus" << 1;
        QTest::newRow("plus in the middle") << 64 << "plus" << 65;
        QTest::newRow("minus in the middle") << 64 << "minus" << 63;
    }

    void buttons()
    {
        QFETCH(int, start);
        QFETCH(QString, button);
        QFETCH(int, value);
        Slider s(1, 128, start);
        // The spy is attached after the constructor has set range and value, so only the click is
        // counted.
        QSignalSpy spy(&s.widget, &CMySlider::valueChanged);
        QTest::mouseClick(button == QLatin1String("plus") ? s.plus : s.minus, Qt::LeftButton);
        QCOMPARE(emitted(spy), QList<int>{value});
        QCOMPARE(s.widget.Value(), value);
    }

    void silentChanges()
    {
        Slider s(1, 128, 64);
        QVERIFY(QTest::qWaitForWindowExposed(&s.widget));
        QSignalSpy spy(&s.widget, &CMySlider::valueChanged);
        s.widget.setValue(40);
        QCOMPARE(s.widget.Value(), 40);
        const QPoint centre = s.slider->rect().center();
        // An angle delta of 120 is one notch of an ordinary wheel.
        QWheelEvent wheel(QPointF(centre), QPointF(s.slider->mapToGlobal(centre)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.slider, &wheel);
        // Shows that the wheel event really moved the slider; without this the zero count below
        // would prove nothing about the wheel.
        QVERIFY(s.widget.Value() != 40);
        // The new upper limit of 20 lies below the 40 set earlier, so a range change that has to
        // pull the value down is covered by the zero count too.
        s.widget.SetRange(1, 20);
        QCOMPARE(spy.count(), 0);
    }

    void grooveClickAndDrag()
    {
        Slider s(0, 100, 50);
        // A fixed page step makes the groove click predictable: 50 + 10 = 60.
        s.slider->setPageStep(10);
        QVERIFY(QTest::qWaitForWindowExposed(&s.widget));
        QSignalSpy spy(&s.widget, &CMySlider::valueChanged);
        // A click on the groove right of the handle steps one page up.
        QTest::mouseClick(s.slider, Qt::LeftButton, {},
                          QPoint(s.slider->width() - 3, s.slider->height() / 2));
        QCOMPARE(emitted(spy), QList<int>{60});

        // A drag reports every position it passes.
        spy.clear();
        // Measured after the click, because the handle has moved from 50 to 60 by then.
        const QPoint grip = handleRect(s.slider).center();
        QTest::mousePress(s.slider, Qt::LeftButton, {}, grip);
        QTest::mouseMove(s.slider, grip + QPoint(30, 0));
        QTest::mouseRelease(s.slider, Qt::LeftButton, {}, grip + QPoint(30, 0));
        // Must stay ahead of the next check: it leaves the test on an empty spy, on which last()
        // must not be called.
        QVERIFY(!spy.isEmpty());
        // The value reached by 30 pixels depends on the groove length and the style, so only a
        // rise above 60 is demanded.
        QVERIFY(spy.last().at(0).toInt() > 60);
        QCOMPARE(s.widget.Value(), spy.last().at(0).toInt());
    }

    void splitterReportsItsSizes()
    {
        CSplitter splitter;
        splitter.addWidget(new QLabel(QStringLiteral("a")));
        splitter.addWidget(new QLabel(QStringLiteral("b")));
        QList<QList<int>> reports;
        // QSplitter has a splitterMoved(int, int) of its own, so qOverload picks the signal that
        // carries the list. The lambda stores a copy of the sizes.
        connect(&splitter, qOverload<QList<int> &>(&CSplitter::splitterMoved), &splitter,
                [&reports](QList<int> &sizes) { reports << sizes; });
        splitter.resize(200, 20);
        splitter.show();
        // The first report may need the event loop after show(), hence the retry. The later resize
        // of the visible splitter must report before resize() returns, so it is checked without
        // waiting.
        QTRY_VERIFY(!reports.isEmpty());
        reports.clear();
        splitter.resize(300, 20);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), splitter.sizes());
    }

    // Each press on the title: "E" = expanded(panel) then sig_activeWidget, "A" = only
    // sig_activeWidget; shown is the content's visibility after the press.
    void panelToggling_data()
    {
        QTest::addColumn<bool>("collapsible");
        QTest::addColumn<bool>("elasticTitle");
        QTest::addColumn<QStringList>("signals_");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("collapsible, plain title")
            << true << false << QStringList{"E", "A", "E"} << QList<bool>{true, false, true};
        QTest::newRow("collapsible, elastic title")
            << true << true << QStringList{"E", "A", "E"} << QList<bool>{true, false, true};
        // Without collapsing, the second and third press emit expanded again although the content
        // is already shown.
        QTest::newRow("not collapsible")
            << false << false << QStringList{"E", "E", "E"} << QList<bool>{true, true, true};
    }

    void panelToggling()
    {
        QFETCH(bool, collapsible);
        QFETCH(bool, elasticTitle);
        QFETCH(QStringList, signals_);
        QFETCH(QList<bool>, shown);
        // The cast gives both branches of the conditional one type, QWidget*.
        QWidget *title = elasticTitle
                             ? static_cast<QWidget *>(new CEladticTitle(QStringLiteral("PTZ"), 1))
                             : new QLabel(QStringLiteral("PTZ"));
        Panel p(title, elasticTitle);
        p.panel.SetCollapsible(collapsible);
        QVERIFY(QTest::qWaitForWindowExposed(&p.panel));
        QStringList log;
        connect(&p.panel, &CElasticWnd::expanded, &p.panel, [&](QWidget *w) {
            // A failed comparison leaves only this lambda, so "expanded" is then missing from the
            // log and the check after the press fails as well.
            QCOMPARE(w, static_cast<QWidget *>(&p.panel));
            log << "expanded";
        });
        connect(&p.panel, &CElasticWnd::sig_activeWidget, &p.panel, [&] { log << "active"; });
        for (int i = 0; i < signals_.size(); ++i) {
            log.clear();
            QTest::mouseClick(title, Qt::LeftButton);
            const QStringList want = signals_.at(i) == QLatin1String("E")
                                         ? QStringList{"expanded", "active"}
                                         : QStringList{"active"};
            QCOMPARE(log, want);
            QCOMPARE(p.content->isVisible(), shown.at(i));
            // The title's check state has to follow the content. The cast is valid only because
            // elasticTitle also chose the title's type above.
            if (elasticTitle)
                QCOMPARE(static_cast<CEladticTitle *>(title)->IsChecked(), shown.at(i));
        }
    }

    void alwaysExpandedOnlyActivates()
    {
        auto *title = new CEladticTitle(QStringLiteral("Tools"), 1);
        Panel p(title, true);
        p.panel.SetAlwaysExpanded(true);
        // Panel has hidden the content, so SetAlwaysExpanded itself must have shown it, before any
        // press.
        QVERIFY(p.content->isVisible());
        QVERIFY(title->IsChecked());
        QSignalSpy expanded(&p.panel, &CElasticWnd::expanded);
        QSignalSpy active(&p.panel, &CElasticWnd::sig_activeWidget);
        QTest::mouseClick(title, Qt::LeftButton);
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(expanded.count(), 0);
        QCOMPARE(active.count(), 2);
        QVERIFY(p.content->isVisible());
        QVERIFY(title->IsChecked());
    }

    void titleModes()
    {
        CEladticTitle title(QStringLiteral("Picture"), 0);
        QCOMPARE(title.Mode(), 0);
        QSignalSpy checked(&title, &CEladticTitle::checked);
        title.setChecked(false); // emits also without a change
        QCOMPARE(checked.count(), 1);
        // Setting a text moves the title from mode 0 to mode 1.
        title.SetTitleText(QStringLiteral("Triangle"));
        QCOMPARE(title.Mode(), 1);
        QCOMPARE(title.TitleText(), QStringLiteral("Triangle"));

        // Triangle mode paints a black triangle at the right edge: pointing right, then down.
        CEladticTitle triangle(QStringLiteral("T"), 1);
        // A white, filled background makes the black triangle distinguishable in the pixel checks.
        QPalette palette = triangle.palette();
        palette.setColor(QPalette::Window, Qt::white);
        triangle.setPalette(palette);
        triangle.setAutoFillBackground(true);
        triangle.resize(100, 20);
        const QImage right = triangle.grab().toImage();
        // Probes column 87: row 9 lies inside the right-pointing triangle, row 12 already outside
        // it. The coordinates match the widget's only at a device pixel ratio of 1.
        QCOMPARE(right.pixelColor(100 - 13, 9), QColor(Qt::black));
        QVERIFY(right.pixelColor(100 - 13, 12) != QColor(Qt::black));
        triangle.setChecked(true);
        const QImage down = triangle.grab().toImage();
        QCOMPARE(down.pixelColor(100 - 13, 9), QColor(Qt::black));
        // Pointing down, the shape narrows towards the bottom, so column 85 is already clear of it
        // in row 12.
        QVERIFY(down.pixelColor(100 - 15, 12) != QColor(Qt::black));
    }
};

QTEST_MAIN(TestSliderElastic)
#include "tst_gui_slider_elastic.moc"
