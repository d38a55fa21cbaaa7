// Which renderer the grid's windows draw with: named in the environment, or measured, and the
// windows following the choice (an OpenGL surface only when they draw with OpenGL, since it makes
// the whole window compose through OpenGL).
#include "Lumsel.h"

#include "media/GLRender.h"
#include "media/NewPlayer.h"
#include "media/QImageRender.h"
#include "media/RenderTarget.h"
#include "media/RendererChoice.h"
#include "media/WndInfo.h"
#include "media/WindowColor.h"

#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Whether every pixel of the picture is the colour (give or take one step per channel).
bool AllOf(const QImage &picture, const QColor &color)
{
    if (picture.isNull())
        return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qAbs(qRed(row[x]) - color.red()) > 1 || qAbs(qGreen(row[x]) - color.green()) > 1 ||
                qAbs(qBlue(row[x]) - color.blue()) > 1)
                return false;
        }
    }
    return true;
}

} // namespace

class TestLumselGuiRenderer : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    bool m_openGL = false;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        m_openGL = GLRender::ProbeOpenGL() == 0;
    }

    void cleanup()
    {
        NewPlayer::ReleaseInstance();
        qunsetenv("CORVANE_RENDERER");
        SetRendererChoiceStore(RendererChoiceStore());
        ForgetChosenRenderer();
    }

    // The measurement is made once per display and OpenGL driver: a kept choice made for this
    // display is taken as it is (the program keeps it in its settings), another display, or
    // CORVANE_RENDERER=measure, measures again and keeps the new choice; another driver is found
    // by the check made once the program is up, which measures again for the next start.
    void choiceKeptPerDisplayAndDriver()
    {
        std::optional<StoredRendererChoice> kept;
        int saves = 0;
        RendererChoiceStore store;
        store.load = [&](StoredRendererChoice *choice) {
            if (kept)
                *choice = *kept;
            return kept.has_value();
        };
        store.save = [&](const StoredRendererChoice &choice) {
            kept = choice;
            ++saves;
        };
        SetRendererChoiceStore(store);
        qunsetenv("CORVANE_RENDERER"); // the test command names one
        ForgetChosenRenderer();

        // The first run measures and keeps the choice with the display and driver.
        const RendererKind measured = ChosenRenderer();
        QVERIFY(ChosenRendererMeasured());
        QCOMPARE(saves, 1);
        QCOMPARE(kept->display, DisplayIdentity());
        QCOMPARE(kept->driver, GLRender::DriverIdentity());
        QCOMPARE(kept->kind, measured);

        // The next run takes it from the store, even a choice it would not make itself.
        const RendererKind other =
            measured == RendererKind::OpenGL ? RendererKind::QImage : RendererKind::OpenGL;
        kept->kind = other;
        kept->costs.openGL = 7e-6;
        ForgetChosenRenderer();
        QCOMPARE(ChosenRenderer(), other);
        QVERIFY(!ChosenRendererMeasured());
        QCOMPARE(ChosenRendererCosts().openGL, 7e-6);
        // The same driver: the later check measures nothing.
        QVERIFY(!VerifyRendererChoice());
        QCOMPARE(saves, 1);

        // Another display, or the user's request: measured again at once and kept.
        for (const char *change : {"display", "request"}) {
            kept->kind = other;
            if (qstrcmp(change, "display") == 0)
                kept->display = QStringLiteral("xcb | HDMI-1 | Maker | Model | 1 | 3840x2160 | 24");
            else
                qputenv("CORVANE_RENDERER", "measure");
            ForgetChosenRenderer();
            QCOMPARE(ChosenRenderer(), measured);
            QVERIFY2(ChosenRendererMeasured(), change);
            QCOMPARE(kept->kind, measured);
            QCOMPARE(kept->display, DisplayIdentity());
            QCOMPARE(kept->driver, GLRender::DriverIdentity());
        }
        qunsetenv("CORVANE_RENDERER");
        QCOMPARE(saves, 3);

        // Another driver: this run keeps the kept choice, the check made later measures again
        // and keeps the new choice for the next start.
        kept->kind = other;
        kept->driver = QStringLiteral("Another vendor | Another GPU | 4.6");
        ForgetChosenRenderer();
        QCOMPARE(ChosenRenderer(), other);
        QVERIFY(!ChosenRendererMeasured());
        QVERIFY(VerifyRendererChoice());
        QCOMPARE(saves, 4);
        QCOMPARE(kept->kind, measured);
        QCOMPARE(kept->driver, GLRender::DriverIdentity());
        QCOMPARE(ChosenRenderer(), other);
        ForgetChosenRenderer();
        QCOMPARE(ChosenRenderer(), measured);
        QVERIFY(!ChosenRendererMeasured());
    }

    void namedRenderer_data()
    {
        QTest::addColumn<QByteArray>("named");
        QTest::addColumn<bool>("openGL"); // where OpenGL works
        QTest::newRow("opengl") << QByteArray("opengl") << true;
        QTest::newRow("gl, spaces and case") << QByteArray(" GL ") << true;
        QTest::newRow("qimage") << QByteArray("qimage") << false;
    }
    void namedRenderer()
    {
        QFETCH(QByteArray, named);
        QFETCH(bool, openGL);
        RendererCosts costs;
        costs.openGL = costs.qimage = 1;
        const RendererKind kind = ChooseRenderer(named, &costs);
        // OpenGL is only ever chosen where it works; a named renderer is not measured.
        QCOMPARE(kind, openGL && m_openGL ? RendererKind::OpenGL : RendererKind::QImage);
        QCOMPARE(costs.openGL, 0.0);
        QCOMPARE(costs.qimage, 0.0);
    }

    void measuredChoiceTakesTheCheaper()
    {
        RendererCosts costs;
        const RendererKind kind = ChooseRenderer(QByteArray("no such renderer"), &costs);
        if (!m_openGL) {
            QCOMPARE(kind, RendererKind::QImage);
            return;
        }
        QVERIFY2(costs.openGL > 0 && costs.qimage > 0,
                 qPrintable(QStringLiteral("%1 %2").arg(costs.openGL).arg(costs.qimage)));
        QCOMPARE(kind, costs.openGL <= costs.qimage ? RendererKind::OpenGL : RendererKind::QImage);
        // Made once: the next call keeps the first choice.
        qputenv("CORVANE_RENDERER", "");
        const RendererKind first = ChosenRenderer();
        qputenv("CORVANE_RENDERER", first == RendererKind::OpenGL ? "qimage" : "opengl");
        QCOMPARE(ChosenRenderer(), first);
    }

    void measurementRefusesBadInput_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QSize>("tile");
        QTest::newRow("picture shorter than its size") << QSize(352, 288) << 1000 << QSize(88, 72);
        QTest::newRow("empty tile") << QSize(352, 288) << 352 * 288 * 3 / 2 << QSize(0, 72);
        QTest::newRow("no picture size") << QSize(0, 0) << 16 << QSize(88, 72);
    }
    void measurementRefusesBadInput()
    {
        QFETCH(QSize, size);
        QFETCH(int, bytes);
        QFETCH(QSize, tile);
        const QByteArray picture(bytes, char(100));
        QCOMPARE(QImageRender::MeasureDrawCost(picture, size, tile, QSize(352, 288), 2), -1.0);
        QCOMPARE(GLRender::MeasureDrawCost(picture, size, tile, QSize(352, 288), 2), -1.0);
    }

    // The windows of a grid made after the choice, and the renderer their players make.
    void windowsFollowTheChoice_data()
    {
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("OpenGL") << QByteArray("opengl");
        QTest::newRow("QImage") << QByteArray("qimage");
    }
    void windowsFollowTheChoice()
    {
        QFETCH(QByteArray, named);
        const bool openGL = named == "opengl";
        if (openGL && !m_openGL)
            QSKIP("no OpenGL context on this platform");
        qputenv("CORVANE_RENDERER", named);
        ForgetChosenRenderer();
        CLumsel grid(nullptr, WND_TYPE_LIVE, 4);
        grid.resize(400, 300);
        grid.SetShowWndNo(4);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QWidget *window = static_cast<QWidget *>(grid.GetHWND(0));
        QCOMPARE(window->findChild<QOpenGLWidget *>(QStringLiteral("glSurfaceAnchor")) != nullptr,
                 openGL);

        NewPlayer *player = NewPlayer::GetInstance();
        RenderTarget *target = new RenderTarget(window);
        target->AddRef();
        player->AddWindow(target);
        QTRY_VERIFY(player->FindWindow(target));
        CWndInfo *wnd = player->FindWindow(target);
        player->PlayWindow(target);
        QTRY_VERIFY(wnd->HasRenderer());
        QCOMPARE(wnd->RendererMode(),
                 openGL ? int(CWndInfo::RenderHardware) : int(CWndInfo::RenderQImage));
        // Until its first picture the window shows its own colour: no white buffer, no black
        // view, over the whole window.
        const QColor own = VideoWindowColor(window);
        QCOMPARE(own, QColor(16, 18, 22));
        QTRY_VERIFY(AllOf(window->grab().toImage(), own));
        QCOMPARE(dynamic_cast<GLRender *>(wnd->Renderer()) != nullptr, openGL);
        QCOMPARE(dynamic_cast<QImageRender *>(wnd->Renderer()) != nullptr, !openGL);
        player->RemoveWindow(target);
        QTRY_VERIFY(!player->FindWindow(target));
        target->Release();
    }
};

QTEST_MAIN(TestLumselGuiRenderer)
#include "tst_lumsel_gui_renderer.moc"
