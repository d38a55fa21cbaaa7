// Downloads as a user makes them, with the program's own main window and device logic and a
// simulated recorder on loopback: today searched on a channel, two rows of the result table
// ticked and downloaded, the queue fetches them one after the other into the download folder,
// and each file holds exactly the bytes of the device's recording, as long as the recording; and
// "Play" on a row plays its recording from its start.
#include "E2eProgram.h"
#include "PromptRecorder.h"

#include "Lumsel.h"
#include "StreamFormat.h"
#include "controllers/PlaybackHandle.h"
#include "playback/OpratingCell.h"

#include "app/GlobalContext.h"
#include "app/PlaybackRegistry.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/RTMonitorOption.h"
#include "playback/DevRecordSearchWidget.h"
#include "playback/DownloadList.h"
#include "playback/DownloadListItem.h"
#include "playback/PlayBackDlg.h"
#include "playback/PlaybackRegistration.h"
#include "playback/SearchResultFrame.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kWaitMs = E2eProgram::kWaitMs;

// The video frames of a downloaded recording (the stream format), and the times of the first
// and the last.
int CountFrames(const QByteArray &bytes, qint64 *first, qint64 *last)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    int frames = 0;
    for (size_t at = 0; at < size;) {
        const streamformat::ParsedBlock b = streamformat::ParseBlock(data + at, size - at);
        if (b.consumed == 0)
            return -1;
        if (b.status == streamformat::ParseStatus::kFrame) {
            if (frames++ == 0)
                *first = b.frame.seconds;
            *last = b.frame.seconds;
        }
        at += b.consumed;
    }
    return frames;
}

} // namespace

class TestPlaybackE2eDownload : public QObject
{
    Q_OBJECT

private slots:
    void userDownloadsTwoRecordings()
    {
        E2eProgram program;
        PromptRecorder prompts(1);

        devsim::DeviceSpec spec;
        spec.name = "Archive Recorder";
        spec.recordDays = 1;
        spec.recordFrom = QDate::currentDate().toString(Qt::ISODate).toStdString();
        spec.recordSegmentMinutes = 1; // minutes of video: quick to make and to fetch
        QVERIFY(program.Start({spec}));
        const int simDevice = 0;
        devsim::Simulator &sim = program.Sim();
        CDataCenter *store = program.Store();
        const QString folder = program.Tree().path("Downloads/today");
        store->EditSystemSettings([&folder](SYSTEM_SETTINGS &s) {
            s.storage.deviceRecordPath = folder;
            s.storage.recordFormat = 0;
        });

        RegisterPlaybackPages();
        QVERIFY(program.Show(QSize(1046, 772)));
        CMainWidget *window = program.Window();
        const long id = program.AddDevice(simDevice);
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), kWaitMs);

        auto *playbackButton = window->findChild<QToolButton *>(QStringLiteral("tabpage_PlayBack"));
        QVERIFY(playbackButton);
        QTest::mouseClick(playbackButton, Qt::LeftButton);
        QTRY_VERIFY(window->Page(PAGE_PLAYBACK) && window->Page(PAGE_PLAYBACK)->isVisible());
        auto *dlg = qobject_cast<CPlayBackDlg *>(window->Page(PAGE_PLAYBACK));
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        CDevRecordSearchWidget *search = dlg->DeviceSearchPage();

        // Channel 1, today, Search: the result table comes up with the recordings.
        QTRY_VERIFY_WITH_TIMEOUT(search->ChannelBox(id, 0), kWaitMs);
        QCheckBox *box = search->ChannelBox(id, 0);
        search->findChild<QTreeWidget *>(QStringLiteral("m_deviceTree"))
            ->scrollToItem(search->ChannelNode(id, 0));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QTRY_COMPARE(search->CheckedChannels().size(), 1);
        search->findChild<QCalendarWidget *>(QStringLiteral("m_calendar"))
            ->setSelectedDate(QDate::currentDate());
        QTest::mouseClick(search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearch")),
                          Qt::LeftButton);
        CSearchResultFrame *frame = dlg->ResultFrame();
        QTableWidget *table = frame->TableWidget();
        QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() >= 2, kWaitMs);
        if (!frame->isVisible())
            QTest::mouseClick(
                search->findChild<QAbstractButton *>(QStringLiteral("m_btnSearchResult")),
                Qt::LeftButton);
        QTRY_VERIFY(frame->isVisible());

        // Rows 1 and 2 ticked, "Download selected".
        QStringList names;
        for (int row = 0; row < 2; ++row) {
            QTableWidgetItem *item = table->item(row, 0);
            const QRect rect = table->visualItemRect(item);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              QPoint(rect.left() + 10, rect.center().y()));
            QCOMPARE(item->checkState(), Qt::Checked);
            names << QString::fromUtf8(frame->RowEntry(row)->fileName);
        }
        QTest::mouseClick(frame->findChild<QAbstractButton *>(QStringLiteral("m_btnDownLoad")),
                          Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);

        // The download list page shows the queue; both rows finish, one after the other.
        dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DOWNLOAD);
        CDownloadList *queue = dlg->DownloadList();
        QTRY_VERIFY(queue->isVisible());
        QCOMPARE(queue->Count(), 2);
        for (int row = 0; row < 2; ++row)
            QTRY_COMPARE_WITH_TIMEOUT(queue->Row(row)->PercentageText(), QStringLiteral("100%"),
                                      kWaitMs);
        for (int row = 0; row < 2; ++row) {
            // 100 % shows with the last block; the end of the download follows as its own event.
            DOWNLOAD_TASK task;
            QTRY_VERIFY_WITH_TIMEOUT(queue->TaskOfRow(row, &task) &&
                                         task.state == int(DOWNLOAD_TASK::STATE_DONE),
                                     kWaitMs);
            QVERIFY(!queue->Row(row)->PauseButton()->isEnabled());
            const QString file =
                QDir(folder).absoluteFilePath(CDownloadList::MakeFileName(task, nullptr));
            QVERIFY2(QFileInfo(file).fileName().contains(QStringLiteral("_Archive Recorder_1_")),
                     qPrintable(file));
            QFile saved(file);
            QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(file));
            const std::vector<uint8_t> expected =
                sim.RecordingContent(simDevice, names[row].toStdString());
            QVERIFY(!expected.empty());
            const QByteArray bytes = saved.readAll();
            QCOMPARE(bytes.size(), qsizetype(expected.size()));
            QVERIFY(std::equal(expected.begin(), expected.end(),
                               reinterpret_cast<const uint8_t *>(bytes.constData())));
            // As long as the recording: a picture every 25th of a second from its first second to
            // its last.
            const RECORD_FILE_INFO *entry = frame->RowEntry(row);
            qint64 first = 0, last = 0;
            QCOMPARE(CountFrames(bytes, &first, &last),
                     int(entry->endTime - entry->startTime + 1) * 25);
            QCOMPARE(first, qint64(entry->startTime));
            QCOMPARE(last, qint64(entry->endTime));
        }

        // "Play" on the first row plays its recording from its start: the window shows the
        // recorded time of its first second, then the time runs on.
        const qint64 start = frame->RowEntry(0)->startTime;
        auto *cell = qobject_cast<COpratingCell *>(table->cellWidget(0, 2));
        QVERIFY(cell);
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
        QWidget *picture = dlg->Grid()->Window(0);
        const QSize size(spec.mainWidth, spec.mainHeight);
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShownTime(picture, size) >= start, kWaitMs);
        QVERIFY(E2eProgram::ShownTime(picture, size) <= start + 1);
        QTRY_VERIFY_WITH_TIMEOUT(E2eProgram::ShownTime(picture, size) >= start + 2, kWaitMs);
        CPlaybackHandle::GetInstance()->StopAllWindows();

        program.CloseWindow();
        CPlaybackRegistry::GetInstance()->Clear();
        program.Close();
    }
};

QTEST_MAIN(TestPlaybackE2eDownload)
#include "tst_playback_gui_e2e_download.moc"
