/*
 * Turns GUI calls into encoded model messages and their replies into signals. Requests go out
 * through Post, PTZ set-up by way of PostPtz and tour records by way of LendTour. An answer comes
 * to OnReply together with its pending request, whose command picks the signal and whose fields
 * supply what is not taken from the reply. A tour record stays in m_lentTours from before its
 * request is posted until the reply. Create has to attach the sink before any request can be sent.
 */
#include "controllers/ConfigureHandle.h"

#include "controllers/RealPlayHandle.h"
#include "app/messages/ConfigureMessages.h"
#include "app/messages/DeviceConfigMessages.h"
#include "store/DataCenter.h"

#include <mutex>

namespace {

std::mutex g_instanceLock;
CConfigureHandle *g_instance = nullptr;

// Decoder screen modes as the TV wall reads them from the store.
enum { SCREEN_MODE_ONE = 1, SCREEN_MODE_FOUR = 4 };

} // namespace

CConfigureHandle *CConfigureHandle::Create(ModelRequestSink sink)
{
    // This may be a handle an early caller made without a sink; Attach then completes that same
    // object, so pointers already kept stay good.
    CConfigureHandle *handle = GetInstance();
    if (!handle->m_outlet.Attach(std::move(sink)))
        qFatal("the configuration handle was made twice");
    return handle;
}

CConfigureHandle *CConfigureHandle::GetInstance()
{
    // Held over the test and the construction, so two first callers cannot make two handles. It no
    // longer protects the returned pointer: ReleaseInstance may run only when nobody uses the
    // handle any more.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CConfigureHandle;
    return g_instance;
}

// Deletes under the lock, which is not recursive, so nothing the destructor sets off may call
// GetInstance. Tour shares still lent go with the handle. Without an instance nothing happens, and
// a later GetInstance makes a new handle, again without a sink.
void CConfigureHandle::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    delete g_instance;
    g_instance = nullptr;
}

int CConfigureHandle::Post(MODEL_MESSAGE_HEAD message)
{
    // The outlet gets the address of this by-value copy, and the sequence number is read from the
    // copy afterwards; the caller's own message does not change.
    if (!m_outlet.Post(&message, "configuration handle"))
        return -1;
    return message.seq;
}

// --- requests ----------------------------------------------------------------------------------

void CConfigureHandle::RefreshChannelInfo(long device)
{
    // Messages carry device ids as int while the interface and the signals use long, so an id must
    // fit an int.
    Post(RefreshChannelInfoRequest{int(device)}.Encode());
}

void CConfigureHandle::GetDecodeScreenDiv(long device)
{
    Post(GetDecodeScreenDivRequest{int(device)}.Encode());
}

void CConfigureHandle::SetDecodeScreenDiv(long device, int oneChannel, int channel)
{
    SetDecodeScreenDivRequest request;
    request.deviceId = int(device);
    request.oneChannel = oneChannel;
    request.channel = channel;
    Post(request.Encode());
}

void CConfigureHandle::GetDigiChTourCfg(long device, int channel,
                                        std::shared_ptr<DIGI_CH_TOUR_CONFIG> buffer)
{
    GetDigiChTourRequest request;
    request.deviceId = int(device);
    request.channel = channel;
    // Read before the share is moved on: after the move buffer is null, and the request would name
    // no record.
    request.buffer = reinterpret_cast<quintptr>(buffer.get());
    LendTour(request.Encode(), std::move(buffer));
}

void CConfigureHandle::SetDigiChTourCfg(long device, int channel,
                                        std::shared_ptr<DIGI_CH_TOUR_CONFIG> buffer)
{
    SetDigiChTourRequest request;
    request.deviceId = int(device);
    request.channel = channel;
    request.buffer = reinterpret_cast<quintptr>(buffer.get());
    LendTour(request.Encode(), std::move(buffer));
}

void CConfigureHandle::LendTour(const MODEL_MESSAGE_HEAD &message,
                                std::shared_ptr<DIGI_CH_TOUR_CONFIG> buffer)
{
    const quintptr key = reinterpret_cast<quintptr>(buffer.get());
    if (!buffer) {
        Post(message); // the model answers a request without a record with a failure
        return;
    }
    // Kept before the request goes: its reply may come back before Post returns.
    {
        std::lock_guard<std::mutex> lock(m_lentMutex);
        // A multimap, because one record may be lent twice at a time: a read posted while a write
        // is pending adds a second entry under the same address. Each reply takes one entry away,
        // so the record is kept until the second reply.
        m_lentTours.emplace(key, std::move(buffer));
    }
    // A request that was not taken gets no reply, so its share is given back here instead of in
    // OnReply.
    if (Post(message) < 0)
        ReturnTour(key);
}

void CConfigureHandle::ReturnTour(quintptr buffer)
{
    // Declared before the lock and so destroyed after it: if this is the last share, the record is
    // freed with m_lentMutex already released. The order of these two lines matters.
    std::shared_ptr<DIGI_CH_TOUR_CONFIG> share; // let go outside the lock
    std::lock_guard<std::mutex> lock(m_lentMutex);
    auto it = m_lentTours.find(buffer);
    // A tour request without a record carries address 0, which LendTour never enters, so its reply
    // ends here.
    if (it == m_lentTours.end())
        return;
    share = std::move(it->second);
    m_lentTours.erase(it);
}

int CConfigureHandle::LentTourCount() const
{
    std::lock_guard<std::mutex> lock(m_lentMutex);
    return int(m_lentTours.size());
}

void CConfigureHandle::LinkWallChannel(long sourceDevice, int sourceChannel, long decoderDevice,
                                       int decoderChannel)
{
    // The parameters name the source first and are all plain integers, so the compiler does not
    // notice a source and a decoder passed the wrong way round.
    LinkWallChannelRequest request;
    request.decoderId = int(decoderDevice);
    request.decoderChannel = decoderChannel;
    request.sourceId = int(sourceDevice);
    request.sourceChannel = sourceChannel;
    Post(request.Encode());
}

void CConfigureHandle::GotoPtzPreset(long device, int channel, int preset)
{
    PtzControlRequest request;
    request.channel = channel;
    request.code = 11; // go to preset
    request.value = preset;
    request.deviceId = int(device);
    // Sent with Post and not PostPtz: a linkage's preset call does not depend on the user's PTZ
    // right.
    Post(request.Encode());
}

int CConfigureHandle::GetDevConfig(long device, int channel, int command, void *input, void *output,
                                   int subIndex)
{
    GetDevConfigRequest request;
    request.deviceId = int(device);
    request.channel = channel;
    request.configCommand = command;
    request.input = reinterpret_cast<quintptr>(input);
    request.output = reinterpret_cast<quintptr>(output);
    request.subIndex = subIndex;
    return Post(request.Encode());
}

int CConfigureHandle::SetDevConfig(long device, int channel, int command, void *input, int subIndex)
{
    SetDevConfigRequest request;
    request.deviceId = int(device);
    request.channel = channel;
    request.configCommand = command;
    request.input = reinterpret_cast<quintptr>(input);
    request.subIndex = subIndex;
    return Post(request.Encode());
}

void CConfigureHandle::IoControl(long device, int output, int controlKind, unsigned char on)
{
    IoControlRequest request;
    request.deviceId = int(device);
    request.output = output;
    request.controlKind = controlKind;
    request.on = on;
    Post(request.Encode());
}

void CConfigureHandle::ChangeDeviceNet(Zelm_NET_CONFIGURE network, LOGININFO login)
{
    ChangeDeviceNetRequest request;
    request.network = network;
    request.login = login;
    Post(request.Encode());
}

void CConfigureHandle::SetConfigOverNet(Zelm_CONFIG_NET_COMMON network, LOGININFO login)
{
    SetConfigOverNetRequest request;
    request.network = network;
    request.login = login;
    Post(request.Encode());
}

void CConfigureHandle::LoginDevice(long device)
{
    CRealPlayHandle::GetInstance()->LoginDevice(device);
}

void CConfigureHandle::SyncDeviceTime(long device)
{
    SyncDeviceTimeNotice sync;
    sync.deviceId = int(device);
    Post(sync.Encode());
}

void CConfigureHandle::AskSyncDeviceTime(long device)
{
    SyncDeviceTimeRequest sync;
    sync.deviceId = int(device);
    Post(sync.Encode());
}

void CConfigureHandle::SearchDevices()
{
    Post(SearchDevicesNotice().Encode());
}

// --- PTZ set-up --------------------------------------------------------------------------------

void CConfigureHandle::PostPtz(MODEL_MESSAGE_HEAD message)
{
    // Hiding the dialogs is not enough: every set-up request passes here, so the right is
    // checked here.
    if (!CDataCenter::GetInstance()->HasRight(RightPTZControl))
        return;
    Post(message);
}

void CConfigureHandle::PtzGetPresets(const PtzSetupTarget &target, bool panel)
{
    PtzGetPresetsRequest message;
    message.target = target;
    message.panelFlag = panel ? 1 : 0;
    PostPtz(message.Encode());
}

void CConfigureHandle::PtzGetCruise(const PtzSetupTarget &target)
{
    PostPtz(PtzGetCruiseRequest{target}.Encode());
}

void CConfigureHandle::PtzSetPreset(const PtzSetupTarget &target, int preset, int speed,
                                    int stayTime, const QByteArray &name)
{
    PostPtz(PtzAddPointRequest{target, preset, speed, stayTime, name}.Encode());
}

void CConfigureHandle::PtzDeletePreset(const PtzSetupTarget &target, int preset,
                                       const QByteArray &name)
{
    PostPtz(PtzDelPointRequest{target, preset, 0, 0, name}.Encode());
}

void CConfigureHandle::PtzAddCruisePoint(const PtzSetupTarget &target, int cruise, int preset,
                                         int stayTime, int speed, int index)
{
    // Filled by position, with stay time before speed, while PtzSetPreset takes speed before stay
    // time; two swapped ints would still compile.
    PostPtz(PtzAddTracePointRequest{target, cruise, preset, stayTime, speed, index}.Encode());
}

void CConfigureHandle::PtzDeleteCruisePoint(const PtzSetupTarget &target, int cruise, int preset,
                                            int index)
{
    PtzDelTracePointRequest message;
    message.target = target;
    message.cruise = cruise;
    message.preset = preset;
    message.index = index;
    PostPtz(message.Encode());
}

void CConfigureHandle::PtzClearCruise(const PtzSetupTarget &target, int cruise)
{
    PtzClearTraceRequest message;
    message.target = target;
    message.cruise = cruise;
    PostPtz(message.Encode());
}

// --- replies -----------------------------------------------------------------------------------

void CConfigureHandle::OnDeviceLogined(long device)
{
    // Sent without asking the device's type. The answer comes later through OnReply, so a receiver
    // of sig_deviceLogined may still find the old screen mode in the store.
    GetDecodeScreenDiv(device);
    emit sig_deviceLogined(device);
}

int CConfigureHandle::OnReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply)
{
    switch (request.command) {
    case CMD_REFRESH_CHANNEL_INFO:
        // A failure emits nothing here, unlike the tour and clock cases, which report either
        // outcome.
        if (reply.result == 0)
            emit sig_RefreshChannelName(long(RefreshChannelInfoRequest::Decode(request).deviceId));
        break;
    // The model answers a tour read or write with 1 on success and -1 on failure: only a
    // non-negative result is a success, so the tour dialogs never take a failure for data.
    case CMD_GET_DIGI_CH_TOUR:
        // The pending request names the record. The share is let go before the signal, so a
        // receiver that reads the record needs a share of its own.
        ReturnTour(GetDigiChTourRequest::Decode(request).buffer);
        emit updateDigiChTourCfg(reply.result >= 0);
        break;
    case CMD_SET_DIGI_CH_TOUR:
        ReturnTour(SetDigiChTourRequest::Decode(request).buffer);
        emit digiChTourSeted(reply.result >= 0);
        break;
    case CMD_LINK_WALL_CHANNEL:
    case CMD_GET_DECODE_SCREEN_DIV:
        OnDecodeScreenReply(reply);
        break;
    case CMD_IO_CONTROL:
        OnIoControlReply(request, reply);
        break;
    case CMD_SYNC_DEVICE_TIME:
        emit sig_syncDeviceTimeDone(long(SyncDeviceTimeRequest::Decode(request).deviceId),
                                    reply.result == 0);
        break;
    default:
        break;
    }
    return 0;
}

void CConfigureHandle::OnDecodeScreenReply(const MODEL_MESSAGE_HEAD &reply)
{
    // The result is not looked at: a failed read carries the request's division word, 0, back
    // and the decoder counts as one screen.
    const DecodeScreenDivReply division = DecodeScreenDivReply::Decode(reply);
    // Any division other than 0 counts as four screens. The mode is stored before the signal, so a
    // receiver that then reads the store finds the new one.
    CDataCenter::GetInstance()->SetDecoderScreenMode(
        division.deviceId, division.division == 0 ? SCREEN_MODE_ONE : SCREEN_MODE_FOUR);
    emit refreshDecodeScreenDiv(ulong(division.deviceId));
}

void CConfigureHandle::OnIoControlReply(const MODEL_MESSAGE_HEAD &request,
                                        const MODEL_MESSAGE_HEAD &reply)
{
    if (reply.result != 0)
        return;
    const IoControlRequest switched = IoControlRequest::Decode(reply);
    DEVICE_INFO info;
    if (!CDataCenter::GetInstance()->CopyDeviceInfo(switched.deviceId, &info))
        return;
    const bool camera = IsCameraType(info.DevType);
    // The icon state is the reverse of the flag: on 1 gives 0, on 0 gives 1. The flag comes from
    // the pending request, the device and output from the reply.
    const int iconState = IoControlRequest::Decode(request).on != 0 ? 0 : 1;
    emit sig_setChannelImage(info.ID, switched.output, iconState, camera, true);
}
