// The playback window in the program's main window: the main window shows it over itself through
// its page links, and the playback window's full-screen button takes the main window along
// (neither can name the other's class); its two search pages put their fields at one place.
#include "MainWindowFixture.h"
#include "ShippedStyleSheet.h"

#include "mainwindow/PageRegistry.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/LocalRecordSearchWidget.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "widgets/MyToolBox.h"
#include "widgets/ToolBoxItem.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTest>
#include <QTimeEdit>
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

    // The size the user chose stays when the user leaves the playback window, through a page
    // button or its close button: maximised there, the main window is maximised too, and its
    // restore button brings back the size before; restored there, the main window is restored
    // as well.
    void windowsKeepTheirPlace_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("to the live view") << "tabpage_Monitor";
        QTest::newRow("closed") << "closeBtn";
    }
    void windowsKeepTheirPlace()
    {
        QFETCH(QString, leave);
        QVERIFY(f.setUp());
        const QRect normal(40, 30, 1010, 700);
        f.window->setGeometry(normal);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTRY_COMPARE(f.window->geometry(), normal);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(area.width() > normal.width() && area.height() > normal.height());
        auto *mainMaximise = f.window->findChild<QAbstractButton *>(QStringLiteral("maxBtn"));
        QVERIFY(mainMaximise);

        QTest::mouseClick(f.window->PageButton(1), Qt::LeftButton);
        auto *playback = qobject_cast<CPlayBackDlg *>(f.window->Page(PAGE_PLAYBACK));
        QVERIFY(playback);
        QTRY_VERIFY(playback->isVisible());
        QTRY_COMPARE(playback->geometry(), normal);
        auto *maximise = playback->findChild<QAbstractButton *>(QStringLiteral("maxBtn"));
        auto *away = playback->findChild<QAbstractButton *>(leave);
        QVERIFY(maximise && away);
        QTest::mouseClick(maximise, Qt::LeftButton);
        QTRY_COMPARE(playback->geometry(), area);

        QTest::mouseClick(away, Qt::LeftButton);
        QTRY_VERIFY(!playback->isVisible());
        QTRY_COMPARE(f.window->geometry(), area);
        QVERIFY(mainMaximise->isChecked());
        QTest::mouseClick(mainMaximise, Qt::LeftButton);
        QTRY_COMPARE(f.window->geometry(), normal);

        // The other way round: maximised in the main window, restored in the playback window.
        QTest::mouseClick(mainMaximise, Qt::LeftButton);
        QTRY_COMPARE(f.window->geometry(), area);
        QTest::mouseClick(f.window->PageButton(1), Qt::LeftButton);
        QTRY_VERIFY(playback->isVisible());
        QTRY_COMPARE(playback->geometry(), area);
        QVERIFY(maximise->isChecked());
        QTest::mouseClick(maximise, Qt::LeftButton);
        QTRY_COMPARE(playback->geometry(), normal);
        QTest::mouseClick(away, Qt::LeftButton);
        QTRY_VERIFY(!playback->isVisible());
        QTRY_COMPARE(f.window->geometry(), normal);
        QVERIFY(!mainMaximise->isChecked());
    }

    // Under the shipped skin, at the main window's default size and on a 1280 x 800 screen,
    // the device records' and the local records' pages show "Record type" and its list at the
    // same place, the list in line with the time fields above it: switching pages moves neither.
    void recordTypeStandsAtOnePlace_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default 1010 x 700") << QSize(1010, 700);
        QTest::newRow("maximised on 1280 x 800") << QSize(1280, 800);
    }
    void recordTypeStandsAtOnePlace()
    {
        QFETCH(QSize, size);
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QVERIFY(f.setUp());
        f.window->setGeometry(QRect(QPoint(0, 0), size));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTest::mouseClick(f.window->PageButton(1), Qt::LeftButton);
        auto *playback = qobject_cast<CPlayBackDlg *>(f.window->Page(PAGE_PLAYBACK));
        QVERIFY(playback);
        QTRY_VERIFY(playback->isVisible());
        QTRY_COMPARE(playback->size(), size);

        // Where the label, the list and the start-time field of a page lie in the window.
        const auto places = [&](QWidget *page, int header) {
            if (playback->ToolBox()->CurrentIndex() != header)
                QTest::mouseClick(playback->ToolBox()->Header(header), Qt::LeftButton);
            QCoreApplication::processEvents();
            const auto x = [&](const char *name) {
                auto *widget = page->findChild<QWidget *>(QLatin1String(name));
                return widget && widget->isVisible() ? widget->mapTo(playback, QPoint(0, 0)).x()
                                                     : -1;
            };
            return QList<int>{x("m_lbtype"), x("m_cmbsearchtype"), x("m_timeBeg")};
        };
        const QList<int> device = places(playback->DeviceSearchPage(), 0);
        const QList<int> local = places(playback->LocalSearchPage(), 1);
        QVERIFY2(!device.contains(-1) && !local.contains(-1), "a field is not shown");
        QCOMPARE(local, device);
        QCOMPARE(device.at(1), device.at(2));
        playback->hide();
    }
};

QTEST_MAIN(TestPlaybackInMainWindow)
#include "tst_gui_playback_mainwindow.moc"
