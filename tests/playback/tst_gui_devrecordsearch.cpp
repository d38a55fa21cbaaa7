// The device record search page as the user drives it: which channels a click chooses in
// single and multi-channel mode, the record type each search sends, queries sent one after the
// other as their replies come in, channels without an entry in a multi-channel search, the
// span check, play-by-time items, and the tree following devices that come and go.
#include "PlaybackFixture.h"

#include "app/InitLanguage.h"
#include "app/IsolatedName.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>

class TestDevRecordSearch : public QObject
{
    Q_OBJECT
    PlaybackFixture f;
    long m_gate = 0;

    QList<int> Chosen() const
    {
        QList<int> channels;
        for (const CHECKED_CHANNEL &c : f.page()->CheckedChannels())
            channels << c.channel;
        return channels;
    }
    QList<int> CheckedBoxes() const
    {
        QList<int> channels;
        for (int c = 0; c < 8; ++c) {
            if (f.page()->ChannelBox(m_gate, c)->isChecked())
                channels << c;
        }
        return channels;
    }
    void SetMulti(bool on)
    {
        auto *multi = f.page()->findChild<QCheckBox *>("m_checkMulti");
        if (multi->isChecked() != on)
            QTest::mouseClick(multi, Qt::LeftButton, {}, QPoint(6, multi->height() / 2));
    }
    RECORD_QUERY PostedQuery(int index) const
    {
        RECORD_QUERY q{};
        const QList<int> ids = f.postedQueries();
        if (index < ids.size())
            CPlaybackRegistry::GetInstance()->GetQuery(ids[index], &q);
        return q;
    }

private slots:
    // The search page never looks at a picture, but every search redraws the video windows
    // beside it, which software OpenGL on a bare X server takes about 0.1 s for: the windows
    // draw through the QImage renderer here (chosen once, before the first window).
    void initTestCase() { qputenv("CORVANE_RENDERER", "qimage"); }
    void init()
    {
        QVERIFY(f.setUp());
        m_gate = f.addDevice("Gate", 8);
    }
    void cleanup() { f.tearDown(); }

    void channelChoice_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("chosen");
        QTest::newRow("single: the second replaces the first")
            << false << QList<int>{0, 1} << QList<int>{1};
        QTest::newRow("single: a second click unchooses")
            << false << QList<int>{2, 2} << QList<int>{};
        QTest::newRow("multi: four") << true << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3};
        QTest::newRow("multi: a fifth replaces the last")
            << true << QList<int>{0, 1, 2, 3, 4} << QList<int>{0, 1, 2, 4};
        QTest::newRow("multi: unchoose one") << true << QList<int>{0, 1, 0} << QList<int>{1};
    }
    void channelChoice()
    {
        QFETCH(bool, multi);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, chosen);
        SetMulti(multi);
        for (int channel : clicks)
            QVERIFY(f.clickChannel(m_gate, channel));
        QCOMPARE(Chosen(), chosen);
        QList<int> sorted = chosen;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(CheckedBoxes(), sorted);
    }

    // Leaving multi-channel mode unchooses every channel; a search then asks for one.
    void multiOffClearsTheChoice()
    {
        SetMulti(true);
        QVERIFY(f.clickChannel(m_gate, 0));
        QVERIFY(f.clickChannel(m_gate, 1));
        SetMulti(false);
        QCOMPARE(Chosen(), QList<int>{});
        QCOMPARE(CheckedBoxes(), QList<int>{});
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, QString("Please select a channel to search!"));
        QCOMPARE(f.prompts->at(0).title, QString("Prompt"));
        QVERIFY(f.postedQueries().isEmpty());
    }

    // The record type a search sends, by mode, picture choice and type list entry.
    void recordType_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("type");
        QTest::newRow("all") << false << false << 0 << 0;
        QTest::newRow("normal") << false << false << 1 << 3;
        QTest::newRow("manual") << false << false << 2 << 4;
        QTest::newRow("alarm") << false << false << 3 << 1;
        QTest::newRow("motion") << false << false << 4 << 2;
        QTest::newRow("pictures, all") << false << true << 0 << 10;
        QTest::newRow("pictures, motion") << false << true << 4 << 12;
        QTest::newRow("multi, pictures, motion") << true << true << 4 << 9;
        QTest::newRow("multi, alarm") << true << false << 3 << 1;
    }
    void recordType()
    {
        QFETCH(bool, multi);
        QFETCH(bool, picture);
        QFETCH(int, index);
        QFETCH(int, type);
        SetMulti(multi);
        auto *combo = f.page()->findChild<QComboBox *>("m_cmbsearchtype");
        combo->setCurrentIndex(index);
        if (picture)
            QTest::mouseClick(f.page()->findChild<QRadioButton *>("m_radioPicture"),
                              Qt::LeftButton);
        QVERIFY(f.clickChannel(m_gate, 5));
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        QCOMPARE(f.postedQueries().size(), 1);
        const RECORD_QUERY q = PostedQuery(0);
        QCOMPARE(q.recordType, type);
        QCOMPARE(int(q.pictureFlag), picture ? 1 : 0);
        QCOMPARE(q.channel, 5);
        QCOMPARE(q.deviceId, int(m_gate));
        QCOMPARE(q.maxResults, 1024);
        QCOMPARE(q.localFlag, 0);
    }

    // A multi-channel search sends the next channel's query only after the previous reply was
    // handled, and gives the search button back after the last.
    void queriesOneAfterAnother()
    {
        SetMulti(true);
        for (int c : {1, 3, 6})
            QVERIFY(f.clickChannel(m_gate, c));
        QSignalSpy shown(f.dlg.get(), &CPlayBackDlg::sig_ShowDevRecords);
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(f.postedQueries().size(), i + 1);
            QVERIFY(!f.button("m_btnSearch")->isEnabled());
            const int expected[] = {1, 3, 6};
            QCOMPARE(PostedQuery(i).channel, expected[i]);
            const int id = f.postedQueries().last();
            f.replyFromWorker(id, 0,
                              {PlaybackFixture::entry(m_gate, PostedQuery(i).channel,
                                                      QTime(1 + i, 0), QTime(2 + i, 0), 3)});
            if (i < 2)
                QTRY_COMPARE(f.postedQueries().size(), i + 2);
        }
        QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
        QCOMPARE(f.postedQueries().size(), 3);
        // Only the first channel's result is shown at once; the bar shows 01:00-02:00.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(QRgb(f.dlg->DayBar()[3600 + 10]), qRgb(0, 255, 0));
        QCOMPARE(QRgb(f.dlg->DayBar()[2 * 3600 + 10]), qRgb(128, 128, 128));
        // Clicking the name of the third chosen channel shows its stored result.
        QSignalSpy changed(f.page(), &CDevRecordSearchWidget::sig_chanelListChange);
        QTreeWidget *tree = f.page()->findChild<QTreeWidget *>("m_deviceTree");
        QTreeWidgetItem *node = f.page()->ChannelNode(m_gate, 6);
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(node).center());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(4).toInt(), f.postedQueries().at(2));
        QCOMPARE(QRgb(f.dlg->DayBar()[3 * 3600 + 10]), qRgb(0, 255, 0));
        QCOMPARE(QRgb(f.dlg->DayBar()[3600 + 10]), qRgb(128, 128, 128));
    }

    // A multi-channel search whose channels found nothing: the first channel's rows and day
    // bar stay whatever the later channels answer, and one prompt after the last reply names
    // the channels without an entry.
    void multiChannelSearchWithEmptyChannels_data()
    {
        QTest::addColumn<QList<int>>("found");  // entries of channels 1, 3 and 6
        QTest::addColumn<QStringList>("named"); // channels in the prompt
        QTest::newRow("later channels empty")
            << QList<int>{1, 0, 0} << QStringList{"Gate:4", "Gate:7"};
        QTest::newRow("first channel empty") << QList<int>{0, 2, 1} << QStringList{"Gate:2"};
        QTest::newRow("every channel found") << QList<int>{1, 1, 2} << QStringList();
    }
    void multiChannelSearchWithEmptyChannels()
    {
        QFETCH(QList<int>, found);
        QFETCH(QStringList, named);
        SetMulti(true);
        for (int c : {1, 3, 6})
            QVERIFY(f.clickChannel(m_gate, c));
        QSignalSpy shown(f.dlg.get(), &CPlayBackDlg::sig_ShowDevRecords);
        QSignalSpy cleared(f.dlg.get(), &CPlayBackDlg::sig_ClearSearchResult);
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        for (int i = 0; i < 3; ++i) {
            QTRY_COMPARE(f.postedQueries().size(), i + 1);
            std::vector<RECORD_FILE_INFO> entries;
            for (int k = 0; k < found.at(i); ++k)
                entries.push_back(PlaybackFixture::entry(m_gate, PostedQuery(i).channel,
                                                         QTime(1 + k, 0), QTime(1 + k, 30), 3));
            f.replyFromWorker(f.postedQueries().last(), 0, entries);
        }
        QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
        QCoreApplication::sendPostedEvents(f.dlg.get(),
                                           QEvent::MetaCall); // a prompt is queued behind the reply
        const bool firstFound = found.at(0) > 0;
        QCOMPARE(shown.count(), firstFound ? 1 : 0);
        QCOMPARE(cleared.count(), firstFound ? 0 : 1);
        QCOMPARE(QRgb(f.dlg->DayBar()[3600 + 10]),
                 firstFound ? qRgb(0, 255, 0) : qRgb(128, 128, 128));
        if (named.isEmpty()) {
            QCOMPARE(f.prompts->count(), 0);
            return;
        }
        QCOMPARE(f.prompts->count(), 1);
        const QString head = CInitLanguage::GetInstance()->Translate(
            QStringLiteral("Tip.No record in these channels:"));
        // Each channel one isolated piece of the sentence, its device's name isolated within it.
        QStringList isolated;
        for (const QString &channel : std::as_const(named))
            isolated << IsolatedName(IsolatedName(channel.section(QLatin1Char(':'), 0, 0)) +
                                     QLatin1Char(':') + channel.section(QLatin1Char(':'), 1));
        QCOMPARE(f.prompts->at(0).text,
                 head + QLatin1Char('\n') + isolated.join(QLatin1Char('\n')));
    }

    // Many quick searches, each answered from another thread, leave the page ready each time.
    void rapidSearchAndReply()
    {
        QVERIFY(f.clickChannel(m_gate, 0));
        for (int i = 0; i < 100; ++i) {
            QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
            QCOMPARE(f.postedQueries().size(), i + 1);
            f.replyFromWorker(
                f.postedQueries().last(), 0,
                {PlaybackFixture::entry(m_gate, 0, QTime(i % 23, 0), QTime(i % 23, 30), i % 5)});
            QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
        }
        QCOMPARE(f.prompts->count(), 0);
    }

    // A span that does not run forward is refused; the previous search's results go all the same.
    void emptySpanRefused()
    {
        QVERIFY(f.clickChannel(m_gate, 0));
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        const int first = f.postedQueries().last();
        f.replyFromWorker(first, 0,
                          {PlaybackFixture::entry(m_gate, 0, QTime(10, 0), QTime(11, 0), 3)});
        QTRY_VERIFY(f.button("m_btnSearch")->isEnabled());
        f.page()->findChild<QTimeEdit *>("m_timeBeg")->setTime(QTime(10, 0));
        f.page()->findChild<QTimeEdit *>("m_timeEnd")->setTime(QTime(10, 0));
        QTest::mouseClick(f.button("m_btnSearch"), Qt::LeftButton);
        QCOMPARE(f.postedQueries().size(), 1);
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, QString("The start time must be before the end time!"));
        RecordQueryResult result;
        QVERIFY(CPlaybackRegistry::GetInstance()->GetQueryResult(first, &result) < 0);
    }

    // Play by time takes the chosen channels that have a stored result.
    void timePlayItems_data()
    {
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<QList<int>>("searched");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("two of three searched")
            << QList<int>{0, 1, 2} << QList<int>{0, 2} << 2 << true << "";
        QTest::newRow("one of three searched")
            << QList<int>{0, 1, 2} << QList<int>{1} << 1 << false << "";
        QTest::newRow("none searched") << QList<int>{0, 1} << QList<int>{} << 0 << false
                                       << "Please search the recordings of the channel first!";
        QTest::newRow("none chosen")
            << QList<int>{} << QList<int>{} << 0 << true << "Please select the channels to play!";
    }
    void timePlayItems()
    {
        QFETCH(QList<int>, chosen);
        QFETCH(QList<int>, searched);
        QFETCH(int, count);
        QFETCH(bool, multi);
        QFETCH(QString, prompt);
        SetMulti(true);
        for (int c : chosen)
            QVERIFY(f.clickChannel(m_gate, c));
        for (int c : searched) {
            const RECORD_FILE_INFO e =
                PlaybackFixture::entry(m_gate, c, QTime(1, 0), QTime(2, 0), 3);
            CPlaybackRegistry::GetInstance()->AppendQueryResult(1000 + c, &e, 1);
        }
        TIME_PLAY_INFO items[4];
        bool isMulti = !multi;
        QCOMPARE(f.page()->GetTimePlayItems(items, 1, 30, 0, isMulti), count);
        QCOMPARE(isMulti, multi);
        QCOMPARE(f.prompts->count(), prompt.isEmpty() ? 0 : 1);
        if (!prompt.isEmpty())
            QCOMPARE(f.prompts->at(0).text, prompt);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(items[i].playStart,
                     QDateTime(QDate::currentDate(), QTime(1, 30)).toSecsSinceEpoch());
            QCOMPARE(items[i].spanEnd,
                     QDateTime(QDate::currentDate(), QTime(23, 59, 59)).toSecsSinceEpoch());
            QVERIFY(searched.contains(items[i].channel));
        }
    }

    // A device that goes offline leaves the tree and the choice; its group goes with it when it
    // is left empty, the root group stays.
    void deviceLeavesTheTree()
    {
        ORG_INFO yard;
        yard.OrgID = f.store->Root();
        qstrncpy(yard.OrgName, "Yard", sizeof yard.OrgName);
        QVERIFY(CDataCenter::GetInstance()->AddGroup(&yard) > 0);
        DEVICE_INFO record = TestDeviceStore::Record(yard.ID, "127.0.0.1", 9200, 3);
        qstrncpy(record.DevName, "Shed", sizeof record.DevName);
        record.TotalChannel = 2;
        const long shed = f.store->Add(record);
        QVERIFY(shed > 0);
        f.page()->InsertDevice(shed);
        f.page()->InsertDevice(shed); // listed once
        QTreeWidgetItem *shedNode = f.page()->FindDeviceNode(shed);
        QVERIFY(shedNode);
        QCOMPARE(shedNode->childCount(), 2);
        QCOMPARE(shedNode->parent()->text(0), QString("Yard"));
        QCOMPARE(f.page()->RootNode()->childCount(), 2);
        SetMulti(true);
        QVERIFY(f.clickChannel(shed, 1));
        QVERIFY(f.clickChannel(m_gate, 0));

        f.dlg->slot_DelGroupDev(shed, yard.ID, 1);
        QVERIFY(!f.page()->FindDeviceNode(shed));
        QCOMPARE(f.page()->RootNode()->childCount(), 1);
        QCOMPARE(Chosen(), QList<int>{0});
        f.dlg->slot_DelGroupDev(m_gate, f.store->Root(), 1);
        QVERIFY(f.page()->RootNode());
        QCOMPARE(f.page()->RootNode()->childCount(), 0);
        QCOMPARE(Chosen(), QList<int>{});
    }
};

QTEST_MAIN(TestDevRecordSearch)
#include "tst_gui_devrecordsearch.moc"
