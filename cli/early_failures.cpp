/*
 * Maps a kind of refusal to its exit status and hint through one constant table. Several kinds
 * share a status, so the hint is what tells the user which of them to deal with. Both functions
 * hand out views of the table itself, which lives as long as the program, so callers own and free
 * nothing.
 */
#include "cli/early_failures.h"

#include <array>

namespace ferd::cli {
namespace {

// The array's size is deduced, so a new row needs no count changed. Keep one row per kind:
// DescribeEarly stops at the first match and a second row would never be found.
constexpr std::array kRows = {
    EarlyFailureRow{SessionRefusalKind::Usage, ExitCode::Usage,
                    "Run ferdupdate --help for the options and the values they take."},
    EarlyFailureRow{SessionRefusalKind::FirmwareFolder, ExitCode::Usage,
                    "Give --firmware a folder that holds the six images 129.bin, 133.bin, 135.bin, "
                    "136.bin, 139.bin and 142.bin, each of its exact size."},
    EarlyFailureRow{SessionRefusalKind::PlaceholderFirmware, ExitCode::Usage,
                    "Give the real firmware with --firmware DIR; for the simulator or a test "
                    "device only, add --allow-placeholder-firmware."},
    EarlyFailureRow{SessionRefusalKind::TraceFile, ExitCode::Usage,
                    "Nothing was sent: run again with another --trace file, or without --trace."},
    EarlyFailureRow{SessionRefusalKind::PortNotChosen, ExitCode::PortNotOpened,
                    "Check that the device is plugged in and switched on; ferdupdate --list shows "
                    "the ports: choose them with --in and --out (a name, an address or an "
                    "index)."},
    EarlyFailureRow{SessionRefusalKind::DeviceInUse, ExitCode::PortNotOpened,
                    "Wait until the other update has ended, then run the update again."},
    EarlyFailureRow{SessionRefusalKind::DeviceLock, ExitCode::PortNotOpened,
                    "Make $XDG_RUNTIME_DIR/ferdupdator a folder of your own that no one else can "
                    "write to (or start without XDG_RUNTIME_DIR), then run the update again."},
    EarlyFailureRow{SessionRefusalKind::NoIdentity, ExitCode::TimeOut,
                    "Check that the device is plugged in and switched on, that these ports are "
                    "its own (ferdupdate --list shows the ports: choose them with --in and --out) "
                    "and that no other program holds them, then ask again."},
};

}  // namespace

std::span<const EarlyFailureRow> EarlyFailureTable() {
    return kRows;
}

// A linear search: DeviceInUse, for example, yields PortNotOpened and the advice to wait. A kind
// without a row compiles without complaint and ends in the null return, so callers must test the
// pointer before they read it.
const EarlyFailureRow* DescribeEarly(SessionRefusalKind kind) {
    for (const EarlyFailureRow& row : kRows) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace ferd::cli
