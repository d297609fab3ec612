// The ways a run can stop before its update starts (or, for --identify, instead of one), in one
// table: each one's exit status and what to do next; their names are the session's. The update's
// own failures come from the engine's table.
#pragma once

#include <span>
#include <string_view>

#include "cli/exit_codes.h"
#include "session/refusal_kind.h"

namespace ferd::cli {

struct EarlyFailureRow {
    SessionRefusalKind kind;
    ExitCode exit;
    std::string_view hint;
};

[[nodiscard]] std::span<const EarlyFailureRow> EarlyFailureTable();
// The row of kind; nothing for the kinds that stand for an update failure (a port that did not
// open, an update that could not start), whose status and hint the failure gives.
[[nodiscard]] const EarlyFailureRow* DescribeEarly(SessionRefusalKind kind);

}  // namespace ferd::cli
