// How each failure is told, looked up from its cause in one table: the error text, the exit
// status, the stable name for scripts and what the user can do next.
#pragma once

#include <string>
#include <string_view>

#include "engine/exit_status.h"
#include "engine/string_table.h"
#include "engine/update_events.h"
#include "engine/update_outcome.h"

namespace ferd {

struct FailureDescription {
    ErrorId text;
    ExitCode exit;
    std::string_view name;  // lower-case, stable: "timeout-block", "flash-unverified", ...
    std::string_view hint;
};

// The table's row for the failure's phase and cause.
[[nodiscard]] FailureDescription Describe(const UpdateFailure& failure);
[[nodiscard]] ErrorId ErrorOf(const UpdateFailure& failure);
[[nodiscard]] std::string_view FailureName(const UpdateFailure& failure);
// The error text, with the row and address where a read-back found the flash wrong.
[[nodiscard]] std::string FailureText(const UpdateFailure& failure);
// What to do next; names the device code that was refused, and how the last send ended when it
// did not go out.
[[nodiscard]] std::string FailureHint(const UpdateFailure& failure);
// The sentence the hint adds for a send that did not go out; empty for one that did.
[[nodiscard]] std::string_view SendResultText(SendResult result);

// What to do after an update that ended with the flash incomplete (an abort after the first erase
// included).
[[nodiscard]] std::string_view IncompleteFlashHint();
// A warning for a device that answers late again and again: how late, and what can cause it.
[[nodiscard]] std::string SlowAnswersText(const SlowAnswers& slow);
// What to do after an abort while the finish's answer was awaited.
[[nodiscard]] std::string_view UnansweredFinishHint();

// True once the failure came after the first erase request: the device's flash may be partly
// erased or written, and the device must not be switched off before a new update.
[[nodiscard]] bool FlashMayBeIncomplete(const UpdateFailure& failure);

}  // namespace ferd
