// A window on the screen fed a simulated device's live stream through the program's components
// (the adapter and play library loaded through SDKInfo.xml, the hub and its models, the decode
// channel, the window player) shows the device's test picture: with the OpenGL renderer when
// this machine can make an OpenGL context, and with the QImage renderer forced. Checked on the
// window's own pixels. Meant for a display (xvfb-run with QT_QPA_PLATFORM=xcb); on the offscreen
// platform the OpenGL half is skipped. With CORVANE_SHOT_DIR set, each window's grab is saved
// there as a PNG to be looked at.
#include "Caption.h"
#include "LiveRig.h"
#include "PictureLog.h"
#include "TempProgramTree.h"
#include "device/RealPlayMdl.h"
#include "app/messages/DeviceMessages.h"
#include "app/messages/LiveViewMessages.h"

#include "media/DecodeChannelMgr.h"
#include "media/VideoBufferTarget.h"
#include "media/GLRender.h"
#include "media/NewPlayer.h"
#include "media/QImageRender.h"
#include "media/RenderTarget.h"
#include "media/WndInfo.h"
#include "devsim.h"

#include <QPainter>
#include <QtTest>

#include <memory>

using namespace e2e;

namespace {

constexpr int kWaitMs = LiveRig::kWaitMs;
const QSize kSub(352, 288);
constexpr int kSubStream = 2;
// Channel 3 is tinted blue (Cb above, Cr below the middle) by the device.
constexpr int kChannel = 2;

// What the video-grid windows do for the QImage renderer: keep the buffer they are handed and
// paint it scaled to the window.
class VideoWindow : public QWidget, public CVideoBufferTarget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    void SetVideoBuffer(unsigned long address, int width, int height) override
    {
        m_buffer = reinterpret_cast<const uchar *>(address);
        m_width = width;
        m_height = height;
        ++changes;
    }

public:
    int changes = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_buffer && m_width > 0 && m_height > 0)
            p.drawImage(rect(),
                        QImage(m_buffer, m_width, m_height, m_width * 3, QImage::Format_BGR888));
    }

private:
    const uchar *m_buffer = nullptr;
    int m_width = 0, m_height = 0;
};

// Mean of blue minus red over the stripes between the caption and the moving block.
double BlueOverRed(const QImage &shot)
{
    double sum = 0;
    int n = 0;
    for (int y = 40; y < 100; ++y)
        for (int x = 100; x < 340; ++x, ++n)
            sum += qBlue(shot.pixel(x, y)) - qRed(shot.pixel(x, y));
    return n ? sum / n : 0;
}

} // namespace

class TestLiveGuiE2eRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_tree = std::make_unique<TempProgramTree>(TempProgramTree::Empty);
        QVERIFY(m_tree->isValid());
        QString why;
        QVERIFY2(InstallProgramSdk(*m_tree, &why), qPrintable(why));
        QVERIFY(CDecodeChannelMgr::GetInstance()->CreateChannels(CDecodeChannelMgr::kMaxChannels));
        NewPlayer::GetInstance();
        m_sim = std::make_unique<devsim::Simulator>();
        QVERIFY(m_sim->Start());
        devsim::DeviceSpec spec;
        spec.subWidth = kSub.width();
        spec.subHeight = kSub.height();
        m_simDevice = m_sim->AddDevice(spec);
        QVERIFY(m_simDevice >= 0);
    }
    void init()
    {
        QString why;
        QVERIFY2(m_rig.Start(m_sim->Port(m_simDevice), true, &why), qPrintable(why));
    }
    void cleanup()
    {
        m_rig.Stop();
        QVERIFY(devsim::Simulator::WaitFor([&] { return m_sim->RunningEncoders() == 0; }, kWaitMs));
    }
    void cleanupTestCase()
    {
        m_sim.reset();
        NewPlayer::ReleaseInstance();
        CDecodeChannelMgr::ReleaseInstance();
        m_tree.reset();
    }

    void windowShowsTheTestPicture_data()
    {
        QTest::addColumn<bool>("forceQImage");
        QTest::newRow("OpenGL") << false;
        QTest::newRow("QImage") << true;
    }

    void windowShowsTheTestPicture()
    {
        QFETCH(bool, forceQImage);
        if (!forceQImage && GLRender::ProbeOpenGL() != 0)
            QSKIP("no OpenGL context on this platform");
        NewPlayer *player = NewPlayer::GetInstance();
        VideoWindow window;
        window.resize(kSub);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The window player is made on this thread from a queued signal of the decode channel;
        // a queued slot behind the player's own one sees it before it first plays, which is when
        // the renderer is chosen.
        RenderTarget *target = nullptr;
        connect(
            player, &NewPlayer::sig_addWindow, &window,
            [&](const RenderTargetRef &added) {
                target = added.get();
                CWndInfo *wnd = player->FindWindow(target);
                if (wnd && forceQImage)
                    wnd->SetRendererMode(CWndInfo::RenderQImage);
            },
            Qt::QueuedConnection);

        QCOMPARE(m_rig.Open(kChannel, &window, 1, kSubStream), 0);
        const QString want = ExpectedCaption(kSub, m_simDevice, kChannel);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = window.grab().toImage(), CaptionCells(shot, m_simDevice, kChannel) == want),
            kWaitMs);
        QVERIFY2(BlueOverRed(shot) > 40, qPrintable(QString::number(BlueOverRed(shot))));
        const QString shots = qEnvironmentVariable("CORVANE_SHOT_DIR");
        if (!shots.isEmpty())
            shot.save(shots + (forceQImage ? QStringLiteral("/live-qimage.png")
                                           : QStringLiteral("/live-opengl.png")));

        QVERIFY(target);
        CWndInfo *wnd = player->FindWindow(target);
        QVERIFY(wnd);
        QCOMPARE(wnd->RendererMode(),
                 forceQImage ? int(CWndInfo::RenderQImage) : int(CWndInfo::RenderHardware));
        if (forceQImage)
            QVERIFY(dynamic_cast<QImageRender *>(wnd->Renderer()) && window.changes > 0);
        else
            QVERIFY(dynamic_cast<GLRender *>(wnd->Renderer()));
        QCOMPARE(m_rig.Close(kChannel, &window, 1), 0);
    }

private:
    std::unique_ptr<TempProgramTree> m_tree;
    std::unique_ptr<devsim::Simulator> m_sim;
    int m_simDevice = -1;
    LiveRig m_rig;
};

QTEST_MAIN(TestLiveGuiE2eRender)
#include "tst_live_gui_e2e_render.moc"
