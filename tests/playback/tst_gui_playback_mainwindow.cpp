// The playback window in the program's main window: the main window shows it over itself through
// its page links, and the playback window's full-screen button takes the main window along
// (neither can name the other's class).
#include "MainWindowFixture.h"

#include "mainwindow/PageRegistry.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"

#include <QTest>
#include <QToolButton>

class TestPlaybackInMainWindow : public QObject
{
    Q_OBJECT
    MainWindowFixture f;

private slots:
    void initTestCase() { RegisterPlaybackPages(); }
    void cleanup() { f.tearDown(); }

    void fullScreenTakesTheMainWindowAlong()
    {
        QVERIFY(f.setUp());
        f.window->setGeometry(40, 30, 1100, 800);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.window->PageButton(1), Qt::LeftButton);
        auto *playback = qobject_cast<CPlayBackDlg *>(f.window->Page(PAGE_PLAYBACK));
        QVERIFY(playback);
        QTRY_VERIFY(playback->isVisible());
        QTRY_COMPARE(playback->geometry(), f.window->geometry());
        QVERIFY(!playback->IsFullScreenMode());

        auto *full = playback->findChild<QToolButton *>(QStringLiteral("tabpage_fullScreen"));
        QWidget *mainTop = f.window->findChild<QWidget *>(QStringLiteral("topWiget"));
        QVERIFY(full && mainTop);
        QVERIFY(!f.window->IsFullScreen());
        QTest::mouseClick(full, Qt::LeftButton);
        QVERIFY(playback->IsFullScreenMode());
        QVERIFY(f.window->IsFullScreen());
        QVERIFY(mainTop->isHidden());

        QTest::mouseClick(full, Qt::LeftButton);
        QVERIFY(!playback->IsFullScreenMode());
        QVERIFY(!f.window->IsFullScreen());
        QVERIFY(!mainTop->isHidden());
    }
};

QTEST_MAIN(TestPlaybackInMainWindow)
#include "tst_gui_playback_mainwindow.moc"
