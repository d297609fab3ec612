// Error texts grouped by the kind of failure a script can act on.
#include "cli/exit_codes.h"

namespace ferd::cli {

ExitCode ExitCodeFor(ErrorId error) {
    switch (error) {
        case ErrorId::CantOpenMidiIn:
        case ErrorId::CantOpenMidiOut:
            return ExitCode::PortNotOpened;
        case ErrorId::TimeOutError1:
        case ErrorId::TimeOutError2:
        case ErrorId::TimeOutError3:
            return ExitCode::TimeOut;
        case ErrorId::IllegalDevice:
        case ErrorId::SetUpdateMode:
            return ExitCode::DeviceRefused;
        case ErrorId::TransferError:
        case ErrorId::BootStampUnreadable:
            return ExitCode::TransferError;
        default:
            return ExitCode::Failed;
    }
}

const char* ExitCodeHelp() {
    return "Exit status:\n"
           "  0    Version update completed.\n"
           "  1    failed for another reason\n"
           "  2    bad arguments\n"
           "  3    a MIDI port could not be chosen or opened\n"
           "  4    time-out: the device stopped answering\n"
           "  5    device refused: illegal device, or not in version update mode\n"
           "  6    transfer error reported by the device\n"
           "  130  aborted by Ctrl-C or SIGTERM\n";
}

}  // namespace ferd::cli
