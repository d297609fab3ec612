// One line that says which firmware a program carries: where it came from, its version stamp
// and a short digest, for --version, the summary before an update and the simulator.
#pragma once

#include <string>

#include "firmware/firmware_set.h"

namespace ferd {

// "built-in placeholder", "built-in", or "folder PATH".
[[nodiscard]] std::string FirmwareSourceName(const CFirmwareSet& set);
// "built-in placeholder, stamp V300, digest 0123456789ab".
[[nodiscard]] std::string FirmwareDescription(const CFirmwareSet& set);

}  // namespace ferd
