#include "cli/exit_codes.h"

namespace ferd::cli {

const char* ExitCodeHelp() {
    return "Exit status:\n"
           "  0    Version update completed.\n"
           "  1    failed for another reason\n"
           "  2    bad arguments\n"
           "  3    a MIDI port could not be chosen or opened\n"
           "  4    time-out: the device stopped answering\n"
           "  5    device refused: illegal device, or not in version update mode\n"
           "  6    transfer error reported by the device, or the flash could not be verified\n"
           "  7    the MIDI device was disconnected during the update\n"
           "  130  aborted by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT\n";
}

}  // namespace ferd::cli
