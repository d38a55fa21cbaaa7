// The TV wall page against a recorded main window: focusing a decoder screen reads its tour
// (one request, the panel disabled until the reply), the reply fills the channel panel, the
// tour list and the wall's screen texts; Apply writes and reads back; drops fill the first
// free source with bounded copies; the split button sends one screen-division request for an
// online decoder and prompts for an offline one; the wall's Save when the user folder cannot
// be written, and both Cancel buttons.
#include "MainWindowRecorder.h"
#include "TVWallFixture.h"
#include "TempProgramTree.h"
#include "UnwritableFolder.h"

#include "controllers/ConfigureHandle.h"
#include "app/messages/DeviceConfigMessages.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "plans/MyLabel.h"
#include "plans/MyTreeForChTour.h"
#include "plans/TVWall.h"
#include "plans/TVWallPage.h"
#include "widgets/PictureButton.h"

#include "ui_TVWallPage.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <type_traits>

// The tour record as the page reads and writes it.
static_assert(sizeof(DIGI_CH_TOUR_CONFIG) == 219908, "tour record");
// The entry size is the stride between channels in the record and the source size the stride
// between tour sources, so a member added to either type shifts what follows it. The build stops
// here rather than letting the page read shifted data.
static_assert(sizeof(DIGI_CH_TOUR_CHANNEL) == 6872 && sizeof(DIGI_CH_TOUR_ITEM) == 212,
              "tour entry and source");
// The offsets leave holes, for example the bytes at 4, 20 and 32 to 51, which these asserts do not
// tie to a member. The sources start at 56, right behind ItemCount.
static_assert(offsetof(DIGI_CH_TOUR_CHANNEL, Enable) == 0 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, LinkMode) == 8 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, StayTime) == 12 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, CurIndex) == 16 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, DecodePolicy) == 24 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, AVDecode) == 28 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, ItemCount) == 52 &&
                  offsetof(DIGI_CH_TOUR_CHANNEL, Items) == 56,
              "tour entry fields");
// The texts lie end to end: Name at 4 plus 32 bytes reaches Address at 36, and 64 more reach Port
// at 100. A copy one byte too long would therefore land in the next field, which is why the drop
// test checks lengths and neighbours.
static_assert(offsetof(DIGI_CH_TOUR_ITEM, Name) == 4 &&
                  offsetof(DIGI_CH_TOUR_ITEM, Address) == 36 &&
                  offsetof(DIGI_CH_TOUR_ITEM, Port) == 100 &&
                  offsetof(DIGI_CH_TOUR_ITEM, UserName) == 104 &&
                  offsetof(DIGI_CH_TOUR_ITEM, PassWord) == 136 &&
                  offsetof(DIGI_CH_TOUR_ITEM, DevType) == 168 &&
                  offsetof(DIGI_CH_TOUR_ITEM, Channel) == 172 &&
                  offsetof(DIGI_CH_TOUR_ITEM, StreamType) == 176 &&
                  offsetof(DIGI_CH_TOUR_ITEM, Preset) == 180 &&
                  offsetof(DIGI_CH_TOUR_ITEM, PresetEnable) == 184 &&
                  offsetof(DIGI_CH_TOUR_ITEM, Protocol) == 188,
              "tour source fields");
// These sizes include the closing zero, so an address holds at most 63 bytes and the name, user
// name and password 31. longTextsAreCutToTheirFields relies on exactly those limits.
static_assert(sizeof(DIGI_CH_TOUR_ITEM::Name) == 32 && sizeof(DIGI_CH_TOUR_ITEM::Address) == 64 &&
                  sizeof(DIGI_CH_TOUR_ITEM::UserName) == 32 &&
                  sizeof(DIGI_CH_TOUR_ITEM::PassWord) == 32,
              "tour source texts");

namespace {

void Source(DIGI_CH_TOUR_ITEM &item, int enable, const char *address, int channel,
            const char *name = "")
{
    item.Enable = enable;
    // qstrncpy ends the text with a zero even when it has to cut it, so the field can be read back
    // as a C string.
    qstrncpy(item.Address, address, sizeof item.Address);
    qstrncpy(item.Name, name, sizeof item.Name);
    item.Channel = channel;
    // A port within 1 to 65535, so sources made here pass Apply's checks unless a test changes
    // them.
    item.Port = 37777;
}

} // namespace

// Runs the page without a real configuration model. The recorder collects the requests the page
// posts, and the test plays the model: it writes into the record the page lent out and then emits
// the CConfigureHandle signal that announces the result. Each test gets a new page with one
// monitor bound to decoderA, already in tour mode.
class TestTvWallPage : public QObject
{
    Q_OBJECT

    TVWallFixture f;
    // Holds posted messages until Clear(), so a count in a test covers the time since the last
    // Clear(), not since the last click.
    MainWindowRecorder m_gui;
    // Held by pointer so that cleanup() can destroy the page before the recorder and fixture stop,
    // and so that a test can replace it with a page built under other conditions.
    std::unique_ptr<CTVWallPage> m_page;
    // Borrowed from the wall's panel and set anew by init(); the suite never deletes it.
    CGridPanelItem *m_monitor = nullptr;

    // Goes through m_page on each call, so it follows the page when
    // layoutSaveFailsAndCancelRestores() swaps in another. Don't keep the pointer across such a
    // swap.
    Ui::CTVWallPage *ui() const { return m_page->Form(); }

    // Decodes the tour reads posted since the last Clear(), oldest first, so last() is the newest
    // request.
    QList<GetDigiChTourRequest> Reads()
    {
        QList<GetDigiChTourRequest> out;
        for (const MODEL_MESSAGE_HEAD &m : m_gui.Posted(CMD_GET_DIGI_CH_TOUR))
            out << GetDigiChTourRequest::Decode(m);
        return out;
    }

    // What the configuration model does for a read of `channel`: that entry of the lent record.
    DIGI_CH_TOUR_CHANNEL &Lent(int channel)
    {
        // The page hands out its lent record as const; the cast lets the test write there in the
        // model's place. The channel is zero-based and not range-checked.
        return const_cast<DIGI_CH_TOUR_CONFIG *>(m_page->LentRecord())->channels[channel];
    }

    // The signal carries a success flag and nothing else, neither channel nor data. The entry must
    // therefore be written through Lent() before this call, and the page has to know by itself
    // which read was answered.
    void Reply(bool ok) { emit CConfigureHandle::GetInstance()->updateDigiChTourCfg(ok); }

    // Focuses screen `screen` of the monitor (tour configuration) and answers the read with
    // an entry of three sources, the first in use.
    void FocusAndRead(int screen)
    {
        // The click goes through the real mouse path. The wait that follows allows for the request
        // being posted after control returns to the event loop.
        QTest::mouseClick(m_monitor->ScreenLabel(screen), Qt::LeftButton);
        QTRY_COMPARE(Reads().size(), 1);
        DIGI_CH_TOUR_CHANNEL &e = Lent(screen);
        e.Enable = 1;
        e.LinkMode = 0;
        // Zero-based: 1 means the second source, shown as No. 2. It differs from the 0 and 2 that
        // applyStoresThePanel() expects, so a store that did nothing would be noticed.
        e.CurIndex = 1;
        e.StayTime = 7;
        e.DecodePolicy = 0;
        // Chosen to differ from the 2 that later tests select, so both a store (1 to 2) and a
        // Cancel (2 back to 1) are visible.
        e.AVDecode = 1;
        e.ItemCount = 3;
        // Channels are zero-based in the record and one-based on screen: 2 here appears as :3 in
        // the list. Sources 1 and 2 are left disabled, which makes them the free slots for the
        // drop tests.
        Source(e.Items[0], 1, "192.168.1.20", 2);
        Source(e.Items[1], 0, "192.168.1.21", 0, "Door");
        Source(e.Items[2], 0, "192.168.1.22", 5);
        Reply(true);
        // Forgets the read made here, so callers count their own messages from zero.
        m_gui.Clear();
    }

private slots:
    // Order matters: the recorder runs before the page exists, the decoder's screen mode is stored
    // before the monitor is bound, and the switch to tour mode comes last, once there is a monitor
    // for it to act on.
    void init()
    {
        QVERIFY(f.setUp());
        m_gui.Clear();
        m_gui.Start(nullptr);
        // Stores a four-screen division for decoderA. changeScreenNum() below brings the monitor
        // to it, which gives the tests screen labels 0 to 3.
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 4);
        m_page.reset(new CTVWallPage(CConfigureHandle::GetInstance()));
        // A fixed size, because remotePanelRoundTrip() compares field widths with their texts and
        // the monitors are placed at fixed positions.
        m_page->resize(802, 444);
        m_page->show();
        // Tests click on widgets and ask isVisible(), which needs a window that is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        CGridPanel *panel = m_page->Wall()->Panel();
        m_monitor = panel->CreateItemAt(QRect(20, 20, 201, 161));
        QVERIFY(m_monitor);
        m_monitor->setDecoder(ulong(f.decoderA));
        // Setting the decoder on the monitor does not replace telling the wall about it; both
        // steps are done here, and the bind lambda of the layout test repeats the same pair.
        m_page->Wall()->onDecoderSeted(ulong(f.decoderA), 0, m_monitor);
        m_page->Wall()->changeScreenNum(ulong(f.decoderA));
        m_page->changeEditMode(EDITMODE_TOUR);
    }
    void cleanup()
    {
        // The reverse of init(): the page goes first, while the recorder and the fixture's store
        // still exist.
        m_page.reset();
        m_gui.Stop();
        f.tearDown();
    }

    // Starts with the wall mode because init() leaves the page in tour mode; coming back
    // afterwards exercises the switch in both directions.
    void modesAndStartState()
    {
        m_page->changeEditMode(EDITMODE_WALL);
        QVERIFY(ui()->bottom->isVisible());
        QVERIFY(!ui()->rightStack->isVisible());
        QVERIFY(m_page->Wall()->Panel()->EditMode());
        QCOMPARE(ui()->m_saveBtn->text(), TVWallFixture::Tr("TVWall.Save"));
        m_page->changeEditMode(EDITMODE_TOUR);
        QVERIFY(!ui()->bottom->isVisible());
        QVERIFY(ui()->rightStack->isVisible() && ui()->m_applyBtn->isVisible());
        QVERIFY(!m_page->Wall()->Panel()->EditMode());
        QCOMPARE(ui()->m_cbDecodePolicy->currentText(), TVWallFixture::Tr("Defalut"));
        QCOMPARE(ui()->m_cbRmDev->itemText(0), TVWallFixture::Tr("Select Device"));
        // Row 0 is the "Select Device" prompt, so three rows are devices.
        QCOMPARE(ui()->m_cbRmDev->count(), 4);
        // Choosing "Select Device" leaves the address alone; a device fills it.
        ui()->m_leIP->setText(QStringLiteral("10.1.1.1"));
        ui()->m_cbRmDev->setCurrentIndex(1);
        QCOMPARE(ui()->m_leIP->text(), QStringLiteral("127.0.0.1"));
        ui()->m_cbRmDev->setCurrentIndex(0);
        QCOMPARE(ui()->m_leIP->text(), QStringLiteral("127.0.0.1"));
    }

    // Follows one read from the click to the filled panel, with an entry whose values differ from
    // those of FocusAndRead(), so link mode 1 and a negative decode policy are covered as well.
    void focusReadsAndTheReplyFillsThePanel()
    {
        QTest::mouseClick(m_monitor->ScreenLabel(2), Qt::LeftButton);
        QCOMPARE(ui()->m_lbtagetChannel->text(),
                 QStringLiteral("%1:Wall A %2%3")
                     .arg(TVWallFixture::Tr("Device"), TVWallFixture::Tr("Channel"))
                     .arg(3));
        // Checked before waiting for the request: the panel is locked by the click itself, so
        // nobody can edit the previous channel's values while the read is on its way.
        QVERIFY(!ui()->rightStack->isEnabled());
        QTRY_COMPARE(Reads().size(), 1);
        const GetDigiChTourRequest read = Reads().at(0);
        QCOMPARE(read.deviceId, int(f.decoderA));
        QCOMPARE(read.channel, 2);
        // The request carries the address of the page's own record, not a copy. The reply is
        // written straight into it, so the record has to outlive the request.
        QCOMPARE(read.buffer, quintptr(m_page->LentRecord()));

        DIGI_CH_TOUR_CHANNEL &e = Lent(2);
        e.Enable = 1;
        e.LinkMode = 1;
        e.StayTime = 12;
        // Beyond the two sources on purpose: a reported index is shown as it is, 4 as No. 5, and
        // is not fitted to ItemCount. The range is checked at Apply.
        e.CurIndex = 4;
        e.DecodePolicy = -2;
        e.AVDecode = 0;
        e.ItemCount = 2;
        Source(e.Items[0], 1, "192.168.1.20", 2);
        Source(e.Items[1], 0, "192.168.1.21", 0, "Door");
        DIGI_CH_TOUR_CHANNEL &single = Lent(0); // written by an earlier read of channel 0
        single.CurIndex = 1;
        Source(single.Items[1], 1, "10.0.0.5", 3);
        // Put into the page's working record too, since the reply below answers channel 2, not
        // channel 0. This stands for the state an earlier read would have left.
        m_page->TourRecord()->channels[0] = single;
        Reply(true);

        QVERIFY(ui()->rightStack->isEnabled());
        QVERIFY(ui()->m_checkable->isChecked());
        QCOMPARE(ui()->m_cbLinkMode->currentIndex(), 1);
        QCOMPARE(ui()->m_spStayTime->value(), 12);
        // Link mode 1 shows the stay time in place of the No. field. The hidden field is still
        // filled, as the next check shows. isVisibleTo() asks about the widget's own state
        // relative to the page.
        QVERIFY(ui()->m_spStayTime->isVisibleTo(m_page.get()) &&
                !ui()->m_leCfgNum->isVisibleTo(m_page.get()));
        QCOMPARE(ui()->m_leCfgNum->text(), QStringLiteral("5"));
        // The stored policy is the list row minus 2, so -2 is row 0, "The real-time", and 0 is row
        // 2.
        QCOMPARE(ui()->m_cbDecodePolicy->currentText(), TVWallFixture::Tr("The real-time"));
        QCOMPARE(ui()->m_cbAVDecode->currentIndex(), 0);
        CMyTreeForChTour *list = ui()->m_treeChannelList;
        QVERIFY(list->IsReady());
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("1"));
        // A source without a name is listed as address and one-based channel; the second one has a
        // name and shows just that.
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("192.168.1.20:3"));
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Door"));
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
        // With link mode 1 the screen has no single source to name, so the wall shows a general
        // word instead of an address.
        QCOMPARE(m_monitor->ScreenLabel(2)->text(), TVWallFixture::Tr("multiple"));
        // CurIndex 1 picks Items[1], whose channel 3 is shown as 4. A reply for channel 2 thus
        // refreshes the texts of other screens too.
        QCOMPARE(m_monitor->ScreenLabel(0)->text(), QStringLiteral("10.0.0.5:4"));
        // A channel not read yet (or whose shown source has no address) names no source.
        QCOMPARE(m_monitor->ScreenLabel(1)->text(), TVWallFixture::Tr("TVWall.NO Message"));
        QCOMPARE(m_monitor->ScreenLabel(3)->text(), TVWallFixture::Tr("TVWall.NO Message"));
    }

    void focusWithoutAKnownLoggedInDecoder()
    {
        // A monitor without decoder focuses device 0: shown as the number, nothing sent.
        CGridPanelItem *empty = m_page->Wall()->Panel()->CreateItemAt(QRect(300, 20, 101, 101));
        QVERIFY(empty);
        // This monitor is created after init() switched the page to tour mode, so it has to be
        // taken out of editing by hand before a click on its screen counts as focusing.
        empty->setEditable(false);
        QTest::mouseClick(empty->ScreenLabel(0), Qt::LeftButton);
        QCOMPARE(ui()->m_lbtagetChannel->text(),
                 QStringLiteral("%1:0 %2%3")
                     .arg(TVWallFixture::Tr("Device"), TVWallFixture::Tr("Channel"))
                     .arg(1));
        // No read goes out for device 0, so no reply will come and the panel stays locked.
        QVERIFY(!ui()->rightStack->isEnabled());
        QCOMPARE(m_gui.Posted().size(), 0);
        QCOMPARE(m_page->FocusedDecoder(), 0);

        // -1 empties the label and keeps the focus.
        m_page->changeFocusedChannel(-1, 3);
        QVERIFY(ui()->m_lbtagetChannel->text().isEmpty());
        QCOMPARE(m_page->FocusedDecoder(), 0);

        // A decoder that is not logged in is logged in first; its login reads its channels.
        m_page->changeFocusedChannel(int(f.decoderB), 1);
        QCOMPARE(Reads().size(), 0);
        QCOMPARE(m_gui.Posted(CMD_LOGIN_DEVICE).size(), 1);
        // A login of some other device must not start the pending reads; the one that follows, for
        // decoderB, does.
        emit CConfigureHandle::GetInstance()->sig_deviceLogined(f.camera);
        QCOMPARE(Reads().size(), 0);
        emit CConfigureHandle::GetInstance()->sig_deviceLogined(f.decoderB);
        // One request at a time: the next goes out when the previous reply came.
        QCOMPARE(Reads().size(), 1);
        // The login sent the first read. Each reply releases the next one: the reply to the first
        // brings the read of channel 1, then 2, then 3, which makes four requests.
        for (int channel = 1; channel < 4; ++channel) {
            Reply(true);
            QCOMPARE(Reads().size(), channel + 1);
            QCOMPARE(Reads().last().channel, channel);
        }
        // The reply to the last channel ends the chain; the count stays at 4 and does not start
        // over.
        Reply(true);
        QCOMPARE(Reads().size(), 4);
    }

    // A failed read unlocks the panel, so the operator is not shut out, but the source list stays
    // not ready. In that state drops are refused, as dropsFillTheFirstFreeSource() shows.
    void readFailure()
    {
        QTest::mouseClick(m_monitor->ScreenLabel(0), Qt::LeftButton);
        QTRY_COMPARE(Reads().size(), 1);
        Reply(false);
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, TVWallFixture::Tr("Tip.Get digital Channel Tour failed!"));
        QVERIFY(ui()->rightStack->isEnabled());
        QVERIFY(!ui()->m_treeChannelList->IsReady());
    }

    // The policy column is a row of the list and storedPolicy what must reach the record, two
    // less: rows 0, 2 and 4 give -2, 0 and 2. The typed number is one-based and curIndex
    // zero-based.
    void applyStoresThePanel_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("curIndex");
        QTest::addColumn<int>("storedPolicy");
        QTest::newRow("empty number") << QString() << 0 << 0 << -2;
        // "0" would give -1 after subtracting one; it is stored as 0, the first source, just like
        // an empty field.
        QTest::newRow("0") << QStringLiteral("0") << 2 << 0 << 0;
        QTest::newRow("3 of three sources") << QStringLiteral("3") << 4 << 2 << 2;
    }
    // Changes the panel, applies, and follows the entry through three places: the working record,
    // the posted request and the lent record. StayTime is left alone and must keep the 7 from the
    // read.
    void applyStoresThePanel()
    {
        QFETCH(QString, number);
        QFETCH(int, policy);
        QFETCH(int, curIndex);
        QFETCH(int, storedPolicy);
        FocusAndRead(1);
        ui()->m_leCfgNum->setText(number);
        ui()->m_cbDecodePolicy->setCurrentIndex(policy);
        ui()->m_cbAVDecode->setCurrentIndex(2);
        ui()->m_checkable->setChecked(false);
        QTest::mouseClick(ui()->m_applyBtn, Qt::LeftButton);
        const DIGI_CH_TOUR_CHANNEL &e = m_page->TourRecord()->channels[1];
        QCOMPARE(e.CurIndex, curIndex);
        QCOMPARE(e.DecodePolicy, storedPolicy);
        QCOMPARE(e.AVDecode, 2);
        QCOMPARE(e.Enable, 0);
        QCOMPARE(e.StayTime, 7);
        const QList<MODEL_MESSAGE_HEAD> writes = m_gui.Posted(CMD_SET_DIGI_CH_TOUR);
        QCOMPARE(writes.size(), 1);
        const SetDigiChTourRequest write = SetDigiChTourRequest::Decode(writes.at(0));
        QCOMPARE(write.deviceId, int(f.decoderA));
        QCOMPARE(write.channel, 1);
        // The model gets the lent record with the written entry in it.
        QCOMPARE(Lent(1).CurIndex, curIndex);
        // A bytewise comparison, so the whole entry has to be carried over, including the sources
        // and fields the panel does not show.
        QCOMPARE(std::memcmp(&Lent(1), &e, sizeof e), 0);
        // A written tour is read back.
        emit CConfigureHandle::GetInstance()->digiChTourSeted(true);
        // FocusAndRead() cleared its own read, so the one counted here is the read-back after the
        // successful write.
        QCOMPARE(Reads().size(), 1);
        QCOMPARE(Reads().at(0).channel, 1);
    }

    // What the decoder cannot take is refused at Apply with a word naming it; nothing is sent
    // and the record keeps what it held. A source not in use may have no port.
    void applyRefusesWhatTheDecoderCannotTake_data()
    {
        // The source column is a zero-based index, while the messages count from 1, so index 2 is
        // reported as "Source 3". An empty message marks a row that must be accepted.
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("devType");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("linkMode");
        QTest::addColumn<QString>("message");
        const QString portText =
            TVWallFixture::Tr("TVWall.Source %1: the port must be from 1 to 65535.");
        // FocusAndRead() reports three sources, so 4 is the first number out of range.
        QTest::newRow("No. 4 of three sources")
            << QStringLiteral("4") << 0 << 0 << 37777 << 0
            << TVWallFixture::Tr("TVWall.The No. must be from 1 to %1, a source of this output.")
                   .arg(3);
        QTest::newRow("a type without a decoder protocol")
            << QStringLiteral("1") << 2 << 7 << 37777 << 0
            << TVWallFixture::Tr("TVWall.Source %1: its type (code %2) cannot be sent to the "
                                 "decoder. Choose one of the types offered.")
                   .arg(3)
                   .arg(7);
        // Source 0 is enabled, so a port of 0 is refused; the last-source row below shows that the
        // same 0 passes when the source is disabled.
        QTest::newRow("a source in use without a port")
            << QStringLiteral("1") << 0 << 0 << 0 << 0 << portText.arg(1);
        // Being disabled excuses a missing port, not an impossible one: 70000 is refused even
        // here.
        QTest::newRow("a free source's port beyond 65535")
            << QStringLiteral("1") << 1 << 0 << 70000 << 0 << portText.arg(2);
        // No. 3 selects this very source, yet its Enable flag is 0, and that flag decides whether
        // a port is required.
        QTest::newRow("a free source without a port is taken")
            << QStringLiteral("3") << 2 << 5 << 0 << 0 << QString();
        // The No. typed before switching to tour mode is hidden there: not checked, not taken.
        QTest::newRow("tour mode with a hidden No. 9 is taken")
            << QStringLiteral("9") << 0 << 0 << 37777 << 1 << QString();
    }
    void applyRefusesWhatTheDecoderCannotTake()
    {
        QFETCH(QString, number);
        QFETCH(int, source);
        QFETCH(int, devType);
        QFETCH(int, port);
        QFETCH(int, linkMode);
        QFETCH(QString, message);
        FocusAndRead(0);
        DIGI_CH_TOUR_CHANNEL &e = m_page->TourRecord()->channels[0];
        // Written straight into the record, because the values are ones the panel itself may not
        // offer, such as type 7.
        e.Items[source].DevType = devType;
        e.Items[source].Port = port;
        // Taken after the record was prepared and before the panel is touched, so a difference
        // later on can come only from Apply.
        const DIGI_CH_TOUR_CHANNEL before = e;
        ui()->m_leCfgNum->setText(number);
        ui()->m_cbLinkMode->setCurrentIndex(linkMode);
        QTest::mouseClick(ui()->m_applyBtn, Qt::LeftButton);
        if (message.isEmpty()) {
            QCOMPARE(f.prompts->count(), 0);
            QCOMPARE(m_gui.Posted(CMD_SET_DIGI_CH_TOUR).size(), 1);
            QCOMPARE(e.LinkMode, linkMode);
            // In mode 0 the typed number counts, "3" giving 2. In mode 1 the hidden "9" is ignored
            // and the index keeps the 1 it was read with.
            QCOMPARE(e.CurIndex, linkMode == 0 ? number.toInt() - 1 : before.CurIndex);
            return;
        }
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, message);
        // Asks for messages of any kind, so neither the write nor a read-back may have gone out.
        QCOMPARE(m_gui.Posted().size(), 0);
        QCOMPARE(std::memcmp(&before, &e, sizeof e), 0);
        // The rejected number stays in the field for the operator to correct.
        QCOMPARE(ui()->m_leCfgNum->text(), number);
    }

    // The panel is applied unchanged: CurIndex 1 shows as No. 2, within three sources, so Apply
    // accepts it and the failure comes from the reply alone. Only a successful write is read back.
    void writeFailure()
    {
        FocusAndRead(0);
        QTest::mouseClick(ui()->m_applyBtn, Qt::LeftButton);
        emit CConfigureHandle::GetInstance()->digiChTourSeted(false);
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text,
                 TVWallFixture::Tr("Set digital channel tour configure failed!"));
        QCOMPARE(f.prompts->at(0).title, TVWallFixture::Tr("error"));
        QCOMPARE(Reads().size(), 0);
    }

    void checkBoxesEnableSources()
    {
        FocusAndRead(0);
        QTreeWidgetItem *row = ui()->m_treeChannelList->topLevelItem(2);
        QVERIFY(row);
        row->setCheckState(0, Qt::Checked);
        // Setting the check state from code does not emit itemClicked, the signal a real click
        // would send, so the test sends it.
        emit ui()->m_treeChannelList->itemClicked(row, 0);
        QCOMPARE(m_page->TourRecord()->channels[0].Items[2].Enable, 1);
        // A tick changes the working record at once but goes to the decoder only with Apply.
        QCOMPARE(m_gui.Posted().size(), 0);
    }

    // Sends real drag events to the list's viewport, first while no tour has been read and then
    // with one enabled and two free sources.
    void dropsFillTheFirstFreeSource()
    {
        // Not ready yet: refused with a prompt.
        bool accepted = true;
        // Set inside the callback to prove that it ran; otherwise the checks on the drop would say
        // nothing.
        bool dropped = false;
        TVWallFixture::WhileDragging(
            m_page.get(), {TVWallFixture::Node(f.camera, 2)}, [&](const QMimeData *data) {
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data,
                                      Qt::LeftButton, {});
                // The enter event goes first, as in a real drag, and both events go to the
                // viewport, which is where an item view receives them.
                QApplication::sendEvent(ui()->m_treeChannelList->viewport(), &enter);
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data,
                                Qt::LeftButton, {});
                QApplication::sendEvent(ui()->m_treeChannelList->viewport(), &drop);
                accepted = drop.isAccepted();
                dropped = true;
            });
        QVERIFY(dropped);
        QVERIFY(!accepted);
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, TVWallFixture::Tr("Tip.Please select a channel!"));

        FocusAndRead(0);
        // Source 0 is in use, so its address must survive the drops unchanged.
        DIGI_CH_TOUR_ITEM &first = m_page->TourRecord()->channels[0].Items[0];
        // Three channels onto a list with sources 1 and 2 free: source 1 takes the first,
        // source 2 the second, the third finds no room and is dropped silently.
        TVWallFixture::WhileDragging(
            m_page.get(),
            {TVWallFixture::Node(f.camera, 2), TVWallFixture::Node(f.camera, 0),
             TVWallFixture::Node(f.camera, 1), TVWallFixture::Node(99999, 0)},
            [&](const QMimeData *data) {
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data,
                                      Qt::LeftButton, {});
                QApplication::sendEvent(ui()->m_treeChannelList->viewport(), &enter);
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data,
                                Qt::LeftButton, {});
                QApplication::sendEvent(ui()->m_treeChannelList->viewport(), &drop);
                // The drop is accepted although not every channel in it finds a place.
                QVERIFY(drop.isAccepted());
            });
        const DIGI_CH_TOUR_CHANNEL &e = m_page->TourRecord()->channels[0];
        QCOMPARE(QByteArray(first.Address), QByteArray("192.168.1.20"));
        // A dropped source is enabled at once, and its tick in the list below follows.
        QCOMPARE(e.Items[1].Enable, 1);
        QCOMPARE(e.Items[1].Channel, 2);
        QCOMPARE(QByteArray(e.Items[1].Address), QByteArray("127.0.0.1"));
        QCOMPARE(QByteArray(e.Items[1].Name), QByteArray("127.0.0.1:3"));
        QCOMPARE(e.Items[1].DevType, 0);
        QCOMPARE(e.Items[2].Channel, 0);
        // Free sources are filled in place, so the count stays at three.
        QCOMPARE(e.ItemCount, 3);
        QCOMPARE(ui()->m_treeChannelList->topLevelItem(1)->text(1), QStringLiteral("127.0.0.1:3"));
        QCOMPARE(ui()->m_treeChannelList->topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(m_gui.Posted().size(), 0);
    }

    // A device with a 255-character address and 63-byte credentials dropped: the source keeps
    // what fits, zero-ended, and nothing beyond its fields is touched. Typed into the remote
    // panel, text that does not fit is refused instead.
    void longTextsAreCutToTheirFields()
    {
        DEVICE_INFO d = TestDeviceStore::Record(f.store.Root(), "127.0.0.1", 9555, 3);
        std::memset(d.Adress, 'a', sizeof d.Adress - 1);
        // Copies five of the six bytes: two whole two-byte characters and the first half of a
        // third. The address thus ends in the middle of a character.
        std::memcpy(d.Adress + 250, "\xc3\xa9\xc3\xa9\xc3\xa9", 5); // UTF-8 at the end
        std::memset(d.UserName, 'u', sizeof d.UserName - 1);
        std::memset(d.PassWord, 'p', sizeof d.PassWord - 1);
        const long wide = f.store.Add(d);
        QVERIFY(wide > 0);
        FocusAndRead(0);
        DIGI_CH_TOUR_CHANNEL &e = m_page->TourRecord()->channels[0];
        // The neighbour right behind the source being filled. Any byte written past the end of
        // Items[1] would show up here.
        const DIGI_CH_TOUR_ITEM after = e.Items[2];
        Tree_Item_Node node = TVWallFixture::Node(wide, 12);
        // Calls the drop handler directly, without drag events. Source 0 is in use, so the device
        // lands in Items[1].
        m_page->onDropEvent(&node);
        const DIGI_CH_TOUR_ITEM &s = e.Items[1];
        // qstrnlen returns the field size if it finds no zero, so 63 in a 64-byte field proves
        // both that the text is as long as it can be and that it is ended.
        QCOMPARE(qstrnlen(s.Address, sizeof s.Address), size_t(63));
        QCOMPARE(qstrnlen(s.Name, sizeof s.Name), size_t(31));
        QCOMPARE(qstrnlen(s.UserName, sizeof s.UserName), size_t(31));
        QCOMPARE(qstrnlen(s.PassWord, sizeof s.PassWord), size_t(31));
        QCOMPARE(std::memcmp(&after, &e.Items[2], sizeof after), 0);

        // The remote panel never shows the stored password, and refuses what does not fit
        // rather than cutting it: the source stays as it was and the panel open.
        emit ui()->m_treeChannelList->doubleClicked(ui()->m_treeChannelList->model()->index(1, 0));
        QCOMPARE(ui()->rightStack->currentWidget(), ui()->stackpage2);
        QCOMPARE(m_page->SelectedItem(), 1);
        QVERIFY(ui()->m_lePassword->text().isEmpty());
        const DIGI_CH_TOUR_ITEM dropped = s;
        // 40 characters are few enough to look harmless but take 80 bytes in UTF-8, against the 31
        // the field can hold.
        ui()->m_leCfgName->setText(QString(40, QChar(0x00e9)));
        ui()->m_leUserName->setText(QString(80, QLatin1Char('x')));
        QTest::mouseClick(ui()->m_determineBtn, Qt::LeftButton);
        QCOMPARE(ui()->rightStack->currentWidget(), ui()->stackpage2);
        // Two texts are too long, yet there is one prompt, and it names the configuration name.
        // The label's last character is chopped off before comparing, so the prompt only has to
        // begin with the rest of it.
        QCOMPARE(f.prompts->count(), 1);
        QVERIFY(f.prompts->at(0).text.startsWith(
            TVWallFixture::Tr("TVWall.ConfigureName:").chopped(1)));
        QCOMPARE(std::memcmp(&dropped, &s, sizeof s), 0);
        QCOMPARE(std::memcmp(&after, &e.Items[2], sizeof after), 0);
    }

    // Opens the remote panel on a source three times: OK without an edit, OK with another type,
    // and Cancel. The record is checked after each.
    void remotePanelRoundTrip()
    {
        FocusAndRead(0);
        DIGI_CH_TOUR_ITEM &item = m_page->TourRecord()->channels[0].Items[0];
        // Values other than 0 for the fields Source() leaves alone, so that losing one of them on
        // the way through the panel is noticed.
        item.DevType = 2;
        item.StreamType = 1;
        item.Protocol = 1;
        item.Preset = 12;
        item.PresetEnable = 1;
        qstrncpy(item.UserName, "viewer", sizeof item.UserName);
        m_page->onRomoteChannelModeUI(ui()->m_treeChannelList->model()->index(0, 0));
        // The row's data holds the type code; the position in the list need not equal it, so code
        // and text are checked separately.
        QCOMPARE(ui()->m_cbDevType->currentData().toInt(), 2);
        QCOMPARE(ui()->m_cbDevType->currentText(), TVWallFixture::Tr("TVWall.Rtsp over TCP"));
        QCOMPARE(ui()->m_leIP->text(), QStringLiteral("192.168.1.20"));
        QCOMPARE(ui()->m_lePort->text(), QStringLiteral("37777"));
        QCOMPARE(ui()->m_cbRmChannel->currentText(), QStringLiteral("3"));
        QCOMPARE(ui()->m_cbStreamType->currentIndex(), 1);
        QVERIFY(ui()->m_presetEnable->isChecked());
        QCOMPARE(ui()->m_lePreset->text(), QStringLiteral("12"));
        QCOMPARE(ui()->m_leUserName->text(), QStringLiteral("viewer"));
        // The panel is narrow; each field still shows the whole of its text (once laid out).
        QCoreApplication::processEvents();
        for (QComboBox *box :
             {ui()->m_cbDevType, ui()->m_cbRmDev, ui()->m_cbStreamType, ui()->m_cbProtocol})
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->objectName()));
        // A long address, put in just for the width check, which also wants 12 pixels to spare
        // beside the text.
        ui()->m_leIP->setText(QStringLiteral("192.168.100.200"));
        for (QLineEdit *edit : {ui()->m_leCfgName, ui()->m_leIP, ui()->m_leUserName}) {
            const int textWidth = edit->fontMetrics().horizontalAdvance(edit->displayText());
            QVERIFY2(textWidth + 12 <= edit->width(), qPrintable(edit->objectName()));
        }
        // The original address has to be back before OK, or the comparison of the whole source
        // below would fail.
        ui()->m_leIP->setText(QStringLiteral("192.168.1.20"));
        const DIGI_CH_TOUR_ITEM before = item;
        QTest::mouseClick(ui()->m_determineBtn, Qt::LeftButton);
        // No such device in the store, so no channel list: OK without an edit keeps the
        // source's channel, and everything else of it.
        QCOMPARE(item.Channel, 2);
        QCOMPARE(std::memcmp(&before, &item, sizeof item), 0);
        // A type chosen from the list stores that type's code.
        m_page->onRomoteChannelModeUI(ui()->m_treeChannelList->model()->index(0, 0));
        // Looked up by its text, so the test does not depend on where the type stands in the list.
        ui()->m_cbDevType->setCurrentIndex(
            ui()->m_cbDevType->findText(TVWallFixture::Tr("TVWall.Rtsp multicast")));
        QTest::mouseClick(ui()->m_determineBtn, Qt::LeftButton);
        QCOMPARE(item.DevType, 5);
        QCOMPARE(item.Channel, 2);
        // Cancel stores nothing.
        m_page->onRomoteChannelModeUI(ui()->m_treeChannelList->model()->index(0, 0));
        ui()->m_lePreset->setText(QStringLiteral("99"));
        QTest::mouseClick(ui()->m_remoteCancelBtn, Qt::LeftButton);
        // The 99 typed before Cancel is gone and the source still has the 12 set at the start.
        QCOMPARE(item.Preset, 12);
        QCOMPARE(m_gui.Posted().size(), 0);
    }

    void splitChangeOnlineAndOffline()
    {
        m_monitor->SplitButton()->click(); // 4 -> 1 on the online decoder
        QList<MODEL_MESSAGE_HEAD> sent = m_gui.Posted(CMD_SET_DECODE_SCREEN_DIV);
        QCOMPARE(sent.size(), 1);
        const SetDecodeScreenDivRequest request = SetDecodeScreenDivRequest::Decode(sent.at(0));
        QCOMPARE(request.deviceId, int(f.decoderA));
        QCOMPARE(request.oneChannel, 1);
        QCOMPARE(request.channel, 0);
        QCOMPARE(f.prompts->count(), 0);

        // Gone offline: a prompt, the monitor put back to what the store knows, nothing sent.
        CDataCenter::GetInstance()->SetDeviceState(f.decoderA, 0);
        // click() does nothing on a disabled button, so the button is enabled by hand to make sure
        // the second click reaches the page.
        m_monitor->SplitButton()->setEnabled(true);
        m_monitor->SplitButton()->click();
        // Still the one request from the first click; the offline click added none.
        QCOMPARE(m_gui.Posted(CMD_SET_DECODE_SCREEN_DIV).size(), 1);
        QCOMPARE(f.prompts->count(), 1);
        QVERIFY(f.prompts->at(0).text.startsWith(
            TVWallFixture::Tr("The device has been dropped or logined out!")));
        QCOMPARE(m_monitor->ScreenCount(), 1);
        // With the decoder offline the button ends up disabled, so the operator cannot simply keep
        // clicking it.
        QVERIFY(!m_monitor->SplitButton()->isEnabled());
    }

    void screenDivisionReplies()
    {
        // The signal names a decoder and nothing more, so the new division has to be in the data
        // centre before it is emitted. The monitor then goes from four screens to one.
        CDataCenter::GetInstance()->SetDecoderScreenMode(f.decoderA, 1);
        emit CConfigureHandle::GetInstance()->refreshDecodeScreenDiv(ulong(f.decoderA));
        QCOMPARE(m_monitor->ScreenCount(), 1);
        QCOMPARE(f.prompts->count(), 0);
        // This test stored no screen mode for decoderB, and the reply for it is reported as a
        // failure.
        emit CConfigureHandle::GetInstance()->refreshDecodeScreenDiv(ulong(f.decoderB));
        QCOMPARE(f.prompts->count(), 1);
        QCOMPARE(f.prompts->at(0).text, TVWallFixture::Tr("Get screen division failed!"));
    }

    // The wall's Save and Cancel: a save the user folder cannot take says so and leaves the
    // file and the store's decoders as they were, keeping the operator's layout for another
    // try; Cancel puts back the layout last saved.
    void layoutSaveFailsAndCancelRestores()
    {
        TempProgramTree tree(TempProgramTree::Empty);
        QVERIFY(tree.isValid());
        CDataCenter *data = CDataCenter::GetInstance();
        // The user comes before GetUserFolder(), since the folder depends on who is logged in, and
        // both come before the new page, so that it starts from this empty folder rather than from
        // what the page of init() found.
        QVERIFY(data->SetCurrentUser(QStringLiteral("admin")));
        QVERIFY(QDir().mkpath(data->GetUserFolder()));
        // ui() and Wall() refer to this page from here on. The test creates its own monitors and
        // does not use m_monitor, which was made on the previous page.
        m_page.reset(new CTVWallPage(CConfigureHandle::GetInstance()));
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->changeEditMode(EDITMODE_WALL);
        CTVWall *wall = m_page->Wall();
        CGridPanel *panel = wall->Panel();
        auto bind = [wall](CGridPanelItem *monitor, long decoder) {
            monitor->setDecoder(ulong(decoder));
            wall->onDecoderSeted(ulong(decoder), 0, monitor);
        };
        CGridPanelItem *first = panel->CreateItemAt(QRect(20, 20, 201, 161));
        QVERIFY(first);
        bind(first, f.decoderA);
        // Remembered in the form the panel stores, to compare with the monitor rebuilt by Cancel.
        const QRect firstRect = panel->StoredRect(first);
        QTest::mouseClick(ui()->m_saveBtn, Qt::LeftButton);
        QCOMPARE(f.prompts->count(), 0);
        const QString file = data->GetUserFolder() + QStringLiteral("/TVWall.xml");
        // Gives an empty array when the file cannot be opened, so a missing file fails the DEVID
        // check below instead of passing unnoticed.
        auto read = [](const QString &path) {
            QFile in(path);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray saved = read(file);
        QVERIFY(saved.contains("DEVID=\"" + QByteArray::number(qlonglong(f.decoderA)) + "\""));
        QCOMPARE(data->WallDecoders(), QList<quint32>{quint32(f.decoderA)});

        CGridPanelItem *second = panel->CreateItemAt(QRect(300, 20, 201, 161));
        QVERIFY(second);
        bind(second, f.decoderB);
        {
            // Lives in its own block: the folder is blocked just for the failing save and is
            // usable again at the closing brace, before the file is read from its normal place.
            UnwritableFolder blocked(data->GetUserFolder());
            QVERIFY(blocked.isValid());
            QTest::mouseClick(ui()->m_saveBtn, Qt::LeftButton);
            QCOMPARE(f.prompts->count(), 1);
            QCOMPARE(f.prompts->at(0).text, TVWallFixture::Tr("Tip.Save TVwall configure failed!"));
            // While the folder is blocked, the earlier file is found at the path Aside() gives;
            // its content must be what the first save wrote.
            QCOMPARE(read(blocked.Aside(QStringLiteral("TVWall.xml"))), saved);
        }
        QCOMPARE(read(file), saved);
        QCOMPARE(data->WallDecoders(), QList<quint32>{quint32(f.decoderA)});
        // Both monitors are still on the wall, so the failed save did not cost the operator the
        // new one.
        QCOMPARE(panel->Items().size(), 2);

        QTest::mouseClick(ui()->m_cancelBtn, Qt::LeftButton);
        QCOMPARE(panel->Items().size(), 1);
        CGridPanelItem *back = panel->Items().at(0);
        QCOMPARE(panel->StoredRect(back), firstRect);
        QCOMPARE(back->Decoder(), ulong(f.decoderA));
        // The wall's decoder map is put back together with the monitors; decoderB, which was never
        // saved, is gone from it.
        QCOMPARE(wall->DecoderMap().keys(), QList<quint32>{quint32(f.decoderA)});
        QCOMPARE(f.prompts->count(), 1);
        // Destroys the page while the temporary tree, a local of this test, still exists.
        // cleanup() would do it only after the tree was gone.
        m_page.reset();
    }

    // The link mode shows "No." or the stay time in the rows below the Enable switch; the switch
    // stays where it is when the choice changes.
    void enableSwitchStaysPutAcrossLinkModes()
    {
        FocusAndRead(0);
        QCOMPARE(ui()->m_cbLinkMode->currentIndex(), 0);
        // Applies pending layout changes now, so the position read next is final and not that of
        // an earlier pass.
        ui()->rightStack->layout()->activate();
        const QPoint single = ui()->m_checkable->mapTo(m_page.get(), QPoint());
        // Chooses the row through the popup, as an operator would, instead of setting the index
        // from code.
        QTest::mouseClick(ui()->m_cbLinkMode, Qt::LeftButton);
        QTest::keyClick(ui()->m_cbLinkMode->view(), Qt::Key_Down);
        QTest::keyClick(ui()->m_cbLinkMode->view(), Qt::Key_Return);
        QTRY_COMPARE(ui()->m_cbLinkMode->currentIndex(), 1);
        QVERIFY(ui()->m_spStayTime->isVisible());
        ui()->rightStack->layout()->activate();
        // Compared in page coordinates, so a shift of any container between the switch and the
        // page would count too.
        QCOMPARE(ui()->m_checkable->mapTo(m_page.get(), QPoint()), single);
    }

    // The tour panel's Cancel: the focused channel's switch, lists and source ticks go back to
    // the tour the decoder reported; nothing is sent.
    void tourCancelPutsBackTheStoredTour()
    {
        FocusAndRead(0);
        ui()->m_checkable->setChecked(false);
        ui()->m_cbLinkMode->setCurrentIndex(1);
        ui()->m_cbAVDecode->setCurrentIndex(2);
        QTreeWidgetItem *row = ui()->m_treeChannelList->topLevelItem(2);
        QVERIFY(row);
        row->setCheckState(0, Qt::Checked);
        emit ui()->m_treeChannelList->itemClicked(row, 0);
        // The tick is already in the working record before Cancel, so putting back the widgets
        // alone would not be enough.
        QCOMPARE(m_page->TourRecord()->channels[0].Items[2].Enable, 1);

        QTest::mouseClick(ui()->m_tourCancelBtn, Qt::LeftButton);
        // The values of FocusAndRead() return: enabled, link mode 0, row 1 for AVDecode and source
        // 2 disabled. No message is posted, so they come from what the page kept and not from a
        // new read.
        QVERIFY(ui()->m_checkable->isChecked());
        QCOMPARE(ui()->m_cbLinkMode->currentIndex(), 0);
        QCOMPARE(ui()->m_cbAVDecode->currentIndex(), 1);
        QCOMPARE(m_page->TourRecord()->channels[0].Items[2].Enable, 0);
        QCOMPARE(ui()->m_treeChannelList->topLevelItemCount(), 3);
        QCOMPARE(ui()->m_treeChannelList->topLevelItem(2)->checkState(0), Qt::Unchecked);
        QCOMPARE(m_gui.Posted().size(), 0);
    }
};

// Supplies main() with the application object the widgets need. The moc output is included
// afterwards because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTvWallPage)
#include "tst_tvwall_gui_page.moc"
