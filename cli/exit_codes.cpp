/*
 * Keeps the exit statuses and their meanings in one table, which ExitCodeTable exposes and
 * ExitCodeHelp formats, so the two cannot disagree.
 */
#include "cli/exit_codes.h"

#include <array>

#include "cli/stop_signals.h"

namespace ferd::cli {
namespace {

// Built once: the aborted row names the requests to stop of the system it runs on.
const std::array<ExitCodeRow, 9>& Rows() {
    // A local static is built on the first call, even with several threads calling, because
    // AbortedMeaning is called at run time. The return type fixes the count at 9, so adding a row
    // means changing it there too. The rows hold string_views: their text must outlive the table.
    static const std::array kRows = {
        ExitCodeRow{ExitCode::Completed, "Version update completed."},
        ExitCodeRow{ExitCode::Failed, "failed for another reason"},
        ExitCodeRow{ExitCode::Usage,
                    "bad arguments, a firmware folder that cannot be used, placeholder firmware "
                    "without --allow-placeholder-firmware, or a trace file that cannot be written"},
        ExitCodeRow{
            ExitCode::PortNotOpened,
            "a MIDI port could not be chosen or opened, or another updater holds the device"},
        ExitCodeRow{ExitCode::TimeOut, "time-out: the device stopped answering"},
        ExitCodeRow{ExitCode::DeviceRefused,
                    "device refused: illegal device, or not in version update mode"},
        ExitCodeRow{ExitCode::TransferError,
                    "transfer error reported by the device, or the flash could not be verified"},
        ExitCodeRow{ExitCode::Disconnected,
                    "the MIDI device was disconnected during the update, or its JACK server "
                    "stopped"},
        ExitCodeRow{ExitCode::Aborted, AbortedMeaning()},
    };
    return kRows;
}

}  // namespace

std::span<const ExitCodeRow> ExitCodeTable() {
    return Rows();
}

std::string ExitCodeHelp() {
    std::string help = "Exit status:\n";
    for (const ExitCodeRow& row : Rows()) {
        std::string code = std::to_string(static_cast<int>(row.code));
        // Pads the number to five characters, so a one-digit code gets four spaces and, after the
        // indent of two, each meaning starts at the eighth character.
        code.resize(5, ' ');
        help.append("  ").append(code).append(row.meaning).append("\n");
    }
    return help;
}

}  // namespace ferd::cli
