// Image lookup by id over the images linked into the binary. Kept for code that has not yet moved
// to a firmware set (firmware/firmware_set.h); new code takes a set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "firmware/image_table.h"

namespace ferd {

// The bytes of built-in image id, or nothing for an id the store does not hold. Any thread.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> FindImage(int id);

}  // namespace ferd
