// SHA-256 with Windows' own CNG (bcrypt), in one call.
#include <windows.h>

#include <bcrypt.h>

#include "firmware/sha256.h"

namespace ferd {

std::optional<Sha256Digest> Sha256(std::span<const std::uint8_t> bytes) {
    // BCryptHash takes a ULONG length: larger inputs have no place here (no image is near it).
    if (bytes.size() > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return std::nullopt;
    }
    Sha256Digest digest{};
    // The input is only read; the API's parameter is not const.
    auto* input = const_cast<PUCHAR>(bytes.data());
    const NTSTATUS status =
        ::BCryptHash(algorithm, nullptr, 0, input, static_cast<ULONG>(bytes.size()), digest.data(),
                     static_cast<ULONG>(digest.size()));
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!BCRYPT_SUCCESS(status)) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace ferd
