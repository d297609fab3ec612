// Reading one image file of a firmware folder, and checking the folder: the file-system calls of
// firmware sets, one implementation per system (posix/, win/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "firmware/firmware_set.h"

namespace ferd {

using ImageReadResult = std::variant<std::vector<std::uint8_t>, FirmwareLoadError>;

// Exactly expected bytes from file, or why not. The size is checked on the open file before
// anything is allocated, and a file that changes size while it is read is refused too.
[[nodiscard]] ImageReadResult ReadImageFile(const std::filesystem::path& file,
                                            std::uint32_t expected);

// The whole of file when it has at most limit bytes (WrongSize when it has more), read as
// ReadImageFile reads.
[[nodiscard]] ImageReadResult ReadSmallFile(const std::filesystem::path& file, std::uint32_t limit);

// Why folder can't hold images (NotAFolder); nothing when it is a folder.
[[nodiscard]] std::optional<FirmwareLoadError> CheckImageFolder(
    const std::filesystem::path& folder);

// The error of one file or folder, for the implementations above.
[[nodiscard]] inline FirmwareLoadError ImageLoadError(FirmwareLoadError::Kind kind,
                                                      const std::filesystem::path& file,
                                                      std::uint32_t expected,
                                                      std::uint64_t found = 0,
                                                      std::string reason = {}) {
    return FirmwareLoadError{.kind = kind,
                             .path = file,
                             .expectedSize = expected,
                             .foundSize = found,
                             .reason = std::move(reason),
                             .moreFiles = {}};
}

}  // namespace ferd
