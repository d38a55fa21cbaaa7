// The search result table of the playback window: rows with their time texts and links, play
// and download of the checked rows, rows that keep their entries when the playback registry
// drops the batch they came from, and the switch between device and local results.
#include "PlaybackFixture.h"

#include "playback/DownloadList.h"
#include "playback/OpratingCell.h"
#include "playback/SearchResultFrame.h"
#include "widgets/MyToolBox.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

class TestResultTable : public QObject
{
    Q_OBJECT

private:
    PlaybackFixture f;
    CSearchResultFrame *frame = nullptr;
    QTableWidget *table = nullptr;

    // A batch of three: 08:00-08:30 (size 2048) on channel 0, then channels 1 and 2.
    std::vector<RECORD_FILE_INFO> batch(long device, bool local, bool picture = false)
    {
        std::vector<RECORD_FILE_INFO> entries;
        for (int i = 0; i < 3; ++i) {
            RECORD_FILE_INFO e =
                PlaybackFixture::entry(device, i, QTime(8 + i, 0), QTime(8 + i, 30), 3);
            e.fileSize = 2048 * (i + 1);
            e.localFlag = local ? 1 : 0;
            e.pictureFlag = picture ? 1 : 0;
            qstrncpy(e.fileName, QStringLiteral("file%1.h264").arg(i + 1).toUtf8().constData(),
                     sizeof e.fileName);
            entries.push_back(e);
        }
        return entries;
    }
    // A device batch as the window hands it on: stored in the registry, then dropped there.
    void showDeviceBatch(const std::vector<RECORD_FILE_INFO> &entries)
    {
        CPlaybackRegistry *registry = CPlaybackRegistry::GetInstance();
        registry->AppendQueryResult(77, entries.data(), int(entries.size()));
        RecordQueryResult result;
        QCOMPARE(registry->GetQueryResult(77, &result), 0);
        emit f.dlg->sig_ShowDevRecords(result);
        result = RecordQueryResult();
        registry->RemoveQueryResult(77);
        registry->Clear();
    }
    void showLocalBatch(std::vector<RECORD_FILE_INFO> entries)
    {
        Zelm_Record_Result_Info result{};
        result.total = int(entries.size());
        result.entries = entries.data();
        frame->slot_InsertRecords(result);
        std::fill(entries.begin(), entries.end(), RECORD_FILE_INFO{});
    }
    // The user ticks row n's box.
    void check(int row)
    {
        QTableWidgetItem *item = table->item(row, 0);
        QVERIFY(item);
        table->scrollToItem(item);
        const QRect rect = table->visualItemRect(item);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + 10, rect.center().y()));
        QCOMPARE(item->checkState(), Qt::Checked);
    }
    QAbstractButton *button(const char *name)
    {
        return frame->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    COpratingCell *cell(int row)
    {
        return qobject_cast<COpratingCell *>(table->cellWidget(row, 2));
    }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        frame = f.dlg->ResultFrame();
        table = frame->TableWidget();
        f.dlg->slot_ShowSearchResult();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
    }
    void cleanup() { f.tearDown(); }

    void rows_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("device results") << false;
        QTest::newRow("local results") << true;
    }
    void rows()
    {
        QFETCH(bool, local);
        const long gate = f.addDevice("Gate");
        if (local)
            showLocalBatch(batch(gate, true));
        else
            showDeviceBatch(batch(gate, false));
        QCOMPARE(table->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
            QCOMPARE(table->item(row, 0)->checkState(), Qt::Unchecked);
            QCOMPARE(cell(row)->PlayButton()->text(), QStringLiteral("Play"));
            QCOMPARE(cell(row)->DownloadButton() != nullptr, !local);
        }
        // The links keep their whole height in the row ("Play" lost the foot of its "y").
        QCoreApplication::processEvents();
        for (QToolButton *link : {cell(0)->PlayButton(), cell(0)->DownloadButton()}) {
            if (link)
                QVERIFY2(link->height() >= link->sizeHint().height(), qPrintable(link->text()));
        }
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("08:00:00---08:30:00(2048)"));
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("10:00:00---10:30:00(6144)"));
        // The columns stay under their headers: the table has no sideways scroll bar of its own
        // (its columns, sized from the header, fill it a pixel or so wider than it shows).
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        QCOMPARE(table->horizontalScrollBar()->value(), 0);

        frame->slot_onSearched(gate, 1, QStringLiteral("2026.01.02 00:00:00-2026.01.02 23:59:59"),
                               local ? 1 : 0);
        QCOMPARE(frame->findChild<QLabel *>(QStringLiteral("m_lbChannel"))->text(),
                 QStringLiteral("Gate:2"));
        QCOMPARE(button("m_btnDownLoad")->isVisible(), !local);

        // An empty batch leaves the rows.
        showLocalBatch({});
        QCOMPARE(table->rowCount(), 3);
    }

    // "Play selected" with rows 1 and 3 checked sends one request with both files, from the
    // device and channel of row 3, and hides the table; two checked picture rows show the first
    // picture only, and the table stays.
    void playSelected_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("recordings") << false;
        QTest::newRow("pictures") << true;
    }
    void playSelected()
    {
        QFETCH(bool, picture);
        const long gate = f.addDevice("Gate");
        showDeviceBatch(batch(gate, false, picture));
        check(0);
        check(2);
        QSignalSpy spy(frame, &CSearchResultFrame::sig_startfilePlayback);
        QTest::mouseClick(button("m_btnPlayAll"), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        const auto request = spy.at(0).at(0).value<Series_Play_Info_t>();
        QCOMPARE(request.deviceId, int(gate));
        QCOMPARE(int(request.pictureFlag), picture ? 1 : 0);
        QCOMPARE(int(request.noQueue), picture ? 1 : 0);
        QStringList files;
        for (const RECORD_FILE_INFO &e : request.files)
            files << QString::fromUtf8(e.fileName);
        const QStringList expected =
            picture ? QStringList{"file1.h264"} : QStringList{"file1.h264", "file3.h264"};
        QCOMPARE(files, expected);
        QCOMPARE(request.channel, picture ? 0 : 2);
        QCOMPARE(frame->isVisible(), picture);
        QCOMPARE(f.gui->Posted(CMD_START_PLAYBACK).size(), 1);
    }

    // Two checked rows become two tasks of one file each, with one prompt; a row's own link
    // queues that row; nothing checked asks for a row.
    void downloadRows()
    {
        const long gate = f.addDevice("Gate");
        showDeviceBatch(batch(gate, false));
        QTest::mouseClick(button("m_btnDownLoad"), Qt::LeftButton);
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, QStringLiteral("Please select a recording!"));
        QCOMPARE(f.dlg->DownloadList()->Count(), 0);

        check(0);
        check(1);
        QTest::mouseClick(button("m_btnDownLoad"), Qt::LeftButton);
        QCOMPARE(f.prompts->count(), 2);
        QCOMPARE(f.prompts->at(1).text, QStringLiteral("Added to the download list!"));
        CDownloadList *queue = f.dlg->DownloadList();
        QCOMPARE(queue->Count(), 2);
        for (int row = 0; row < 2; ++row) {
            DOWNLOAD_TASK task;
            QVERIFY(queue->TaskOfRow(row, &task));
            QCOMPARE(task.kind, int(DOWNLOAD_TASK::KIND_BY_FILE));
            QVERIFY(task.byFile);
            QCOMPARE(task.files.size(), size_t(1));
            QCOMPARE(QString::fromUtf8(task.files[0].fileName),
                     QStringLiteral("file%1.h264").arg(row + 1));
            QCOMPARE(task.channel, row);
        }
        QTest::mouseClick(cell(2)->DownloadButton(), Qt::LeftButton);
        QCOMPARE(queue->Count(), 3);
        QCOMPARE(f.prompts->count(), 3);
    }

    // Opening the local search page shows the kept local rows; going back to the device page
    // empties the table and asks the device search page for its result.
    void switchSource()
    {
        const long gate = f.addDevice("Gate");
        showLocalBatch(batch(gate, true));
        showDeviceBatch(batch(gate, false));
        QCOMPARE(frame->Source(), 0);
        QVERIFY(cell(0)->DownloadButton());

        f.dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_LOCAL_SEARCH);
        QCOMPARE(frame->Source(), 1);
        QCOMPARE(table->rowCount(), 3);
        QVERIFY(!cell(0)->DownloadButton());
        QCOMPARE(frame->RowEntry(1)->localFlag, uint8_t(1));
        QCOMPARE(QString::fromUtf8(frame->RowEntry(1)->fileName), QStringLiteral("file2.h264"));

        QSignalSpy asked(frame, &CSearchResultFrame::sig_ShowDevQueryResult);
        f.dlg->ToolBox()->setCurrentItem(CPlayBackDlg::PAGE_DEVICE_SEARCH);
        QCOMPARE(frame->Source(), 0);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(table->rowCount(), 0);
    }
};

QTEST_MAIN(TestResultTable)
#include "tst_gui_pb_resulttable.moc"
