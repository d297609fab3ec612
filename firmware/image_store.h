// The six firmware images linked into the binary, looked up by id. No file is read at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ferd {

struct ImageInfo {
    int id;
    std::uint32_t size;
};

// The ids and exact sizes of the images the tool carries.
inline constexpr ImageInfo kImageInfos[] = {
    {129, 540060}, {133, 229376}, {135, 36864}, {136, 6434816}, {139, 4096}, {142, 143360},
};

// The bytes of image id, or nothing for an id the store does not hold.
[[nodiscard]] std::optional<std::span<const std::uint8_t>> FindImage(int id);

}  // namespace ferd
