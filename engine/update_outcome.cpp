// Stable names of phases and results, for scripts reading the command line's output.
#include "engine/update_outcome.h"

namespace ferd {

// The switch has no default, so a compiler that checks enum switches can point out a new Phase
// left without a name here.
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
        case Phase::Verify:
            return "verify";
        case Phase::Finish:
            return "finish";
    }
    // Reached only when phase holds a value that matches no enumerator, such as one cast from an
    // integer.
    return "unknown";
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
    // As in PhaseName, this covers a value outside the enumerators, so the function returns text
    // on every path.
    return "unknown";
}

}  // namespace ferd
