// Remote configuration against a simulated recorder on loopback, through the program's own main
// window and device logic: the device tree's remote configuration opens the host, the panel
// shows what the device answers, a change saved in the panel is read back from the device and
// arrives there as sent (the device's log says what it got), network settings the device
// would take as something else are refused with a message naming the field, nothing sent; a
// write the device refuses ends that save, and a time sync from the device tree that the device
// refuses is told as the panel tells it.
#include "E2eProgram.h"
#include "NextMenuChoice.h"
#include "PromptRecorder.h"

#include "Configure.h"
#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/IsolatedName.h"
#include "app/PromptHook.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "devicemgmt/SubRemoteCfg.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/PageRegistry.h"
#include "mainwindow/RTMonitorOption.h"
#include "store/DataCenter.h"
#include "widgets/MyFilterTreeView.h"

#include "kestrin.h"
#include "kestrin_config.h"
#include "kestrin_wire.h"

#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

namespace {
constexpr int kWaitMs = E2eProgram::kWaitMs;

template <typename T> T *Panel(const char *name)
{
    return Configure_Panel() ? Configure_Panel()->findChild<T *>(QString::fromLatin1(name))
                             : nullptr;
}

QString Tr(const char *key)
{
    return CInitLanguage::GetInstance()->Translate(QString::fromLatin1(key));
}

// The configuration-write log of the simulated devices (lines come from their threads).
class ConfigLog
{
public:
    devsim::Options Options()
    {
        devsim::Options options;
        options.verbose = true;
        options.configReport = [this](const std::string &line) {
            QMutexLocker lock(&m_lock);
            m_lines << QString::fromStdString(line);
        };
        return options;
    }
    QStringList Lines() const
    {
        QMutexLocker lock(&m_lock);
        return m_lines;
    }
    void Clear()
    {
        QMutexLocker lock(&m_lock);
        m_lines.clear();
    }

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};

// Types text into a widget with key events; a character outside ASCII comes as a key event
// carrying its text, as a keyboard layout or input method sends it.
void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

int SetConfigs(const devsim::Simulator &sim, int device)
{
    int n = 0;
    for (const devsim::Received &r : sim.ReceivedMessages(device))
        n += r.type == uint16_t(kestrin::Msg::SetConfig) ? 1 : 0;
    return n;
}

// The log's lines of configuration writes of a vendor command ("configuration write 37,").
QStringList WritesOf(const QStringList &lines, int command)
{
    const QString mark = QStringLiteral("configuration write %1,").arg(command);
    QStringList found;
    for (const QString &line : lines)
        if (line.contains(mark))
            found << line;
    return found;
}

// The device's network record as it keeps it (empty while it was never written).
std::vector<uint8_t> NetRecord(const devsim::Simulator &sim, int device)
{
    std::vector<uint8_t> record;
    sim.StoredConfig(device, KESTRIN_CFG_NET, -1, &record);
    return record;
}
} // namespace

class TestRemoteCfgE2e : public QObject
{
    Q_OBJECT

private slots:
    // One program and simulated recorder for the whole test (the language of a second program
    // tree in the same process would not be read).
    void initTestCase()
    {
        m_program = std::make_unique<E2eProgram>(m_log.Options());
        devsim::DeviceSpec spec;
        spec.name = "Gate Recorder";
        QVERIFY(m_program->Start({spec}));
        RegisterDeviceManagePages();
        QVERIFY(m_program->Show(QSize(1100, 760)));
        m_id = m_program->AddDevice(0);
        QVERIFY(m_id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_program->InTree(m_id, 4), kWaitMs);
    }

    void panelReadsAndWritesTheDevice()
    {
        ConfigLog &log = m_log;
        const int simDevice = 0;
        devsim::Simulator &sim = m_program->Sim();
        CMainWidget *window = m_program->Window();
        const long id = m_id;

        window->intPageRemoteCfg(ulong(id));
        auto *host = qobject_cast<CSubRemoteCfg *>(window->Page(PAGE_REMOTE_CONFIG));
        QVERIFY(host);
        QCOMPARE(window->CenterPage(), host);
        QCOMPARE(host->DeviceId(), id);
        QVERIFY(Configure_Panel() && Configure_Panel()->isVisible());
        QCOMPARE(Panel<QLabel>("m_valChannels")->text(), QStringLiteral("4"));
        QCOMPARE(Panel<QLineEdit>("m_edPort")->text(), QString::number(sim.Port(simDevice)));
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->rowCount(), 4);
        QCOMPARE(Panel<QTableWidget>("m_tableChannels")->item(0, 1)->text(),
                 QStringLiteral("Channel 01"));
        QVERIFY(!Panel<QLabel>("m_valTime")->text().isEmpty());
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), false);

        auto *gateway = Panel<QLineEdit>("m_edGateway");
        gateway->setFocus();
        gateway->selectAll();
        QTest::keyClicks(gateway, "127.0.0.254");
        log.Clear();
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), false);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->text(), Tr("Cfg.Saved"));
        // The device's log: the network record arrived with the gateway typed, the rest as read.
        const QString port = QString::number(sim.Port(simDevice));
        const QStringList lines = log.Lines();
        QVERIFY2(lines.contains(
                     QStringLiteral("device 0: configuration write 20, channel -1, 144 bytes: "
                                    "accepted")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines.contains(QStringLiteral("device 0:   address 127.0.0.1, mask "
                                               "255.255.255.0, gateway 127.0.0.254, port ") +
                                port),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        gateway->clear();
        QTest::mouseClick(Panel<QPushButton>("m_btnRefresh"), Qt::LeftButton);
        QCOMPARE(Panel<QLineEdit>("m_edGateway")->text(), QStringLiteral("127.0.0.254"));
        QCOMPARE(Panel<QLineEdit>("m_edPort")->text(), QString::number(sim.Port(simDevice)));

        // A second remote configuration keeps the host and its panel.
        QWidget *panel = Configure_Panel();
        window->intPageRemoteCfg(ulong(id));
        QCOMPARE(window->Page(PAGE_REMOTE_CONFIG), host);
        QCOMPARE(Configure_Panel(), panel);
    }

    // Each row types one bad value into the network tab and saves: a prompt names the field (the
    // message and the field's label as keys), the panel says nothing was sent, and the device
    // neither received a write nor changed its settings.
    void badNetworkSettingsAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("messageKey");
        QTest::addColumn<QString>("labelKey");

        const QString address = QStringLiteral("Tip.Please enter a valid address:");
        const QString port = QStringLiteral("Tip.Please enter a port from 1 to 65535:");
        QTest::newRow("gateway of letters") << "m_edGateway"
                                            << "abc" << address << "Cfg.Gateway:";
        QTest::newRow("gateway outside ASCII")
            << "m_edGateway" << QStringLiteral("10.0.0.\u00B9") << address << "Cfg.Gateway:";
        QTest::newRow("gateway of words outside ASCII")
            << "m_edGateway" << QStringLiteral("S\u00FCdtor") << address << "Cfg.Gateway:";
        QTest::newRow("address above 255") << "m_edIp"
                                           << "300.1.2.3" << address << "Cfg.IP address:";
        QTest::newRow("empty address") << "m_edIp"
                                       << "" << address << "Cfg.IP address:";
        QTest::newRow("address of five numbers") << "m_edIp"
                                                 << "10.1.2.3.4" << address << "Cfg.IP address:";
        QTest::newRow("mask of three numbers") << "m_edMask"
                                               << "255.255.255" << address << "Cfg.Subnet mask:";
        QTest::newRow("empty port") << "m_edPort"
                                    << "" << port << "Cfg.Port:";
        QTest::newRow("port 0") << "m_edPort"
                                << "0" << port << "Cfg.Port:";
    }

    void badNetworkSettingsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, messageKey);
        QFETCH(QString, labelKey);
        const QString message =
            Tr(messageKey.toLatin1().constData()) + QLatin1Char(' ') +
            Tr(labelKey.toLatin1().constData()).chopped(1); // the label without its colon
        if (Configure_Panel() == nullptr || !Configure_Panel()->isVisible())
            m_program->Window()->intPageRemoteCfg(ulong(m_id));
        QVERIFY(Configure_Panel() && Configure_Panel()->isVisible());
        devsim::Simulator &sim = m_program->Sim();
        // The panel as the device has it.
        QTest::mouseClick(Panel<QPushButton>("m_btnRefresh"), Qt::LeftButton);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->text(), Tr("Cfg.Loaded"));
        const std::vector<uint8_t> before = NetRecord(sim, 0);
        sim.ClearReceived(0);
        m_log.Clear();
        PromptRecorder prompts(1);

        auto *edit = Panel<QLineEdit>(field.toLatin1().constData());
        QVERIFY(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        Type(edit, typed);
        QCOMPARE(edit->text(), typed);
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);

        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.at(0).text, message);
        QCOMPARE(prompts.at(0).title, Tr("System.Prompt"));
        QCOMPARE(Panel<QLabel>("m_lbStatus")->text(), Tr("Cfg.Not sent"));
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), true);
        QCOMPARE(edit->text(), typed); // kept for a correction
        // Nothing reached the device: give a stray write the time to arrive, then look.
        QTest::qWait(300);
        QCOMPARE(SetConfigs(sim, 0), 0);
        QVERIFY2(m_log.Lines().isEmpty(), qPrintable(m_log.Lines().join(QLatin1Char('\n'))));
        QCOMPARE(NetRecord(sim, 0), before);
    }

    // A save or a time sync that the device took, then a network value refused: the line under
    // the panel no longer tells the earlier success, neither while the prompt names the field
    // nor after it; it says that nothing was sent.
    void refusalReplacesTheLastOutcome_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("address after a save") << "save"
                                              << "m_edIp"
                                              << "127.0.0.300";
        QTest::newRow("port after a save") << "save"
                                           << "m_edPort"
                                           << "0";
        QTest::newRow("address after a time sync") << "sync"
                                                   << "m_edIp"
                                                   << "127.0.0.300";
    }

    void refusalReplacesTheLastOutcome()
    {
        QFETCH(QString, before);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        if (Configure_Panel() == nullptr || !Configure_Panel()->isVisible())
            m_program->Window()->intPageRemoteCfg(ulong(m_id));
        QVERIFY(Configure_Panel() && Configure_Panel()->isVisible());
        devsim::Simulator &sim = m_program->Sim();
        QTest::mouseClick(Panel<QPushButton>("m_btnRefresh"), Qt::LeftButton);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->text(), Tr("Cfg.Loaded"));
        auto *status = Panel<QLabel>("m_lbStatus");
        if (before == "save") {
            auto *gateway = Panel<QLineEdit>("m_edGateway");
            gateway->setFocus();
            gateway->selectAll();
            QTest::keyClicks(gateway, "127.0.0.254");
            QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        } else {
            Panel<QTabWidget>("m_tabs")->setCurrentIndex(3);
            QTest::mouseClick(Panel<QPushButton>("m_btnSyncTime"), Qt::LeftButton);
            Panel<QTabWidget>("m_tabs")->setCurrentIndex(1);
        }
        QCOMPARE(status->text(), Tr("Cfg.Saved"));
        const std::vector<uint8_t> held = NetRecord(sim, 0);
        sim.ClearReceived(0);
        m_log.Clear();

        // The line as the operator sees it while the prompt is up.
        QStringList atPrompt;
        SetPromptHook([&](PromptKind, const QString &, const QString &) {
            atPrompt << status->text();
            return 1;
        });
        auto *edit = Panel<QLineEdit>(field.toLatin1().constData());
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        SetPromptHook(PromptTextHookFn());

        QCOMPARE(atPrompt.size(), 1);
        QVERIFY2(atPrompt.first() != Tr("Cfg.Saved"), qPrintable(atPrompt.first()));
        QCOMPARE(status->text(), Tr("Cfg.Not sent"));
        QCOMPARE(status->property("error").toBool(), true);
        QTest::qWait(300);
        QCOMPARE(SetConfigs(sim, 0), 0);
        QCOMPARE(NetRecord(sim, 0), held);
    }

    // The device refuses the network record: the panel says so, and the save ends there: the
    // interface table that follows the record in a save is neither read nor written.
    void refusedNetworkWriteEndsTheSave()
    {
        CMainWidget *window = m_program->Window();
        window->intPageRemoteCfg(ulong(m_id));
        QVERIFY(Configure_Panel() && Configure_Panel()->isVisible());
        devsim::Simulator &sim = m_program->Sim();
        QTest::mouseClick(Panel<QPushButton>("m_btnRefresh"), Qt::LeftButton);
        QCOMPARE(Panel<QLabel>("m_lbStatus")->text(), Tr("Cfg.Loaded"));
        const std::vector<uint8_t> before = NetRecord(sim, 0);

        sim.SetConfigResult(0, KESTRIN_CFG_NET, KESTRIN_ERR_REFUSED);
        auto *gateway = Panel<QLineEdit>("m_edGateway");
        gateway->setFocus();
        gateway->selectAll();
        QTest::keyClicks(gateway, "127.0.0.253");
        sim.ClearReceived(0);
        m_log.Clear();
        PromptRecorder prompts(1);
        QTest::mouseClick(Panel<QPushButton>("m_btnSaveNet"), Qt::LeftButton);
        sim.SetConfigResult(0, KESTRIN_CFG_NET, 0);

        QCOMPARE(Panel<QLabel>("m_lbStatus")->text(), Tr("Cfg.Save failed"));
        QCOMPARE(Panel<QLabel>("m_lbStatus")->property("error").toBool(), true);
        QCOMPARE(gateway->text(), QStringLiteral("127.0.0.253")); // kept for another try
        QCOMPARE(prompts.count(), 0);
        // A stray write would have come by now.
        QTest::qWait(300);
        const QStringList lines = m_log.Lines();
        QVERIFY2(WritesOf(lines, KESTRIN_CFG_NET).size() == 1 &&
                     WritesOf(lines, KESTRIN_CFG_NET).first().contains(QStringLiteral("refused")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(WritesOf(lines, KESTRIN_CFG_INTERFACES).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(SetConfigs(sim, 0), 1);
        QCOMPARE(NetRecord(sim, 0), before);
    }

    // "Synchronize time" of the live view's device tree: a device that refuses the time is told
    // to the operator with the words of the panel's Time tab; one that takes it asks nothing.
    void timeSyncFromTheTreeSaysARefusal()
    {
        CMainWidget *window = m_program->Window();
        window->intPageMonitor(true);
        CDeviceTreeWidget *tree = window->SidePanel()->DeviceTree();
        QVERIFY(tree && tree->isVisible());
        devsim::Simulator &sim = m_program->Sim();
        const auto syncFromTheMenu = [&] {
            QTreeWidgetItem *item = tree->DeviceItem(m_id);
            QVERIFY(item);
            const QModelIndex index = tree->ViewIndex(item);
            tree->View()->scrollTo(index);
            const QPoint at = tree->View()->visualRect(index).center();
            NextMenuChoice choice(Tr("Dev.Sync time"));
            QTest::mouseClick(tree->View()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseClick(tree->View()->viewport(), Qt::RightButton, {}, at);
            QVERIFY(choice.Texts().contains(Tr("Dev.Sync time")));
        };
        const auto timeWrites = [&] { return WritesOf(m_log.Lines(), 45); };

        PromptRecorder prompts(1);
        sim.SetConfigResult(0, 45, KESTRIN_ERR_REFUSED);
        m_log.Clear();
        syncFromTheMenu();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.count(), 1, kWaitMs);
        sim.SetConfigResult(0, 45, 0);
        QVERIFY(timeWrites().size() == 1 && timeWrites().first().contains("refused"));
        QCOMPARE(prompts.at(0).text,
                 QStringLiteral("%1 (%2): %3")
                     .arg(Tr("Dev.Sync time"), IsolatedName(QStringLiteral("Gate Recorder")),
                          Tr("Cfg.Save failed")));
        QCOMPARE(prompts.at(0).title, Tr("System.Prompt"));
        QCOMPARE(prompts.at(0).kind, PromptInfo);

        m_log.Clear();
        syncFromTheMenu();
        QTRY_VERIFY_WITH_TIMEOUT(!timeWrites().isEmpty(), kWaitMs);
        QVERIFY(timeWrites().first().contains("accepted"));
        QTest::qWait(300);
        QCOMPARE(prompts.count(), 1);
    }

    // The end of the window ends the panel.
    void cleanupTestCase()
    {
        m_program->CloseWindow();
        QVERIFY(!Configure_Panel());
        m_program.reset();
    }

private:
    ConfigLog m_log;
    std::unique_ptr<E2eProgram> m_program;
    long m_id = 0;
};

QTEST_MAIN(TestRemoteCfgE2e)
#include "tst_gui_remotecfg_e2e.moc"
