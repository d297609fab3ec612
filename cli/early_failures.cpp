#include "cli/early_failures.h"

#include <array>
#include <cstddef>

namespace ferd::cli {
namespace {

constexpr std::array kRows = {
    EarlyFailureRow{EarlyFailure::Usage, "usage", ExitCode::Usage,
                    "Run ferdupdate --help for the options and the values they take."},
    EarlyFailureRow{EarlyFailure::FirmwareFolder, "firmware-folder", ExitCode::Usage,
                    "Give --firmware a folder that holds the six images 129.bin, 133.bin, 135.bin, "
                    "136.bin, 139.bin and 142.bin, each of its exact size."},
    EarlyFailureRow{EarlyFailure::PlaceholderFirmware, "placeholder-firmware", ExitCode::Usage,
                    "Give the real firmware with --firmware DIR; for the simulator or a test "
                    "device only, add --allow-placeholder-firmware."},
    EarlyFailureRow{EarlyFailure::TraceFile, "trace-file", ExitCode::Usage,
                    "Nothing was sent: run again with another --trace file, or without --trace."},
    EarlyFailureRow{EarlyFailure::PortNotChosen, "port-not-chosen", ExitCode::PortNotOpened,
                    "Check that the device is plugged in and switched on; ferdupdate --list shows "
                    "the ports: choose them with --in and --out (a name, an address or an "
                    "index)."},
    EarlyFailureRow{EarlyFailure::DeviceInUse, "device-in-use", ExitCode::PortNotOpened,
                    "Wait until the other update has ended, then run the update again."},
    EarlyFailureRow{EarlyFailure::DeviceLock, "device-lock", ExitCode::PortNotOpened,
                    "Make $XDG_RUNTIME_DIR/ferdupdator a folder of your own that no one else can "
                    "write to (or start without XDG_RUNTIME_DIR), then run the update again."},
    EarlyFailureRow{EarlyFailure::NoIdentity, "no-identity", ExitCode::TimeOut,
                    "Check that the device is plugged in and switched on, that these ports are "
                    "its own (ferdupdate --list shows the ports: choose them with --in and --out) "
                    "and that no other program holds them, then ask again."},
};

// Row i describes the failure numbered i, so that a failure finds its row by its number.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].failure != static_cast<EarlyFailure>(i)) {
            return false;
        }
    }
    return static_cast<std::size_t>(EarlyFailure::NoIdentity) + 1 == kRows.size();
}
static_assert(InOrder(), "one row per early failure, in the order of the enum");

}  // namespace

std::span<const EarlyFailureRow> EarlyFailureTable() {
    return kRows;
}

const EarlyFailureRow& DescribeEarly(EarlyFailure failure) {
    return kRows.at(static_cast<std::size_t>(failure));
}

}  // namespace ferd::cli
