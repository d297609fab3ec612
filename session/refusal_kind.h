// Every way an update can be refused before it starts, for the window and ferdupdate alike, and
// the one table of their stable names for scripts (the JSON "error" of a refusal).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace ferd {

enum class SessionRefusalKind {
    Usage,                // the command line could not be read
    FirmwareFolder,       // a firmware folder that cannot be used
    PlaceholderFirmware,  // test images, and the user did not ask for them
    TraceFile,            // the trace file cannot be written
    PortNotChosen,        // no port has the name given, or none a preferred name
    DeviceInUse,          // another updater holds one of the devices
    DeviceLock,           // the lock folder can't be used
    NoIdentity,           // the device did not answer the identity request
    JackNotAnswering,     // a listing left out JACK's ports: its server did not answer
    CantOpenMidiOut,      // the output port did not open
    CantOpenMidiIn,       // the input port did not open
    CantStart,            // no thread or wake-up for the reply pump or the worker
};

struct RefusalName {
    SessionRefusalKind kind;
    std::string_view name;  // lower-case, stable: "port-not-chosen", ...
};

// One row per kind, in the enum's order.
[[nodiscard]] std::span<const RefusalName> RefusalNameTable();
[[nodiscard]] std::string_view SessionRefusalName(SessionRefusalKind kind);
// The kind that name stands for; nothing for a name that is none of them.
[[nodiscard]] std::optional<SessionRefusalKind> RefusalKindNamed(std::string_view name);

}  // namespace ferd
