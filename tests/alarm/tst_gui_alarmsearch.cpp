// The log search of the alarm window: the checks before a search and their messages, the
// limit and order of the rows found, the channel list by alarm type, the user list that only
// the administrator gets, the operation-log search, and the device list following device
// changes (a deleted device takes its alarm log with it).
#include "ListedDescription.h"
#include "AlarmFixture.h"
#include "PromptRecorder.h"
#include "ShippedStyleSheet.h"

#include "alarm/AlarmNoticeWidget.h"
#include "store/XMLUserList.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>

namespace {

QDateTime Today(int h, int m = 0, int s = 0)
{
    return QDateTime(QDate::currentDate(), QTime(h, m, s));
}

// Writes straight to the log database, past the widget and the notice pool, so the rows a search
// finds belong to no notice. The entry goes to the log of the user open() signed in. The braces
// zero the fields that are not set. A failing insert fails the case but does not stop the calling
// test.
void LogAlarm(long device, int channel, int type, const QDateTime &when)
{
    NOTICE_INFO n{};
    n.device = int32_t(device);
    n.channel = uint8_t(channel);
    n.alarmType = uint8_t(type);
    n.time = when.toSecsSinceEpoch();
    QVERIFY(CDataCenter::GetInstance()->GetProcessInfoDB()->InsertAlarmLog(n));
}

} // namespace

// There is no init() here: each test calls open() itself, because the user and what must be in
// place before the window, such as the style sheet, differ. cleanup() still runs after each case,
// also after a failed one.
class TestAlarmSearch : public QObject
{
    Q_OBJECT
    AlarmFixture f;
    std::unique_ptr<CAlarmNoticeWidget> w;
    long gate = 0;

    template <typename T> T *child(const char *name) const
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    QTableWidget *table() const { return child<QTableWidget>("m_tableAlarm"); }
    QComboBox *types() const { return child<QComboBox>("m_cmbAlarmType"); }
    QComboBox *devices() const { return child<QComboBox>("m_cmbDevice"); }
    QComboBox *channels() const { return child<QComboBox>("m_cmbChannel"); }
    QComboBox *users() const { return child<QComboBox>("m_cmbUser"); }

    // Returns a result instead of using QVERIFY, which expands to a plain return and does not fit
    // a function with a value; callers wrap the call in QVERIFY. The user's name also selects the
    // log table: admin gives adminalarm, carol carolalarm.
    bool open(const QString &user = QStringLiteral("admin"))
    {
        if (!f.setUp(user))
            return false;
        // Four video channels and two alarm inputs: the numbers differ, so channelOfTheSearch()
        // can tell which of them filled the channel list.
        gate = AlarmFixture::addDevice("Gate", 4, 2);
        w.reset(new CAlarmNoticeWidget);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return false;
        QTest::mouseClick(child<QAbstractButton>("m_btnSearch"), Qt::LeftButton);
        return w->Filter() == CAlarmNoticeWidget::FILTER_SEARCH &&
               child<QWidget>("widget_2")->isVisible();
    }
    // m_btSearch starts a search; the similarly named m_btnSearch, clicked in open(), only brings
    // up the search filter.
    void search() { QTest::mouseClick(child<QAbstractButton>("m_btSearch"), Qt::LeftButton); }
    QString cell(int row, int column) const
    {
        QTableWidgetItem *item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

private slots:
    void cleanup()
    {
        w.reset();
        f.tearDown();
    }

    void refusalsAndEmptyResults_data()
    {
        QTest::addColumn<int>("kind"); // 0 alarm log, 1 operation log
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<QDateTime>("begin");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("message");
        // Each refusal has one thing wrong, so the message shows which check answered: here the
        // times are in order and only the device is missing.
        QTest::newRow("no device")
            << 0 << false << Today(0) << Today(23) << "Tip.Please select one device!";
        QTest::newRow("start equals end") << 0 << true << Today(9) << Today(9)
                                          << "Tip.Please make sure the search time is right!";
        QTest::newRow("start after end") << 0 << true << Today(10) << Today(9)
                                         << "Tip.Please make sure the search time is right!";
        QTest::newRow("nothing logged") << 0 << true << Today(0) << Today(23) << "Tip.No log info!";
        QTest::newRow("operation log, start equals end")
            << 1 << true << Today(9) << Today(9)
            << "Tip.Please make sure the search time is right!";
        QTest::newRow("operation log, no device needed")
            << 1 << false << Today(0) << Today(0, 0, 1) << "Tip.No log info!";
    }
    void refusalsAndEmptyResults()
    {
        QFETCH(int, kind);
        QFETCH(bool, withDevice);
        QFETCH(QDateTime, begin);
        QFETCH(QDateTime, end);
        QFETCH(QString, message);
        QVERIFY(open());
        // Gate is the only device, so taking it out leaves the device list empty.
        if (!withDevice)
            w->slot_delDevice(gate, 0);
        if (kind == 1)
            QTest::mouseClick(child<QRadioButton>("m_radioOperate"), Qt::LeftButton);
        QCOMPARE(w->SearchKind(), kind);
        child<QDateTimeEdit>("m_timeBeg")->setDateTime(begin);
        child<QDateTimeEdit>("m_timeEnd")->setDateTime(end);
        // Must exist before the search that raises the prompt. Exactly one prompt per search is
        // expected, so a refusal must not go on to report an empty result as well.
        PromptRecorder prompts(1);
        search();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, AlarmFixture::T(message.toUtf8().constData()));
        QCOMPARE(prompts.at(0).title, AlarmFixture::T("System.Prompt"));
        QCOMPARE(table()->rowCount(), 0);
    }

    void showsTheLimitNewestFirst()
    {
        QVERIFY(open());
        // 250 entries, one per second from 08:00:00 to 08:04:09. The search keeps the first 200 of
        // them and lists these from the newest down: the top row is 199 seconds after eight,
        // 08:03:19, the bottom one 08:00:00, and the last 50 are left out.
        for (int i = 0; i < 250; ++i)
            LogAlarm(gate, 0, 1, Today(8).addSecs(i));
        types()->setCurrentIndex(1); // motion
        PromptRecorder prompts(1);
        search();
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(table()->rowCount(), CAlarmNoticeWidget::kSearchLimit);
        QCOMPARE(cell(0, 0), Today(8).addSecs(199).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QCOMPARE(cell(199, 0), Today(8).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QCOMPARE(cell(0, 1), ListedDescription(QStringLiteral("Device[Gate].Channel[1].Motion")));
        QCOMPARE(table()->item(0, 0)->foreground().color(), AlarmNewColor());
        // A result row belongs to no notice: a click marks nothing.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table()->visualItemRect(table()->item(0, 0)).center());
        QCOMPARE(table()->item(0, 0)->foreground().color(), AlarmNewColor());
    }

    void channelOfTheSearch()
    {
        QVERIFY(open());
        // Three entries that can be told apart: motion on channels 0 and 2, and type 4 on channel
        // 3, a channel that is not chosen anywhere below.
        LogAlarm(gate, 0, 1, Today(8));
        LogAlarm(gate, 2, 1, Today(8, 1));
        LogAlarm(gate, 3, 4, Today(8, 2));
        // The first list counts alarm inputs; motion counts video channels.
        QCOMPARE(channels()->count(), 2);
        types()->setCurrentIndex(1);
        QCOMPARE(channels()->count(), 4);
        channels()->setCurrentIndex(2);
        search();
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(0, 1), ListedDescription(QStringLiteral("Device[Gate].Channel[3].Motion")));
        // Video loss counts video channels too: the list and its choice stay.
        types()->setCurrentIndex(3);
        // A refilled list would fall back to its first entry, so an index still at 2 shows that
        // the list was left alone.
        QCOMPARE(channels()->currentIndex(), 2);
        // Disk full has no channel: the list hides and the search ignores the choice.
        types()->setCurrentIndex(4);
        QVERIFY(!channels()->isVisible());
        QVERIFY(!child<QLabel>("m_lbChannel")->isVisible());
        // The hidden list still stands at channel 2 while the entry was logged on channel 3, so it
        // is found only if the search leaves the channel out.
        search();
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(0, 1), ListedDescription(QStringLiteral("Device[Gate].Disk full")));
        // Back to the alarm sensor: rebuilt with the alarm inputs.
        types()->setCurrentIndex(0);
        QVERIFY(channels()->isVisible());
        QCOMPARE(channels()->count(), 2);
        QCOMPARE(w->ChannelKind(), 0);
    }

    void administratorSeesTheUserList()
    {
        QVERIFY(open());
        // "Admin" differs from the signed-in admin only in case and must not produce a second
        // entry. The names go straight to the user list, past the window, which is then told by
        // RefreshUserList().
        for (const char *name : {"alice", "Admin", "bob"}) {
            USER_LIST_ITEM user;
            qstrncpy(user.UserName, name, sizeof user.UserName);
            CDataCenter::GetInstance()->GetUserList()->AddUser(user);
        }
        w->RefreshUserList();
        QVERIFY(users()->isVisible());
        QVERIFY(child<QLabel>("m_lbUser")->isVisible());
        QStringList names;
        for (int i = 0; i < users()->count(); ++i)
            names << users()->itemText(i);
        QCOMPARE(names.first(), QStringLiteral("admin"));
        QVERIFY(names.contains(QStringLiteral("alice")));
        QVERIFY(names.contains(QStringLiteral("bob")));
        QCOMPARE(names
                     .filter(QRegularExpression(QStringLiteral("^admin$"),
                                                QRegularExpression::CaseInsensitiveOption))
                     .size(),
                 1);

        // The administrator reads another user's log by picking the user.
        LogAlarm(gate, 0, 0, Today(8));
        // The user alice does not sign in here, so the table is made by hand, named after the user
        // like the others. Its entry is on channel 1 and the administrator's own on channel 0:
        // with channel 1 chosen, a search in the wrong table finds nothing.
        f.rows(QStringLiteral(
            "CREATE TABLE \"alicealarm\"(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER, "
            "channelNo INTEGER, alarmType INTEGER, receiveTime datetime)"));
        f.rows(QStringLiteral("INSERT INTO \"alicealarm\"(devID,channelNo,alarmType,receiveTime) "
                              "VALUES(%1,1,0,'%2')")
                   .arg(gate)
                   .arg(Today(9).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        channels()->setCurrentIndex(1);
        users()->setCurrentIndex(names.indexOf(QStringLiteral("alice")));
        search();
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(cell(0, 1),
                 ListedDescription(QStringLiteral("Device[Gate].Channel[2].Alarm input")));
    }

    void plainUserSearchesOwnLog()
    {
        PromptRecorder prompts(1);
        QVERIFY(open(QStringLiteral("carol")));
        QVERIFY(gate > 0);
        QVERIFY(!users()->isVisible());
        QVERIFY(!child<QLabel>("m_lbUser")->isVisible());
        // Hiding the list is not enough: it must not even be filled.
        QCOMPARE(users()->count(), 0);
        LogAlarm(gate, 0, 0, Today(8));
        // The boxes still stand on their first entries, alarm input and channel 0, which is what
        // was logged.
        search();
        QCOMPARE(table()->rowCount(), 1);
        QCOMPARE(f.rows("SELECT * FROM carolalarm").size(), 1);
    }

    void operationLogSearch()
    {
        PromptRecorder prompts(1);
        QVERIFY(open());
        // One record is reused with a new time for each line. The apostrophe in the second text
        // must come back unchanged from the database.
        NOTICE_INFO line{};
        line.alarmType = 10;
        line.time = Today(7).toSecsSinceEpoch();
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertOperatorLog(&line, "Log in[admin]");
        line.time = Today(7, 30).toSecsSinceEpoch();
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertOperatorLog(&line,
                                                                          "Delete device[Gate's]");
        QTest::mouseClick(child<QRadioButton>("m_radioOperate"), Qt::LeftButton);
        QVERIFY(!types()->isVisible());
        QVERIFY(!types()->isEnabled());
        QVERIFY(!child<QLabel>("m_lbAlarmType")->isVisible());
        QVERIFY(devices()->isVisible());
        QVERIFY(!devices()->isEnabled());
        QVERIFY(!channels()->isVisible());
        QVERIFY(!child<QWidget>("widget_3")->isVisible());
        // Logged after the switch to the operation log, so the search has to read the database at
        // the click. Being the newest, this line takes row 0 and the other two follow in rows 1
        // and 2.
        line.time = Today(8).toSecsSinceEpoch();
        CDataCenter::GetInstance()->GetProcessInfoDB()->InsertOperatorLog(
            &line, AlarmFixture::longLogLine().toUtf8().constData());
        search();
        QCOMPARE(table()->rowCount(), 3);
        QCOMPARE(cell(1, 1), QStringLiteral("Delete device[Gate's]"));
        QCOMPARE(cell(2, 0), Today(7).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // The long line reads whole: wrapped, its row as tall as the text; the others keep
        // one line.
        QCOMPARE(cell(0, 1), AlarmFixture::longLogLine());
        const int needed = AlarmFixture::wrappedTextHeight(table(), 0, 1);
        QVERIFY(needed > QFontMetrics(table()->font()).height() + 2);
        QTRY_VERIFY2(
            table()->rowHeight(0) >= needed,
            qPrintable(
                QStringLiteral("row %1 px, text %2 px").arg(table()->rowHeight(0)).arg(needed)));
        QCOMPARE(table()->rowHeight(1), 21);
        QTest::mouseClick(child<QRadioButton>("m_radioAlarm"), Qt::LeftButton);
        QVERIFY(types()->isVisible() && types()->isEnabled());
        QVERIFY(channels()->isVisible());
        QVERIFY(devices()->isEnabled());
    }

    // Under the shipped skin, which writes light text, the captions and choices of the light
    // search panel stay readable: each shows pixels far darker than the panel.
    void captionsReadableUnderTheShippedSkin()
    {
        // Loaded before the window is built and kept alive to the end of the test, so that the
        // grab shows the window under this style.
        ShippedStyleSheet skin;
        QVERIFY(skin.Loaded());
        QVERIFY(open());
        QStringList faint;
        QWidget *panel = child<QWidget>("widget_2");
        const QImage shot = panel->grab().toImage();
        // A pixel near the top edge, at half width, stands for the bare panel. A text counts as
        // readable if its darkest pixel is at least 80 grey levels below that: on a panel of 240
        // it needs 160 or less.
        const int panelGrey = qGray(shot.pixel(shot.width() / 2, 1));
        QList<QWidget *> texts;
        for (QLabel *label : panel->findChildren<QLabel *>())
            texts << label;
        for (QRadioButton *radio : panel->findChildren<QRadioButton *>())
            texts << radio;
        for (QWidget *text : texts) {
            if (!text->isVisible())
                continue;
            const QRect area(text->mapTo(panel, QPoint(0, 0)), text->size());
            int darkest = 255;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    darkest = qMin(darkest, qGray(shot.pixel(x, y)));
            if (panelGrey - darkest < 80)
                faint << text->objectName();
        }
        // An unset choice must not look set: its button's face is light.
        auto *unset = child<QRadioButton>("m_radioOperate");
        // The style tells where it draws the round button inside the widget; its centre pixel must
        // be light, 160 or more, when the choice is not set.
        QStyleOptionButton option;
        option.initFrom(unset);
        const QRect button =
            unset->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, unset);
        if (!unset->isChecked() && qGray(shot.pixel(unset->mapTo(panel, button.center()))) < 160)
            faint << QStringLiteral("unset m_radioOperate looks set");
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QLatin1Char(' '))));
    }

    void deviceListFollowsTheDevices()
    {
        PromptRecorder prompts(1);
        QVERIFY(open());
        const long yard = AlarmFixture::addDevice("Yard", 8, 1);
        w->slot_addDevice(yard);
        // Announced twice on purpose: the list must hold Yard once, next to Gate.
        w->slot_addDevice(yard);
        QCOMPARE(devices()->count(), 2);
        QCOMPARE(devices()->itemText(1), QStringLiteral("Yard"));
        // A copy is changed, so the data centre's record changes only through UpdateDevice(),
        // which returns 0 on success; after slot_UpDateDevice() the entry must read as the new
        // address.
        DEVICE_INFO renamed = *CDataCenter::GetInstance()->GetDevice(yard);
        qstrncpy(renamed.DevName, "", sizeof renamed.DevName);
        qstrncpy(renamed.Adress, "127.0.0.9", sizeof renamed.Adress);
        QCOMPARE(CDataCenter::GetInstance()->UpdateDevice(yard, &renamed), 0);
        w->slot_UpDateDevice(yard);
        QCOMPARE(devices()->itemText(1), QStringLiteral("127.0.0.9"));

        LogAlarm(gate, 0, 1, Today(8));
        LogAlarm(yard, 0, 1, Today(8));
        // Both devices have one entry in the log. Afterwards only Yard's is left, so deleting a
        // device removes its own log entries and no others.
        w->slot_delDevice(gate, 0);
        QCOMPARE(devices()->count(), 1);
        QCOMPARE(f.rows(QStringLiteral("SELECT devID FROM adminalarm")),
                 (QList<QVariantList>{{qlonglong(yard)}}));
    }
};

QTEST_MAIN(TestAlarmSearch)
#include "tst_gui_alarmsearch.moc"
