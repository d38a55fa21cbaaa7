#pragma once
// The device-logic thread that runs the two-way audio talk, with one device at a time in the
// whole program. It starts and stops the talk session on the GUI's requests and ends it without
// a word when the hub reports that the talking device was lost. A talk whose microphone goes away
// ends like a failed one: the GUI gets EVT_TALK_ENDED with the reason.
//
// Threads: every handler runs on the model's thread; TalkingDevice may be read from any thread.
#include "device/ProcessBase.h"

#include <QString>

#include <atomic>

class CTalkSession;

class CDevTalkMdl : public CProcessBase
{
public:
    // Results of CMD_START_TALK besides 0 and -1.
    enum { RESULT_BUSY = -2, RESULT_START_FAILED = -3 };

    explicit CDevTalkMdl(CProcessBase *hub);
    // Stops and deletes a running talk.
    ~CDevTalkMdl() override;

    int DealWithOneRequest(MODEL_MESSAGE *message) override;
    int HandleNotify(MODEL_MESSAGE *message) override;

    // The message for the user of a start that failed (StartTalkReply::failure); empty for 0.
    static QString StartFailureText(int failure);

    // The device of the running talk, 0 when none.
    int TalkingDevice() const { return m_nTalkingDevice.load(); }

private:
    int HandleStart(const MODEL_MESSAGE *m);
    int HandleStop(const MODEL_MESSAGE *m);
    void HandleDeviceLost(const MODEL_MESSAGE *m);
    // The running talk's microphone went away: the talk ends, and the GUI hears why.
    void HandleCaptureEnded(const MODEL_MESSAGE *m);
    // Stops and deletes the running session.
    void EndTalk();
    void SendStartReply(const MODEL_MESSAGE *request, int result, int failure);

    CTalkSession *m_pSession = nullptr;
    std::atomic<int> m_nTalkingDevice{0};
    int m_nTalks = 0; // talks started so far: a late word of an ended one names an old number
};
