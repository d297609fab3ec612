// What an update ended with, as a value: completed, failed (which request, why, where, which
// limit), or aborted. Texts, exit statuses, names and hints are looked up from the failure's cause
// at the edge (engine/failure_causes.h); nothing compares texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/string_table.h"

namespace ferd {

// The part of an update a report or a failure belongs to.
enum class Phase {
    Identify,   // identity request and reply, device check
    Begin,      // begin request and reply
    BootStamp,  // read of the device's boot stamp
    Erase,      // an erase row of the plan
    Write,      // a write row of the plan
    Verify,     // reading a written row back before the finish
    Finish,     // finish request and reply
};

// Why a failure happened.
enum class Cause {
    SendFailed,     // the output port refused the request
    TimedOut,       // no answer within the limit
    DeviceError,    // the device answered with an error status
    NotUpdateMode,  // the device is not in its version update mode
    WrongDevice,    // the device code is not one this updater accepts
    Unreadable,     // a read reply failed its checks
    Disconnected,   // the device's ports went away
    ServiceGone,    // the device's ports went with their MIDI service (the JACK server ended)
    Unverified,     // a row read back wrong, or not at all, after its rewrites
    Stranger,       // another program connected to the device's ports again after being cut
    NoImage,        // the plan names an image the firmware set does not hold
    CantOpenIn,     // the input port did not open
    CantOpenOut,    // the output port did not open
    CantStart,      // the update could not be started (no thread, no dispatcher)
};

// What became of a send, as the output port told it.
enum class SendResult {
    Sent,      // the port has taken every byte
    Gone,      // the device or its MIDI service went
    Stalled,   // the device took no byte for the output's stall limit
    TimedOut,  // the MIDI service took nothing within its send limit
    Refused,   // the port or its driver refused the bytes
};

// The built-in limit that ran out, when a failure is a time-out or a retry count.
enum class Limit {
    None,
    IdentityWait,   // 30000 ms
    BeginWait,      // 30000 ms
    BootStampWait,  // 60000 ms
    EraseWait,      // 60000 ms per erase request
    EraseRequests,  // 7 erase requests per region
    BlockSends,     // 32 sends per block (1000 ms each)
    ReadRequests,   // read requests per piece of a row read back
    RowRewrites,    // rewrites of a row whose read-back differed
    FinishWait,     // 30000 ms
};

struct UpdateFailure {
    Phase phase;
    Cause cause;
    int row = 0;  // the plan row (1..12) for Erase, Write and Verify, 0 otherwise
    Limit limit = Limit::None;
    // The device code found, when the device was refused at identification.
    std::optional<std::uint32_t> deviceCode = std::nullopt;
    // The flash address where a read-back found a difference or got no answer.
    std::optional<std::uint32_t> address = std::nullopt;
    // How the failed request's last send ended, when it did not go out: why no answer came.
    SendResult send = SendResult::Sent;
};

// What the read-back before the finish did.
struct VerificationSummary {
    int rowsVerified = 0;   // rows read back and found right
    int rowsRewritten = 0;  // rewrites of rows that read back wrong
    std::uint64_t bytesRead = 0;
};

struct UpdateOutcome {
    enum class Result { Completed, Failed, Aborted };
    Result result = Result::Aborted;
    std::optional<UpdateFailure> failure;  // set exactly when result is Failed
    VerificationSummary verification{};
    // An erase request went out: until a finish is answered the device's flash is neither the
    // old firmware nor the new.
    bool flashChanged = false;
    // The finish request went out.
    bool finishSent = false;

    // Ended without completing after the flash was changed: the device must not be switched off
    // before a new update.
    [[nodiscard]] bool FlashIncomplete() const {
        return result != Result::Completed && flashChanged && !FlashUnknown();
    }
    // Aborted while the finish's answer was awaited: the device may have finished, or not.
    [[nodiscard]] bool FlashUnknown() const {
        return result == Result::Aborted && flashChanged && finishSent;
    }

    [[nodiscard]] static UpdateOutcome Completed() { return {Result::Completed, std::nullopt}; }
    [[nodiscard]] static UpdateOutcome Aborted() { return {Result::Aborted, std::nullopt}; }
    [[nodiscard]] static UpdateOutcome Failed(const UpdateFailure& failure) {
        return {Result::Failed, failure};
    }
};

[[nodiscard]] std::string_view PhaseName(Phase phase);
[[nodiscard]] std::string_view ResultName(UpdateOutcome::Result result);

}  // namespace ferd
