#pragma once
// The GUI-side front of the configuration model: channel names, the remote-configuration host's
// generic read and write, alarm outputs, the TV wall's decoder settings (digital-channel tours,
// screen division, linking a channel to a decoder output), network changes of a device, the
// device's clock, the LAN search, the PTZ set-up of presets and cruises and the alarm linkage's
// preset calls (the PTZ moves of the live view go through the live-view handle). Requests are
// built as typed messages and handed to the hub's request sink the handle was made with; replies
// become Qt signals for the TV wall, the device tree and the device pages, and the decoder screen
// mode in the store.
//
// The signals carry only copied values (ids and flags). They are emitted on the main window's
// message thread, so receivers living on the GUI thread get them queued.
//
// Threads: request operations on their caller's thread (GUI thread, the remote-configuration
// host's callbacks); OnReply and OnDeviceLogined on the main window's message thread. The
// handle's state is its request sink, set once, and the tour records lent to the device logic,
// under their own lock; the instance pointer is guarded by a lock.
#include "app/ModelMessage.h"
#include "app/messages/ConfigureMessages.h"
#include "controllers/ModelRequestSink.h"

#include "OvrelSDK.h"

#include <QByteArray>
#include <QObject>

#include <map>
#include <memory>
#include <mutex>

class CConfigureHandle : public QObject
{
    Q_OBJECT

public:
    // Made (without parent) by the main window at start-up with the hub's request sink (by a
    // test with its stand-in); released at the main window's close-all. Making it twice is a
    // programming error and ends the program.
    static CConfigureHandle *Create(ModelRequestSink sink);
    // The instance. Used before Create (a page or tool driven without a main window), it is
    // made without a sink and drops its requests with a warning; Create then gives it its sink.
    static CConfigureHandle *GetInstance();
    static void ReleaseInstance();

    // --- requests -------------------------------------------------------------------------
    void RefreshChannelInfo(long device);
    void GetDecodeScreenDiv(long device);
    // oneChannel 1: show the channel alone, else all channels.
    void SetDecodeScreenDiv(long device, int oneChannel, int channel);
    // channel -1: every channel. The record is shared: the handle keeps its share until the
    // reply (updateDigiChTourCfg / digiChTourSeted) arrives, or until the handle goes after the
    // device logic, so the model never writes into a record its caller has let go meanwhile.
    void GetDigiChTourCfg(long device, int channel, std::shared_ptr<DIGI_CH_TOUR_CONFIG> buffer);
    void SetDigiChTourCfg(long device, int channel, std::shared_ptr<DIGI_CH_TOUR_CONFIG> buffer);
    // Tour records lent to the device logic whose reply has not come yet.
    int LentTourCount() const;
    void LinkWallChannel(long sourceDevice, int sourceChannel, long decoderDevice,
                         int decoderChannel);
    // Turns the channel's PTZ to a preset (an alarm linkage's action).
    void GotoPtzPreset(long device, int channel, int preset);
    // Both return the request's sequence number, which its reply carries (-1 when there is no
    // request sink to take the request). The buffers are the caller's and must stay valid until
    // the reply arrives.
    int GetDevConfig(long device, int channel, int command, void *input, void *output,
                     int subIndex);
    int SetDevConfig(long device, int channel, int command, void *input, int subIndex);
    // Switches alarm output `output` of the device; on: the flag's byte value.
    void IoControl(long device, int output, int controlKind, unsigned char on);
    void ChangeDeviceNet(Zelm_NET_CONFIGURE network, LOGININFO login);
    void SetConfigOverNet(Zelm_CONFIG_NET_COMMON network, LOGININFO login);
    // Through the live-view handle.
    void LoginDevice(long device);
    // Sets the device's clock to the computer's, unanswered (the daily time check).
    void SyncDeviceTime(long device);
    // The same, asked by the operator: its outcome comes back as sig_syncDeviceTimeDone.
    void AskSyncDeviceTime(long device);
    // Searches the LAN for devices with every adapter library; the progress comes back as
    // search-result events.
    void SearchDevices();

    // --- PTZ set-up of a channel shown in a live window -------------------------------------
    // Nothing is sent while the user may not use PTZ. The target names the channel and the
    // window whose dialogs the replies are matched by; a name is the device's UTF-8 bytes.
    // panel: the PTZ panel asks for the preset names it shows.
    void PtzGetPresets(const PtzSetupTarget &target, bool panel = false);
    void PtzGetCruise(const PtzSetupTarget &target);
    // Adds a preset, or overwrites the one of that number.
    void PtzSetPreset(const PtzSetupTarget &target, int preset, int speed, int stayTime,
                      const QByteArray &name);
    void PtzDeletePreset(const PtzSetupTarget &target, int preset, const QByteArray &name);
    // index: the point's place in the cruise.
    void PtzAddCruisePoint(const PtzSetupTarget &target, int cruise, int preset, int stayTime,
                           int speed, int index);
    void PtzDeleteCruisePoint(const PtzSetupTarget &target, int cruise, int preset, int index);
    void PtzClearCruise(const PtzSetupTarget &target, int cruise);

    // --- the main window's message thread ---------------------------------------------------
    // After a successful login: reads the decoder's screen division, then sig_deviceLogined.
    void OnDeviceLogined(long device);
    // Replies 264-270, 272 and 275 with their pending request; returns 0.
    int OnReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);

signals:
    void sig_deviceLogined(long device);
    void updateCfgInfo();
    // true when the tour was read / written.
    void updateDigiChTourCfg(bool ok);
    void digiChTourSeted(bool ok);
    void linkWallResponse(bool ok);
    void refreshDecodeScreenDiv(ulong device);
    void sig_RefreshChannelName(long device);
    // An alarm output's icon in the device tree after it was switched (emitted on the message
    // thread; the main window connects it to its tree operation).
    void sig_setChannelImage(long device, int index, int state, bool camera, bool flag);
    // The outcome of AskSyncDeviceTime: ok when the device took the time.
    void sig_syncDeviceTimeDone(long device, bool ok);

private:
    CConfigureHandle() = default;
    ~CConfigureHandle() override = default;

    CRequestOutlet m_outlet;

    // Posts through the request sink: the sequence number the request got, -1 when there is
    // no sink.
    int Post(MODEL_MESSAGE_HEAD message);
    // Posts a PTZ set-up request while the user may use PTZ.
    void PostPtz(MODEL_MESSAGE_HEAD message);
    void OnDecodeScreenReply(const MODEL_MESSAGE_HEAD &reply);
    // Posts a tour request that hands the model the record, keeping a share of it meanwhile.
    void LendTour(const MODEL_MESSAGE_HEAD &message, std::shared_ptr<DIGI_CH_TOUR_CONFIG> buffer);
    void ReturnTour(quintptr buffer);

    mutable std::mutex m_lentMutex;
    std::multimap<quintptr, std::shared_ptr<DIGI_CH_TOUR_CONFIG>> m_lentTours;
    void OnIoControlReply(const MODEL_MESSAGE_HEAD &request, const MODEL_MESSAGE_HEAD &reply);
};
