// The chrome of the page windows on a small window of its own: the window buttons kept at the
// title strip's right edge, the side area in full screen coming back only while the window
// wants it (the main window's side area belongs to its live view alone), and the logo strip
// sized by its picture.
#include "widgets/PageFrame.h"
#include "widgets/PictureButton.h"

#include "WidgetTestSupport.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace widgettest;

namespace {

// A frameless window laid out as the page windows are: top bar (title strip with the window
// buttons, page buttons and full screen), then the side area beside the centre.
struct FramedWindow
{
    QWidget window;
    CPageFrame::Parts parts;
    std::unique_ptr<CPageFrame> frame;

    FramedWindow()
    {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        parts.topBar = new QWidget(&window);
        auto *top = new QVBoxLayout(parts.topBar);
        auto *strips = new QHBoxLayout;
        top->addLayout(strips);
        parts.logo = new QWidget(parts.topBar);
        strips->addWidget(parts.logo);
        parts.titleStrip = new QWidget(parts.topBar);
        parts.titleStrip->setFixedHeight(40);
        strips->addWidget(parts.titleStrip);
        parts.windowButtons = new QWidget(parts.titleStrip);
        auto *buttons = new QHBoxLayout(parts.windowButtons);
        buttons->setContentsMargins(0, 0, 0, 0);
        parts.minimise = new CPictureButton(parts.windowButtons);
        parts.maximise = new CPictureButton(parts.windowButtons);
        parts.maximise->setCheckable(true);
        parts.close = new CPictureButton(parts.windowButtons);
        for (QWidget *button : {parts.minimise, parts.maximise, parts.close})
            buttons->addWidget(button);
        parts.windowButtons->resize(96, 22);
        auto *row = new QHBoxLayout;
        top->addLayout(row);
        for (QToolButton *&page : parts.pages) {
            page = new QToolButton(parts.topBar);
            page->setCheckable(true);
            row->addWidget(page);
        }
        parts.fullScreen = new QToolButton(parts.topBar);
        parts.fullScreen->setCheckable(true);
        row->addWidget(parts.fullScreen);
        auto *body = new QHBoxLayout;
        layout->addLayout(body, 1);
        parts.side = new QWidget(&window);
        parts.side->setFixedWidth(120);
        body->addWidget(parts.side);
        // Moves over the centre reach the window only through a tracking centre, as in the
        // page windows.
        auto *centre = new QWidget(&window);
        centre->setMouseTracking(true);
        body->addWidget(centre, 1);
        window.setMouseTracking(true);
        frame = std::make_unique<CPageFrame>(&window, parts);
        window.resize(640, 480);
    }
};

} // namespace

class TestPageFrame : public QObject
{
    Q_OBJECT

private slots:
    void windowButtonsStayAtTheStripsRightEdge()
    {
        FramedWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        for (int width : {640, 900, 500}) {
            w.window.resize(width, 480);
            QTRY_COMPARE(w.parts.windowButtons->geometry().right(),
                         w.parts.titleStrip->width() - 2);
            QCOMPARE(w.parts.windowButtons->y(), 0);
        }
    }

    void sideAreaInFullScreen_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::newRow("the side area belongs to the page") << true;
        QTest::newRow("a page without the side area") << false;
    }
    void sideAreaInFullScreen()
    {
        QFETCH(bool, wanted);
        FramedWindow w;
        w.frame->SetSideWanted([&] { return wanted; });
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        if (!wanted)
            w.parts.side->hide();

        w.frame->SetFullScreen(true);
        QVERIFY(w.frame->IsFullScreen());
        QVERIFY(!w.parts.side->isVisible());
        QTest::mouseMove(&w.window, QPoint(1, 300));
        QTRY_COMPARE(w.parts.side->isVisible(), wanted);
        leave(w.parts.side);
        QVERIFY(!w.parts.side->isVisible());

        w.frame->SetFullScreen(false);
        QVERIFY(!w.frame->IsFullScreen());
        QVERIFY(!w.parts.fullScreen->isChecked());
        QCOMPARE(w.parts.side->isVisible(), wanted);
        QVERIFY(w.parts.topBar->isVisible());
    }

    // The logo strip as large as its picture and the title strip as high; a picture that
    // cannot be read keeps the form's sizes or (the main window's way) collapses both.
    void logoStripTakesThePicturesSize_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<CPageFrame::MissingLogo>("missing");
        QTest::addColumn<QSize>("logoSize");
        QTest::addColumn<int>("stripHeight");
        const QSize form(400, 40);
        QTest::newRow("picture, keep")
            << true << CPageFrame::MissingLogo::KeepSize << QSize(180, 32) << 32;
        QTest::newRow("picture, collapse")
            << true << CPageFrame::MissingLogo::Collapse << QSize(180, 32) << 32;
        QTest::newRow("no picture, keep")
            << false << CPageFrame::MissingLogo::KeepSize << form << 40;
        QTest::newRow("no picture, collapse")
            << false << CPageFrame::MissingLogo::Collapse << QSize(0, 0) << 0;
    }
    void logoStripTakesThePicturesSize()
    {
        QFETCH(bool, present);
        QFETCH(CPageFrame::MissingLogo, missing);
        QFETCH(QSize, logoSize);
        QFETCH(int, stripHeight);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("logo.png"));
        if (present) {
            QPixmap pixmap(180, 32);
            pixmap.fill(Qt::darkBlue);
            QVERIFY(pixmap.save(picture));
        }
        FramedWindow w;
        w.parts.logo->setFixedSize(400, 40);
        w.frame->ApplyLogo(picture, missing);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QTRY_COMPARE(w.parts.logo->size(), logoSize);
        QCOMPARE(w.parts.titleStrip->height(), stripHeight);
        QVERIFY(w.parts.logo->styleSheet().contains(picture));
    }
};

QTEST_MAIN(TestPageFrame)
#include "tst_gui_pageframe.moc"
