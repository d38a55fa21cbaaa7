// The resize frame as the operator meets it on the TV wall: where the eight handles sit (whole
// inside the frame), how they look, which cursor each shows, and which drags change the size
// (only the right and bottom ones, live, never below the wrapped widget's minimum, reported only
// when the size changed).
#include "app/SkinPalette.h"
#include "plans/FormResizer.h"
#include "plans/SizeHandleRect.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

void SendMouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses the handle in its middle, moves the mouse by delta with the left button held (the
// handle itself moves while the frame grows), releases.
void DragHandle(SizeHandleRect *handle, QPoint delta)
{
    const QPoint at = handle->mapToGlobal(QPoint(5, 5));
    SendMouse(handle, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseMove, at + delta / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseMove, at + delta, Qt::NoButton, Qt::LeftButton);
    SendMouse(handle, QEvent::MouseButtonRelease, at + delta, Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestTvWallResizer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;
    FormResizer *m_resizer = nullptr;

private slots:
    void init()
    {
        m_host.reset(new QWidget);
        m_host->resize(600, 400);
        m_resizer = new FormResizer(m_host.get());
        auto *inner = new QWidget;
        inner->setMinimumSize(50, 40);
        m_resizer->setFormWindow(inner);
        m_resizer->setGeometry(20, 20, 200, 100);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void cleanup() { m_host.reset(); }

    // Every handle lies whole inside the frame: in a corner, or at the middle of an edge.
    void handlePlaces_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<int>("cursor");
        QTest::newRow("0 top-left") << 0 << QPoint(0, 0) << int(Qt::ArrowCursor);
        QTest::newRow("1 top") << 1 << QPoint(95, 0) << int(Qt::ArrowCursor);
        QTest::newRow("2 top-right") << 2 << QPoint(190, 0) << int(Qt::SizeHorCursor);
        QTest::newRow("3 right") << 3 << QPoint(190, 45) << int(Qt::SizeHorCursor);
        QTest::newRow("4 bottom-right") << 4 << QPoint(190, 90) << int(Qt::SizeFDiagCursor);
        QTest::newRow("5 bottom") << 5 << QPoint(95, 90) << int(Qt::SizeVerCursor);
        QTest::newRow("6 bottom-left") << 6 << QPoint(0, 90) << int(Qt::SizeVerCursor);
        QTest::newRow("7 left") << 7 << QPoint(0, 45) << int(Qt::ArrowCursor);
    }
    void handlePlaces()
    {
        QFETCH(int, position);
        QFETCH(QPoint, topLeft);
        QFETCH(int, cursor);
        SizeHandleRect *handle = m_resizer->Handle(position);
        QVERIFY(handle);
        QCOMPARE(handle->pos(), topLeft);
        QCOMPARE(handle->size(), QSize(10, 10));
        QCOMPARE(int(handle->cursor().shape()), cursor);
        QVERIFY(handle->isVisible());
        QVERIFY(m_resizer->rect().contains(handle->geometry()));
        // The handles follow a new size.
        m_resizer->resize(300, 200);
        QCOMPARE(handle->pos(), QPoint(topLeft.x() == 190  ? 290
                                       : topLeft.x() == 95 ? 145
                                                           : topLeft.x(),
                                       topLeft.y() == 90   ? 190
                                       : topLeft.y() == 45 ? 95
                                                           : topLeft.y()));
        QVERIFY(m_resizer->rect().contains(handle->geometry()));
    }

    void drags_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QSize>("size");
        QTest::newRow("top-left does nothing") << 0 << QPoint(-30, -30) << QSize(200, 100);
        QTest::newRow("top does nothing") << 1 << QPoint(0, -30) << QSize(200, 100);
        QTest::newRow("left does nothing") << 7 << QPoint(-30, 10) << QSize(200, 100);
        QTest::newRow("right moved up and down: width only")
            << 3 << QPoint(30, 40) << QSize(230, 100);
        QTest::newRow("top-right: width only") << 2 << QPoint(-20, 40) << QSize(180, 100);
        QTest::newRow("bottom: height only") << 5 << QPoint(30, 25) << QSize(200, 125);
        QTest::newRow("bottom-left: height only") << 6 << QPoint(-30, -25) << QSize(200, 75);
        QTest::newRow("bottom-right: both") << 4 << QPoint(15, 35) << QSize(215, 135);
        QTest::newRow("bottom-right stops at the minimum")
            << 4 << QPoint(-500, -500) << QSize(50, 40);
    }
    void drags()
    {
        QFETCH(int, position);
        QFETCH(QPoint, delta);
        QFETCH(QSize, size);
        QSignalSpy changed(m_resizer, &FormResizer::formWindowSizeChanged);
        DragHandle(m_resizer->Handle(position), delta);
        QCOMPARE(m_resizer->size(), size);
        QCOMPARE(m_resizer->pos(), QPoint(20, 20));
        QCOMPARE(changed.count(), size == QSize(200, 100) ? 0 : 1);
        if (changed.count() == 1) {
            // From the origin to the press point and to the last mouse point.
            const QRect start = changed.at(0).at(0).toRect();
            const QRect end = changed.at(0).at(1).toRect();
            QCOMPARE(end.width() - start.width(), delta.x());
            QCOMPARE(end.height() - start.height(), delta.y());
        }
    }

    void pressAndReleaseWithoutChangeReportsNothing()
    {
        QSignalSpy changed(m_resizer, &FormResizer::formWindowSizeChanged);
        DragHandle(m_resizer->Handle(4), QPoint(0, 0));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_resizer->size(), QSize(200, 100));
    }

    void statesShowAndPaint()
    {
        m_resizer->setState(0);
        for (int i = 0; i < 8; ++i)
            QVERIFY(!m_resizer->Handle(i)->isVisible());
        m_resizer->setState(2);
        QVERIFY(m_resizer->Handle(4)->isVisible());
        // A handle has the skin's face; active handles are outlined in one colour of the skin,
        // inactive ones in another.
        SizeHandleRect *handle = m_resizer->Handle(4);
        const QColor active = SkinPaletteColor("resizeHandleActive", Qt::blue);
        const QColor inactive = SkinPaletteColor("resizeHandleInactive", Qt::red);
        QVERIFY(active != inactive);
        QCOMPARE(handle->grab().toImage().pixelColor(0, 0), active);
        QCOMPARE(handle->grab().toImage().pixelColor(5, 5),
                 SkinPaletteColor("resizeHandle", QColor(232, 236, 240)));
        handle->setHandleState(1);
        QCOMPARE(handle->grab().toImage().pixelColor(0, 0), inactive);
    }
};

QTEST_MAIN(TestTvWallResizer)
#include "tst_tvwall_gui_resizer.moc"
