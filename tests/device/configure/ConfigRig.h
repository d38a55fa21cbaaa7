#pragma once
// A hub with the configuration model over copies of the recording library (ConfigFake.h), one
// per factory code, a test data store and the GUI's end. Further models (a login model) come
// from `others`. The test's thread.
#include "ConfigFake.h"
#include "FakeSdkTree.h"
#include "HubClient.h"
#include "TestDeviceStore.h"
#include "device/ConfigureMdl.h"
#include "device/LogicMdl.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ConfigRig
{
public:
    using Others = std::function<CProcessBase *(int moduleId, CProcessBase *hub)>;

    ~ConfigRig() { Stop(); }

    // Loads one copy of the library per factory code, opens the store and starts the hub.
    bool Start(const QList<int> &facs, const Others &others = nullptr)
    {
        // A fresh folder: a library path loaded before would give back the loaded library.
        m_tree = std::make_unique<FakeSdkTree>();
        QByteArray xml = "<NetSDK><Total Number=\"" + QByteArray::number(facs.size()) + "\">";
        for (int fac : facs) {
            const QString file = QStringLiteral("libCfg%1.so").arg(fac);
            if (!m_tree->addLibrary(file, QString::fromLocal8Bit(qgetenv("CORVANE_CONFIG_FAKE"))))
                return false;
            xml += "<NetSDKName path=\"" + file.toUtf8() + "\" fac=\"" + QByteArray::number(fac) +
                   "\" Dirpath=\".\" Info=\"Test\" decode=\"1\"/>";
        }
        xml += "</Total></NetSDK><PlaySDK><Total Number=\"0\"/></PlaySDK>";
        if (!m_tree->writeSdkInfo(xml) || !m_store.Open())
            return false;
        m_sdk = std::make_unique<CSdkManager>(m_tree->programDir());
        m_sdk->LoadLibraries();
        for (int fac : facs)
            if (!m_sdk->GetNetSdk(fac) || !Fake(fac).valid())
                return false;
        CSdkManager *sdk = m_sdk.get();
        m_hub = std::make_unique<CLogicMdl>(
            [sdk, others](int moduleId, CProcessBase *hub) -> CProcessBase * {
                if (moduleId == MODULE_CONFIGURE)
                    return new CConfigureMdl(hub, sdk);
                return others ? others(moduleId, hub) : nullptr;
            });
        m_gui.Clear();
        m_gui.Attach(m_hub.get());
        m_facs = facs;
        return true;
    }

    void Stop()
    {
        // A held search would keep the model's destructor waiting.
        for (int fac : m_facs)
            Fake(fac).hold_search(0);
        m_gui.Detach();
        m_hub.reset();
        m_store.Close();
        m_facs.clear();
    }

    ConfigFakeControl Fake(int fac) const
    {
        CNetSdk *sdk = m_sdk ? m_sdk->GetNetSdk(fac) : nullptr;
        return ConfigFakeControl(sdk ? sdk->GetModule() : nullptr);
    }
    CConfigureMdl *Model() const
    {
        return dynamic_cast<CConfigureMdl *>(m_hub->GetModel(MODULE_CONFIGURE));
    }
    HubClient &Gui() { return m_gui; }
    TestDeviceStore &Store() { return m_store; }
    CLogicMdl *Hub() const { return m_hub.get(); }

private:
    std::unique_ptr<FakeSdkTree> m_tree;
    TestDeviceStore m_store;
    std::unique_ptr<CSdkManager> m_sdk;
    std::unique_ptr<CLogicMdl> m_hub;
    HubClient m_gui;
    QList<int> m_facs;
};
