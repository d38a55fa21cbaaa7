#pragma once
// The hub of the device logic. It owns the five model threads, routes every message to the
// queue of its destination, turns a device disconnection into the close and stop messages of
// the live-view and talk models, and hands everything addressed to the GUI to one callback.
#include "device/ProcessBase.h"

#include <functional>

class CLogicMdl : public CProcessBase
{
public:
    // Called on the hub's thread for every message addressed to the GUI.
    using GuiCallback = int (*)(MODEL_MESSAGE *message, void *user);
    // Creates the model of a module id (MODULE_REALPLAY, MODULE_LOGIN, MODULE_CONFIGURE,
    // MODULE_TALK, MODULE_PLAYBACK) with the given hub; may return null, and messages for that
    // module are then handled by the hub itself.
    using ModelFactory = std::function<CProcessBase *(int moduleId, CProcessBase *hub)>;

    // Creates the models with the process-wide factory (see SetModelFactory) and starts them
    // and the hub.
    CLogicMdl();
    explicit CLogicMdl(const ModelFactory &factory);
    ~CLogicMdl() override;

    // Replaces the factory used by the default constructor (an empty function restores the
    // program's own) and returns the previous one. Set it before the hub is created.
    static ModelFactory SetModelFactory(ModelFactory factory);
    // The program's own models.
    static CProcessBase *CreateDefaultModel(int moduleId, CProcessBase *hub);

    void SetGuiCallback(GuiCallback callback, void *user);
    // The entry of every GUI message: copies its head into a fresh message from MODULE_GUI to the
    // module its command number selects and queues it on the hub. Callable from any thread.
    void PostGuiRequest(const MODEL_MESSAGE_HEAD *message);

    // The model of a module id, or null (also for ids without a model).
    CProcessBase *GetModel(int moduleId) const;

    int RouteMessage(MODEL_MESSAGE *message) override;
    int HandleNotify(MODEL_MESSAGE *message) override;

private:
    void Init(const ModelFactory &factory);
    // Handles a message addressed to the hub or to a module without a model.
    void HandleOwnMessage(MODEL_MESSAGE *message);

    CProcessBase *m_pRealPlayMdl = nullptr;
    CProcessBase *m_pLoginMdl = nullptr;
    CProcessBase *m_pConfigureMdl = nullptr;
    CProcessBase *m_pTalkMdl = nullptr;
    CProcessBase *m_pPlayBackMdl = nullptr;
    GuiCallback m_pGuiCallback = nullptr;
    QMutex m_callbackMutex;
    void *m_pCallbackUser = nullptr;
};
