// The program's own model threads, created by the hub. A module whose model is not available
// gets a stand-in that answers every request with -1 and ignores notifications, so that a GUI
// request never waits for an answer that cannot come.
#include "device/ConfigureMdl.h"
#include "device/LogicMdl.h"
#include "device/LoginMdl.h"
#include "device/PlayBackMdl.h"
#include "device/RealPlayMdl.h"
#include "device/TalkMdl.h"

namespace {

class CUnavailableMdl : public CProcessBase
{
public:
    explicit CUnavailableMdl(CProcessBase *hub) : CProcessBase(hub, false) {}
    ~CUnavailableMdl() override { StopProcess(-1); }

    int DealWithOneRequest(MODEL_MESSAGE *) override { return -1; }
};

} // namespace

CProcessBase *CLogicMdl::CreateDefaultModel(int moduleId, CProcessBase *hub)
{
    switch (moduleId) {
    case MODULE_LOGIN:
        return new CLoginDeviceMdl(hub);
    case MODULE_REALPLAY:
        return new CRealPlayMdl(hub);
    case MODULE_CONFIGURE:
        return new CConfigureMdl(hub);
    case MODULE_TALK:
        return new CDevTalkMdl(hub);
    case MODULE_PLAYBACK:
        return new CPlayBackMdl(hub);
    default:
        return nullptr;
    }
}
