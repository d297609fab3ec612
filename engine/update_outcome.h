// What an update ended with, as a value: completed, failed (which error, where, which limit), or
// aborted. Texts for people are looked up from it at the edge; nothing compares texts.
#pragma once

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
    Finish,     // finish request and reply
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
    FinishWait,     // 30000 ms
};

struct UpdateFailure {
    ErrorId error;
    Phase phase;
    int row = 0;  // the plan row (1..12) for Erase and Write, 0 otherwise
    Limit limit = Limit::None;
    // The device code found, when the device was refused at identification.
    std::optional<std::uint32_t> deviceCode = std::nullopt;
};

struct UpdateOutcome {
    enum class Result { Completed, Failed, Aborted };
    Result result = Result::Aborted;
    std::optional<UpdateFailure> failure;  // set exactly when result is Failed

    [[nodiscard]] static UpdateOutcome Completed() { return {Result::Completed, std::nullopt}; }
    [[nodiscard]] static UpdateOutcome Aborted() { return {Result::Aborted, std::nullopt}; }
    [[nodiscard]] static UpdateOutcome Failed(const UpdateFailure& failure) {
        return {Result::Failed, failure};
    }
};

// Stable lower-case names for scripts ("timeout-identity", "transfer-error-erase", ...).
[[nodiscard]] std::string_view PhaseName(Phase phase);
[[nodiscard]] std::string_view FailureName(const UpdateFailure& failure);
[[nodiscard]] std::string_view ResultName(UpdateOutcome::Result result);

}  // namespace ferd
