// What a program's --version prints: its name and version, and the firmware it would write.
#pragma once

#include <string>
#include <string_view>

#include "firmware/firmware_set.h"

namespace ferd {

// Two lines, each ending in a newline: "<program> <version>" and the firmware's source, version
// stamp and short digest.
[[nodiscard]] std::string VersionText(std::string_view program, const CFirmwareSet& firmware);

}  // namespace ferd
