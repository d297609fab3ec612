// SHA-256 with libcrypto's one-shot EVP digest.
#include <openssl/evp.h>

#include "firmware/sha256.h"

namespace ferd {

// Hashes the whole span in one EVP_Digest call and returns the 32 bytes only when it reports 1 and
// a length of 32.
std::optional<Sha256Digest> Sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
            1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace ferd
