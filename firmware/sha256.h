// SHA-256 through the system's crypto library (OpenSSL's libcrypto; CNG on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ferd {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of bytes; nothing only when the library cannot compute it (a broken installation).
// Any thread.
[[nodiscard]] std::optional<Sha256Digest> Sha256(std::span<const std::uint8_t> bytes);

// Lower-case hex of bytes.
[[nodiscard]] std::string HexText(std::span<const std::uint8_t> bytes);

}  // namespace ferd
