// Image lookup through the built-in firmware set.
#include "firmware/image_store.h"

#include "firmware/firmware_set.h"

namespace ferd {

std::optional<std::span<const std::uint8_t>> FindImage(int id) {
    return CFirmwareSet::BuiltIn()->Find(id);
}

}  // namespace ferd
