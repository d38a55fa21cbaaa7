#pragma once
// Typed replies of the talk model. The requests (StartTalkRequest, StopTalkRequest) and the
// hub's device-lost notice are with the other live-view messages. Any thread.
#include "app/messages/LiveViewMessages.h"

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
