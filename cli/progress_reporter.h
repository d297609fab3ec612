// How ferdupdate shows an update: the engine's display operations, turned into terminal,
// plain-line or JSON output. One reporter per run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/exit_codes.h"
#include "engine/string_table.h"

namespace ferd::cli {

class IProgressReporter {
public:
    virtual ~IProgressReporter() = default;
    // Worker thread, one call at a time, in the order the update makes them.
    virtual void Step(const std::string& text) = 0;
    virtual void Status(const std::string& text) = 0;
    virtual void Range(std::int32_t lower, std::int32_t upper) = 0;
    virtual void Position(std::int32_t position) = 0;
    virtual void Error(ErrorId text) = 0;
    virtual void Unlock() = 0;
    virtual void Execute(bool enabled) = 0;
    // Main thread, once the update has ended.
    virtual void Outcome(ExitCode code, std::string_view text) = 0;
};

}  // namespace ferd::cli
