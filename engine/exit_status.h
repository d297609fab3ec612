// Exit statuses of the command line, one per kind of outcome a script can act on; each failure's
// status comes from its cause (engine/failure_causes.h).
#pragma once

namespace ferd {

enum class ExitCode : int {
    Completed = 0,
    Failed = 1,         // anything not listed below
    Usage = 2,          // bad arguments
    PortNotOpened = 3,  // a port could not be chosen or opened
    TimeOut = 4,        // the device stopped answering
    DeviceRefused = 5,  // another device, or not in update mode
    TransferError = 6,  // the device reported errors, or its flash could not be verified
    Disconnected = 7,   // the device went away during the update
    Aborted = 130,      // Ctrl-C or SIGTERM
};

}  // namespace ferd
