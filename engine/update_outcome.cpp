// Stable names of phases, failures and results, for scripts reading the command line's output.
#include "engine/update_outcome.h"

#include <optional>

namespace ferd {
namespace {

struct FailureNameRow {
    ErrorId error;
    std::optional<Phase> phase;  // nothing: any phase
    std::string_view name;
};

// The first row that matches decides; one error text can stand for several failures.
constexpr FailureNameRow kFailureNames[] = {
    {ErrorId::TimeOutError1, Phase::Begin, "timeout-begin"},
    {ErrorId::TimeOutError1, std::nullopt, "timeout-identity"},
    {ErrorId::TimeOutError2, std::nullopt, "timeout-block"},
    {ErrorId::TimeOutError3, Phase::BootStamp, "timeout-boot-stamp"},
    {ErrorId::TimeOutError3, std::nullopt, "timeout-erase"},
    {ErrorId::IllegalDevice, std::nullopt, "illegal-device"},
    {ErrorId::SetUpdateMode, std::nullopt, "not-update-mode"},
    {ErrorId::TransferError, Phase::Begin, "begin-refused"},
    {ErrorId::TransferError, Phase::Erase, "erase-refused"},
    {ErrorId::TransferError, Phase::Write, "block-refused"},
    {ErrorId::TransferError, Phase::Finish, "timeout-finish"},
    {ErrorId::TransferError, std::nullopt, "transfer-error"},
    {ErrorId::CantOpenMidiIn, std::nullopt, "cant-open-midi-in"},
    {ErrorId::CantOpenMidiOut, std::nullopt, "cant-open-midi-out"},
    {ErrorId::BootStampUnreadable, std::nullopt, "boot-stamp-unreadable"},
    {ErrorId::CantStartUpdate, std::nullopt, "cant-start"},
    {ErrorId::DeviceDisconnected, std::nullopt, "disconnected"},
};

}  // namespace

std::string_view PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Identify:
            return "identify";
        case Phase::Begin:
            return "begin";
        case Phase::BootStamp:
            return "boot-stamp";
        case Phase::Erase:
            return "erase";
        case Phase::Write:
            return "write";
        case Phase::Finish:
            return "finish";
    }
    return "unknown";
}

std::string_view FailureName(const UpdateFailure& failure) {
    for (const FailureNameRow& row : kFailureNames) {
        if (row.error == failure.error && (!row.phase || *row.phase == failure.phase)) {
            return row.name;
        }
    }
    return "failed";
}

std::string_view ResultName(UpdateOutcome::Result result) {
    switch (result) {
        case UpdateOutcome::Result::Completed:
            return "completed";
        case UpdateOutcome::Result::Failed:
            return "failed";
        case UpdateOutcome::Result::Aborted:
            return "aborted";
    }
    return "unknown";
}

}  // namespace ferd
