#pragma once
// Typed messages of device logins and the device list: the requests and notices the GUI sends
// to the login model and the hub, and the device events that come back. The only place that
// knows which word of the record carries what for these codes. Any thread.
#include "app/messages/MessageFields.h"

// A device's connection broke (to the hub, which closes its videos and its talk).
using DeviceDisconnectedNotice = DeviceMessage<CMD_DEVICE_DISCONNECTED, MSG_NOTIFY>;
// The device joins, leaves or changed in the login model's retry queue.
using DeviceAddedNotice = DeviceMessage<CMD_DEVICE_ADDED, MSG_NOTIFY>;
using DeviceDeletedNotice = DeviceMessage<CMD_DEVICE_DELETED, MSG_NOTIFY>;
using DeviceModifiedNotice = DeviceMessage<CMD_DEVICE_MODIFIED, MSG_NOTIFY>;
// The login model read new channel counts from the device.
using DeviceInfoChangedEvent = DeviceMessage<EVT_DEVICE_INFO_CHANGED, MSG_NOTIFY>;

struct LoginDeviceRequest
{
    MODEL_MESSAGE_CODEC(LoginDeviceRequest, CMD_LOGIN_DEVICE, MSG_REQUEST)
    int deviceId = 0;
    int forMonitorPlan = 0; // 1: the login serves a parked monitor-plan open (no error entry)
    int parkedKey = 0;      // the request parked behind this login, 0 when none

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.forMonitorPlan, &H::w16);
        map(s.deviceId, &H::w40);
        map(s.parkedKey, &H::parkedKey);
    }
};

struct LogoutDeviceNotice
{
    MODEL_MESSAGE_CODEC(LogoutDeviceNotice, CMD_LOGOUT_DEVICE, MSG_NOTIFY)
    // The factory-code word holds this value when a new login follows the logout.
    static constexpr int kForNewLogin = 13;
    int deviceId = 0;
    int factoryCode = 0; // of a deleted device, or kForNewLogin
    int loginHandle = 0; // 0: the login model uses its own handle

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.factoryCode, &H::w20);
        map(s.deviceId, &H::w40);
        map(s.loginHandle, &H::w44);
    }
};

struct DeviceStateEvent
{
    MODEL_MESSAGE_CODEC(DeviceStateEvent, EVT_DEVICE_STATE, MSG_NOTIFY)
    int deviceId = 0;
    int lostLoginHandle = 0; // the old login handle when the connection was lost, else 0

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.deviceId, &H::w40);
        map(s.lostLoginHandle, &H::w44);
    }
};
