// Image lookup over the images that the assembler file links into the binary.
#include "firmware/image_store.h"

#include <cstddef>

// Begin and end of each image, defined in the generated images.S.
#define FERD_DECLARE_IMAGE(id)                               \
    extern "C" const std::uint8_t ferd_image_##id##_begin[]; \
    extern "C" const std::uint8_t ferd_image_##id##_end[];
FERD_DECLARE_IMAGE(129)
FERD_DECLARE_IMAGE(133)
FERD_DECLARE_IMAGE(135)
FERD_DECLARE_IMAGE(136)
FERD_DECLARE_IMAGE(139)
FERD_DECLARE_IMAGE(142)
#undef FERD_DECLARE_IMAGE

namespace ferd {
namespace {

struct LinkedImage {
    int id;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

#define FERD_LINKED_IMAGE(id) \
    { id, ferd_image_##id##_begin, ferd_image_##id##_end }
const LinkedImage kLinkedImages[] = {
    FERD_LINKED_IMAGE(129), FERD_LINKED_IMAGE(133), FERD_LINKED_IMAGE(135),
    FERD_LINKED_IMAGE(136), FERD_LINKED_IMAGE(139), FERD_LINKED_IMAGE(142),
};
#undef FERD_LINKED_IMAGE

}  // namespace

std::optional<std::span<const std::uint8_t>> FindImage(int id) {
    for (const LinkedImage& image : kLinkedImages) {
        if (image.id == id) {
            return std::span<const std::uint8_t>(image.begin,
                                                 static_cast<std::size_t>(image.end - image.begin));
        }
    }
    return std::nullopt;
}

}  // namespace ferd
