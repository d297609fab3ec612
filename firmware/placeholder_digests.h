// The digests of this build's placeholder images, known to the build whether or not they are the
// images built in, so that copies of them are recognised wherever they come from.
#pragma once

#include <algorithm>
#include <span>

#include "firmware/sha256.h"

namespace ferd {

struct PlaceholderDigest {
    int id;
    Sha256Digest digest;
};

// One per image of the image table, in its order.
[[nodiscard]] std::span<const PlaceholderDigest> PlaceholderDigests();

// Whether digest is that of the placeholder image id.
[[nodiscard]] inline bool IsPlaceholderImage(int id, const Sha256Digest& digest) {
    const auto digests = PlaceholderDigests();
    return std::any_of(digests.begin(), digests.end(), [&](const PlaceholderDigest& known) {
        return known.id == id && known.digest == digest;
    });
}

}  // namespace ferd
