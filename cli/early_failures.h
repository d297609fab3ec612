// The ways a run can stop before its update starts (or, for --identify, instead of one), in one
// table: each one's name for scripts,
// its exit status and what to do next. The update's own failures come from the engine's table.
#pragma once

#include <span>
#include <string_view>

#include "cli/exit_codes.h"

namespace ferd::cli {

enum class EarlyFailure {
    Usage,                // the command line could not be read
    FirmwareFolder,       // --firmware names a folder that cannot be used
    PlaceholderFirmware,  // placeholder images without --allow-placeholder-firmware
    TraceFile,            // the --trace file cannot be written
    PortNotChosen,        // no port matches --in or --out, or none has a preferred name
    DeviceInUse,          // another updater holds the device
    DeviceLock,           // the lock folder cannot be used
    NoIdentity,           // --identify: the device did not answer the identity request
};

struct EarlyFailureRow {
    EarlyFailure failure;
    std::string_view name;  // lower-case, stable: "port-not-chosen", ...
    ExitCode exit;
    std::string_view hint;
};

[[nodiscard]] std::span<const EarlyFailureRow> EarlyFailureTable();
[[nodiscard]] const EarlyFailureRow& DescribeEarly(EarlyFailure failure);

}  // namespace ferd::cli
