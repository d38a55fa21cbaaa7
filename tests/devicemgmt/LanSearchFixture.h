#pragma once
// The device management page on a main window without device logic, with found devices filed
// in the store as the LAN search files them, the page's requests captured and its prompts and
// dialogs answered by the test.
#include "DeviceManageFixture.h"
#include "DialogDriver.h"
#include "PromptRecorder.h"
#include "RequestSink.h"

#include "devicemgmt/DeviceAddPage.h"
#include "devicemgmt/DeviceManagePage.h"
#include "devicemgmt/DeviceManageRegistration.h"
#include "mainwindow/PageRegistry.h"

#include <QTableWidget>
#include <QTest>

#include <array>

#include <cstring>
#include <memory>
#include <thread>

struct LanSearchFixture : DeviceManageFixture
{
    CDeviceManagePage *page = nullptr;
    std::unique_ptr<RequestSink> posted;

    // Factories must be known before the page exists: its filter row is built from them.
    bool open(const QList<QPair<int, const char *>> &factories = {{0, "Dev.Ovrel"}, {2, "Zelm"}})
    {
        if (!setUp())
            return false;
        static const bool registered = [] {
            RegisterDeviceManagePages();
            return true;
        }();
        Q_UNUSED(registered);
        for (const auto &factory : factories)
            AddFactory(factory.first, factory.second);
        posted = std::make_unique<RequestSink>();
        posted->CaptureGuiRequests();
        window->resize(1100, 760);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        window->intPageDevManage();
        page = qobject_cast<CDeviceManagePage *>(window->Page(PAGE_DEVICE_MANAGE));
        return page != nullptr;
    }

    void close()
    {
        posted.reset();
        page = nullptr;
        CDeviceAddPage::SetNetworkProbes({}, {});
        tearDown();
    }

    CDeviceAddPage *list() const { return page->DeviceAddPage(); }
    QTableWidget *table() const { return list()->SearchTable(); }
    template <typename T> T *child(const char *name) const
    {
        return list()->findChild<T *>(QString::fromLatin1(name));
    }

    static DEVICE_SEARCH_INFO Found(const char *ip, int port, int factory, int type = 1,
                                    const char *name = "", const char *user = "admin",
                                    const char *password = "")
    {
        DEVICE_SEARCH_INFO d{};
        qstrncpy(d.name, name, sizeof d.name);
        qstrncpy(d.ip, ip, sizeof d.ip);
        qstrncpy(d.user, user, sizeof d.user);
        qstrncpy(d.password, password, sizeof d.password);
        d.port = port;
        QByteArray mac =
            QByteArray("00:12:34:00:00:") + QByteArray(ip).split('.').last().rightJustified(2, '0');
        qstrncpy(d.mac, mac.constData(), sizeof d.mac);
        d.devType = type;
        d.devFac = factory;
        return d;
    }

    // The device logic's announcement and per-factory results, delivered from a worker thread
    // as the main window's message thread delivers them.
    void deliverFromWorker(const QList<std::array<int, 3>> &events)
    {
        CDeviceManagePage *target = page;
        std::thread worker([target, events] {
            for (const auto &e : events)
                target->EmitSearchResult(e[0], e[1], e[2]);
        });
        worker.join();
    }

    // Answers a captured request the way the device logic does: a reply with the request's
    // sequence number, dispatched by the main window's dispatcher on a worker thread.
    void reply(const MODEL_MESSAGE &request, int result)
    {
        MODEL_MESSAGE_HEAD answer;
        std::memcpy(&answer, static_cast<const MODEL_MESSAGE_HEAD *>(&request), sizeof answer);
        answer.kind = MSG_REPLY;
        answer.result = result;
        CMainWidget *w = window.get();
        std::thread worker([w, answer] { w->Dispatcher().DispatchModelMessage(answer); });
        worker.join();
    }

    QStringList ticked() const
    {
        QStringList ips;
        for (int r = 0; r < table()->rowCount(); ++r) {
            if (table()->item(r, 0)->checkState() == Qt::Checked)
                ips << table()->item(r, 3)->text();
        }
        return ips;
    }

    void clickCell(int row, int column)
    {
        QTableWidget *t = table();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          t->visualItemRect(t->item(row, column)).center());
    }

    // Clicks the tick box of a row's first cell.
    void tick(int row)
    {
        QTableWidget *t = table();
        const QRect cell = t->visualItemRect(t->item(row, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + 10, cell.center().y()));
    }
};
