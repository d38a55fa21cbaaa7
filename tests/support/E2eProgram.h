#pragma once
// The program as an end-to-end test runs it: a copy of the built program tree with its language
// read, a device simulator on loopback, the store loaded as the admin user and the real main
// window (without the backup program), shown and exposed; simulated devices added the way the
// device page adds them. The end (or Close) closes the window, releases the store and the global
// context and stops the simulator. Header only: its users link the main window and the
// simulator already. The test's thread.
//
//   E2eProgram program;
//   QVERIFY(program.Start({spec}));                  // tree, language, simulator, store
//   ... settings and page registrations the test needs before the window ...
//   QVERIFY(program.Show(QSize(1010, 700)));
//   const long id = program.AddDevice(0);           // the simulator's first device
//   QTRY_VERIFY_WITH_TIMEOUT(program.InTree(id, 4), E2eProgram::kWaitMs);
//
// or, with nothing between the steps: const long id = program.Open(spec, QSize(1010, 700));
#include "SimulatedDeviceEntry.h"
#include "TempProgramTree.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "devsim.h"
#include "mainwindow/DeviceTreeWidget.h"
#include "mainwindow/MainWidget.h"
#include "mainwindow/RTMonitorOption.h"
#include "store/DataCenter.h"

#include <QImage>
#include <QSize>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>
#include <vector>

class E2eProgram
{
public:
    static constexpr int kWaitMs = 30000;

    E2eProgram() = default;
    // A simulator with these options (its reports, verbose logging).
    explicit E2eProgram(const devsim::Options &options) : m_sim(options) {}
    ~E2eProgram() { Close(); }
    E2eProgram(const E2eProgram &) = delete;
    E2eProgram &operator=(const E2eProgram &) = delete;

    // The program tree and its language, the simulator with the given devices (index i of the
    // list is the simulator's device i) and the store as the admin user. False when a step fails.
    bool Start(const std::vector<devsim::DeviceSpec> &devices)
    {
        if (!m_tree.isValid())
            return false;
        CInitLanguage::GetInstance()->ScanLanguages(m_tree.binDir());
        CInitLanguage::GetInstance()->SetLanguage(m_tree.path(QStringLiteral("User/Config.ini")));
        if (!m_sim.Start())
            return false;
        m_specs = devices;
        for (const devsim::DeviceSpec &spec : devices) {
            if (m_sim.AddDevice(spec) < 0)
                return false;
        }
        CDataCenter *store = CDataCenter::GetInstance();
        if (!store->SetCurrentUser("admin"))
            return false;
        store->LoadAll();
        return true;
    }

    // The main window at the size, shown and exposed.
    bool Show(QSize size)
    {
        MainWidgetOptions options;
        options.startBackup = false;
        m_window = std::make_unique<CMainWidget>(nullptr, options);
        m_window->resize(size);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    // Adds the simulator's device under its spec's name; the stored id, or -1.
    long AddDevice(int simDevice)
    {
        if (!m_window || simDevice < 0 || size_t(simDevice) >= m_specs.size())
            return -1;
        return AddSimulatedDevice(m_window.get(), m_specs[size_t(simDevice)].name.c_str(),
                                  m_sim.Port(simDevice));
    }

    // Start, Show and AddDevice for a test of one device: its stored id, or -1.
    long Open(const devsim::DeviceSpec &device, QSize size)
    {
        if (!Start({device}) || !Show(size))
            return -1;
        return AddDevice(0);
    }

    // Whether the live view's device tree shows the device with that many channels (online).
    bool InTree(long id, int channels) const
    {
        CDeviceTreeWidget *tree = m_window ? m_window->SidePanel()->DeviceTree() : nullptr;
        return tree && tree->DeviceItem(id) && tree->DeviceItem(id)->childCount() == channels;
    }

    // Closes the window only, for tests that check what its end leaves.
    void CloseWindow() { m_window.reset(); }

    void Close()
    {
        if (m_closed)
            return;
        m_closed = true;
        m_window.reset();
        CDataCenter::ReleaseInstance();
        CGlobalContext::ReleaseInstance();
        m_sim.Stop();
    }

    TempProgramTree &Tree() { return m_tree; }
    devsim::Simulator &Sim() { return m_sim; }
    CDataCenter *Store() const { return CDataCenter::GetInstance(); }
    CMainWidget *Window() const { return m_window.get(); }

    // Whether a play window shows a picture: it is no longer the grid's plain background.
    static bool ShowsPicture(QWidget *window)
    {
        const QImage shot = window->grab().toImage();
        if (shot.isNull())
            return false;
        int bright = 0;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8)
                bright += qGreen(shot.pixel(x, y)) > 100 ? 1 : 0;
        return bright > 20;
    }

    // The recorded time (time_t) that a play window shows of a recording of the simulated device
    // whose pictures are `picture` in size (they fill the window), or -1 when none is readable.
    static qint64 ShownTime(QWidget *window, QSize picture)
    {
        const QImage shot = window->grab().toImage();
        if (shot.isNull() || picture.isEmpty())
            return -1;
        const double sx = double(shot.width()) / picture.width(),
                     sy = double(shot.height()) / picture.height();
        return devsim::ReadRecordedTime(
            [&](int x, int y) {
                return qGray(shot.pixel(qMin(int((x + 0.5) * sx), shot.width() - 1),
                                        qMin(int((y + 0.5) * sy), shot.height() - 1)));
            },
            picture.width(), picture.height());
    }

private:
    TempProgramTree m_tree;
    devsim::Simulator m_sim;
    std::vector<devsim::DeviceSpec> m_specs;
    std::unique_ptr<CMainWidget> m_window;
    bool m_closed = false;
};
