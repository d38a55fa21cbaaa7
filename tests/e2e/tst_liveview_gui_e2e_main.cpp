// The live view as a user drives it, with the program's own main window and device logic and a
// simulated recorder on loopback: the device comes online in the tree, two channels opened by
// double click show pictures in consecutive windows, the PTZ pad and a preset move the camera,
// a snapshot and a recording leave their files, the grid splits, and a window closes.
#include "E2eProgram.h"

#include "Lumsel.h"
#include "app/GlobalContext.h"
#include "device/WndInfoLocker.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/DisplayWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PTZButtons.h"
#include "mainwindow/PTZContralWidget.h"
#include "widgets/ElasticWnd.h"
#include "widgets/PushButton.h"
#include "mainwindow/RTMonitorOption.h"
#include "media/DecodeChannelMgr.h"
#include "store/DataCenter.h"
#include "store/StoreTables.h"
#include "widgets/MyFilterTreeView.h"

#include <QDir>
#include <QDirIterator>
#include <QComboBox>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

int PlayMode(int window)
{
    CWndInfoLocker lock;
    return CGlobalContext::GetInstance()->GetLiveWndInfo(window)->m_nPlayMode;
}

// Whether a live window still records (its record button shown pressed).
bool Recording(int window)
{
    CWndInfoLocker lock;
    return CGlobalContext::GetInstance()->GetLiveWndInfo(window)->m_byRecording != 0;
}

QFileInfoList RecordFiles(const QString &folder)
{
    QFileInfoList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.fileInfo();
    }
    return files;
}

}  // namespace

class TestLiveViewE2eMain : public QObject
{
    Q_OBJECT

private slots:
    void userOpensSplitsAndCloses()
    {
        E2eProgram program;
        devsim::DeviceSpec spec;
        spec.name = "Yard Recorder";
        const long id = program.Open(spec, QSize(1010, 700));
        QVERIFY(id > 0);
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        CDataCenter *store = program.Store();
        CMainWidget *window = program.Window();

        // Online: the recorder's four channels appear under it.
        CDeviceTreeWidget *tree_ = window->SidePanel()->DeviceTree();
        QTRY_VERIFY_WITH_TIMEOUT(tree_->DeviceItem(id) && tree_->DeviceItem(id)->childCount() == 4, kWaitMs);

        // Two channels by double click: each opens in the active window, the next becomes active.
        CMyFilterTreeView *view = tree_->View();
        for (int channel = 0; channel < 2; ++channel) {
            const QModelIndex index = tree_->ViewIndex(tree_->DeviceItem(id)->child(channel));
            QVERIFY(index.isValid());
            view->scrollTo(index);
            const QPoint at = view->visualRect(index).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTRY_COMPARE_WITH_TIMEOUT(PlayMode(channel), int(CPlayWndInfo::PLAY_LIVE), kWaitMs);
            QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), channel + 1);
        }
        CLumsel *grid = window->DisplayWidget()->Grid();
        auto *first = static_cast<QWidget *>(grid->GetHWND(0));
        auto *second = static_cast<QWidget *>(grid->GetHWND(1));
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(first), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShowsPicture(second), kWaitMs);

        // PTZ from the side panel acts on the device: window 0 picked with the mouse, the pad's
        // up wedge held and let go, then a preset chosen and gone to.
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
        QTRY_COMPARE(int(CGlobalContext::GetInstance()->m_nActiveLiveWnd), 0);
        window->SidePanel()->PtzElastic()->SetExpanded(true);
        PTZContralWidget *ptz = window->SidePanel()->PtzPanel();
        QTRY_VERIFY(ptz->m_pPad->isVisible());
        QWidget *up = ptz->m_pPad->m_pBtnUp;
        const QPoint upAt = up->mask().isEmpty() ? up->rect().center() : up->mask().boundingRect().center();
        QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, upAt);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Ptz(simDevice, 0).moving, 0, kWaitMs);  // vendor code 0: up
        QTest::mouseRelease(up, Qt::LeftButton, Qt::NoModifier, upAt);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Ptz(simDevice, 0).moving, -1, kWaitMs);
        QVERIFY(ptz->m_pPresetCombo->count() > 3);
        ptz->m_pPresetCombo->setCurrentIndex(3);
        QTest::mouseClick(ptz->m_pGotoPreset, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sim.Ptz(simDevice, 0).lastPreset, 4, kWaitMs);
        QCOMPARE(sim.Ptz(simDevice, 1).lastPreset, 0);  // the other channel did not move

        // A snapshot of window 0 lands in the picture folder as a file that holds a picture.
        STORAGE_SETTINGS storage;
        store->GetStorageSettings(&storage);
        qInfo() << "picture path" << storage.picturePath;
        QVERIFY(!storage.picturePath.isEmpty());
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_SNAPSHOT);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(storage.picturePath).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.bmp")}, QDir::Files).isEmpty(), kWaitMs);
        {
            const QStringList pictures = QDir(storage.picturePath).entryList(QDir::Files);
            QImage picture(QDir(storage.picturePath).filePath(pictures.first()));
            QVERIFY2(!picture.isNull(), qPrintable(pictures.first()));
        }

        // Recording all playing windows for five seconds leaves one growing file per window in the
        // manual record folder; stopping closes them.
        QVERIFY(!storage.manualRecordPath.isEmpty());
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_RECORD);
        QTRY_COMPARE_WITH_TIMEOUT(RecordFiles(storage.manualRecordPath).size(), 2, kWaitMs);
        QTest::qWait(5000);  // the length of the recording the user asked for
        window->DisplayWidget()->slot_OnWndBtnClicked(0, BTN_STOP_RECORD);
        // Each window's recording stops on its own reply: wait for both, as a user would see both
        // record buttons go back before closing a window.
        QTRY_VERIFY_WITH_TIMEOUT(store->GetChannelRecordFlag(MakeChannelKey(id, 0)) == 0 &&
                                     store->GetChannelRecordFlag(MakeChannelKey(id, 1)) == 0 && !Recording(0) &&
                                     !Recording(1),
                                 kWaitMs);
        for (const QFileInfo &file : RecordFiles(storage.manualRecordPath))
            QVERIFY2(file.size() > 10 * 1024, qPrintable(file.filePath()));

        // Split to nine and back to four.
        window->SidePanel()->ChangeWndNum(9);
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nLiveWndCount), 9);
        window->SidePanel()->ChangeWndNum(4);
        QCOMPARE(int(CGlobalContext::GetInstance()->m_nLiveWndCount), 4);

        // Closing window 1 leaves it idle and window 0 playing.
        window->DisplayWidget()->slot_OnWndBtnClicked(1, BTN_CLOSE);
        QTRY_COMPARE_WITH_TIMEOUT(PlayMode(1), int(CPlayWndInfo::PLAY_IDLE), kWaitMs);
        QCOMPARE(PlayMode(0), int(CPlayWndInfo::PLAY_LIVE));

        program.Close();
    }
};

QTEST_MAIN(TestLiveViewE2eMain)
#include "tst_liveview_gui_e2e_main.moc"
