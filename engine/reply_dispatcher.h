// The reply dispatcher: the only reader of what the device sends. Runs on the dispatch thread
// only; calls never overlap. It writes the shared state and signals, answers the device itself,
// or drops the message.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/answer_budget.h"
#include "engine/clock.h"
#include "engine/engine_host.h"
#include "engine/engine_state.h"

namespace ferd {

class CReplyDispatcher {
public:
    // The clock times the answers to the device's own requests (see CAnswerBudget).
    CReplyDispatcher(CEngineState& state, IEngineHost& host, IClock& clock);

    // Dispatch thread. Handles every queued message, oldest first, until the queue is empty.
    void ProcessReplies();
    // Dispatch thread. The dispatcher's own answers, from buffers of its own.
    void SendAck();
    void SendStatus(std::uint8_t status);
    void SendIdentityAnswer();

private:
    void HandleMessage(std::span<const std::uint8_t> message);
    void HandleReadReply(std::span<const std::uint8_t> message);
    // An answer for the worker: counted, then signalled.
    void HandOver();
    // The same for a read reply that declares length bytes: it may be a fence's answer.
    void HandOverRead(std::size_t length);
    // Whether the device's request may be answered now; counted when it may not.
    [[nodiscard]] bool MayAnswer();

    CEngineState& m_State;
    IEngineHost& m_Host;
    IClock& m_Clock;
    CAnswerBudget m_Answers;
    std::array<std::uint8_t, kStatusMessageSize> m_StatusBuffer{};
    std::array<std::uint8_t, kIdentityAnswerSize> m_IdentityAnswerBuffer{};
};

}  // namespace ferd
