// The worker's senders, its wait for a reply, and how a failure is told.
#include "engine/update_worker.h"

#include "engine/engine_limits.h"
#include "engine/failure_causes.h"
#include "protocol/messages.h"

namespace ferd {

CUpdateWorker::CUpdateWorker(CEngineState& state, IEngineHost& host, IClock& clock,
                             std::shared_ptr<const CFirmwareSet> firmware, UpdateOptions options)
    : m_State(state),
      m_Host(host),
      m_Clock(clock),
      m_Firmware(std::move(firmware)),
      m_TransmitBuffer(kTransmitBufferSize, 0),
      m_Options(options),
      m_Certainty(kFlashPlanRows),
      m_nAnswerBase(state.Answers()),
      m_nStrangerEpoch(state.StrangerEpoch() + host.StrangerEpoch()),
      m_RowsRun(static_cast<std::size_t>(kFlashPlanRows) + 1, false) {}

int CUpdateWorker::SendSysEx(std::span<const std::uint8_t> message) {
    // Replies carry no request: a reply still pending now answered an earlier request (it came
    // after its wait had ended) or none, and taken as this one's answer it would pass a block that
    // the device never confirmed. Dropped before the send, since the answer may come before the
    // send returns. An abort or a disconnect is a flag that the wait looks at first.
    m_State.ReplyEvent().Reset();
    m_bAwaiting = false;
    m_bFenced = false;
    // Nothing more goes to a device whose ports have gone, or that a stranger talks to.
    if (message.empty() || m_State.IsDeviceGone() || m_State.IsStrangerBack()) {
        return -1;
    }
    CheckAnswers();  // every earlier request should have had its one answer by now
    ++m_nExpected;   // before the send: the answer may come before the send returns
    m_SendTimes.push_back(m_Clock.Now());
    m_nReadsAtSend = m_State.ReadReplies();
    m_bReadAsked =
        message.size() > 4 && message[1] == sysex::kMaker && message[4] == sysex::kCmdRead;
    const std::chrono::milliseconds sendFrom = m_Clock.Now();
    m_LastSend = m_Host.SendSysEx(message);
    if (m_LastSend == SendResult::Stalled || m_LastSend == SendResult::TimedOut) {
        ++m_nHeldSends;
        m_HeldSendTime += m_Clock.Now() - sendFrom;
    }
    if (m_LastSend != SendResult::Sent) {
        --m_nExpected;
        m_SendTimes.pop_back();
        return -1;
    }
    m_bAwaiting = true;
    return 0;
}

int CUpdateWorker::SendWriteBlock(std::uint8_t model, const std::uint8_t* data,
                                  std::int32_t address, std::int32_t length) {
    if (data == nullptr || address < 0 || length < 1 ||
        static_cast<std::uint32_t>(length) > kMaxLength14) {
        return -1;
    }
    const std::size_t size =
        BuildWriteBlock(m_TransmitBuffer, model, static_cast<std::uint32_t>(address),
                        {data, static_cast<std::size_t>(length)});
    return SendSysEx(std::span(m_TransmitBuffer).first(size));
}

int CUpdateWorker::SendEraseRequest(std::uint8_t model, std::int32_t address, std::int32_t size) {
    if (address < 0 || size < 0) {
        return -1;
    }
    m_bFlashChanged = true;  // a send that fails may still have reached the device
    const std::size_t length =
        BuildEraseRequest(m_TransmitBuffer, model, static_cast<std::uint32_t>(address),
                          static_cast<std::uint32_t>(size));
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

int CUpdateWorker::SendIdentityRequest() {
    std::array<std::uint8_t, kIdentityRequestSize> request{};
    return SendSysEx(std::span(request).first(BuildIdentityRequest(request)));
}

int CUpdateWorker::SendBeginRequest() {
    const std::size_t length = BuildBeginRequest(m_TransmitBuffer, m_State.ModelByte());
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

int CUpdateWorker::SendFinishRequest() {
    const std::size_t length = BuildFinishRequest(m_TransmitBuffer, m_State.ModelByte());
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

int CUpdateWorker::SendReadRequest(std::uint32_t address, std::uint32_t count) {
    const std::size_t length =
        BuildReadRequest(m_TransmitBuffer, m_State.ModelByte(), address, count);
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

Reply CUpdateWorker::AwaitReply(std::chrono::milliseconds limit) {
    // An abort, a disconnect or a stranger whose signal the send dropped ends the wait before it
    // begins.
    const bool stopped = m_State.IsAborted() || m_State.IsDeviceGone() || m_State.IsStrangerBack();
    const WaitResult wait =
        stopped ? WaitResult::Signalled : m_Clock.WaitForEvent(m_State.ReplyEvent(), limit);
    if (m_State.IsAborted()) {
        return {Reply::Kind::Aborted};
    }
    // A device that answers and then leaves (it restarts once it has finished) has answered,
    // also when its leaving is told before its answer has made its way through the input.
    bool answered = m_bAwaiting && Answered() >= m_nExpected;
    if (m_bAwaiting && !answered && m_State.IsDeviceGone()) {
        // One bounded pause, not a wait for a signal: no signal comes from a device that left
        // without answering.
        m_Clock.Pause(limits::kGoneAnswerGrace);
        answered = Answered() >= m_nExpected;
        if (m_State.IsAborted()) {
            return {Reply::Kind::Aborted};
        }
    }
    m_bAwaiting = false;
    if (m_State.IsDeviceGone() && !answered) {
        return {Reply::Kind::Disconnected};
    }
    if (m_State.IsStrangerBack()) {
        return {Reply::Kind::Stranger};
    }
    if (wait == WaitResult::TimedOut) {
        m_Certainty.OutOfStep();
        ++m_nMayBeLost;
        NoteSlow(limit);
        return {Reply::Kind::TimedOut};  // a wait that timed out reads nothing
    }
    CheckAnswers();
    // A read reply answers a read: one that comes while a status answer is awaited is late or
    // another's, and the stream is out of step.
    if (!m_bReadAsked && m_State.ReadReplies() != m_nReadsAtSend) {
        m_Certainty.OutOfStep();
    }
    const std::int32_t response = m_State.Response();
    if (response == kResponseOk) {
        return {Reply::Kind::Ok};
    }
    return {Reply::Kind::DeviceStatus, response};
}

Reply CUpdateWorker::AwaitResending(std::chrono::milliseconds limit,
                                    std::chrono::milliseconds silence, Phase phase, int row,
                                    const std::function<int()>& send) {
    using std::chrono::milliseconds;
    const milliseconds giveUp = m_Clock.Now() + limit;
    Report(WaitEvent{phase, row, limit});
    const int sends = static_cast<int>((limit + silence - milliseconds{1}) / silence);
    for (int sent = 1;; ++sent) {
        const milliseconds left = std::max(giveUp - m_Clock.Now(), milliseconds{0});
        const Reply reply = AwaitReply(std::min(silence, left));
        if (reply.kind != Reply::Kind::TimedOut || sent >= sends || m_Clock.Now() >= giveUp) {
            return reply;
        }
        Report(RetryEvent{phase, row, sent + 1, sends, RetryEvent::Reason::TimedOut, 0});
        (void)send();  // a send that fails shows as the silence after it
    }
}

void CUpdateWorker::ObserveAnswers() {
    const std::uint64_t answered = Answered();
    const std::chrono::milliseconds now = m_Clock.Now();
    for (; m_nAnswersSeen < answered && !m_SendTimes.empty(); ++m_nAnswersSeen) {
        m_SlowestLate = std::max(m_SlowestLate, now - m_SendTimes.front());
        m_SendTimes.pop_front();
    }
    m_nAnswersSeen = answered;
}

void CUpdateWorker::RecountSends() {
    ObserveAnswers();
    const std::uint64_t owed = m_nExpected - std::min(m_nExpected, Answered());
    while (m_SendTimes.size() > owed) {
        m_SendTimes.pop_front();  // taken as lost
    }
}

void CUpdateWorker::NoteSlow(std::chrono::milliseconds late) {
    const std::chrono::milliseconds now = m_Clock.Now();
    m_SlowTimes.push_back(now);
    while (!m_SlowTimes.empty() && now - m_SlowTimes.front() > limits::kSlowWindow) {
        m_SlowTimes.pop_front();
    }
    m_SlowestLate = std::max(m_SlowestLate, late);
    const bool due = !m_LastSlowWarning || now - *m_LastSlowWarning >= limits::kSlowWindow;
    if (static_cast<int>(m_SlowTimes.size()) > limits::kSlowAnswers && due) {
        m_Host.Display().OnSlowAnswers({.count = static_cast<int>(m_SlowTimes.size()),
                                        .window = limits::kSlowWindow,
                                        .late = m_SlowestLate});
        m_LastSlowWarning = now;
        m_SlowestLate = std::chrono::milliseconds{0};
    }
}

std::optional<UpdateOutcome> CUpdateWorker::Stopped(Phase phase, int row) {
    if (m_State.IsAborted()) {
        return UpdateOutcome::Aborted();
    }
    if (m_State.IsDeviceGone()) {
        return Fail({.phase = phase, .cause = Cause::Disconnected, .row = row});
    }
    if (m_State.IsStrangerBack()) {
        return Fail({.phase = phase, .cause = Cause::Stranger, .row = row});
    }
    return std::nullopt;
}

UpdateOutcome CUpdateWorker::Fail(const UpdateFailure& told) {
    if (m_State.IsAborted()) {
        return UpdateOutcome::Aborted();  // the window is going away: nothing more is shown
    }
    UpdateFailure failure = told;
    // Ports that went with their MIDI service: the user is sent to the server, not the cable.
    if (failure.cause == Cause::Disconnected && m_Host.ServiceGone()) {
        failure.cause = Cause::ServiceGone;
    }
    // A request that was never answered may never have left: say how its last send ended.
    if (failure.cause == Cause::SendFailed || failure.cause == Cause::TimedOut ||
        failure.limit != Limit::None) {
        failure.send = m_LastSend;
    }
    m_Host.Display().ShowFailure(failure);
    UnlockControls();
    UpdateOutcome outcome = UpdateOutcome::Failed(failure);
    outcome.verification = m_Verification;
    return outcome;
}

void CUpdateWorker::UnlockControls() {
    m_Host.Display().UnlockControls();
    m_State.SetBusy(false);
}

}  // namespace ferd
