// The update sequence, the worker's body: identify the device, check its code, begin, run the
// flash plan, finish. Every failure is told to the user once, then the controls unlock.
#include <algorithm>

#include "engine/accepted_devices.h"
#include "engine/display_text.h"
#include "engine/engine_limits.h"
#include "engine/update_worker.h"

namespace ferd {
namespace {

std::uint32_t CodeWord(const DeviceCode& code) {
    return (std::uint32_t{code[0]} << 24) | (std::uint32_t{code[1]} << 16) |
           (std::uint32_t{code[2]} << 8) | std::uint32_t{code[3]};
}

}  // namespace

Reply CUpdateWorker::AwaitFinish() {
    using std::chrono::milliseconds;
    // A late read reply (of a fence that got none in time) is no answer to the finish.
    const std::uint64_t reads = m_State.ReadReplies();
    const std::uint64_t answers = m_State.Answers();
    (void)SendFinishRequest();
    m_bFinishSent = true;  // a send that failed may still have reached the device
    Report(WaitEvent{Phase::Finish, 0, limits::kFinishWait});
    const milliseconds giveUp = m_Clock.Now() + limits::kFinishWait;
    for (;;) {
        const Reply reply = AwaitReply(std::max(giveUp - m_Clock.Now(), milliseconds{0}));
        if (reply.kind != Reply::Kind::Ok && reply.kind != Reply::Kind::DeviceStatus) {
            return reply;
        }
        if (m_State.Answers() - answers > m_State.ReadReplies() - reads) {
            return reply;
        }
        if (m_Clock.Now() >= giveUp) {
            return {Reply::Kind::TimedOut};
        }
    }
}

UpdateOutcome CUpdateWorker::Run() {
    // Aborted before it began (Ctrl-C while the host still prepared it): nothing is sent.
    if (m_State.IsAborted()) {
        return UpdateOutcome::Aborted();
    }
    m_Host.Display().SetStepText(StepText(0, kFlashPlanRows));
    Report(PhaseEvent{Phase::Identify, 0, kFlashPlanRows});

    if (SendIdentityRequest() != 0) {
        if (auto stopped = Stopped(Phase::Identify, 0)) {
            return *stopped;
        }
        return Fail({.phase = Phase::Identify, .cause = Cause::SendFailed});
    }
    Reply reply = AwaitResending(limits::kIdentityWait, limits::kIdentitySilence, Phase::Identify,
                                 0, [this] { return SendIdentityRequest(); });
    switch (reply.kind) {
        case Reply::Kind::Aborted:
            return UpdateOutcome::Aborted();
        case Reply::Kind::Disconnected:
            return Fail({.phase = Phase::Identify, .cause = Cause::Disconnected});
        case Reply::Kind::Stranger:
            return Fail({.phase = Phase::Identify, .cause = Cause::Stranger});
        case Reply::Kind::TimedOut:
            return Fail(
                {.phase = Phase::Identify, .cause = Cause::TimedOut, .limit = Limit::IdentityWait});
        case Reply::Kind::DeviceStatus:
            return Fail({.phase = Phase::Identify, .cause = Cause::DeviceError});
        case Reply::Kind::Ok:
            break;
    }
    const DeviceCode code = m_State.LastDeviceCode();
    m_State.SetDeviceCodeSlot(code);  // also a rejected code: the slot keeps the last one taken
    const bool accepted = IsUpdatableDeviceCode(code);
    Report(DeviceEvent{code, accepted});
    if (!accepted) {
        return Fail(
            {.phase = Phase::Identify, .cause = Cause::WrongDevice, .deviceCode = CodeWord(code)});
    }
    m_State.SetIdentityAnswerCode(code);
    // A resent identity request may still bring a second answer: it must not be taken for the
    // begin request's.
    if (!m_Certainty.InStep()) {
        if (auto stopped = Quiet(Phase::Identify, 0)) {
            return *stopped;
        }
    }

    Report(PhaseEvent{Phase::Begin, 0, kFlashPlanRows});
    (void)SendBeginRequest();  // a failed send shows as the time-out below
    m_Host.Display().SetStatusText(std::string(LoadString(TextId::ErasingFlash)));
    Report(WaitEvent{Phase::Begin, 0, limits::kBeginWait});
    reply = AwaitReply(limits::kBeginWait);
    if (reply.kind == Reply::Kind::TimedOut) {
        return Fail({.phase = Phase::Begin, .cause = Cause::TimedOut, .limit = Limit::BeginWait});
    }
    m_Host.Display().SetStatusText("");
    switch (reply.kind) {
        case Reply::Kind::Aborted:
            return UpdateOutcome::Aborted();
        case Reply::Kind::Disconnected:
            return Fail({.phase = Phase::Begin, .cause = Cause::Disconnected});
        case Reply::Kind::Stranger:
            return Fail({.phase = Phase::Begin, .cause = Cause::Stranger});
        case Reply::Kind::DeviceStatus:
            return Fail({.phase = Phase::Begin,
                         .cause = reply.status == kResponseNotUpdateMode ? Cause::NotUpdateMode
                                                                         : Cause::DeviceError});
        case Reply::Kind::TimedOut:
        case Reply::Kind::Ok:
            break;
    }

    m_Clock.Pause(limits::kPauseAfterBegin);
    if (auto stopped = Stopped(Phase::Begin, 0)) {
        return *stopped;
    }
    if (auto failed = RunFlashPlan()) {
        return *failed;  // the runner has told the user
    }
    // The finish goes out only once every row is certain.
    if (auto failed = MakeRowsCertain()) {
        return *failed;
    }

    // Every answer so far accounted for, so that the finish waits for an answer of its own.
    if (auto stopped = FenceBeforeFinish()) {
        return *stopped;
    }

    Report(PhaseEvent{Phase::Finish, 0, kFlashPlanRows});
    reply = AwaitFinish();
    switch (reply.kind) {
        case Reply::Kind::Aborted:
            return UpdateOutcome::Aborted();
        case Reply::Kind::Disconnected:
            return Fail({.phase = Phase::Finish, .cause = Cause::Disconnected});
        case Reply::Kind::Stranger:
            return Fail({.phase = Phase::Finish, .cause = Cause::Stranger});
        case Reply::Kind::TimedOut:
            return Fail(
                {.phase = Phase::Finish, .cause = Cause::TimedOut, .limit = Limit::FinishWait});
        case Reply::Kind::Ok:
        case Reply::Kind::DeviceStatus:
            break;  // any answer completes the update: its status is not examined
    }
    m_Host.Display().SetStatusText(std::string(LoadString(TextId::UpdateCompleted)));
    UnlockControls();
    m_Host.Display().EnableExecute(false);
    UpdateOutcome outcome = UpdateOutcome::Completed();
    outcome.verification = m_Verification;
    return outcome;
}

}  // namespace ferd
