#pragma once
// Typed replies of the talk model. The requests (StartTalkRequest, StopTalkRequest) and the
// hub's device-lost notice are with the other live-view messages. Any thread.
#include "app/messages/LiveViewMessages.h"

// The talk model's own codes beside the common ones: a notice it sends itself (talk range, so the
// hub routes it to the talk model) and the event that tells the GUI a talk ended by itself.
enum {
    CMD_TALK_CAPTURE_ENDED = 355, // notify: 16 talk number, 40 device (the talk model to itself)
    EVT_TALK_ENDED = 16           // 20 why (a talk failure code), 40 device
};

// The talk model to itself, from the capture thread: the microphone of talk number `talk` (the
// model counts its talks) has gone.
struct TalkCaptureEndedNotice
{
    MODEL_MESSAGE_CODEC(TalkCaptureEndedNotice, CMD_TALK_CAPTURE_ENDED, MSG_NOTIFY)
    int deviceId = 0;
    int talk = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.talk, &H::w16);
        map(s.deviceId, &H::w40);
    }
};

// The reply to CMD_START_TALK: result 0 started, -1 no such device, -2 another talk runs, -3 the
// talk could not start. failure says why (CTalkSession::Failure, or kFailureBusy for -2); the
// talk model's StartFailureText turns it into the message for the user.
struct StartTalkReply
{
    MODEL_MESSAGE_CODEC(StartTalkReply, CMD_START_TALK, MSG_REPLY)
    static constexpr int kFailureBusy = 7;
    int result = 0;
    int deviceId = 0;
    int audioCodec = 0;
    int failure = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.result, &H::result);
        map(s.audioCodec, &H::w16);
        map(s.failure, &H::w20);
        map(s.deviceId, &H::w40);
    }
};

// A running talk ended without being asked to (its microphone went away): the GUI tells the
// operator why (the talk model's StartFailureText of failure) and offers a new talk.
struct TalkEndedEvent
{
    MODEL_MESSAGE_CODEC(TalkEndedEvent, EVT_TALK_ENDED, MSG_NOTIFY)
    int deviceId = 0;
    int failure = 0;

    template <class Self, class M> static void Map(Self &s, M &map)
    {
        map(s.failure, &H::w20);
        map(s.deviceId, &H::w40);
    }
};
