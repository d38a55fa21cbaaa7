#pragma once
// Typed messages of alarms: device alarms from the login model and the notices of the alarm and
// system-information lists. The only place that knows which word of the record carries what for
// these codes. Any thread.
#include "app/messages/MessageFields.h"

struct DeviceAlarmEvent
{
    MODEL_MESSAGE_CODEC(DeviceAlarmEvent, EVT_DEVICE_ALARM, MSG_NOTIFY)
    int deviceId = 0;
    int channel = 0;   // 0..31
    int alarmType = 0; // 0 input, 1 motion, 2 tamper, 3 video loss, 4 disk full, 5 disk error, ...
    int state = 0;     // 1 start, 0 end
    qint64 time = 0;   // seconds since the epoch

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.channel, &H::w16);
        map(s.alarmType, &H::w20);
        map(s.state, &H::w24);
        map(s.deviceId, &H::w40);
        map(s.time, &H::w44);
    }
};

// An entry of the system-information list (noticeKind NOTICE_SYSTEM_INFO: time and text) or of
// the alarm list (any other kind is the alarm type: channel, device, time and the state word).
struct NoticeEvent
{
    MODEL_MESSAGE_CODEC(NoticeEvent, EVT_NOTICE, MSG_NOTIFY)
    int noticeKind = NOTICE_SYSTEM_INFO;
    qint64 time = 0;
    QString text;     // system information only
    int deviceId = 0; // alarm notices only
    int channel = 0;
    int alarmState = 0; // 1 combined bitwise with the alarm state

    bool IsSystemInfo() const { return noticeKind == NOTICE_SYSTEM_INFO; }

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.noticeKind, &H::w20); // first: it decides the shape of the rest
        map(s.time, &H::w44);
        if (s.IsSystemInfo()) {
            map(s.text, &H::a56);
        } else {
            map(s.channel, &H::w16);
            map(s.deviceId, &H::w40);
            map(s.alarmState, &H::w48);
        }
    }
};
