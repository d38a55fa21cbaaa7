// The panels that paint a face of their own, under the shipped skin (a copy of the program tree
// with its style sheet): each face is dark, its text reads on it with a contrast of at least
// 4.5:1 (measured on the grabbed pixels: the face is the area's most frequent colour, the text
// the pixel that stands out most from it), a disabled row looks disabled, the day bar shows
// every record type on its dark track, the alarm-linkage rows' Delete button answers the mouse
// as a button does, and the TV wall's resize handles lie whole inside their frames.
#include "PageTree.h"
#include "ShippedStyleSheet.h"

#include "Lumsel.h"
#include "alarm/AlarmLinkagePage.h"
#include "alarm/AlarmNoticeWidget.h"
#include "mainwindow/TourPlanListItem.h"
#include "plans/FormResizer.h"
#include "plans/SizeHandleRect.h"
#include "store/AlarmLinkConfig.h"
#include "widgets/MyListItem.h"
#include "plans/CameraItem.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "plans/MyLabel.h"
#include "plans/TVWall.h"
#include "playback/LocalRecordSearchWidget.h"
#include "widgets/MyFilterTreeView.h"
#include "widgets/MyHeaderLabel.h"
#include "widgets/MyTableItem.h"

#include "ui_CameraItem.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance, 0 (black) to 1 (white).
double Luminance(QRgb c)
{
    return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

struct Reading
{
    QRgb face = 0;
    QRgb text = 0;
    double contrast = 1;

    QString Describe() const
    {
        return QStringLiteral("face %1, text %2, contrast %3")
            .arg(QColor(face).name(), QColor(text).name())
            .arg(contrast, 0, 'f', 2);
    }
};

// The area of a picture: its most frequent colour, and the pixel that stands out most from it.
Reading Read(const QImage &picture, const QRect &area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & image.rect();
    QMap<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    Reading reading;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            reading.face = it.key();
        }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double contrast = Contrast(it.key(), reading.face);
        if (contrast > reading.contrast) {
            reading.contrast = contrast;
            reading.text = it.key();
        }
    }
    return reading;
}

// A widget's rectangle in the coordinates of one of its ancestors, shrunk by a margin (to leave
// out a frame line drawn around it).
QRect AreaIn(const QWidget *widget, const QWidget *ancestor, int margin)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size())
        .adjusted(margin, margin, -margin, -margin);
}

// The view of a calendar's day grid, and the cell (in its viewport) of a row and a weekday.
QTableView *DayGrid(QCalendarWidget *calendar)
{
    return calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
}

QRect DayCell(QCalendarWidget *calendar, int row, Qt::DayOfWeek day)
{
    QTableView *view = DayGrid(calendar);
    const QString name = calendar->locale().dayName(day, QLocale::ShortFormat);
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        if (view->isColumnHidden(column))
            continue;
        const QModelIndex header = view->model()->index(0, column);
        if (header.data().toString() == name)
            return view->visualRect(view->model()->index(row, column));
    }
    return QRect();
}

enum Panel {
    FilterBox,
    CameraChip,
    WindowRow,
    WindowRowDetail,
    MonitorScreen,
    MonitorTitle,
    CalendarWeekday,
    CalendarWeekend,
    CalendarWeekendDay,
    DayBarScale,
    TourRow,
    AlarmLinkDelete,
    AlarmListNew,
    AlarmListNewAlternate,
    WallHandle,
    MonitorHandle,
};

// A device of the store, for the pages that name one (each on a port of its own: the store
// takes no second device at one address and port).
long AddDevice(const char *name)
{
    static int port = 31000;
    CDataCenter *store = CDataCenter::GetInstance();
    ORG_INFO root;
    if (store->GetFirstGroup(&root) != 0) {
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        store->AddGroup(&root);
    }
    DEVICE_INFO device;
    qstrncpy(device.DevName, name, sizeof device.DevName);
    qstrncpy(device.Adress, "127.0.0.1", sizeof device.Adress);
    device.Port = ++port;
    device.TotalChannel = 4;
    device.OrgID = store->GetFirstGroup(&root) == 0 ? root.ID : 0;
    return store->AddDevice(&device);
}

// The area around a handle, in its frame: the handle and a strip of what lies around it inside
// the frame (the strip is larger than the handle, so the area's face is the frame's).
QRect AroundHandle(const SizeHandleRect *handle)
{
    const QWidget *frame = handle->parentWidget();
    return handle->geometry().adjusted(-8, -8, 8, 8) & frame->rect();
}

} // namespace

class TestSkinContrast : public QObject
{
    Q_OBJECT

private:
    PageTree m_tree;
    std::unique_ptr<ShippedStyleSheet> m_skin;
    std::unique_ptr<CAlarmLinkEntry> m_entry;

    // Builds the panel in a shown window and reads the area of its text.
    Reading Measure(Panel panel, QWidget &window)
    {
        auto *layout = new QHBoxLayout(&window);
        const auto shown = [&window] {
            window.show();
            return QTest::qWaitForWindowExposed(&window);
        };
        switch (panel) {
        case FilterBox: {
            auto *view = new CMyFilterTreeView(&window);
            auto *model = new QStandardItemModel(view);
            model->appendRow(new QStandardItem(QStringLiteral("Gate Camera")));
            view->setModel(model);
            layout->addWidget(view);
            window.resize(240, 200);
            if (!shown())
                return {};
            auto *line = view->findChild<QLineEdit *>();
            QTest::keyClicks(line, QStringLiteral("Gate"));
            return Read(window.grab().toImage(), AreaIn(line, &window, 3));
        }
        case CameraChip: {
            auto *chip = new CCameraItem(nullptr, nullptr);
            chip->setParent(&window);
            chip->SetText(QStringLiteral("Lobby NVR_3"));
            layout->addWidget(chip);
            if (!shown())
                return {};
            return Read(chip->grab().toImage(), AreaIn(chip->Form()->name, chip, 0));
        }
        case WindowRow:
        case WindowRowDetail: {
            auto *row = new CMyTableItem(&window);
            row->CreateCells(2);
            row->SetTexts({QStringLiteral("Window 1"), QStringLiteral("Lobby NVR")});
            row->SetContentVisible(panel == WindowRowDetail);
            layout->addWidget(row);
            window.resize(400, 120);
            if (!shown())
                return {};
            const QWidget *text = panel == WindowRow
                                      ? static_cast<QWidget *>(row->findChild<CMyHeaderLabel *>())
                                      : row->findChildren<QLabel *>().first();
            return Read(row->grab().toImage(), AreaIn(text, row, 1));
        }
        case MonitorScreen:
        case MonitorTitle: {
            auto *wall = new CTVWall(&window);
            layout->addWidget(wall);
            window.resize(500, 400);
            CGridPanelItem *monitor = wall->Panel()->CreateItemAt(QRect(20, 20, 240, 180));
            if (!monitor || !shown())
                return {};
            const QWidget *text = panel == MonitorScreen
                                      ? static_cast<QWidget *>(monitor->ScreenLabel(0))
                                      : monitor->findChild<QFrame *>(QStringLiteral("titlebar"))
                                            ->findChild<CMyLabel *>();
            return Read(monitor->grab().toImage(), AreaIn(text, monitor, 2));
        }
        case CalendarWeekday:
        case CalendarWeekend:
        case CalendarWeekendDay: {
            auto *page = new CLocalRecordSearchWidget(&window);
            layout->addWidget(page);
            if (!shown())
                return {};
            auto *calendar = page->findChild<QCalendarWidget *>(QStringLiteral("m_calendar"));
            const QRect cell = DayCell(calendar, panel == CalendarWeekendDay ? 3 : 0,
                                       panel == CalendarWeekday ? Qt::Monday : Qt::Sunday);
            if (cell.isEmpty())
                return {};
            return Read(DayGrid(calendar)->viewport()->grab().toImage(),
                        cell.adjusted(2, 2, -2, -2));
        }
        case DayBarScale: {
            auto *grid = new CLumsel(&window, WND_TYPE_PLAYBACK, 4);
            layout->addWidget(grid);
            window.resize(900, 600);
            if (!shown())
                return {};
            QWidget *bar = grid->TimeBar();
            // The hour labels below the strip, right of the slider (at 00:00).
            const int top = 3 + 14 + 4;
            return Read(bar->grab().toImage(),
                        QRect(20, top, bar->width() - 40, bar->height() - top));
        }
        case TourRow: {
            auto *row = new CTourPlanListItem(&window);
            row->SetText(QStringLiteral("Entrance and lobby"));
            layout->addWidget(row);
            window.resize(257, 60);
            if (!shown())
                return {};
            return Read(row->grab().toImage(),
                        QRect(4, 2, row->ExecuteButton()->x() - 8, row->height() - 4));
        }
        case AlarmLinkDelete: {
            QPushButton *remove = DeleteButton(window);
            if (!remove)
                return {};
            return Read(remove->grab().toImage(), remove->rect().adjusted(2, 2, -2, -2));
        }
        case AlarmListNew:
        case AlarmListNewAlternate: {
            // A dialog of its own, destroyed with the window.
            auto *list = new CAlarmNoticeWidget(&window);
            list->show();
            if (!QTest::qWaitForWindowExposed(list))
                return {};
            const long device = AddDevice("Gate Camera");
            for (int i = 0; i < 2; ++i) {
                NOTICE_INFO *notice = CGlobalContext::GetInstance()->AllocNotice();
                notice->alarmType = 1; // motion: the filter shown first
                notice->alarmFlag = 1;
                notice->handled = 0;
                notice->device = int32_t(device);
                notice->time = 1700000000 + i;
                list->slot_InsertOneAlarmToTalbe(notice->id);
            }
            auto *table = list->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
            if (!table || table->rowCount() != 2)
                return {};
            const int row = panel == AlarmListNew ? 0 : 1;
            const QRect cell = table->visualItemRect(table->item(row, 1));
            return Read(table->viewport()->grab().toImage(), cell.adjusted(1, 1, -1, -1));
        }
        case WallHandle:
        case MonitorHandle: {
            auto *wall = new CTVWall(&window);
            layout->addWidget(wall);
            window.resize(500, 400);
            wall->Frame()->resize(400, 300);
            CGridPanelItem *monitor = wall->Panel()->CreateItemAt(QRect(20, 20, 240, 180));
            if (!monitor || !shown())
                return {};
            if (panel == WallHandle) {
                const SizeHandleRect *handle = wall->Frame()->Handle(4);
                return Read(wall->Frame()->grab().toImage(), AroundHandle(handle));
            }
            // A monitor shows its handles once the operator picks it.
            QTest::mousePress(monitor, Qt::LeftButton, {}, QPoint(60, 60));
            QTest::mouseRelease(monitor, Qt::LeftButton, {}, QPoint(60, 60));
            const SizeHandleRect *handle = monitor->Handle(4);
            if (!handle->isVisible())
                return {};
            return Read(monitor->grab().toImage(), AroundHandle(handle));
        }
        }
        return {};
    }

    // The alarm-linkage editor showing a source whose motion alarm links one channel: its row's
    // Delete button, or null.
    QPushButton *DeleteButton(QWidget &window)
    {
        auto *layout = window.layout() ? window.layout() : new QHBoxLayout(&window);
        const long device = AddDevice("Gate Camera");
        m_entry.reset(new CAlarmLinkEntry(uint32_t(device), 0, 0));
        ALARM_LINK_ACTION action;
        action.DevID = uint32_t(device);
        action.stayTime = 20;
        m_entry->AddPolicy(ALARM_LINK_MOTION)->AddAction(action);
        auto *source = new CMyListItem(&window);
        source->hide();
        source->SetData(Qt::UserRole, QVariant(qulonglong(quintptr(m_entry.get()))));
        auto *page = new CAlarmLinkagePage(&window);
        layout->addWidget(page);
        window.resize(1000, 560);
        page->slot_ShowCurrentAlarmLinkInfo(1, source);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        auto *table = page->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
        if (!table || table->rowCount() != 1)
            return nullptr;
        return qobject_cast<QPushButton *>(table->cellWidget(0, table->columnCount() - 1));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.setUpTree());
        QVERIFY(m_tree.logIn(QStringLiteral("admin")));
        m_skin.reset(new ShippedStyleSheet);
        QVERIFY(m_skin->Loaded());
    }
    void cleanupTestCase()
    {
        m_skin.reset();
        m_entry.reset();
        m_tree.tearDownTree();
    }

    void textReadsOnADarkFace_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("device-tree filter box") << int(FilterBox);
        QTest::newRow("storage plan's camera chip") << int(CameraChip);
        QTest::newRow("tour plan's window row") << int(WindowRow);
        QTest::newRow("tour plan's window row, opened") << int(WindowRowDetail);
        QTest::newRow("TV wall monitor's screen") << int(MonitorScreen);
        QTest::newRow("TV wall monitor's title") << int(MonitorTitle);
        QTest::newRow("calendar header, weekday") << int(CalendarWeekday);
        QTest::newRow("calendar header, weekend") << int(CalendarWeekend);
        QTest::newRow("calendar, a Sunday") << int(CalendarWeekendDay);
        QTest::newRow("day bar's hour scale") << int(DayBarScale);
        QTest::newRow("live view's tour row") << int(TourRow);
        QTest::newRow("alarm-linkage row's Delete button") << int(AlarmLinkDelete);
        QTest::newRow("alarm list, a new notice's row") << int(AlarmListNew);
        QTest::newRow("alarm list, a new notice's row, alternate colour")
            << int(AlarmListNewAlternate);
        QTest::newRow("TV wall's resize handle on the canvas") << int(WallHandle);
        QTest::newRow("TV wall monitor's resize handle") << int(MonitorHandle);
    }
    void textReadsOnADarkFace()
    {
        QFETCH(int, panel);
        QWidget window;
        const Reading reading = Measure(Panel(panel), window);
        qInfo().noquote() << reading.Describe();
        QVERIFY2(Luminance(reading.face) < 0.1, qPrintable(reading.Describe()));
        QVERIFY2(reading.contrast >= 4.5, qPrintable(reading.Describe()));
    }

    // The Delete button of an alarm-linkage row looks like a button that works: the mouse on it
    // changes its face, and a press changes it again.
    void deleteButtonAnswersTheMouse()
    {
        QWidget window;
        QPushButton *remove = DeleteButton(window);
        QVERIFY(remove);
        const QRect inside = remove->rect().adjusted(2, 2, -2, -2);
        QTest::mouseMove(remove->window(), QPoint(1, 1));
        QTRY_VERIFY(!remove->underMouse());
        const Reading normal = Read(remove->grab().toImage(), inside);
        QTest::mouseMove(remove, remove->rect().center());
        QTRY_VERIFY(remove->underMouse());
        const Reading hovered = Read(remove->grab().toImage(), inside);
        remove->setDown(true);
        const Reading pressed = Read(remove->grab().toImage(), inside);
        remove->setDown(false);
        const QString seen = QStringLiteral("normal %1 / hover %2 / pressed %3")
                                 .arg(normal.Describe(), hovered.Describe(), pressed.Describe());
        qInfo().noquote() << seen;
        QVERIFY2(normal.face != hovered.face, qPrintable(seen));
        QVERIFY2(pressed.face != hovered.face && pressed.face != normal.face, qPrintable(seen));
        QVERIFY2(hovered.contrast >= 4.5 && pressed.contrast >= 4.5, qPrintable(seen));
    }

    // The eight handles of the wall's frame and of a picked monitor lie whole inside their frame
    // (none is cut at its edge), and each handle shows on what lies under it.
    void resizeHandlesLieWholeInsideTheirFrame()
    {
        CTVWall wall;
        wall.resize(500, 400);
        wall.Frame()->resize(400, 300);
        CGridPanelItem *monitor = wall.Panel()->CreateItemAt(QRect(20, 20, 240, 180));
        QVERIFY(monitor);
        wall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wall));
        QTest::mousePress(monitor, Qt::LeftButton, {}, QPoint(60, 60));
        QTest::mouseRelease(monitor, Qt::LeftButton, {}, QPoint(60, 60));
        for (FormResizer *frame : {wall.Frame(), static_cast<FormResizer *>(monitor)}) {
            for (int position = 0; position < 8; ++position) {
                SizeHandleRect *handle = frame->Handle(position);
                const QString where = QStringLiteral("%1 handle %2 at %3,%4 in %5 x %6")
                                          .arg(frame == wall.Frame() ? "wall" : "monitor")
                                          .arg(position)
                                          .arg(handle->x())
                                          .arg(handle->y())
                                          .arg(frame->width())
                                          .arg(frame->height());
                QVERIFY2(handle->isVisible(), qPrintable(where));
                QVERIFY2(frame->rect().contains(handle->geometry()), qPrintable(where));
            }
        }
    }

    // A disabled window row (the tour plan's editor without a task) keeps its dark face and
    // writes its text dimmer than an enabled row does, yet still visible.
    void disabledWindowRowLooksDisabled()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        CMyTableItem *rows[2];
        for (CMyTableItem *&row : rows) {
            row = new CMyTableItem(&window);
            row->CreateCells(1);
            row->SetTexts({QStringLiteral("Window 1")});
            layout->addWidget(row);
        }
        rows[1]->setEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Reading reading[2];
        for (int i = 0; i < 2; ++i)
            reading[i] = Read(rows[i]->grab().toImage(),
                              AreaIn(rows[i]->findChild<CMyHeaderLabel *>(), rows[i], 1));
        const QString both =
            reading[0].Describe() + QStringLiteral(" / disabled ") + reading[1].Describe();
        QVERIFY2(Luminance(reading[1].face) < 0.1, qPrintable(both));
        QVERIFY2(reading[1].contrast < reading[0].contrast - 2, qPrintable(both));
        QVERIFY2(reading[1].contrast >= 2, qPrintable(both));
    }

    // The TV wall's canvas is dark; its grid shows dimly, the selection drawn with the mouse
    // clearly (at least 3:1).
    void tvWallCanvasIsDarkWithItsLinesVisible()
    {
        CTVWall wall;
        wall.resize(500, 400);
        wall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wall));
        CGridPanel *panel = wall.Panel();
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(50, 50)); // the cell at 40, 40
        const QImage canvas = panel->grab().toImage();
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(50, 50)); // too small: no monitor
        const QRgb face = canvas.pixel(10, 10);
        // The most standing-out pixel of a line: the grid's column at x = 100, the selection's
        // top edge at y = 40.
        const auto line = [&](QPoint from, QPoint step) {
            double best = 1;
            for (QPoint p = from; canvas.rect().contains(p) && (p - from).manhattanLength() < 18;
                 p += step)
                best = qMax(best, Contrast(canvas.pixel(p), face));
            return best;
        };
        const double grid = line(QPoint(100, 1), QPoint(0, 1));
        const double band = line(QPoint(41, 40), QPoint(1, 0));
        const QString seen = QStringLiteral("face %1, grid %2, selection %3")
                                 .arg(QColor(face).name())
                                 .arg(grid, 0, 'f', 2)
                                 .arg(band, 0, 'f', 2);
        qInfo().noquote() << seen;
        QVERIFY2(Luminance(face) < 0.1, qPrintable(seen));
        QVERIFY2(grid > 1.2, qPrintable(seen));
        QVERIFY2(band >= 3, qPrintable(seen));
    }

    // The day bar: the seconds without a record are a dark track, and each record type stands
    // out from it (at least 3:1) in a colour of its own.
    void dayBarShowsEveryRecordTypeOnADarkTrack()
    {
        CLumsel grid(nullptr, WND_TYPE_PLAYBACK, 4);
        grid.resize(8 + 864 + 8, 600); // 100 seconds a pixel of the strip
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        short hour = 20, minute = 0, second = 0; // the slider's time label out of the way
        grid.SetTimerSliderPose(hour, minute, second);
        // The day's colours of the record types normal, alarm, motion and manual.
        const QRgb types[] = {qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 0, 255)};
        auto day = std::make_shared<LumselDayBar>(kLumselDaySeconds, qRgb(128, 128, 128));
        for (int t = 0; t < 4; ++t)
            for (int s = (2 + 3 * t) * 3600; s < (4 + 3 * t) * 3600; ++s)
                (*day)[size_t(s)] = types[t];
        grid.SetTimerPeriod(day);
        const QImage bar = grid.TimeBar()->grab().toImage();
        const auto at = [&bar](int seconds) { return bar.pixel(8 + seconds / 100, 3 + 7); };
        const QRgb track = at(0);
        QVERIFY2(Luminance(track) < 0.1, qPrintable(QColor(track).name()));
        QSet<QRgb> shown;
        for (int t = 0; t < 4; ++t) {
            const QRgb span = at((3 + 3 * t) * 3600);
            QVERIFY2(Contrast(span, track) >= 3,
                     qPrintable(QStringLiteral("type %1: %2 on %3")
                                    .arg(t)
                                    .arg(QColor(span).name(), QColor(track).name())));
            shown.insert(span);
        }
        QCOMPARE(shown.size(), 4);
    }
};

QTEST_MAIN(TestSkinContrast)
#include "tst_gui_skin_contrast.moc"
