// The map thumbnail: its geometry from the view's shape and zoom, the frame's offset, presses
// that ask the view to centre, folding and opening.
#include "emap/Thumbnail.h"

#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

class TestGuiThumbnail : public QObject
{
    Q_OBJECT
private slots:
    void ratio_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<int>("height");
        QTest::newRow("800 x 600") << QSize(800, 600) << 150;
        QTest::newRow("1000 x 500") << QSize(1000, 500) << 100;
        QTest::newRow("640 x 481") << QSize(640, 481) << 150; // 150.3 truncated
    }
    void ratio()
    {
        QFETCH(QSize, view);
        QFETCH(int, height);
        QWidget parent;
        CThumbnail thumb(&parent);
        thumb.setRatio(double(view.height()) / view.width());
        QCOMPARE(thumb.ThumbWidth(), 200);
        QCOMPARE(thumb.ThumbHeight(), height);
        // The widget keeps its size until the button is toggled.
        QCOMPARE(thumb.size(), QSize(15, 15));
    }

    // The frame: the whole thumbnail while the whole picture is visible, else the shown part
    // around the view's centre.
    void frame_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QPoint>("centre"); // scene point (picture 800 x 600: factors 0.25)
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("whole picture visible")
            << 0.8 << QPoint(700, 500) << QPoint(200, 150) << QPoint(0, 0);
        QTest::newRow("zoomed twice")
            << 2.0 << QPoint(400, 300) << QPoint(100, 75) << QPoint(50, 38);
        QTest::newRow("zoomed three times")
            << 3.0 << QPoint(0, 0) << QPoint(66, 50) << QPoint(-33, -25);
    }
    void frame()
    {
        QFETCH(double, factor);
        QFETCH(QPoint, centre);
        QFETCH(QPoint, corner);
        QFETCH(QPoint, offset);
        QWidget parent;
        CThumbnail thumb(&parent);
        QPixmap picture(800, 600);
        picture.fill(Qt::darkBlue);
        thumb.setPixmap(picture);
        QCOMPARE(thumb.XFactor(), 0.25);
        QCOMPARE(thumb.YFactor(), 0.25);
        thumb.scaled(factor);
        thumb.translate(centre);
        QCOMPARE(thumb.Corners().at(2), corner);
        QCOMPARE(thumb.Offset(), offset);
    }

    // Presses and left drags ask for the scene point under the mouse; other buttons do not.
    void pressesAskForCentre()
    {
        QWidget parent;
        parent.resize(400, 300);
        CThumbnail thumb(&parent);
        QPixmap picture(800, 600);
        picture.fill(Qt::darkGreen);
        thumb.setPixmap(picture);
        thumb.ToggleButton()->click();
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(thumb.size(), QSize(201, 151));
        QSignalSpy asked(&thumb, &CThumbnail::translateto);
        QTest::mousePress(&thumb, Qt::LeftButton, {}, QPoint(100, 75));
        QTest::mouseMove(&thumb, QPoint(120, 80));
        QTest::mouseRelease(&thumb, Qt::LeftButton, {}, QPoint(120, 80));
        QTest::mousePress(&thumb, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).at(0).toPoint(), QPoint(400, 300));
        QCOMPARE(asked.at(1).at(0).toPoint(), QPoint(480, 320));
    }

    // No picture: folded, nothing held; opening shows an empty area with the frame around it.
    void nullPictureFolds()
    {
        QWidget parent;
        parent.resize(400, 300);
        CThumbnail thumb(&parent);
        QPixmap picture(800, 600);
        picture.fill(Qt::darkGreen);
        thumb.setPixmap(picture);
        thumb.ToggleButton()->click();
        QCOMPARE(thumb.size(), QSize(201, 151));
        thumb.setPixmap(QPixmap());
        QCOMPARE(thumb.size(), QSize(15, 15));
        QVERIFY(thumb.ToggleButton()->isChecked());
        QVERIFY(!thumb.HasPicture());
        QVERIFY(thumb.Points().isEmpty());
        thumb.showHide(true);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const QImage shot = thumb.grab().toImage();
        QCOMPARE(shot.pixelColor(0, 40), QColor(Qt::green));
        QCOMPARE(shot.pixelColor(200, 40), QColor(Qt::green));
        QVERIFY(shot.pixelColor(100, 75) != QColor(Qt::green));
    }

    // Markers appear as points at their scene positions times the factors.
    void markerPoints()
    {
        QWidget parent;
        CThumbnail thumb(&parent);
        QPixmap picture(400, 300);
        picture.fill(Qt::black);
        thumb.setPixmap(picture);
        QGraphicsWidget a, b;
        a.setPos(100, 60);
        b.setPos(-20, 300);
        MapMarkers markers;
        markers.insert(1, &a);
        markers.insert(2, &b);
        markers.insert(3, nullptr);
        thumb.refreshItems(markers);
        QCOMPARE(thumb.Points(), QList<QPoint>({QPoint(50, 30), QPoint(-10, 150)}));
    }
};

QTEST_MAIN(TestGuiThumbnail)
#include "tst_gui_thumbnail.moc"
