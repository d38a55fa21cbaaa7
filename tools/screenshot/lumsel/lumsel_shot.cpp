// Shows the live video-window grid (800 x 600, split 3 x 3) with the CPU widget beside it: a
// title in every window, window 4 active with its tool buttons and the live picture of a
// simulated device (through the adapter, the play library, a decode channel and the window
// player), window 0's message line asking for the decode password. Saves the PNG given as the
// first argument, and beside it ("-screen.png") what the display shows. Needs CORVANE_DIST_DIR (the built tree) and a display.
#include "LiveRig.h"
#include "Lumsel.h"
#include "Tamsin.h"
#include "TempProgramTree.h"

#include "app/InitLanguage.h"
#include "media/DecodeChannelMgr.h"
#include "media/NewPlayer.h"
#include "devsim.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

bool WaitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// True when the window shows something other than its empty background.
bool ShowsPicture(QWidget *window)
{
    const QImage shot = window->grab().toImage();
    int bright = 0;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            if (qGray(shot.pixel(x, y)) > 60)
                ++bright;
    return bright > 20;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: lumsel_shot out.png\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    TempProgramTree tree(TempProgramTree::CopyDist);
    tree.writeFile(QStringLiteral("User/Config.ini"), "[Basic]\nLanguage=English\n");
    CInitLanguage::GetInstance()->ScanLanguages(tree.binDir());
    CInitLanguage::GetInstance()->SetLanguage(tree.path(QStringLiteral("User/Config.ini")));
    CLumsel::SetLanguageFile(CInitLanguage::GetInstance()->GetCurrentLanguageFile());

    QString why;
    if (!InstallProgramSdk(tree, &why)) {
        fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels);
    NewPlayer::GetInstance();
    devsim::Simulator sim;
    if (!sim.Start())
        return 1;
    devsim::DeviceSpec spec;
    spec.subWidth = 352;
    spec.subHeight = 288;
    const int simDevice = sim.AddDevice(spec);

    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    host.setStyleSheet(QStringLiteral("QWidget#host{background:#15181c;}"));
    auto *row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    CLumsel grid(&host, WND_TYPE_LIVE, 64);
    grid.setFixedSize(800, 600);
    grid.SetShowWndNo(9);
    row->addWidget(&grid);
    auto *side = new QVBoxLayout;
    side->addStretch(1);
    CTamsin cpu(&host, Qt::WindowFlags());
    cpu.setFixedSize(180, 25);
    side->addWidget(&cpu);
    row->addLayout(side);
    host.resize(800 + 8 + 180, 600);

    const char *names[] = {"Gate",   "Lobby",  "Yard",   "Car park", "Yard",
                           "Stairs", "Office", "Garage", "Roof"};
    for (int i = 0; i < 9; ++i)
        grid.SetTitle(
            i, QStringLiteral("%1 - Camera %2").arg(QString::fromLatin1(names[i])).arg(i + 1));
    grid.SetMessage(0, CInitLanguage::GetInstance()->Translate(
                           QStringLiteral("Tip.Please input right decode password!")));
    // Windows are bound by their native handles, as the live view does.
    for (int i = 0; i < 64; ++i)
        static_cast<QWidget *>(grid.GetHWND(i))->winId();
    host.show();

    LiveRig rig;
    if (!rig.Start(sim.Port(simDevice), false, &why)) {
        fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QWidget *window = static_cast<QWidget *>(grid.GetHWND(4));
    const int opened = rig.Open(2, window, 1, 2);
    if (opened != 0) {
        fprintf(stderr, "open failed: %d\n", opened);
        return 1;
    }
    grid.SetActiveWnd(4);
    grid.SetToolBtnEnable(true, true);
    grid.SetWndBtnState(4, BTN_SOUND, 1);
    grid.SetVoiceValue(4, 6);
    if (!WaitUntil([&] { return ShowsPicture(window); }, 20000)) {
        fprintf(stderr, "no picture in window 4\n");
        return 1;
    }
    WaitUntil([&] { return cpu.Usage() >= 0; }, 3000);
    QThread::msleep(300);
    QCoreApplication::processEvents();
    const bool saved = host.grab().save(out);
    // What the display itself shows (the windows' own surfaces, not a re-rendering of them).
    QString screenOut = out;
    screenOut.replace(QStringLiteral(".png"), QStringLiteral("-screen.png"));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, host.geometry().x(), host.geometry().y(), host.width(), host.height())
        .save(screenOut);
    rig.Close(2, window, 1);
    rig.Stop();
    NewPlayer::ReleaseInstance();
    CDecodeChannelMgr::ReleaseInstance();
    printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
    return saved ? 0 : 1;
}
