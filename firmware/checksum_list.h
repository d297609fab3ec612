// A folder's SHA256SUMS as sha256sum writes it ("<64 hex digits>  <name>", or " *<name>" for
// binary mode), read strictly: it is outside input. Only the image names are kept; no name in it
// is ever opened. Pure functions.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "firmware/sha256.h"

namespace ferd {

// The list's file name in a firmware folder.
inline constexpr const char* kChecksumListName = "SHA256SUMS";
// A list of six lines is a few hundred bytes; one far larger is not a checksum list.
inline constexpr std::size_t kChecksumListLimit = 64 * 1024;

// The digest the list gives each image, by the image's file name ("129.bin").
using ChecksumEntries = std::map<std::string, Sha256Digest>;

struct ChecksumListError {
    std::size_t line = 0;  // from 1; 0 when the fault is not one line's
    std::string reason;
};

// The entries of text for the image names given; lines of other files are checked for their
// form and skipped. A line out of form, or an image named twice, refuses the whole list.
[[nodiscard]] std::variant<ChecksumEntries, ChecksumListError> ParseChecksumList(
    std::span<const std::uint8_t> text, std::span<const std::string> imageNames);

}  // namespace ferd
