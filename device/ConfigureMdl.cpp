/*
 * Carries out the PTZ, configuration and network requests that arrive as model messages for a
 * device. A request handler decodes the message, takes a copy of the device's record from the data
 * center, picks the SDK that serves it, makes the device call and only then changes the store and
 * posts a reply. A request handler's return value of -1 means that it posted no reply. PTZ control
 * and the channel decode query can also be parked while a login runs; the login's reply brings
 * them back through HandleReply. The constructor and destructor additionally manage the device
 * search threads.
 */
#include "device/ConfigureMdl.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "app/GlobalFunc.h"
#include "app/MyThread.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "store/DataCenter.h"
#include "store/StoreText.h"

#include <QDebug>

#include <cstring>
#include <memory>

namespace {

// Channels of the records that hold one entry per channel (the digital-channel tour) and of the
// 32-bit channel mask of the screen division.
constexpr int kRecordChannels = 32;

// PTZ command numbers the model fills parameters for.
enum {
    // These numbers go to SendPtzCtrl as they stand, and HandlePtzControl compares the code of an
    // incoming request with two of them, so they cannot be renumbered on this side alone.
    PTZ_GET_PRESETS = 10,
    PTZ_GOTO_PRESET = 11,
    PTZ_SET_PRESET = 12,
    PTZ_DELETE_PRESET = 13,
    PTZ_RUN_CRUISE = 14,
    PTZ_GET_CRUISES = 36,
    PTZ_ADD_CRUISE_POINT = 37,
    PTZ_DELETE_CRUISE_POINT = 38,
    PTZ_CLEAR_CRUISE = 39
};

// Configuration commands of the decoder and of a channel's decode capability.
enum { CONFIG_SCREEN_DIVISION = 5, CONFIG_DECODE_ABILITY = 6, CONFIG_CHANNEL_ENCODING = 51 };

// The decoder's screen division, configuration command 5 (2624 bytes).
struct SCREEN_DIVISION
{
    int32_t word0;
    int32_t mode;    // 0 one channel, 2 all channels
    uint32_t mask;   // one bit per shown channel
    uint8_t channel; // the channel shown alone
    uint8_t pad13[3];
    uint8_t byte16;
    uint8_t rest[2624 - 17];
};
// The SDK fills and reads this record as raw bytes, so size and offsets are part of the exchange.
// Three 32-bit words put channel at offset 12, three pad bytes bring byte16 to 16, and the
// remaining 2607 bytes complete 2624.
static_assert(sizeof(SCREEN_DIVISION) == 2624, "screen division record");
static_assert(offsetof(SCREEN_DIVISION, channel) == 12 && offsetof(SCREEN_DIVISION, byte16) == 16,
              "screen division layout");

// Values of SCREEN_DIVISION::mode; the screen division query returns the same numbers to the
// requester unchanged.
enum { SCREEN_MODE_ONE = 0, SCREEN_MODE_ALL = 2 };

// True for 0 to 31. It guards both the index into a per-channel array and the shift that builds a
// mask bit, where a negative or larger channel would be undefined behaviour.
bool IsRecordChannel(int channel)
{
    return channel >= 0 && channel < kRecordChannels;
}

// A NUL-terminated copy of a fixed text field that may fill its whole width.
template <size_t N> struct FieldText
{
    // One byte longer than the field and zeroed first: a field that uses its full N bytes still
    // ends at text[N], which the copy does not touch.
    char text[N + 1] = {};
    explicit FieldText(const char (&field)[N]) { std::memcpy(text, field, N); }
};

// Returns out itself on success and null when there is no store or the device is not found, so
// callers can test it inside a condition. They then work on their own copy, whose login handle is
// the one held at the moment of copying.
DEVICE_INFO *CopyDevice(long deviceId, DEVICE_INFO *out)
{
    CDataCenter *store = CDataCenter::GetInstance();
    return store && store->CopyDeviceInfo(deviceId, out) ? out : nullptr;
}

// Heap storage keeps large device records off the thread's stack. The memset also clears padding
// and overrides default member values, so T must be a plain record without constructors or members
// that own anything.
template <class T> std::unique_ptr<T> ZeroedRecord()
{
    auto record = std::make_unique<T>();
    std::memset(record.get(), 0, sizeof(T));
    return record;
}

} // namespace

// A null sdk falls back to the shared manager. The threads are only given their functions here;
// nothing in this constructor starts them.
CConfigureMdl::CConfigureMdl(CProcessBase *hub, CSdkManager *sdk)
    : CProcessBase(hub, false), m_pSdk(sdk ? sdk : CSdkManager::GetInstance()),
      m_pSearchRunner(new CMyThread)
{
    for (int i = 0; i < SEARCH_SLOTS; ++i) {
        // The thread function receives a single pointer, so the slot carries the way back to the
        // model. The thread keeps the slot's address, which means the slots must not move while
        // the model lives.
        m_searchSlots[i].model = this;
        m_pSearchThreads[i] = new CMyThread;
        m_pSearchThreads[i]->SetThreadFunction(&CConfigureMdl::SearchThreadProc, &m_searchSlots[i]);
    }
    m_pSearchRunner->SetThreadFunction(&CConfigureMdl::SearchRunnerMain, this);
}

// Shuts down in a fixed order: request processing first, then the search runner, then the search
// threads, and the deletes last. Deleting a thread object before its wait has returned would
// destroy it while its function may still run on this model.
CConfigureMdl::~CConfigureMdl()
{
    StopProcess(-1);
    {
        // No search queued after the running one; the running one ends by itself.
        std::lock_guard<std::mutex> lock(m_searchMutex);
        // Both flags change under the search mutex, so code that reads them under the same lock
        // sees either the old pair or the new one, not a mixture.
        m_bStopping = true;
        m_bSearchAgain = false;
    }
    m_pSearchRunner->wait();
    for (CMyThread *thread : m_pSearchThreads)
        thread->wait();
    {
        // Taking the mutex and releasing it at once blocks until a current holder has left its
        // locked section. That has to happen before the deletes below and before the mutex itself
        // goes away with the model.
        std::lock_guard<std::mutex> exit(m_searchExitMutex);
    }
    for (CMyThread *thread : m_pSearchThreads)
        delete thread;
    delete m_pSearchRunner;
}

// Null when there is no manager or it has no SDK for this value, so callers test the result before
// using it.
CNetSdk *CConfigureMdl::NetSdk(int fac) const
{
    return m_pSdk ? m_pSdk->GetNetSdk(fac) : nullptr;
}

// The reply is derived from the request, so a handler that wants to return data or blank a field
// writes it into the request message before calling this.
void CConfigureMdl::SendReply(const MODEL_MESSAGE *request, int result)
{
    MODEL_MESSAGE reply{};
    MakeReply(request, &reply, result);
    PostMessage(&reply, nullptr);
}

// ---- dispatch -----------------------------------------------------------------------------------

int CConfigureMdl::DealWithOneRequest(MODEL_MESSAGE *m)
{
    qCDebug(lcDevice) << "DealWithOneRequest------ptz";
    // A handler that returns 0 has either posted its reply or parked the request. One that returns
    // -1 has posted nothing, which leaves reporting the failure to the caller.
    switch (m->command) {
    case CMD_PTZ_GET_PRESETS:
    case CMD_PTZ_ADD_POINT:
    case CMD_PTZ_DEL_POINT:
    case CMD_PTZ_GET_CRUISE:
    case CMD_PTZ_ADD_TRACE_POINT:
    case CMD_PTZ_DEL_TRACE_POINT:
    case CMD_PTZ_CLEAR_TRACE:
    case CMD_PTZ_DIRECTION:
    case CMD_PTZ_COMMAND:
        return HandlePtzRequest(m);
    case CMD_PTZ_CONTROL:
        // True allows one login attempt on behalf of the request; the second pass, from
        // ResumeParkedRequest, passes false.
        return HandlePtzControl(m, true);
    case CMD_GET_DEV_CONFIG:
        return HandleGetDevConfig(m);
    case CMD_SET_DEV_CONFIG:
        return HandleSetDevConfig(m);
    case CMD_REFRESH_CHANNEL_INFO:
        return HandleRefreshChannelInfo(m);
    case CMD_GET_DIGI_CH_TOUR:
        return HandleGetDigiChTour(m);
    case CMD_SET_DIGI_CH_TOUR:
        return HandleSetDigiChTour(m);
    case CMD_LINK_WALL_CHANNEL:
        return HandleLinkWallChannel(m);
    case CMD_GET_DECODE_SCREEN_DIV:
        return HandleGetDecodeScreenDiv(m);
    case CMD_SET_DECODE_SCREEN_DIV:
        return HandleSetDecodeScreenDiv(m);
    case CMD_GET_CHANNEL_DECODE_INFO:
        return HandleGetChannelDecodeInfo(m, true);
    case CMD_IO_CONTROL:
        return HandleIoControl(m);
    case CMD_CHANGE_DEVICE_NET:
        return HandleChangeDeviceNet(m);
    case CMD_SET_CONFIG_OVER_NET:
        return HandleSetConfigOverNet(m);
    case CMD_SYNC_DEVICE_TIME:
        // Asked by the operator, who is told when the device refuses the time.
        if (!HandleSyncDeviceTime(m))
            return -1;
        SendReply(m, 0);
        return 0;
    default:
        return -1;
    }
}

// Notices get no reply, and 0 is returned even when the device refused the time or the command is
// unknown.
int CConfigureMdl::HandleNotify(MODEL_MESSAGE *m)
{
    switch (m->command) {
    case CMD_SYNC_DEVICE_TIME:
        // The daily time check: nobody waits for the outcome, the log keeps a refusal.
        if (!HandleSyncDeviceTime(m))
            qCWarning(lcDevice) << "device" << SyncDeviceTimeNotice::Decode(*m).deviceId
                                << "did not take the time";
        break;
    case CMD_SEARCH_DEVICES:
        HandleSearchDevices();
        break;
    default:
        break;
    }
    return 0;
}

// Only a login reply has follow-up work here. The pending request is the login message posted by
// ParkBehindLogin, and it still holds the key of the parked request.
int CConfigureMdl::HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pendingRequest)
{
    if (pendingRequest->command == CMD_LOGIN_DEVICE)
        ResumeParkedRequest(reply, pendingRequest);
    return 0;
}

// ---- parking behind a login ---------------------------------------------------------------------

int CConfigureMdl::ParkBehindLogin(const MODEL_MESSAGE *m)
{
    // The original request is kept under this key. The key travels in the login message and is the
    // only link back to the request once the login's reply arrives.
    const int key = ParkRequest(m);
    MODEL_MESSAGE login{};
    // Assigning through the head type copies just the head; the rest of the login message stays
    // zero. The assignments below must follow it, because the copy would otherwise overwrite them
    // with the original request's values.
    static_cast<MODEL_MESSAGE_HEAD &>(login) = *m;
    login.command = CMD_LOGIN_DEVICE;
    login.kind = MSG_REQUEST;
    login.result = 0;
    login.parkedKey = key;
    login.source = MODULE_CONFIGURE;
    login.destination = MODULE_LOGIN;
    PostMessage(&login, nullptr);
    // Zero although nothing has been answered yet: the requester gets its reply later from
    // ResumeParkedRequest, and -1 here would report a failure for a request that is still waiting.
    return 0;
}

// Runs the parked request a second time once the login has been answered, or fails it when the
// login failed. Either way the requester gets a reply from here or from the handler.
void CConfigureMdl::ResumeParkedRequest(const MODEL_MESSAGE *reply,
                                        const MODEL_MESSAGE *pendingLogin)
{
    MODEL_MESSAGE parked{};
    // A non-zero result means there is no parked request for the key, so there is nobody to
    // answer.
    if (TakeParked(pendingLogin->parkedKey, &parked) != 0)
        return;
    // Both 0 and 1 count as a successful login; any other result fails the parked request without
    // trying the device.
    if (reply->result != 0 && reply->result != 1) {
        SendReply(&parked, -1);
        return;
    }
    int result = -1;
    switch (parked.command) {
    case CMD_PTZ_CONTROL:
        // With parking forbidden, a device that is still logged out makes the handler return -1.
        // Parking again could send the request round through one login after another.
        result = HandlePtzControl(&parked, false);
        break;
    case CMD_GET_CHANNEL_DECODE_INFO:
        result = HandleGetChannelDecodeInfo(&parked, false);
        break;
    default:
        break;
    }
    // On 0 the handler has already replied, so a second reply must not follow. On -1 no dispatcher
    // stands above this call to report it, so the failure is sent here; a parked command without a
    // case also ends this way.
    if (result != 0)
        SendReply(&parked, result);
}

// ---- PTZ ----------------------------------------------------------------------------------------

int CConfigureMdl::HandlePtzRequest(MODEL_MESSAGE *m)
{
    // Handles preset and cruise upkeep and direct movement. It does not park: a device without a
    // login handle fails at once. The store is changed only after the device accepted the command,
    // so a refusal leaves the stored presets and cruises as they were.
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const PtzSetupTarget target = PtzSetupTarget::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(target.deviceId, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    CDataCenter *store = CDataCenter::GetInstance();
    const int handle = device.LoginHandle;
    const int channel = target.channel;
    const std::string key = MakeChannelKey(target.deviceId, channel);
    PTZ_PARAM param{};

    switch (m->command) {
    case CMD_PTZ_GET_PRESETS: {
        param.padding[0] = 1;
        // The SDK writes its answer into a scratch record, so a failed or partial read does not
        // reach the store.
        auto answer = ZeroedRecord<PTZ_PRESET_CONFIG>();
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_GET_PRESETS, &param, answer.get(), 1, false))
            return -1;
        store->LoadPtzPresets(key, *answer);
        break;
    }
    case CMD_PTZ_ADD_POINT: {
        const PtzAddPointRequest add = PtzAddPointRequest::Decode(*m);
        param.param2 = add.preset;
        PTZ_PRESET_POINT point{};
        point.channel = static_cast<uint8_t>(channel);
        // The device and store records hold these values in one byte, so larger numbers wrap:
        // preset 300 would be kept as 44, while param2 above still carries 300.
        point.presetNo = static_cast<uint8_t>(add.preset);
        point.speed = static_cast<uint8_t>(add.speed);
        point.stayTime = static_cast<uint8_t>(add.stayTime);
        // The request's name area is longer than the point's: the name is cut at a whole
        // character and stays terminated.
        Utf8ToAnsi(add.name.constData(), point.name);
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_SET_PRESET, &param, &point, 1, false))
            return -1;
        store->SetPtzPreset(key, &point);
        break;
    }
    case CMD_PTZ_DEL_POINT: {
        const PtzDelPointRequest del = PtzDelPointRequest::Decode(*m);
        param.param2 = del.preset;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_DELETE_PRESET, &param, nullptr, 1, false))
            return -1;
        PTZ_PRESET_POINT point{};
        point.presetNo = static_cast<uint8_t>(del.preset);
        store->DeletePtzPreset(key, &point);
        // Cruises refer to presets by number, so the deleted preset is taken out of them too;
        // otherwise a stored cruise would still lead to a preset that is gone.
        store->RemovePresetFromPtzCruises(key, &point);
        break;
    }
    case CMD_PTZ_GET_CRUISE: {
        param.padding[0] = 1;
        auto answer = ZeroedRecord<PTZ_CRUISE_CONFIG>();
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_GET_CRUISES, &param, answer.get(), 1, false))
            return -1;
        store->LoadPtzCruises(key, answer.get());
        break;
    }
    case CMD_PTZ_ADD_TRACE_POINT: {
        const PtzAddTracePointRequest add = PtzAddTracePointRequest::Decode(*m);
        param.param1 = add.cruise;
        param.param2 = add.preset;
        param.param3 = add.stayTime;
        // Speed and index have no named parameter in PTZ_PARAM and travel in the first two unused
        // words. The delete command below puts its index in the same second word, so the two must
        // stay in step.
        param.unused[0] = add.speed;
        param.unused[1] = add.index;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_ADD_CRUISE_POINT, &param, nullptr, 1, false))
            return -1;
        PTZ_CRUISE_POINT point;
        point.Channel = static_cast<qint16>(channel);
        point.CruiseNo = static_cast<qint16>(add.cruise);
        point.Point.index = static_cast<uint8_t>(add.index);
        point.Point.presetNo = static_cast<uint8_t>(add.preset);
        point.Point.speed = static_cast<uint8_t>(add.speed);
        point.Point.stayTime = static_cast<uint8_t>(add.stayTime);
        store->AddPtzCruisePoint(key, &point);
        break;
    }
    case CMD_PTZ_DEL_TRACE_POINT: {
        const PtzDelTracePointRequest del = PtzDelTracePointRequest::Decode(*m);
        param.param1 = del.cruise;
        param.param2 = del.preset;
        param.unused[1] = del.index;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_DELETE_CRUISE_POINT, &param, nullptr, 1, false))
            return -1;
        PTZ_CRUISE_POINT point;
        point.Channel = static_cast<qint16>(channel);
        point.CruiseNo = static_cast<qint16>(del.cruise);
        // The delete request carries no speed or stay time, so the point is filled from the stored
        // preset where there is one. Without it, at least the preset number is set for the store
        // to match on.
        if (!store->FindPtzPreset(key, del.preset, &point.Point))
            point.Point.presetNo = static_cast<uint8_t>(del.preset);
        store->DeletePtzCruisePoint(key, &point, -1);
        break;
    }
    case CMD_PTZ_CLEAR_TRACE: {
        const PtzClearTraceRequest clear = PtzClearTraceRequest::Decode(*m);
        param.param1 = clear.cruise;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_CLEAR_CRUISE, &param, nullptr, 1, false))
            return -1;
        store->DeletePtzCruise(key, clear.cruise);
        break;
    }
    case CMD_PTZ_DIRECTION: {
        const PtzDirectionRequest move = PtzDirectionRequest::Decode(*m);
        // The same value goes into both parameters, whatever the direction. move.code is passed to
        // the SDK directly as the command number, without translation.
        param.param1 = move.value;
        param.param2 = move.value;
        param.stop = move.stop != 0 ? 1 : 0;
        DebugPrintf("HandlePtzDirection-----loginID:%d,nChannel:%d,nDirection:%d,bStop:%d", handle,
                    channel, move.code, param.stop);
        if (!sdk->SendPtzCtrl(handle, channel, move.code, &param, nullptr, 0, false))
            return -1;
        break;
    }
    case CMD_PTZ_COMMAND: {
        const PtzCommandRequest lens = PtzCommandRequest::Decode(*m);
        param.param2 = lens.value;
        param.stop = lens.stop != 0 ? 1 : 0;
        if (!sdk->SendPtzCtrl(handle, channel, lens.code, &param, nullptr, 0, false))
            return -1;
        break;
    }
    default:
        return -1;
    }
    SendReply(m, 0);
    return 0;
}

// Runs a PTZ command from the live view and records which function is now active. With mayPark
// set, a logged-out device leads to a login first and the request returns here afterwards with
// mayPark false.
int CConfigureMdl::HandlePtzControl(MODEL_MESSAGE *m, bool mayPark)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    const PtzControlRequest control = PtzControlRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(control.deviceId, &device))
        return -1;
    if (store->GetDeviceState(control.deviceId) == DEVICE_STATE_LOGGED_OUT)
        return mayPark ? ParkBehindLogin(m) : -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;

    const int code = control.code;
    const bool stop = control.stop != 0;
    PTZ_PARAM param{};
    // The command decides which parameter takes the value: a preset number goes into param2, a
    // cruise number into param1. Codes outside these branches, such as 40 and 41, are sent with an
    // all-zero parameter block.
    if (code == PTZ_GOTO_PRESET) {
        param.param2 = control.value;
    } else if (code == PTZ_RUN_CRUISE) {
        param.param1 = control.value;
        param.stop = stop ? 1 : 0;
    } else if ((code >= 42 && code <= 49) || code == 53 || code == 54) {
        param.param1 = control.value;
    }
    if (!sdk->SendPtzCtrl(device.LoginHandle, control.channel, code, &param, nullptr, 0, false))
        return -1;

    // The function button the live view's PTZ panel shows as active.
    int mode = -1;
    switch (code) {
    case PTZ_RUN_CRUISE:
        mode = stop ? 0 : 3;
        break;
    case 40:
        mode = 4;
        break;
    case 44:
        mode = 1;
        break;
    case 48:
        mode = 2;
        break;
    case 41:
    case 45:
    case 49:
        mode = 0;
        break;
    default:
        break;
    }
    if (mode >= 0) {
        const std::string key = MakeChannelKey(control.deviceId, control.channel);
        CHANNEL_PTZ_STATE state;
        // The present state is read first so that fields other than the two set below survive the
        // write.
        store->GetChannelPtzState(key, &state);
        state.DeviceId = control.deviceId;
        state.FunctionMode = mode;
        store->SetChannelPtzState(key, state);
    }
    SendReply(m, 0);
    return 0;
}

// ---- configuration ------------------------------------------------------------------------------

int CConfigureMdl::HandleGetDevConfig(MODEL_MESSAGE *m)
{
    // The call below can wait on the device for up to kConfigWaitMs, which would freeze the window
    // if it ran on the GUI thread.
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const GetDevConfigRequest get = GetDevConfigRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(get.deviceId, &device))
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    // Input and output are addresses carried inside the message. The SDK writes straight into the
    // requester's buffer, so the requester must keep it alive, and large enough for the
    // configuration command, until the reply arrives.
    if (!sdk || !sdk->GetDevConfig(device.LoginHandle, get.configCommand, get.channel,
                                   reinterpret_cast<void *>(get.input),
                                   reinterpret_cast<void *>(get.output), kConfigWaitMs,
                                   get.subIndex, false))
        return -1;
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleSetDevConfig(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    SetDevConfigRequest set = SetDevConfigRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(set.deviceId, &device))
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk || !sdk->SetDevConfig(device.LoginHandle, set.configCommand, set.channel,
                                   reinterpret_cast<const void *>(set.input), set.subIndex, false))
        return -1;
    // The reply carries no pointer into the caller's memory.
    set.input = 0;
    // Must come before SendReply, which builds the reply from this message.
    msgfields::WriteInto(set, *m);
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleRefreshChannelInfo(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const RefreshChannelInfoRequest refresh = RefreshChannelInfoRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(refresh.deviceId, &device))
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    // The whole table is fetched with channel -1 and handed to the store only when the read
    // succeeded, so a failure keeps the names known so far.
    auto names = ZeroedRecord<CHANNEL_NAME_TABLE>();
    if (!sdk->GetDevConfig(device.LoginHandle, DEV_CONFIG_CHANNEL_NAME, -1, nullptr, names.get(),
                           kConfigWaitMs, 0, false))
        return -1;
    CDataCenter::GetInstance()->SetChannelNameTable(refresh.deviceId, names.get());
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleGetDigiChTour(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const GetDigiChTourRequest get = GetDigiChTourRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(get.deviceId, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    auto *buffer = reinterpret_cast<DIGI_CH_TOUR_CONFIG *>(get.buffer);
    const int channel = get.channel;
    // One entry per channel: a channel past the record has no entry to fill.
    if (!sdk || !buffer || channel >= kRecordChannels)
        return -1;
    // A negative channel asks for the whole record, which goes directly into the requester's
    // buffer. That buffer must have the size of a full DIGI_CH_TOUR_CONFIG in the other case too,
    // since the entry is written at its channel's place.
    if (channel < 0) {
        if (!sdk->GetDevConfig(device.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, channel, nullptr,
                               buffer, kConfigWaitMs, 0, false))
            return -1;
    } else {
        // Reading one channel goes through a scratch record, from which a single entry is copied.
        // For channel 3 only channels[3] of the requester's buffer changes, and the other entries
        // keep their contents.
        auto tour = ZeroedRecord<DIGI_CH_TOUR_CONFIG>();
        if (!sdk->GetDevConfig(device.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, channel, nullptr,
                               tour.get(), kConfigWaitMs, 0, false))
            return -1;
        std::memcpy(&buffer->channels[channel], &tour->channels[channel],
                    sizeof(DIGI_CH_TOUR_CHANNEL));
    }
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleSetDigiChTour(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const SetDigiChTourRequest set = SetDigiChTourRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(set.deviceId, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    const void *buffer = reinterpret_cast<const void *>(set.buffer);
    // Only the upper bound is tested: a negative channel is passed on to the SDK as it is, in line
    // with the matching get request.
    if (!sdk || !buffer || set.channel >= kRecordChannels)
        return -1;
    if (!sdk->SetDevConfig(device.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, set.channel, buffer, 0,
                           false))
        return -1;
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleLinkWallChannel(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const LinkWallChannelRequest link = LinkWallChannelRequest::Decode(*m);
    DEVICE_INFO decoder;
    DEVICE_INFO source;
    // Both devices must be in the store, but only the decoder needs a login. The source merely
    // supplies the address, port and account that are written into the decoder.
    if (!CopyDevice(link.decoderId, &decoder) || !CopyDevice(link.sourceId, &source) ||
        decoder.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(decoder.DevFac);
    const int channel = link.decoderChannel;
    // Negative channels are refused here, unlike in the two tour handlers, because the channel
    // indexes the record directly.
    if (!sdk || !IsRecordChannel(channel))
        return -1;
    // The current record is read first and then changed in place, so whatever is not set below
    // goes back to the decoder with the values it had.
    auto tour = ZeroedRecord<DIGI_CH_TOUR_CONFIG>();
    if (!sdk->GetDevConfig(decoder.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, channel, nullptr,
                           tour.get(), kConfigWaitMs, 0, false))
        return -1;
    // The decoder output shows the one source channel, without a tour.
    DIGI_CH_TOUR_CHANNEL &entry = tour->channels[channel];
    entry.Enable = 1;
    entry.LinkMode = 0;
    entry.CurIndex = 0;
    DIGI_CH_TOUR_ITEM &item = entry.Items[0];
    item.Enable = 1;
    // The width copied is that of the destination, here and for the account fields below, so the
    // store's fields must be at least as wide as the item's.
    std::memcpy(item.Address, source.Adress, sizeof item.Address);
    item.Port = source.Port;
    std::memcpy(item.UserName, source.UserName, sizeof item.UserName);
    std::memcpy(item.PassWord, source.PassWord, sizeof item.PassWord);
    // A device of the store: the adapter tells the decoder the protocol such devices speak.
    item.DevType = 0;
    item.Channel = link.sourceChannel;
    item.Protocol = 0;
    // The source is named after the linked channel, not after what the decoder showed before;
    // the alarm calls its own preset, so the decoder calls none.
    QString name = CDataCenter::GetInstance()->GetChannelName(link.sourceId, link.sourceChannel);
    // A channel without a stored name is labelled with the device address and the channel counted
    // from 1, so source channel 4 ends in ":5".
    if (name.isEmpty())
        name = QStringLiteral("%1:%2")
                   .arg(QString::fromUtf8(StoreFieldText(source.Adress).c_str()))
                   .arg(link.sourceChannel + 1);
    StoreSetText(item.Name, name.toUtf8().constData());
    item.PresetEnable = 0;
    item.Preset = 0;
    const bool ok = sdk->SetDevConfig(decoder.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, channel,
                                      tour.get(), 0, false);
    // The password is wiped before the outcome is tested, so the copy in the scratch record is
    // cleared on failure as well.
    std::memset(item.PassWord, 0, sizeof item.PassWord);
    if (!ok)
        return -1;
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleGetDecodeScreenDiv(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DecodeScreenDivReply answer;
    answer.deviceId = GetDecodeScreenDivRequest::Decode(*m).deviceId;
    DEVICE_INFO device;
    if (!CopyDevice(answer.deviceId, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    auto division = ZeroedRecord<SCREEN_DIVISION>();
    if (!sdk || !sdk->GetDevConfig(device.LoginHandle, CONFIG_SCREEN_DIVISION, -1, nullptr,
                                   division.get(), kConfigWaitMs, 0, false))
        return -1;
    // The device's mode goes back untranslated: 0 for one channel, 2 for all. It is written into
    // the request message so that the reply built from it carries the value.
    answer.division = division->mode;
    msgfields::WriteInto(answer, *m);
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleSetDecodeScreenDiv(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const SetDecodeScreenDivRequest set = SetDecodeScreenDivRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(set.deviceId, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    const bool one = set.oneChannel == 1;
    // The mask has 32 bits: a channel past them cannot be shown alone.
    if (!sdk || (one && !IsRecordChannel(set.channel)))
        return -1;
    auto division = ZeroedRecord<SCREEN_DIVISION>();
    // The record is read before it is written because only mode, mask, channel and byte16 are set
    // here; word0 and the rest must go back as the device had them.
    if (!sdk->GetDevConfig(device.LoginHandle, CONFIG_SCREEN_DIVISION, -1, nullptr, division.get(),
                           kConfigWaitMs, 0, false))
        return -1;
    if (one) {
        division->mode = SCREEN_MODE_ONE;
        // Mask and channel must name the same channel: for channel 5 the mask is 0x20 and channel
        // is 5.
        division->mask = 1u << set.channel;
        division->channel = static_cast<uint8_t>(set.channel);
    } else {
        division->mode = SCREEN_MODE_ALL;
        uint32_t mask = 0;
        // Sets one bit per existing channel: 4 channels give 0xF, and 32 or more give all bits.
        // The second bound also prevents a shift by 32, which is undefined for a 32-bit value.
        for (int i = 0; i < device.TotalChannel && i < kRecordChannels; ++i)
            mask |= 1u << i;
        division->mask = mask;
        division->channel = 0;
    }
    division->byte16 = 0;
    if (!sdk->SetDevConfig(device.LoginHandle, CONFIG_SCREEN_DIVISION, -1, division.get(), 0,
                           false))
        return -1;
    SendReply(m, 0);
    return 0;
}

// Finds out whether a channel's stream needs SVAC decoding that the device supports and keeps the
// answer in the store; the reply only says that it is there. A logged-out device is handled by
// parking, as in HandlePtzControl.
int CConfigureMdl::HandleGetChannelDecodeInfo(MODEL_MESSAGE *m, bool mayPark)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    const GetChannelDecodeInfoRequest get = GetChannelDecodeInfoRequest::Decode(*m);
    DEVICE_INFO device;
    if (!CopyDevice(get.deviceId, &device))
        return -1;
    if (store->GetDeviceState(get.deviceId) == DEVICE_STATE_LOGGED_OUT)
        return mayPark ? ParkBehindLogin(m) : -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    const int channel = get.channel;
    int32_t encoding[13] = {}; // 52 bytes
    uint8_t ability[224] = {};
    if (!sdk->GetDevConfig(device.LoginHandle, CONFIG_CHANNEL_ENCODING, channel, nullptr, encoding,
                           kConfigWaitMs, 0, false))
        return -1;
    // Bounded: the live view waits for this answer before it opens the channel.
    if (!sdk->GetDevConfig(device.LoginHandle, CONFIG_DECODE_ABILITY, channel, nullptr, ability,
                           kDecodeAbilityWaitMs, 0, false))
        return -1;
    // All three conditions must hold. With encoding[1] at 8, a value of 10 in encoding[2] still
    // gives false, and so does a zero ability byte.
    const bool svac = encoding[1] == 8 && encoding[2] != 10 && ability[136] != 0;
    CHANNEL_DECODE_INFO info;
    // A non-zero return means there is no usable entry, so info is reset and given its device and
    // channel. An existing entry is kept, and only SupportSvac changes in it.
    if (store->GetChannelDecodeInfo(get.deviceId, channel, &info) != 0) {
        info = CHANNEL_DECODE_INFO();
        info.DeviceId = get.deviceId;
        info.Channel = channel;
    }
    info.SupportSvac = svac ? 1 : 0;
    store->SetChannelDecodeInfo(get.deviceId, channel, info);
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleIoControl(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const IoControlRequest io = IoControlRequest::Decode(*m);
    DEVICE_INFO device;
    // Control kind 1 is the only one accepted; others fail before any SDK is looked up.
    if (!CopyDevice(io.deviceId, &device) || io.controlKind != 1)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    // Two bytes of output number and two single bytes fill the four bytes without padding. Output
    // 3 switched on becomes {3, 1, 0}, and any non-zero request value counts as on.
    struct
    {
        int16_t output;
        uint8_t on;
        uint8_t reserved;
    } control = {static_cast<int16_t>(io.output), static_cast<uint8_t>(io.on != 0 ? 1 : 0), 0};
    static_assert(sizeof control == 4, "alarm output control");
    if (!sdk->IoControl(device.LoginHandle, 1, &control, sizeof control))
        return -1;
    // The reply carries no pointer word.
    msgfields::WriteInto(io, *m);
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleChangeDeviceNet(MODEL_MESSAGE *m)
{
    // Changes a device's network settings through a login of its own, made with the address and
    // account in the request. The device therefore need not be in the store, and no existing login
    // handle is used.
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const ChangeDeviceNetRequest change = ChangeDeviceNetRequest::Decode(*m);
    const LOGININFO &login = change.login;
    Zelm_NET_CONFIGURE network = change.network;
    CNetSdk *sdk = NetSdk(login.DevFac);
    if (!sdk)
        return -1;
    // The login fields may fill their whole width without a terminator, while LoginDevice takes
    // plain strings, hence the terminated copies.
    const FieldText<sizeof login.address> address(login.address);
    const FieldText<sizeof login.user> user(login.user);
    FieldText<sizeof login.password> password(login.password);
    DEVICE_LOGIN_RESULT result;
    std::memset(&result, 0, sizeof result);
    const int handle =
        sdk->LoginDevice(address.text, login.port, user.text, password.text, &result, 0);
    // Wiped as soon as the login call has returned and before its result is tested, so the copy is
    // cleared on both paths.
    std::memset(password.text, 0, sizeof password.text);
    if (handle == 0)
        return -1;
    // The result is kept rather than returned at once, so that the temporary login is closed
    // whether or not the device took the settings.
    const bool ok = sdk->SetDevConfig(handle, DEV_CONFIG_NETWORK, -1, &network, 1, false);
    sdk->Logout(handle);
    if (!ok)
        return -1;
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleSetConfigOverNet(MODEL_MESSAGE *m)
{
    // Works without logging in: of the login data only DevFac is used, to choose the SDK, and the
    // network record is all that is handed to the call.
    CORVANE_ASSERT_NOT_GUI_THREAD();
    const SetConfigOverNetRequest change = SetConfigOverNetRequest::Decode(*m);
    const LOGININFO &login = change.login;
    Zelm_CONFIG_NET_COMMON network = change.network;
    CNetSdk *sdk = NetSdk(login.DevFac);
    if (!sdk)
        return -1;
    const int result = sdk->SetConfigOverNet(1, -1, &network, sizeof network, kOverNetWaitMs);
    // Both 0 and 1 count as success, and either is answered with 0.
    if (result != 0 && result != 1)
        return -1;
    SendReply(m, 0);
    return 0;
}

// Posts no reply itself, because its two callers treat a refusal differently: the operator's
// request fails, while the daily notice only logs it. Both messages are decoded as
// SyncDeviceTimeNotice, so the request must carry the device id in the same place as the notice.
bool CConfigureMdl::HandleSyncDeviceTime(const MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(SyncDeviceTimeNotice::Decode(*m).deviceId, &device) || device.LoginHandle == 0)
        return false;
    CNetSdk *sdk = NetSdk(device.DevFac);
    return sdk && sdk->SynDeviceTime(device.LoginHandle);
}
