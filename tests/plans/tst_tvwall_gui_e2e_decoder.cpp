// The TV wall end to end: the program's main window and device logic, a simulated decoder and a
// simulated recorder on loopback. The operator opens the business page's TV wall, draws a
// monitor and drops the decoder on it, focuses its screen (the tour is read from the decoder),
// edits a source, enables another, drops a recorder channel on the first free source, sets the
// output's tour, stay time and decoding and applies (the decoder keeps what was written, with
// the protocol of the program's own devices for their channels, and the page shows what it
// reads back); a split
// change reaches the decoder as one screen-division write; with the decoder gone it prompts and
// sends nothing. With CORVANE_SHOT_DIR set, the page is saved in layout and in tour mode.
//
// A table over the remote channel panel's sources: each opened, closed with OK and applied, as
// the decoder then holds it: a source left unedited (one of the program's devices, and one at an
// address and port of none of them) keeps its channel, an edited channel is taken, every entry
// of the type list reaches the decoder with a protocol it knows, and what the decoder cannot take
// (a port beyond 65535, a shown-source number beyond the output's sources) is refused with a
// message naming the field and nothing written. A second table types into the panel what the
// source record cannot hold whole (a name, user name or password over its field, an account
// character outside Latin-1, an address that is none): refused naming the field, and the
// corrected value held by the decoder as typed.
#include "DeviceTreeDrag.h"
#include "PromptRecorder.h"
#include "SimulatedDeviceEntry.h"
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "devsim.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/MyDeviceListModel.h"
#include "plans/BusManagePage.h"
#include "plans/BusinessRegistration.h"
#include "GridPanelMouse.h"
#include "plans/GridPanel.h"
#include "plans/GridPanelItem.h"
#include "plans/MyLabel.h"
#include "plans/MyTreeForChTour.h"
#include "plans/TVWall.h"
#include "plans/TVWallOption.h"
#include "plans/TVWallPage.h"
#include "store/DataCenter.h"
#include "widgets/MyToolBox.h"
#include "widgets/PictureButton.h"
#include "widgets/ToolBoxItem.h"

#include "ui_TVWallOption.h"
#include "ui_TVWallPage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kTvWallModule = 2;

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// A double click as the window system delivers it: press, release, double click, release.
void DoubleClick(QWidget *w, QPoint at)
{
    const QPoint g = w->mapToGlobal(at);
    SendMouse(w, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonDblClick, g, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, g, Qt::LeftButton, Qt::NoButton);
}

// The row of the option panel's tree that shows `text` (searched depth first).
QModelIndex FindRow(const QAbstractItemModel *model, const QString &text,
                    const QModelIndex &parent = {})
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        const QModelIndex below = FindRow(model, text, index);
        if (below.isValid())
            return below;
    }
    return {};
}

// A click on the check box of a tour list row, where the item delegate draws it.
void ClickCheckBox(QTreeWidget *list, QTreeWidgetItem *item)
{
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

QStringList Rows(QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = list->topLevelItem(i);
        rows << QStringLiteral("%1 %2 %3")
                    .arg(row->text(0), row->text(1),
                         row->checkState(0) == Qt::Checked ? QStringLiteral("on")
                                                           : QStringLiteral("off"));
    }
    return rows;
}

void Text(char *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

NET_CFG_TOUR_SOURCE Source(bool enabled, const char *name, int port, int channel)
{
    NET_CFG_TOUR_SOURCE s{};
    s.enabled = enabled ? 1 : 0;
    Text(s.name, sizeof s.name, name);
    Text(s.address, sizeof s.address, "127.0.0.1");
    Text(s.user, sizeof s.user, "admin");
    s.valid = 1;
    s.port = port;
    s.channel = channel;
    s.protocol = KESTRIN_TOUR_PROTOCOL_B;
    return s;
}

// The decoder's output 0 offers three sources, the first in use; the other outputs none.
std::vector<uint8_t> DecoderTours(int recorderPort)
{
    std::vector<uint8_t> whole(KESTRIN_CFG_CHANNELS * sizeof(NET_CFG_TOUR), 0);
    NET_CFG_TOUR t{};
    t.enabled = 1;
    t.mode = 0;
    t.value12 = 0;
    t.count = 3;
    t.sources[0] = Source(true, "Lobby", recorderPort, 0);
    t.sources[1] = Source(false, "Door", recorderPort, 1);
    t.sources[2] = Source(false, "", recorderPort, 2);
    std::memcpy(whole.data(), &t, sizeof t);
    return whole;
}

NET_CFG_TOUR StoredTour(const devsim::Simulator &sim, int device, int channel)
{
    NET_CFG_TOUR t{};
    std::vector<uint8_t> whole;
    if (sim.StoredConfig(device, KESTRIN_CFG_TOUR, -1, &whole) &&
        whole.size() >= (channel + 1) * sizeof t)
        std::memcpy(&t, whole.data() + channel * sizeof t, sizeof t);
    return t;
}

int DivisionMode(const devsim::Simulator &sim, int device)
{
    std::vector<uint8_t> division;
    int32_t mode = -1;
    if (sim.StoredConfig(device, KESTRIN_CFG_SCREEN_DIVISION, -1, &division) &&
        division.size() >= 8)
        std::memcpy(&mode, division.data() + 4, sizeof mode);
    return mode;
}

int Received(const devsim::Simulator &sim, int device, kestrin::Msg type, int command)
{
    int n = 0;
    for (const devsim::Received &r : sim.ReceivedMessages(device))
        n += r.type == uint16_t(type) && r.command == command ? 1 : 0;
    return n;
}

// The decoder's output 0 for the panel table: an own device's source (the recorder, channel 3),
// one at an address and port of none of the program's devices ("Camera 03", channel 3), and two
// more of other kinds. `change` alters the decoder's copy before the row reads it.
NET_CFG_TOUR PanelTour(int recorderPort)
{
    NET_CFG_TOUR t{};
    t.enabled = 1;
    t.mode = 0;
    t.value12 = 0;
    t.stayTime = 10;
    t.avDecode = 2;
    t.count = 4;
    t.sources[0] = Source(true, "Lobby", recorderPort, 2);
    t.sources[0].protocol = KESTRIN_TOUR_PROTOCOL_NATIVE;
    t.sources[1] = Source(true, "Camera 03", 5000, 2);
    t.sources[2] = Source(false, "Gate", 5001, 0);
    t.sources[2].protocol = KESTRIN_TOUR_PROTOCOL_C;
    t.sources[3] = Source(false, "", 5002, 1);
    t.sources[3].protocol = KESTRIN_TOUR_PROTOCOL_A;
    return t;
}

std::vector<uint8_t> WholeTour(const NET_CFG_TOUR &output0)
{
    std::vector<uint8_t> whole(KESTRIN_CFG_CHANNELS * sizeof(NET_CFG_TOUR), 0);
    std::memcpy(whole.data(), &output0, sizeof output0);
    return whole;
}

// The type list's entries as the operator reads them, with the protocol each reaches the decoder
// with.
struct TypeProtocol
{
    const char *text;
    int protocol;
};
const TypeProtocol kTypeProtocols[] = {{"IPC", KESTRIN_TOUR_PROTOCOL_NATIVE},
                                       {"Rtsp", KESTRIN_TOUR_PROTOCOL_B},
                                       {"TVWall.Rtsp over TCP", KESTRIN_TOUR_PROTOCOL_A},
                                       {"TVWall.Rtsp multicast", KESTRIN_TOUR_PROTOCOL_C}};

// Types text with key events; a character outside ASCII comes as a key event carrying its text,
// as a keyboard layout or input method sends it.
void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A text field of the decoder's source record as it holds it.
template <std::size_t N> QByteArray Held(const char (&field)[N])
{
    return QByteArray(field, int(qstrnlen(field, N)));
}

void Shot(QWidget *window, const char *name)
{
    const QString folder = qEnvironmentVariable("CORVANE_SHOT_DIR");
    if (!folder.isEmpty())
        window->grab().save(folder + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

class TestTvWallE2eDecoder : public QObject
{
    Q_OBJECT

    // The program with a decoder on a monitor of the wall, in tour mode, for the panel table.
    struct PanelRig
    {
        TempProgramTree tree;
        devsim::Simulator sim;
        int simDecoder = -1;
        int recorderPort = 0;
        std::unique_ptr<CMainWidget> window;
        CTVWallPage *page = nullptr;
        CGridPanelItem *monitor = nullptr;
    };
    std::unique_ptr<PanelRig> m_rig;

    void BuildRig()
    {
        auto rig = std::make_unique<PanelRig>();
        QVERIFY(rig->tree.isValid());
        CInitLanguage::GetInstance()->ScanLanguages(rig->tree.binDir());
        CInitLanguage::GetInstance()->SetLanguage(rig->tree.path("User/Config.ini"));
        RegisterBusinessPage();
        devsim::Simulator &sim = rig->sim;
        QVERIFY(sim.Start());
        devsim::DeviceSpec decoderSpec;
        decoderSpec.name = "Wall Decoder";
        decoderSpec.kind = KESTRIN_KIND_NVR;
        decoderSpec.analogChannels = 0;
        decoderSpec.digitalChannels = 4;
        rig->simDecoder = sim.AddDevice(decoderSpec);
        devsim::DeviceSpec recorderSpec;
        recorderSpec.name = "Gate Recorder";
        const int simRecorder = sim.AddDevice(recorderSpec);
        QVERIFY(rig->simDecoder >= 0 && simRecorder >= 0);
        rig->recorderPort = sim.Port(simRecorder);
        sim.StoreConfig(rig->simDecoder, KESTRIN_CFG_TOUR, -1,
                        WholeTour(PanelTour(rig->recorderPort)));

        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser("admin"));
        store->LoadAll();
        MainWidgetOptions options;
        options.startBackup = false;
        rig->window = std::make_unique<CMainWidget>(nullptr, options);
        rig->window->resize(1200, 760);
        rig->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig->window.get()));
        const long decoder =
            AddSimulatedDevice(rig->window.get(), "Wall Decoder", sim.Port(rig->simDecoder));
        const long recorder =
            AddSimulatedDevice(rig->window.get(), "Gate Recorder", rig->recorderPort);
        QVERIFY(decoder > 0 && recorder > 0);
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(decoder), 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(recorder), 2, kWaitMs);

        QTest::mouseClick(rig->window->PageButton(4), Qt::LeftButton);
        auto *business = qobject_cast<CBusManagePage *>(rig->window->CenterPage());
        QVERIFY(business);
        QTest::mouseClick(business->ToolBox()->Header(2), Qt::LeftButton);
        rig->page = qobject_cast<CTVWallPage *>(business->ModulePage(kTvWallModule));
        auto *option = qobject_cast<CTVWallOption *>(business->ModuleItem(kTvWallModule));
        QVERIFY(rig->page && option);
        QTRY_VERIFY(rig->page->isVisible());
        QTreeView *devices = option->Form()->m_deviceTree;
        const QModelIndex decoderRow = FindRow(devices->model(), QStringLiteral("Wall Decoder"));
        QVERIFY(decoderRow.isValid());
        CGridPanel *panel = rig->page->Wall()->Panel();
        Draw(panel, QPoint(1, 1), QPoint(12, 9));
        QCOMPARE(panel->Items().size(), 1);
        rig->monitor = panel->Items().at(0);
        QVERIFY(DeviceTreeDrag::DropDuringDrag(rig->monitor,
                                               devices->model()->mimeData({decoderRow}), devices));
        QTest::mouseClick(option->Form()->m_MonitorPlanModeBtn, Qt::LeftButton);
        QVERIFY(rig->page->Form()->rightStack->isVisible());
        m_rig = std::move(rig);
    }

    // The decoder's output 0 as the row wants it, read by a focus on the monitor's first
    // screen; the decoder's traffic counted from here.
    void FocusOutput(const NET_CFG_TOUR &output0)
    {
        PanelRig &rig = *m_rig;
        rig.sim.StoreConfig(rig.simDecoder, KESTRIN_CFG_TOUR, -1, WholeTour(output0));
        Ui::CTVWallPage *ui = rig.page->Form();
        // No request of an earlier row is still out.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page->RequestsPending(), kWaitMs);
        rig.sim.ClearReceived(rig.simDecoder);
        QTest::mouseClick(rig.monitor->ScreenLabel(0), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            Received(rig.sim, rig.simDecoder, kestrin::Msg::GetConfig, KESTRIN_CFG_TOUR) >= 1 &&
                !rig.page->RequestsPending() && ui->rightStack->isEnabled(),
            kWaitMs);
        QCOMPARE(ui->m_treeChannelList->topLevelItemCount(), output0.count);
        QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage1);
        rig.sim.ClearReceived(rig.simDecoder);
    }

    void OpenSource(int row)
    {
        Ui::CTVWallPage *ui = m_rig->page->Form();
        CMyTreeForChTour *list = ui->m_treeChannelList;
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        DoubleClick(list->viewport(), QPoint(rect.right() - 10, rect.center().y()));
        QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage2);
    }

    // Apply, then the write as the decoder received it, and the read that follows it.
    void ApplyAndWaitForTheWrite()
    {
        PanelRig &rig = *m_rig;
        Ui::CTVWallPage *ui = rig.page->Form();
        QTest::mouseClick(ui->m_applyBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            Received(rig.sim, rig.simDecoder, kestrin::Msg::SetConfig, KESTRIN_CFG_TOUR) == 1,
            kWaitMs);
        // The adapter's read before its write, then the page's read after it.
        QTRY_VERIFY_WITH_TIMEOUT(
            Received(rig.sim, rig.simDecoder, kestrin::Msg::GetConfig, KESTRIN_CFG_TOUR) >= 2 &&
                !rig.page->RequestsPending() && ui->rightStack->isEnabled(),
            kWaitMs);
    }

    static void Retype(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

private slots:
    void cleanupTestCase()
    {
        if (!m_rig)
            return;
        m_rig->window.reset();
        m_rig.reset();
        CMyDeviceListModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
    }

    void wallAndTourWithASimulatedDecoder()
    {
        TempProgramTree tree;
        QVERIFY(tree.isValid());
        CInitLanguage::GetInstance()->ScanLanguages(tree.binDir());
        CInitLanguage::GetInstance()->SetLanguage(tree.path("User/Config.ini"));
        RegisterBusinessPage();

        devsim::Simulator sim;
        QVERIFY(sim.Start());
        devsim::DeviceSpec decoderSpec;
        decoderSpec.name = "Wall Decoder";
        decoderSpec.kind = KESTRIN_KIND_NVR; // the client's device type 4, a decoder
        decoderSpec.analogChannels = 0;
        decoderSpec.digitalChannels = 4;
        const int simDecoder = sim.AddDevice(decoderSpec);
        devsim::DeviceSpec recorderSpec;
        recorderSpec.name = "Gate Recorder";
        const int simRecorder = sim.AddDevice(recorderSpec);
        QVERIFY(simDecoder >= 0 && simRecorder >= 0);
        const int recorderPort = sim.Port(simRecorder);
        sim.StoreConfig(simDecoder, KESTRIN_CFG_TOUR, -1, DecoderTours(recorderPort));

        CDataCenter *store = CDataCenter::GetInstance();
        QVERIFY(store->SetCurrentUser("admin"));
        store->LoadAll();

        // The program's own style sheet, as its start-up sets it.
        QFile style(tree.path(QStringLiteral("Resources/Style.conf")));
        QVERIFY(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));

        MainWidgetOptions options;
        options.startBackup = false;
        auto window = std::make_unique<CMainWidget>(nullptr, options);
        window->resize(1200, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        PromptRecorder prompts(1);

        const long decoder = AddSimulatedDevice(window.get(), "Wall Decoder", sim.Port(simDecoder));
        const long recorder = AddSimulatedDevice(window.get(), "Gate Recorder", recorderPort);
        QVERIFY(decoder > 0 && recorder > 0 && decoder != recorder);
        // Logged in: the decoder is known as one.
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(decoder), 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDeviceState(recorder), 2, kWaitMs);
        DEVICE_INFO info;
        QVERIFY(store->CopyDeviceInfo(decoder, &info));
        QCOMPARE(info.DevType, 4);
        QCOMPARE(info.DigitChannel, 4);
        // The automatic login of the added decoder asked for its screen division: one screen.
        QTRY_COMPARE_WITH_TIMEOUT(store->GetDecoderScreenMode(decoder), 1, kWaitMs);

        // Business page, then its TV wall item.
        QTest::mouseClick(window->PageButton(4), Qt::LeftButton);
        auto *business = qobject_cast<CBusManagePage *>(window->CenterPage());
        QVERIFY(business);
        QTRY_VERIFY(business->isVisible());
        QCOMPARE(business->ModuleAt(2), kTvWallModule);
        QTest::mouseClick(business->ToolBox()->Header(2), Qt::LeftButton);
        auto *page = qobject_cast<CTVWallPage *>(business->ModulePage(kTvWallModule));
        auto *option = qobject_cast<CTVWallOption *>(business->ModuleItem(kTvWallModule));
        QVERIFY(page && option);
        QTRY_VERIFY(page->isVisible() && option->isVisible());
        Ui::CTVWallPage *ui = page->Form();
        QTreeView *devices = option->Form()->m_deviceTree;

        // Wall configuration: the tree offers the decoder only.
        QVERIFY(ui->bottom->isVisible());
        QVERIFY(!ui->rightStack->isVisible());
        QVERIFY(!FindRow(devices->model(), QStringLiteral("Gate Recorder")).isValid());
        const QModelIndex decoderRow = FindRow(devices->model(), QStringLiteral("Wall Decoder"));
        QVERIFY(decoderRow.isValid());

        // A monitor drawn on the grid, the decoder dragged onto it.
        CGridPanel *panel = page->Wall()->Panel();
        Draw(panel, QPoint(1, 1), QPoint(12, 9));
        QCOMPARE(panel->Items().size(), 1);
        CGridPanelItem *monitor = panel->Items().at(0);
        QVERIFY(DeviceTreeDrag::DropDuringDrag(monitor, devices->model()->mimeData({decoderRow}),
                                               devices));
        QCOMPARE(monitor->Decoder(), ulong(decoder));
        QCOMPARE(monitor->Title(), QStringLiteral("Wall Decoder"));
        QCOMPARE(monitor->ScreenCount(), 1);
        QVERIFY(monitor->SplitButton()->isEnabled() && !monitor->SplitButton()->isChecked());

        // Saved: the layout file names the decoder, and the store knows it is on the wall.
        QTest::mouseClick(ui->m_saveBtn, Qt::LeftButton);
        QFile layout(store->GetUserFolder() + QStringLiteral("/TVWall.xml"));
        QVERIFY(layout.open(QIODevice::ReadOnly));
        QVERIFY(layout.readAll().contains(QStringLiteral("DEVID=\"%1\"").arg(decoder).toUtf8()));
        QVERIFY(store->WallDecoders().contains(quint32(decoder)));
        Shot(window.get(), "tvwall-layout.png");

        // Tour configuration: the channel panel shows, the tree offers the recorder's channels.
        QTest::mouseClick(option->Form()->m_MonitorPlanModeBtn, Qt::LeftButton);
        QVERIFY(ui->rightStack->isVisible() && !ui->bottom->isVisible());
        QVERIFY(option->Form()->m_MonitorPlanModeBtn->isChecked());
        QVERIFY(!FindRow(devices->model(), QStringLiteral("Wall Decoder")).isValid());
        const QModelIndex recorderRow = FindRow(devices->model(), QStringLiteral("Gate Recorder"));
        QVERIFY(recorderRow.isValid());
        QCOMPARE(devices->model()->rowCount(recorderRow), 4);

        // Focus: the output's tour is read from the decoder and fills the panel and the list.
        sim.ClearReceived(simDecoder);
        QTest::mouseClick(monitor->ScreenLabel(0), Qt::LeftButton);
        QCOMPARE(ui->m_lbtagetChannel->text(),
                 QStringLiteral("%1:Wall Decoder %2%3").arg(Tr("Device"), Tr("Channel")).arg(1));
        CMyTreeForChTour *list = ui->m_treeChannelList;
        QTRY_VERIFY_WITH_TIMEOUT(ui->rightStack->isEnabled() && list->IsReady(), kWaitMs);
        QVERIFY(Received(sim, simDecoder, kestrin::Msg::GetConfig, KESTRIN_CFG_TOUR) >= 1);
        QCOMPARE(Rows(list), QStringList({"1 Lobby on", "2 Door off", "3 127.0.0.1:3 off"}));
        QVERIFY(ui->m_checkable->isChecked());
        QCOMPARE(ui->m_cbLinkMode->currentIndex(), 0);
        QCOMPARE(ui->m_leCfgNum->text(), QStringLiteral("1"));
        QCOMPARE(monitor->ScreenLabel(0)->text(), QStringLiteral("127.0.0.1:1"));

        // The first source edited on the remote channel panel: a new name and channel 3.
        const QRect firstRow = list->visualItemRect(list->topLevelItem(0));
        DoubleClick(list->viewport(), QPoint(firstRow.right() - 10, firstRow.center().y()));
        QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage2);
        QCOMPARE(ui->m_leCfgName->text(), QStringLiteral("Lobby"));
        QCOMPARE(ui->m_cbRmChannel->count(),
                 4); // the recorder of the data store, by address and port
        QCOMPARE(ui->m_cbRmChannel->currentIndex(), 0);
        ui->m_leCfgName->selectAll();
        QTest::keyClicks(ui->m_leCfgName, QStringLiteral("Front Lobby"));
        ui->m_cbRmChannel->setCurrentIndex(2);
        QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
        QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage1);

        // The second source switched on with its check box; a recorder channel dropped on the
        // list takes the first source still free, the third.
        ClickCheckBox(list, list->topLevelItem(1));
        QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
        const QModelIndex channel2 = devices->model()->index(1, 0, recorderRow);
        QVERIFY(DeviceTreeDrag::DropDuringDrag(list->viewport(),
                                               devices->model()->mimeData({channel2}), devices));
        QCOMPARE(Rows(list), QStringList({"1 Lobby on", "2 Door on", "3 127.0.0.1:2 on"}));
        QCOMPARE(prompts.count(), 0);

        // The output's own settings, with the keyboard: a tour of 25 seconds a source, decoding
        // "Fluent", audio only.
        for (QComboBox *combo : {ui->m_cbLinkMode, ui->m_cbDecodePolicy, ui->m_cbAVDecode}) {
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
        }
        QCOMPARE(ui->m_cbLinkMode->currentText(), Tr("multiple"));
        QCOMPARE(ui->m_cbDecodePolicy->currentText(), Tr("Fluent"));
        QCOMPARE(ui->m_cbAVDecode->currentText(), Tr("Only Audio"));
        QVERIFY(ui->m_spStayTime->isVisible());
        ui->m_spStayTime->setFocus();
        QTest::keyClick(ui->m_spStayTime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ui->m_spStayTime, "25");
        QCOMPARE(ui->m_spStayTime->value(), 25);

        // Apply: written to the decoder, which keeps it; then read back and shown.
        sim.ClearReceived(simDecoder);
        QTest::mouseClick(ui->m_applyBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            Received(sim, simDecoder, kestrin::Msg::SetConfig, KESTRIN_CFG_TOUR) == 1, kWaitMs);
        const NET_CFG_TOUR kept = StoredTour(sim, simDecoder, 0);
        QCOMPARE(kept.mode, 1);
        QCOMPARE(int(kept.stayTime), 25);
        QCOMPARE(int(kept.decodePolicy), 1);
        QCOMPARE(int(kept.avDecode), 1);
        QCOMPARE(kept.count, 3);
        QCOMPARE(QByteArray(kept.sources[0].name), QByteArray("Front Lobby"));
        QCOMPARE(kept.sources[0].channel, 2);
        QCOMPARE(int(kept.sources[1].enabled), 1);
        QCOMPARE(int(kept.sources[2].enabled), 1);
        QCOMPARE(QByteArray(kept.sources[2].name), QByteArray("127.0.0.1:2"));
        QCOMPARE(QByteArray(kept.sources[2].address), QByteArray("127.0.0.1"));
        QCOMPARE(kept.sources[2].port, recorderPort);
        QCOMPARE(kept.sources[2].channel, 1);
        // The dropped recorder is a device of the program's own: the decoder is told to speak
        // the vendor's own protocol to it; the other sources keep theirs.
        QCOMPARE(kept.sources[2].protocol, int(KESTRIN_TOUR_PROTOCOL_NATIVE));
        QCOMPARE(kept.sources[0].protocol, int(KESTRIN_TOUR_PROTOCOL_B));
        QCOMPARE(kept.sources[1].protocol, int(KESTRIN_TOUR_PROTOCOL_B));
        // The read that follows the write.
        QTRY_VERIFY_WITH_TIMEOUT(
            Received(sim, simDecoder, kestrin::Msg::GetConfig, KESTRIN_CFG_TOUR) >= 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            Rows(list), QStringList({"1 Front Lobby on", "2 Door on", "3 127.0.0.1:2 on"}),
            kWaitMs);
        QTRY_VERIFY(ui->rightStack->isEnabled());
        // The settings read back from the decoder, as applied.
        QCOMPARE(ui->m_spStayTime->value(), 25);
        QCOMPARE(ui->m_cbDecodePolicy->currentText(), Tr("Fluent"));
        QCOMPARE(ui->m_cbAVDecode->currentText(), Tr("Only Audio"));
        QCOMPARE(ui->m_cbLinkMode->currentText(), Tr("multiple"));
        const DIGI_CH_TOUR_CHANNEL &shown = page->TourRecord()->channels[0];
        QCOMPARE(shown.ItemCount, kept.count);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(shown.Items[k].Enable, int(kept.sources[k].enabled));
            QCOMPARE(QByteArray(shown.Items[k].Name), QByteArray(kept.sources[k].name));
            QCOMPARE(shown.Items[k].Channel, kept.sources[k].channel);
            QCOMPARE(shown.Items[k].Port, kept.sources[k].port);
        }
        QCOMPARE(monitor->ScreenLabel(0)->text(), Tr("multiple"));
        QCOMPARE(prompts.count(), 0);
        Shot(window.get(), "tvwall-tour.png");

        // Four screens on the online decoder: one screen-division write reaches it.
        sim.ClearReceived(simDecoder);
        QTest::mouseClick(monitor->SplitButton(), Qt::LeftButton);
        QCOMPARE(monitor->ScreenCount(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(DivisionMode(sim, simDecoder), 2, kWaitMs);
        QCOMPARE(Received(sim, simDecoder, kestrin::Msg::SetConfig, KESTRIN_CFG_SCREEN_DIVISION),
                 1);
        QCOMPARE(prompts.count(), 0);

        // The decoder leaves the network: a split change prompts, puts the monitor back to what
        // the store knows and sends nothing.
        sim.SetOnline(simDecoder, false);
        QTRY_VERIFY_WITH_TIMEOUT(store->GetDeviceState(decoder) != 2, kWaitMs);
        sim.ClearReceived(simDecoder);
        QTest::mouseClick(monitor->SplitButton(), Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, Tr("The device has been dropped or logined out!") +
                                         QLatin1Char('\n') + Tr("Please login the device first!"));
        QCOMPARE(monitor->ScreenCount(), 1);
        QVERIFY(!monitor->SplitButton()->isEnabled());
        QCOMPARE(Received(sim, simDecoder, kestrin::Msg::SetConfig, KESTRIN_CFG_SCREEN_DIVISION),
                 0);
        QCOMPARE(DivisionMode(sim, simDecoder), 2);

        window.reset();
        qApp->setStyleSheet(QString());
        CMyDeviceListModel::ReleaseInstance();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
    }

    // OK on the remote channel panel with a text its source record cannot hold whole (one byte
    // over the field with its terminating zero, a character the account's Latin-1 cannot carry)
    // or an address that is none: a message names the field, the panel stays open and nothing
    // is stored or written. The same field corrected to what fits is stored and reaches the
    // decoder whole.
    void remotePanelRefusesWhatTheSourceCannotHold_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("fitting");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<QString>("message");

        const QString name31 = QStringLiteral("Loading Bay North Entrance Cam1");
        const QString account31 = QStringLiteral("operator.loading-bay.north.gate");
        const QString tooLong = QStringLiteral("TVWall.%1 is too long for the decoder: at most "
                                               "%2 characters.");
        const QString notLatin1 =
            QStringLiteral("TVWall.%1 holds a character the decoder cannot take: only letters, "
                           "digits and signs of Western European languages.");
        QTest::newRow("name one byte over")
            << "name" << name31 + QLatin1Char('2') << name31 << name31.toUtf8()
            << "TVWall.%1 is too long for the decoder: at most %2 bytes, and a character "
               "outside English takes two to four.";
        // Sixteen two-byte characters: 32 bytes in 16 characters.
        const QString accents = QString(15, QChar(0x00e9));
        QTest::newRow("name one byte over in UTF-8")
            << "name" << accents + QChar(0x00e9) << accents + QLatin1Char('e')
            << (accents + QLatin1Char('e')).toUtf8()
            << "TVWall.%1 is too long for the decoder: at most %2 bytes, and a character "
               "outside English takes two to four.";
        QTest::newRow("user name one byte over") << "user" << account31 + QLatin1Char('s')
                                                 << account31 << account31.toLatin1() << tooLong;
        QTest::newRow("password one byte over") << "password" << account31 + QLatin1Char('!')
                                                << account31 << account31.toLatin1() << tooLong;
        QTest::newRow("password outside Latin-1")
            << "password" << QStringLiteral("gate€2024") << QStringLiteral("gäte2024")
            << QByteArray("g\xe4te2024") << notLatin1;
        QTest::newRow("user name outside Latin-1")
            << "user" << QStringLiteral("опер") << QStringLiteral("opér") << QByteArray("op\xe9r")
            << notLatin1;
        QTest::newRow("address 999.111.111.1")
            << "address" << QStringLiteral("999.111.111.1") << QStringLiteral("127.0.0.2")
            << QByteArray("127.0.0.2") << "Tip.Please enter a valid address:";
    }

    void remotePanelRefusesWhatTheSourceCannotHold()
    {
        QFETCH(QString, field);
        QFETCH(QString, refused);
        QFETCH(QString, fitting);
        QFETCH(QByteArray, held);
        QFETCH(QString, message);
        if (!m_rig)
            BuildRig();
        QVERIFY(m_rig);
        PanelRig &rig = *m_rig;
        Ui::CTVWallPage *ui = rig.page->Form();
        struct Field
        {
            QLineEdit *edit;
            QLabel *label;
            int limit;
        };
        const QHash<QString, Field> fields = {
            {"name", {ui->m_leCfgName, ui->m_lbCfgName, 31}},
            {"user", {ui->m_leUserName, ui->m_lbUserName, 31}},
            {"password", {ui->m_lePassword, ui->m_lbPassword, 31}},
            {"address", {ui->m_leIP, ui->m_lbIP, 0}}};
        const Field f = fields.value(field);
        QVERIFY(f.edit);
        QString fieldName = f.label->text();
        fieldName.chop(1); // the label without its colon
        const QString expected =
            message.startsWith(QLatin1String("Tip."))
                ? Tr(message.toLatin1().constData()) + QLatin1Char(' ') + fieldName
                : Tr(message.toLatin1().constData()).arg(fieldName).arg(f.limit);
        const NET_CFG_TOUR base = PanelTour(rig.recorderPort);
        FocusOutput(base);
        const DIGI_CH_TOUR_ITEM before = rig.page->TourRecord()->channels[0].Items[1];
        PromptRecorder prompts(1);

        OpenSource(1);
        f.edit->setFocus();
        QTest::keyClick(f.edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        Type(f.edit, refused);
        QCOMPARE(f.edit->text(), refused);
        QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, expected);
        QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage2);
        QCOMPARE(f.edit->text(), refused); // kept for a correction
        QVERIFY(std::memcmp(&before, &rig.page->TourRecord()->channels[0].Items[1],
                            sizeof before) == 0);
        // Nothing went to the decoder: give a stray write the time to arrive, then look.
        QTest::qWait(200);
        QCOMPARE(Received(rig.sim, rig.simDecoder, kestrin::Msg::SetConfig, KESTRIN_CFG_TOUR), 0);

        // Corrected to what fits: stored, applied and held by the decoder as typed.
        QTest::keyClick(f.edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        Type(f.edit, fitting);
        QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage1);
        ApplyAndWaitForTheWrite();
        const NET_CFG_TOUR kept = StoredTour(rig.sim, rig.simDecoder, 0);
        const NET_CFG_TOUR_SOURCE &source = kept.sources[1];
        const QHash<QString, QByteArray> stored = {{"name", Held(source.name)},
                                                   {"user", Held(source.user)},
                                                   {"password", Held(source.password)},
                                                   {"address", Held(source.address)}};
        QCOMPARE(stored.value(field), held);
        // The rest of the source as it was.
        NET_CFG_TOUR_SOURCE expectedSource = base.sources[1];
        const QHash<QString, char *> texts = {{"name", expectedSource.name},
                                              {"user", expectedSource.user},
                                              {"password", expectedSource.password},
                                              {"address", expectedSource.address}};
        Text(texts.value(field), 64, held.constData());
        QVERIFY(std::memcmp(&source, &expectedSource, sizeof source) == 0);
        QCOMPARE(prompts.count(), 1);
    }

    void remotePanelSources_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("own device, OK without an edit") << "own";
        QTest::newRow("foreign address and port, OK without an edit") << "foreign";
        QTest::newRow("foreign source, channel edited") << "foreign edited";
        QTest::newRow("every entry of the type list") << "types";
        QTest::newRow("port 70000 typed") << "port typed";
        QTest::newRow("port 70000 held by the decoder") << "port held";
        QTest::newRow("shown source 9 of four") << "number";
    }

    void remotePanelSources()
    {
        QFETCH(QString, row);
        if (!m_rig)
            BuildRig();
        QVERIFY(m_rig);
        PanelRig &rig = *m_rig;
        Ui::CTVWallPage *ui = rig.page->Form();
        const NET_CFG_TOUR base = PanelTour(rig.recorderPort);
        PromptRecorder prompts(1);
        const auto written = [&] {
            return Received(rig.sim, rig.simDecoder, kestrin::Msg::SetConfig, KESTRIN_CFG_TOUR);
        };

        if (row == "own" || row == "foreign") {
            // The source is shown with its channel, and OK and Apply change nothing of it.
            const int source = row == "own" ? 0 : 1;
            FocusOutput(base);
            OpenSource(source);
            QCOMPARE(ui->m_cbRmChannel->currentText(), QStringLiteral("3"));
            // The recorder is a device of the program's: its channels are listed; Camera 03 is
            // at an address and port of none, and has no list.
            QCOMPARE(ui->m_cbRmChannel->count(), row == "own" ? 4 : 0);
            QCOMPARE(ui->m_cbDevType->currentText(), Tr(row == "own" ? "IPC" : "Rtsp"));
            QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
            QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage1);
            ApplyAndWaitForTheWrite();
            const NET_CFG_TOUR kept = StoredTour(rig.sim, rig.simDecoder, 0);
            QCOMPARE(kept.sources[source].channel, 2);
            QCOMPARE(kept.sources[source].protocol, base.sources[source].protocol);
            QCOMPARE(kept.sources[source].port, base.sources[source].port);
            QVERIFY(std::memcmp(&kept, &base, sizeof kept) == 0);
            // Shown again as it was.
            OpenSource(source);
            QCOMPARE(ui->m_cbRmChannel->currentText(), QStringLiteral("3"));
            QTest::mouseClick(ui->m_remoteCancelBtn, Qt::LeftButton);
        } else if (row == "foreign edited") {
            // A source outside the program's devices still takes a channel typed in.
            FocusOutput(base);
            OpenSource(1);
            Retype(ui->m_cbRmChannel->lineEdit(), QStringLiteral("5"));
            QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
            ApplyAndWaitForTheWrite();
            const NET_CFG_TOUR kept = StoredTour(rig.sim, rig.simDecoder, 0);
            QCOMPARE(kept.sources[1].channel, 4);
            QCOMPARE(QByteArray(kept.sources[1].name), QByteArray("Camera 03"));
            QCOMPARE(kept.sources[1].port, 5000);
            QCOMPARE(kept.sources[0].channel, 2);
        } else if (row == "types") {
            // Each entry the list offers reaches the decoder with a protocol it knows, the one
            // that stands for it, and reads back as that entry.
            QComboBox *types = ui->m_cbDevType;
            for (int i = 0; i < types->count(); ++i) {
                FocusOutput(base);
                OpenSource(3);
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int k = 0; k < i; ++k)
                    QTest::keyClick(types, Qt::Key_Down);
                QCOMPARE(types->currentIndex(), i);
                const QString text = types->currentText();
                QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
                ApplyAndWaitForTheWrite();
                const NET_CFG_TOUR kept = StoredTour(rig.sim, rig.simDecoder, 0);
                QVERIFY2(kept.sources[3].protocol != -1, qPrintable(text + " went as -1"));
                int expected = -2;
                for (const TypeProtocol &type : kTypeProtocols)
                    expected = Tr(type.text) == text ? type.protocol : expected;
                QCOMPARE(kept.sources[3].protocol, expected);
                QCOMPARE(kept.sources[3].channel, 1);
                OpenSource(3);
                QCOMPARE(types->currentText(), text);
                QTest::mouseClick(ui->m_remoteCancelBtn, Qt::LeftButton);
            }
            // Only those types are offered.
            QCOMPARE(types->count(), int(std::size(kTypeProtocols)));
        } else if (row == "port typed") {
            // OK refuses the port with a word naming it; the panel stays for a correction and
            // nothing reaches the decoder.
            FocusOutput(base);
            OpenSource(1);
            Retype(ui->m_lePort, QStringLiteral("70000"));
            QCOMPARE(ui->m_lePort->text(), QStringLiteral("70000"));
            QTest::mouseClick(ui->m_determineBtn, Qt::LeftButton);
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, Tr("TVWall.The port must be from 1 to 65535."));
            QCOMPARE(ui->rightStack->currentWidget(), ui->stackpage2);
            QCOMPARE(rig.page->TourRecord()->channels[0].Items[1].Port, 5000);
            QTest::mouseClick(ui->m_remoteCancelBtn, Qt::LeftButton);
            QTest::qWait(200);
            QCOMPARE(written(), 0);
        } else {
            // Apply refuses what the decoder cannot take, naming the field, and writes nothing.
            NET_CFG_TOUR held = base;
            if (row == "port held")
                held.sources[2].port = 70000;
            FocusOutput(held);
            QString expected;
            if (row == "number") {
                Retype(ui->m_leCfgNum, QStringLiteral("9"));
                expected =
                    Tr("TVWall.The No. must be from 1 to %1, a source of this output.").arg(4);
            } else {
                expected = Tr("TVWall.Source %1: the port must be from 1 to 65535.").arg(3);
            }
            QTest::mouseClick(ui->m_applyBtn, Qt::LeftButton);
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.at(0).text, expected);
            QTest::qWait(200);
            QCOMPARE(written(), 0);
            const NET_CFG_TOUR kept = StoredTour(rig.sim, rig.simDecoder, 0);
            QVERIFY(std::memcmp(&kept, &held, sizeof kept) == 0);
            // The number typed stays for a correction; the record keeps what the decoder holds.
            QCOMPARE(rig.page->TourRecord()->channels[0].CurIndex, 0);
        }
        const bool refusal = row == "port typed" || row == "port held" || row == "number";
        if (!refusal)
            QCOMPARE(prompts.count(), 0);
    }
};

QTEST_MAIN(TestTvWallE2eDecoder)
#include "tst_tvwall_gui_e2e_decoder.moc"
