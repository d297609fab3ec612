// The images linked into the binary (generated from the image table); the built-in firmware set
// reads them. Internal to firmware/.
#pragma once

#include <cstdint>
#include <span>

namespace ferd {

struct LinkedImage {
    int id;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

[[nodiscard]] std::span<const LinkedImage> LinkedImages();

}  // namespace ferd
