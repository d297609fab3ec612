// What the user can do next after a failure: one line beside the system's own error text.
#pragma once

#include <string>

#include "engine/update_outcome.h"

namespace ferd {

// True once the failure came after the first erase request: the device's flash may be partly
// erased or written, and the device must not be switched off before a new update.
[[nodiscard]] bool FlashMayBeIncomplete(const UpdateFailure& failure);

// The hint for a failure; for failures after the first erase always the incomplete-flash hint.
[[nodiscard]] std::string FailureHint(const UpdateFailure& failure);

// Why an update with placeholder firmware is refused, and how to give real firmware.
[[nodiscard]] std::string PlaceholderFirmwareText();

}  // namespace ferd
