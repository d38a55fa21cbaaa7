#include "device/ConfigureMdl.h"
#include "app/LogCategories.h"
#include "app/ThreadCheck.h"

#include "app/GlobalFunc.h"
#include "app/MyThread.h"
#include "device/NetSdk.h"
#include "device/SdkManager.h"
#include "store/DataCenter.h"

#include <QDebug>

#include <cstring>
#include <memory>

namespace {

// Channels of the records that hold one entry per channel (the digital-channel tour) and of the
// 32-bit channel mask of the screen division.
constexpr int kRecordChannels = 32;

// PTZ command numbers the model fills parameters for.
enum {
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
static_assert(sizeof(SCREEN_DIVISION) == 2624, "screen division record");
static_assert(offsetof(SCREEN_DIVISION, channel) == 12 && offsetof(SCREEN_DIVISION, byte16) == 16,
              "screen division layout");

enum { SCREEN_MODE_ONE = 0, SCREEN_MODE_ALL = 2 };

bool IsRecordChannel(int channel)
{
    return channel >= 0 && channel < kRecordChannels;
}

// A NUL-terminated copy of a fixed text field that may fill its whole width.
template <size_t N> struct FieldText
{
    char text[N + 1] = {};
    explicit FieldText(const char (&field)[N]) { std::memcpy(text, field, N); }
};

DEVICE_INFO *CopyDevice(long deviceId, DEVICE_INFO *out)
{
    CDataCenter *store = CDataCenter::GetInstance();
    return store && store->CopyDeviceInfo(deviceId, out) ? out : nullptr;
}

template <class T> std::unique_ptr<T> ZeroedRecord()
{
    auto record = std::make_unique<T>();
    std::memset(record.get(), 0, sizeof(T));
    return record;
}

} // namespace

CConfigureMdl::CConfigureMdl(CProcessBase *hub, CSdkManager *sdk)
    : CProcessBase(hub, false), m_pSdk(sdk ? sdk : CSdkManager::GetInstance()),
      m_pSearchRunner(new CMyThread)
{
    for (int i = 0; i < SEARCH_SLOTS; ++i) {
        m_searchSlots[i].model = this;
        m_pSearchThreads[i] = new CMyThread;
        m_pSearchThreads[i]->SetThreadFunction(&CConfigureMdl::SearchThreadProc, &m_searchSlots[i]);
    }
    m_pSearchRunner->SetThreadFunction(&CConfigureMdl::SearchRunnerMain, this);
}

CConfigureMdl::~CConfigureMdl()
{
    StopProcess(-1);
    {
        // No search queued after the running one; the running one ends by itself.
        std::lock_guard<std::mutex> lock(m_searchMutex);
        m_bStopping = true;
        m_bSearchAgain = false;
    }
    m_pSearchRunner->wait();
    for (CMyThread *thread : m_pSearchThreads)
        thread->wait();
    {
        std::lock_guard<std::mutex> exit(m_searchExitMutex);
    }
    for (CMyThread *thread : m_pSearchThreads)
        delete thread;
    delete m_pSearchRunner;
}

CNetSdk *CConfigureMdl::NetSdk(int fac) const
{
    return m_pSdk ? m_pSdk->GetNetSdk(fac) : nullptr;
}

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
    default:
        return -1;
    }
}

int CConfigureMdl::HandleNotify(MODEL_MESSAGE *m)
{
    switch (m->command) {
    case CMD_SYNC_DEVICE_TIME:
        HandleSyncDeviceTime(m);
        break;
    case CMD_SEARCH_DEVICES:
        HandleSearchDevices();
        break;
    default:
        break;
    }
    return 0;
}

int CConfigureMdl::HandleReply(MODEL_MESSAGE *reply, MODEL_MESSAGE *pendingRequest)
{
    if (pendingRequest->command == CMD_LOGIN_DEVICE)
        ResumeParkedRequest(reply, pendingRequest);
    return 0;
}

// ---- parking behind a login ---------------------------------------------------------------------

int CConfigureMdl::ParkBehindLogin(const MODEL_MESSAGE *m)
{
    const int key = ParkRequest(m);
    MODEL_MESSAGE login{};
    static_cast<MODEL_MESSAGE_HEAD &>(login) = *m;
    login.command = CMD_LOGIN_DEVICE;
    login.kind = MSG_REQUEST;
    login.result = 0;
    login.parkedKey = key;
    login.source = MODULE_CONFIGURE;
    login.destination = MODULE_LOGIN;
    PostMessage(&login, nullptr);
    return 0;
}

void CConfigureMdl::ResumeParkedRequest(const MODEL_MESSAGE *reply,
                                        const MODEL_MESSAGE *pendingLogin)
{
    MODEL_MESSAGE parked{};
    if (TakeParked(pendingLogin->parkedKey, &parked) != 0)
        return;
    if (reply->result != 0 && reply->result != 1) {
        SendReply(&parked, -1);
        return;
    }
    int result = -1;
    switch (parked.command) {
    case CMD_PTZ_CONTROL:
        result = HandlePtzControl(&parked, false);
        break;
    case CMD_GET_CHANNEL_DECODE_INFO:
        result = HandleGetChannelDecodeInfo(&parked, false);
        break;
    default:
        break;
    }
    if (result != 0)
        SendReply(&parked, result);
}

// ---- PTZ ----------------------------------------------------------------------------------------

int CConfigureMdl::HandlePtzRequest(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    CDataCenter *store = CDataCenter::GetInstance();
    const int handle = device.LoginHandle;
    const int channel = m->w16;
    const std::string key = MakeChannelKey(m->w40, channel);
    PTZ_PARAM param{};

    switch (m->command) {
    case CMD_PTZ_GET_PRESETS: {
        param.padding[0] = 1;
        auto answer = ZeroedRecord<PTZ_PRESET_CONFIG>();
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_GET_PRESETS, &param, answer.get(), 1, false))
            return -1;
        store->LoadPtzPresets(key, *answer);
        break;
    }
    case CMD_PTZ_ADD_POINT: {
        param.param2 = m->w44;
        PTZ_PRESET_POINT point{};
        point.channel = static_cast<uint8_t>(channel);
        point.presetNo = static_cast<uint8_t>(m->w44);
        point.speed = static_cast<uint8_t>(m->w20);
        point.stayTime = static_cast<uint8_t>(m->w24);
        // The request's name area is longer than the point's: the name is cut at a whole
        // character and stays terminated.
        char name[MODEL_MESSAGE_TEXT_SIZE + 1] = {};
        std::memcpy(name, m->a56, MODEL_MESSAGE_TEXT_SIZE);
        Utf8ToAnsi(name, point.name);
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_SET_PRESET, &param, &point, 1, false))
            return -1;
        store->SetPtzPreset(key, &point);
        break;
    }
    case CMD_PTZ_DEL_POINT: {
        param.param2 = m->w44;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_DELETE_PRESET, &param, nullptr, 1, false))
            return -1;
        PTZ_PRESET_POINT point{};
        point.presetNo = static_cast<uint8_t>(m->w44);
        store->DeletePtzPreset(key, &point);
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
        param.param1 = m->w20;
        param.param2 = m->w24;
        param.param3 = m->w44;
        param.unused[0] = m->w48;
        param.unused[1] = m->w52;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_ADD_CRUISE_POINT, &param, nullptr, 1, false))
            return -1;
        PTZ_CRUISE_POINT point;
        point.Channel = static_cast<qint16>(channel);
        point.CruiseNo = static_cast<qint16>(m->w20);
        point.Point.index = static_cast<uint8_t>(m->w52);
        point.Point.presetNo = static_cast<uint8_t>(m->w24);
        point.Point.speed = static_cast<uint8_t>(m->w48);
        point.Point.stayTime = static_cast<uint8_t>(m->w44);
        store->AddPtzCruisePoint(key, &point);
        break;
    }
    case CMD_PTZ_DEL_TRACE_POINT: {
        param.param1 = m->w20;
        param.param2 = m->w24;
        param.unused[1] = m->w52;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_DELETE_CRUISE_POINT, &param, nullptr, 1, false))
            return -1;
        PTZ_CRUISE_POINT point;
        point.Channel = static_cast<qint16>(channel);
        point.CruiseNo = static_cast<qint16>(m->w20);
        if (!store->FindPtzPreset(key, m->w24, &point.Point))
            point.Point.presetNo = static_cast<uint8_t>(m->w24);
        store->DeletePtzCruisePoint(key, &point, -1);
        break;
    }
    case CMD_PTZ_CLEAR_TRACE:
        param.param1 = m->w20;
        if (!sdk->SendPtzCtrl(handle, channel, PTZ_CLEAR_CRUISE, &param, nullptr, 1, false))
            return -1;
        store->DeletePtzCruise(key, m->w20);
        break;
    case CMD_PTZ_DIRECTION:
        param.param1 = m->w24;
        param.param2 = m->w24;
        param.stop = m->w48 != 0 ? 1 : 0;
        DebugPrintf("HandlePtzDirection-----loginID:%d,nChannel:%d,nDirection:%d,bStop:%d", handle,
                    channel, m->w20, param.stop);
        if (!sdk->SendPtzCtrl(handle, channel, m->w20, &param, nullptr, 0, false))
            return -1;
        break;
    case CMD_PTZ_COMMAND:
        param.param2 = m->w24;
        param.stop = m->w48 != 0 ? 1 : 0;
        if (!sdk->SendPtzCtrl(handle, channel, m->w20, &param, nullptr, 0, false))
            return -1;
        break;
    default:
        return -1;
    }
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandlePtzControl(MODEL_MESSAGE *m, bool mayPark)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device))
        return -1;
    if (store->GetDeviceState(m->w40) == DEVICE_STATE_LOGGED_OUT)
        return mayPark ? ParkBehindLogin(m) : -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;

    const int code = m->w20;
    const bool stop = m->w48 != 0;
    PTZ_PARAM param{};
    if (code == PTZ_GOTO_PRESET) {
        param.param2 = m->w24;
    } else if (code == PTZ_RUN_CRUISE) {
        param.param1 = m->w24;
        param.stop = stop ? 1 : 0;
    } else if ((code >= 42 && code <= 49) || code == 53 || code == 54) {
        param.param1 = m->w24;
    }
    if (!sdk->SendPtzCtrl(device.LoginHandle, m->w16, code, &param, nullptr, 0, false))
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
        const std::string key = MakeChannelKey(m->w40, m->w16);
        CHANNEL_PTZ_STATE state;
        store->GetChannelPtzState(key, &state);
        state.DeviceId = m->w40;
        state.FunctionMode = mode;
        store->SetChannelPtzState(key, state);
    }
    SendReply(m, 0);
    return 0;
}

// ---- configuration ------------------------------------------------------------------------------

int CConfigureMdl::HandleGetDevConfig(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device))
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk ||
        !sdk->GetDevConfig(device.LoginHandle, m->w44, m->w20, reinterpret_cast<void *>(m->p36),
                           reinterpret_cast<void *>(m->p32), kConfigWaitMs, m->w16, false))
        return -1;
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleSetDevConfig(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device))
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk || !sdk->SetDevConfig(device.LoginHandle, m->w44, m->w20,
                                   reinterpret_cast<const void *>(m->p32), m->w16, false))
        return -1;
    m->p32 = 0;
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleRefreshChannelInfo(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device))
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    auto names = ZeroedRecord<CHANNEL_NAME_TABLE>();
    if (!sdk->GetDevConfig(device.LoginHandle, DEV_CONFIG_CHANNEL_NAME, -1, nullptr, names.get(),
                           kConfigWaitMs, 0, false))
        return -1;
    CDataCenter::GetInstance()->SetChannelNameTable(m->w40, names.get());
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleGetDigiChTour(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    auto *buffer = reinterpret_cast<DIGI_CH_TOUR_CONFIG *>(m->p32);
    const int channel = m->w44;
    // One entry per channel: a channel past the record has no entry to fill.
    if (!sdk || !buffer || channel >= kRecordChannels)
        return -1;
    if (channel < 0) {
        if (!sdk->GetDevConfig(device.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, channel, nullptr,
                               buffer, kConfigWaitMs, 0, false))
            return -1;
    } else {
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
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    const void *buffer = reinterpret_cast<const void *>(m->p32);
    if (!sdk || !buffer || m->w44 >= kRecordChannels)
        return -1;
    if (!sdk->SetDevConfig(device.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, m->w44, buffer, 0, false))
        return -1;
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleLinkWallChannel(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO decoder;
    DEVICE_INFO source;
    if (!CopyDevice(m->w40, &decoder) || !CopyDevice(m->w48, &source) || decoder.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(decoder.DevFac);
    const int channel = m->w44;
    if (!sdk || !IsRecordChannel(channel))
        return -1;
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
    std::memcpy(item.Address, source.Adress, sizeof item.Address);
    item.Port = source.Port;
    std::memcpy(item.UserName, source.UserName, sizeof item.UserName);
    std::memcpy(item.PassWord, source.PassWord, sizeof item.PassWord);
    item.DevType = 0;
    item.Channel = m->w52;
    item.Protocol = 0;
    const bool ok = sdk->SetDevConfig(decoder.LoginHandle, DEV_CONFIG_DIGI_CH_TOUR, channel,
                                      tour.get(), 0, false);
    std::memset(item.PassWord, 0, sizeof item.PassWord);
    if (!ok)
        return -1;
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleGetDecodeScreenDiv(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    auto division = ZeroedRecord<SCREEN_DIVISION>();
    if (!sdk || !sdk->GetDevConfig(device.LoginHandle, CONFIG_SCREEN_DIVISION, -1, nullptr,
                                   division.get(), kConfigWaitMs, 0, false))
        return -1;
    m->w20 = division->mode;
    SendReply(m, 1);
    return 0;
}

int CConfigureMdl::HandleSetDecodeScreenDiv(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || device.LoginHandle == 0)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    const bool one = m->w16 == 1;
    // The mask has 32 bits: a channel past them cannot be shown alone.
    if (!sdk || (one && !IsRecordChannel(m->w20)))
        return -1;
    auto division = ZeroedRecord<SCREEN_DIVISION>();
    if (!sdk->GetDevConfig(device.LoginHandle, CONFIG_SCREEN_DIVISION, -1, nullptr, division.get(),
                           kConfigWaitMs, 0, false))
        return -1;
    if (one) {
        division->mode = SCREEN_MODE_ONE;
        division->mask = 1u << m->w20;
        division->channel = static_cast<uint8_t>(m->w20);
    } else {
        division->mode = SCREEN_MODE_ALL;
        uint32_t mask = 0;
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

int CConfigureMdl::HandleGetChannelDecodeInfo(MODEL_MESSAGE *m, bool mayPark)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    CDataCenter *store = CDataCenter::GetInstance();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device))
        return -1;
    if (store->GetDeviceState(m->w40) == DEVICE_STATE_LOGGED_OUT)
        return mayPark ? ParkBehindLogin(m) : -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    const int channel = m->w16;
    int32_t encoding[13] = {}; // 52 bytes
    uint8_t ability[224] = {};
    if (!sdk->GetDevConfig(device.LoginHandle, CONFIG_CHANNEL_ENCODING, channel, nullptr, encoding,
                           kConfigWaitMs, 0, false))
        return -1;
    // Bounded: the live view waits for this answer before it opens the channel.
    if (!sdk->GetDevConfig(device.LoginHandle, CONFIG_DECODE_ABILITY, channel, nullptr, ability,
                           kDecodeAbilityWaitMs, 0, false))
        return -1;
    const bool svac = encoding[1] == 8 && encoding[2] != 10 && ability[136] != 0;
    CHANNEL_DECODE_INFO info;
    if (store->GetChannelDecodeInfo(m->w40, channel, &info) != 0) {
        info = CHANNEL_DECODE_INFO();
        info.DeviceId = m->w40;
        info.Channel = channel;
    }
    info.SupportSvac = svac ? 1 : 0;
    store->SetChannelDecodeInfo(m->w40, channel, info);
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleIoControl(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || m->w44 != 1)
        return -1;
    CNetSdk *sdk = NetSdk(device.DevFac);
    if (!sdk)
        return -1;
    struct
    {
        int16_t output;
        uint8_t on;
        uint8_t reserved;
    } control = {static_cast<int16_t>(m->w20), static_cast<uint8_t>(m->w16 != 0 ? 1 : 0), 0};
    static_assert(sizeof control == 4, "alarm output control");
    if (!sdk->IoControl(device.LoginHandle, 1, &control, sizeof control))
        return -1;
    m->p32 = 0;
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleChangeDeviceNet(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    LOGININFO login;
    std::memcpy(&login, m->a312, sizeof login);
    Zelm_NET_CONFIGURE network;
    std::memcpy(&network, m->a56, sizeof network);
    CNetSdk *sdk = NetSdk(login.DevFac);
    if (!sdk)
        return -1;
    const FieldText<sizeof login.address> address(login.address);
    const FieldText<sizeof login.user> user(login.user);
    FieldText<sizeof login.password> password(login.password);
    DEVICE_LOGIN_RESULT result;
    std::memset(&result, 0, sizeof result);
    const int handle =
        sdk->LoginDevice(address.text, login.port, user.text, password.text, &result, 0);
    std::memset(password.text, 0, sizeof password.text);
    if (handle == 0)
        return -1;
    const bool ok = sdk->SetDevConfig(handle, DEV_CONFIG_NETWORK, -1, &network, 1, false);
    sdk->Logout(handle);
    if (!ok)
        return -1;
    SendReply(m, 0);
    return 0;
}

int CConfigureMdl::HandleSetConfigOverNet(MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    LOGININFO login;
    std::memcpy(&login, m->a312, sizeof login);
    Zelm_CONFIG_NET_COMMON network;
    std::memcpy(&network, m->a56, sizeof network);
    CNetSdk *sdk = NetSdk(login.DevFac);
    if (!sdk)
        return -1;
    const int result = sdk->SetConfigOverNet(1, -1, &network, sizeof network, kOverNetWaitMs);
    if (result != 0 && result != 1)
        return -1;
    SendReply(m, 0);
    return 0;
}

void CConfigureMdl::HandleSyncDeviceTime(const MODEL_MESSAGE *m)
{
    CORVANE_ASSERT_NOT_GUI_THREAD();
    DEVICE_INFO device;
    if (!CopyDevice(m->w40, &device) || device.LoginHandle == 0)
        return;
    if (CNetSdk *sdk = NetSdk(device.DevFac))
        sdk->SynDeviceTime(device.LoginHandle);
}
