// The firmware an update writes: the built-in images, or a folder given with --firmware; and the
// refusal of placeholder images unless they were asked for.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "cli/early_failures.h"
#include "cli/update_command.h"
#include "firmware/firmware_set.h"

namespace ferd::cli {

// Why no firmware can be written: the message for the user, and which refusal it is.
struct FirmwareRefusal {
    std::string message;
    SessionRefusalKind failure;  // FirmwareFolder or PlaceholderFirmware
};

// Main thread, before any port is opened.
[[nodiscard]] std::variant<std::shared_ptr<const CFirmwareSet>, FirmwareRefusal> ChooseFirmware(
    const Options& options);

}  // namespace ferd::cli
