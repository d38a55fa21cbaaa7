// The alarm and information window over a long run: motion alarms (the filter the window starts
// with) go one by one through the real window, as the main window hands them over, first with
// the window hidden (as it is until the operator clicks the ticker), then with a new window
// shown. For each it prints the time per insert once 100, 1,000, 5,000 and 20,000 alarms have
// come, with the rows the table and the list hold once a purge that the insert started has
// ended, and the process's memory; it fails when the memory at the last figure is more than 1.5
// times the first. The time per insert is read, not bounded: with the window hidden an insert,
// its log write included, takes a tenth of a millisecond or two, and that moves with the
// machine's load by more than 1.5 times within one run.
//
//   alarmlist_bench [--alarms 20000] [--mode both|hidden|shown] [--span 100]
//
// One insert is the window's slot, the events it leaves (the purge's end among them) and, with
// the window shown, a paint of the table. Each figure covers the span of inserts just before it.
// The log database lies in /dev/shm (unless TMPDIR says otherwise), so that the disk's flushes
// do not hide the window's own cost; the log writes themselves are part of every insert.
#include "BuiltLanguage.h"
#include "PageTree.h"

#include "alarm/AlarmNoticeWidget.h"
#include "app/GlobalContext.h"
#include "store/DataCenter.h"
#include "store/ProcessInfoDb.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options
{
    int alarms = 20000;
    int span = 100;
    std::string mode = "both";
};

struct Figure
{
    int alarms = 0;
    int rows = 0;
    int listed = 0;
    double medianMs = 0;
    double meanMs = 0;
    double maxMs = 0;
    double rssMb = 0;
};

double RssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

class PaintCounter : public QObject
{
public:
    long paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

long AddDevice()
{
    DEVICE_INFO d;
    qstrncpy(d.DevName, "Gate", sizeof d.DevName);
    qstrncpy(d.Adress, "127.0.0.1", sizeof d.Adress);
    qstrncpy(d.UserName, "admin", sizeof d.UserName);
    d.Port = 30001;
    d.TotalChannel = 4;
    d.AlarmChannel = 2;
    CDataCenter *store = CDataCenter::GetInstance();
    ORG_INFO root;
    if (store->GetFirstGroup(&root) != 0) {
        qstrncpy(root.OrgName, "root", sizeof root.OrgName);
        root.OrgID = 0;
        store->AddGroup(&root);
    }
    d.OrgID = store->GetFirstGroup(&root) == 0 ? root.ID : 0;
    return store->AddDevice(&d);
}

// Runs one window through the alarms; false (with the reason on stderr) when it did not measure
// what it says.
bool Run(const Options &o, bool shown, long device, std::vector<Figure> *figures)
{
    std::vector<int> marks;
    for (int mark : {100, 1000, 5000, 20000})
        if (mark < o.alarms)
            marks.push_back(mark);
    marks.push_back(o.alarms);

    auto window = std::make_unique<CAlarmNoticeWidget>();
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("m_tableAlarm"));
    if (!table) {
        fprintf(stderr, "no alarm table\n");
        return false;
    }
    PaintCounter paints;
    table->viewport()->installEventFilter(&paints);
    if (shown) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            fprintf(stderr, "the window was not shown\n");
            return false;
        }
    }
    QApplication::processEvents();

    CGlobalContext *context = CGlobalContext::GetInstance();
    const int64_t t0 = QDateTime::currentSecsSinceEpoch();
    std::vector<double> times;
    times.reserve(size_t(o.alarms));
    size_t next = 0;
    int lastId = 0;
    QElapsedTimer clock;
    for (int i = 1; i <= o.alarms; ++i) {
        // As the main window makes a notice of a device's motion alarm.
        NOTICE_INFO *notice = context->AllocNotice();
        notice->alarmType = 1;
        notice->alarmFlag = 1;
        notice->handled = 0;
        notice->device = int32_t(device);
        notice->channel = uint8_t(i % 4);
        notice->time = t0 + i;
        lastId = notice->id;
        clock.start();
        window->slot_InsertOneAlarmToTalbe(notice->id);
        QApplication::processEvents();
        if (shown)
            table->viewport()->repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (next < marks.size() && i == marks[next]) {
            const int from = std::max(0, i - o.span);
            std::vector<double> span(times.begin() + from, times.begin() + i);
            Figure f;
            f.alarms = i;
            f.meanMs = 0;
            for (double t : span)
                f.meanMs += t;
            f.meanMs /= double(span.size());
            f.maxMs = *std::max_element(span.begin(), span.end());
            std::nth_element(span.begin(), span.begin() + long(span.size() / 2), span.end());
            f.medianMs = span[span.size() / 2];
            f.rssMb = RssMb();
            // What the table holds once a purge that this insert started has ended (not timed).
            window->WaitForPurge();
            QApplication::processEvents();
            f.rows = table->rowCount();
            f.listed = window->AlarmListCount();
            figures->push_back(f);
            ++next;
        }
    }
    window->WaitForPurge();
    QApplication::processEvents();

    // The work was done: the newest alarm tops the table with its description.
    QTableWidgetItem *top = table->item(0, 0);
    QTableWidgetItem *text = table->item(0, 1);
    if (!top || top->data(CAlarmNoticeWidget::kIdRole).toLongLong() != lastId || !text ||
        !text->text().contains(QLatin1String("Gate"))) {
        fprintf(stderr, "the newest alarm is not the table's top row\n");
        return false;
    }
    if (shown && (!window->isVisible() || paints.paints < o.alarms)) {
        fprintf(stderr, "the table was painted %ld times for %d alarms\n", paints.paints, o.alarms);
        return false;
    }
    if (!shown && paints.paints != 0) {
        fprintf(stderr, "the hidden table was painted\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does (see its main).
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    if (!std::getenv("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--alarms")
            o.alarms = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--mode")
            o.mode = argv[i + 1];
        else if (a == "--span")
            o.span = std::max(1, std::atoi(argv[i + 1]));
        else {
            fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (o.mode != "both" && o.mode != "hidden" && o.mode != "shown") {
        fprintf(stderr, "--mode is both, hidden or shown\n");
        return 2;
    }
    QApplication app(argc, argv);
    PageTree ground;
    if (!ground.setUpTree() ||
        !CDataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"))) {
        fprintf(stderr, "no program tree (CORVANE_DIST_DIR)\n");
        return 1;
    }
    CDataCenter::GetInstance()->LoadAll();
    if (!CDataCenter::GetInstance()->GetProcessInfoDB()->IsOpen()) {
        fprintf(stderr, "the log database did not open\n");
        return 1;
    }
    const long device = AddDevice();
    if (device <= 0) {
        fprintf(stderr, "the device was not added\n");
        return 1;
    }
    printf("alarm window: %d motion alarms, figures over the %d inserts before each; log database "
           "in %s\n",
           o.alarms, o.span, qPrintable(ground.tree->root()));
    printf("%-7s %7s %6s %7s  %-30s %7s\n", "window", "alarms", "rows", "listed",
           "ms per insert: median/mean/max", "RSS MB");
    bool ok = true;
    for (bool shown : {false, true}) {
        if (o.mode != "both" && (o.mode == "shown") != shown)
            continue;
        std::vector<Figure> figures;
        if (!Run(o, shown, device, &figures)) {
            ok = false;
            continue;
        }
        const char *name = shown ? "shown" : "hidden";
        for (const Figure &f : figures)
            printf("%-7s %7d %6d %7d  %8.3f / %7.3f / %7.2f   %7.1f\n", name, f.alarms, f.rows,
                   f.listed, f.medianMs, f.meanMs, f.maxMs, f.rssMb);
        const Figure &first = figures.front();
        const Figure &last = figures.back();
        const double timeRatio = last.medianMs / std::max(first.medianMs, 1e-6);
        const double rssRatio = last.rssMb / std::max(first.rssMb, 1e-6);
        const bool pass = rssRatio <= 1.5;
        printf("%s: at %d alarms the median insert takes %.2fx what it took at %d; the memory is "
               "%.2fx (bound 1.5x): %s\n",
               name, last.alarms, timeRatio, first.alarms, rssRatio, pass ? "PASS" : "FAIL");
        ok = ok && pass;
        fflush(stdout);
    }
    ground.tearDownTree();
    return ok ? 0 : 1;
}
