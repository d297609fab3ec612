// The refusals' names, once.
#include "session/refusal_kind.h"

#include <array>
#include <cstddef>

namespace ferd {
namespace {

constexpr std::array kNames = {
    RefusalName{SessionRefusalKind::Usage, "usage"},
    RefusalName{SessionRefusalKind::FirmwareFolder, "firmware-folder"},
    RefusalName{SessionRefusalKind::PlaceholderFirmware, "placeholder-firmware"},
    RefusalName{SessionRefusalKind::TraceFile, "trace-file"},
    RefusalName{SessionRefusalKind::PortNotChosen, "port-not-chosen"},
    RefusalName{SessionRefusalKind::DeviceInUse, "device-in-use"},
    RefusalName{SessionRefusalKind::DeviceLock, "device-lock"},
    RefusalName{SessionRefusalKind::NoIdentity, "no-identity"},
    RefusalName{SessionRefusalKind::JackNotAnswering, "jack-not-answering"},
    RefusalName{SessionRefusalKind::CantOpenMidiOut, "cant-open-midi-out"},
    RefusalName{SessionRefusalKind::CantOpenMidiIn, "cant-open-midi-in"},
    RefusalName{SessionRefusalKind::CantStart, "cant-start"},
};

// Row i names the kind numbered i, so that a kind finds its row by its number.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i].kind != static_cast<SessionRefusalKind>(i)) {
            return false;
        }
    }
    return static_cast<std::size_t>(SessionRefusalKind::CantStart) + 1 == kNames.size();
}
static_assert(InOrder(), "one name per refusal, in the order of the enum");

}  // namespace

std::span<const RefusalName> RefusalNameTable() {
    return kNames;
}

std::string_view SessionRefusalName(SessionRefusalKind kind) {
    return kNames.at(static_cast<std::size_t>(kind)).name;
}

std::optional<SessionRefusalKind> RefusalKindNamed(std::string_view name) {
    for (const RefusalName& row : kNames) {
        if (row.name == name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

}  // namespace ferd
