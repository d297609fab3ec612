// The firmware an update writes: the images built into the program, or the six images of a
// folder the user gave; a folder that cannot be used is refused with every problem it has.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "firmware/firmware_set.h"
#include "session/session_refusal.h"

namespace ferd {

// The built-in set without a folder. A refusal's text names every file at fault, one a line.
[[nodiscard]] std::variant<std::shared_ptr<const CFirmwareSet>, SessionRefusal> LoadFirmware(
    const std::optional<std::filesystem::path>& folder);

}  // namespace ferd
