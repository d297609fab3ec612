// What the user can do next: the hints of failures (from their causes) and why placeholder
// firmware is refused.
#pragma once

#include <string>

#include "engine/failure_causes.h"

namespace ferd {

// Why an update with placeholder firmware is refused, and how to give real firmware.
[[nodiscard]] std::string PlaceholderFirmwareText();

}  // namespace ferd
