// The firmware an update writes: the built-in images, or a folder given with --firmware; and the
// refusal of placeholder images unless they were asked for.
#pragma once

#include <memory>
#include <variant>

#include "cli/update_command.h"
#include "firmware/firmware_set.h"
#include "session/session_refusal.h"

namespace ferd::cli {

// The images of --firmware, or the built-in ones.
[[nodiscard]] std::variant<std::shared_ptr<const CFirmwareSet>, SessionRefusal> LoadFirmware(
    const Options& options);

// Main thread, before any port is opened: the images an update may write.
[[nodiscard]] std::variant<std::shared_ptr<const CFirmwareSet>, SessionRefusal> ChooseFirmware(
    const Options& options);

}  // namespace ferd::cli
