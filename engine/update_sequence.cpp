// The update sequence, the worker's body: identify the device, check its code, begin, run the
// flash plan, finish. Every failure is told to the user once, then the controls unlock.
#include <algorithm>

#include "engine/display_text.h"
#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "firmware/flash_plan.h"

namespace ferd {
namespace {

// Device codes the tool accepts, tried in this order.
constexpr DeviceCode kAcceptedDeviceCodes[] = {{0x6E, 0x00, 0x00, 0x00}, {0x6D, 0x00, 0x00, 0x00}};

bool IsAccepted(const DeviceCode& code) {
    return std::find(std::begin(kAcceptedDeviceCodes), std::end(kAcceptedDeviceCodes), code) !=
           std::end(kAcceptedDeviceCodes);
}

}  // namespace

void CUpdateEngine::RunUpdateSequence() {
    m_Host.SetStepText(StepText(0, kFlashPlanRows));

    if (SendIdentityRequest() != 0) {
        FailWith(ErrorId::CantOpenMidiOut);
        return;
    }
    if (WaitForReply(limits::kIdentityWait) == WaitResult::TimedOut) {
        FailWith(ErrorId::TimeOutError1);
        return;
    }
    std::int32_t response = Response();
    if (response == kResponseAborted) {
        return;
    }
    if (response != kResponseOk) {
        FailWith(ErrorId::IllegalDevice);
        return;
    }
    const DeviceCode code = LastDeviceCode();
    SetDeviceCodeSlot(code);  // also a rejected code: the slot keeps the last one taken
    if (!IsAccepted(code)) {
        FailWith(ErrorId::IllegalDevice);
        return;
    }
    SetIdentityAnswerCode(code);

    (void)SendBeginRequest();  // a failed send shows as the time-out below
    m_Host.SetStatusText(std::string(LoadString(TextId::ErasingFlash)));
    if (WaitForReply(limits::kBeginWait) == WaitResult::TimedOut) {
        FailWith(ErrorId::TimeOutError1);
        return;
    }
    m_Host.SetStatusText("");
    response = Response();
    if (response == kResponseAborted) {
        return;
    }
    if (response == kResponseNotUpdateMode) {
        FailWith(ErrorId::SetUpdateMode);
        return;
    }
    if (response != kResponseOk) {
        FailWith(ErrorId::TransferError);
        return;
    }

    m_Clock.Pause(limits::kPauseAfterBegin);
    if (IsAborted()) {
        return;
    }
    if (RunFlashPlan() != 0) {
        return;  // the runner has told the user
    }

    (void)SendFinishRequest();
    if (WaitForReply(limits::kFinishWait) == WaitResult::TimedOut) {
        FailWith(ErrorId::TransferError);
        return;
    }
    if (Response() == kResponseAborted) {
        return;
    }
    // Any answer completes the update: the device's status in the finish reply is not examined.
    m_Host.SetStatusText(std::string(LoadString(TextId::UpdateCompleted)));
    UnlockControls();
    m_Host.EnableExecute(false);
}

}  // namespace ferd
