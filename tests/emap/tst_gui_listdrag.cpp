// The picture strip's drag: the data it carries, when a drag starts, right presses.
#include "emap/ListWidgetWithDrag.h"
#include "emap/MyListWidgetItem.h"
#include "emap/MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <tinyxml.h>

// Drives a picture strip with synthetic mouse events and checks the drag it starts and the entry a
// right press reports. PressAndMove arms a timer before the first press, so the look at the drag
// happens while the drag is still running, and returns plain copies in a Seen. The rows of
// drag_data set the distance and the icon, and drag() compares the copies with them. rightPress
// needs no timer, since it collects the signal's argument directly.
class TestGuiListDrag : public QObject
{
    Q_OBJECT
private:
    // Presses and moves on the strip; the running drag's data copied out, or none.
    struct Seen
    {
        bool started = false;
        QStringList formats;
        bool hasMydata = false;
        bool hasText = false;
        QString text;
        int picture = 0;
        bool pixmap = false;
    };
    static Seen PressAndMove(CListWidgetWithDrag &strip, QPoint from, int distance)
    {
        Seen seen;
        bool looked = false;
        // Must be armed before the press: while a drag runs, the mouse move below does not return.
        // The lambda holds references to seen and looked, so it has to run before this function
        // ends.
        QTimer::singleShot(30, [&] {
            looked = true;
            // A QDrag is a child of its source object, so this finds only a drag that was started
            // with the strip as source.
            if (auto *drag = strip.findChild<QDrag *>()) {
                auto *data = qobject_cast<MyMimeData *>(drag->mimeData());
                seen.started = data != nullptr;
                if (data) {
                    seen.formats = data->formats();
                    seen.hasMydata = data->hasFormat("mydata");
                    seen.hasText = data->hasFormat("text/plain");
                    seen.text = data->text();
                    seen.picture = data->PictureId();
                }
                seen.pixmap = !drag->pixmap().isNull();
                // Ends the drag's event loop, which lets the blocked mouse move return and the
                // release follow.
                QDrag::cancel();
            }
        });
        QTest::mousePress(strip.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(strip.viewport(), from + QPoint(distance, 0));
        QTest::mouseRelease(strip.viewport(), Qt::LeftButton, {}, from + QPoint(distance, 0));
        // A drag runs its own event loop until it is cancelled; without one the timer fires after
        // the release. A look that never came shows in what the caller checks of it.
        (void)QTest::qWaitFor([&] { return looked; });
        return seen;
    }

private slots:
    void drag_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("started");
        QTest::newRow("short move") << QApplication::startDragDistance() - 1 << true << false;
        // Two pixels past the platform's limit. With a start distance of 10 the rows move 9, 12
        // and 12 pixels.
        QTest::newRow("with icon") << QApplication::startDragDistance() + 2 << true << true;
        QTest::newRow("without icon") << QApplication::startDragDistance() + 2 << false << true;
    }
    void drag()
    {
        QFETCH(int, distance);
        QFETCH(bool, icon);
        QFETCH(bool, started);
        // Declared before the strip, so it is destroyed after the strip and the entry that was
        // given its address.
        TiXmlElement img("IMG");
        img.SetAttribute("id", 10004);
        CListWidgetWithDrag strip;
        strip.resize(300, 200);
        auto *entry = new CMyListWidgetItem(&strip);
        entry->setText("Floor 2");
        entry->SetNode(&img);
        if (icon) {
            QPixmap p(130, 90);
            p.fill(Qt::blue);
            entry->setIcon(QIcon(p));
        }
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const Seen seen = PressAndMove(strip, strip.visualItemRect(entry).center(), distance);
        QCOMPARE(seen.started, started);
        if (!started)
            return;
        QVERIFY(seen.hasMydata);
        QVERIFY(seen.hasText);
        // The list names only text/plain although hasFormat also accepts mydata, so a receiver
        // cannot find mydata by going through formats().
        QCOMPARE(seen.formats, QStringList({"text/plain"}));
        QCOMPARE(seen.text, QStringLiteral("Floor 2"));
        QCOMPARE(seen.picture, 10004);
        QCOMPARE(seen.pixmap, icon);
    }

    // A right press reports the current entry, also over an empty part; none before any.
    void rightPress()
    {
        CListWidgetWithDrag strip;
        strip.resize(300, 300);
        auto *entry = new CMyListWidgetItem(&strip);
        entry->setText("Hall");
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QList<CMyListWidgetItem *> reported;
        connect(&strip, &CListWidgetWithDrag::itemRclicked, this,
                [&](CMyListWidgetItem *item) { reported << item; });
        // y 280 in a strip 300 high lies below its single entry.
        QTest::mousePress(strip.viewport(), Qt::RightButton, {}, QPoint(150, 280));
        QCOMPARE(reported.size(), 0);
        strip.setCurrentItem(entry);
        QTest::mousePress(strip.viewport(), Qt::RightButton, {}, QPoint(150, 280));
        QCOMPARE(reported, QList<CMyListWidgetItem *>({entry}));
    }
};

QTEST_MAIN(TestGuiListDrag)
#include "tst_gui_listdrag.moc"
