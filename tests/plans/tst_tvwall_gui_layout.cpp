// The TV wall canvas as the operator lays it out: monitors drawn on the 20-pixel grid (at least
// 4 x 4 cells, never overlapping more than a shared border line), moved and resized in grid
// steps, decoders bound by drops (cameras refused, a decoder taken from another monitor only
// after asking), the viewing mode's focus and Delete key, and TVWall.xml byte for byte.
#include "TVWallFixture.h"

#include "GridPanelMouse.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "plans/MyLabel.h"
#include "plans/SizeHandleRect.h"
#include "plans/TVWall.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Drags a widget by delta (press at `at`, two moves, release), global points fixed at the press.
void DragBy(QWidget *w, QPoint at, QPoint delta)
{
    // The global point is computed once, before the press. A widget that moves under the drag
    // would shift its own mapToGlobal result, and the delta would no longer be the distance
    // travelled.
    const QPoint g = w->mapToGlobal(at);
    SendMouse(w, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    // A move event names no button of its own; the held left button is passed as the last
    // argument. The halfway stop gives the widget an intermediate position before the final one.
    SendMouse(w, QEvent::MouseMove, g + delta / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, g + delta, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, g + delta, Qt::LeftButton, Qt::NoButton);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // An unreadable file yields a marker instead of an empty array, so a comparison fails with a
    // visible reason and cannot be mistaken for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // The file is opened without text mode, so newlines reach the disk unchanged. A short write
    // counts as failure, and leaving the function closes and flushes the file before the wall
    // loads it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Each test function, and each data row, gets its own fixture state and its own wall through
// init() and cleanup(). Only the temporary directory lives as long as the test object, so files
// written by one test are still there for the next.
class TestTvWallLayout : public QObject
{
    Q_OBJECT

    TVWallFixture f;
    // Empty outside the span between init() and cleanup(); panel() and items() dereference it
    // without a check.
    std::unique_ptr<CTVWall> m_wall;
    QTemporaryDir m_dir;

    CGridPanel *panel() const { return m_wall->Panel(); }
    // The tests index this list in the order in which monitors were drawn or loaded: 0 is the
    // first, 1 the second.
    QList<CGridPanelItem *> items() const { return panel()->Items(); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Drops the nodes on the monitor during a drag; whether the drop was taken.
    bool Drop(CGridPanelItem *item, const QList<Tree_Item_Node> &nodes,
              bool *enterAccepted = nullptr)
    {
        // Set from the drop event alone, so a caller sees the drop's answer separately from the
        // enter event's answer.
        bool taken = false;
        // Both events are sent inside the callback, while the drag is in progress, and the mime
        // data pointer is used only there.
        TVWallFixture::WhileDragging(m_wall.get(), nodes, [&](const QMimeData *data) {
            QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction | Qt::MoveAction, data,
                                  Qt::LeftButton, {});
            QApplication::sendEvent(item, &enter);
            if (enterAccepted)
                *enterAccepted = enter.isAccepted();
            QDropEvent drop(QPointF(30, 40), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                            {});
            // The drop is sent even when the enter event was refused. A refused node therefore has
            // to be turned away by the drop handling too, not just by the enter handling.
            QApplication::sendEvent(item, &drop);
            taken = drop.isAccepted();
        });
        return taken;
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        QVERIFY(m_dir.isValid());
        m_wall.reset(new CTVWall);
        m_wall->resize(900, 700);
        m_wall->show();
        m_wall->activateWindow();
        // Later checks ask whether a screen label has the keyboard focus, which Qt grants only in
        // an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_wall.get()));
    }
    void cleanup()
    {
        // The wall goes first, while the fixture it was built on is still set up.
        m_wall.reset();
        f.tearDown();
    }

    void newWall()
    {
        QCOMPARE(m_wall->objectName(), QStringLiteral("CTVWall"));
        QCOMPARE(m_wall->Frame()->size(), QSize(800, 600));
        QVERIFY(panel()->EditMode());
        // Handle 4 of the frame is visible as long as the wall can be configured;
        // viewingModeDrawsNothing() checks that it disappears with that mode.
        QVERIFY(m_wall->Frame()->Handle(4)->isVisible());
        QVERIFY(items().isEmpty());
    }

    // Drawing: cells pressed and released, with an existing monitor over cells (1,1)-(4,4).
    void drawing_data()
    {
        // Cells are counted from 0 and both ends are included. The pixel rectangle runs from the
        // first cell's origin to the last cell's origin plus one border pixel: cells 1 to 4 give
        // left 20 and width (4 - 1) * 20 + 1 = 61.
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("created"); // null: refused
        QTest::newRow("4 x 4 cells beside it")
            << QPoint(10, 1) << QPoint(13, 4) << QRect(200, 20, 61, 61);
        QTest::newRow("3 x 5 cells") << QPoint(10, 1) << QPoint(12, 5) << QRect();
        QTest::newRow("5 x 3 cells") << QPoint(10, 1) << QPoint(14, 3) << QRect();
        // The first monitor covers pixel columns 20 to 80, and this one starts at 4 * 20 = 80, so
        // they have exactly one column in common.
        QTest::newRow("shares the right border line")
            << QPoint(4, 1) << QPoint(7, 4) << QRect(80, 20, 61, 61);
        // Five cells each way give (5 - 1) * 20 + 1 = 81 pixels. The top at 80 is the last pixel
        // row of the existing monitor.
        QTest::newRow("shares the bottom border line")
            << QPoint(1, 4) << QPoint(5, 8) << QRect(20, 80, 81, 81);
        // Starting at cell 3 puts the left edge at 60, which overlaps columns 60 to 80 and not
        // just the border line.
        QTest::newRow("one cell into it") << QPoint(3, 1) << QPoint(7, 4) << QRect();
        // Five cells each way would be large enough, so it is the direction of the drag that gets
        // this one refused.
        QTest::newRow("drawn up and left") << QPoint(14, 14) << QPoint(10, 10) << QRect();
    }
    void drawing()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, created);
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        QCOMPARE(items().size(), 1);
        QCOMPARE(items().at(0)->geometry(), QRect(20, 20, 61, 61));
        Draw(panel(), from, to);
        // A refused drawing must also leave the existing monitor in place, hence 1 and not 0.
        QCOMPARE(items().size(), created.isNull() ? 1 : 2);
        if (!created.isNull())
            QCOMPARE(items().at(1)->geometry(), created);
        // The rubber band has to be gone after the release whether the monitor was created or
        // refused.
        QVERIFY(!panel()->BandRect().isValid());
    }

    void viewingModeDrawsNothing()
    {
        m_wall->changeEditMode(false);
        // The same five by five cells would be accepted in wall configuration, so the mode is the
        // only reason nothing appears.
        Draw(panel(), QPoint(1, 1), QPoint(5, 5));
        QVERIFY(items().isEmpty());
        QVERIFY(!m_wall->Frame()->Handle(4)->isVisible());
    }

    void moving()
    {
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        // Drawn from cell 4 so that both monitors share column 80 and the smallest step to the
        // left already overlaps.
        Draw(panel(), QPoint(4, 1), QPoint(7, 4));
        CGridPanelItem *a = items().at(0);
        CGridPanelItem *b = items().at(1);
        // One cell into the neighbour: refused, the monitor stays.
        DragBy(b, QPoint(30, 40), QPoint(-20, 0));
        // A step of -20 would put the left edge at 60, over the neighbour's columns 60 to 80.
        QCOMPARE(b->geometry(), QRect(80, 20, 61, 61));
        // Moves follow the grid (rounded toward zero), also past the panel's left edge.
        DragBy(b, QPoint(30, 40), QPoint(47, 33));
        // 47 / 20 gives 2 steps and 33 / 20 gives 1, so the monitor goes from (80, 20) to (120,
        // 40). The size keeps its 61 pixels, because moving does not snap it.
        QCOMPARE(b->geometry(), QRect(120, 40, 61, 61));
        DragBy(a, QPoint(30, 40), QPoint(-100, 0));
        // Five whole steps to the left: 20 - 100 = -80. The panel edge does not clamp the
        // position.
        QCOMPARE(a->geometry(), QRect(-80, 20, 61, 61));
        // The rectangle the panel keeps for the monitor must agree with the widget's geometry,
        // negative coordinates included.
        QCOMPARE(panel()->StoredRect(a), QRect(-80, 20, 61, 61));
    }

    void resizing()
    {
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        Draw(panel(), QPoint(8, 1), QPoint(11, 4));
        CGridPanelItem *a = items().at(0);
        a->setFocus();
        // 61 -> 75 wide with the right handle ends at 60 when released.
        DragBy(a->Handle(3), QPoint(5, 5), QPoint(14, 0));
        // 61 + 14 = 75, and 75 / 20 * 20 = 60. The height is snapped as well, from 61 to 60,
        // although the right handle changes only the width.
        QCOMPARE(a->geometry(), QRect(20, 20, 60, 61 / 20 * 20));
        // Grown into the neighbour: set back to where it was.
        DragBy(a->Handle(3), QPoint(5, 5), QPoint(120, 0));
        // 60 + 120 = 180 pixels would reach from 20 to 199, into the second monitor that starts at
        // 160. The fallback is the size before this drag, 60, not the 61 it was drawn with.
        QCOMPARE(a->geometry(), QRect(20, 20, 60, 60));
    }

    void drops()
    {
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        Draw(panel(), QPoint(8, 1), QPoint(11, 4));
        CGridPanelItem *first = items().at(0);
        CGridPanelItem *second = items().at(1);
        // Created before the first drop, so the zero count checked further down also proves that
        // binding and unbinding a decoder emit nothing.
        QSignalSpy screens(m_wall.get(), &CTVWall::screenNumChanged);
        // The mode is stored before the drop because the monitor takes its screen count from the
        // store when it is bound.
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 4);

        // A camera is refused as soon as the drag enters.
        bool entered = true;
        QVERIFY(!Drop(first, {TVWallFixture::Node(f.camera, -1)}, &entered));
        QVERIFY(!entered);
        // 0 stands for a monitor without a decoder.
        QCOMPARE(first->Decoder(), 0ul);

        QVERIFY(Drop(first, {TVWallFixture::Node(f.decoderA, -1)}, &entered));
        QVERIFY(entered);
        QCOMPARE(first->Title(), QStringLiteral("Wall A"));
        QCOMPARE(first->ScreenCount(), 4);
        QVERIFY(first->SplitButton()->isEnabled() && first->SplitButton()->isChecked());
        QCOMPARE(m_wall->DecoderMap().value(quint32(f.decoderA)), first);
        QCOMPARE(f.prompts->count(), 0);

        // Dropping it again on its own monitor asks nothing.
        QVERIFY(Drop(first, {TVWallFixture::Node(f.decoderA, -1)}));
        QCOMPARE(f.prompts->count(), 0);

        // Taken from the other monitor: Cancel changes nothing.
        f.prompts->setAnswer(0);
        QVERIFY(!Drop(second, {TVWallFixture::Node(f.decoderA, -1)}));
        // The count is a running total, so 1 means that only this drop asked.
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text,
                 TVWallFixture::Tr("TVWall.This device has been occupied by other window!"));
        QCOMPARE(f.prompts->at(0).title, TVWallFixture::Tr("Prompt"));
        QCOMPARE(second->Decoder(), 0ul);
        // After a cancel neither side may be half changed: the target has no decoder and the map
        // still points to the first monitor.
        QCOMPARE(m_wall->DecoderMap().value(quint32(f.decoderA)), first);

        // OK moves it: the first monitor is left without a decoder, screens as they were.
        f.prompts->setAnswer(1);
        // The node is built with 2 instead of -1 here, and the drop still binds the whole decoder
        // to the monitor.
        QVERIFY(Drop(second, {TVWallFixture::Node(f.decoderA, 2)}));
        QCOMPARE(second->Decoder(), ulong(f.decoderA));
        QCOMPARE(first->Decoder(), 0ul);
        QCOMPARE(first->Title(), TVWallFixture::Tr("TVWall.No Device"));
        QCOMPARE(first->ScreenCount(), 4);
        // The map holds one monitor per decoder, so the move replaces the entry instead of adding
        // one.
        QCOMPARE(m_wall->DecoderMap().size(), 1);
        QCOMPARE(m_wall->DecoderMap().value(quint32(f.decoderA)), second);

        // The unbound monitor's split button still switches screens, reporting nothing; the
        // bound one reports its decoder.
        first->SplitButton()->click();
        QCOMPARE(first->ScreenCount(), 1);
        // Without a decoder there is no id to report, so the click changes only the monitor
        // itself.
        QCOMPARE(screens.count(), 0);
        second->SplitButton()->click();
        // The second monitor had taken over the decoder's stored mode of 4, so one click brings it
        // to 1.
        QCOMPARE(second->ScreenCount(), 1);
        QCOMPARE(screens.count(), 1);
        QCOMPARE(screens.at(0).at(0).value<ulong>(), ulong(f.decoderA));
        QCOMPARE(screens.at(0).at(1).toInt(), 1);

        // The store learns the map when the wall is saved.
        QVERIFY(CDataCenter::GetInstance()->WallDecoders().isEmpty());
        m_wall->savetoXML(QString());
        // Two monitors exist, but the one without a decoder contributes no entry.
        QCOMPARE(CDataCenter::GetInstance()->WallDecoders(), QList<quint32>{quint32(f.decoderA)});
    }

    void viewingModeFocusAndDelete()
    {
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        // A guarded pointer, because the monitor is destroyed during the test and the test has to
        // notice it.
        QPointer<CGridPanelItem> item = items().at(0);
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 4);
        QVERIFY(Drop(item, {TVWallFixture::Node(f.decoderA, -1)}));
        QSignalSpy focused(m_wall.get(), &CTVWall::channelFocused);

        // In wall configuration a screen press focuses nothing.
        QTest::mouseClick(item->ScreenLabel(3), Qt::LeftButton);
        QCOMPARE(focused.count(), 0);

        m_wall->changeEditMode(false);
        QTest::mouseClick(item->ScreenLabel(3), Qt::LeftButton);
        // The signal carries the decoder and the index of the screen, counted from 0: 3 is the
        // last of four.
        QCOMPARE(focused.count(), 1);
        QCOMPARE(focused.at(0).at(0).toInt(), int(f.decoderA));
        QCOMPARE(focused.at(0).at(1).toInt(), 3);
        // Focus may arrive only after further events, so the check is repeated for a while instead
        // of being made once.
        QTRY_VERIFY(item->ScreenLabel(3)->hasFocus());
        QVERIFY(item->ScreenLabel(3)->styleSheet().contains(QStringLiteral("lightgreen")));

        // The close button does nothing while viewing; Delete on the focused screen removes.
        QTest::mouseClick(item->CloseButton(), Qt::LeftButton);
        QCOMPARE(items().size(), 1);
        // Only the release is sent, without a press, so the removal has to hang on the key
        // release.
        QTest::keyRelease(item->ScreenLabel(3), Qt::Key_Delete);
        QVERIFY(items().isEmpty());
        // The monitor leaves the panel's list at once, but the object may be deleted later from
        // the event loop, so this waits for it.
        QTRY_VERIFY(item.isNull());
        // Removing a monitor must also drop its decoder from the map, or the map would keep a
        // pointer to a deleted widget.
        QVERIFY(m_wall->DecoderMap().isEmpty());
    }

    void closeButtonInWallConfiguration()
    {
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        QPointer<CGridPanelItem> item = items().at(0);
        QTest::mouseClick(item->CloseButton(), Qt::LeftButton);
        // The same click that viewing mode ignores removes the monitor here, since the wall starts
        // in configuration mode.
        QVERIFY(items().isEmpty());
        QTRY_VERIFY(item.isNull());
    }

    // The layout file: what a saved wall looks like, byte for byte, and that reading it and
    // saving again gives the same bytes.
    void fileRoundTrip()
    {
        // Indentation, attribute order, the space before each closing slash and the final newline
        // are all part of the comparison. The two monitors share column 80 (20 + 61 - 1), so the
        // overlap rule lets both in.
        const QByteArray text =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                "<TVWALL WIDTH=\"820\" HEIGHT=\"640\">\n"
                "    <MONITOR INDEX=\"0\" LEFT=\"20\" TOP=\"20\" WIDTH=\"61\" HEIGHT=\"61\" "
                "SCRN=\"4\" DEVID=\"%1\" />\n"
                "    <MONITOR INDEX=\"1\" LEFT=\"80\" TOP=\"20\" WIDTH=\"120\" HEIGHT=\"100\" "
                "SCRN=\"1\" DEVID=\"0\" />\n"
                "</TVWALL>\n")
                .arg(f.decoderA)
                .toUtf8();
        // The SCRN value is not taken from the file, so the 4 in the saved text has to come from
        // the store.
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 4);
        QVERIFY(WriteAll(path("in.xml"), text));
        QCOMPARE(m_wall->loadFromXML(path("in.xml")), 0);
        QCOMPARE(m_wall->Frame()->size(), QSize(820, 640));
        QCOMPARE(items().size(), 2);
        QCOMPARE(items().at(0)->Title(), QStringLiteral("Wall A"));
        QCOMPARE(items().at(0)->ScreenCount(), 4);
        QCOMPARE(items().at(1)->Title(), TVWallFixture::Tr("TVWall.No Device"));
        // Loading publishes the bound decoders to the store right away, whereas drops wait for a
        // save. DEVID 0 adds nothing to the list.
        QCOMPARE(CDataCenter::GetInstance()->WallDecoders(), QList<quint32>{quint32(f.decoderA)});
        m_wall->savetoXML(path("out.xml"));
        QCOMPARE(ReadAll(path("out.xml")), text);
    }

    void emptyWallFile()
    {
        // With no monitors the root is written as a single self-closing element that carries the
        // frame's current size.
        m_wall->savetoXML(path("empty.xml"));
        QCOMPARE(ReadAll(path("empty.xml")),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TVWALL WIDTH=\"800\" "
                            "HEIGHT=\"600\" />\n"));
    }

    void drawnAndResizedMonitorsAreWritten()
    {
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        Draw(panel(), QPoint(8, 1), QPoint(12, 4));
        // The second monitor starts as 81 x 61. Adding 25 each way gives 106 x 86, which the
        // release snaps down to 100 x 80.
        DragBy(items().at(1)->Handle(4), QPoint(5, 5), QPoint(25, 25));
        m_wall->savetoXML(path("drawn.xml"));
        const QByteArray bytes = ReadAll(path("drawn.xml"));
        // The untouched monitor keeps its 61 pixels; only a resize rounds to whole grid steps. The
        // file's text is passed as the message, so a failure shows what was written.
        QVERIFY2(bytes.contains(
                     "LEFT=\"20\" TOP=\"20\" WIDTH=\"61\" HEIGHT=\"61\" SCRN=\"1\" DEVID=\"0\""),
                 bytes);
        QVERIFY2(bytes.contains("INDEX=\"1\" LEFT=\"160\" TOP=\"20\" WIDTH=\"100\" HEIGHT=\"80\""),
                 bytes);
    }

    // Hand-written files: what is read and what is not.
    void reading_data()
    {
        QTest::addColumn<QString>("body");
        // 0 means loaded, -401 a missing attribute on the root or on a monitor, -1 a different
        // root element, and -102 text that is not XML.
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("monitors");
        QTest::addColumn<QSize>("wall");
        const QString a = QString::number(f.decoderA);
        QTest::newRow("no monitor") << QStringLiteral("<TVWALL WIDTH=\"500\" HEIGHT=\"300\"/>") << 0
                                    << 0 << QSize(500, 300);
        // Reading stops at the faulty monitor: the first one and the wall size stay applied, and
        // the complete third one is never created.
        QTest::newRow("second lacks TOP")
            << QStringLiteral("<TVWALL WIDTH=\"500\" HEIGHT=\"300\"><MONITOR LEFT=\"0\" TOP=\"0\" "
                              "WIDTH=\"80\" "
                              "HEIGHT=\"80\" DEVID=\"0\"/><MONITOR LEFT=\"100\" WIDTH=\"80\" "
                              "HEIGHT=\"80\" DEVID=\"0\"/>"
                              "<MONITOR LEFT=\"200\" TOP=\"0\" WIDTH=\"80\" HEIGHT=\"80\" "
                              "DEVID=\"0\"/></TVWALL>")
            << -401 << 1 << QSize(500, 300);
        // An incomplete root changes nothing, so the frame keeps its initial 800 x 600 instead of
        // taking over the width alone.
        QTest::newRow("root without HEIGHT")
            << QStringLiteral("<TVWALL WIDTH=\"500\"/>") << -401 << 0 << QSize(800, 600);
        QTest::newRow("other root")
            << QStringLiteral("<WALL WIDTH=\"500\" HEIGHT=\"300\"/>") << -1 << 0 << QSize(800, 600);
        // The second monitor covers columns 40 to 119 and the first 0 to 79. Unlike a missing
        // attribute, an overlap is no error: the monitor is left out and the result stays 0.
        QTest::newRow("overlapping monitor skipped")
            << QStringLiteral("<TVWALL WIDTH=\"500\" HEIGHT=\"300\"><MONITOR LEFT=\"0\" TOP=\"0\" "
                              "WIDTH=\"80\" "
                              "HEIGHT=\"80\" DEVID=\"0\"/><MONITOR LEFT=\"40\" TOP=\"0\" "
                              "WIDTH=\"80\" HEIGHT=\"80\" "
                              "DEVID=\"%1\"/></TVWALL>")
                   .arg(a)
            << 0 << 1 << QSize(500, 300);
        // The element before the first MONITOR is passed over, without an error for its missing
        // attributes. After that MONITOR the name no longer matters, so SCREEN is read as a
        // monitor and the count is 2.
        QTest::newRow("following siblings of any name")
            << QStringLiteral("<TVWALL WIDTH=\"500\" HEIGHT=\"300\"><X/><MONITOR LEFT=\"0\" "
                              "TOP=\"0\" WIDTH=\"80\" "
                              "HEIGHT=\"80\" DEVID=\"0\"/><SCREEN LEFT=\"100\" TOP=\"0\" "
                              "WIDTH=\"80\" HEIGHT=\"80\" "
                              "DEVID=\"0\"/></TVWALL>")
            << 0 << 2 << QSize(500, 300);
        QTest::newRow("not XML") << QStringLiteral("<TVWALL") << -102 << 0 << QSize(800, 600);
    }
    void reading()
    {
        QFETCH(QString, body);
        QFETCH(int, result);
        QFETCH(int, monitors);
        QFETCH(QSize, wall);
        // Every row writes the same file name; opening for writing truncates it, so nothing of a
        // longer earlier body remains.
        QVERIFY(WriteAll(path("hand.xml"), body.toUtf8()));
        QCOMPARE(m_wall->loadFromXML(path("hand.xml")), result);
        QCOMPARE(items().size(), monitors);
        QCOMPARE(m_wall->Frame()->size(), wall);
        QVERIFY(m_wall->DecoderMap().isEmpty());
    }

    void decoderListedTwice()
    {
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 1);
        const QString a = QString::number(f.decoderA);
        QVERIFY(WriteAll(
            path("twice.xml"),
            QStringLiteral(
                "<TVWALL WIDTH=\"500\" HEIGHT=\"300\"><MONITOR LEFT=\"0\" TOP=\"0\" WIDTH=\"80\" "
                "HEIGHT=\"80\" SCRN=\"4\" DEVID=\"%1\"/><MONITOR LEFT=\"100\" TOP=\"0\" "
                "WIDTH=\"80\" HEIGHT=\"80\" DEVID=\"%1\"/></TVWALL>")
                .arg(a)
                .toUtf8()));
        // A decoder listed twice is not an error, and nobody is asked as they would be for a drop.
        QCOMPARE(m_wall->loadFromXML(path("twice.xml")), 0);
        QCOMPARE(items().size(), 2);
        QCOMPARE(items().at(0)->Title(), QStringLiteral("Wall A"));
        QCOMPARE(items().at(1)->Title(), QStringLiteral("Wall A"));
        QCOMPARE(m_wall->DecoderMap().size(), 1);
        // Both monitors show the decoder's title, but the map has room for one of them, and the
        // one loaded last wins.
        QCOMPARE(m_wall->DecoderMap().value(quint32(f.decoderA)), items().at(1));
        // SCRN is not read: the store's mode (1) counts.
        QCOMPARE(items().at(0)->ScreenCount(), 1);
    }

    void offlineDecoderShowsOneScreen()
    {
        const QString b = QString::number(f.decoderB);
        QVERIFY(WriteAll(
            path("offline.xml"),
            QStringLiteral(
                "<TVWALL WIDTH=\"500\" HEIGHT=\"300\"><MONITOR LEFT=\"0\" TOP=\"0\" WIDTH=\"80\" "
                "HEIGHT=\"80\" SCRN=\"4\" DEVID=\"%1\"/></TVWALL>")
                .arg(b)
                .toUtf8()));
        QCOMPARE(m_wall->loadFromXML(path("offline.xml")), 0);
        // The title is found even though the decoder is offline; only the screen count and the
        // split button are affected.
        QCOMPARE(items().at(0)->Title(), QStringLiteral("Wall B"));
        // The file says 4, but an offline decoder is shown with one screen.
        QCOMPARE(items().at(0)->ScreenCount(), 1);
        QVERIFY(!items().at(0)->SplitButton()->isEnabled());
    }

    void screenTextsAndModesReachTheDecodersMonitors()
    {
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 4);
        Draw(panel(), QPoint(1, 1), QPoint(4, 4));
        QVERIFY(Drop(items().at(0), {TVWallFixture::Node(f.decoderA, -1)}));
        m_wall->setShowMessage(QStringLiteral("10.0.0.9:3"), int(f.decoderA), 2);
        // With four screens the valid indexes are 0 to 3, so 4 is just past the end.
        m_wall->setShowMessage(QStringLiteral("ignored"), int(f.decoderA), 4);
        QCOMPARE(items().at(0)->ScreenLabel(2)->text(), QStringLiteral("10.0.0.9:3"));
        // The last screen still has its default text, which shows that the index 4 was dropped and
        // not clamped to 3.
        QCOMPARE(items().at(0)->ScreenLabel(3)->text(), TVWallFixture::Tr("TVWall.NO Message"));
        m_wall->changeScreenNum(ulong(f.decoderA), 1);
        QCOMPARE(items().at(0)->ScreenCount(), 1);
        m_wall->changeScreenNum(ulong(f.decoderA));
        // Called without a count, the monitor is back at 4, the mode given to the store at the
        // start of the test.
        QCOMPARE(items().at(0)->ScreenCount(), 4);
    }
};

// The macro supplies main() with a QApplication, which the widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTvWallLayout)
#include "tst_tvwall_gui_layout.moc"
